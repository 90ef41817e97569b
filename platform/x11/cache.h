// The cache of the X window tree that the backend's queries are answered
// from: the root's children in stacking order, the clients they hold with
// the properties the program cares about, what the window manager supports
// and which window it says is active, and where the tray is.
//
// X events keep it current, and each costs what it changes: an event about
// one window touches that window's entries and queues it for the core
// (changed clients, restacked root children), so that the core is told only
// of those. Titles are not read when they change, only when the program
// asks for one (TitleOf), since a terminal or a browser may retitle itself
// a thousand times a second while the program reads a title now and then.
#ifndef ZEPHINE32_PLATFORM_X11_CACHE_H
#define ZEPHINE32_PLATFORM_X11_CACHE_H

#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
    std::string title;  // CP932; read only when asked for
    bool titleStale = true;
    bool peer = false;          // a process on our platform
    bool strut = false;         // _NET_WM_STRUT reserves a screen edge
    bool strutPartial = false;  // and so does _NET_WM_STRUT_PARTIAL
    bool queued = false;        // in the list of clients the core is to hear about
    // Properties are read when the core is next told, not as each change
    // comes: a window made and gone within one batch costs no read at all.
    bool unread = true;  // never read
    std::vector<Atom> staleProps;
    bool placeStale = true;  // where it lies in its frame
    XWindow parent = 0;      // its parent, when the reparent was seen
    Description last;        // as the core was last told
    HWND lastOwner = nullptr;

    // Either strut reserves an edge; a panel may set one, or both.
    bool Reserves() const { return strut || strutPartial; }
    // What may hold the tray when its owner hides: a panel or a dock.
    bool PanelLike() const { return Reserves() || (facts.kinds & kKindDock) != 0; }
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
    // Whether a host of status items (a tray over the session bus) is there.
    // With one, the panel on screen holds the tray even when nobody owns
    // the tray selection.
    void SetStatusHost(bool present);

    // The top-level window that holds the tray (the selection's or, for a
    // host of status items, the panel's), 0 when there is none.
    XWindow TrayHolder();
    // The core's handle for an X window: ours, a client, or a frame's client.
    HWND HwndOfX(XWindow x) const;
    // The root child that holds client x (x itself when it has none).
    XWindow FrameOf(XWindow x) const;
    Description DescribeClient(const Client& c);
    bool IsOwn(XWindow w) const { return w == mailbox || ownByX.count(w) != 0; }
    // The client's title in CP932, read from the server if it changed since
    // it was last read. False when the title is as last read.
    bool RefreshTitle(Client& c);

    // Queues a client for the core, as when it was told nothing yet.
    void Touch(Client& c);
    // Reads what changed of these clients' properties since they were
    // read, and the active window when it changed, all in one round trip.
    void Refresh(const std::vector<XWindow>& xs);
    // Takes the clients and root children queued since the last call.
    std::vector<XWindow> TakeChanged();
    std::vector<XWindow> TakeRestacked();
    // Whether anything is queued for the core.
    bool Pending() const {
        return !changed_.empty() || !restacked_.empty() || !pendingDestroy.empty();
    }
    // Queues a root child whose record must be put back in its place.
    void QueueRestack(XWindow top);
    // Where a root child stands in Stack(); null when it is not there.
    const std::list<XWindow>::const_iterator* PositionOf(XWindow top) const;
    // The record a root child stands for in the core, null when none.
    HWND HwndOfTop(XWindow top) const;

    // Root children from the top; the position of each, for moves of one.
    const std::list<XWindow>& Stack() const { return stack_; }
    std::unordered_map<XWindow, Top> tops;
    std::unordered_map<XWindow, Client> clients;
    // Clients gone since the core was last told, with the records they had.
    std::vector<std::pair<XWindow, HWND>> pendingDestroy;
    // WM_STATE icon windows, each with the client it shows minimised.
    std::unordered_map<XWindow, XWindow> iconOwners;

    // Our own windows: the mailbox that receives answers, and every
    // top-level window of ours with its handle.
    XWindow mailbox = 0;
    std::unordered_map<XWindow, HWND> ownByX;
    long ownEventMask = 0;  // what our own windows listen to, as the presenter needs

    bool ewmhActive = false;       // a window manager answers _NET_ACTIVE_WINDOW
    bool showsWindowMenu = false;  // and _GTK_SHOW_WINDOW_MENU (metacity)
    XWindow activeX = 0;
    XWindow trayOwner = 0;
    int screenW = 0, screenH = 0;
    // Something changed since the core was last told.
    bool dirty = true;

  private:
    void ReadSupport();
    void ReadActive();
    void TakeActive(Asked asked);
    void ScanTree();
    XWindow FindWmStateBelow(XWindow w, int depth);
    XWindow TopAncestor(XWindow w);

    void SelectClientEvents(XWindow w, bool framed);
    long LongsOf(Atom prop) const;
    void Apply(Client& c, Atom prop, const Property& p);
    bool Interesting(Atom prop) const;
    Client& Adopt(XWindow w, XWindow top);
    void Forget(XWindow w);
    void SetFrameClient(XWindow top, XWindow client);
    // The client a root child stands for: its client, or itself.
    Client* ClientOfTop(XWindow top);
    void TopChanged(XWindow top);
    bool IsPanel(XWindow top);

    void Unstack(XWindow w);
    void StackOnTop(XWindow w);
    void StackAbove(XWindow w, XWindow below);
    void AddTop(const Top& t);
    void RemoveTop(XWindow w);
    void OnReparent(const XReparentEvent& e);
    XWindow HolderOf(XWindow w, bool* intoClient);
    bool Frames(XWindow top, XWindow w, bool overrideRedirect) const;

    Connection& c_;
    std::vector<Atom> supported_;
    XWindow trayTop_ = 0;
    XWindow wmCheck_ = 0;  // the manager's _NET_SUPPORTING_WM_CHECK window
    // The bits of a window id within its maker's range; the rest name the
    // client that made it.
    unsigned long idMask_ = 0;
    XWindow trayHolder_ = 0;
    bool trayHolderStale_ = true;
    bool statusHost_ = false;
    bool activeStale_ = false;  // the manager changed it since it was read
    unsigned long lastReparentSerial_ = 0;
    XWindow lastReparentWindow_ = 0;
    // Topmost first.
    std::list<XWindow> stack_;
    std::unordered_map<XWindow, std::list<XWindow>::const_iterator> stackPos_;
    std::unordered_map<XWindow, XWindow> frameOf_;  // client -> root child holding it
    std::vector<XWindow> changed_;
    std::vector<XWindow> restacked_;
    std::unordered_set<XWindow> restackQueued_;
};

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_CACHE_H
