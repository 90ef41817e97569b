// zephine32-xfixture: opens and changes X windows on command, one command
// per line on standard input, fields separated by tabs; answers each
// command with one line on standard output ("ok ..." or "error ...").
//
//   open NAME [title=T] [class=C] [type=normal|dialog|menu|popup_menu|
//        dropdown_menu|combo|desktop|dock|utility] [owner=NAME]
//        [geometry=X,Y,W,H] [override=1] [icon=X,Y,W,H] [netname=0] [noclass=1]
//        [wrapped=1]
//                            -> "ok NAME 0xXID" once the window is mapped
//        With wrapped=1 the window is built as Tk builds its toplevels: an
//        inner window made on the root first, then put into NAME (itself
//        made on the root) before NAME is mapped.
//   title NAME TEXT | move NAME X,Y,W,H | iconify NAME | map NAME
//   raise NAME | close NAME | sync | quit
//   grab NAME  -> the pointer grabbed on NAME, as a menu holds it while open
//   ungrab NAME
//   grabkeys NAME | ungrabkeys NAME  -> the keyboard, likewise
//   passive NAME -> passive grabs of every button and key on NAME, as a
//                   manager's bindings are
//
// Titles are UTF-8. With netname=0 only WM_NAME is set (as xterm does).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr own the connection. Closing it also makes the server destroy the windows this
// client still has, so quitting needs no cleanup of its own.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

struct Options {
    std::string title;
    std::string cls = "ZephineFixture";
    std::string type;
    std::string owner;
    int x = 100, y = 100, w = 300, h = 200;
    bool overrideRedirect = false;
    bool netName = true;
    bool hasClass = true;
    bool hasIcon = false;
    bool wrapped = false;
    // Held as long because Xlib takes format 32 property data as an array of long, even where long
    // has 64 bits.
    long icon[4] = {};
};

// Empty fields in the middle are kept, but one after a final separator is not: "a,,b" gives three
// parts, "a,b," gives two. An empty line gives none.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(line);
    while (std::getline(in, cur, sep)) out.push_back(cur);
    return out;
}

// Accepts exactly four parts, so "10,20,300,200" passes and "10,20,300" does not. On failure out
// may be partly written, so callers use it only after true.
bool ParseFour(const std::string& s, long out[4]) {
    auto parts = Split(s, ',');
    if (parts.size() != 4) return false;
    // stol throws on text without a number and on values too large for long; both become a plain
    // false, so a bad field costs an error reply and not the process.
    try {
        for (int i = 0; i < 4; ++i) out[i] = std::stol(parts[size_t(i)]);
    } catch (...) {
        return false;
    }
    return true;
}

class Fixture {
  public:
    explicit Fixture(Display* d) : d_(d), root_(DefaultRootWindow(d)) {}

    void Run() {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Command reads its first field unchecked; skipping empty lines guarantees that there
            // is one.
            if (line.empty()) continue;
            auto f = Split(line, '\t');
            std::string reply = Command(f);
            // endl flushes, so a program driving this through a pipe gets the answer before it has
            // to send the next command.
            std::cout << reply << std::endl;
            if (reply == "ok bye") return;
        }
    }

  private:
    // False creates the atom if the server does not know it yet.
    Atom A(const char* name) { return XInternAtom(d_, name, False); }

    void SetTitle(Window w, const std::string& utf8, bool netName) {
        XChangeProperty(d_, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
        if (netName)
            XChangeProperty(d_, w, A("_NET_WM_NAME"), A("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    }

    // Waits for the event that shows the request took effect.
    bool WaitFor(Window w, int type, int timeoutMs = 15000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // XPending also sends buffered requests and must come before poll: events Xlib has
            // already read no longer make the socket readable. Events that do not match are
            // dropped.
            while (XPending(d_)) {
                XEvent ev;
                XNextEvent(d_, &ev);
                if (ev.type == type && ev.xany.window == w) return true;
            }
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            // The short wait lets the loop check its deadline again even when the connection stays
            // silent.
            poll(&p, 1, 50);
        }
        return false;
    }

    // Returns 0 for an unknown name, which is never a valid window id.
    Window Find(const std::string& name) {
        auto it = windows_.find(name);
        return it == windows_.end() ? 0 : it->second;
    }

    std::string Open(const std::vector<std::string>& f) {
        if (f.size() < 2) return "error open needs a name";
        Options o;
        o.title = f[1];
        for (size_t i = 2; i < f.size(); ++i) {
            size_t eq = f[i].find('=');
            if (eq == std::string::npos) return "error bad field " + f[i];
            std::string k = f[i].substr(0, eq), v = f[i].substr(eq + 1);
            long g[4];
            if (k == "title")
                o.title = v;
            else if (k == "class")
                o.cls = v;
            else if (k == "type")
                o.type = v;
            else if (k == "owner")
                o.owner = v;
            else if (k == "override")
                o.overrideRedirect = v == "1";
            else if (k == "netname")
                o.netName = v != "0";
            else if (k == "noclass")
                o.hasClass = v != "1";
            else if (k == "wrapped")
                o.wrapped = v == "1";
            else if (k == "geometry" && ParseFour(v, g)) {
                o.x = int(g[0]);
                o.y = int(g[1]);
                o.w = int(g[2]);
                o.h = int(g[3]);
            } else if (k == "icon" && ParseFour(v, o.icon)) {
                o.hasIcon = true;
            } else {
                return "error bad field " + f[i];
            }
        }
        XSetWindowAttributes a{};
        a.background_pixel = 0x3050A0u + unsigned(windows_.size()) * 0x203010u;
        // Made on the root before the window that is to hold it, as Tk
        // makes a toplevel before its wrapper.
        Window inner = 0;
        if (o.wrapped) {
            inner = XCreateWindow(d_, root_, o.x, o.y, unsigned(o.w), unsigned(o.h), 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
            XSync(d_, False);
        }
        a.override_redirect = o.overrideRedirect;
        a.event_mask = StructureNotifyMask;
        Window w = XCreateWindow(d_, root_, o.x, o.y, unsigned(o.w), unsigned(o.h), 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
        std::string instance = "zephine32-xfixture";
        XClassHint hint{instance.data(), o.cls.data()};
        if (o.hasClass) XSetClassHint(d_, w, &hint);
        SetTitle(w, o.title, o.netName);
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = o.x;
        size.y = o.y;
        size.width = o.w;
        size.height = o.h;
        XSetWMNormalHints(d_, w, &size);
        XWMHints wm{};
        wm.flags = InputHint;
        wm.input = True;
        XSetWMHints(d_, w, &wm);
        if (!o.type.empty()) {
            std::string name = "_NET_WM_WINDOW_TYPE_";
            for (char c : o.type) name.push_back(char(std::toupper(static_cast<unsigned char>(c))));
            long t = long(A(name.c_str()));
            XChangeProperty(d_, w, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&t), 1);
        }
        if (!o.owner.empty()) {
            Window owner = Find(o.owner);
            if (owner == 0) return "error no window " + o.owner;
            XSetTransientForHint(d_, w, owner);
        }
        if (o.hasIcon)
            XChangeProperty(d_, w, A("_NET_WM_ICON_GEOMETRY"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(o.icon), 4);
        if (inner != 0) {
            XReparentWindow(d_, inner, w, 0, 0);
            XMapWindow(d_, inner);
        }
        XMapWindow(d_, w);
        XFlush(d_);
        if (!WaitFor(w, MapNotify)) return "error " + f[1] + " was not mapped";
        windows_[f[1]] = w;
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", w);
        return "ok " + f[1] + " " + id;
    }

    std::string Command(const std::vector<std::string>& f) {
        const std::string& c = f[0];
        if (c == "quit") return "ok bye";
        if (c == "sync") {
            XSync(d_, False);
            return "ok";
        }
        if (c == "open") return Open(f);
        if (f.size() < 2) return "error " + c + " needs a window";
        Window w = Find(f[1]);
        if (w == 0) return "error no window " + f[1];
        if (c == "title" && f.size() >= 3) {
            SetTitle(w, f[2], true);
        } else if (c == "move" && f.size() >= 3) {
            long g[4];
            if (!ParseFour(f[2], g)) return "error bad geometry";
            XMoveResizeWindow(d_, w, int(g[0]), int(g[1]), unsigned(g[2]), unsigned(g[3]));
        } else if (c == "iconify") {
            XIconifyWindow(d_, w, DefaultScreen(d_));
            XFlush(d_);
            if (!WaitFor(w, UnmapNotify)) return "error " + f[1] + " was not iconified";
        } else if (c == "map") {
            XMapWindow(d_, w);
        } else if (c == "raise") {
            XRaiseWindow(d_, w);
        } else if (c == "grab") {
            int r = XGrabPointer(d_, w, True, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                 GrabModeAsync, None, None, CurrentTime);
            if (r != GrabSuccess) return "error grab refused (" + std::to_string(r) + ")";
        } else if (c == "ungrab") {
            XUngrabPointer(d_, CurrentTime);
        } else if (c == "grabkeys") {
            int r = XGrabKeyboard(d_, w, True, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (r != GrabSuccess) return "error grab refused (" + std::to_string(r) + ")";
        } else if (c == "ungrabkeys") {
            XUngrabKeyboard(d_, CurrentTime);
        } else if (c == "passive") {
            XGrabButton(d_, AnyButton, AnyModifier, w, False, ButtonPressMask, GrabModeAsync,
                        GrabModeAsync, None, None);
            XGrabKey(d_, AnyKey, AnyModifier, w, False, GrabModeAsync, GrabModeAsync);
        } else if (c == "close") {
            XDestroyWindow(d_, w);
            windows_.erase(f[1]);
        } else {
            return "error unknown command " + c;
        }
        XSync(d_, False);
        return "ok";
    }

    // Borrowed from main, which keeps the connection open until Run has returned.
    Display* d_;
    Window root_;
    std::map<std::string, Window> windows_;
};

}  // namespace

int main() {
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
    if (!d) {
        std::fprintf(stderr, "zephine32-xfixture: cannot open the X display\n");
        return 1;
    }
    // Xlib's default handler ends the process on a protocol error. With this one the command loop
    // goes on, and a window the server refused, such as one of width 0, shows up as a timeout in
    // Open.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Fixture(d.get()).Run();
    return 0;
}
