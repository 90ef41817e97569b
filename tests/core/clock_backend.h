// A backend with nothing but a clock the test moves, for the queue and the
// timers: Wait jumps the clock to the deadline it is given, so a test can
// also leave the clock far past a tick and see what the queue makes of it.
#ifndef ZEPHINE32_TESTS_CORE_CLOCK_BACKEND_H
#define ZEPHINE32_TESTS_CORE_CLOCK_BACKEND_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/core.h"
#include "platform/mci/player.h"

namespace core_test {

// Thrown by Wait when the test's time is up: the loop that waited ends.
struct TimeUp {};

class ClockBackend : public zp::Backend {
  public:
    ClockBackend();
    ~ClockBackend() override;

    uint64_t now = 0;
    // Past this, a wait throws TimeUp instead of moving the clock.
    uint64_t end = UINT64_MAX;
    // Every deadline a loop waited for, in order.
    std::vector<uint64_t> waits;
    // Runs instead of moving the clock at the next wait, once.
    std::function<void()> onWait;

    uint64_t Now() override { return now; }
    void Wait(uint64_t deadline) override;
    POINT CursorPos() override { return POINT{0, 0}; }
    bool SetCursorPos(int, int) override { return true; }
    SHORT KeyState(int, bool) override { return 0; }
    SIZE ScreenSize() override { return SIZE{800, 600}; }
    bool Activate(zp::Window&) override { return true; }
    bool ShowForeign(zp::Window&, int) override { return true; }
    bool PostForeign(zp::Window&, UINT, WPARAM, LPARAM) override { return true; }
    LRESULT SendForeign(zp::Window&, UINT, WPARAM, LPARAM) override { return 0; }
    void Beep(UINT) override {}
    bool Tray(DWORD, const NOTIFYICONDATAA&) override { return true; }
    zp::mci::Player& SoundPlayer() override;

  private:
    struct Silence : zp::mci::Player {
        bool Play(std::shared_ptr<const zp::mci::Sound>) override { return false; }
        void Stop() override {}
    } silence_;
};

// What a recording window procedure saw, by the name given at creation.
struct Seen {
    std::string window;
    UINT msg;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen>& SeenLog();
void PrintTo(const Seen& s, std::ostream* os);

// Registers (once per core reset) a class whose procedure records every
// message it is sent in SeenLog() under the window's title and passes it
// on to DefWindowProcA. `dblclks` adds CS_DBLCLKS.
const char* RecordingClass(bool dblclks = false);
// A window of that class; a child when parent is given (at x, y in its client area).
HWND MakeRecorder(const char* name, RECT r, HWND parent = nullptr, DWORD style = WS_VISIBLE,
                  bool dblclks = false);
// Only the messages in `which`, in order.
std::vector<Seen> Only(const std::vector<UINT>& which);
// The title the core holds for a window, or "(none)".
std::string Title(HWND h);
// Takes and dispatches everything the queue holds now, without waiting.
void Pump();

}  // namespace core_test

#endif  // ZEPHINE32_TESTS_CORE_CLOCK_BACKEND_H
