// The whole program on the simulated desktop: WinMain, its timer, and one
// focus change from one program's window to another's.
#include <gtest/gtest.h>

#include "app/appstate.h"
#include "tests/support/program_fixture.h"

namespace {

class EndToEndTest : public ProgramTest {};

TEST_F(EndToEndTest, ThePointerMovedOntoAnotherWindowBringsItForward) {
    HWND first = AddWindow("first", {100, 100, 400, 400});
    HWND second = AddWindow("second", {500, 100, 800, 400});
    HWND seen = nullptr;
    desk.SetCursor(200, 200);

    desk.Then([&] { desk.SetForeground(first); });
    desk.ThenAdvance(400);  // a tick over the foreground window itself
    desk.Then([&] {
        EXPECT_EQ(GetForegroundWindow(), first);
        desk.SetCursor(600, 200);
    });
    desk.ThenAdvance(400);  // the first-run interval
    desk.Then([&] {
        seen = GetForegroundWindow();
        PostMessageA(hwndMain, WM_CLOSE, 0, 0);
    });

    EXPECT_EQ(desk.RunWinMain(), 0);
    EXPECT_EQ(seen, second);
    std::vector<HWND> brought;
    for (const sim::Event& e : desk.Log(sim::Event::Foreground)) {
        if (e.hwnd != hwndMain) brought.push_back(e.hwnd);
    }
    EXPECT_EQ(brought, std::vector<HWND>{second});
    EXPECT_EQ(desk.PendingSteps(), 0u);
}

}  // namespace
