// A simulated desktop with the program's main window started, and the small
// vocabulary the engine's tests share: windows by rectangle, a tick, and
// what the program did to other windows.
#ifndef ZEPHINE32_TESTS_ENGINE_ENGINE_FIXTURE_H
#define ZEPHINE32_TESTS_ENGINE_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "engine/engine.h"
#include "platform/sim/sim.h"
#include "settings/cfg.h"
#include "tests/support/program_fixture.h"

// The title of the task-switching window, as the settings carry it.
inline constexpr const char kTaskSwitcher[] = "アプリケーションの切り替え";

// The program started in tray mode (the taskbar along the bottom, y 740 to
// 768 of a 1024 x 768 screen), with no edge margin so that the geometry of
// each test is plain; tests that need a margin set it.
class EngineTest : public ProgramTest {
  protected:
    void SetUp() override;

  public:
    sim::Desktop& Desk() { return desk; }

    HWND Add(RECT r, const std::string& title = "", const std::string& cls = "Notepad",
             DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW, DWORD exStyle = 0,
             HWND owner = nullptr);
    HWND AddChild(HWND parent, RECT r, const std::string& cls, int id = 0,
                  DWORD style = WS_VISIBLE | WS_CHILD);

    LRESULT Tick() { return PollTick(hwndMain, 0, 0); }
    LRESULT MoveTick(int x, int y) {
        Desk().SetCursor(x, y);
        return Tick();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; i++) Tick();
    }

    // Handles of the windows brought to the foreground, in order.
    std::vector<HWND> Foregrounds() const;
    // The events on one window of the kinds that act on other programs'
    // windows (posted, sent, foreground, show), in order.
    std::vector<sim::Event> ActionsOn(HWND w) const;
    size_t Count(sim::Event::Kind kind) const;
    POINT LastCursorSet() const;

    void SetPatterns(const std::vector<std::string>& slots, LONG count);
};

// Test names for table rows: the row's name with everything but letters and
// digits turned into underscores.
template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
    std::string s = info.param.name;
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return s;
}

#endif  // ZEPHINE32_TESTS_ENGINE_ENGINE_FIXTURE_H
