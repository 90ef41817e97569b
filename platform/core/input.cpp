// Routing of pointer and key input to our own windows, for every backend.
#include "platform/core/input.h"

#include <cstdlib>
#include <vector>

#include "platform/core/internal.h"

namespace zp {
namespace input {
namespace {

constexpr DWORD kDoubleClickMs = 500;
constexpr LONG kDoubleClickSlop = 4;
// Deeper nesting than any dialog has; a bound in case a record is damaged.
constexpr int kMaxDepth = 32;

// The last press in a client area, to tell a double-click. Handles are never
// reused, so one left behind by a destroyed window can match nothing.
struct LastPress {
    HWND target = nullptr;
    Button button = Button::Left;
    DWORD time = 0;
    POINT at{};
};
LastPress last;

UINT ClientDown(Button b) {
    switch (b) {
        case Button::Right:
            return WM_RBUTTONDOWN;
        case Button::Middle:
            return WM_MBUTTONDOWN;
        default:
            return WM_LBUTTONDOWN;
    }
}

bool IsMenu(const Window& w) {
    return w.cls == "#32768";
}

void PostAt(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD time, POINT p) {
    core().Post(MSG{h, msg, wp, lp, time, p});
}

LPARAM ClientPoint(HWND h, POINT p) {
    ScreenToClient(h, &p);
    return MAKELPARAM(p.x, p.y);
}

// The deepest visible child of top under p. A child that answers
// HTTRANSPARENT lets the pointer through to the siblings below it and then
// to its parent, as Windows' hit test does.
HWND Deepest(HWND top, POINT p) {
    Core& c = core();
    HWND at = top;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Window* w = c.Find(at);
        if (!w) return nullptr;
        HWND next = nullptr;
        std::vector<HWND> kids = w->children;
        for (HWND ch : kids) {
            Window* k = c.Find(ch);
            if (!k || !k->Visible() || !RectHolds(k->rect, p)) continue;
            if (k->own && SendMessageA(ch, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTTRANSPARENT)
                continue;
            if (!c.Find(ch)) continue;
            next = ch;
            break;
        }
        if (!next) return at;
        at = next;
    }
    return at;
}

bool IsDoubleClick(HWND target, Button b, DWORD time, POINT p) {
    Window* w = core().Find(target);
    if (!w || !w->wclass || !(w->wclass->style & CS_DBLCLKS)) return false;
    return target == last.target && b == last.button && time - last.time <= kDoubleClickMs &&
           std::labs(long(p.x) - last.at.x) <= kDoubleClickSlop &&
           std::labs(long(p.y) - last.at.y) <= kDoubleClickSlop;
}

}  // namespace

Routed Press(HWND top, POINT p, Button button, bool down, WPARAM keys, DWORD time) {
    Core& c = core();
    UINT msg = ClientDown(button) + (down ? 0 : 1);
    HWND target = c.Find(c.capture) ? c.capture : nullptr;
    if (!target) {
        Window* t = c.Find(top);
        if (!t) return {};
        if (!RectHolds(t->rect, p)) {
            // Reported to a grab from outside all our windows: a press there
            // closes a menu, which is all it does.
            if (down) PostAt(nullptr, ClientDown(button), keys, 0, time, p);
            return {};
        }
        if (t->Minimized()) return {};
        if (down && !IsMenu(*t) && c.active != top) Activated(top);
        if (!AcceptsInput(top)) return {};
        LRESULT hit = SendMessageA(top, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        if (!c.Find(top)) return {};
        if (hit != HTCLIENT) {
            UINT nc = msg - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
            PostAt(top, nc, WPARAM(hit), MAKELPARAM(p.x, p.y), time, p);
            last.target = nullptr;
            return {top, hit};
        }
        target = Deepest(top, p);
        if (!target || !AcceptsInput(target)) return {nullptr, HTCLIENT};
    }
    if (down) {
        if (IsDoubleClick(target, button, time, p)) {
            msg = ClientDown(button) + 2;  // WM_xBUTTONDBLCLK
            last.target = nullptr;         // a third press starts over
        } else {
            last = LastPress{target, button, time, p};
        }
    }
    PostAt(target, msg, keys, ClientPoint(target, p), time, p);
    return {target, HTCLIENT};
}

Routed Motion(HWND top, POINT p, WPARAM keys, DWORD time) {
    Core& c = core();
    HWND target = c.Find(c.capture) ? c.capture : nullptr;
    if (!target) {
        Window* t = c.Find(top);
        if (!t || t->Minimized() || !RectHolds(t->rect, p) || !AcceptsInput(top)) return {};
        LRESULT hit = SendMessageA(top, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        if (!c.Find(top)) return {};
        if (hit != HTCLIENT) {
            PostAt(top, WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(p.x, p.y), time, p);
            return {top, hit};
        }
        target = Deepest(top, p);
        if (!target || !AcceptsInput(target)) return {nullptr, HTCLIENT};
    }
    PostAt(target, WM_MOUSEMOVE, keys, ClientPoint(target, p), time, p);
    return {target, HTCLIENT};
}

HWND KeyTarget(HWND fallback) {
    Core& c = core();
    if (c.Find(c.focus)) return c.focus;
    if (c.Find(c.active)) return c.active;
    return c.Find(fallback) ? fallback : nullptr;
}

void Activated(HWND top) {
    Core& c = core();
    Window* w = c.Find(top);
    if (!w || !w->own || !w->TopLevel() || IsMenu(*w) || !w->Visible() || w->Minimized()) return;
    HWND to = top;
    if (!w->Enabled()) {
        // The dialog that disables its owner takes the activation, so the
        // keyboard reaches the window that waits for it.
        to = nullptr;
        for (HWND h : c.ZOrder()) {
            Window* k = c.Find(h);
            if (!k || !k->own || !k->Visible() || !k->Enabled() || IsMenu(*k)) continue;
            for (Window* up = c.Find(k->owner); up && !to; up = c.Find(up->owner))
                if (up->handle == top) to = h;
            if (to) break;
        }
    }
    if (!to || c.active == to) return;
    ActivateOwn(to);
}

void Moved(HWND top, POINT p) {
    Core& c = core();
    Window* w = c.Find(top);
    if (!w || !w->own || !w->TopLevel() || w->Minimized()) return;
    int64_t dx = int64_t(p.x) - w->rect.left, dy = int64_t(p.y) - w->rect.top;
    if (dx == 0 && dy == 0) return;
    std::vector<HWND> stack{top};
    while (!stack.empty()) {
        Window* k = c.Find(stack.back());
        stack.pop_back();
        if (!k) continue;
        OffsetRectWide(k->rect, dx, dy);
        stack.insert(stack.end(), k->children.begin(), k->children.end());
    }
    c.Restated(*w);
    w->restored = w->rect;
}

}  // namespace input

void ResetInput() {
    input::last = {};
}

}  // namespace zp
