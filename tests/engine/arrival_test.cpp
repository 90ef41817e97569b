// sokuji: the pointer's arrival on another window evaluated as the move
// happens, and the activation delay counted in milliseconds.
#include "engine_fixture.h"

namespace {

// A in front, B and C beside it; the program's tick at 400 ms.
class ArrivalTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        c = Add({500, 450, 800, 700}, "C");
        b = Add({500, 100, 800, 400}, "B");
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        cfg.sokuji = 1;
        StartArrivalHook();
        Move(200, 200);
        Desk().ClearLog();
    }
    // The user moves the pointer and the program's loop looks at once.
    void Move(int x, int y) {
        Desk().SetCursor(x, y);
        Desk().Advance(0);
    }
    HWND a = nullptr, b = nullptr, c = nullptr;
};

TEST_F(ArrivalTest, AnArrivalIsEvaluatedBeforeTheNextTick) {
    ASSERT_NE(arrivalHook, nullptr);
    Move(600, 200);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
    Desk().Advance(400);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b}) << "the tick finds nothing more to do";
}

TEST_F(ArrivalTest, WithoutTheSettingTheArrivalWaitsForTheTick) {
    StopArrivalHook();
    cfg.sokuji = 0;
    StartArrivalHook();
    EXPECT_EQ(arrivalHook, nullptr);
    Move(600, 200);
    Desk().Advance(399);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().Advance(1);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

// A sweep over a row of windows: each window entered is evaluated once, on
// entry; the moves within it are left to the ticks.
TEST_F(ArrivalTest, ASweepEvaluatesOncePerWindowEntered) {
    std::vector<HWND> row;
    for (int i = 0; i < 6; i++) row.push_back(Add({100 + 50 * i, 500, 150 + 50 * i, 600}));
    Desk().SetForeground(row[0]);
    Move(110, 550);
    Desk().ClearLog();
    // An evaluation takes lastPt to where the pointer is: only the entry
    // points of the windows may show there.
    std::vector<LONG> evaluatedAt;
    for (int x = 111; x < 400; x += 3) {
        Desk().SetCursor(x, 550);
        Desk().Advance(0);
        if (lastPt.x == x) evaluatedAt.push_back(x);
    }
    // Each the first point past the edge of the window in front, which
    // counts as inside it.
    EXPECT_EQ(evaluatedAt, (std::vector<LONG>{153, 201, 252, 303, 351}));
    EXPECT_EQ(Foregrounds(), std::vector<HWND>(row.begin() + 1, row.end()));
}

// Through the margin: nothing while the pointer is in it, the arrival as it
// leaves it; and back inside the window in front is evaluated (it cancels).
TEST_F(ArrivalTest, TheMarginIsCrossedBeforeTheArrival) {
    cfg.EsSize = 10;
    std::vector<LONG> evaluatedAt;
    for (int x = 395; x <= 420; x++) {
        Desk().SetCursor(x, 200);
        Desk().Advance(0);
        if (lastPt.x == x) evaluatedAt.push_back(x);
        if (x < 411) {
            EXPECT_TRUE(Foregrounds().empty()) << "in the margin, at x " << x;
        }
    }
    EXPECT_EQ(evaluatedAt, std::vector<LONG>{411});
    EXPECT_TRUE(Foregrounds().empty()) << "no window there";
    Move(405, 200);
    Move(399, 200);
    EXPECT_EQ(lastPt.x, 399);
}

TEST_F(ArrivalTest, NoEvaluationWhileTheDelayIsPendingForTheWindowUnderThePointer) {
    cfg.chienflag = 1;
    cfg.chientime = 1000;
    Move(600, 200);
    EXPECT_EQ(pendingTarget, b);
    for (int i = 1; i < 10; i++) {
        Desk().SetCursor(600 + i, 200 + i);
        Desk().Advance(100);
        ASSERT_EQ(countdown, 1000) << "re-armed, " << i * 100 << " ms on";
    }
    Desk().Advance(99);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().Advance(1);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

struct MsRow {
    const char* name;
    LONG chientime;
    LONG timer;
};

class DelayMsTest : public ArrivalTest, public testing::WithParamInterface<MsRow> {};

TEST_P(DelayMsTest, TheTargetIsHandledChientimeMillisecondsAfterArming) {
    cfg.chienflag = 1;
    cfg.chientime = GetParam().chientime;
    cfg.timer = GetParam().timer;
    Desk().Advance(130);  // out of step with the tick
    Move(600, 200);
    Desk().Advance(uint64_t(GetParam().chientime) - 1);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().Advance(1);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
    EXPECT_EQ(delayTimer, 0u);
    Desk().Advance(2000);
    EXPECT_EQ(Foregrounds().size(), 1u) << "handled once";
}

INSTANTIATE_TEST_SUITE_P(Arrival, DelayMsTest,
                         testing::Values(MsRow{"1000 at a 400 tick", 1000, 400},
                                         MsRow{"shorter than a tick", 250, 400},
                                         MsRow{"just over a tick", 401, 400},
                                         MsRow{"the shortest timer", 10, 400}),
                         RowName<MsRow>);

TEST_F(ArrivalTest, BackInsideTheForegroundWindowCancelsTheDelay) {
    cfg.chienflag = 1;
    cfg.chientime = 500;
    Move(600, 200);
    Desk().Advance(100);
    Move(300, 300);
    EXPECT_EQ(countdown, 0);
    EXPECT_EQ(delayTimer, 0u);
    Desk().Advance(2000);
    EXPECT_TRUE(Foregrounds().empty());
}

TEST_F(ArrivalTest, ASecondTargetRestartsTheDelayFromItsArrival) {
    cfg.chienflag = 1;
    cfg.chientime = 500;
    Move(600, 200);
    Desk().Advance(300);
    Move(600, 500);  // onto C
    Desk().Advance(499);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().Advance(1);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{c});
}

TEST_F(ArrivalTest, ClearingTheFlagFreezesTheDelayUntilItIsSetAgain) {
    cfg.chienflag = 1;
    cfg.chientime = 500;
    Move(600, 200);
    cfg.chienflag = 0;
    Desk().Advance(2000);
    EXPECT_TRUE(Foregrounds().empty());
    cfg.chienflag = 1;
    Desk().Advance(400);  // the next tick starts the delay's timer again
    Desk().Advance(499);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().Advance(1);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

// The gates hold for the hook as for the tick: nothing is evaluated, and
// the tick after them sees the move.
TEST_F(ArrivalTest, PausedOrWithTheButtonDownTheHookLeavesTheMoveToTheTick) {
    running = 0;
    Move(600, 200);
    EXPECT_EQ(lastPt.x, 200);
    running = 1;
    Desk().SetKey(VK_LBUTTON, true);
    Move(600, 500);
    EXPECT_EQ(lastPt.x, 200);
    Desk().SetKey(VK_LBUTTON, false);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().Advance(400);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{c});
}

// The hold key holds the hook and the delay's own timer as it holds the
// tick: nothing lands while it is down, and the first tick after its release
// takes the move up (and starts the delay's wait again).
TEST_F(ArrivalTest, TheHoldKeyHoldsTheArrivalAndTheDelayAsItHoldsTheTick) {
    cfg.HoldKey = 1;
    Desk().SetAsyncKey(VK_SHIFT, true);
    Move(600, 200);
    EXPECT_EQ(lastPt.x, 200) << "evaluated while the key was held";
    Desk().Advance(1200);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().SetAsyncKey(VK_SHIFT, false);
    Desk().Advance(400);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});

    cfg.chienflag = 1;
    cfg.chientime = 500;
    Desk().ClearLog();
    Move(600, 500);  // onto C: armed
    Desk().SetAsyncKey(VK_SHIFT, true);
    Desk().Advance(2000);
    EXPECT_TRUE(Foregrounds().empty()) << "the delay ran out while the key was held";
    Desk().SetAsyncKey(VK_SHIFT, false);
    Desk().Advance(400);  // the next tick starts the wait again
    Desk().Advance(499);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().Advance(1);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{c});
}

// Caps Lock switched on (pause while on) just before the move: the tick
// that takes the key in pauses first, so the hook leaves the move to it.
TEST_F(ArrivalTest, ACapsLockChangeNoTickHasSeenLeavesTheMoveToTheTick) {
    cfg.StopMode = 2;
    Desk().SetKey(VK_CAPITAL, false, false);
    Desk().Advance(400);
    Desk().SetKey(VK_CAPITAL, false, true);
    Move(600, 200);
    EXPECT_EQ(lastPt.x, 200);
    Desk().Advance(400);
    EXPECT_EQ(running, 0);
    EXPECT_TRUE(Foregrounds().empty());
}

// A window that comes up under the resting pointer is no move: it waits
// for the pointer to move, as at a tick, and that move is an arrival.
TEST_F(ArrivalTest, AWindowAppearingUnderTheRestingPointerWaitsForAMove) {
    Move(900, 150);  // over no window
    HWND d = Add({850, 100, 950, 200}, "D");
    Desk().Advance(0);
    Desk().Advance(800);
    EXPECT_TRUE(Foregrounds().empty());
    Move(901, 150);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{d});
}

// The glide moves the pointer by SetCursorPos, which calls no hook: what
// follows it is the ticks' as before.
TEST_F(ArrivalTest, TheGlideAfterARestoreIsNoArrival) {
    cfg.IconMode = 4;
    cfg.MouseRun = 1;
    cfg.MouseRunPos = 1;
    Desk().Minimize(b, true);
    Move(600, 200);
    EXPECT_EQ(Count(sim::Event::Show), 1u);
    POINT end = LastCursorSet();
    EXPECT_EQ(lastPt.x, 600) << "the glide's end is not evaluated by the hook";
    Desk().Advance(400);
    EXPECT_EQ(lastPt.x, end.x) << "the next tick sees it";
}

}  // namespace
