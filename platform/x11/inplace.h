// Activating a window where it stands in the stacking order. No request of
// the window manager standards says "focus, do not raise"; what works
// depends on the manager, so each is named with what it allows.
#ifndef ZEPHINE32_PLATFORM_X11_INPLACE_H
#define ZEPHINE32_PLATFORM_X11_INPLACE_H

#include <X11/Xlib.h>

#include <string_view>

#include "platform/x11/cache.h"
#include "platform/x11/connection.h"

namespace zp::x11 {

enum class InPlace {
    No,       // every way tried raises the window: activate as usual
    Focus,    // the manager takes a focus the client is given as activation, and restacks nothing
    Restack,  // it raises on any activation, and puts the window back where it is asked to
};

// From the manager's own name (_NET_WM_NAME of its check window).
InPlace InPlaceFor(std::string_view managerName);

// The focus as the client asks for it: set when it takes input, and the
// WM_TAKE_FOCUS message when it lists that protocol.
void GiveFocus(Connection& c, XWindow client, Time time);

// The client of the lowest root child above `frame` that holds a visible
// window the program could activate; 0 when there is none above it.
XWindow ClientAbove(Connection& c, const WindowCache& cache, XWindow frame);

// _NET_RESTACK_WINDOW, as a pager asks: `client` just below `sibling`.
void RestackBelow(Connection& c, XWindow client, XWindow sibling);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_INPLACE_H
