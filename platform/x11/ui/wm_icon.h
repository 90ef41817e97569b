// _NET_WM_ICON on our own top-level windows, so panels, task switchers and
// window lists show the program's icon rather than a generic one.
#ifndef ZEPHINE32_PLATFORM_X11_UI_WM_ICON_H
#define ZEPHINE32_PLATFORM_X11_UI_WM_ICON_H

#include "platform/win32.h"

typedef struct _XDisplay Display;

namespace zp::x11::ui {

// Sets the icon set of `h`'s class icon (or, for a window whose class has
// none, such as a dialog, that of its nearest owner that has one) on the X
// window `x` as the property `netWmIcon`. Leaves the property unset when
// no icon is found.
void SetWindowIcon(Display* d, unsigned long x, HWND h, unsigned long netWmIcon);

}  // namespace zp::x11::ui

#endif  // ZEPHINE32_PLATFORM_X11_UI_WM_ICON_H
