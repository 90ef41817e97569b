// Delayed activation: armed by the downward walk, counted down one poll
// interval per tick, re-armed, cancelled, frozen, and completing anyway.
#include <climits>

#include "engine_fixture.h"

namespace {

// A in front, B beside it, C further along; moving onto B or C arms.
class DelayTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        c = Add({500, 450, 800, 700}, "C");
        b = Add({500, 100, 800, 400}, "B");
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        cfg.chienflag = 1;
        cfg.chientime = 1000;
        cfg.timer = 400;
        MoveTick(200, 200);
        Desk().ClearLog();
    }
    HWND a = nullptr, b = nullptr, c = nullptr;
};

struct CountRow {
    const char* name;
    LONG chientime;
    LONG timer;
    int tick;  // the tick after arming on which the target is handled
};

class CountTest : public DelayTest, public testing::WithParamInterface<CountRow> {};

TEST_P(CountTest, TheTargetIsHandledOnTheTickTheCountdownRunsOut) {
    cfg.chientime = GetParam().chientime;
    cfg.timer = GetParam().timer;
    MoveTick(600, 200);
    EXPECT_EQ(countdown, GetParam().chientime);
    for (int i = 1; i < GetParam().tick; i++) {
        Tick();
        ASSERT_TRUE(Foregrounds().empty()) << "handled early, on tick " << i;
    }
    Tick();
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
    EXPECT_EQ(lastUnder, nullptr);
    Ticks(5);
    EXPECT_EQ(Foregrounds().size(), 1u) << "handled once";
}

INSTANTIATE_TEST_SUITE_P(Delay, CountTest,
                         testing::Values(CountRow{"1000 over 400", 1000, 400, 3},
                                         CountRow{"400 over 400", 400, 400, 1},
                                         CountRow{"401 over 400", 401, 400, 2},
                                         CountRow{"800 over 400", 800, 400, 2},
                                         CountRow{"shorter than a tick", 100, 400, 1},
                                         CountRow{"100 over 100", 100, 100, 1},
                                         CountRow{"longest", INT32_MAX, INT32_MAX, 1}),
                         RowName<CountRow>);

TEST_F(DelayTest, TheCountdownTakesOffOneIntervalPerTick) {
    MoveTick(600, 200);
    EXPECT_EQ(countdown, 1000);
    Tick();
    EXPECT_EQ(countdown, 600);
    Tick();
    EXPECT_EQ(countdown, 200);
    Tick();
    EXPECT_EQ(countdown, -200);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

TEST_F(DelayTest, ASecondTargetReplacesTheFirstWithAFreshCountdown) {
    MoveTick(600, 200);  // B armed: 1000
    Tick();              // 600
    MoveTick(600, 500);  // 200 after this tick's countdown, then C armed afresh
    EXPECT_EQ(pendingTarget, c);
    EXPECT_EQ(countdown, 1000);
    Ticks(2);
    EXPECT_TRUE(Foregrounds().empty());
    Tick();
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{c});
}

TEST_F(DelayTest, BackInsideTheForegroundWindowCancels) {
    MoveTick(600, 200);
    MoveTick(300, 300);  // inside A
    EXPECT_EQ(countdown, 0);
    Ticks(10);
    EXPECT_TRUE(Foregrounds().empty());
}

TEST_F(DelayTest, BackOnlyIntoTheMarginDoesNotCancel) {
    cfg.EsSize = 10;
    cfg.chientime = 800;
    MoveTick(600, 200);
    MoveTick(405, 200);  // in A's margin
    EXPECT_TRUE(Foregrounds().empty());
    Tick();
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

TEST_F(DelayTest, CompletesWhilePausedAndWhereverThePointerIsThen) {
    cfg.chientime = 800;
    MoveTick(600, 200);
    running = 0;
    Desk().SetCursor(300, 300);  // over A; the tick never looks while paused
    Ticks(2);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

// A delay of 0 means no delay: the target is handled by the tick that finds
// it, as with the delay off; a negative one from a damaged store likewise.
TEST_F(DelayTest, ADelayOfZeroActsAtOnce) {
    int y = 200;
    for (LONG delay : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(delay);
        Desk().Raise(a);
        Desk().SetForeground(a);
        lastUnder = a;
        cfg.chientime = delay;
        Desk().ClearLog();
        MoveTick(600, y++);
        EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
        EXPECT_EQ(countdown, 0) << "nothing armed";
    }
}

TEST_F(DelayTest, TheTargetIsHandledByTheStateItHadWhenArmed) {
    cfg.IconMode = 4;
    Desk().Minimize(b, true);
    MoveTick(600, 200);
    EXPECT_EQ(pendingNotIconic, 0);
    Desk().Minimize(b, false);
    Ticks(3);
    EXPECT_EQ(Count(sim::Event::Show), 1u) << "the icon action, though restored meanwhile";
    EXPECT_TRUE(Foregrounds().empty());

    Desk().SetForeground(a);
    MoveTick(200, 200);
    MoveTick(600, 210);
    EXPECT_EQ(pendingNotIconic, 1);
    Desk().Minimize(b, true);
    Desk().ClearLog();
    Ticks(3);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b}) << "activated, though minimised meanwhile";
    EXPECT_EQ(Count(sim::Event::Show), 0u);
}

TEST_F(DelayTest, ClearingTheFlagFreezesTheCountdown) {
    MoveTick(600, 200);
    cfg.chienflag = 0;
    Ticks(10);
    MoveTick(300, 300);  // inside A: no cancelling either while the flag is off
    EXPECT_EQ(countdown, 1000);
    EXPECT_TRUE(Foregrounds().empty());
    cfg.chienflag = 1;
    Ticks(3);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

TEST_F(DelayTest, TheExclusionListIsConsultedWhenTheCountdownRunsOut) {
    MoveTick(600, 200);
    SetPatterns({"B"}, 1);
    Ticks(3);
    EXPECT_TRUE(Foregrounds().empty());
}

TEST_F(DelayTest, AWindowThatHasGoneIsHandledWithoutHarm) {
    MoveTick(600, 200);
    Desk().Close(b);
    Ticks(3);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(countdown, -200);
}

// An interval from a damaged store must not overflow the countdown.
TEST_F(DelayTest, ACountdownAtTheEndsOfTheRange) {
    MoveTick(600, 200);
    countdown = INT32_MAX;
    cfg.timer = INT32_MIN;
    Tick();
    EXPECT_EQ(countdown, INT32_MAX);
    EXPECT_TRUE(Foregrounds().empty());
    cfg.timer = INT32_MAX;
    Tick();
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

}  // namespace
