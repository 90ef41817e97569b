// Run state: the control messages, the tray callback, the right-click toggle
// and the Caps Lock pause modes.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/appstate.h"
#include "app/control.h"
#include "settings/cfg.h"
#include "tests/support/program_fixture.h"

namespace {

// These tests drive a started program on a simulated desktop, through window messages or by
// calling TogglePause and TrackCapsLock directly. They then compare the global running with the
// icon in up to three places: hIconCurrent, the window class and the tray. SetUp empties the event
// log last, so beep counts and empty-log checks see only what the test itself caused. Several
// tests write running, lastCaps or cfg.StopMode directly to reach a starting point without going
// through the code under test.
class RunStateTest : public ProgramTest {
  protected:
    void SetUp() override {
        AddTaskbar();
        StartProgram();
        desk.ClearLog();
    }
    HICON ClassIcon() { return HICON(uintptr_t(GetClassLongA(hwndMain, GCL_HICON))); }
    // Gives null when there is no tray icon, so that a comparison fails instead of the helper
    // dereferencing null.
    HICON TrayIconNow() { return desk.TrayIcon() ? desk.TrayIcon()->hIcon : nullptr; }
    size_t Beeps() { return desk.Log(sim::Event::Beep).size(); }
};

TEST_F(RunStateTest, IdentifyAnswersTheReplyWhateverItsParameters) {
    // The guard value is among the parameters to show that what CM_SETSTATE needs has no effect on
    // this message.
    for (LPARAM lp : {LPARAM(0), LPARAM(-1), LPARAM(CM_SETSTATE_GUARD)}) {
        EXPECT_EQ(SendMessageA(hwndMain, CM_IDENTIFY, WPARAM(lp), lp), CM_IDENT_REPLY);
    }
    EXPECT_EQ(running, 1);
    EXPECT_TRUE(desk.Log().empty());
}

TEST_F(RunStateTest, SetStateWithTheGuardSwitchesSilentlyAndAnswersOne) {
    // Both states are requested twice, since asking for the state already held must also answer 1.
    // The 5 shows that a nonzero wParam is reduced to 1 and not stored as it is.
    struct Row {
        WPARAM wParam;
        LONG running;
    } rows[] = {{0, 0}, {0, 0}, {5, 1}, {5, 1}, {1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wParam);
        EXPECT_EQ(SendMessageA(hwndMain, CM_SETSTATE, r.wParam, CM_SETSTATE_GUARD), 1);
        EXPECT_EQ(running, r.running);
        EXPECT_EQ(SendMessageA(hwndMain, CM_GETSTATE, 0, 0), r.running);
        HICON want = r.running ? hIconActive : hIconPaused;
        EXPECT_EQ(hIconCurrent, want);
        EXPECT_EQ(ClassIcon(), want);
        EXPECT_EQ(TrayIconNow(), want);
    }
    EXPECT_EQ(Beeps(), 0u);
}

TEST_F(RunStateTest, SetStateWithAWrongGuardChangesNothing) {
    // Paused first, so that a wrongly accepted request for 1 would show as a change.
    SendMessageA(hwndMain, CM_SETSTATE, 0, CM_SETSTATE_GUARD);
    desk.ClearLog();
    // The last value has the guard in its low 32 bits and bit 32 set, so a comparison cut to 32
    // bits would accept it.
    for (LPARAM bad : {LPARAM(0), LPARAM(CM_SETSTATE_GUARD + 1), LPARAM(-1),
                       LPARAM((int64_t(1) << 32) | CM_SETSTATE_GUARD)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SendMessageA(hwndMain, CM_SETSTATE, 1, bad), 0);
        EXPECT_EQ(running, 0);
        EXPECT_EQ(ClassIcon(), hIconPaused);
        EXPECT_EQ(TrayIconNow(), hIconPaused);
    }
    EXPECT_TRUE(desk.Log().empty());
}

TEST_F(RunStateTest, GetStateIsZeroOrOneEvenForARawCapsValue) {
    // Written directly, because CM_SETSTATE would store 1. The reply must be 1 and not 7.
    running = 7;
    EXPECT_EQ(SendMessageA(hwndMain, CM_GETSTATE, 0, 0), 1);
    running = 0;
    EXPECT_EQ(SendMessageA(hwndMain, CM_GETSTATE, 0, 0), 0);
}

// bannerShown is the window's visibility before the mouse event. shows and toggles are the
// expected effects: the window becoming visible, and running going from 1 to 0 with one beep.
struct TrayRow {
    const char* name;
    bool bannerShown;
    UINT mouse;
    bool shows;
    bool toggles;
};

// Windows sends a double-click message between two releases, so acting on it as well would handle
// one gesture too often.
TEST_F(RunStateTest, TrayCallbackActsOnlyOnReleasesWhileTheBannerIsHidden) {
    const TrayRow rows[] = {
        {"move", false, WM_MOUSEMOVE, false, false},
        {"left release shows", false, WM_LBUTTONUP, true, false},
        {"right release toggles", false, WM_RBUTTONUP, false, true},
        {"left press", false, WM_LBUTTONDOWN, false, false},
        {"right press", false, WM_RBUTTONDOWN, false, false},
        {"left double-click", false, WM_LBUTTONDBLCLK, false, false},
        {"right double-click", false, WM_RBUTTONDBLCLK, false, false},
        {"left release, banner shown", true, WM_LBUTTONUP, false, false},
        {"right release, banner shown", true, WM_RBUTTONUP, false, false},
    };
    for (const TrayRow& r : rows) {
        SCOPED_TRACE(r.name);
        ShowWindow(hwndMain, r.bannerShown ? SW_SHOWNORMAL : SW_HIDE);
        // Reset for each row, so a toggle has to end at 0 whatever the row before it did.
        running = 1;
        desk.ClearLog();
        desk.TrayMouse(r.mouse);
        // Whatever TrayMouse left in the queue must be dispatched before the checks can see its
        // effect.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        EXPECT_EQ(IsWindowVisible(hwndMain) != 0, r.bannerShown || r.shows);
        EXPECT_EQ(running, r.toggles ? 0 : 1);
        EXPECT_EQ(Beeps(), r.toggles ? 1u : 0u);
    }
}

TEST_F(RunStateTest, RightReleaseOnTheTrayIconTogglesWithABeepEachTime) {
    // The program starts running, so three toggles give 0, 1, 0. SendMessageA delivers each one
    // directly, with no queue to drain.
    for (LONG want : {0, 1, 0}) {
        SendMessageA(hwndMain, CM_TRAYICON, 0, WM_RBUTTONUP);
        EXPECT_EQ(running, want);
        EXPECT_EQ(TrayIconNow(), want ? hIconActive : hIconPaused);
    }
    auto beeps = desk.Log(sim::Event::Beep);
    ASSERT_EQ(beeps.size(), 3u);
    EXPECT_EQ(beeps[0].a, 0u);
}

TEST_F(RunStateTest, MinimisedVisibleWindowIsMinimisedAgainAtAStateChange) {
    // Minimised while another program is in front, the window stays shown.
    ShowWindow(hwndMain, SW_SHOWNORMAL);
    desk.SetForeground(AddWindow("Other", RECT{300, 300, 500, 500}));
    ShowWindow(hwndMain, SW_SHOWMINNOACTIVE);
    // Without this starting point the checks after the state change would prove nothing.
    ASSERT_TRUE(IsIconic(hwndMain));
    ASSERT_TRUE(IsWindowVisible(hwndMain));
    SendMessageA(hwndMain, CM_SETSTATE, 0, CM_SETSTATE_GUARD);
    EXPECT_TRUE(IsIconic(hwndMain));
    EXPECT_TRUE(IsWindowVisible(hwndMain));
    EXPECT_EQ(ClassIcon(), hIconPaused);

    // Hidden or restored, the window is left as it is.
    ShowWindow(hwndMain, SW_HIDE);
    // The requests in this test go 0, 1, 0, so each one is a real change of state.
    SendMessageA(hwndMain, CM_SETSTATE, 1, CM_SETSTATE_GUARD);
    EXPECT_FALSE(IsWindowVisible(hwndMain));
    // SW_SHOWNORMAL also undoes the minimising, so the window enters the last change visible and
    // restored.
    ShowWindow(hwndMain, SW_SHOWNORMAL);
    SendMessageA(hwndMain, CM_SETSTATE, 0, CM_SETSTATE_GUARD);
    EXPECT_FALSE(IsIconic(hwndMain));
    EXPECT_TRUE(IsWindowVisible(hwndMain));
}

// Caps Lock as GetKeyState reports it: toggled on sets the low bit, held
// down the sign bit.
struct CapsStep {
    bool down;
    bool on;
    // The expected answer of TrackCapsLock: FALSE while the key is held down, which ends the tick.
    // running is the state expected after the step.
    BOOL goesOn;
    LONG running;
};

struct CapsCase {
    const char* name;
    LONG stopMode;
    // Steps build on each other: running and lastCaps are reset per case, not per step.
    std::vector<CapsStep> steps;
};

// In the held-down case the key is already toggled on at the second step, yet running stays 1
// until the release at the fourth step makes it 0. A held key must therefore not use up the
// change.
TEST_F(RunStateTest, CapsLockDecidesOnlyWhenItsStateChanges) {
    const CapsCase cases[] = {
        {"mode 1 ignores the key", 1, {{false, true, TRUE, 1}, {false, false, TRUE, 1}}},
        {"mode 0 acts as 1", 0, {{false, true, TRUE, 1}}},
        {"mode 2 pauses while on",
         2,
         {{false, false, TRUE, 1}, {false, true, TRUE, 0}, {false, false, TRUE, 1}}},
        {"mode 3 pauses while off",
         3,
         {{false, false, TRUE, 0}, {false, true, TRUE, 1}, {false, false, TRUE, 0}}},
        {"mode 9 acts as 3", 9, {{false, false, TRUE, 0}, {false, true, TRUE, 1}}},
        {"held down ends the tick and waits",
         2,
         {{false, false, TRUE, 1},
          {true, true, FALSE, 1},
          {true, true, FALSE, 1},
          {false, true, TRUE, 0}}},
    };
    for (const CapsCase& c : cases) {
        SCOPED_TRACE(c.name);
        cfg.StopMode = c.stopMode;
        running = 1;
        // 2 is neither toggle state, so the first step of each case counts as a change. Mode 3
        // relies on this to pause at once with the key off.
        lastCaps = 2;
        int i = 0;
        for (const CapsStep& s : c.steps) {
            SCOPED_TRACE(i++);
            desk.SetKey(VK_CAPITAL, s.down, s.on);
            desk.ClearLog();
            EXPECT_EQ(TrackCapsLock(hwndMain), s.goesOn);
            EXPECT_EQ(running, s.running);
            EXPECT_EQ(hIconCurrent, running ? hIconActive : hIconPaused);
            // Pausing by Caps Lock is silent, unlike the right-click toggle.
            EXPECT_EQ(Beeps(), 0u);
        }
    }
}

// lastCaps is left as starting the program set it, so this covers a real first tick, not the
// forced one of the table above.
TEST_F(RunStateTest, StartingInModeTwoWithCapsLockOnPausesAtTheFirstTick) {
    cfg.StopMode = 2;
    desk.SetKey(VK_CAPITAL, false, true);
    EXPECT_TRUE(TrackCapsLock(hwndMain));
    EXPECT_EQ(running, 0);
    EXPECT_EQ(TrayIconNow(), hIconPaused);
    EXPECT_EQ(ClassIcon(), hIconPaused);
}

TEST_F(RunStateTest, ARightClickToggleHoldsUntilCapsLockNextChanges) {
    cfg.StopMode = 3;
    desk.SetKey(VK_CAPITAL, false, true);
    // This tick records the key as on. The three ticks after the toggle then see no change and
    // must leave the pause alone.
    TrackCapsLock(hwndMain);
    ASSERT_EQ(running, 1);
    TogglePause(hwndMain);
    ASSERT_EQ(running, 0);
    for (int tick = 0; tick < 3; ++tick) {
        TrackCapsLock(hwndMain);
        EXPECT_EQ(running, 0);
    }
    // Off means paused in mode 3 as well, so running stays 0 here; only the next switch to on ends
    // the pause.
    desk.SetKey(VK_CAPITAL, false, false);
    TrackCapsLock(hwndMain);
    EXPECT_EQ(running, 0);
    desk.SetKey(VK_CAPITAL, false, true);
    TrackCapsLock(hwndMain);
    EXPECT_EQ(running, 1);
}

// The two key states are set to disagree: in mode 2 the asynchronous one would pause the program,
// the thread's own leaves it running.
TEST_F(RunStateTest, TheThreadKeyStateDecidesNotTheAsyncOne) {
    cfg.StopMode = 2;
    desk.SetThreadKey(VK_CAPITAL, false, false);
    desk.SetAsyncKey(VK_CAPITAL, false, true);
    TrackCapsLock(hwndMain);
    EXPECT_EQ(running, 1);
}

}  // namespace
