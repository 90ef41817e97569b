// The cache of the X window tree that the backend's queries are answered
// from: the root's children in stacking order, the clients they hold with
// the properties the program cares about, what the window manager supports
// and which window it says is active, and where the tray is. X events keep
// it current; it reaches the server only to read what an event said changed.
#ifndef ZEPHINE32_PLATFORM_X11_CACHE_H
#define ZEPHINE32_PLATFORM_X11_CACHE_H

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32.h"
#include "platform/x11/connection.h"
#include "platform/x11/describe.h"

namespace zp::x11 {

// Another program's top-level window, as its properties describe it.
struct Client {
    XWindow xid = 0;
    XWindow top = 0;  // the root child that holds it; itself when unframed
    HWND hwnd = nullptr;
    ClientFacts facts;
    std::string netName;  // UTF-8, from _NET_WM_NAME
    std::string wmName;   // UTF-8, from WM_NAME
    bool hasNetName = false;
    bool peer = false;   // a process on our platform
    bool strut = false;  // reserves a screen edge: a panel
    Description last;    // as the core was last told
    HWND lastOwner = nullptr;
};

class WindowCache {
  public:
    explicit WindowCache(Connection& c) : c_(c) {}

    // Reads what is there at start: the manager's support, the tree, the
    // active window and the tray.
    void Load();
    // Takes in a structure, property or focus event; ignores the others.
    void Handle(const XEvent& ev);
    // The tray selection has a new owner (or none).
    void ReadTray();

    // The top-level window that holds the tray, 0 when there is none.
    XWindow TrayHolder() const;
    // The core's handle for an X window: ours, a client, or a frame's client.
    HWND HwndOfX(XWindow x) const;
    // The root child that holds client x (x itself when it has none).
    XWindow FrameOf(XWindow x) const;
    Description DescribeClient(const Client& c, XWindow trayHolder) const;
    bool IsOwn(XWindow w) const { return w == mailbox || ownByX.count(w) != 0; }

    std::vector<XWindow> stack;  // root children, bottom to top
    std::unordered_map<XWindow, Top> tops;
    std::unordered_map<XWindow, Client> clients;
    std::vector<HWND> pendingDestroy;  // clients gone since the core was last told
    // WM_STATE icon windows, each with the client it shows minimised.
    std::unordered_map<XWindow, XWindow> iconOwners;

    // Our own windows: the mailbox that receives answers, and every
    // top-level window of ours with its handle.
    XWindow mailbox = 0;
    std::unordered_map<XWindow, HWND> ownByX;
    long ownEventMask = 0;  // what our own windows listen to, as the presenter needs

    bool ewmhActive = false;  // a window manager answers _NET_ACTIVE_WINDOW
    bool showsWindowMenu = false;  // and _GTK_SHOW_WINDOW_MENU (metacity)
    XWindow activeX = 0;
    XWindow trayOwner = 0;
    int screenW = 0, screenH = 0;
    // Another client holds the pointer grab, as last probed.
    bool pointerGrabbed = false;
    // Something changed since the core was last told.
    bool dirty = true;

  private:
    void ReadSupport();
    void ReadActive();
    void ScanTree();
    XWindow FindWmStateBelow(XWindow w, int depth);
    XWindow TopAncestor(XWindow w);

    void SelectClientEvents(XWindow w, bool framed);
    void ReadProperty(Client& c, Atom prop);
    bool Interesting(Atom prop) const;
    void ReadAllProperties(Client& c);
    Client& Adopt(XWindow w, XWindow top);
    void Forget(XWindow w);

    void Unstack(XWindow w);
    void StackAbove(XWindow w, XWindow below);
    void AddTop(const Top& t);
    void RemoveTop(XWindow w);
    void OnReparent(const XReparentEvent& e);

    Connection& c_;
    std::vector<Atom> supported_;
    XWindow trayTop_ = 0;
    unsigned long lastReparentSerial_ = 0;
    XWindow lastReparentWindow_ = 0;
};

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_CACHE_H
