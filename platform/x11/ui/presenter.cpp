#include "platform/x11/ui/presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/input.h"
#include "platform/x11/connection.h"
#include "platform/x11/text.h"
#include "platform/x11/ui/fonts.h"
#include "platform/x11/ui/pixels.h"
#include "platform/x11/ui/tray.h"
#include "platform/x11/ui/wm_icon.h"

namespace zp::x11::ui {
namespace {

using XWindow = ::Window;

// What an input method's key press reports instead of the key.
constexpr int kVkProcessKey = 0xE5;
// _NET_WM_MOVERESIZE: move, started by a normal application.
constexpr long kMoveResizeMove = 8;
constexpr long kSourceApplication = 1;

struct OwnWindow {
    HWND hwnd = nullptr;
    XWindow x = 0;
    bool menu = false;
    bool mapped = false;
    bool dirty = false;
    XIC ic = nullptr;
};

// Input from the server, kept until the core has taken what came before it:
// a key goes to the focus as it stands when the key's turn comes, as on
// Windows, not to the one it had when the key was read.
struct Input {
    XEvent ev;
    std::string text;  // a key's text, looked up when it arrived (UTF-8)
    bool committed = false;
};

int VkOf(KeySym s) {
    if (s >= XK_a && s <= XK_z) return int('A' + (s - XK_a));
    if (s >= XK_A && s <= XK_Z) return int('A' + (s - XK_A));
    if (s >= XK_0 && s <= XK_9) return int('0' + (s - XK_0));
    if (s >= XK_F1 && s <= XK_F12) return int(VK_F1 + (s - XK_F1));
    if (s >= XK_KP_0 && s <= XK_KP_9) return int(0x60 + (s - XK_KP_0));  // VK_NUMPAD0...
    switch (s) {
        case XK_Return:
        case XK_KP_Enter:
            return VK_RETURN;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return VK_TAB;
        case XK_Escape:
            return VK_ESCAPE;
        case XK_BackSpace:
            return VK_BACK;
        case XK_space:
            return VK_SPACE;
        case XK_Delete:
        case XK_KP_Delete:
            return VK_DELETE;
        case XK_Insert:
            return VK_INSERT;
        case XK_Home:
        case XK_KP_Home:
            return VK_HOME;
        case XK_End:
        case XK_KP_End:
            return VK_END;
        case XK_Prior:
            return VK_PRIOR;
        case XK_Next:
            return VK_NEXT;
        case XK_Left:
        case XK_KP_Left:
            return VK_LEFT;
        case XK_Right:
        case XK_KP_Right:
            return VK_RIGHT;
        case XK_Up:
        case XK_KP_Up:
            return VK_UP;
        case XK_Down:
        case XK_KP_Down:
            return VK_DOWN;
        case XK_Shift_L:
        case XK_Shift_R:
            return VK_SHIFT;
        case XK_Control_L:
        case XK_Control_R:
            return VK_CONTROL;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            return VK_MENU;
        case XK_Caps_Lock:
            return VK_CAPITAL;
        case XK_Pause:
            return VK_PAUSE;
        case XK_minus:
            return 0xBD;  // VK_OEM_MINUS
        case XK_comma:
            return 0xBC;  // VK_OEM_COMMA
        case XK_period:
            return 0xBE;  // VK_OEM_PERIOD
        case XK_slash:
            return 0xBF;  // VK_OEM_2
        default:
            return 0;
    }
}

// The character the core's TranslateMessage makes of a key, or 0.
int TranslatedChar(int vk, bool shift) {
    switch (vk) {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return '\r';
        case VK_ESCAPE:
            return 0x1B;
        case VK_BACK:
            return 0x08;
        case VK_TAB:
            return '\t';
        default:
            if (vk >= '0' && vk <= '9') return vk;
            if (vk >= 'A' && vk <= 'Z') return shift ? vk : vk - 'A' + 'a';
            return 0;
    }
}

// The text a key with no input method stands for, from its keysym.
std::string KeysymText(KeySym s) {
    char32_t cp = 0;
    if (s >= 0x20 && s <= 0xFF)
        cp = char32_t(s);
    else if ((s & 0xFF000000ul) == 0x01000000ul)
        cp = char32_t(s & 0x00FFFFFFul);
    if (cp == 0 || cp == 0x7F) return {};
    std::string u;
    if (cp < 0x80) {
        u.push_back(char(cp));
    } else if (cp < 0x800) {
        u.push_back(char(0xC0 | (cp >> 6)));
        u.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        u.push_back(char(0xE0 | (cp >> 12)));
        u.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        u.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        u.push_back(char(0xF0 | (cp >> 18)));
        u.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        u.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        u.push_back(char(0x80 | (cp & 0x3F)));
    }
    return u;
}

}  // namespace

struct Presenter::Impl {
    Display* d;
    int screen;
    XWindow root;
    const AtomTable& atom;
    Fonts fonts;
    TrayIcon tray;
    Blitter blitter;
    GC gc;
    XIM im = nullptr;
    std::unordered_map<XWindow, OwnWindow> wins;
    std::deque<Input> input;
    HWND lastActive = nullptr;
    HWND pendingFocus = nullptr;
    XWindow grab = 0;
    // Alt went down and nothing else was pressed before it came up: only
    // then is its release the system key that arms the menu.
    bool altAlone = false;
    // Shift, Control and Alt as they stood with the input last handed to
    // the core, which is what GetKeyState reports while it handles it.
    unsigned modifiers = 0;
    bool modifiersKnown = false;

    Impl(Display* display, int scr, const AtomTable& atoms)
        : d(display),
          screen(scr),
          root(RootWindow(display, scr)),
          atom(atoms),
          fonts(display, scr),
          tray(display, scr, fonts, atoms),
          blitter(display, DefaultVisual(display, scr), DefaultDepth(display, scr)),
          gc(DefaultGC(display, scr)) {
        OpenInputMethod();
    }

    ~Impl() {
        for (auto& [x, o] : wins)
            if (o.ic) XDestroyIC(o.ic);
        if (im) XCloseIM(im);
    }

    void OpenInputMethod() {
        // The input method is chosen by the user's locale and XMODIFIERS,
        // the platform's standard settings; a bare "C" start-up locale
        // would leave it without Japanese.
        const char* now = std::setlocale(LC_CTYPE, nullptr);
        if (now == nullptr || std::strcmp(now, "C") == 0) {
            if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
        }
        if (XSetLocaleModifiers("") == nullptr) XSetLocaleModifiers("@im=none");
        im = XOpenIM(d, nullptr, nullptr, nullptr);
        if (!im) {
            XSetLocaleModifiers("@im=none");
            im = XOpenIM(d, nullptr, nullptr, nullptr);
        }
    }

    OwnWindow* Find(XWindow x) {
        auto it = wins.find(x);
        return it == wins.end() ? nullptr : &it->second;
    }
    bool AnyDialog() const {
        for (const auto& [x, o] : wins)
            if (Window* w = Core::Get().Find(o.hwnd); w && w->dialog) return true;
        return false;
    }
    OwnWindow* FindHwnd(HWND h) {
        for (auto& [x, o] : wins)
            if (o.hwnd == h) return &o;
        return nullptr;
    }

    bool Supported(Atom a) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(d, root, atom[kNetSupported], 0, 4096, False, XA_ATOM, &type,
                               &format, &n, &after, &data) == Success &&
            data && format == 32) {
            const Atom* list = reinterpret_cast<const Atom*>(data);
            found = std::find(list, list + n, a) != list + n;
        }
        if (data) XFree(data);
        return found;
    }

    // ---- pixels ------------------------------------------------------------

    void Push(OwnWindow& o, RECT r) {
        Window* w = Core::Get().Find(o.hwnd);
        if (!w || w->surface.pixels.empty()) return;
        blitter.Put(o.x, gc, w->surface.pixels.data(), w->surface.width, w->surface.height, r);
    }

    // ---- geometry ------------------------------------------------------------

    // Keeps the core's rectangles where the server has the window (a window
    // manager may have placed or moved it).
    void Moved(OwnWindow& o) {
        if (!o.mapped) return;
        int rx = 0, ry = 0;
        XWindow child = 0;
        if (!XTranslateCoordinates(d, o.x, root, 0, 0, &rx, &ry, &child)) return;
        input::Moved(o.hwnd, POINT{rx, ry});
    }

    // ---- the pointer -----------------------------------------------------------

    static WPARAM KeyFlags(unsigned state) {
        WPARAM f = 0;
        if (state & Button1Mask) f |= MK_LBUTTON;
        if (state & Button2Mask) f |= MK_MBUTTON;
        if (state & Button3Mask) f |= MK_RBUTTON;
        if (state & ShiftMask) f |= MK_SHIFT;
        if (state & ControlMask) f |= MK_CONTROL;
        return f;
    }

    void Post(HWND h, UINT msg, WPARAM wp, LPARAM lp, Time t, POINT pt) {
        Core::Get().Post(MSG{h, msg, wp, lp, DWORD(t), pt});
    }

    void StartMove(OwnWindow& o, const XButtonEvent& e) {
        if (!Supported(atom[kNetMoveResize])) return;
        // The window manager takes over the pointer from here.
        XUngrabPointer(d, e.time);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = o.x;
        ev.xclient.message_type = atom[kNetMoveResize];
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = e.x_root;
        ev.xclient.data.l[1] = e.y_root;
        ev.xclient.data.l[2] = kMoveResizeMove;
        ev.xclient.data.l[3] = long(e.button);
        ev.xclient.data.l[4] = kSourceApplication;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XFlush(d);
    }

    // The pointer's position as the event gives it: relative to the window
    // it was reported at, which is where the core has that window.
    POINT ScreenPoint(const Window& top, int x, int y) {
        auto clamp = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        return POINT{clamp(int64_t(top.rect.left) + x), clamp(int64_t(top.rect.top) + y)};
    }

    void OnButton(OwnWindow& o, XButtonEvent& e, bool press) {
        if (e.button < Button1 || e.button > Button3) return;  // the wheel: nothing uses it
        Window* top = Core::Get().Find(o.hwnd);
        if (!top) return;
        input::Button b = e.button == Button1   ? input::Button::Left
                          : e.button == Button3 ? input::Button::Right
                                                : input::Button::Middle;
        WPARAM pressed = e.button == Button1   ? MK_LBUTTON
                         : e.button == Button3 ? MK_RBUTTON
                                               : MK_MBUTTON;
        WPARAM flags = KeyFlags(e.state);
        flags = press ? (flags | pressed) : (flags & ~pressed);
        modifiers = e.state & (ShiftMask | ControlMask | Mod1Mask);
        modifiersKnown = true;
        POINT pt = ScreenPoint(*top, e.x, e.y);
        input::Routed r = input::Press(o.hwnd, pt, b, press, flags, DWORD(e.time));
        if (press && r.hwnd == o.hwnd && r.hit == HTCAPTION && b == input::Button::Left)
            StartMove(o, e);
    }

    void OnMotion(OwnWindow& o, XMotionEvent& e) {
        Window* top = Core::Get().Find(o.hwnd);
        if (!top) return;
        input::Motion(o.hwnd, ScreenPoint(*top, e.x, e.y), KeyFlags(e.state), DWORD(e.time));
    }

    // ---- the keyboard ----------------------------------------------------------

    // The key's text in UTF-8, through the input method when there is one.
    std::string LookUp(OwnWindow& o, XKeyEvent& e, bool* committed) {
        *committed = false;
        char buf[256];
        KeySym sym = NoSymbol;
        if (o.ic) {
            Status status = 0;
            int n = Xutf8LookupString(o.ic, &e, buf, sizeof buf, &sym, &status);
            if (status == XBufferOverflow) {
                std::vector<char> big(size_t(n) + 1);
                n = Xutf8LookupString(o.ic, &e, big.data(), n, &sym, &status);
                *committed = status == XLookupChars;
                return (status == XLookupChars || status == XLookupBoth) && n > 0
                           ? std::string(big.data(), size_t(n))
                           : std::string();
            }
            *committed = status == XLookupChars;
            if ((status == XLookupChars || status == XLookupBoth) && n > 0)
                return std::string(buf, size_t(n));
            return {};
        }
        XLookupString(&e, buf, sizeof buf, &sym, nullptr);
        return KeysymText(sym);
    }

    void OnKey(OwnWindow& o, XKeyEvent& e, bool press, const std::string& text, bool committed) {
        HWND to = input::KeyTarget(o.hwnd);
        if (!to) return;
        POINT pt{e.x_root, e.y_root};
        int vk = VkOf(XLookupKeysym(&e, 0));
        bool alt = (e.state & Mod1Mask) != 0;
        bool ctrl = (e.state & ControlMask) != 0;
        bool shift = (e.state & ShiftMask) != 0;
        unsigned own = vk == VK_SHIFT     ? ShiftMask
                       : vk == VK_CONTROL ? ControlMask
                       : vk == VK_MENU    ? Mod1Mask
                                          : 0;
        modifiers = e.state & (ShiftMask | ControlMask | Mod1Mask);
        modifiers = press ? (modifiers | own) : (modifiers & ~own);
        modifiersKnown = true;
        if (vk == VK_MENU) {
            if (press) altAlone = true;
        } else if (press) {
            altAlone = false;
        }
        LPARAM lp = LPARAM(1 | ((e.keycode - 8) & 0xFF) << 16);
        if (alt) lp |= LPARAM(1) << 29;
        if (!press) lp |= LPARAM(0xC0000000);
        std::string cp932;
        bool printable =
            !text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F;
        if (printable) cp932 = Utf8ToCp932(text);
        if (committed) {
            // Text the input method composed: it arrives as characters.
            Post(to, WM_KEYDOWN, WPARAM(kVkProcessKey), lp, e.time, pt);
            for (unsigned char ch : cp932) Post(to, WM_CHAR, WPARAM(ch), 1, e.time, pt);
            return;
        }
        if (vk == 0 && cp932.empty()) return;
        UINT down = WM_KEYDOWN, up = WM_KEYUP;
        if (alt || vk == VK_MENU) {
            down = WM_SYSKEYDOWN;
            up = WM_SYSKEYUP;
        }
        if (!press) {
            // Alt released after another key is a plain key release.
            if (vk == VK_MENU && !altAlone) up = WM_KEYUP;
            if (vk != 0) Post(to, up, WPARAM(vk), lp, e.time, pt);
            return;
        }
        if (alt || ctrl || cp932.empty()) {
            if (vk != 0) Post(to, down, WPARAM(vk), lp, e.time, pt);
            return;
        }
        int made = TranslatedChar(vk, shift);
        if (cp932.size() == 1 && made != 0 && static_cast<unsigned char>(cp932[0]) == made) {
            // TranslateMessage makes this very character from the key.
            Post(to, down, WPARAM(vk), lp, e.time, pt);
            return;
        }
        // A character the key alone does not say (a shifted symbol, kana,
        // Caps Lock): the key goes as processed and the text follows.
        Post(to, down, WPARAM(made != 0 || vk == 0 ? kVkProcessKey : vk), lp, e.time, pt);
        for (unsigned char ch : cp932) Post(to, WM_CHAR, WPARAM(ch), 1, e.time, pt);
    }

    // ---- the focus ---------------------------------------------------------------

    void Focus(OwnWindow& o) {
        if (o.menu || !o.mapped) return;
        XSetInputFocus(d, o.x, RevertToParent, CurrentTime);
    }

    // The window manager gave one of our windows the keyboard (the user
    // clicked it, or it came back after another program's).
    void FocusedByServer(OwnWindow& o) {
        if (!o.menu) input::Activated(o.hwnd);
    }

    void SettleFocus() {
        HWND act = Core::Get().active;
        if (act == lastActive) return;
        lastActive = act;
        pendingFocus = nullptr;
        OwnWindow* o = FindHwnd(act);
        if (!o) return;
        if (o->mapped)
            Focus(*o);
        else
            pendingFocus = act;
    }

    // Runs the input that waits until the core has something to take;
    // true when it has (after some of our input), false when all our input
    // has gone by without giving it anything.
    bool RunInput() {
        MSG pending;
        while (!input.empty()) {
            Input in = std::move(input.front());
            input.pop_front();
            OwnWindow* o = Find(in.ev.xany.window);
            // A key outlives the window it arrived at: it goes to the focus.
            OwnWindow gone;
            bool key = in.ev.type == KeyPress || in.ev.type == KeyRelease;
            if (!o && !key) continue;
            if (!o) o = &gone;
            switch (in.ev.type) {
                case ButtonPress:
                case ButtonRelease:
                    OnButton(*o, in.ev.xbutton, in.ev.type == ButtonPress);
                    break;
                case MotionNotify:
                    OnMotion(*o, in.ev.xmotion);
                    break;
                case KeyPress:
                case KeyRelease:
                    OnKey(*o, in.ev.xkey, in.ev.type == KeyPress, in.text, in.committed);
                    break;
                default:
                    break;
            }
            if (PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE)) return true;
        }
        // Nothing of ours is waiting: whatever else the queue holds, a wait
        // with a filter may rightly block on.
        return false;
    }

    void Queue(XEvent& ev) {
        Input in;
        in.ev = ev;
        if (ev.type == KeyPress)
            if (OwnWindow* o = Find(ev.xkey.window))
                in.text = LookUp(*o, in.ev.xkey, &in.committed);
        // Only the latest position of a run of moves matters.
        if (ev.type == MotionNotify && !input.empty() && input.back().ev.type == MotionNotify &&
            input.back().ev.xany.window == ev.xany.window) {
            input.back() = std::move(in);
            return;
        }
        input.push_back(std::move(in));
    }

    void Ungrab(XWindow x) {
        if (grab != x || x == 0) return;
        XUngrabPointer(d, CurrentTime);
        XUngrabKeyboard(d, CurrentTime);
        grab = 0;
    }
};

Presenter::Presenter(Display* display, int screen, const AtomTable& atoms)
    : impl_(std::make_unique<Impl>(display, screen, atoms)) {}

Presenter::~Presenter() = default;

long Presenter::InputMask() {
    return KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
}

void Presenter::OwnCreated(Window& w) {
    Impl& m = *impl_;
    XWindow x = XWindow(w.backendId);
    if (x == 0) return;
    OwnWindow o;
    o.hwnd = w.handle;
    o.x = x;
    o.menu = w.cls == "#32768";

    XSetWindowAttributes a{};
    unsigned long mask = CWBackPixmap;
    // The program paints every pixel itself; the server must not clear the
    // banner to white in between.
    a.background_pixmap = None;
    if (o.menu) {
        a.override_redirect = True;
        a.save_under = True;
        mask |= CWOverrideRedirect | CWSaveUnder;
    }
    XChangeWindowAttributes(m.d, x, mask, &a);

    if (m.im) {
        o.ic = XCreateIC(m.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                         x, XNFocusWindow, x, nullptr);
    }
    long filter = 0;
    if (o.ic) XGetICValues(o.ic, XNFilterEvents, &filter, nullptr);
    XWindowAttributes now{};
    long current = XGetWindowAttributes(m.d, x, &now) ? now.your_event_mask : 0;
    XSelectInput(m.d, x, current | InputMask() | filter);

    // The core draws caption and frame; the window manager adds none.
    long motif[5] = {2 /* decorations field valid */, 0, 0, 0, 0};
    XChangeProperty(m.d, x, m.atom[kMotifHints], m.atom[kMotifHints], 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(m.d, x, &hints);
    if (!o.menu) SetWindowIcon(m.d, x, w.handle, m.atom[kNetWmIcon]);
    int width = std::max<int>(1, int(w.rect.right - w.rect.left));
    int height = std::max<int>(1, int(w.rect.bottom - w.rect.top));
    XSizeHints size{};
    size.flags = USPosition | USSize | PMinSize | PMaxSize;
    size.x = int(w.rect.left);
    size.y = int(w.rect.top);
    size.width = size.min_width = size.max_width = width;
    size.height = size.min_height = size.max_height = height;
    XSetWMNormalHints(m.d, x, &size);
    if (o.menu) {
        long type = long(m.atom[kTypePopupMenu]);
        XChangeProperty(m.d, x, m.atom[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
    } else if (w.owner != nullptr) {
        // An owned window has no taskbar button of its own; a dialog is
        // modal to its owner (the core disables the owner, this tells the
        // window manager).
        long state[2] = {long(m.atom[kStateSkipTaskbar]), long(m.atom[kStateModal])};
        int count = w.cls == "#32770" ? 2 : 1;
        XChangeProperty(m.d, x, m.atom[kNetWmState], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), count);
    }
    m.wins[x] = o;
}

void Presenter::OwnDestroyed(Window& w) {
    Impl& m = *impl_;
    OwnWindow* o = m.FindHwnd(w.handle);
    if (!o) return;
    m.Ungrab(o->x);
    if (o->ic) XDestroyIC(o->ic);
    if (m.pendingFocus == w.handle) m.pendingFocus = nullptr;
    m.wins.erase(o->x);
    // The dialogs' fonts are most of what text costs; the banner and the
    // tip open theirs again when they next draw.
    if (w.dialog && !m.AnyDialog()) m.fonts.Release();
}

void Presenter::OwnShown(Window& w) {
    Impl& m = *impl_;
    OwnWindow* o = m.FindHwnd(w.handle);
    if (!o) return;
    if (!o->menu) return;
    if (w.Visible()) {
        XRaiseWindow(m.d, o->x);
        // While the menu runs every press is its own: outside it, a press
        // closes it.
        unsigned events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        XGrabPointer(m.d, o->x, True, events, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime);
        XGrabKeyboard(m.d, o->x, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        m.grab = o->x;
    } else {
        m.Ungrab(o->x);
    }
    XFlush(m.d);
}

void Presenter::OwnPainted(Window& w) {
    if (OwnWindow* o = impl_->FindHwnd(w.handle)) o->dirty = true;
}

bool Presenter::Flush() {
    Impl& m = *impl_;
    m.tray.Tick();
    bool ready = m.RunInput();
    bool sent = false;
    for (auto& [x, o] : m.wins) {
        if (!o.dirty || !o.mapped) continue;
        o.dirty = false;
        m.Push(o, RECT{0, 0, 1 << 15, 1 << 15});
        sent = true;
    }
    HWND before = m.lastActive;
    m.SettleFocus();
    if (sent || before != m.lastActive) XFlush(m.d);
    return ready;
}

bool Presenter::KeyState(int vk, SHORT* out) const {
    const Impl& m = *impl_;
    unsigned mask = vk == VK_SHIFT     ? ShiftMask
                    : vk == VK_CONTROL ? ControlMask
                    : vk == VK_MENU    ? Mod1Mask
                                       : 0;
    if (mask == 0 || !m.modifiersKnown) return false;
    *out = SHORT((m.modifiers & mask) ? 0x8000 : 0);
    return true;
}

bool Presenter::Tray(DWORD message, const NOTIFYICONDATAA& data) {
    return impl_->tray.Apply(message, data);
}

void Presenter::TrayStandBy(bool standBy) {
    impl_->tray.StandBy(standBy);
}

bool Presenter::TextExtent(std::string_view face, int height, std::string_view cp932, SIZE* out) {
    return impl_->fonts.Extent(face, height, cp932, out);
}

bool Presenter::DrawText(Surface& target, int x, int y, const RECT& clip, std::string_view face,
                         int height, std::string_view cp932, uint32_t rgb) {
    return impl_->fonts.Draw(target, x, y, clip, face, height, cp932, rgb);
}

bool Presenter::Handle(XEvent& ev) {
    Impl& m = *impl_;
    if (XFilterEvent(&ev, None)) return true;  // the input method's own
    if (m.tray.Handle(ev)) return true;
    switch (ev.type) {
        case Expose: {
            OwnWindow* o = m.Find(ev.xexpose.window);
            if (!o) return false;
            const XExposeEvent& e = ev.xexpose;
            m.Push(*o, RECT{e.x, e.y, e.x + e.width, e.y + e.height});
            return true;
        }
        case MapNotify: {
            OwnWindow* o = m.Find(ev.xmap.window);
            if (!o) return false;
            o->mapped = true;
            m.Moved(*o);
            if (m.pendingFocus == o->hwnd) {
                m.pendingFocus = nullptr;
                m.Focus(*o);
            }
            return false;
        }
        case UnmapNotify:
            if (OwnWindow* o = m.Find(ev.xunmap.window)) o->mapped = false;
            return false;
        case ConfigureNotify:
            if (OwnWindow* o = m.Find(ev.xconfigure.window)) m.Moved(*o);
            return false;
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
        case KeyPress:
        case KeyRelease:
            if (!m.Find(ev.xany.window)) return false;
            m.Queue(ev);
            return true;
        case FocusIn:
            if (OwnWindow* o = m.Find(ev.xfocus.window)) {
                if (o->ic) XSetICFocus(o->ic);
                if (ev.xfocus.mode != NotifyGrab && ev.xfocus.mode != NotifyUngrab &&
                    ev.xfocus.detail != NotifyInferior && ev.xfocus.detail != NotifyPointer)
                    m.FocusedByServer(*o);
            }
            return false;
        case FocusOut:
            if (OwnWindow* o = m.Find(ev.xfocus.window); o && o->ic) XUnsetICFocus(o->ic);
            return false;
        default:
            return false;
    }
}

}  // namespace zp::x11::ui
