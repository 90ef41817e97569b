// The simulated desktop's clicks take the same routes as the real desktop's.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim.h"
#include "tests/core/clock_backend.h"

namespace core_test {
namespace {

TEST(SimulatedClicks, ActivateTheirWindowAndMakeDoubleClicksOnlyWhereTheClassAsks) {
    sim::Desktop desk;
    const struct {
        const char* name;
        bool dblclks;
        std::vector<UINT> messages;
    } rows[] = {
        {"with CS_DBLCLKS", true, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"without", false, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Both the desktop and the log are cleared before each row, because the second row makes
        // windows with the same titles and its messages are compared from a clean start.
        desk.Reset();
        SeenLog().clear();
        HWND a =
            MakeRecorder("A", RECT{0, 0, 200, 200}, nullptr, WS_VISIBLE | WS_SYSMENU, r.dblclks);
        // B is created last and so holds activation, which means the double-click on A has
        // something to change. The active window is read before Pump, so the click itself must
        // activate, not the later dispatch.
        HWND b = MakeRecorder("B", RECT{300, 0, 500, 200}, nullptr, WS_VISIBLE | WS_SYSMENU);
        ASSERT_EQ(GetActiveWindow(), b);
        desk.DoubleClick(a, 20, 20);
        EXPECT_EQ(GetActiveWindow(), a);
        Pump();
        std::vector<UINT> got;
        for (const Seen& s :
             Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN}))
            got.push_back(s.msg);
        // WM_NCLBUTTONDOWN is in the filter though no row lists it, so a client click mistaken for
        // a frame click fails here.
        EXPECT_EQ(got, r.messages);
        // The close box is the frame's, found by the hit test.
        SeenLog().clear();
        desk.CloseBox(b);
        EXPECT_EQ(GetActiveWindow(), b);
        Pump();
        EXPECT_FALSE(IsWindow(b));
        EXPECT_EQ(Only({WM_NCLBUTTONDOWN}).size(), 1u);
    }
}

}  // namespace
}  // namespace core_test
