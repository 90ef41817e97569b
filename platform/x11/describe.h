// How another program's X window looks to the program: the window record the
// core is told about, decided from what the cache knows of the client and
// the root child that holds it. A pure function, so every mapping can be
// tried in a table without an X server.
#ifndef ZEPHINE32_PLATFORM_X11_DESCRIBE_H
#define ZEPHINE32_PLATFORM_X11_DESCRIBE_H

#include <string>

#include "platform/win32.h"

namespace zp::x11 {

// An X window id, as Xlib's Window (kept free of Xlib's headers here).
using XId = unsigned long;

// The declared window types (_NET_WM_WINDOW_TYPE) that change what a
// client is to the program; the others are ordinary windows.
enum WindowKind : unsigned {
    kKindDesktop = 1u << 0,
    kKindDock = 1u << 1,
    kKindDialog = 1u << 2,
    kKindMenu = 1u << 3,
    kKindPopupMenu = 1u << 4,
    kKindDropdownMenu = 1u << 5,
    kKindCombo = 1u << 6,
    kKindOther = 1u << 7,  // any other type declared, _NET_WM_WINDOW_TYPE_NORMAL too
};

// A child of the root: a window manager's frame, an unframed client, a menu.
struct Top {
    XId xid = 0;
    bool overrideRedirect = false;
    bool mapped = false;
    int x = 0, y = 0, width = 1, height = 1, border = 0;
    XId client = 0;  // the client the frame holds; 0 when it stands for itself
};

// What a client's properties say about it.
struct ClientFacts {
    std::string wmClass;     // CP932, the class part of WM_CLASS
    std::string wmInstance;  // CP932, its instance part
    bool hasClass = false;
    unsigned kinds = 0;  // WindowKind bits
    XId transientFor = 0;
    bool hidden = false;  // _NET_WM_STATE_HIDDEN
    bool modal = false;   // _NET_WM_STATE_MODAL
    bool iconic = false;  // WM_STATE IconicState
    bool hasIconGeometry = false;
    RECT iconGeometry{};
    XId iconWindow = 0;  // WM_STATE's icon window (twm shows minimised windows so)
    // Where a framed client lies inside its root child (from the inner
    // corner of the root child's border), when known.
    bool hasPlace = false;
    int placeX = 0, placeY = 0, placeW = 0, placeH = 0;
    // The decorations the manager draws around the client
    // (_NET_FRAME_EXTENTS), and the shadow a client that decorates itself
    // draws inside its own window (_GTK_FRAME_EXTENTS): left, top, right,
    // bottom.
    bool hasFrameExtents = false;
    RECT frameExtents{};
    RECT gtkExtents{};
};

// What the client's surroundings add.
struct Surroundings {
    const Top* top = nullptr;  // the root child holding it; null when it has none
    bool holdsTray = false;    // that root child is the panel with the tray
    bool wmCheck = false;      // the window manager's own check window
    LONG screenW = 0, screenH = 0;
    RECT lastRect{};  // the rectangle last described, kept while it has no root child
    // The root child showing the client's WM_STATE icon, if there is one.
    const Top* icon = nullptr;
    // The client is itself the icon another client's WM_STATE names: that
    // client stands where it shows, so the icon is not a window of its own.
    bool isIcon = false;
};

// What the core is told about one window, its title aside: titles are read
// only when the program asks for one.
struct Description {
    std::string cls;
    std::string app;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    XId ownerX = 0;
    // Not an application to the user (a panel, the desktop): as on Windows,
    // where the taskbar has no title, the program sees none, so no list of
    // running applications shows it.
    bool untitled = false;
    bool operator==(const Description& o) const {
        return cls == o.cls && app == o.app && untitled == o.untitled && style == o.style &&
               exStyle == o.exStyle && rect.left == o.rect.left && rect.top == o.rect.top &&
               rect.right == o.rect.right && rect.bottom == o.rect.bottom && ownerX == o.ownerX;
    }
};

Description Describe(const ClientFacts& facts, const Surroundings& around);

// What the manager and the panels keep for themselves to work with (the
// manager's check window, icewm's IceTopWin: 1x1 and off the screen) lies
// where no user sees it: at most 2 px across, or wholly off the screen.
bool OutOfSight(const RECT& r, LONG screenW, LONG screenH);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_DESCRIBE_H
