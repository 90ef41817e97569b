// Routing of pointer and key input to our own windows: the hit test, the
// activation a press brings, the capture, double-clicks and the key's target.
#include "platform/core/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/core/clock_backend.h"

namespace core_test {
namespace {

using zp::input::Button;

// Builds one frame with a child for each hit-test case: a group box around Inner, Deep nested in
// Pane, a label, a hidden child and a disabled one. Child rectangles are relative to the parent's
// client area, so Deep covers 15 to 35 both ways in the frame's.
class InputTest : public ::testing::Test {
  protected:
    InputTest() {
        frame = MakeRecorder("Frame", RECT{40, 30, 340, 280}, nullptr, WS_VISIBLE | WS_SYSMENU);
        // Our own controls stack in creation order: the group box is on top
        // of the control it frames.
        CreateWindowExA(0, "Button", "Box", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5, 70, 145, 70,
                        frame, nullptr, nullptr, nullptr);
        inner = MakeRecorder("Inner", RECT{20, 90, 60, 110}, frame);
        pane = MakeRecorder("Pane", RECT{10, 10, 110, 60}, frame);
        deep = MakeRecorder("Deep", RECT{5, 5, 25, 25}, pane);
        CreateWindowExA(0, "Static", "Label", WS_CHILD | WS_VISIBLE | SS_LEFT, 160, 10, 40, 10,
                        frame, nullptr, nullptr, nullptr);
        // Style 0 replaces the default WS_VISIBLE, and MakeRecorder adds WS_CHILD, so this child
        // exists but is not shown.
        MakeRecorder("Hidden", RECT{160, 30, 200, 50}, frame, 0);
        MakeRecorder("Off", RECT{160, 60, 200, 80}, frame, WS_VISIBLE | WS_DISABLED);
        // The queue is drained before the log is cleared; the other way round, messages left from
        // creation would be logged in the middle of a test.
        Pump();
        SeenLog().clear();
    }
    // A point of the frame's client area on the screen.
    POINT At(int x, int y) {
        POINT p{x, y};
        ClientToScreen(frame, &p);
        return p;
    }
    // Packs a screen point the way client mouse messages carry it in lParam, relative to the
    // client area of the window that gets the message. The point is taken by value, so the
    // caller's copy stays in screen coordinates.
    static LPARAM Local(HWND h, POINT screen) {
        ScreenToClient(h, &screen);
        return MAKELPARAM(screen.x, screen.y);
    }
    // The press and the release share one time, so the gap between two clicks is simply the
    // difference of their t. The release passes no button flag, as the button is no longer down.
    static void Click(HWND top, POINT p, Button b = Button::Left, DWORD t = 0) {
        zp::input::Press(top, p, b, true, b == Button::Left ? MK_LBUTTON : MK_RBUTTON, t);
        zp::input::Press(top, p, b, false, 0, t);
    }

    // As a member it is constructed before the constructor's body runs, so the core already has
    // this backend when the first window is made.
    ClockBackend clock;
    HWND frame, inner, pane, deep;
};

struct HitRow {
    const char* name;
    POINT client;
    const char* window;  // null: nothing gets the click
};

TEST_F(InputTest, APressGoesToTheDeepestVisibleChildThatDoesNotLetItThrough) {
    // Points are in the frame's client area. {20, 20} is {10, 10} within Pane and so inside Deep,
    // which spans 5 to 25 there. {100, 130} is inside the box, which covers 5 to 150 by 70 to 140,
    // but outside Inner. Pane ends at {110, 60} exclusive, so that point is already the frame's.
    const HitRow rows[] = {
        {"a child", {50, 30}, "Pane"},
        {"a child's child", {20, 20}, "Deep"},
        {"a control inside a group box", {30, 95}, "Inner"},
        {"a group box's own area belongs to the window under it", {100, 130}, "Frame"},
        {"a label lets the click through", {170, 15}, "Frame"},
        {"a hidden child is not there", {170, 40}, "Frame"},
        {"a disabled child takes nothing", {170, 70}, nullptr},
        {"the right and bottom edges are outside", {110, 60}, "Frame"},
    };
    for (const HitRow& r : rows) {
        SCOPED_TRACE(r.name);
        SeenLog().clear();
        POINT p = At(int(r.client.x), int(r.client.y));
        zp::input::Routed routed = zp::input::Press(frame, p, Button::Left, true, MK_LBUTTON, 0);
        Pump();
        std::vector<Seen> want;
        // The expected name comes from the row and the expected coordinates from the window Press
        // reported, so a wrong route fails on the name. Where the row has no window, want stays
        // empty and no press may be logged.
        if (r.window) {
            HWND h = routed.hwnd;
            EXPECT_EQ(routed.hit, HTCLIENT);
            want.push_back(Seen{r.window, WM_LBUTTONDOWN, MK_LBUTTON, Local(h, p)});
        }
        EXPECT_EQ(Only({WM_LBUTTONDOWN, WM_NCLBUTTONDOWN}), want);
        zp::input::Press(frame, p, Button::Left, false, 0, 10000);  // no double-clicks between rows
        Pump();
    }
}

TEST_F(InputTest, TheFrameGetsNonClientMessagesWithWhatWasHit) {
    RECT r;
    GetWindowRect(frame, &r);
    // Taken from the window rectangle because non-client messages carry screen coordinates. With
    // the frame at 40, 30 to 340, 280 the caption point is {100, 38} and the close point {330,
    // 38}.
    POINT caption{r.left + 60, r.top + 8}, close{r.right - 10, r.top + 8};
    zp::input::Motion(frame, caption, 0, 0);
    zp::input::Routed routed = zp::input::Press(frame, caption, Button::Left, true, MK_LBUTTON, 0);
    EXPECT_EQ(routed.hwnd, frame);
    EXPECT_EQ(routed.hit, HTCAPTION);
    zp::input::Press(frame, close, Button::Right, true, MK_RBUTTON, 1000);
    Pump();
    EXPECT_EQ(
        Only({WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN}),
        (std::vector<Seen>{{"Frame", WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(caption.x, caption.y)},
                           {"Frame", WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(caption.x, caption.y)},
                           {"Frame", WM_NCRBUTTONDOWN, HTCLOSE, MAKELPARAM(close.x, close.y)}}));
    // The pointer over a child moves it, with the keys as given.
    SeenLog().clear();
    // Inner starts at {20, 90}, so it should see this point as {10, 5}.
    POINT p = At(30, 95);
    zp::input::Motion(frame, p, MK_SHIFT, 0);
    Pump();
    EXPECT_EQ(Only({WM_MOUSEMOVE}),
              (std::vector<Seen>{{"Inner", WM_MOUSEMOVE, MK_SHIFT, Local(inner, p)}}));
}

// Only window and message are filled in for clicks; the parameters stay 0, and the test strips
// them from what it logged before comparing.
struct ActivationRow {
    const char* name;
    std::function<void(HWND a, HWND b, HWND owner, HWND dialog, HWND menu)> act;
    const char* active;
    std::vector<Seen> clicks;
};

TEST_F(InputTest, APressActivatesOurWindowAsWindowsDoesBeforeItsClickArrives) {
    // Aims 20 right and 40 down from the window's corner, below the caption, so that a press
    // arrives as a client message and not a non-client one.
    auto press = [](HWND w, Button b, bool down) {
        RECT r;
        GetWindowRect(w, &r);
        zp::input::Press(w, POINT{r.left + 20, r.top + 40}, b, down, 0, 0);
    };
    const ActivationRow rows[] = {
        {"the left button",
         [&](HWND a, HWND, HWND, HWND, HWND) { press(a, Button::Left, true); },
         "A",
         {{"A", WM_ACTIVATE}, {"A", WM_LBUTTONDOWN}}},
        {"the right button",
         [&](HWND a, HWND, HWND, HWND, HWND) { press(a, Button::Right, true); },
         "A",
         {{"A", WM_ACTIVATE}, {"A", WM_RBUTTONDOWN}}},
        {"a release activates nothing",
         [&](HWND a, HWND, HWND, HWND, HWND) { press(a, Button::Left, false); },
         "B",
         {{"A", WM_LBUTTONUP}}},
        {"the active window stays as it is",
         [&](HWND, HWND b, HWND, HWND, HWND) { press(b, Button::Left, true); },
         "B",
         {{"B", WM_LBUTTONDOWN}}},
        {"a menu takes the press and leaves the activation alone",
         [&](HWND, HWND, HWND, HWND, HWND menu) { press(menu, Button::Left, true); },
         "B",
         {}},
        {"a window a dialog disables hands the activation to the dialog",
         [&](HWND, HWND, HWND owner, HWND, HWND) { press(owner, Button::Left, true); },
         "Dialog",
         {{"Dialog", WM_ACTIVATE}}},
        {"a minimised window takes nothing",
         [&](HWND a, HWND b, HWND, HWND, HWND) {
             // B is brought back to the front after A is minimised, and the log is cleared last,
             // so what is logged afterwards comes from the press alone.
             ShowWindow(a, SW_MINIMIZE);
             SetForegroundWindow(b);
             SeenLog().clear();
             press(a, Button::Left, true);
         },
         "B",
         {}},
    };
    for (const ActivationRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts each row with a fresh core on the same clock. The fixture's frame and children
        // belong to the core as it was before, so their handles must not be used from here on.
        zp::Core::Get().Reset(&clock);
        HWND a = MakeRecorder("A", RECT{0, 0, 200, 200}, nullptr, WS_VISIBLE | WS_SYSMENU);
        HWND owner =
            MakeRecorder("Owner", RECT{300, 0, 500, 200}, nullptr, WS_VISIBLE | WS_SYSMENU);
        HWND dialog = CreateWindowExA(0, RecordingClass(), "Dialog", WS_POPUP | WS_VISIBLE, 320, 20,
                                      100, 100, owner, nullptr, nullptr, nullptr);
        // Disabled by hand, as a modal dialog would do to its owner; no modal loop runs in this
        // test.
        EnableWindow(owner, FALSE);
        HWND menu = CreateWindowExA(WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP, 0, 300, 100, 100,
                                    nullptr, nullptr, nullptr, nullptr);
        // SW_SHOWNA shows the menu without activating it.
        ShowWindow(menu, SW_SHOWNA);
        // B is made last so that it ends up active; the rows that expect B to stay active depend
        // on it, and the assertion below confirms it.
        HWND b = MakeRecorder("B", RECT{0, 300, 200, 500}, nullptr, WS_VISIBLE | WS_SYSMENU);
        Pump();
        ASSERT_EQ(GetActiveWindow(), b);
        SeenLog().clear();
        r.act(a, b, owner, dialog, menu);
        Pump();
        EXPECT_EQ(Title(GetActiveWindow()), r.active);
        std::vector<Seen> got;
        // A change of activation also sends WM_ACTIVATE with WA_INACTIVE to the window that loses
        // it. Those are left out, so a row lists only the window that gained it. The log keeps its
        // order, which shows that the activation came before the click.
        for (const Seen& s : Only({WM_ACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN}))
            if (s.msg != WM_ACTIVATE || LOWORD(s.wParam) != WA_INACTIVE)
                got.push_back(Seen{s.window, s.msg});
        EXPECT_EQ(got, r.clicks);
    }
}

TEST_F(InputTest, TheCaptureGetsThePointerWhereverItIs) {
    SetCapture(pane);
    // The first point lies over Inner and the second beyond the frame's right and bottom edges,
    // yet Pane should get both, in its own client coordinates.
    POINT over = At(30, 95), outside{600, 500};
    zp::input::Routed routed = zp::input::Press(frame, over, Button::Left, true, MK_LBUTTON, 0);
    EXPECT_EQ(routed.hwnd, pane);
    zp::input::Motion(frame, outside, MK_LBUTTON, 0);
    zp::input::Press(frame, outside, Button::Left, false, 0, 0);
    Pump();
    EXPECT_EQ(Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE}),
              (std::vector<Seen>{{"Pane", WM_LBUTTONDOWN, MK_LBUTTON, Local(pane, over)},
                                 {"Pane", WM_MOUSEMOVE, MK_LBUTTON, Local(pane, outside)},
                                 {"Pane", WM_LBUTTONUP, 0, Local(pane, outside)}}));
    // Without it, a press outside our windows goes to no window (a menu's
    // loop closes on it) and a move there to none at all.
    ReleaseCapture();
    SeenLog().clear();
    zp::input::Motion(frame, outside, 0, 0);
    zp::input::Press(frame, outside, Button::Left, true, MK_LBUTTON, 5000);
    MSG m;
    // Read straight from the queue, since a message with no window reaches no window procedure and
    // would not show in the log. The move was sent first, so had it queued anything, that would
    // turn up here in place of the press.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, UINT(WM_LBUTTONDOWN));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

struct DoubleRow {
    const char* name;
    bool dblclks;
    DWORD later;  // ms after the first press
    int dx;       // pixels from the first press
    Button first, second;
    UINT message;  // of the second press
};

TEST_F(InputTest, ASecondPressSoonAndNearIsADoubleClickWhereTheClassAsksForOne) {
    // The limits are 500 ms and 4 pixels, both inclusive: 500 and 4 still make a double-click,
    // while 501 or 5 do not.
    const DoubleRow rows[] = {
        {"soon and near", true, 200, 3, Button::Left, Button::Left, WM_LBUTTONDBLCLK},
        {"at the time limit", true, 500, 4, Button::Left, Button::Left, WM_LBUTTONDBLCLK},
        {"too late", true, 501, 0, Button::Left, Button::Left, WM_LBUTTONDOWN},
        {"too far", true, 100, 5, Button::Left, Button::Left, WM_LBUTTONDOWN},
        {"another button", true, 100, 0, Button::Left, Button::Right, WM_RBUTTONDOWN},
        {"the right button twice", true, 100, 0, Button::Right, Button::Right, WM_RBUTTONDBLCLK},
        {"a class without CS_DBLCLKS", false, 100, 0, Button::Left, Button::Left, WM_LBUTTONDOWN},
    };
    DWORD base = 0;
    for (const DoubleRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Puts 10 seconds between rows so that a row's first press cannot pair with the last press
        // of the row before.
        base += 10000;
        HWND w = MakeRecorder("W", RECT{0, 0, 100, 100}, nullptr, WS_VISIBLE | WS_POPUP, r.dblclks);
        Pump();
        SeenLog().clear();
        Click(w, POINT{50, 50}, r.first, base);
        Click(w, POINT{50 + r.dx, 50}, r.second, base + r.later);
        Pump();
        std::vector<Seen> downs =
            Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK});
        // The releases are filtered out, so index 1 is the second press.
        ASSERT_EQ(downs.size(), 2u);
        EXPECT_EQ(downs[1].msg, r.message);
        DestroyWindow(w);
    }
    // A third press starts over rather than making another double-click.
    HWND w = MakeRecorder("W", RECT{0, 0, 100, 100}, nullptr, WS_VISIBLE | WS_POPUP, true);
    Pump();
    SeenLog().clear();
    // Starts well after the last row, whose presses are at 70000 and 70100. All four are 100 ms
    // apart, but the third counts as a first press again, giving down, double, down, double.
    for (DWORD t : {100000u, 100100u, 100200u, 100300u}) Click(w, POINT{50, 50}, Button::Left, t);
    Pump();
    EXPECT_EQ(Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (std::vector<Seen>{{"W", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50)},
                                 {"W", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 50)},
                                 {"W", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50)},
                                 {"W", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 50)}}));
}

TEST_F(InputTest, KeysGoToTheFocusElseTheActiveWindowElseWhereTheyArrived) {
    // Made without WS_VISIBLE, so the frame stays the active window and Other only serves as the
    // place where the keys arrive.
    HWND other = MakeRecorder("Other", RECT{0, 0, 10, 10}, nullptr, WS_POPUP);
    SetFocus(inner);
    EXPECT_EQ(zp::input::KeyTarget(other), inner);
    // Clears the focus but leaves the frame active, which brings the second choice into play.
    SetFocus(nullptr);
    EXPECT_EQ(zp::input::KeyTarget(other), frame);
    zp::Core::Get().SetForeground(nullptr);  // another program in front
    EXPECT_EQ(zp::input::KeyTarget(other), other);
    DestroyWindow(other);
    // With no focus and no active window the fallback is the window passed in, but a destroyed one
    // must give null and not its old handle.
    EXPECT_EQ(zp::input::KeyTarget(other), nullptr);
}

TEST_F(InputTest, AMoveByTheWindowSystemTakesTheChildrenAlongAndSparesAMinimisedWindow) {
    RECT before, paneBefore;
    GetWindowRect(frame, &before);
    // paneBefore and paneAfter hold the rectangle of Deep, a child of a child, so the checks show
    // that the move reaches below the first level.
    GetWindowRect(deep, &paneBefore);
    // The point is the new top left corner on the screen: from {40, 30} the frame goes to {55,
    // 10}.
    zp::input::Moved(frame, POINT{before.left + 15, before.top - 20});
    RECT after, paneAfter;
    GetWindowRect(frame, &after);
    GetWindowRect(deep, &paneAfter);
    EXPECT_EQ(after.left - before.left, 15);
    EXPECT_EQ(after.bottom - before.bottom, -20);
    EXPECT_EQ(paneAfter.left - paneBefore.left, 15);
    EXPECT_EQ(paneAfter.top - paneBefore.top, -20);
    // Restoring puts it where it was moved to.
    ShowWindow(frame, SW_MINIMIZE);
    // A position reported while minimised must be ignored. If it were taken, the restore below
    // would put the frame at {0, 0} and not back at {55, 10}.
    zp::input::Moved(frame, POINT{0, 0});
    ShowWindow(frame, SW_RESTORE);
    RECT restored;
    GetWindowRect(frame, &restored);
    EXPECT_EQ(restored.left, after.left);
    EXPECT_EQ(restored.top, after.top);
}

}  // namespace
}  // namespace core_test
