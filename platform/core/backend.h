// The seam between the platform core and the outside world.
//
// The core owns every window record, the message queue, timers, the dialog
// manager and GDI. A backend supplies what only the outside world knows: the
// clock, the pointer and keys, the other programs' windows (which it keeps
// current in the core through the Core::Foreign* calls), actions on those
// windows, and the presentation of our own windows, tray icon and sounds.
// Input at our own windows goes through the core's input calls
// (platform/core/input.h), which decide where it lands; a backend writes no
// window record itself.
//
// Two backends implement this: sim/ (everything in memory, under test control)
// and x11/ (an X server with an EWMH window manager).
#ifndef ZEPHINE32_PLATFORM_CORE_BACKEND_H
#define ZEPHINE32_PLATFORM_CORE_BACKEND_H

#include <cstdint>
#include <string_view>

#include "platform/win32.h"

namespace zp {

namespace mci {
class Player;
}

struct Window;
struct Surface;

inline constexpr uint64_t kNoDeadline = UINT64_MAX;

class Backend {
  public:
    virtual ~Backend() = default;

    // Milliseconds on a monotonic clock.
    virtual uint64_t Now() = 0;
    // Blocks until something may have arrived for the queue or the clock has
    // reached `deadline` (kNoDeadline: no timer is pending). Whatever arrived
    // is delivered before it returns: foreign-window changes into the core,
    // input to our windows through input.h. May return early.
    virtual void Wait(uint64_t deadline) = 0;

    // Input. KeyState: async false is the state as of the last message taken
    // from the queue, async true the state now; SHORT as GetKeyState returns.
    virtual POINT CursorPos() = 0;
    virtual bool SetCursorPos(int x, int y) = 0;
    virtual SHORT KeyState(int vk, bool async) = 0;
    virtual SIZE ScreenSize() = 0;
    // Whether the program wants to hear of the user's pointer moves as they
    // happen (a low-level mouse hook is installed): while it does, the
    // backend passes each move it hears of to input::PointerMoved without
    // holding it back, waking Wait for it. Off at start.
    virtual void WatchPointer(bool on) { (void)on; }

    // Brings any window (ours or another program's) forward as a click would:
    // focused and on top. The backend updates Core's foreground and z-order
    // as far as it knows the outcome. False when the request cannot be made.
    virtual bool Activate(Window& w) = 0;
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

    virtual void Beep(UINT type) = 0;
    // The shell tray: the record as the program passed it. False on failure.
    virtual bool Tray(DWORD message, const NOTIFYICONDATAA& data) = 0;
    // Every MCI command string with its result, for the record.
    virtual void NoteMci(std::string_view command, MCIERROR result) {
        (void)command;
        (void)result;
    }
    virtual mci::Player& SoundPlayer() = 0;
    // A message box is about to run (its window follows as a dialog).
    virtual void NoteMessageBox(std::string_view text, std::string_view caption, UINT type) {
        (void)text;
        (void)caption;
        (void)type;
    }

    // Text in our own windows. face is a CP932 face name as a template gives
    // it (empty: the system font); height in pixels. The defaults are a plain
    // cell font: 8 pixels a byte, as tall as asked, drawn as outlined cells.
    virtual SIZE TextExtent(std::string_view face, int height, std::string_view cp932);
    // The user's font resolution in dots per inch, which dialog fonts are
    // sized by (and with them dialog units); 96 unless the desktop says.
    virtual int FontDpi() { return 96; }
    virtual void DrawText(Surface& target, int x, int y, const RECT& clip, std::string_view face,
                          int height, std::string_view cp932, uint32_t rgb);
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_BACKEND_H
