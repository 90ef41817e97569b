#include "platform/x11/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/control.h"
#include "platform/core/core.h"
#include "platform/mci/alsa_player.h"
#include "platform/x11/text.h"
#include "platform/x11/ui/presenter.h"

namespace zp::x11 {
namespace {

using XWindow = ::Window;

// Interned once at start; indexed by this enum.
enum AtomId {
    kWmState,
    kWmProtocols,
    kWmDeleteWindow,
    kUtf8String,
    kNetSupported,
    kNetSupportingWmCheck,
    kNetActiveWindow,
    kNetClientList,
    kNetWmName,
    kNetWmWindowType,
    kTypeDesktop,
    kTypeDock,
    kTypeDialog,
    kTypeMenu,
    kTypePopupMenu,
    kTypeDropdownMenu,
    kTypeCombo,
    kTypeNormal,
    kNetWmState,
    kStateHidden,
    kNetWmIconGeometry,
    kNetWmPid,
    kNetWmStrut,
    kNetWmStrutPartial,
    kManager,
    kPeer,
    kPeerMessage,
    kPeerReply,
    kTraySelection,  // named per screen, filled in at start
    kAtomLast
};

// In the order of AtomId; the tray selection's name depends on the screen.
constexpr std::array<const char*, kTraySelection> kAtomNames = {
    "WM_STATE",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "UTF8_STRING",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_ACTIVE_WINDOW",
    "_NET_CLIENT_LIST",
    "_NET_WM_NAME",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_ICON_GEOMETRY",
    "_NET_WM_PID",
    "_NET_WM_STRUT",
    "_NET_WM_STRUT_PARTIAL",
    "MANAGER",
    "_ZEPHINE32_PEER",
    "_ZEPHINE32_MESSAGE",
    "_ZEPHINE32_REPLY",
};

// The version of the message protocol between processes on our platform,
// published in _ZEPHINE32_PEER on each of our top-level windows.
constexpr long kPeerProtocol = 1;
// Titles and class names longer than this are cut when read: the program
// reads at most 99 bytes of either.
constexpr long kMaxPropertyLongs = 1024;
constexpr int kWmStateIconic = 3;

const char* g_programName = "zephine32";

int AbsorbError(Display*, XErrorEvent*) {
    // Windows vanish between an event and the next request about them; the
    // request fails with BadWindow or BadDrawable and the cache catches up
    // from the DestroyNotify that follows. Nothing here is fatal.
    return 0;
}

int LostServer(Display*) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: lost the connection to the X server; exiting.\n", g_programName);
    _exit(1);
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// One of our own X windows; destroyed with the record.
class OwnedXWindow {
  public:
    OwnedXWindow(Display* d, XWindow id) : d_(d), id_(id) {}
    ~OwnedXWindow() {
        if (id_ != 0) XDestroyWindow(d_, id_);
    }
    OwnedXWindow(const OwnedXWindow&) = delete;
    OwnedXWindow& operator=(const OwnedXWindow&) = delete;
    XWindow id() const { return id_; }

  private:
    Display* d_;
    XWindow id_;
};

// A child of the root: a window manager's frame, an unframed client, a menu.
struct Top {
    XWindow xid = 0;
    bool overrideRedirect = false;
    bool mapped = false;
    int x = 0, y = 0, width = 1, height = 1, border = 0;
    XWindow client = 0;  // the client the frame holds; 0 when it stands for itself
};

// What the core is told about one window.
struct Description {
    std::string cls;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    XWindow ownerX = 0;
    bool operator==(const Description& o) const {
        return cls == o.cls && title == o.title && style == o.style && exStyle == o.exStyle &&
               rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
               rect.bottom == o.rect.bottom && ownerX == o.ownerX;
    }
};

// Another program's top-level window, as its properties describe it.
struct Client {
    XWindow xid = 0;
    XWindow top = 0;  // the root child that holds it; itself when unframed
    HWND hwnd = nullptr;
    std::string title;  // CP932
    std::string wmClass;
    bool hasClass = false;
    std::string netName;  // UTF-8, from _NET_WM_NAME
    std::string wmName;   // UTF-8, from WM_NAME
    bool hasNetName = false;
    std::vector<Atom> types;
    XWindow transientFor = 0;
    bool hidden = false;  // _NET_WM_STATE_HIDDEN
    bool iconic = false;  // WM_STATE IconicState
    bool hasIconGeometry = false;
    RECT iconGeometry{};
    bool peer = false;
    bool strut = false;  // reserves a screen edge: a panel
    bool pushed = false;
    Description last;
    HWND lastOwner = nullptr;
};

struct PendingPeerMessage {
    XWindow target;
    long serial;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    XWindow replyTo;
};

// Messages another process may deliver to our windows: the control
// messages and the restore and minimise requests. Everything else is
// dropped, so another client on the display cannot drive the program's
// internal messages (timers, commands, tray clicks).
bool AcceptedFromPeer(UINT msg, WPARAM wParam) {
    switch (msg) {
        case WM_NULL:
        case CM_IDENTIFY:
        case CM_GETSTATE:
        case CM_SETSTATE:
            return true;
        case WM_SYSCOMMAND:
            return (wParam & 0xFFF0) == SC_RESTORE || (wParam & 0xFFF0) == SC_MINIMIZE;
        default:
            return false;
    }
}

bool ContainsAtom(const std::vector<Atom>& list, Atom a) {
    return std::find(list.begin(), list.end(), a) != list.end();
}

}  // namespace

struct X11Backend::Impl {
    std::unique_ptr<Display, DisplayCloser> dpy;
    Display* d = nullptr;
    int screen = 0;
    XWindow root = 0;
    std::array<Atom, kAtomLast> atom{};
    Stats stats;
    // Made at the first sound: a program without a wave file, and the
    // controller, never open the sound system.
    std::unique_ptr<mci::AlsaPlayer> player;
    std::unique_ptr<ui::Presenter> presenter;  // our own windows, tray and text
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();

    // EWMH
    std::vector<Atom> supported;
    bool ewmhActive = false;  // a window manager answers _NET_ACTIVE_WINDOW

    // The cache.
    std::vector<XWindow> stack;  // root children, bottom to top
    std::unordered_map<XWindow, Top> tops;
    std::unordered_map<XWindow, Client> clients;
    std::vector<HWND> pendingDestroy;
    XWindow activeX = 0;
    HWND lastForeground = nullptr;
    bool foregroundPushed = false;
    std::vector<HWND> lastZOrder;
    XWindow trayOwner = 0;
    XWindow trayTop = 0;
    bool dirty = true;
    bool published = false;
    int screenW = 0, screenH = 0;
    Time lastTime = CurrentTime;
    unsigned long lastReparentSerial = 0;
    XWindow lastReparentWindow = 0;

    // Our own windows.
    XWindow mailbox = 0;  // receives the answers to SendForeign
    std::unordered_map<XWindow, HWND> ownByX;
    std::unordered_map<uint32_t, std::unique_ptr<OwnedXWindow>> ownByHandle;

    // Messages between processes.
    long nextSerial = 0;
    long awaitedSerial = 0;
    bool replied = false;
    LRESULT reply = 0;
    std::vector<PendingPeerMessage> deferred;

    // Input.
    int xiOpcode = -1;
    int xkbEventBase = -1;
    POINT pointer{};
    bool pointerKnown = false;
    bool pointerDirty = true;
    unsigned buttons = 0;  // bit 0 left, 1 middle, 2 right
    bool buttonsDirty = true;
    std::bitset<256> keysDown;
    bool keysDirty = true;
    unsigned indicators = 0;
    bool indicatorsDirty = true;
    bool peeked = false;  // since the last wait
    std::chrono::steady_clock::time_point lastPeek;

    // ---- requests that wait for a reply, counted -------------------------

    struct Property {
        Atom type = 0;
        int format = 0;
        std::vector<unsigned char> bytes;  // format 8
        std::vector<long> longs;           // format 32
        bool ok = false;
    };

    Property GetProperty(XWindow w, Atom prop, long maxLongs = kMaxPropertyLongs) {
        Property p;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ++stats.roundTrips;
        int r = XGetWindowProperty(d, w, prop, 0, maxLongs, False, AnyPropertyType, &type, &format,
                                   &count, &after, &data);
        if (r != Success || type == 0 || data == nullptr) {
            if (data) XFree(data);
            return p;
        }
        p.ok = true;
        p.type = type;
        p.format = format;
        if (format == 8) {
            p.bytes.assign(data, data + count);
        } else if (format == 32) {
            const long* l = reinterpret_cast<const long*>(data);
            p.longs.assign(l, l + count);
        }
        XFree(data);
        return p;
    }

    XWindow ParentOf(XWindow w) {
        XWindow r = 0, parent = 0;
        XWindow* kids = nullptr;
        unsigned n = 0;
        ++stats.roundTrips;
        if (!XQueryTree(d, w, &r, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        return parent;
    }

    // The root child that holds w, or 0 when w has gone.
    XWindow TopAncestor(XWindow w) {
        for (int depth = 0; depth < 16 && w != 0; ++depth) {
            if (tops.count(w)) return w;
            XWindow parent = ParentOf(w);
            if (parent == 0) return 0;
            if (parent == root) return w;
            w = parent;
        }
        return 0;
    }

    void QueryPointer() {
        XWindow r = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        ++stats.roundTrips;
        ++stats.pointerQueries;
        if (XQueryPointer(d, root, &r, &child, &rx, &ry, &wx, &wy, &mask)) {
            pointer = POINT{rx, ry};
            pointerKnown = true;
            buttons = ((mask & Button1Mask) ? 1u : 0u) | ((mask & Button2Mask) ? 2u : 0u) |
                      ((mask & Button3Mask) ? 4u : 0u);
        }
        pointerDirty = false;
        buttonsDirty = false;
    }

    void QueryKeys() {
        char keys[32] = {};
        ++stats.roundTrips;
        XQueryKeymap(d, keys);
        for (int i = 0; i < 256; ++i) keysDown[i] = (keys[i / 8] >> (i % 8)) & 1;
        keysDirty = false;
    }

    void QueryIndicators() {
        unsigned state = 0;
        ++stats.roundTrips;
        if (XkbGetIndicatorState(d, XkbUseCoreKbd, &state) == Success) indicators = state;
        indicatorsDirty = false;
    }

    // ---- EWMH ------------------------------------------------------------

    void ReadSupport() {
        supported.clear();
        ewmhActive = false;
        Property check = GetProperty(root, atom[kNetSupportingWmCheck], 1);
        if (!check.ok || check.longs.empty()) return;
        // A stale check window left by a window manager that has gone does
        // not count: the window must still name itself.
        Property self = GetProperty(XWindow(check.longs[0]), atom[kNetSupportingWmCheck], 1);
        if (!self.ok || self.longs.empty() || self.longs[0] != check.longs[0]) return;
        Property s = GetProperty(root, atom[kNetSupported], 4096);
        for (long a : s.longs) supported.push_back(Atom(a));
        ewmhActive = ContainsAtom(supported, atom[kNetActiveWindow]);
    }

    void ReadActive() {
        Property p = GetProperty(root, atom[kNetActiveWindow], 1);
        activeX = (p.ok && !p.longs.empty()) ? XWindow(p.longs[0]) : 0;
        dirty = true;
    }

    void ReadTray() {
        ++stats.roundTrips;
        XWindow owner = XGetSelectionOwner(d, atom[kTraySelection]);
        trayOwner = owner;
        trayTop = 0;
        if (owner != 0) {
            // Seeing the owner go is how we learn that the tray has gone.
            XSelectInput(d, owner, StructureNotifyMask);
            trayTop = TopAncestor(owner);
        }
        dirty = true;
    }

    // ---- clients ---------------------------------------------------------

    void SelectClientEvents(XWindow w, bool framed) {
        long mask = PropertyChangeMask | EnterWindowMask;
        if (framed) mask |= StructureNotifyMask;
        if (!ewmhActive) mask |= FocusChangeMask;
        XSelectInput(d, w, mask);
    }

    void ReadTitle(Client& c) {
        std::string utf8 = c.hasNetName ? c.netName : c.wmName;
        c.title = Utf8ToCp932(utf8);
    }

    void ReadProperty(Client& c, Atom prop) {
        if (prop == atom[kNetWmName]) {
            Property p = GetProperty(c.xid, prop);
            c.hasNetName = p.ok && p.format == 8 && p.type == atom[kUtf8String];
            c.netName = c.hasNetName ? std::string(p.bytes.begin(), p.bytes.end()) : std::string();
            ReadTitle(c);
        } else if (prop == XA_WM_NAME) {
            Property p = GetProperty(c.xid, prop);
            c.wmName.clear();
            if (p.ok && p.format == 8) {
                std::string raw(p.bytes.begin(), p.bytes.end());
                c.wmName = (p.type == atom[kUtf8String]) ? raw : Latin1ToUtf8(raw);
            }
            ReadTitle(c);
        } else if (prop == XA_WM_CLASS) {
            Property p = GetProperty(c.xid, prop);
            c.hasClass = false;
            c.wmClass.clear();
            if (p.ok && p.format == 8) {
                // "instance\0class\0"; the class part is the program's kind.
                std::string raw(p.bytes.begin(), p.bytes.end());
                size_t nul = raw.find('\0');
                if (nul != std::string::npos) {
                    std::string cls = raw.substr(nul + 1);
                    cls = cls.substr(0, cls.find('\0'));
                    c.wmClass = Utf8ToCp932(Latin1ToUtf8(cls));
                    c.hasClass = true;
                }
            }
        } else if (prop == XA_WM_TRANSIENT_FOR) {
            Property p = GetProperty(c.xid, prop, 1);
            c.transientFor = (p.ok && p.format == 32 && !p.longs.empty()) ? XWindow(p.longs[0]) : 0;
            if (c.transientFor == root) c.transientFor = 0;
        } else if (prop == atom[kNetWmWindowType]) {
            Property p = GetProperty(c.xid, prop, 64);
            c.types.clear();
            if (p.format == 32)
                for (long a : p.longs) c.types.push_back(Atom(a));
        } else if (prop == atom[kNetWmState]) {
            Property p = GetProperty(c.xid, prop, 64);
            c.hidden = false;
            if (p.format == 32)
                for (long a : p.longs) c.hidden |= Atom(a) == atom[kStateHidden];
        } else if (prop == atom[kWmState]) {
            Property p = GetProperty(c.xid, prop, 2);
            c.iconic = p.format == 32 && !p.longs.empty() && p.longs[0] == kWmStateIconic;
        } else if (prop == atom[kNetWmIconGeometry]) {
            Property p = GetProperty(c.xid, prop, 4);
            c.hasIconGeometry = p.format == 32 && p.longs.size() == 4 && p.longs[2] > 0 &&
                                p.longs[3] > 0 && p.longs[2] < 65536 && p.longs[3] < 65536;
            if (c.hasIconGeometry) {
                LONG x = LONG(int16_t(p.longs[0])), y = LONG(int16_t(p.longs[1]));
                c.iconGeometry = RECT{x, y, x + LONG(p.longs[2]), y + LONG(p.longs[3])};
            }
        } else if (prop == atom[kNetWmStrut] || prop == atom[kNetWmStrutPartial]) {
            Property p = GetProperty(c.xid, prop, 12);
            c.strut = p.format == 32 && !p.longs.empty();
        } else if (prop == atom[kPeer]) {
            Property p = GetProperty(c.xid, prop, 2);
            c.peer = p.format == 32 && !p.longs.empty() && p.longs[0] == kPeerProtocol;
        } else {
            return;
        }
        dirty = true;
    }

    bool Interesting(Atom prop) const {
        return prop == atom[kNetWmName] || prop == XA_WM_NAME || prop == XA_WM_CLASS ||
               prop == XA_WM_TRANSIENT_FOR || prop == atom[kNetWmWindowType] ||
               prop == atom[kNetWmState] || prop == atom[kWmState] ||
               prop == atom[kNetWmIconGeometry] || prop == atom[kPeer] ||
               prop == atom[kNetWmStrut] || prop == atom[kNetWmStrutPartial];
    }

    // Reads only the properties the window has: a frame has few or none.
    void ReadAllProperties(Client& c) {
        int n = 0;
        ++stats.roundTrips;
        Atom* props = XListProperties(d, c.xid, &n);
        if (props == nullptr) return;
        std::vector<Atom> list(props, props + n);
        XFree(props);
        for (Atom a : list)
            if (Interesting(a)) ReadProperty(c, a);
    }

    // Makes w a client held by root child `top`, reading it when new.
    Client& Adopt(XWindow w, XWindow top) {
        auto it = clients.find(w);
        bool framed = w != top;
        if (it == clients.end()) {
            Client c;
            c.xid = w;
            c.top = top;
            it = clients.emplace(w, std::move(c)).first;
            SelectClientEvents(w, framed);
            ReadAllProperties(it->second);
        } else {
            if (framed && it->second.top == it->first) SelectClientEvents(w, true);
            it->second.top = top;
        }
        dirty = true;
        return it->second;
    }

    void Forget(XWindow w) {
        auto it = clients.find(w);
        if (it == clients.end()) return;
        if (it->second.hwnd) pendingDestroy.push_back(it->second.hwnd);
        clients.erase(it);
        dirty = true;
    }

    bool IsOwn(XWindow w) const { return w == mailbox || ownByX.count(w) != 0; }

    // ---- the stacking order ----------------------------------------------

    void Unstack(XWindow w) {
        auto it = std::find(stack.begin(), stack.end(), w);
        if (it != stack.end()) stack.erase(it);
    }

    void StackAbove(XWindow w, XWindow below) {
        Unstack(w);
        if (below == 0) {
            stack.insert(stack.begin(), w);
            return;
        }
        auto it = std::find(stack.begin(), stack.end(), below);
        if (it == stack.end()) {
            stack.push_back(w);
        } else {
            stack.insert(it + 1, w);
        }
    }

    // A new child of the root: a frame, an unframed client or a menu.
    void AddTop(XWindow w, bool overrideRedirect, bool mapped, int x, int y, int width, int height,
                int border) {
        Top t;
        t.xid = w;
        t.overrideRedirect = overrideRedirect;
        t.mapped = mapped;
        t.x = x;
        t.y = y;
        t.width = width;
        t.height = height;
        t.border = border;
        tops[w] = t;
        Unstack(w);
        stack.push_back(w);
        dirty = true;
        if (IsOwn(w)) {
            XSelectInput(d, w,
                         StructureNotifyMask | PropertyChangeMask | ExposureMask | FocusChangeMask |
                             EnterWindowMask | ui::Presenter::InputMask());
            return;
        }
        Adopt(w, w);
    }

    void RemoveTop(XWindow w) {
        auto it = tops.find(w);
        if (it == tops.end()) return;
        XWindow client = it->second.client;
        tops.erase(it);
        Unstack(w);
        // A frame that still holds a client when it goes takes the client's
        // place with it: the client is either destroyed too (its own
        // DestroyNotify follows) or reparented first.
        if (client != 0) {
            auto c = clients.find(client);
            if (c != clients.end() && c->second.top == w) c->second.top = 0;
        }
        Forget(w);
        dirty = true;
    }

    void ScanTree() {
        XWindow r = 0, parent = 0;
        XWindow* kids = nullptr;
        unsigned n = 0;
        ++stats.roundTrips;
        if (!XQueryTree(d, root, &r, &parent, &kids, &n)) return;
        std::vector<XWindow> children(kids, kids + n);
        if (kids) XFree(kids);
        for (XWindow w : children) {
            XWindowAttributes a;
            ++stats.roundTrips;
            if (!XGetWindowAttributes(d, w, &a)) continue;
            Top t;
            t.xid = w;
            t.overrideRedirect = a.override_redirect;
            t.mapped = a.map_state != IsUnmapped;
            t.x = a.x;
            t.y = a.y;
            t.width = a.width;
            t.height = a.height;
            t.border = a.border_width;
            tops[w] = t;
            stack.push_back(w);
        }
        // Frames are matched to their clients through the window manager's
        // client list; whatever is left stands for itself.
        Property list = GetProperty(root, atom[kNetClientList], 65536);
        for (long l : list.longs) {
            XWindow c = XWindow(l);
            XWindow top = TopAncestor(c);
            if (top == 0 || top == c) continue;
            tops[top].client = c;
        }
        // Managed windows the manager leaves out of its list (icewm's
        // TaskBar) are found below their frames by their WM_STATE.
        for (XWindow w : stack) {
            Top& t = tops[w];
            if (t.client != 0 || !t.mapped || IsOwn(w)) continue;
            t.client = FindWmStateBelow(w, 3);
            if (t.client == w) t.client = 0;
        }
        for (XWindow w : stack) {
            if (IsOwn(w)) continue;
            Top& t = tops[w];
            XSelectInput(d, w, PropertyChangeMask | EnterWindowMask);
            Adopt(t.client ? t.client : w, w);
        }
    }

    // The first window at or below w, breadth first to `depth` levels, that
    // carries WM_STATE; 0 when none does.
    XWindow FindWmStateBelow(XWindow w, int depth) {
        std::vector<XWindow> level = {w};
        for (int i = 0; i <= depth && !level.empty(); ++i) {
            std::vector<XWindow> next;
            for (XWindow x : level) {
                if (GetProperty(x, atom[kWmState], 1).ok) return x;
                if (i == depth) continue;
                XWindow r = 0, parent = 0;
                XWindow* kids = nullptr;
                unsigned n = 0;
                ++stats.roundTrips;
                if (!XQueryTree(d, x, &r, &parent, &kids, &n)) continue;
                next.insert(next.end(), kids, kids + n);
                if (kids) XFree(kids);
            }
            level.swap(next);
        }
        return 0;
    }

    // ---- events ----------------------------------------------------------

    void NoteTime(Time t) {
        if (t != CurrentTime) lastTime = t;
    }

    void OnReparent(const XReparentEvent& e) {
        if (e.serial == lastReparentSerial && e.window == lastReparentWindow) return;
        lastReparentSerial = e.serial;
        lastReparentWindow = e.window;
        XWindow w = e.window;
        if (e.parent == root) {
            // Back on the root: withdrawn from its frame, or never framed.
            for (auto& [x, t] : tops)
                if (t.client == w) t.client = 0;
            if (!tops.count(w)) {
                XWindowAttributes a;
                ++stats.roundTrips;
                if (!XGetWindowAttributes(d, w, &a)) return;
                AddTop(w, a.override_redirect, a.map_state != IsUnmapped, a.x, a.y, a.width,
                       a.height, a.border_width);
            }
            return;
        }
        bool wasTop = tops.count(w) != 0;
        if (wasTop) {
            tops.erase(w);
            Unstack(w);
            dirty = true;
        }
        XWindow top = TopAncestor(e.parent);
        if (top == 0 || !tops.count(top)) return;
        if (IsOwn(w)) {
            tops[top].client = w;
            Forget(top);
            return;
        }
        tops[top].client = w;
        Forget(top);  // the frame no longer stands for itself
        Adopt(w, top);
    }

    void OnPeerMessage(const XClientMessageEvent& e) {
        PendingPeerMessage m;
        m.target = e.window;
        m.serial = e.data.l[0];
        m.msg = UINT(uint32_t(e.data.l[1]));
        m.wParam = WPARAM(uint32_t(e.data.l[2]));
        m.lParam = LPARAM(int32_t(uint32_t(e.data.l[3])));
        m.replyTo = XWindow(e.data.l[4]);
        deferred.push_back(m);
    }

    void OnClientMessage(const XClientMessageEvent& e) {
        if (e.format != 32) return;
        if (e.window == mailbox && e.message_type == atom[kPeerReply]) {
            if (awaitedSerial != 0 && e.data.l[0] == awaitedSerial) {
                uint64_t lo = uint32_t(e.data.l[1]), hi = uint32_t(e.data.l[2]);
                reply = LRESULT(int64_t(lo | (hi << 32)));
                replied = true;
            }
            return;
        }
        if (e.window == root && e.message_type == atom[kManager]) {
            if (Atom(e.data.l[1]) == atom[kTraySelection]) ReadTray();
            return;
        }
        auto own = ownByX.find(e.window);
        if (own == ownByX.end()) return;
        if (e.message_type == atom[kPeerMessage]) {
            OnPeerMessage(e);
        } else if (e.message_type == atom[kWmProtocols] &&
                   Atom(e.data.l[0]) == atom[kWmDeleteWindow]) {
            PostMessageA(own->second, WM_CLOSE, 0, 0);
        }
    }

    void OnGeneric(XEvent& ev) {
        XGenericEventCookie* cookie = &ev.xcookie;
        if (cookie->extension != xiOpcode) return;
        if (!XGetEventData(d, cookie)) return;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        NoteTime(raw->time);
        switch (cookie->evtype) {
            case XI_RawMotion:
                pointerDirty = true;
                break;
            case XI_RawButtonPress:
            case XI_RawButtonRelease: {
                unsigned bit = raw->detail == 1   ? 1u
                               : raw->detail == 2 ? 2u
                               : raw->detail == 3 ? 4u
                                                  : 0u;
                if (cookie->evtype == XI_RawButtonPress) {
                    buttons |= bit;
                } else {
                    buttons &= ~bit;
                }
                break;
            }
            case XI_RawKeyPress:
            case XI_RawKeyRelease:
                if (raw->detail >= 0 && raw->detail < 256)
                    keysDown[size_t(raw->detail)] = cookie->evtype == XI_RawKeyPress;
                break;
            default:
                break;
        }
        XFreeEventData(d, cookie);
    }

    void Handle(XEvent& ev) {
        if (presenter && presenter->Handle(ev)) return;
        switch (ev.type) {
            case CreateNotify: {
                const XCreateWindowEvent& e = ev.xcreatewindow;
                if (e.parent != root || tops.count(e.window)) break;
                AddTop(e.window, e.override_redirect, false, e.x, e.y, e.width, e.height,
                       e.border_width);
                break;
            }
            case DestroyNotify: {
                XWindow w = ev.xdestroywindow.window;
                RemoveTop(w);
                Forget(w);
                if (w == trayOwner) ReadTray();
                if (w == activeX) activeX = 0;
                break;
            }
            case MapNotify: {
                auto it = tops.find(ev.xmap.window);
                if (it != tops.end() && !it->second.mapped) {
                    it->second.mapped = true;
                    dirty = true;
                }
                pointerDirty = true;
                break;
            }
            case UnmapNotify: {
                auto it = tops.find(ev.xunmap.window);
                if (it != tops.end() && it->second.mapped) {
                    it->second.mapped = false;
                    dirty = true;
                }
                pointerDirty = true;
                break;
            }
            case ConfigureNotify: {
                const XConfigureEvent& e = ev.xconfigure;
                if (e.window == root) {
                    screenW = e.width;
                    screenH = e.height;
                    dirty = true;
                    break;
                }
                if (e.event != root) break;
                auto it = tops.find(e.window);
                if (it == tops.end()) break;
                Top& t = it->second;
                t.x = e.x;
                t.y = e.y;
                t.width = e.width;
                t.height = e.height;
                t.border = e.border_width;
                t.overrideRedirect = e.override_redirect;
                StackAbove(e.window, e.above);
                dirty = true;
                break;
            }
            case CirculateNotify: {
                const XCirculateEvent& e = ev.xcirculate;
                if (!tops.count(e.window)) break;
                if (e.place == PlaceOnTop) {
                    Unstack(e.window);
                    stack.push_back(e.window);
                } else {
                    StackAbove(e.window, 0);
                }
                dirty = true;
                break;
            }
            case ReparentNotify:
                OnReparent(ev.xreparent);
                break;
            case PropertyNotify: {
                const XPropertyEvent& e = ev.xproperty;
                NoteTime(e.time);
                if (e.window == root) {
                    if (e.atom == atom[kNetActiveWindow]) {
                        ReadActive();
                    } else if (e.atom == atom[kNetSupportingWmCheck] ||
                               e.atom == atom[kNetSupported]) {
                        ReadSupport();
                        ReadActive();
                    }
                    break;
                }
                auto it = clients.find(e.window);
                if (it != clients.end() && Interesting(e.atom)) ReadProperty(it->second, e.atom);
                break;
            }
            case EnterNotify:
            case LeaveNotify:
                // Warps by other programs make no raw motion; crossing into
                // another top-level window still says the pointer moved.
                NoteTime(ev.xcrossing.time);
                pointerDirty = true;
                break;
            case FocusIn: {
                if (ewmhActive) break;
                const XFocusChangeEvent& e = ev.xfocus;
                if (e.mode == NotifyGrab || e.mode == NotifyUngrab) break;
                if (e.detail == NotifyInferior || e.detail == NotifyPointer) break;
                activeX = e.window;
                dirty = true;
                break;
            }
            case ClientMessage:
                OnClientMessage(ev.xclient);
                break;
            case GenericEvent:
                OnGeneric(ev);
                break;
            case MappingNotify:
                XRefreshKeyboardMapping(&ev.xmapping);
                break;
            default:
                if (xkbEventBase >= 0 && ev.type == xkbEventBase) {
                    const auto* xkb = reinterpret_cast<const XkbAnyEvent*>(&ev);
                    if (xkb->xkb_type == XkbIndicatorStateNotify) {
                        indicators = reinterpret_cast<const XkbIndicatorNotifyEvent*>(&ev)->state;
                        indicatorsDirty = false;
                    }
                }
                break;
        }
    }

    // Handles every event already read or readable without blocking.
    void Drain() {
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            Handle(ev);
        }
    }

    // Looks through the events that have arrived without taking them, so a
    // query in the middle of a tick knows whether its cached answer is
    // still good. Sends no request.
    static Bool NoteInputPending(Display*, XEvent* ev, XPointer arg) {
        auto* self = reinterpret_cast<Impl*>(arg);
        switch (ev->type) {
            case EnterNotify:
            case LeaveNotify:
            case MapNotify:
            case UnmapNotify:
                self->pointerDirty = true;
                break;
            case GenericEvent:
                if (ev->xcookie.extension == self->xiOpcode) {
                    switch (ev->xcookie.evtype) {
                        case XI_RawMotion:
                            self->pointerDirty = true;
                            break;
                        case XI_RawButtonPress:
                        case XI_RawButtonRelease:
                            self->buttonsDirty = true;
                            break;
                        case XI_RawKeyPress:
                        case XI_RawKeyRelease:
                            self->keysDirty = true;
                            break;
                        default:
                            break;
                    }
                }
                break;
            default:
                if (self->xkbEventBase >= 0 && ev->type == self->xkbEventBase)
                    self->indicatorsDirty = true;
                break;
        }
        return False;
    }

    // One look per tick is enough: a tick asks for the pointer and the keys
    // several times within microseconds, and each look costs a read on the
    // connection.
    void PeekInput() {
        auto now = std::chrono::steady_clock::now();
        if (peeked && now - lastPeek < std::chrono::milliseconds(2)) return;
        peeked = true;
        lastPeek = now;
        // Asking Xlib to look costs it several reads; the socket itself says
        // in one whether anything came.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (QLength(d) == 0 && poll(&p, 1, 0) <= 0) return;
        XEvent unused;
        XCheckIfEvent(d, &unused, NoteInputPending, reinterpret_cast<XPointer>(this));
    }

    // ---- the core's view ---------------------------------------------------

    HWND HwndOfX(XWindow x) const {
        if (x == 0) return nullptr;
        auto own = ownByX.find(x);
        if (own != ownByX.end()) return own->second;
        auto c = clients.find(x);
        if (c != clients.end()) return c->second.hwnd;
        auto t = tops.find(x);
        if (t != tops.end() && t->second.client != 0) return HwndOfX(t->second.client);
        return nullptr;
    }

    // The top-level window that holds the tray: the selection owner's, or,
    // where the owner is a hidden stand-in (icewm's YXTrayProxy), the panel
    // in front: a window on screen that reserves a screen edge.
    XWindow TrayHolder() const {
        if (trayOwner == 0) return 0;
        auto t = tops.find(trayTop);
        if (t != tops.end() && t->second.mapped) return trayTop;
        // The owner may be a hidden proxy (icewm's, trayer's): then the
        // panel on screen is the taskbar, one that reserves a screen edge
        // first, else one that calls itself a dock (trayer reserves none).
        for (bool wantStrut : {true, false}) {
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                const Top& top = tops.at(*it);
                if (!top.mapped) continue;
                auto c = clients.find(top.client ? top.client : top.xid);
                if (c == clients.end()) continue;
                if (wantStrut ? c->second.strut : ContainsAtom(c->second.types, atom[kTypeDock]))
                    return top.xid;
            }
        }
        return 0;
    }

    Description Describe(const Client& c, XWindow trayHolder) const {
        Description s;
        const Top* t = nullptr;
        auto it = tops.find(c.top);
        if (it != tops.end()) t = &it->second;
        bool visible = t != nullptr && t->mapped;
        bool minimized = c.hidden || c.iconic;
        if (t) {
            s.rect =
                RECT{t->x, t->y, t->x + t->width + 2 * t->border, t->y + t->height + 2 * t->border};
        } else {
            s.rect = c.last.rect;
        }
        // An iconified window is off the screen unless a panel shows it as
        // an icon; there the icon is the window, as a minimised window's
        // icon is on a desktop without a taskbar.
        if (minimized && !visible && c.hasIconGeometry) {
            visible = true;
            s.rect = c.iconGeometry;
        }
        bool menu = ContainsAtom(c.types, atom[kTypePopupMenu]) ||
                    ContainsAtom(c.types, atom[kTypeDropdownMenu]) ||
                    ContainsAtom(c.types, atom[kTypeMenu]);
        bool overrideRedirect = t != nullptr && t->overrideRedirect && t->client == 0;
        if (trayHolder != 0 && c.top == trayHolder) {
            s.cls = "Shell_TrayWnd";
        } else if (menu) {
            s.cls = "#32768";
        } else if (ContainsAtom(c.types, atom[kTypeCombo])) {
            s.cls = "ComboLBox";
        } else if (ContainsAtom(c.types, atom[kTypeDesktop])) {
            s.cls = "SysListView32";
            s.rect = RECT{0, 0, screenW, screenH};
        } else if (overrideRedirect && !c.hasClass && c.types.empty()) {
            // A bare override-redirect window is how toolkits without
            // window types (xterm, the window managers' own) pop up menus.
            s.cls = "#32768";
        } else {
            s.cls = c.wmClass;
        }
        s.title = c.title;
        s.style = (overrideRedirect ? DWORD(WS_POPUP) : DWORD(WS_OVERLAPPEDWINDOW)) |
                  (visible ? DWORD(WS_VISIBLE) : 0u) | (minimized ? DWORD(WS_MINIMIZE) : 0u);
        if (ContainsAtom(c.types, atom[kTypeDialog]) && c.transientFor == 0)
            s.exStyle |= WS_EX_DLGMODALFRAME;
        // Window managers frame and activate a panel that calls itself a dock
        // like any other window; a panel takes no focus on Windows, so it
        // answers as disabled and the pointer passing over it moves nothing.
        if (ContainsAtom(c.types, atom[kTypeDock])) s.style |= WS_DISABLED;
        s.ownerX = c.transientFor;
        return s;
    }

    void Sync() {
        if (!published || !dirty) return;
        dirty = false;
        Core& core = Core::Get();
        for (HWND h : pendingDestroy) core.ForeignDestroy(h);
        pendingDestroy.clear();

        XWindow trayHolder = TrayHolder();
        for (auto& [x, c] : clients) {
            Description s = Describe(c, trayHolder);
            if (c.hwnd == nullptr) {
                ForeignSpec desc;
                desc.cls = s.cls;
                desc.title = s.title;
                desc.style = s.style;
                desc.exStyle = s.exStyle;
                desc.rect = s.rect;
                desc.backendId = x;
                c.hwnd = core.ForeignCreate(desc);
                c.last = s;
                c.lastOwner = nullptr;
                continue;
            }
            if (s == c.last) continue;
            if (s.title != c.last.title) core.ForeignSetTitle(c.hwnd, s.title);
            if (s.style != c.last.style || s.exStyle != c.last.exStyle)
                core.ForeignSetStyle(c.hwnd, s.style, s.exStyle);
            if (std::memcmp(&s.rect, &c.last.rect, sizeof(RECT)) != 0)
                core.ForeignSetRect(c.hwnd, s.rect);
            if (s.cls != c.last.cls) {
                // The class of a window never changes under Win32; a window
                // whose kind changes here is, to the program, a new window.
                core.ForeignDestroy(c.hwnd);
                ForeignSpec desc;
                desc.cls = s.cls;
                desc.title = s.title;
                desc.style = s.style;
                desc.exStyle = s.exStyle;
                desc.rect = s.rect;
                desc.backendId = x;
                c.hwnd = core.ForeignCreate(desc);
                c.lastOwner = nullptr;
            }
            c.last = s;
        }
        // Owners last: an owner may have been created in the loop above.
        for (auto& [x, c] : clients) {
            HWND owner = HwndOfX(c.last.ownerX);
            if (owner == c.hwnd) owner = nullptr;
            if (owner != c.lastOwner) {
                core.ForeignSetOwner(c.hwnd, owner);
                c.lastOwner = owner;
            }
        }

        std::vector<HWND> order;
        order.reserve(stack.size() + ownByX.size());
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            const Top& t = tops.at(*it);
            HWND h = HwndOfX(t.client ? t.client : t.xid);
            if (h != nullptr && std::find(order.begin(), order.end(), h) == order.end())
                order.push_back(h);
        }
        // Windows that stand nowhere (ours before the server has reported
        // them, clients whose frame has gone) go to the bottom.
        for (const auto& [x, h] : ownByX)
            if (std::find(order.begin(), order.end(), h) == order.end()) order.push_back(h);
        for (const auto& [x, c] : clients)
            if (std::find(order.begin(), order.end(), c.hwnd) == order.end())
                order.push_back(c.hwnd);
        if (order != lastZOrder) {
            lastZOrder = order;
            core.SetZOrder(order);
        }

        HWND fg = HwndOfX(activeX);
        if (!foregroundPushed || fg != lastForeground) {
            foregroundPushed = true;
            lastForeground = fg;
            core.SetForeground(fg);
        }
    }

    // Delivers what arrived: messages from other processes, then the cache.
    void Deliver() {
        peeked = false;
        Drain();
        Sync();
        std::vector<PendingPeerMessage> batch;
        batch.swap(deferred);
        for (const PendingPeerMessage& m : batch) DeliverPeerMessage(m);
    }

    void DeliverPeerMessage(const PendingPeerMessage& m) {
        auto own = ownByX.find(m.target);
        if (own == ownByX.end()) return;
        bool accepted = AcceptedFromPeer(m.msg, m.wParam);
        if (m.serial == 0) {
            if (accepted) PostMessageA(own->second, m.msg, m.wParam, m.lParam);
            return;
        }
        LRESULT result = accepted ? SendMessageA(own->second, m.msg, m.wParam, m.lParam) : 0;
        if (m.replyTo == 0) return;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = m.replyTo;
        ev.xclient.message_type = atom[kPeerReply];
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = m.serial;
        ev.xclient.data.l[1] = long(uint32_t(uint64_t(result)));
        ev.xclient.data.l[2] = long(uint32_t(uint64_t(result) >> 32));
        XSendEvent(d, m.replyTo, False, NoEventMask, &ev);
        XFlush(d);
    }

    // ---- actions ---------------------------------------------------------

    // The X window an action on w is aimed at, or 0 for a window we do not
    // (or no longer) know.
    XWindow TargetOf(const Window& w) const {
        if (w.own) {
            auto it = ownByHandle.find(HandleValue(w.handle));
            return it == ownByHandle.end() ? 0 : it->second->id();
        }
        auto it = clients.find(XWindow(w.backendId));
        if (it == clients.end() || it->second.hwnd != w.handle) return 0;
        return it->first;
    }

    XWindow FrameOf(XWindow x) const {
        auto c = clients.find(x);
        if (c != clients.end() && c->second.top != 0) return c->second.top;
        for (const auto& [f, t] : tops)
            if (t.client == x) return f;
        return x;
    }

    void SendRootMessage(XWindow w, Atom type, long l0, long l1, long l2) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = l0;
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }

    bool ActivateX(XWindow x) {
        if (ewmhActive) {
            // As a pager asks: the window manager then focuses, raises and
            // de-iconifies without second-guessing the request.
            SendRootMessage(x, atom[kNetActiveWindow], 2, long(lastTime), long(activeX));
        } else {
            XMapWindow(d, x);
            XRaiseWindow(d, FrameOf(x));
            XSetInputFocus(d, x, RevertToPointerRoot, CurrentTime);
            activeX = x;
            dirty = true;
        }
        XFlush(d);
        ++stats.activations;
        return true;
    }
};

X11Backend::X11Backend() : impl_(std::make_unique<Impl>()) {}

X11Backend::~X11Backend() {
    impl_->ownByHandle.clear();
    if (impl_->mailbox) XDestroyWindow(impl_->d, impl_->mailbox);
}

std::unique_ptr<X11Backend> X11Backend::Open(const char* displayName, const char* programName,
                                             std::string* error) {
    if (programName) g_programName = programName;
    const char* name = displayName ? displayName : std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        if (error) *error = "no X display: DISPLAY is not set";
        return nullptr;
    }
    Display* raw = XOpenDisplay(name);
    if (raw == nullptr) {
        if (error) *error = std::string("cannot open the X display \"") + name + "\"";
        return nullptr;
    }
    XSetErrorHandler(AbsorbError);
    XSetIOErrorHandler(LostServer);
    // A write to a server that has gone would raise SIGPIPE and end the
    // process silently; ignored, it reaches LostServer, which says why.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<X11Backend> b(new X11Backend());
    Impl& m = *b->impl_;
    m.dpy.reset(raw);
    m.d = raw;
    m.screen = DefaultScreen(raw);
    m.root = RootWindow(raw, m.screen);
    m.screenW = DisplayWidth(raw, m.screen);
    m.screenH = DisplayHeight(raw, m.screen);

    std::string trayName = "_NET_SYSTEM_TRAY_S" + std::to_string(m.screen);
    std::array<char*, kAtomLast> names{};
    for (size_t i = 0; i < kAtomNames.size(); ++i) names[i] = const_cast<char*>(kAtomNames[i]);
    names[kTraySelection] = trayName.data();
    ++m.stats.roundTrips;
    XInternAtoms(raw, names.data(), kAtomLast, False, m.atom.data());

    // Our mailbox first, so that the tree read below already knows it.
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    m.mailbox = XCreateWindow(raw, m.root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                              CWOverrideRedirect, &attrs);

    XSelectInput(raw, m.root,
                 SubstructureNotifyMask | StructureNotifyMask | PropertyChangeMask |
                     EnterWindowMask | LeaveWindowMask);

    int event = 0, err = 0;
    if (XQueryExtension(raw, "XInputExtension", &m.xiOpcode, &event, &err)) {
        int major = 2, minor = 2;
        ++m.stats.roundTrips;
        if (XIQueryVersion(raw, &major, &minor) == Success) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XIEventMask mask;
            mask.deviceid = XIAllMasterDevices;
            mask.mask_len = sizeof bits;
            mask.mask = bits;
            XISetMask(bits, XI_RawMotion);
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
            XISelectEvents(raw, m.root, &mask, 1);
        } else {
            m.xiOpcode = -1;
        }
    } else {
        m.xiOpcode = -1;
    }
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(raw, &xkbOpcode, &m.xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        XkbSelectEventDetails(raw, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                              XkbAllIndicatorsMask);
    } else {
        m.xkbEventBase = -1;
    }

    m.ReadSupport();
    m.ScanTree();
    m.ReadActive();
    m.ReadTray();
    m.QueryPointer();
    m.QueryKeys();
    m.QueryIndicators();
    m.presenter = std::make_unique<ui::Presenter>(raw, m.screen);
    return b;
}

uint64_t X11Backend::Now() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now() - impl_->epoch).count());
}

void X11Backend::Wait(uint64_t deadline) {
    Impl& m = *impl_;
    m.published = true;
    if (m.presenter && m.presenter->Flush()) return;  // input of ours is ready to take
    XFlush(m.d);
    if (QLength(m.d) > 0 || !m.deferred.empty() || m.dirty) {
        m.Deliver();
        return;
    }
    int timeout = -1;
    if (deadline != kNoDeadline) {
        uint64_t now = Now();
        timeout = deadline <= now ? 0 : int(std::min<uint64_t>(deadline - now, 60000));
    }
    // Woken by the server or by the clock; only the server's wake needs the
    // connection read, which costs Xlib several system calls even when idle.
    if (PollServer(timeout) || QLength(m.d) > 0) {
        m.Deliver();
    } else {
        m.peeked = false;
    }
}

bool X11Backend::PollServer(int timeout) {
    pollfd p[2] = {{ConnectionNumber(impl_->d), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int n = poll(p, wakeFd_ >= 0 ? 2 : 1, timeout);
    if (n > 0 && wakeFd_ >= 0 && (p[1].revents & POLLIN) && onWake_) onWake_();
    return n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
}

void X11Backend::SetWakeFd(int fd, std::function<void()> onWake) {
    wakeFd_ = fd;
    onWake_ = std::move(onWake);
}

void X11Backend::Publish() {
    impl_->published = true;
    impl_->dirty = true;
    impl_->lastZOrder.clear();
    impl_->foregroundPushed = false;
    for (auto& [x, c] : impl_->clients) c.hwnd = nullptr;
    impl_->pendingDestroy.clear();
    impl_->Sync();
}

void X11Backend::AwaitTaskbar(int ms) {
    Impl& m = *impl_;
    uint64_t end = Now() + uint64_t(std::max(0, ms));
    for (;;) {
        m.Drain();
        if (m.TrayHolder() != 0) return;
        uint64_t now = Now();
        if (now >= end) return;
        XFlush(m.d);
        if (QLength(m.d) > 0) continue;
        // A signal's wake is left for the message loop to take: only stop.
        pollfd p[2] = {{ConnectionNumber(m.d), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(p, wakeFd_ >= 0 ? 2 : 1, int(std::min<uint64_t>(end - now, 100))) > 0 &&
            (p[1].revents & POLLIN))
            return;
    }
}

void X11Backend::Pump() {
    impl_->published = true;
    if (impl_->presenter) impl_->presenter->Flush();
    impl_->Deliver();
}

POINT X11Backend::CursorPos() {
    Impl& m = *impl_;
    if (m.xiOpcode < 0) {
        m.QueryPointer();
        return m.pointer;
    }
    m.PeekInput();
    if (m.pointerDirty || !m.pointerKnown) m.QueryPointer();
    return m.pointer;
}

bool X11Backend::SetCursorPos(int x, int y) {
    Impl& m = *impl_;
    XWarpPointer(m.d, 0, m.root, 0, 0, 0, 0, x, y);
    XFlush(m.d);
    m.pointer = POINT{x, y};
    m.pointerKnown = true;
    return true;
}

SHORT X11Backend::KeyState(int vk, bool async) {
    if (SHORT s = 0; !async && impl_->presenter && impl_->presenter->KeyState(vk, &s)) return s;
    (void)async;  // both read the server's state as last known
    Impl& m = *impl_;
    if (m.xiOpcode < 0) {
        m.buttonsDirty = m.keysDirty = true;
    } else {
        m.PeekInput();
    }
    bool down = false, toggled = false;
    unsigned button = vk == VK_LBUTTON ? 1u : vk == VK_MBUTTON ? 2u : vk == VK_RBUTTON ? 4u : 0u;
    if (button != 0) {
        if (m.buttonsDirty) m.QueryPointer();
        down = (m.buttons & button) != 0;
    } else {
        KeySym sym = NoSymbol;
        switch (vk) {
            case VK_CAPITAL:
                sym = XK_Caps_Lock;
                break;
            case VK_SHIFT:
                sym = XK_Shift_L;
                break;
            case VK_CONTROL:
                sym = XK_Control_L;
                break;
            case VK_MENU:
                sym = XK_Alt_L;
                break;
            case VK_ESCAPE:
                sym = XK_Escape;
                break;
            case VK_RETURN:
                sym = XK_Return;
                break;
            case VK_SPACE:
                sym = XK_space;
                break;
            case VK_TAB:
                sym = XK_Tab;
                break;
            default:
                // Letters and digits: the keysym is the character, lower case.
                if (vk >= '0' && vk <= '9') sym = KeySym(vk);
                if (vk >= 'A' && vk <= 'Z') sym = KeySym(vk - 'A' + 'a');
                break;
        }
        if (sym != NoSymbol) {
            if (m.keysDirty) m.QueryKeys();
            KeyCode code = XKeysymToKeycode(m.d, sym);
            down = code != 0 && m.keysDown[code];
            // Shift, Control and Alt have a right-hand key too.
            KeySym right = vk == VK_SHIFT     ? XK_Shift_R
                           : vk == VK_CONTROL ? XK_Control_R
                           : vk == VK_MENU    ? XK_Alt_R
                                              : NoSymbol;
            if (right != NoSymbol) {
                KeyCode rc = XKeysymToKeycode(m.d, right);
                down = down || (rc != 0 && m.keysDown[rc]);
            }
        }
        if (vk == VK_CAPITAL) {
            if (m.indicatorsDirty) m.QueryIndicators();
            toggled = (m.indicators & 1u) != 0;
        }
    }
    return SHORT((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

SIZE X11Backend::ScreenSize() {
    return SIZE{impl_->screenW, impl_->screenH};
}

bool X11Backend::Activate(Window& w) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return false;
    // The request carries the latest server time we know, and the motion
    // that led here may still be unread: a manager may refuse a request
    // older than the focus it gave meanwhile. Reading events changes only
    // our cache; the core hears of them after the tick.
    m.Drain();
    m.stats.lastActivationMs = Now();
    return m.ActivateX(x);
}

bool X11Backend::ShowForeign(Window& w, int cmd) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return false;
    switch (cmd) {
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            XIconifyWindow(m.d, x, m.screen);
            XFlush(m.d);
            return true;
        case SW_HIDE:
            // Hiding another program's window would take it from its
            // taskbar as well; nothing the program does needs that.
            return true;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            XMapWindow(m.d, x);
            XFlush(m.d);
            return true;
        default:
            // Restore and show: the activation request de-iconifies too.
            return m.ActivateX(x);
    }
}

bool X11Backend::PostForeign(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return false;
    const Client& c = m.clients.at(x);
    if (c.peer) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = x;
        ev.xclient.message_type = m.atom[kPeerMessage];
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 0;
        ev.xclient.data.l[1] = long(msg);
        ev.xclient.data.l[2] = long(uint32_t(wParam));
        ev.xclient.data.l[3] = long(uint32_t(lParam));
        ev.xclient.data.l[4] = long(m.mailbox);
        XSendEvent(m.d, x, False, NoEventMask, &ev);
        XFlush(m.d);
        return true;
    }
    if (msg == WM_SYSCOMMAND) {
        UINT command = UINT(wParam & 0xFFF0);
        if (command == SC_RESTORE) return ShowForeign(w, SW_RESTORE);
        if (command == SC_MINIMIZE) return ShowForeign(w, SW_MINIMIZE);
    }
    // No X counterpart: dropped, as by a window that ignores it.
    (void)lParam;
    return true;
}

LRESULT X11Backend::SendForeign(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return 0;
    if (!m.clients.at(x).peer) {
        if (msg == WM_SYSCOMMAND &&
            ((wParam & 0xFFF0) == SC_RESTORE || (wParam & 0xFFF0) == SC_MINIMIZE))
            PostForeign(w, msg, wParam, lParam);
        return 0;
    }
    long serial = ++m.nextSerial;
    if (serial <= 0) serial = m.nextSerial = 1;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = x;
    ev.xclient.message_type = m.atom[kPeerMessage];
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = serial;
    ev.xclient.data.l[1] = long(msg);
    ev.xclient.data.l[2] = long(uint32_t(wParam));
    ev.xclient.data.l[3] = long(uint32_t(lParam));
    ev.xclient.data.l[4] = long(m.mailbox);
    XSendEvent(m.d, x, False, NoEventMask, &ev);
    XFlush(m.d);

    m.awaitedSerial = serial;
    m.replied = false;
    uint64_t deadline = Now() + kSendTimeoutMs;
    // Events that arrive meanwhile update the cache; the core hears of them
    // after this call, so the record `w` stays valid while we wait.
    while (!m.replied) {
        m.Drain();
        if (m.replied) break;
        uint64_t now = Now();
        if (now >= deadline) break;
        pollfd p{ConnectionNumber(m.d), POLLIN, 0};
        poll(&p, 1, int(deadline - now));
    }
    m.awaitedSerial = 0;
    return m.replied ? m.reply : 0;
}

void X11Backend::OwnCreated(Window& w) {
    Impl& m = *impl_;
    if (!w.TopLevel()) return;
    int width = std::max<LONG>(1, w.rect.right - w.rect.left);
    int height = std::max<LONG>(1, w.rect.bottom - w.rect.top);
    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(m.d, m.screen);
    a.event_mask = StructureNotifyMask | PropertyChangeMask | ExposureMask | FocusChangeMask;
    XWindow x =
        XCreateWindow(m.d, m.root, w.rect.left, w.rect.top, unsigned(width), unsigned(height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    if (x == 0) return;
    m.ownByHandle[HandleValue(w.handle)] = std::make_unique<OwnedXWindow>(m.d, x);
    m.ownByX[x] = w.handle;
    w.backendId = x;

    std::string instance = "zephine32";
    std::string cls = Cp932ToUtf8(w.cls);
    XClassHint hint;
    hint.res_name = instance.data();
    hint.res_class = cls.data();
    XSetClassHint(m.d, x, &hint);
    Atom protocols[] = {m.atom[kWmDeleteWindow]};
    XSetWMProtocols(m.d, x, protocols, 1);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = w.rect.left;
    size.y = w.rect.top;
    size.width = width;
    size.height = height;
    XSetWMNormalHints(m.d, x, &size);
    long peer[2] = {kPeerProtocol, long(HandleValue(w.handle))};
    XChangeProperty(m.d, x, m.atom[kPeer], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(peer), 2);
    long pid = long(getpid());
    XChangeProperty(m.d, x, m.atom[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (w.owner != nullptr) {
        auto owner = m.ownByHandle.find(HandleValue(w.owner));
        if (owner != m.ownByHandle.end()) XSetTransientForHint(m.d, x, owner->second->id());
    }
    if (w.dialog != nullptr || (w.exStyle & WS_EX_DLGMODALFRAME)) {
        long type = long(m.atom[kTypeDialog]);
        XChangeProperty(m.d, x, m.atom[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (m.presenter) m.presenter->OwnCreated(w);
    OwnTextChanged(w);
    if (w.Visible()) OwnShown(w);
    XFlush(m.d);
    m.dirty = true;
}

void X11Backend::OwnDestroyed(Window& w) {
    Impl& m = *impl_;
    auto it = m.ownByHandle.find(HandleValue(w.handle));
    if (it == m.ownByHandle.end()) return;
    if (m.presenter) m.presenter->OwnDestroyed(w);
    m.ownByX.erase(it->second->id());
    m.ownByHandle.erase(it);
    XFlush(m.d);
    m.dirty = true;
}

unsigned long X11Backend::OwnXWindow(HWND h) const {
    auto it = impl_->ownByHandle.find(HandleValue(h));
    return it == impl_->ownByHandle.end() ? 0 : it->second->id();
}

void X11Backend::OwnShown(Window& w) {
    Impl& m = *impl_;
    XWindow x = OwnXWindow(w.handle);
    if (x == 0) return;
    if (!w.Visible()) {
        XWithdrawWindow(m.d, x, m.screen);
    } else if (w.Minimized()) {
        XMapWindow(m.d, x);
        XIconifyWindow(m.d, x, m.screen);
    } else {
        XMapWindow(m.d, x);
    }
    if (m.presenter) m.presenter->OwnShown(w);
    XFlush(m.d);
}

void X11Backend::OwnMoved(Window& w) {
    Impl& m = *impl_;
    XWindow x = OwnXWindow(w.handle);
    if (x == 0) return;
    XMoveResizeWindow(m.d, x, w.rect.left, w.rect.top,
                      unsigned(std::max<LONG>(1, w.rect.right - w.rect.left)),
                      unsigned(std::max<LONG>(1, w.rect.bottom - w.rect.top)));
    XFlush(m.d);
}

void X11Backend::OwnTextChanged(Window& w) {
    Impl& m = *impl_;
    XWindow x = OwnXWindow(w.handle);
    if (x == 0) return;
    std::string utf8 = Cp932ToUtf8(w.title);
    XChangeProperty(m.d, x, m.atom[kNetWmName], m.atom[kUtf8String], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    // WM_NAME is Latin-1: keep the ASCII and mark the rest.
    std::string latin;
    for (unsigned char c : w.title) latin.push_back(c < 0x80 ? char(c) : '?');
    XChangeProperty(m.d, x, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin.data()), int(latin.size()));
    XFlush(m.d);
}

void X11Backend::OwnRaised(Window& w) {
    Impl& m = *impl_;
    XWindow x = OwnXWindow(w.handle);
    if (x == 0) return;
    XRaiseWindow(m.d, m.FrameOf(x));
    XFlush(m.d);
}

void X11Backend::Beep(UINT type) {
    (void)type;
    XBell(impl_->d, 0);
    XFlush(impl_->d);
}

bool X11Backend::Tray(DWORD message, const NOTIFYICONDATAA& data) {
    return impl_->presenter ? impl_->presenter->Tray(message, data) : true;
}

void X11Backend::OwnPainted(Window& w) {
    if (impl_->presenter) impl_->presenter->OwnPainted(w);
}

SIZE X11Backend::TextExtent(std::string_view face, int height, std::string_view cp932) {
    SIZE size{};
    if (impl_->presenter && impl_->presenter->TextExtent(face, height, cp932, &size)) return size;
    return Backend::TextExtent(face, height, cp932);
}

void X11Backend::DrawText(Surface& target, int x, int y, const RECT& clip, std::string_view face,
                          int height, std::string_view cp932, uint32_t rgb) {
    if (impl_->presenter &&
        impl_->presenter->DrawText(target, x, y, clip, face, height, cp932, rgb))
        return;
    Backend::DrawText(target, x, y, clip, face, height, cp932, rgb);
}

mci::Player& X11Backend::SoundPlayer() {
    if (!impl_->player) impl_->player = std::make_unique<mci::AlsaPlayer>();
    return *impl_->player;
}

Display* X11Backend::display() const {
    return impl_->d;
}

Stats& X11Backend::stats() {
    return impl_->stats;
}

}  // namespace zp::x11
