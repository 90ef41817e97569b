// The Caps Lock pause modes as the tick meets them: before the gates, able
// to end the tick while the key is held down.
#include "app/app.h"
#include "engine_fixture.h"

namespace {

// Checks how the tick turns the state of Caps Lock into running, the program's run state. The
// fixture puts A in front with the pointer over it and B beside it, so moving the pointer to
// 600,200 brings B forward only if the tick gets past its gates. Each test sets StopMode and the
// key, runs ticks, then reads running and the logged focus changes. The key has two separate
// states, held down and switched on, and the tests vary both.
class CapsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        b = Add({500, 100, 800, 400}, "B");
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        Desk().SetCursor(200, 200);
    }
    void Caps(bool down, bool on) { Desk().SetKey(VK_CAPITAL, down, on); }
    HWND a = nullptr, b = nullptr;
};

struct CapsRow {
    const char* name;
    LONG stopMode;
    bool capsOn;
    // In modes 2 and above it starts opposite to the expected result, so only the key can have
    // changed it. In the lower modes the two agree, as the key must change nothing.
    LONG runningBefore;
    bool runningAfter;
};

class CapsModeTest : public CapsTest, public testing::WithParamInterface<CapsRow> {};

TEST_P(CapsModeTest, TheKeyDecidesTheRunStateInModesTwoAndThree) {
    const CapsRow& row = GetParam();
    cfg.StopMode = row.stopMode;
    running = row.runningBefore;
    Caps(false, row.capsOn);
    Tick();
    EXPECT_EQ(running != 0, row.runningAfter);
    EXPECT_EQ(Count(sim::Event::Beep), 0u) << "the key switches silently";
    // The gates see the new state on the same tick.
    Desk().ClearLog();
    // The pointer moves from A onto B, so a focus change appears just when the program is running.
    MoveTick(600, 200);
    EXPECT_EQ(Foregrounds().size(), row.runningAfter ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Caps, CapsModeTest,
                         testing::Values(CapsRow{"mode 2 on pauses", 2, true, 1, false},
                                         CapsRow{"mode 2 off runs", 2, false, 0, true},
                                         CapsRow{"mode 3 on runs", 3, true, 0, true},
                                         CapsRow{"mode 3 off pauses", 3, false, 1, false},
                                         CapsRow{"mode above 3 acts as 3 on", 9, true, 0, true},
                                         CapsRow{"mode above 3 acts as 3 off", 9, false, 1, false},
                                         CapsRow{"mode 1 ignores the key", 1, true, 1, true},
                                         CapsRow{"mode 0 acts as 1", 0, true, 1, true},
                                         CapsRow{"negative mode acts as 1", -4, false, 0, false}),
                         RowName<CapsRow>);

class CapsHeldTest : public CapsTest, public testing::WithParamInterface<LONG> {};

// While the key is down its final state is not yet known, so running keeps its old value and no
// focus changes. Releasing it with the light on then pauses mode 2 and runs mode 3.
TEST_P(CapsHeldTest, TheKeyHeldDownEndsEveryTickUntilReleased) {
    cfg.StopMode = GetParam();
    Caps(true, true);
    // The pointer lands on a new spot over B each time, so a tick that went further would have
    // something to act on.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(MoveTick(600, 200 + i), DefWindowProcA(hwndMain, WM_TIMER, 0, 0));
    }
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(running, 1);
    EXPECT_EQ(lastCaps, 2);
    EXPECT_EQ(lastPt.x, 0) << "the tick never reached the pointer";

    Caps(false, true);  // released, on
    Tick();
    EXPECT_EQ(running != 0, GetParam() == 3);
}

INSTANTIATE_TEST_SUITE_P(Caps, CapsHeldTest, testing::Values(2, 3));

TEST_F(CapsTest, TheKeyHeldDownInModeOneIsNoConcern) {
    cfg.StopMode = 1;
    Caps(true, true);
    MoveTick(600, 200);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

TEST_F(CapsTest, ARightClickToggleHoldsUntilTheKeyChanges) {
    cfg.StopMode = 3;
    Caps(false, true);
    Tick();
    ASSERT_EQ(running, 1);
    TogglePause(hwndMain);
    ASSERT_EQ(running, 0);
    // Several ticks with the key still on, because the toggle must outlast more than the next one.
    for (int i = 0; i < 5; i++) MoveTick(600, 200 + i);
    EXPECT_EQ(running, 0) << "the unchanged key does not undo the toggle";
    EXPECT_TRUE(Foregrounds().empty());

    // Off also means paused in mode 3, so running stays 0. This step only gives the key a change,
    // so that switching it on again counts as new.
    Caps(false, false);
    Tick();
    EXPECT_EQ(running, 0);
    Caps(false, true);
    Tick();
    EXPECT_EQ(running, 1) << "the key decides again once it changes";
}

}  // namespace
