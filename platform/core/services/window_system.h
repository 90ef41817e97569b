// The window system: the other programs' windows (which a backend keeps
// current in the core through the Core::Foreign* calls), actions on them,
// and the presentation of our own windows. Input at our own windows goes
// through the core's input calls (platform/core/input.h), which decide
// where it lands; a backend writes no window record itself.
#ifndef ZEPHINE32_PLATFORM_CORE_SERVICES_WINDOW_SYSTEM_H
#define ZEPHINE32_PLATFORM_CORE_SERVICES_WINDOW_SYSTEM_H

#include <string_view>

#include "platform/win32.h"

namespace zp {

struct Window;

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    virtual SIZE ScreenSize() = 0;

    // Brings any window (ours or another program's) forward as a click would:
    // focused and on top. The backend updates Core's foreground and z-order
    // as far as it knows the outcome. False when the request cannot be made.
    virtual bool Activate(Window& w) = 0;
    // The same without changing the z-order: w becomes the active window
    // with the keyboard focus and keeps its place. False, having done
    // nothing, where that cannot be had (the window manager does not allow
    // it); the caller then activates as usual.
    virtual bool ActivateKeepingPlace(Window& w) {
        (void)w;
        return false;
    }
    // ShowWindow on another program's window.
    virtual bool ShowForeign(Window& w, int cmd) = 0;
    // The program is about to read another program's window title. A
    // backend that reads titles only when asked brings w's up to date here,
    // through Core::ForeignSetTitle.
    virtual void ForeignTextWanted(Window& w) { (void)w; }
    // Messages to another program's window. A backend that has no
    // counterpart for a message drops it and returns true for posts, 0 for
    // sends, as a window that ignores it would.
    virtual bool PostForeign(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT SendForeign(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    // Our own windows, told after the core has changed the record.
    virtual void OwnCreated(Window&) {}
    virtual void OwnDestroyed(Window&) {}
    virtual void OwnShown(Window&) {}  // visibility or minimised state changed
    virtual void OwnMoved(Window&) {}  // rect changed
    virtual void OwnTextChanged(Window&) {}
    virtual void OwnPainted(Window&) {}  // the window's surface has new pixels
    virtual void OwnRaised(Window&) {}   // put on top of the z-order by the core

    // A message box is about to run (its window follows as a dialog).
    virtual void NoteMessageBox(std::string_view text, std::string_view caption, UINT type) {
        (void)text;
        (void)caption;
        (void)type;
    }
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_SERVICES_WINDOW_SYSTEM_H
