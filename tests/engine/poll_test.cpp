// The poll tick: its gates, the movement and same-window tests, the filters,
// the edge margin, the owner in the way, and the walks that choose a target.
#include <climits>
#include <functional>

#include "engine_fixture.h"

namespace {

// Two windows side by side, A in front. Moving the pointer onto B is the
// plain case of a focus change.
class PollTest : public EngineTest {
  protected:
    // B is added first and so lies below A. The tick at (200, 200) records that position and
    // remembers A, which gives the tests a known start: a later move to (600, 200) is seen as
    // movement onto a different window.
    void SetUp() override {
        EngineTest::SetUp();
        b = Add({500, 100, 800, 400}, "B");
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        Desk().SetCursor(200, 200);
        Tick();  // the pointer seen at rest over the foreground window
        Desk().ClearLog();
    }

  public:
    HWND a = nullptr;
    HWND b = nullptr;
};

// ---- the gates -------------------------------------------------------------

struct GateRow {
    const char* name;
    // close shuts the gate and open undoes it, so one test can check both the blocked tick and the
    // one after it. The lambdas set program globals or simulated keys, hence the Desktop argument.
    void (*close)(sim::Desktop&);
    void (*open)(sim::Desktop&);
};

class GateTest : public PollTest, public testing::WithParamInterface<GateRow> {};

// The test plants values a completed tick would change. A tick past the gate would record (600,
// 200), replace lastUnder and clear startLatch; with the gate shut the values stay, which proves
// it is checked first.
TEST_P(GateTest, StopsTheTickBeforeThePointerIsRead) {
    lastUnder = a;
    startLatch = 1;
    GetParam().close(Desk());
    EXPECT_EQ(MoveTick(600, 200), 0);
    EXPECT_TRUE(Desk().Log().empty());
    EXPECT_EQ(lastPt.x, 200);
    EXPECT_EQ(lastPt.y, 200);
    EXPECT_EQ(lastUnder, a);
    EXPECT_EQ(startLatch, 1);

    // Opened again, the same pointer position is news to the tick.
    GetParam().open(Desk());
    // A tick without a move: had the blocked tick recorded (600, 200), this one would see the
    // pointer at rest and never reach B.
    Tick();
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
    EXPECT_EQ(lastPt.x, 600);
}

// The countdown runs ahead of the gates. The move arms B with 400, and the gated tick takes off
// 400, reaches 0 and brings B forward although the gate would stop a new target.
TEST_P(GateTest, LetsAPendingActivationComplete) {
    cfg.chienflag = 1;
    cfg.chientime = 400;
    cfg.timer = 400;
    MoveTick(600, 200);
    ASSERT_TRUE(Foregrounds().empty());
    ASSERT_EQ(pendingTarget, b);
    GetParam().close(Desk());
    Tick();
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

// The key states of the thread and of the hardware are set separately, and either one alone stops
// the tick. The first two rows use the program's own globals and ignore the desktop.
INSTANTIATE_TEST_SUITE_P(
    Poll, GateTest,
    testing::Values(GateRow{"paused", [](sim::Desktop&) { running = 0; },
                            [](sim::Desktop&) { running = 1; }},
                    GateRow{"setup launcher open", [](sim::Desktop&) { setupOpen = 1; },
                            [](sim::Desktop&) { setupOpen = 0; }},
                    GateRow{"left button down in the thread state",
                            [](sim::Desktop& d) { d.SetThreadKey(VK_LBUTTON, true); },
                            [](sim::Desktop& d) { d.SetThreadKey(VK_LBUTTON, false); }},
                    GateRow{"left button physically down",
                            [](sim::Desktop& d) { d.SetAsyncKey(VK_LBUTTON, true); },
                            [](sim::Desktop& d) { d.SetAsyncKey(VK_LBUTTON, false); }}),
    RowName<GateRow>);

// ---- movement and the same window ------------------------------------------

TEST_F(PollTest, PointerAtRestDoesNothingHoweverLong) {
    MoveTick(600, 200);
    ASSERT_EQ(Foregrounds(), std::vector<HWND>{b});
    Desk().ClearLog();
    lastUnder = a;  // a stale memory must survive the resting ticks untouched
    // A move outside the taskbar would clear this latch, so its value shows whether a tick got
    // past the movement test.
    startLatch = 1;
    Ticks(200);
    EXPECT_TRUE(Desk().Log().empty());
    EXPECT_EQ(lastUnder, a);
    EXPECT_EQ(startLatch, 1);
}

// Built on EngineTest, since PollTest's own tick would already have recorded (200, 200). Here the
// last position still equals (0, 0), so ten ticks at the origin count as rest and corner is not
// even remembered; one pixel of movement is enough to take it.
TEST_F(EngineTest, StartingWithThePointerAtTheOriginSeesNoMovement) {
    HWND corner = Add({0, 0, 300, 300}, "corner");
    HWND front = Add({200, 200, 600, 600}, "front");
    Desk().SetForeground(front);
    Desk().SetCursor(0, 0);
    Ticks(10);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(lastUnder, nullptr);
    MoveTick(1, 1);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{corner});
}

TEST_F(PollTest, MovingWithinTheSameWindowEndsAtTheSameWindowTest) {
    // B is given as remembered though A is in front. B would be a good target, so the lack of an
    // activation comes from the same-window test, which runs after the position is recorded and
    // the latch cleared.
    lastUnder = b;
    startLatch = 1;
    MoveTick(650, 250);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(lastPt.x, 650);
    EXPECT_EQ(lastPt.y, 250);
    EXPECT_EQ(lastUnder, b);
    EXPECT_EQ(startLatch, 0) << "a move outside the taskbar ends the visit to it";
}

// ---- the filters -----------------------------------------------------------

// Each row changes the scene so that moving onto B is turned away, or, for
// the near misses, is not.
struct FilterRow {
    const char* name;
    void (*setup)(PollTest&);
    bool turnedAway;
};

class FilterTest : public PollTest, public testing::WithParamInterface<FilterRow> {};

TEST_P(FilterTest, TurnsTheWindowUnderThePointerAway) {
    GetParam().setup(*this);
    Desk().ClearLog();
    MoveTick(600, 200);
    if (GetParam().turnedAway) {
        EXPECT_TRUE(Foregrounds().empty());
        // Here b is the handle that the row's setup may have replaced, so the check holds for the
        // rows that use ReplaceB too.
        EXPECT_EQ(lastUnder, b) << "a turned-away window is remembered";
    } else {
        EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
    }
}

// B is replaced by a window of the row's class and rectangle, which must
// hold (600, 200); the screen is 1024 x 768.
void ReplaceB(PollTest& t, const char* cls, RECT r) {
    t.Desk().Close(t.b);
    t.b = t.Add(r, "B", cls);
    // A new window arrives on top. It has to go below A again, where the downward walk from the
    // foreground window finds it.
    t.Desk().PlaceBelow(t.b, t.a);
}

// Adds a second window over the old A and points t.a at it. The title is empty, which does not
// match the TaskM the program starts with, so the class is what decides these rows.
void ForegroundOfClass(PollTest& t, const char* cls) {
    t.a = t.Add({100, 100, 400, 400}, "", cls);
    t.Desk().SetForeground(t.a);
}

// Names are compared whole and with letter case: "Shell_TrayWnd2", "shell_traywnd", "ComboLBoxEx"
// and "#3276" all get through. Such near misses guard against a prefix match or a comparison that
// ignores case.
INSTANTIATE_TEST_SUITE_P(
    Poll, FilterTest,
    testing::Values(
        FilterRow{"task switcher in front",
                  [](PollTest& t) { t.Desk().SetTitle(t.a, kTaskSwitcher); }, true},
        FilterRow{"title only beginning with the task switcher s",
                  [](PollTest& t) { t.Desk().SetTitle(t.a, std::string(kTaskSwitcher) + "2"); },
                  false},
        FilterRow{"empty TaskM and an untitled window in front",
                  [](PollTest& t) {
                      // An empty TaskM is still compared, not skipped, so it equals the empty
                      // title and the tick ends there. The next row keeps the title "A" and gets
                      // through.
                      cfg.TaskM[0] = '\0';
                      t.Desk().SetTitle(t.a, "");
                  },
                  true},
        FilterRow{"empty TaskM and a titled window in front",
                  [](PollTest&) { cfg.TaskM[0] = '\0'; }, false},
        FilterRow{"taskbar in front with the check on",
                  [](PollTest& t) {
                      cfg.taskbarflag = 1;
                      ForegroundOfClass(t, "Shell_TrayWnd");
                  },
                  true},
        FilterRow{"taskbar in front with the check off",
                  [](PollTest& t) { ForegroundOfClass(t, "Shell_TrayWnd"); }, false},
        FilterRow{"a class beginning with the taskbar s",
                  [](PollTest& t) {
                      cfg.taskbarflag = 1;
                      ForegroundOfClass(t, "Shell_TrayWnd2");
                  },
                  false},
        FilterRow{"taskbar class in another letter case",
                  [](PollTest& t) {
                      cfg.taskbarflag = 1;
                      ForegroundOfClass(t, "shell_traywnd");
                  },
                  false},
        FilterRow{"minimised window s title",
                  [](PollTest& t) {
                      ReplaceB(t, "#32772", {500, 100, 800, 400});
                  },
                  true},
        FilterRow{"menu",
                  [](PollTest& t) {
                      ReplaceB(t, "#32768", {500, 100, 800, 400});
                  },
                  true},
        FilterRow{"drop down list",
                  [](PollTest& t) {
                      ReplaceB(t, "ComboLBox", {500, 100, 800, 400});
                  },
                  true},
        FilterRow{"drop down list in another letter case",
                  [](PollTest& t) {
                      ReplaceB(t, "combolbox", {500, 100, 800, 400});
                  },
                  false},
        FilterRow{"longer class name",
                  [](PollTest& t) {
                      ReplaceB(t, "ComboLBoxEx", {500, 100, 800, 400});
                  },
                  false},
        FilterRow{"shorter class name",
                  [](PollTest& t) {
                      ReplaceB(t, "#3276", {500, 100, 800, 400});
                  },
                  false},
        FilterRow{"list view exactly as wide as the screen",
                  [](PollTest& t) {
                      // The width is 1024 - 0 = 1024, the screen's, so the list view is taken for
                      // the desktop; the height of 450 does not matter.
                      ReplaceB(t, "SysListView32", {0, 0, 1024, 450});
                  },
                  true},
        FilterRow{"list view exactly as tall as the screen",
                  [](PollTest& t) {
                      ReplaceB(t, "SysListView32", {500, 0, 800, 768});
                  },
                  true},
        FilterRow{"list view a pixel narrower than the screen",
                  [](PollTest& t) {
                      ReplaceB(t, "SysListView32", {0, 0, 1023, 450});
                  },
                  false},
        FilterRow{"list view a pixel shorter than the screen",
                  [](PollTest& t) {
                      ReplaceB(t, "SysListView32", {500, 0, 800, 767});
                  },
                  false},
        FilterRow{"list view wider than the screen",
                  [](PollTest& t) {
                      // 1024 - (-1) = 1025. The size must equal the screen's, so a wider list view
                      // is an ordinary window.
                      ReplaceB(t, "SysListView32", {-1, 0, 1024, 450});
                  },
                  false},
        FilterRow{"list view spanning the coordinate range",
                  [](PollTest& t) {
                      // INT32_MAX - INT32_MIN is 4294967295, which does not fit in 32 signed bits.
                      // The size test must get through this subtraction without wrapping and find
                      // no match.
                      ReplaceB(t, "SysListView32", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
                  },
                  false},
        FilterRow{"unowned dialog frame in front",
                  [](PollTest& t) { t.Desk().SetExStyle(t.a, WS_EX_DLGMODALFRAME | 0x100); }, true},
        FilterRow{"owned dialog frame in front",
                  [](PollTest& t) {
                      // The owner stands at (900, 600), clear of the pointer at (600, 200), so it
                      // is neither in the way nor a target. With an owner the dialog frame style
                      // no longer stops the tick.
                      HWND owner = t.Add({900, 600, 1000, 700}, "owner");
                      t.a = t.Add({100, 100, 400, 400}, "dialog", "#32770", WS_VISIBLE | WS_POPUP,
                                  WS_EX_DLGMODALFRAME, owner);
                      t.Desk().SetForeground(t.a);
                  },
                  false}),
    RowName<FilterRow>);

TEST_F(PollTest, ATurnedAwayWindowStaysTurnedAwayUntilThePointerHasLeftIt) {
    Desk().SetTitle(a, kTaskSwitcher);
    MoveTick(600, 200);
    ASSERT_TRUE(Foregrounds().empty());
    Desk().SetTitle(a, "A");  // the filter's reason has gone
    MoveTick(650, 250);
    EXPECT_TRUE(Foregrounds().empty()) << "still the same window under the pointer";
    // Leaving B for a spot with no window sets lastUnder to null, and that is what lets the next
    // move onto B be judged afresh.
    MoveTick(900, 600);  // over no window at all
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(lastUnder, nullptr);
    MoveTick(600, 200);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

// ---- the edge margin and the owner -----------------------------------------

// A in front at (100, 100, 400, 400), and behind it a window that fills the
// screen, so the walk finds a target wherever the margin lets it go on.
class MarginTest : public EngineTest {
  protected:
    // Added bottom first, so back lies under the other two and A ends up on top. The window named
    // other holds none of the table's points; it serves as a pending target that a test can tell
    // from back.
    void SetUp() override {
        EngineTest::SetUp();
        back = Add({0, 0, 1024, 768}, "back");
        other = Add({900, 700, 1000, 760}, "other");
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        cfg.EsSize = 10;
    }
    HWND back = nullptr;
    HWND other = nullptr;
    HWND a = nullptr;
};

// Inside takes in the rectangle with all four of its edges, InMargin the band of esSize pixels
// around it, and Beyond the rest, where the walk starts.
enum Where { Inside, InMargin, Beyond };

struct MarginRow {
    const char* name;
    LONG esSize;
    POINT pt;
    Where where;
};

class MarginRowTest : public MarginTest, public testing::WithParamInterface<MarginRow> {};

TEST_P(MarginRowTest, InsideOrInTheMarginFocusStays) {
    cfg.EsSize = GetParam().esSize;
    POINT pt = GetParam().pt;
    // Compared with the window found at the point, not with A: a Win32 rectangle leaves out its
    // right and bottom edges, so at (400, 250) the pointer counts as inside A while another window
    // may be the one under it.
    HWND under = WindowFromPoint(pt);
    MoveTick(pt.x, pt.y);
    switch (GetParam().where) {
        case Inside:
            EXPECT_TRUE(Foregrounds().empty());
            EXPECT_EQ(lastUnder, under);
            break;
        case InMargin:
            EXPECT_TRUE(Foregrounds().empty());
            EXPECT_EQ(lastUnder, nullptr) << "forgotten, to be evaluated again";
            break;
        case Beyond:
            EXPECT_EQ(Foregrounds(), std::vector<HWND>{back});
            EXPECT_EQ(lastUnder, nullptr);
            break;
    }
}

TEST_P(MarginRowTest, OnlyInsideTheWindowDropsAPendingActivation) {
    cfg.EsSize = GetParam().esSize;
    cfg.chienflag = 1;
    cfg.chientime = 10000;
    cfg.timer = 400;
    // The pending state is planted directly, and the tick first takes 400 off it, 5000 to 4600. In
    // the margin that is all that happens to it; inside A the countdown drops to 0, and beyond the
    // margin back replaces other with a fresh 10000.
    pendingTarget = other;
    pendingNotIconic = 1;
    countdown = 5000;
    POINT pt = GetParam().pt;
    MoveTick(pt.x, pt.y);
    EXPECT_TRUE(Foregrounds().empty());
    switch (GetParam().where) {
        case Inside:
            // A countdown of 0 means nothing is pending, whatever handle pendingTarget still
            // holds.
            EXPECT_EQ(countdown, 0);
            break;
        case InMargin:
            EXPECT_EQ(countdown, 4600);
            EXPECT_EQ(pendingTarget, other);
            break;
        case Beyond:
            EXPECT_EQ(countdown, 10000);
            EXPECT_EQ(pendingTarget, back);
            break;
    }
}

// With a margin of 10, A's reach grows to (90, 90, 410, 410) with the edges counted: 90 and 410
// are in the margin, 89 and 411 beyond. With 0 there is no band, so 400 is inside and 401 is
// already beyond.
INSTANTIATE_TEST_SUITE_P(
    Poll, MarginRowTest,
    testing::Values(MarginRow{"left edge", 10, {100, 250}, Inside},
                    MarginRow{"right edge", 10, {400, 250}, Inside},
                    MarginRow{"top edge", 10, {250, 100}, Inside},
                    MarginRow{"bottom edge", 10, {250, 400}, Inside},
                    MarginRow{"bottom right corner", 10, {400, 400}, Inside},
                    MarginRow{"left of the left edge", 10, {95, 250}, InMargin},
                    MarginRow{"right of the right edge", 10, {405, 250}, InMargin},
                    MarginRow{"above the top edge", 10, {250, 95}, InMargin},
                    MarginRow{"below the bottom edge", 10, {250, 405}, InMargin},
                    MarginRow{"outer corner of the margin", 10, {410, 410}, InMargin},
                    MarginRow{"outer left edge of the margin", 10, {90, 250}, InMargin},
                    MarginRow{"beyond the left margin", 10, {89, 250}, Beyond},
                    MarginRow{"beyond the right margin", 10, {411, 250}, Beyond},
                    MarginRow{"beyond the top margin", 10, {250, 89}, Beyond},
                    MarginRow{"beyond the bottom margin", 10, {250, 411}, Beyond},
                    MarginRow{"no margin right edge", 0, {400, 250}, Inside},
                    MarginRow{"no margin bottom edge", 0, {250, 400}, Inside},
                    MarginRow{"no margin a pixel right", 0, {401, 250}, Beyond},
                    MarginRow{"no margin a pixel left", 0, {99, 250}, Beyond}),
    RowName<MarginRow>);

TEST_F(MarginTest, TheMarginForgetsTheWindowSoTheNextMoveActivatesIt) {
    // (405, 250) is 5 pixels past A's right edge and already over back. If back were remembered
    // here, the same-window test would swallow the next move.
    MoveTick(405, 250);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(lastUnder, nullptr);
    MoveTick(420, 250);  // further out, still over the same window
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{back});
}

TEST_F(MarginTest, MarginsAndRectanglesAtTheEndsOfTheRange) {
    // 400 + INT32_MAX exceeds 32 bits; a wrapped sum would put the margin's edge at a negative
    // number and (1000, 700) beyond it.
    cfg.EsSize = INT32_MAX;
    MoveTick(1000, 700);
    EXPECT_TRUE(Foregrounds().empty()) << "the whole screen lies in the margin";
    EXPECT_EQ(lastUnder, nullptr);

    Desk().Close(a);
    // The margin is still INT32_MAX, so widening this rectangle leaves the 32-bit range on every
    // side. The point is inside the window itself, and that result wins: A is remembered, not
    // forgotten as in the margin.
    a = Add({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, "A");
    Desk().SetForeground(a);
    MoveTick(900, 600);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(lastUnder, a);
}

TEST_F(MarginTest, TheOwnerOfTheForegroundWindowIsInTheWay) {
    HWND owner = Add({50, 50, 600, 600}, "owner");
    HWND owned = Add({100, 100, 400, 400}, "owned", "#32770", WS_VISIBLE | WS_POPUP, 0, owner);
    Desk().SetForeground(owned);
    // (500, 500) lies past the dialog's margin, which ends at 410, but within the owner, which
    // reaches 600. The tick ends there and remembers the owner, so focus does not jump from a
    // dialog to the window it belongs to.
    MoveTick(500, 500);  // beyond the margin, inside the owner
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(lastUnder, owner);
    MoveTick(700, 700);  // beyond the owner too
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{back});
}

// ---- the walks -------------------------------------------------------------

// The z-order, top first: up, A (in front), down1, down2. All but A hold the
// pointer at (600, 300); up is the window under it.
class WalkTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        down2 = Add({450, 150, 750, 450}, "down2");
        down1 = Add({500, 200, 700, 400}, "down1");
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        // Added after A has been put in front, so it lies above A, where just the upward walk can
        // reach it.
        up = Add({550, 250, 650, 350}, "up");
    }

  public:
    HWND up = nullptr, a = nullptr, down1 = nullptr, down2 = nullptr;
};

struct WalkRow {
    const char* name;
    void (*setup)(WalkTest&);
    HWND WalkTest::*expected;  // null: nothing accepted
};

class WalkRowTest : public WalkTest, public testing::WithParamInterface<WalkRow> {};

TEST_P(WalkRowTest, TheFirstAcceptableWindowBelowWinsThenAbove) {
    GetParam().setup(*this);
    Desk().ClearLog();
    // In the plain case up is the window under the pointer, yet down1 is expected: the walk starts
    // at the foreground window and goes down, so the nearest acceptable window below A beats the
    // visible one above.
    HWND under = WindowFromPoint(POINT{600, 300});
    MoveTick(600, 300);
    if (GetParam().expected == nullptr) {
        EXPECT_TRUE(Foregrounds().empty());
        // When neither walk accepts a window, the one under the pointer stays remembered, so moves
        // within it do not start the walks again until the pointer has left it.
        EXPECT_EQ(lastUnder, under);
    } else {
        EXPECT_EQ(Foregrounds(), std::vector<HWND>{this->*GetParam().expected});
        EXPECT_EQ(lastUnder, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Poll, WalkRowTest,
    testing::Values(WalkRow{"below wins over above", [](WalkTest&) {}, &WalkTest::down1},
                    WalkRow{"hidden window skipped",
                            [](WalkTest& t) { t.Desk().SetStyle(t.down1, WS_OVERLAPPEDWINDOW); },
                            &WalkTest::down2},
                    WalkRow{
                        "disabled window skipped",
                        [](WalkTest& t) { t.Desk().SetStyle(t.down1, WS_VISIBLE | WS_DISABLED); },
                        &WalkTest::down2},
                    WalkRow{"nothing acceptable below so the window above",
                            [](WalkTest& t) {
                                // One window is refused for being hidden and the other for being
                                // disabled, so the downward walk runs out and the upward one gets
                                // its turn.
                                t.Desk().SetStyle(t.down1, WS_OVERLAPPEDWINDOW);
                                t.Desk().SetStyle(t.down2, WS_VISIBLE | WS_DISABLED);
                            },
                            &WalkTest::up},
                    WalkRow{"nothing acceptable anywhere",
                            [](WalkTest& t) {
                                t.Desk().SetStyle(t.down1, WS_OVERLAPPEDWINDOW);
                                t.Desk().SetStyle(t.down2, WS_OVERLAPPEDWINDOW);
                                t.Desk().SetStyle(t.up, WS_VISIBLE | WS_DISABLED);
                            },
                            nullptr},
                    WalkRow{"pointer on the right and bottom edges of the window below",
                            [](WalkTest& t) {
                                // (600, 300) becomes the bottom right corner of down1, which the
                                // walk counts as inside. down2 holds the point too, so a test that
                                // left the edges out would pick down2.
                                t.Desk().Move(t.down1, {400, 100, 600, 300});
                                t.Desk().Move(t.up, {0, 0, 10, 10});
                            },
                            &WalkTest::down1},
                    WalkRow{"a window that has gone is never accepted",
                            [](WalkTest& t) { t.Desk().Close(t.down1); }, &WalkTest::down2}),
    RowName<WalkRow>);

TEST_F(WalkTest, WithADelayOnlyTheDownwardWalkArms) {
    cfg.chienflag = 1;
    cfg.chientime = 800;
    cfg.timer = 400;
    MoveTick(600, 300);
    EXPECT_TRUE(Foregrounds().empty());
    // The downward walk's choice is armed, not the window under the pointer. It would come forward
    // once 800 has run down in steps of 400.
    EXPECT_EQ(pendingTarget, down1);
    EXPECT_EQ(countdown, 800);
    EXPECT_EQ(lastUnder, up) << "the window under the pointer stays remembered while armed";
}

TEST_F(WalkTest, TheUpwardWalkActsAtOnceEvenWithADelay) {
    cfg.chienflag = 1;
    cfg.chientime = 800;
    cfg.timer = 400;
    // Hiding both lower windows leaves the upward walk to find up. It skips the delay even with
    // chienflag set, so the countdown is not armed and stays 0.
    Desk().SetStyle(down1, WS_OVERLAPPEDWINDOW);
    Desk().SetStyle(down2, WS_OVERLAPPEDWINDOW);
    MoveTick(600, 300);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{up});
    EXPECT_EQ(countdown, 0);
}

// ---- minimised targets -----------------------------------------------------

// A minimised window behind A whose rectangle holds the pointer, with every
// sound on and its title on the exclusion list: neither applies to it.
struct IconRow {
    const char* name;
    LONG iconMode;
    LONG mouseRun;
    LONG mouseRunPos;
    bool foreground;
    // menuClick stands for the two posted messages, a caption press and a button release, and
    // foreground for the activation. They are separate flags because one action may have several
    // effects, as the system menu does.
    bool menuClick;
    bool restored;
    bool glides;
};

class IconTest : public PollTest, public testing::WithParamInterface<IconRow> {};

TEST_P(IconTest, MinimisedTargetsGetTheIconAction) {
    const IconRow& row = GetParam();
    cfg.IconMode = row.iconMode;
    cfg.MouseRun = row.mouseRun;
    cfg.MouseRunPos = row.mouseRunPos;
    // Sounds and the exclusion pattern are set up to be ignored. A normal B with this pattern
    // would be left alone, so the rows that bring it forward show that minimised targets bypass
    // the list.
    cfg.waveflag = 1;
    std::strcpy(cfg.wave, "/tmp/none.wav");
    cfg.beep = 1;
    SetPatterns({"B"}, 1);
    Desk().Minimize(b, true);
    MoveTick(600, 200);

    EXPECT_EQ(Foregrounds(), row.foreground ? std::vector<HWND>{b} : std::vector<HWND>{});
    std::vector<sim::Event> posted = Desk().Log(sim::Event::Posted);
    if (row.menuClick) {
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].hwnd, b);
        EXPECT_EQ(posted[0].msg, (UINT)WM_NCLBUTTONDOWN);
        EXPECT_EQ(posted[0].wParam, (WPARAM)HTCAPTION);
        // Both 16-bit halves hold 1, so the message carries the coordinates x = 1 and y = 1.
        EXPECT_EQ(posted[0].lParam, 0x10001);
        EXPECT_EQ(posted[1].hwnd, b);
        EXPECT_EQ(posted[1].msg, (UINT)WM_LBUTTONUP);
        EXPECT_EQ(posted[1].wParam, 0u);
        EXPECT_EQ(posted[1].lParam, 0x10001);
    } else {
        EXPECT_TRUE(posted.empty());
    }
    std::vector<sim::Event> shows = Desk().Log(sim::Event::Show);
    ASSERT_EQ(shows.size(), row.restored ? 1u : 0u);
    if (row.restored) {
        EXPECT_EQ(shows[0].a, (uint32_t)SW_SHOWNORMAL);
    }
    EXPECT_EQ(Count(sim::Event::CursorSet), row.glides ? 99u : 0u);
    EXPECT_EQ(Count(sim::Event::Mci), 0u);
    EXPECT_EQ(Count(sim::Event::Beep), 0u);
    // A minimised target counts as handled whatever the mode did, even nothing, so lastUnder is
    // null for all the rows.
    EXPECT_EQ(lastUnder, nullptr);
}

// Modes 0 and 5 act like mode 1 and do nothing. A glide needs mode 4, MouseRun set and a known
// MouseRunPos: position 3 restores the window but leaves the pointer.
INSTANTIATE_TEST_SUITE_P(
    Poll, IconTest,
    testing::Values(IconRow{"do nothing", 1, 1, 1, false, false, false, false},
                    IconRow{"system menu", 2, 1, 1, true, true, false, false},
                    IconRow{"activate", 3, 1, 1, true, false, false, false},
                    IconRow{"restore", 4, 0, 1, false, false, true, false},
                    IconRow{"restore and glide", 4, 1, 1, false, false, true, true},
                    IconRow{"restore unknown glide position", 4, 1, 3, false, false, true, false},
                    IconRow{"mode below the range", 0, 1, 1, false, false, false, false},
                    IconRow{"mode above the range", 5, 1, 1, false, false, false, false}),
    RowName<IconRow>);

// ---- what each way of ending the tick leaves behind ------------------------

// Before every row: the pointer last seen at (1, 1), a remembered window, the
// latch set, and an activation pending with 5000 ms to go (4600 once the
// tick's countdown has run). The scene: A in front, owned by O below it; B beside A; a
// disabled window behind everything, so no window under the pointer is
// missing and the walk has nothing to accept there.
class EndStateTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Disabled, so the walk refuses it, yet it is still found under the pointer and
        // remembered. It ends at 740, where the taskbar begins.
        back = Add({0, 0, 1024, 740}, "back", "Notepad", WS_VISIBLE | WS_DISABLED);
        remembered = Add({950, 10, 1000, 50}, "remembered");
        o = Add({0, 450, 450, 700}, "O");
        b = Add({500, 100, 800, 400}, "B");
        a = Add({100, 100, 400, 400}, "A", "#32770", WS_VISIBLE | WS_POPUP, 0, o);
        Desk().SetForeground(a);
        cfg.EsSize = 10;
        cfg.chienflag = 1;
        cfg.chientime = 10000;
        cfg.timer = 400;
        lastPt = {1, 1};
        lastUnder = remembered;
        startLatch = 1;
        pendingTarget = remembered;
        pendingNotIconic = 1;
        // The start value lets the results be told apart: 4600 means the countdown alone has run,
        // 10000 a new arming, 0 a cancelled activation, and 5000 a tick in which the countdown did
        // not run.
        countdown = 5000;
        Desk().SetCursor(1, 1);
    }

  public:
    HWND back = nullptr, remembered = nullptr, o = nullptr, b = nullptr, a = nullptr;
};

struct EndRow {
    const char* name;
    void (*setup)(EndStateTest&);
    POINT pt;
    bool newPosition;
    // Same name as the global; in the test row.lastUnder is the expectation and plain lastUnder
    // the program's state.
    HWND EndStateTest::*lastUnder;  // null member: lastUnder must be null
    LONG startLatch;
    LONG countdown;
    HWND EndStateTest::*pendingTarget;
};

class EndStateRowTest : public EndStateTest, public testing::WithParamInterface<EndRow> {};

TEST_P(EndStateRowTest, LeavesTheStateOfItsRowInTheTable) {
    const EndRow& row = GetParam();
    row.setup(*this);
    MoveTick(row.pt.x, row.pt.y);
    EXPECT_EQ(lastPt.x, row.newPosition ? row.pt.x : 1);
    EXPECT_EQ(lastPt.y, row.newPosition ? row.pt.y : 1);
    EXPECT_EQ(lastUnder, row.lastUnder ? this->*row.lastUnder : nullptr);
    EXPECT_EQ(startLatch, row.startLatch);
    EXPECT_EQ(countdown, row.countdown);
    EXPECT_EQ(pendingTarget, this->*row.pendingTarget);
}

void Nothing(EndStateTest&) {}

// The rows follow the tick by how far it gets. Up to the pointer at rest nothing is recorded; the
// taskbar region stores the position but keeps the latch; the same window clears the latch too;
// later rows also change lastUnder. In all but one the countdown has run first, and that one has
// chienflag off, which keeps the count at 5000.
INSTANTIATE_TEST_SUITE_P(Poll, EndStateRowTest,
                         testing::Values(EndRow{"Caps Lock held down",
                                                [](EndStateTest& t) {
                                                    // Ends the tick like a gate: position, memory and
                                                    // latch stay, while the countdown still goes from
                                                    // 5000 to 4600.
                                                    cfg.StopMode = 2;
                                                    t.Desk().SetKey(VK_CAPITAL, true, true);
                                                },
                                                {600, 200},
                                                false,
                                                &EndStateTest::remembered,
                                                1,
                                                4600,
                                                &EndStateTest::remembered},
                                         EndRow{"a gate",
                                                [](EndStateTest&) { running = 0; },
                                                {600, 200},
                                                false,
                                                &EndStateTest::remembered,
                                                1,
                                                4600,
                                                &EndStateTest::remembered},
                                         EndRow{"pointer at rest",
                                                Nothing,
                                                {1, 1},
                                                false,
                                                &EndStateTest::remembered,
                                                1,
                                                4600,
                                                &EndStateTest::remembered},
                                         EndRow{"taskbar region",
                                                Nothing,
                                                {900, 750},
                                                true,
                                                &EndStateTest::remembered,
                                                1,
                                                4600,
                                                &EndStateTest::remembered},
                                         EndRow{"same window",
                                                Nothing,
                                                {960, 20},
                                                true,
                                                &EndStateTest::remembered,
                                                0,
                                                4600,
                                                &EndStateTest::remembered},
                                         EndRow{"a filter",
                                                [](EndStateTest& t) {
                                                    // Unlike the gates, a filter comes after the
                                                    // position is stored and the latch cleared, and it
                                                    // replaces the remembered window with B.
                                                    t.Desk().SetTitle(t.a, kTaskSwitcher);
                                                },
                                                {600, 200},
                                                true,
                                                &EndStateTest::b,
                                                0,
                                                4600,
                                                &EndStateTest::remembered},
                                         EndRow{"pointer in the margin",
                                                Nothing,
                                                {405, 200},
                                                true,
                                                nullptr,
                                                0,
                                                4600,
                                                &EndStateTest::remembered},
                                         EndRow{"pointer inside the foreground window",
                                                Nothing,
                                                {200, 200},
                                                true,
                                                &EndStateTest::a,
                                                0,
                                                0,
                                                &EndStateTest::remembered},
                                         EndRow{"owner in the way",
                                                Nothing,
                                                {200, 600},
                                                true,
                                                &EndStateTest::o,
                                                0,
                                                4600,
                                                &EndStateTest::remembered},
                                         EndRow{"delayed activation armed",
                                                Nothing,
                                                {600, 200},
                                                true,
                                                &EndStateTest::b,
                                                0,
                                                10000,
                                                &EndStateTest::b},
                                         EndRow{"target handled at once",
                                                [](EndStateTest&) { cfg.chienflag = 0; },
                                                {600, 200},
                                                true,
                                                nullptr,
                                                0,
                                                5000,
                                                &EndStateTest::remembered},
                                         EndRow{"no window accepted",
                                                Nothing,
                                                {900, 600},
                                                true,
                                                &EndStateTest::back,
                                                0,
                                                4600,
                                                &EndStateTest::remembered}),
                         RowName<EndRow>);

}  // namespace
