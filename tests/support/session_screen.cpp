// What a session's X desktop shows, and the input the tests give it.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "tests/support/session.h"

namespace xt {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Viewable means the window and all its ancestors are mapped, so a mapped child of an unmapped
// frame gives false. When the attributes can't be read, overrideRedirect is left untouched, so
// callers set theirs to false first.
bool Session::Viewable(Display* d, ::Window w, bool* overrideRedirect) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    if (overrideRedirect) *overrideRedirect = a.override_redirect;
    return a.map_state == IsViewable;
}

// Screen -1 means the screen the pointer is on. XSync returns once the server has handled the
// motion, which doesn't mean that a client has read the event yet.
void Session::MovePointer(int x, int y) {
    XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
    XSync(x_, False);
}

// With no source window the warp is unconditional, and x and y count from the root's corner.
void Session::WarpPointer(int x, int y) {
    XWarpPointer(x_, 0, DefaultRootWindow(x_), 0, 0, 0, 0, x, y);
    XSync(x_, False);
}

void Session::Press(int button) {
    XTestFakeButtonEvent(x_, unsigned(button), True, CurrentTime);
    XSync(x_, False);
}

void Session::Release(int button) {
    XTestFakeButtonEvent(x_, unsigned(button), False, CurrentTime);
    XSync(x_, False);
}

// Button events carry no position, so the pointer has to be in place before the press.
void Session::Click(int button, int x, int y) {
    MovePointer(x, y);
    Press(button);
    Release(button);
}

void Session::DoubleClick(int x, int y) {
    MovePointer(x, y);
    for (int i = 0; i < 2; ++i) {
        Press(1);
        Release(1);
    }
}

// Looks first at the keyboard's own mapping, then at keys already lent, and only then lends a
// spare one. Returns 0 when no spare key is left.
unsigned Session::KeycodeFor(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(x_, KeySym(keysym));
    if (code != 0) return code;
    auto lent = lent_.find(keysym);
    if (lent != lent_.end()) return lent->second;
    // Each missing character gets a key of its own that had nothing on it,
    // so a key still waiting in the program's queue keeps its meaning.
    if (spare_.empty() && lent_.empty()) {
        // Collects every keycode whose symbols are all NoSymbol. A keycode's row starts at (k -
        // lo) * per: with lo 8 and per 7, keycode 10 starts at index 14. The scan runs downwards
        // and keys are taken from the back, so the lowest empty keycode is lent first.
        int lo = 0, hi = 0, per = 0;
        XDisplayKeycodes(x_, &lo, &hi);
        KeySym* map = XGetKeyboardMapping(x_, KeyCode(lo), hi - lo + 1, &per);
        for (int k = hi; k >= lo && map; --k) {
            bool empty = true;
            for (int i = 0; i < per; ++i) empty = empty && map[(k - lo) * per + i] == NoSymbol;
            if (empty) spare_.push_back(unsigned(k));
        }
        if (map) XFree(map);
    }
    if (spare_.empty()) return 0;
    unsigned k = spare_.back();
    spare_.pop_back();
    // The same symbol goes on the plain and the shifted level, so a held Shift doesn't change what
    // the key means.
    KeySym syms[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(x_, int(k), 2, syms, 1);
    XSync(x_, False);
    lent_[keysym] = k;
    return k;
}

// Modifiers go down in the order given and come up in reverse, around one press and release of the
// key. For Control and Shift that is Control down, Shift down, key, Shift up, Control up.
void Session::Key(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
    std::vector<unsigned> held;
    for (unsigned long m : modifiers) {
        unsigned c = KeycodeFor(m);
        XTestFakeKeyEvent(x_, c, True, CurrentTime);
        held.push_back(c);
    }
    unsigned code = KeycodeFor(keysym);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(x_, *it, False, CurrentTime);
    XSync(x_, False);
}

// Decodes one character at a time: the lead byte gives the length and the top bits, and each
// following byte adds six bits. C3 A9 starts as 0x03 and becomes 0xE9; E2 82 AC starts as 0x02 and
// becomes 0x20AC. A sequence cut off by the end of the string stops there and isn't read past.
void Session::Type(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + size_t(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(len);
        // Latin-1 keysyms equal their code points; other characters use the Unicode keysym range,
        // so 0x20AC becomes 0x010020AC.
        Key(cp < 0x100 ? cp : (0x01000000ul | cp));
    }
}

::Window Session::Active() {
    ::Window w = 0;
    if (!manager_ || !manager_->ewmh) {
        int revert;
        XGetInputFocus(x_, &w, &revert);
        return w;
    }
    // xfwm4 writes a second item (0); the first is the window.
    auto active = Longs(DefaultRootWindow(x_), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : ::Window(active[0]);
}

bool Session::OtherClientGrabs() {
    // On a window that was never mapped, the server answers "already grabbed"
    // for another client's grab before it looks at the window, and otherwise
    // refuses the window as not viewable. A probe that took the grab, however
    // briefly, could be why the client's own grab failed at that moment, and
    // on a busy machine the moment is long.
    if (!grabProbe_)
        grabProbe_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
    int p = XGrabPointer(x_, grabProbe_, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime);
    int k = XGrabKeyboard(x_, grabProbe_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // Should a grab succeed after all, it is given back at once, so that asking leaves none
    // behind.
    if (p == GrabSuccess) XUngrabPointer(x_, CurrentTime);
    if (k == GrabSuccess) XUngrabKeyboard(x_, CurrentTime);
    return p == AlreadyGrabbed || k == AlreadyGrabbed;
}

bool Session::WaitActive(::Window client, int ms) {
    return PollUntil([&] { return Active() == client; }, ms);
}

// Each round watches the active window through quietTicks ticks, and a change in it means another
// full round, measured from the newly active window. With quietTicks 3, a change during the second
// tick costs three more ticks after that round ends. Gives false as well when the program stops
// ticking or exits.
bool Session::WaitFocusSettled(int quietTicks) {
    ::Window last = Active();
    bool changed = false;
    auto end = Clock::now() + std::chrono::milliseconds(kGiveUpMs);
    while (Clock::now() < end) {
        changed = false;
        if (!WaitTicks(quietTicks, kGiveUpMs, [&] {
                ::Window now = Active();
                if (now != last) changed = true, last = now;
            }))
            return false;
        if (!changed) return true;
    }
    return false;
}

namespace {

// The first `n` counts of a file the program keeps with ZP_TEST_TICKS.
bool ReadCounts(const std::string& file, uint64_t* counts, size_t n) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short read counts as failure. A file holding just one 8-byte count is enough for TicksIn,
    // while ProgramCounts needs 32 bytes and otherwise reports -1 in every field.
    bool got = pread(fd, counts, n * sizeof *counts, 0) == ssize_t(n * sizeof *counts);
    close(fd);
    return got;
}

}  // namespace

long TicksIn(const std::string& file) {
    uint64_t n = 0;
    return ReadCounts(file, &n, 1) ? long(n) : -1;
}

long Session::Ticks() {
    return ticksFile_.empty() ? -1 : TicksIn(ticksFile_);
}

Session::Counts Session::ProgramCounts() {
    uint64_t n[4] = {};
    if (ticksFile_.empty() || !ReadCounts(ticksFile_, n, 4)) return Counts{};
    // The file keeps its counts in the order of the fields of Counts.
    return Counts{long(n[0]), long(n[1]), long(n[2]), long(n[3])};
}

// Takes the present count as the start, then polls until it has grown by n: from 40 with n 2, it
// is done at 42. Both waits end early when the program exits, and each has its own limit of ms, so
// a call can last about twice that. On each poll `meanwhile` runs before the count is read.
bool Session::WaitTicks(int n, int ms, const std::function<void()>& meanwhile) {
    long from = -1;
    // The program makes the file at start; until then it has run none.
    if (!PollUntil([&] { return (from = Ticks()) >= 0 || !program_.Running(); }, ms)) return false;
    if (from < 0) return false;
    bool counted = PollUntil(
        [&] {
            if (meanwhile) meanwhile();
            return Ticks() >= from + n || !program_.Running();
        },
        ms);
    // The wait also ends when the program exits, so the count is checked again to tell the two
    // apart.
    return counted && Ticks() >= from + n;
}

bool Session::HoldsFor(const std::function<bool()>& holds, int ticks) {
    bool broke = false;
    bool counted = WaitTicks(ticks, kGiveUpMs, [&] { broke = broke || !holds(); });
    // Since `holds` is asked before the count is read, a change between the two in the last poll
    // shows only in this final call.
    return counted && !broke && holds();
}

bool Session::StaysInactiveFor(::Window client, int ticks) {
    return HoldsFor([&] { return Active() != client; }, ticks);
}

::Window Session::TopOf(::Window win) {
    // Climbs from parent to parent until the next one is the root. A client inside a frame gives
    // the frame; a window that was never reparented gives itself.
    for (;;) {
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x_, win, &root, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (parent == root) return win;
        win = parent;
    }
}

// Resizes only when both width and height are positive. Success is a frame that differs from the
// one before, not one at the requested place, as a manager may adjust the request. Asking for the
// rectangle the window already has therefore waits out kGiveUpMs and gives false.
bool Session::MoveClient(::Window client, int x, int y, int width, int height) {
    Box before;
    if (!FrameRect(client, &before)) return false;
    if (width > 0 && height > 0) {
        XMoveResizeWindow(x_, client, x, y, unsigned(width), unsigned(height));
    } else {
        XMoveWindow(x_, client, x, y);
    }
    XSync(x_, False);
    return PollUntil(
        [&] {
            Box now;
            return FrameRect(client, &now) && (now.x != before.x || now.y != before.y ||
                                               now.w != before.w || now.h != before.h);
        },
        kGiveUpMs);
}

bool Session::FrameViewable(::Window client) {
    ::Window top = TopOf(client);
    return top != 0 && Viewable(x_, top);
}

bool Session::ViewableOfType(Atom type) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &kids, &n)) return false;
    std::vector<::Window> list(kids, kids + n);
    if (kids) XFree(kids);
    for (::Window w : list) {
        if (!Viewable(x_, w)) continue;
        // A window may list several types, so the whole list is searched.
        auto types = Longs(w, "_NET_WM_WINDOW_TYPE");
        if (std::find(types.begin(), types.end(), type) != types.end()) return true;
    }
    return false;
}

// X leaves the border out of width and height, so it is added on both sides: 100 wide with a
// border of 2 gives 104. The top window's parent is the root, so a.x and a.y are root coordinates
// already.
bool Session::FrameRect(::Window client, Box* frame) {
    ::Window win = TopOf(client);
    XWindowAttributes a;
    if (win == 0 || !XGetWindowAttributes(x_, win, &a)) return false;
    *frame = Box{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    return true;
}

std::vector<unsigned long> Session::Longs(::Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(x_, w, Intern(name), 0, 4096, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out 32-bit items as C longs, 8 bytes each on 64-bit Linux, so they are read
        // as unsigned long and not as uint32_t.
        const unsigned long* l = reinterpret_cast<const unsigned long*>(data);
        out.assign(l, l + n);
    }
    if (data) XFree(data);
    return out;
}

// Copies by length, so NUL bytes inside the value survive; the WM_CLASS comparisons below depend
// on that.
std::string Session::Property(::Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(x_, w, Intern(name), 0, 1024, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return out;
}

bool Session::Rect(::Window w, Box* g) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a)) return false;
    ::Window child;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, which may be a frame, so the window's
    // own corner is translated to the root.
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    *g = Box{x, y, a.width, a.height};
    return true;
}

::Window Session::FindIn(::Window at, const std::function<bool(::Window)>& match) {
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x_, at, &root, &parent, &kids, &n)) return 0;
    std::vector<::Window> list(kids, kids + n);
    if (kids) XFree(kids);
    // XQueryTree lists children from bottom to top, hence the reverse walk. A window is tried
    // before its own children, and `at` itself is never tried.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (match(*it)) return *it;
        if (::Window w = FindIn(*it, match)) return w;
    }
    return 0;
}

namespace {
// WM_CLASS holds instance and class, each ended by a NUL. The explicit lengths (10 + 10 = 20) keep
// those NULs, where a plain C string would stop at the first. The NUL in kOurInstance makes the
// prefix test match the whole instance name, not just its beginning.
const std::string kOurClass("zephine32\0Zephine32\0", 20);
const std::string kOurInstance("zephine32\0", 10);
}  // namespace

::Window Session::TrayIcon() {
    ::Window root = DefaultRootWindow(x_);
    return FindIn(root, [&](::Window w) {
        if (Property(w, "WM_CLASS") != kOurClass) return false;
        ::Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x_, w, &r, &parent, &kids, &n)) return false;
        if (kids) XFree(kids);
        // A docked icon sits inside the tray's window, so one whose parent is still the root
        // doesn't count.
        return parent != root && Viewable(x_, w);
    });
}

::Window Session::Find(const std::string& title) {
    return FindIn(DefaultRootWindow(x_), [&](::Window w) {
        if (Property(w, "WM_CLASS").rfind(kOurInstance, 0) != 0) return false;
        bool over = false;
        return Property(w, "_NET_WM_NAME") == title && Viewable(x_, w, &over) && !over;
    });
}

::Window Session::FindPopup(const std::string& title) {
    return FindIn(DefaultRootWindow(x_), [&](::Window w) {
        bool over = false;
        if (Property(w, "WM_CLASS").rfind(kOurInstance, 0) != 0) return false;
        if (!Viewable(x_, w, &over) || !over) return false;
        return Property(w, "_NET_WM_NAME") == title || Property(w, "WM_NAME") == title;
    });
}

::Window Session::WaitFor(const std::string& title, int ms) {
    ::Window w = 0;
    PollUntil([&] { return (w = Find(title)) != 0; }, ms);
    return w;
}

bool Session::WaitGone(const std::string& title, int ms) {
    // Find sees only viewable windows, so one that is merely unmapped counts as gone too.
    return PollUntil([&] { return Find(title) == 0; }, ms);
}

}  // namespace xt
