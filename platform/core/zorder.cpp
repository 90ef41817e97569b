// The z-order of top-level windows: a list threaded through the window
// records, so that the walks of the tick step from window to window in
// constant time, and a window moved by the backend costs one unlink and one
// link whatever the number of windows. Beside it, the same order as an
// array of the records, bottom first: a hit test that passes thousands of
// windows reads them from the array, where their addresses are known ahead
// and the reads overlap, not one after another as along the links. Keeping
// it costs, per change, a short look near where the window was put and a
// move of part of one array of pointers, small beside a walk's reads.
#include <algorithm>
#include <unordered_set>

#include "platform/core/core.h"

namespace zp {

// Where w stands in the array. Each record remembers where it was put;
// what was put or taken below it since moves it by as many places, so it
// is looked for outward from there, a few steps where a search from an
// end would pass a whole desktop of windows.
std::vector<Window*>::iterator Core::ZSlot(Window* w) {
    const size_t n = zStack_.size();
    if (n == 0) return zStack_.end();
    const size_t hint = std::min(w->zSlot, n - 1);
    for (size_t d = 0; d <= hint || hint + d < n; ++d) {
        if (hint + d < n && zStack_[hint + d] == w) {
            w->zSlot = hint + d;
            return zStack_.begin() + ptrdiff_t(hint + d);
        }
        if (d != 0 && d <= hint && zStack_[hint - d] == w) {
            w->zSlot = hint - d;
            return zStack_.begin() + ptrdiff_t(hint - d);
        }
    }
    return zStack_.end();
}

void Core::ZInsertBelow(Window& w, Window* above) {
    ZLink(w, above);
    if (above == nullptr) {
        w.zSlot = zStack_.size();
        zStack_.push_back(&w);
    } else {
        auto at = ZSlot(above);
        if (at == zStack_.end()) at = zStack_.begin();
        w.zSlot = size_t(at - zStack_.begin());
        zStack_.insert(at, &w);
    }
}

void Core::ZLink(Window& w, Window* above) {
    w.zAbove = above;
    w.zBelow = above ? above->zBelow : zTop_;
    if (w.zBelow) {
        w.zBelow->zAbove = &w;
    } else {
        zBottom_ = &w;
    }
    if (above) {
        above->zBelow = &w;
    } else {
        zTop_ = &w;
    }
    zorderStale_ = true;
}

void Core::ZRemove(Window& w) {
    if (auto at = ZSlot(&w); at != zStack_.end()) zStack_.erase(at);
    if (w.zAbove) {
        w.zAbove->zBelow = w.zBelow;
    } else if (zTop_ == &w) {
        zTop_ = w.zBelow;
    }
    if (w.zBelow) {
        w.zBelow->zAbove = w.zAbove;
    } else if (zBottom_ == &w) {
        zBottom_ = w.zAbove;
    }
    w.zAbove = w.zBelow = nullptr;
    zorderStale_ = true;
}

const std::vector<HWND>& Core::ZOrder() const {
    if (zorderStale_) {
        zorder_.clear();
        zorder_.reserve(zStack_.size());
        for (auto it = zStack_.rbegin(); it != zStack_.rend(); ++it)
            zorder_.push_back((*it)->handle);
        zorderStale_ = false;
    }
    return zorder_;
}

void Core::SetZOrder(std::vector<HWND> topFirst) {
    // Keep only live top-level windows, and keep any the caller left out at
    // the bottom so none ever drops out of the z-order.
    std::vector<Window*> order;
    std::unordered_set<Window*> listed;
    for (HWND h : topFirst)
        if (Window* w = Find(h); w && w->TopLevel() && listed.insert(w).second) order.push_back(w);
    for (Window* w = zTop_; w; w = w->zBelow)
        if (!listed.count(w)) order.push_back(w);
    zTop_ = zBottom_ = nullptr;
    Window* above = nullptr;
    for (Window* w : order) {
        w->zAbove = w->zBelow = nullptr;
        ZLink(*w, above);
        above = w;
    }
    zStack_.assign(order.rbegin(), order.rend());
    for (size_t i = 0; i < zStack_.size(); ++i) zStack_[i]->zSlot = i;
    zorderStale_ = true;
}

void Core::Raise(HWND h) {
    Window* w = Find(h);
    if (!w || !w->TopLevel()) return;
    ZRemove(*w);
    ZInsertBelow(*w, nullptr);
}

void Core::Lower(HWND h) {
    Window* w = Find(h);
    if (!w || !w->TopLevel()) return;
    ZRemove(*w);
    ZInsertBelow(*w, zBottom_);
}

void Core::PlaceBelow(HWND h, HWND above) {
    if (h == above) return;
    Window* w = Find(h);
    if (!w || !w->TopLevel()) return;
    Window* a = Find(above);
    ZRemove(*w);
    // A window above that is not in the z-order puts h at the bottom.
    ZInsertBelow(*w, a && a->TopLevel() ? a : zBottom_);
}

}  // namespace zp
