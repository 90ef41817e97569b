// Pointer and key input to our own windows: where each event goes.
//
// A backend reads raw events from its world (the X server, a test's script)
// and hands each one here, naming the top-level window of ours it arrived
// at: the window under the pointer, or the one holding a grab. The core
// decides the rest as Windows does: the non-client part or the child under
// the pointer, activation on a press, the mouse capture, double-clicks,
// and the focus a key goes to. Every message is posted to the core's queue;
// none is dispatched here, though a press may activate a window (and so
// call window procedures) before its message is posted.
//
// Handles the calls are given may be stale; such an event goes nowhere.
#ifndef ZEPHINE32_PLATFORM_CORE_INPUT_H
#define ZEPHINE32_PLATFORM_CORE_INPUT_H

#include "platform/win32.h"

namespace zp {

// The top-level window that holds h (h itself for a top-level window), or
// null for a handle that is not a window.
HWND TopLevelOf(HWND h);
// Whether input may reach h: it and every ancestor enabled and visible.
bool AcceptsInput(HWND h);

namespace input {

enum class Button { Left, Right, Middle };

// Where an event went: the window its message was posted to (null when
// none was posted, or for a press outside every window of ours, which is
// posted to no window so that a menu's loop sees it and closes), and the
// part of the window it hit: HTCLIENT, a non-client part, or HTNOWHERE.
struct Routed {
    HWND hwnd = nullptr;
    LRESULT hit = HTNOWHERE;
};

// A button went down or up at screen point p. `keys` are the MK_ flags as
// they stand after the event (the pressed button included on a press).
// With the capture set, the capture window gets it whatever lies under the
// pointer. Otherwise a press activates `top` unless it is a menu, or hands
// the activation to the dialog that disables it; the non-client parts get
// WM_NC*BUTTON* with the hit code, the client area the deepest visible
// child that does not answer HTTRANSPARENT (group boxes and labels let
// clicks through). A second press of the same button on the same window
// within 500 ms and 4 pixels is a double-click when the window's class asks
// for them (CS_DBLCLKS). A minimised or disabled window takes no clicks.
Routed Press(HWND top, POINT p, Button button, bool down, WPARAM keys, DWORD time);

// The pointer moved to screen point p: WM_MOUSEMOVE to the capture or the
// child under it, WM_NCMOUSEMOVE over the frame. Nothing outside `top`
// without a capture.
Routed Motion(HWND top, POINT p, WPARAM keys, DWORD time);

// The window a key goes to: the focus, else the active window, else
// `fallback` (the window the key arrived at), else null.
HWND KeyTarget(HWND fallback);

// The window system gave `top` the keyboard (the user clicked it or
// switched to it): it becomes our active window, as on Windows. A window
// disabled by a dialog hands that on to the topmost enabled window it owns
// (not a menu); a hidden or minimised one, a menu, or a stale handle is
// left alone.
void Activated(HWND top);

// The user moved the pointer to screen point p (`time` in the clock's
// milliseconds), wherever it is: for the low-level mouse hooks, which hear
// of it the next time the program asks for a message. Moves that come
// faster are taken together, the latest standing for them all. Nothing
// happens while no hook is installed.
void PointerMoved(POINT p, DWORD time);

// Tells the low-level mouse hooks of the move PointerMoved left for them,
// if any: the message calls do this before they look at the queue.
void RunMouseHooks();

// The window system moved our top-level window (a window manager placed or
// dragged it) so that its top-left corner is at p: the record and its
// children follow. The backend is not told back; a minimised window keeps
// the rectangle it will be restored to.
void Moved(HWND top, POINT p);

}  // namespace input
}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_INPUT_H
