// The real desktop: the platform's backend over an X server and an EWMH
// window manager.
//
// Other programs' windows are kept in a cache that X events keep current
// (the root's substructure, each client's properties and structure), so the
// program's queries reach the server only for a title that changed since it
// was last read; a tick sends one pointer query, which a warp by another
// program needs to be seen.
#ifndef ZEPHINE32_PLATFORM_X11_X11_BACKEND_H
#define ZEPHINE32_PLATFORM_X11_X11_BACKEND_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/x11/peer_rules.h"
#include "platform/x11/stats.h"

// Xlib's Display, without pulling Xlib's macros (None, Bool, Status...) into
// every file that holds a backend.
typedef struct _XDisplay Display;

namespace zp::x11 {

class X11Backend final : public Backend {
  public:
    // Connects to `displayName` (null: $DISPLAY), reads the window tree and
    // sets up the event selections. Null when no connection can be made;
    // `error` then says why. Losing the connection later ends the process
    // with a message naming `programName` and exit code 1, never a hang.
    static std::unique_ptr<X11Backend> Open(const char* displayName, const char* programName,
                                            std::string* error);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    uint64_t Now() override;
    void Wait(uint64_t deadline) override;

    POINT CursorPos() override;
    bool SetCursorPos(int x, int y) override;
    SHORT KeyState(int vk, bool async) override;
    SIZE ScreenSize() override;
    void WatchPointer(bool on) override;

    bool Activate(Window& w) override;
    bool ActivateKeepingPlace(Window& w) override;
    bool ShowForeign(Window& w, int cmd) override;
    bool PostForeign(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendForeign(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void ForeignTextWanted(Window& w) override;

    void OwnCreated(Window& w) override;
    void OwnDestroyed(Window& w) override;
    void OwnShown(Window& w) override;
    void OwnMoved(Window& w) override;
    void OwnTextChanged(Window& w) override;
    void OwnRaised(Window& w) override;
    void OwnPainted(Window& w) override;
    SIZE TextExtent(std::string_view face, int height, std::string_view cp932) override;
    int FontDpi() override;
    void DrawText(Surface& target, int x, int y, const RECT& clip, std::string_view face,
                  int height, std::string_view cp932, uint32_t rgb) override;

    void Beep(UINT type) override;
    bool Tray(DWORD message, const NOTIFYICONDATAA& data) override;
    mci::Player& SoundPlayer() override;

    // Tells the core about every window the cache holds. Call once right
    // after Core::Reset(this), before the program runs: the core starts
    // empty, and the program looks for the taskbar before it ever waits.
    void Publish();
    // While no panel shows a tray (none owns the tray selection yet, or the
    // panel of one that does is not on screen), takes in events for up to
    // `ms` until one does: the program looks for the taskbar only once, at
    // start. Returns at once when a panel is already there, and early when
    // the wake descriptor becomes readable.
    void AwaitTaskbar(int ms);
    // Also wakes Wait when `fd` becomes readable, and then calls `onWake`
    // (which must make `fd` unreadable again, or Wait spins) before Wait
    // returns. For a signal's self-pipe: AwaitTaskbar stops at it and leaves
    // it to the message loop. -1 stops watching.
    void SetWakeFd(int fd, std::function<void()> onWake);
    // Connects to the session's message bus, if it has one: from then on
    // the tray icon is also offered as a status item while a host of them
    // is there (the embedded icon stands by meanwhile), and ShowNotice
    // reaches the notification server. Without a bus, nothing changes.
    void UseSessionBus();
    // A notice for the user as a desktop notification (UTF-8), when the
    // session bus is in use; it never waits for the server.
    void ShowNotice(std::string_view summary, std::string_view body);
    // True when no other copy of the program holds this display; this one
    // then holds it until its connection closes. False when another does.
    bool ClaimDisplay();
    // The messages other processes may deliver to our windows; until this
    // is called, none.
    void AcceptFromPeers(std::vector<PeerRule> rules);
    // Delivers whatever has arrived from the server without blocking.
    void Pump();
    // The X id of one of our own top-level windows, 0 when it has none.
    unsigned long OwnXWindow(HWND h) const;
    Display* display() const;
    Stats& stats();
    // Sends msg to every one of `targets` at once and waits once, up to
    // kSendTimeoutMs in all, for their answers: one silent window costs the
    // wait once, not once per window. An entry stays empty for a window that
    // did not answer in time; a window of a program that is not ours
    // answers 0 at once, as SendForeign gives it.
    std::vector<std::optional<LRESULT>> SendForeignToAll(const std::vector<Window*>& targets,
                                                         UINT msg, WPARAM wParam, LPARAM lParam);
    // How long SendForeign waits for an answer before it gives up with 0.
    static constexpr int kSendTimeoutMs = 1000;
    // After a wake by the server that brought nothing for our windows, the
    // time before Wait lets the server wake it again: the events of a busy
    // desktop are taken in batches.
    static constexpr int kWakeQuantumMs = 50;

    struct Impl;

  private:
    X11Backend();
    // Polls the connection (unless `server` is false: it is held back), the
    // motion watch and the sources of waitSet() for up to `timeout` ms, and
    // calls the sources that are ready: what woke it.
    struct Woken {
        bool server = false;
        bool motion = false;
        bool source = false;  // a source of waitSet() was called
    };
    Woken PollServer(int timeout, bool server);
    // After a wake on the motion watch: delivers what the server sent and
    // tells the core where the pointer went. False when nothing moved.
    bool TakeMotion();
    class WakeSource final : public WaitSource {
      public:
        int Descriptor() const override { return fd; }
        void Ready(short) override {
            if (onWake) onWake();
        }
        int fd = -1;
        std::function<void()> onWake;
    };
    std::unique_ptr<Impl> impl_;
    WakeSource wake_;
};

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_X11_BACKEND_H
