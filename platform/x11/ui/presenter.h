// Our own windows on the X server: their pixels, their input, the tray icon
// and the text drawn in them.
//
// The core keeps every window and paints each top-level window, frame and
// caption included, into its Surface. The backend creates one X window per
// top-level window; the Presenter makes those windows look and behave as
// the core expects: no decorations from the window manager, the surface
// copied to the screen, pointer and key events turned into the messages
// the core would get on Windows, dialogs modal to their owner, the system
// menu as a grabbing popup, and the tray icon docked over XEmbed.
#ifndef ZEPHINE32_PLATFORM_X11_UI_PRESENTER_H
#define ZEPHINE32_PLATFORM_X11_UI_PRESENTER_H

#include <memory>
#include <string_view>

#include "platform/core/core.h"
#include "platform/x11/connection.h"

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace zp::x11::ui {

class Presenter {
  public:
    // Never fails: without a usable font the text calls answer false and
    // the caller falls back to the core's cell font. `atoms` is the
    // backend's table, which outlives the presenter.
    Presenter(Display* display, int screen, const AtomTable& atoms);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The events the backend must select on our top-level windows, besides
    // its own, for input to reach them.
    static long InputMask();

    // Told by the backend after it has made (or before it destroys) the X
    // window of a top-level window; w.backendId is that window.
    void OwnCreated(Window& w);
    void OwnDestroyed(Window& w);
    void OwnShown(Window& w);
    // Marks the window's pixels for the next Flush.
    void OwnPainted(Window& w);
    // Hands the core the next input that waits, copies pending pixels to
    // the server and settles the keyboard focus; call before waiting. True
    // when the core has a message to take now: do not block then. Sends no
    // request when nothing changed.
    bool Flush();

    // GetKeyState for Shift, Control and Alt: their state with the input
    // the core was last handed, not the keyboard's state now (a fast typist
    // lets go of Shift before the program reads the shifted key). False for
    // other keys, and before any input: ask the server then.
    bool KeyState(int vk, SHORT* out) const;

    // NIM_ADD, NIM_MODIFY and NIM_DELETE for the core's tray record. True
    // when the request is taken (the icon docks when a tray is there).
    bool Tray(DWORD message, const NOTIFYICONDATAA& data);
    // The embedded icon stands by while the icon is shown over the bus.
    void TrayStandBy(bool standBy);

    // Text in the Japanese fonts. False when no font could be opened.
    bool TextExtent(std::string_view face, int height, std::string_view cp932, SIZE* out);
    bool DrawText(Surface& target, int x, int y, const RECT& clip, std::string_view face,
                  int height, std::string_view cp932, uint32_t rgb);

    // Looks at one event before the backend does. True when the event was
    // about our windows only and the backend must not see it; false leaves
    // it to the backend (which may still need events we also looked at).
    bool Handle(XEvent& ev);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zp::x11::ui

#endif  // ZEPHINE32_PLATFORM_X11_UI_PRESENTER_H
