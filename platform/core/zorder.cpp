// The z-order of top-level windows, kept as one array, bottom first, each
// entry with a copy of the window's rectangle, and beside it the hit
// test's own copies: a hit test or a walk that passes thousands of windows
// reads one array from one end, at the pace memory streams, and not a
// record in some other place of the heap for each window. A window moved
// costs a short look near where it was last found and a move of part of
// the arrays, small beside a walk's reads.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/core.h"

namespace zp {

// Where w stands in the array. Each record remembers where it was put;
// what was put or taken below it since moves it by as many places, so it
// is looked for outward from there, a few steps where a search from an
// end would pass a whole desktop of windows.
std::vector<ZEntry>::iterator Core::ZSlot(const Window* w) {
    const size_t n = zStack_.size();
    if (n == 0) return zStack_.end();
    const size_t hint = std::min(w->zSlot, n - 1);
    for (size_t d = 0; d <= hint || hint + d < n; ++d) {
        if (hint + d < n && zStack_[hint + d].window == w) {
            w->zSlot = hint + d;
            return zStack_.begin() + ptrdiff_t(hint + d);
        }
        if (d != 0 && d <= hint && zStack_[hint - d].window == w) {
            w->zSlot = hint - d;
            return zStack_.begin() + ptrdiff_t(hint - d);
        }
    }
    return zStack_.end();
}

static ZEntry EntryOf(Window& w) {
    return ZEntry{&w, w.handle, w.rect};
}

void Core::ZInsertBelow(Window& w, Window* above) {
    zorderStale_ = true;
    if (above == nullptr) {
        w.zSlot = zStack_.size();
        zStack_.push_back(EntryOf(w));
        zHits_.push_back(HitOf(w));
    } else {
        auto at = ZSlot(above);
        if (at == zStack_.end()) at = zStack_.begin();
        w.zSlot = size_t(at - zStack_.begin());
        zHits_.insert(zHits_.begin() + (at - zStack_.begin()), HitOf(w));
        zStack_.insert(at, EntryOf(w));
    }
}

void Core::Restated(Window& w) {
    if (!w.TopLevel()) return;
    if (auto at = ZSlot(&w); at != zStack_.end()) {
        at->rect = w.rect;
        zHits_[size_t(at - zStack_.begin())] = HitOf(w);
    }
}

bool Core::ZCopiesCurrent() const {
    if (zHits_.size() != zStack_.size()) return false;
    for (size_t i = 0; i < zStack_.size(); ++i) {
        ZHit hit = HitOf(*zStack_[i].window);
        if (!Current(zStack_[i]) || std::memcmp(&hit, &zHits_[i], sizeof hit) != 0) return false;
    }
    return true;
}

static int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

ZHit Core::HitOf(const Window& w) {
    if (!w.Visible()) return ZHit{{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}};
    const RECT& r = w.rect;
    return ZHit{{r.left, r.top, Clamp32(1 - int64_t(r.right)), Clamp32(1 - int64_t(r.bottom))}};
}

size_t Core::ZTopmostHolding(POINT p) const {
    // Within this range the point's lanes and the clamped ones of a window
    // compare as the unclamped sides would; a point beyond it (a caller's
    // own, never the pointer's) takes the plain way.
    constexpr LONG kNear = 1L << 30;
    if (p.x <= -kNear || p.x >= kNear || p.y <= -kNear || p.y >= kNear) {
        for (size_t i = zStack_.size(); i-- > 0;)
            if (zStack_[i].window->Visible() && RectHolds(zStack_[i].rect, p)) return i;
        return SIZE_MAX;
    }
    const ZHit* first = zHits_.data();
#if defined(__SSE2__)
    constexpr ptrdiff_t kAhead = 64;  // a kilobyte
    const __m128i q = _mm_setr_epi32(p.x, p.y, -p.x, -p.y);
    for (const ZHit* h = first + zHits_.size(); h-- != first;) {
        // Memory gives up a descending run slowly unless asked ahead.
        if (h - first >= kAhead) __builtin_prefetch(h - kAhead);
        __m128i greater = _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(h)), q);
        if (_mm_movemask_epi8(greater) == 0) return size_t(h - first);
    }
#else
    const int32_t q[4] = {p.x, p.y, -p.x, -p.y};
    for (const ZHit* h = first + zHits_.size(); h-- != first;) {
        if (h->lane[0] <= q[0] && h->lane[1] <= q[1] && h->lane[2] <= q[2] && h->lane[3] <= q[3])
            return size_t(h - first);
    }
#endif
    return SIZE_MAX;
}

HWND Core::WalkTo(size_t at) {
    if (at >= zStack_.size()) {
        walkAt_ = SIZE_MAX;
        return nullptr;
    }
    walkAt_ = at;
    const ZEntry& e = zStack_[at];
    lastFound_ = {e.handle, e.window};
    return e.handle;
}

HWND Core::Step(const Window& w, int step) {
    auto at = ZSlot(&w);
    if (at == zStack_.end()) return nullptr;
    return Step(*at, step);
}

void Core::ZRemove(Window& w) {
    if (auto at = ZSlot(&w); at != zStack_.end()) {
        zHits_.erase(zHits_.begin() + (at - zStack_.begin()));
        zStack_.erase(at);
    }
    zorderStale_ = true;
}

Window* Core::ZBottomWindow() const {
    return zStack_.empty() ? nullptr : zStack_.front().window;
}

const std::vector<HWND>& Core::ZOrder() const {
    if (zorderStale_) {
        zorder_.clear();
        zorder_.reserve(zStack_.size());
        for (auto it = zStack_.rbegin(); it != zStack_.rend(); ++it) zorder_.push_back(it->handle);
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
    for (auto it = zStack_.rbegin(); it != zStack_.rend(); ++it)
        if (!listed.count(it->window)) order.push_back(it->window);
    zStack_.clear();
    zHits_.clear();
    zStack_.reserve(order.size());
    zHits_.reserve(order.size());
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        (*it)->zSlot = zStack_.size();
        zStack_.push_back(EntryOf(**it));
        zHits_.push_back(HitOf(**it));
    }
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
    ZInsertBelow(*w, ZBottomWindow());
}

void Core::PlaceBelow(HWND h, HWND above) {
    if (h == above) return;
    Window* w = Find(h);
    if (!w || !w->TopLevel()) return;
    Window* a = Find(above);
    ZRemove(*w);
    // A window above that is not in the z-order puts h at the bottom.
    ZInsertBelow(*w, a && a->TopLevel() ? a : ZBottomWindow());
}

}  // namespace zp
