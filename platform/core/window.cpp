// Classes, windows, window queries and actions.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "platform/core/internal.h"

using namespace zp;

namespace zp {

// Implements the window half of the Win32 API over one shared Core, where a handle leads to a
// record for a window of this program or of another one, and the record's own flag decides what
// may be done to it. RegisterClassA stores a class, CreateWindowExA builds a record from it, and
// the later calls read or change that record. A change to a top-level window's style or rectangle
// is followed by Restated, so the z-order's copies agree with the record before a window procedure
// runs. Procedures may destroy windows, so code that goes on after a message looks the handle up
// again.
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool HasCaption(const Window& w) {
    if (w.style & WS_CHILD) return false;
    // An overlapped window always has a caption; a popup only when asked.
    if (!(w.style & WS_POPUP)) return true;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a
    // popup with WS_BORDER alone has no caption.
    return (w.style & WS_CAPTION) == WS_CAPTION;
}

// Climbs parent links and ignores owners, so an owned dialog is its own top level. An unknown
// handle, or a parent that can no longer be found, gives null.
HWND TopLevelOf(HWND h) {
    Window* w = core().Find(h);
    while (w && w->parent) w = core().Find(w->parent);
    return w ? w->handle : nullptr;
}

// One disabled or hidden ancestor is enough to block input. The loop also ends at once for an
// unknown handle, which is why the last line looks h up again before saying yes.
bool AcceptsInput(HWND h) {
    for (Window* w = core().Find(h); w; w = core().Find(w->parent))
        if (!w->Enabled() || !w->Visible()) return false;
    return core().Find(h) != nullptr;
}

void ActivateOwn(HWND h) {
    Core& c = core();
    Window* w = c.Find(h);
    if (!w || !w->own || !w->TopLevel()) return;
    HWND was = c.active;
    // Both must match to skip the work. A window that is active but not in the foreground is
    // raised and told again, though it gets no WA_INACTIVE for itself.
    if (was == h && c.foreground == h) return;
    c.Raise(h);
    c.windowSystem().OwnRaised(*w);
    // The new state is stored before any message goes out, so a handler that asks for the active
    // or foreground window already sees h.
    c.active = h;
    c.foreground = h;
    if (was && was != h)
        if (Window* a = c.Find(was); a && a->proc)
            a->proc(was, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, a->Minimized() ? 1 : 0), LPARAM(h));
    // The handler of the window losing activation may have destroyed h, so the earlier pointer
    // cannot be used past this point.
    w = c.Find(h);
    if (!w) return;
    if (w->proc)
        w->proc(h, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->Minimized() ? 1 : 0), LPARAM(was));
    w = c.Find(h);
    if (!w) return;
    // Keyboard focus follows activation unless the window placed it itself.
    if (!c.focus || TopLevelOf(c.focus) != h) c.focus = h;
}

// Picks who becomes active when a window goes away. The owner argument counts only if the leaving
// record is already gone; otherwise the record's own owner replaces it. The owner is tried first,
// then the z-order from the top.
void ActivateNextOwn(HWND leaving, HWND owner) {
    Core& c = core();
    if (Window* l = c.Find(leaving)) owner = l->owner;
    if (owner) {
        Window* o = c.Find(owner);
        if (o && o->own && o->Visible() && !o->Minimized()) {
            ActivateOwn(o->handle);
            return;
        }
    }
    for (HWND h : c.ZOrder()) {
        Window* w = c.Find(h);
        // Unlike the owner above, a window found by this walk must also be enabled. The function
        // returns right after activating it, because raising a window makes the list being walked
        // out of date.
        if (h != leaving && w && w->own && w->Visible() && w->Enabled() && !w->Minimized()) {
            ActivateOwn(h);
            return;
        }
    }
    // Nobody could take over, so the active window is cleared, but only if it is still the leaving
    // one.
    if (c.active == leaving) c.active = nullptr;
}

}  // namespace zp

// The gate for calls that change a window: another program's window gives null just as an unknown
// handle does.
static Window* Own(HWND h) {
    Window* w = core().Find(h);
    return (w && w->own) ? w : nullptr;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR) {
    return MakeHandle<HMODULE>(0x400000);
}

DWORD WINAPI GetTickCount(void) {
    return core().HasBackend() ? DWORD(core().clock().Now()) : 0;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc)
        return 0;
    // Names are folded to lower case for the key, so "MyList" and "MYLIST" are one class and the
    // second registration returns 0. The record keeps the spelling it was registered with.
    std::string key = LowerAscii(wc->lpszClassName);
    auto& classes = core().classes;
    if (classes.count(key)) return 0;
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    classes[key] = std::move(c);
    // The atom comes from the count after insertion, so the class that makes the map hold three
    // gets 0xC003. It only signals success here: CreateWindowExA looks classes up by name and
    // refuses an atom.
    return ATOM(0xC000 + classes.size());
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    Core& c = core();
    if (!c.HasBackend() || !className || IS_INTRESOURCE(className)) return nullptr;
    auto it = c.classes.find(LowerAscii(className));
    if (it == c.classes.end()) return nullptr;
    WindowClass* wc = it->second.get();
    bool child = (style & WS_CHILD) != 0;
    Window* parentWin = c.Find(parent);
    if (child && !parentWin) return nullptr;

    auto w = std::make_unique<Window>();
    w->own = true;
    w->cls = wc->name;
    w->title = windowName ? windowName : "";
    // WS_VISIBLE is held back until the end, so that ShowWindow sees a hidden window becoming
    // visible and does the full work of a first show.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    if (style & DS_MODALFRAME && wc->name == "#32770") w->exStyle |= WS_EX_DLGMODALFRAME;
    w->proc = wc->proc;
    // A plain pointer into the class map. The map holds each class through a unique_ptr, so adding
    // classes does not move it, but the class must outlive its windows.
    w->wclass = wc;
    w->instance = instance;
    if (child) {
        w->parent = parent;
        // For a child the menu argument carries the control id, the number GetDlgItem searches
        // for.
        w->id = int(uintptr_t(menu));
        // A child's position arrives relative to the parent's client area, but rectangles are
        // stored in screen coordinates. With the parent at left 100 and its client area starting
        // at 4, x = 10 is stored as 114.
        RECT pc = ClientArea(*parentWin);
        x += parentWin->rect.left + pc.left;
        y += parentWin->rect.top + pc.top;
    } else {
        // An owner has to be a top-level window, so a child passed as parent is replaced by the
        // window at the root of its chain.
        w->owner = parentWin ? TopLevelOf(parent) : nullptr;
        if (Window* o = c.Find(w->owner)) o->owns = true;
        SIZE screen = c.windowSystem().ScreenSize();
        static int cascade = 0;
        // Default positions step by 24 and start over after eight windows: 40, 64 and so on up to
        // 208, then 40 again. The caller's y is ignored in this case.
        if (x == CW_USEDEFAULT) {
            x = 40 + (cascade % 8) * 24;
            y = 40 + (cascade % 8) * 24;
            ++cascade;
        }
        if (width == CW_USEDEFAULT) {
            width = screen.cx * 3 / 4;
            height = screen.cy * 3 / 4;
        }
    }
    // The far edges are added in 64 bits and then clamped, so a huge width cannot wrap round to a
    // negative edge. A negative size counts as 0: x = 10 with width -5 gives an empty span from 10
    // to 10.
    w->rect = RECT{x, y, ClampLong(int64_t(x) + std::max(0, width)),
                   ClampLong(int64_t(y) + std::max(0, height))};
    w->restored = w->rect;
    w->surface.Resize(std::max(0, width), std::max(0, height));
    // Ownership passes to Core here and w is empty afterwards, so the rest works through ref and
    // then through the handle alone.
    Window& ref = c.Create(std::move(w));
    HWND h = ref.handle;
    c.windowSystem().OwnCreated(ref);

    // A window procedure that refuses WM_NCCREATE, or answers WM_CREATE with
    // -1, refuses the window.
    LRESULT ok = ref.proc(h, WM_NCCREATE, 0, LPARAM(param));
    if (!c.Find(h)) return nullptr;
    // The procedure is read from the record again because WM_NCCREATE may have replaced it through
    // SetWindowLongPtrA. If WM_NCCREATE was refused, WM_CREATE is never sent.
    if (!ok || c.Find(h)->proc(h, WM_CREATE, 0, LPARAM(param)) == -1) {
        c.Destroy(h);
        return nullptr;
    }
    if (!c.Find(h)) return nullptr;
    // This tests the caller's style, since the stored one had WS_VISIBLE taken out.
    if (style & WS_VISIBLE) ShowWindow(h, child ? SW_SHOWNA : SW_SHOW);
    // Showing the window runs its procedure, which may destroy it, so the handle is returned only
    // if it still leads to a record.
    return c.Find(h) ? h : nullptr;
}

BOOL WINAPI DestroyWindow(HWND h) {
    if (!Own(h)) return FALSE;
    Window* w = Own(h);
    // A visible top-level window is hidden first, so the window system is told it has gone while
    // the record still exists. No WM_SHOWWINDOW is sent on this path.
    if (w->Visible() && w->TopLevel()) {
        w->style &= ~WS_VISIBLE;
        core().Restated(*w);
        core().windowSystem().OwnShown(*w);
    }
    core().Destroy(h);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND h) {
    return core().Find(h) != nullptr;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return proc ? proc(h, msg, wp, lp) : 0;
}

DWORD WINAPI GetClassLongA(HWND h, int index) {
    Window* w = Own(h);
    if (!w || !w->wclass) return 0;
    switch (index) {
        case GCL_HICON:
            return HandleValue(w->wclass->icon);
        case GCL_HCURSOR:
            return HandleValue(w->wclass->cursor);
        case GCL_HBRBACKGROUND:
            return HandleValue(w->wclass->background);
        case GCL_STYLE:
            return w->wclass->style;
        default:
            return 0;
    }
}

// Windows of one class share one record, so a change made through one of them reaches them all.
DWORD WINAPI SetClassLongA(HWND h, int index, LONG value) {
    Window* w = Own(h);
    if (!w || !w->wclass) return 0;
    // The old value has to be read before the switch overwrites it. A result of 0 can mean a
    // failure or an old value of 0.
    DWORD old = GetClassLongA(h, index);
    switch (index) {
        case GCL_HICON:
            w->wclass->icon = MakeHandle<HICON>(uint32_t(value));
            // A minimised window shows the class icon: let it repaint.
            for (HWND t : core().ZOrder())
                if (Window* o = core().Find(t); o && o->wclass == w->wclass && o->Minimized())
                    SurfaceChanged(*o);
            break;
        case GCL_HCURSOR:
            w->wclass->cursor = MakeHandle<HCURSOR>(uint32_t(value));
            break;
        case GCL_HBRBACKGROUND:
            w->wclass->background = MakeHandle<HBRUSH>(uint32_t(value));
            break;
        case GCL_STYLE:
            w->wclass->style = UINT(value);
            break;
        default:
            return 0;
    }
    return old;
}

// Reads work for other programs' windows too, while SetWindowLongPtrA accepts only own ones.
LONG_PTR WINAPI GetWindowLongPtrA(HWND h, int index) {
    Window* w = core().Find(h);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE:
            // The cast to LONG makes a style with the top bit set negative: WS_POPUP, 0x80000000,
            // comes back as -2147483648. Convert it to DWORD before comparing.
            return LONG(w->style);
        case GWL_EXSTYLE:
            return LONG(w->exStyle);
        case GWL_ID:
            return w->id;
        case GWL_USERDATA:
            return w->userData;
        case GWL_HWNDPARENT:
            return LONG_PTR(w->parent ? w->parent : w->owner);
        case GWL_HINSTANCE:
            return LONG_PTR(w->instance);
        case GWL_WNDPROC:
            return LONG_PTR(w->proc);
        default:
            return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
    Window* w = Own(h);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongPtrA(h, index);
    switch (index) {
        case GWL_STYLE: {
            // These three bits keep their current values whatever the caller passes, because
            // ShowWindow and EnableWindow change them together with the messages and notices that
            // belong to the change. Passing WS_VISIBLE for a hidden window leaves it hidden.
            DWORD keep = w->style & (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE);
            w->style = (DWORD(value) & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE)) | keep;
            core().Restated(*w);
            break;
        }
        case GWL_EXSTYLE:
            w->exStyle = DWORD(value);
            break;
        case GWL_ID:
            w->id = int(value);
            break;
        case GWL_USERDATA:
            w->userData = value;
            break;
        case GWL_WNDPROC:
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        default:
            return 0;
    }
    return old;
}

LONG WINAPI GetWindowLongA(HWND h, int index) {
    return LONG(GetWindowLongPtrA(h, index));
}
LONG WINAPI SetWindowLongA(HWND h, int index, LONG value) {
    return LONG(SetWindowLongPtrA(h, index, value));
}

int WINAPI GetSystemMetrics(int index) {
    Core& c = core();
    switch (index) {
        case SM_CXSCREEN:
            return c.HasBackend() ? c.windowSystem().ScreenSize().cx : 0;
        case SM_CYSCREEN:
            return c.HasBackend() ? c.windowSystem().ScreenSize().cy : 0;
        case SM_CYCAPTION:
            return kCaptionHeight;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return kBorder;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return kDialogFrame;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 16;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return kCaptionHeight - 1;
        case SM_CYMENU:
            return 19;
        case SM_CXMIN:
            return 112;
        default:
            return 0;
    }
}

DWORD WINAPI GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
            return RGB(0, 0, 0);
        case COLOR_BTNFACE:
            return RGB(192, 192, 192);
        case COLOR_BTNSHADOW:
            return RGB(128, 128, 128);
        case COLOR_GRAYTEXT:
            return RGB(128, 128, 128);
        case COLOR_BTNTEXT:
            return RGB(0, 0, 0);
        case COLOR_BTNHIGHLIGHT:
            return RGB(255, 255, 255);
        default:
            return RGB(192, 192, 192);
    }
}

// ---- Queries ---------------------------------------------------------------

HWND WINAPI WindowFromPoint(POINT pt) {
    Core& c = core();
    // The hit test reads copies, not the records, so a changed rectangle or visibility must have
    // gone through Restated by now. The check compares the whole stack and vanishes when NDEBUG is
    // defined.
    assert(c.ZCopiesCurrent());
    size_t i = c.ZTopmostHolding(pt);
    if (i == SIZE_MAX) return nullptr;
    // Descend into the topmost visible child holding the point; a disabled
    // child stops the descent at its parent, as on Windows.
    Window* at = c.ZStack()[i].window;
    for (;;) {
        Window* next = nullptr;
        // Children are kept topmost first, so the first hit is the one on top and the search of
        // this level can stop.
        for (HWND ch : at->children) {
            Window* cw = c.Find(ch);
            if (cw && cw->Visible() && RectHolds(cw->rect, pt)) {
                next = cw;
                break;
            }
        }
        if (!next || !next->Enabled()) break;
        at = next;
    }
    return at->handle;
}

HWND WINAPI GetForegroundWindow(void) {
    Core& c = core();
    // The stored handle can outlive its window, so it is returned only while a record answers to
    // it.
    return c.Find(c.foreground) ? c.foreground : nullptr;
}

HWND WINAPI GetWindow(HWND h, UINT cmd) {
    Core& c = core();
    // The tick's walks step through thousands of windows one by one: a step
    // from where the last one landed reads the z-order's array alone.
    if (cmd == GW_HWNDNEXT || cmd == GW_HWNDPREV) {
        // The z-order array runs from bottom to top, so the next window, one further down, is a
        // step of -1: from entry 5 to entry 4.
        if (const ZEntry* at = c.WalkedTo(h)) return c.Step(*at, cmd == GW_HWNDPREV ? 1 : -1);
    }
    Window* w = c.Find(h);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (w->TopLevel()) {
        switch (cmd) {
            case GW_HWNDFIRST:
                return c.StepToEnd(true);
            case GW_HWNDLAST:
                return c.StepToEnd(false);
            case GW_HWNDNEXT:
                return c.Step(*w, -1);
            case GW_HWNDPREV:
                return c.Step(*w, 1);
            default:
                return nullptr;
        }
    }
    Window* p = c.Find(w->parent);
    if (!p) return nullptr;
    // Sibling lists run the other way from the z-order array, topmost first, so here the next
    // window is one place forward.
    const std::vector<HWND>& siblings = p->children;
    auto it = std::find(siblings.begin(), siblings.end(), h);
    switch (cmd) {
        case GW_HWNDFIRST:
            return siblings.empty() ? nullptr : siblings.front();
        case GW_HWNDLAST:
            return siblings.empty() ? nullptr : siblings.back();
        case GW_HWNDNEXT:
            if (it == siblings.end() || it + 1 == siblings.end()) return nullptr;
            return *(it + 1);
        case GW_HWNDPREV:
            if (it == siblings.end() || it == siblings.begin()) return nullptr;
            return *(it - 1);
        default:
            return nullptr;
    }
}

// For a top-level window this gives the owner, where GetAncestor with GA_PARENT gives null.
HWND WINAPI GetParent(HWND h) {
    Window* w = core().Find(h);
    if (!w) return nullptr;
    HWND p = w->parent ? w->parent : w->owner;
    return core().Find(p) ? p : nullptr;
}

HWND WINAPI GetAncestor(HWND h, UINT flags) {
    Window* w = core().Find(h);
    if (!w) return nullptr;
    switch (flags) {
        case GA_PARENT:
            return w->parent;  // a top-level window's is the desktop, which has no handle
        case GA_ROOT:
            return TopLevelOf(h);
        default:
            return nullptr;
    }
}

HWND WINAPI GetDesktopWindow(void) {
    return nullptr;
}

// The short path copies the z-order entry's rectangle, which equals the record's only if Restated
// followed the last change.
BOOL WINAPI GetWindowRect(HWND h, LPRECT r) {
    // A walk asks for the rectangle of each window it steps to.
    if (const ZEntry* at = core().WalkedTo(h); at && r) {
        *r = at->rect;
        return TRUE;
    }
    Window* w = core().Find(h);
    if (!w || !r) return FALSE;
    *r = w->rect;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND h, LPRECT r) {
    Window* w = core().Find(h);
    if (!w || !r) return FALSE;
    // ClientArea is measured from the window's own corner, while callers expect an origin of 0, 0:
    // a client area from 4 to 204 is returned as 0 to 200.
    RECT cr = ClientArea(*w);
    *r = RECT{0, 0, cr.right - cr.left, cr.bottom - cr.top};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND h, LPPOINT p) {
    Window* w = core().Find(h);
    if (!w || !p) return FALSE;
    RECT cr = ClientArea(*w);
    // Two offsets are added, the window's place on the screen and the client area's place in the
    // window. ScreenToClient subtracts the same two, so the pair cancels out.
    p->x += w->rect.left + cr.left;
    p->y += w->rect.top + cr.top;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND h, LPPOINT p) {
    Window* w = core().Find(h);
    if (!w || !p) return FALSE;
    RECT cr = ClientArea(*w);
    p->x -= w->rect.left + cr.left;
    p->y -= w->rect.top + cr.top;
    return TRUE;
}

// Cuts the text to fit and always ends it with a zero when there is room for one. "Button" with
// max 4 writes "But" and returns 3, the terminator not counted.
static int CopyOut(const std::string& s, LPSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    int n = std::min<int>(int(s.size()), max - 1);
    std::memcpy(buf, s.data(), size_t(n));
    buf[n] = '\0';
    return n;
}

int WINAPI GetClassNameA(HWND h, LPSTR buf, int max) {
    Window* w = core().Find(h);
    if (!w) {
        if (buf && max > 0) buf[0] = '\0';
        return 0;
    }
    return CopyOut(w->cls, buf, max);
}

UINT WINAPI GetWindowModuleFileNameA(HWND h, LPSTR buf, UINT max) {
    Window* w = core().Find(h);
    // A size above INT32_MAX would turn negative as an int and CopyOut would then write nothing,
    // so it is capped first.
    int room = max > INT32_MAX ? INT32_MAX : int(max);
    if (!w) {
        if (buf && room > 0) buf[0] = '\0';
        return 0;
    }
    return UINT(CopyOut(w->app, buf, room));
}

// Another program's window whose title the backend has brought up to date.
static Window* WithFreshTitle(HWND h) {
    Window* w = core().Find(h);
    if (w && !w->own && core().HasBackend()) {
        core().windowSystem().ForeignTextWanted(*w);
        // The record is looked up again after the call to the backend instead of carrying the old
        // pointer across it.
        w = core().Find(h);
    }
    return w;
}

int WINAPI GetWindowTextA(HWND h, LPSTR buf, int max) {
    Window* w = WithFreshTitle(h);
    if (!w) {
        if (buf && max > 0) buf[0] = '\0';
        return 0;
    }
    // An own child window answers through its procedure, so a control can supply its text itself.
    // Top-level windows and other programs' windows are read from the stored title.
    if (w->own && w->proc && w->parent)
        return int(SendMessageA(h, WM_GETTEXT, WPARAM(max), LPARAM(buf)));
    return CopyOut(w->title, buf, max);
}

int WINAPI GetWindowTextLengthA(HWND h) {
    Window* w = WithFreshTitle(h);
    if (!w) return 0;
    // The choice between message and stored title must stay the same as in GetWindowTextA, or the
    // length would not fit the text later copied.
    if (w->own && w->proc && w->parent) return int(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0));
    return int(w->title.size());
}

BOOL WINAPI SetWindowTextA(HWND h, LPCSTR text) {
    if (!Own(h)) return FALSE;
    // Nothing is stored here: the text changes only if the window's procedure acts on WM_SETTEXT,
    // and its answer is the result.
    return SendMessageA(h, WM_SETTEXT, 0, LPARAM(text)) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND h) {
    Window* w = core().Find(h);
    return w && w->Minimized();
}

// A child counts as visible only if each of its ancestors is. IsWindowEnabled below reads just the
// window's own bit, and AcceptsInput is the one that climbs for both.
BOOL WINAPI IsWindowVisible(HWND h) {
    for (Window* w = core().Find(h); w; w = core().Find(w->parent))
        if (!w->Visible()) return FALSE;
    return core().Find(h) != nullptr;
}

BOOL WINAPI IsWindowEnabled(HWND h) {
    Window* w = core().Find(h);
    return w && w->Enabled();
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
    Core& c = core();
    for (HWND h : c.ZOrder()) {
        Window* w = c.Find(h);
        if (!w) continue;
        if (className && !IS_INTRESOURCE(className) && LowerAscii(w->cls) != LowerAscii(className))
            continue;
        // The title is compared after the class, so the backend is asked for a fresh title only
        // for windows that passed the first test. The title must match exactly, including case.
        if (windowName && (w = WithFreshTitle(h)) != nullptr && w->title != windowName) continue;
        if (!w) continue;
        return h;
    }
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND h) {
    Window* w = core().Find(h);
    return (w && w->parent) ? w->id : 0;
}

// Searches direct children only, and with duplicate ids the topmost child wins.
HWND WINAPI GetDlgItem(HWND dlg, int id) {
    Window* w = core().Find(dlg);
    if (!w) return nullptr;
    for (HWND ch : w->children)
        if (Window* cw = core().Find(ch); cw && cw->id == id) return ch;
    return nullptr;
}

// ---- Actions ---------------------------------------------------------------

BOOL WINAPI SetForegroundWindow(HWND h) {
    Core& c = core();
    Window* w = c.Find(h);
    if (!w) return FALSE;
    HWND top = TopLevelOf(h);
    Window* t = c.Find(top);
    if (!t) return FALSE;
    // The window system decides first. Active and foreground state change only after it agrees,
    // and for an own window ActivateOwn then sends the messages.
    bool ok = c.windowSystem().Activate(*t);
    if (ok && t->own) ActivateOwn(top);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
    (void)x;
    (void)y;
    (void)cx;
    (void)cy;
    Core& c = core();
    Window* w = c.Find(h);
    const UINT kInPlace = SWP_NOMOVE | SWP_NOSIZE;
    // Only other programs' top-level windows are handled, and only requests that activate without
    // moving or resizing. Everything else returns FALSE with nothing changed.
    if (!w || w->own || !w->TopLevel()) return FALSE;
    if ((flags & kInPlace) != kInPlace || (flags & SWP_NOACTIVATE)) return FALSE;
    if (!(flags & SWP_NOZORDER)) return after == HWND_TOP ? SetForegroundWindow(h) : FALSE;
    // With SWP_NOZORDER the window should become active without changing its place, so that is
    // tried first and plain activation is the fallback.
    if (c.backend().ActivateKeepingPlace(*w)) return TRUE;
    return c.backend().Activate(*w) ? TRUE : FALSE;
}

static void SendSize(HWND h, WPARAM kind) {
    Window* w = core().Find(h);
    if (!w || !w->proc) return;
    RECT cr = ClientArea(*w);
    // Width and height share one LPARAM, 16 bits each: a client area of 300 by 200 is sent as
    // 0x00C8012C.
    w->proc(h, WM_SIZE, kind, MAKELPARAM(cr.right - cr.left, cr.bottom - cr.top));
}

BOOL WINAPI ShowWindow(HWND h, int cmd) {
    Core& c = core();
    Window* w = c.Find(h);
    if (!w) return FALSE;
    // The result is the earlier visibility, not success, so it is taken before anything changes
    // and returned even if a handler destroys the window.
    BOOL wasVisible = w->Visible() ? TRUE : FALSE;
    if (!w->own) {
        c.windowSystem().ShowForeign(*w, cmd);
        return wasVisible;
    }
    bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
    bool restore = cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWDEFAULT;
    bool activate = cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE ||
                    cmd == SW_SHOWDEFAULT || cmd == SW_SHOWMAXIMIZED || cmd == SW_SHOWMINIMIZED;

    if (cmd == SW_HIDE) {
        if (!wasVisible) return FALSE;
        w->style &= ~WS_VISIBLE;
        c.Restated(*w);
        if (w->proc) w->proc(h, WM_SHOWWINDOW, FALSE, 0);
        if (!(w = c.Find(h))) return wasVisible;
        c.windowSystem().OwnShown(*w);
        // Focus inside a hidden top-level window is dropped before another window is activated, so
        // that window's handlers do not find it still there.
        if (c.focus && (c.focus == h || TopLevelOf(c.focus) == h) && w->TopLevel())
            c.focus = nullptr;
        if (c.active == h) ActivateNextOwn(h);
        // ActivateNextOwn may already have put another window in the foreground, so this clears it
        // only if it is still h.
        if (c.foreground == h) c.foreground = nullptr;
        return wasVisible;
    }

    if (!wasVisible) {
        w->style |= WS_VISIBLE;
        c.Restated(*w);
        if (w->proc) w->proc(h, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = c.Find(h))) return wasVisible;
        Invalidate(h, true);
    }
    if (minimize && !w->Minimized()) {
        // The rectangle is saved only on the step into the minimised state. Minimising twice does
        // not pass the test above, so the saved one is not overwritten.
        w->restored = w->rect;
        w->style |= WS_MINIMIZE;
        c.Restated(*w);
        c.windowSystem().OwnShown(*w);
        SendSize(h, SIZE_MINIMIZED);
        if (!(w = c.Find(h))) return wasVisible;
        // Minimising the active window deactivates it; Windows reports that
        // with the minimised flag in WM_ACTIVATE's high word.
        if (c.active == h) {
            // With active already cleared, the ActivateOwn reached through ActivateNextOwn finds
            // no previous window and does not send h a second WA_INACTIVE.
            c.active = nullptr;
            if (c.foreground == h) c.foreground = nullptr;
            if (w->proc) w->proc(h, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
            if (c.Find(h)) ActivateNextOwn(h);
        } else if (cmd == SW_SHOWMINIMIZED && w->proc) {
            w->proc(h, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
        }
        return wasVisible;
    }
    if (restore && w->Minimized()) {
        w->style &= ~WS_MINIMIZE;
        // The rectangle is put back before Restated and WM_SIZE, so both the hit test and the
        // reported client size use the restored bounds.
        w->rect = w->restored;
        c.Restated(*w);
        c.windowSystem().OwnShown(*w);
        Invalidate(h, true);
        SendSize(h, SIZE_RESTORED);
        if (!(w = c.Find(h))) return wasVisible;
    } else if (!wasVisible) {
        c.windowSystem().OwnShown(*w);
        if (w->TopLevel()) SendSize(h, w->Minimized() ? SIZE_MINIMIZED : SIZE_RESTORED);
        if (!(w = c.Find(h))) return wasVisible;
    }
    // SW_SHOW does not restore, so a minimised window shown with it stays minimised and is not
    // activated.
    if (activate && w->TopLevel() && !w->Minimized()) ActivateOwn(h);
    return wasVisible;
}

BOOL WINAPI MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
    Window* w = Own(h);
    if (!w) return FALSE;
    if (w->parent) {
        Window* p = core().Find(w->parent);
        RECT pc = ClientArea(*p);
        x += p->rect.left + pc.left;
        y += p->rect.top + pc.top;
    }
    // The distance is kept in 64 bits because the difference of two LONGs may not fit in one: from
    // -2000000000 to 2000000000 is 4000000000.
    int64_t dx = int64_t(x) - w->rect.left, dy = int64_t(y) - w->rect.top;
    w->rect = RECT{x, y, ClampLong(int64_t(x) + std::max(0, width)),
                   ClampLong(int64_t(y) + std::max(0, height))};
    core().Restated(*w);
    // While the window is minimised the saved rectangle is left alone, so restoring still returns
    // to the place it had before.
    if (!w->Minimized()) w->restored = w->rect;
    w->surface.Resize(std::max(0, width), std::max(0, height));
    // Descendants hold screen coordinates, so each level has to shift with the window: a move from
    // 100 to 130 adds 30 to children and grandchildren alike. The list is a copy, so popping from
    // it leaves the real children in place.
    std::vector<HWND> stack = w->children;
    while (!stack.empty()) {
        Window* ch = core().Find(stack.back());
        stack.pop_back();
        if (!ch) continue;
        OffsetRectWide(ch->rect, dx, dy);
        stack.insert(stack.end(), ch->children.begin(), ch->children.end());
    }
    core().windowSystem().OwnMoved(*w);
    SendSize(h, SIZE_RESTORED);
    if (repaint) Invalidate(h, true);
    return TRUE;
}

BOOL WINAPI EnableWindow(HWND h, BOOL enable) {
    Window* w = core().Find(h);
    if (!w) return FALSE;
    BOOL wasDisabled = w->Enabled() ? FALSE : TRUE;
    if (!w->own) return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    core().Restated(*w);
    // Equality here means a real change: enabling a disabled window compares true with true,
    // disabling an enabled one false with false. Otherwise neither WM_ENABLE nor a repaint
    // follows.
    if (bool(enable) == bool(wasDisabled)) {
        if (!enable && core().focus == h) core().focus = nullptr;
        if (w->proc) w->proc(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
        Invalidate(h, true);
    }
    return wasDisabled;
}

HWND WINAPI SetFocus(HWND h) {
    Core& c = core();
    HWND was = c.focus;
    if (!h) {
        c.focus = nullptr;
        if (Window* o = c.Find(was); o && o->proc) o->proc(was, WM_KILLFOCUS, 0, 0);
        return was;
    }
    Window* w = Own(h);
    if (!w || !w->Enabled()) return nullptr;
    if (was == h) return was;
    HWND top = TopLevelOf(h);
    // Activation may give focus to the top-level window by default, so it has to come before h is
    // stored as the focus.
    if (c.active != top) ActivateOwn(top);
    c.focus = h;
    if (Window* o = c.Find(was); o && o->proc) o->proc(was, WM_KILLFOCUS, WPARAM(h), 0);
    // The WM_KILLFOCUS handler may have moved focus elsewhere, and then h must not be told that it
    // has it.
    if (c.focus == h)
        if (Window* n = c.Find(h); n && n->proc) n->proc(h, WM_SETFOCUS, WPARAM(was), 0);
    return c.Find(was) ? was : nullptr;
}

HWND WINAPI GetFocus(void) {
    return core().Find(core().focus) ? core().focus : nullptr;
}
HWND WINAPI GetActiveWindow(void) {
    return core().Find(core().active) ? core().active : nullptr;
}

HWND WINAPI SetCapture(HWND h) {
    HWND was = core().capture;
    // A null, unknown or foreign handle ends the current capture instead of leaving it in place.
    core().capture = Own(h) ? h : nullptr;
    return was;
}
BOOL WINAPI ReleaseCapture(void) {
    core().capture = nullptr;
    return TRUE;
}
HWND WINAPI GetCapture(void) {
    return core().capture;
}
