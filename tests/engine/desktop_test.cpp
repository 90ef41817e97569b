// The desktop and the tick: the desktop is never a target, and with no
// window in front, or only the desktop, the topmost acceptable window under
// the pointer is taken as the downward walk would take it.
#include <tuple>

#include "engine_fixture.h"

namespace {

// The z-order, top first: a disabled panel along the top, A, high, low, and
// the desktop filling the screen. (600, 200) lies in both high and low.
class DesktopTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Windows are added bottom first, because a newly added one goes on top of the others.
        desktop = Add({0, 0, 1024, 768}, "desktop", "SysListView32");
        low = Add({500, 100, 800, 400}, "low");
        high = Add({550, 150, 650, 250}, "high");
        a = Add({100, 100, 400, 400}, "A");
        panel = Add({0, 0, 1024, 30}, "panel", "Notepad", WS_VISIBLE | WS_DISABLED);
        cfg.EsSize = 10;
    }

  public:
    HWND desktop = nullptr, low = nullptr, high = nullptr, a = nullptr, panel = nullptr;
    HWND extra = nullptr;  // a window a table row adds
};

enum Front { NothingInFront, DesktopInFront };

void PutInFront(DesktopTest& t, Front front) {
    t.Desk().SetForeground(front == DesktopInFront ? t.desktop : nullptr);
    // The log is cleared last, so that Foregrounds() and Count() report just what happens after
    // the scene is set.
    t.Desk().ClearLog();
}

// Combine runs a row once per Front value, so the prefix keeps the names unique, and googletest
// accepts just letters, digits and underscores in them. "onto a window" with the desktop in front
// becomes "desktop_onto_a_window".
template <class Row>
std::string FrontRowName(const testing::TestParamInfo<std::tuple<Front, Row>>& info) {
    std::string s = std::get<0>(info.param) == DesktopInFront ? "desktop_" : "nothing_";
    for (const char* c = std::get<1>(info.param).name; *c; c++)
        s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return s;
}

const auto kFronts = testing::Values(NothingInFront, DesktopInFront);

// ---- the target with nothing or the desktop in front -----------------------

struct TargetRow {
    const char* name;
    void (*setup)(DesktopTest&);
    POINT pt;
    // A pointer to member, since the table is built before SetUp has created a window; the test
    // resolves it with this->*.
    HWND DesktopTest::*expected;  // null: nothing taken
};

void NoSetup(DesktopTest&) {}

class DesktopTargetTest : public DesktopTest,
                          public testing::WithParamInterface<std::tuple<Front, TargetRow>> {};

TEST_P(DesktopTargetTest, TakesTheTopmostAcceptableWindowUnderThePointer) {
    const TargetRow& row = std::get<1>(GetParam());
    PutInFront(*this, std::get<0>(GetParam()));
    row.setup(*this);
    // Read before the tick, because bringing a window forward may change which one is on top at
    // this point.
    HWND under = WindowFromPoint(row.pt);
    MoveTick(row.pt.x, row.pt.y);
    if (row.expected == nullptr) {
        EXPECT_TRUE(Foregrounds().empty());
        // The two outcomes differ in the memory too: with nothing taken the window under the
        // pointer stays remembered, while a target handled at once leaves null, so the next move
        // looks again.
        EXPECT_EQ(lastUnder, under);
    } else {
        EXPECT_EQ(Foregrounds(), std::vector<HWND>{this->*row.expected});
        EXPECT_EQ(lastUnder, nullptr);
    }
}

// Nine rows under two fronts make 18 tests. (700, 300) lies right of high, which ends at 650, so
// low is the first window there; (600, 10) is held by the panel and the desktop alone.
INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopTargetTest,
    testing::Combine(
        kFronts,
        testing::Values(
            TargetRow{"onto a window", NoSetup, {700, 300}, &DesktopTest::low},
            TargetRow{"the upper of two windows", NoSetup, {600, 200}, &DesktopTest::high},
            TargetRow{"the window in front before", NoSetup, {200, 200}, &DesktopTest::a},
            TargetRow{"a hidden window skipped",
                      [](DesktopTest& t) { t.Desk().SetStyle(t.high, WS_OVERLAPPEDWINDOW); },
                      {600, 200},
                      &DesktopTest::low},
            TargetRow{"a disabled window skipped",
                      [](DesktopTest& t) { t.Desk().SetStyle(t.high, WS_VISIBLE | WS_DISABLED); },
                      {600, 200},
                      &DesktopTest::low},
            TargetRow{
                "over a disabled panel the desktop is not taken", NoSetup, {600, 10}, nullptr},
            TargetRow{"over the bare desktop", NoSetup, {900, 600}, nullptr},
            TargetRow{"a menu under the pointer",
                      [](DesktopTest& t) {
                          // The menu goes on top of low, which also holds (700, 300). Low would be
                          // acceptable, yet the menu class ends the tick before a target is looked
                          // for.
                          t.Add({650, 250, 750, 350}, "", "#32768");
                      },
                      {700, 300},
                      nullptr},
            TargetRow{"a list view smaller than the screen is a window",
                      [](DesktopTest& t) {
                          // The class is the desktop's, but 250 by 250 matches neither the width
                          // 1024 nor the height 768, so the window is an ordinary target.
                          t.extra = t.Add({450, 450, 700, 700}, "files", "SysListView32");
                      },
                      {600, 600},
                      &DesktopTest::extra})),
    FrontRowName<TargetRow>);

TEST_F(DesktopTest, WithNothingInFrontTheFiltersOnTheWindowInFrontDoNotApply) {
    // An empty TaskM matches an untitled window in front, and no window in
    // front is not an untitled one.
    cfg.TaskM[0] = '\0';
    cfg.taskbarflag = 1;
    PutInFront(*this, NothingInFront);
    MoveTick(700, 300);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{low});
}

TEST_F(DesktopTest, AnUntitledDesktopInFrontIsStillTheTaskSwitcherForAnEmptyTaskM) {
    cfg.TaskM[0] = '\0';
    // The set-up titled this window "desktop", which an empty TaskM would not match; with the
    // title gone the two compare equal and the tick ends at the filter, leaving low remembered.
    Desk().SetTitle(desktop, "");
    PutInFront(*this, DesktopInFront);
    MoveTick(700, 300);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(lastUnder, low);
}

class DesktopFrontTest : public DesktopTest, public testing::WithParamInterface<Front> {};

TEST_P(DesktopFrontTest, AnExcludedTitleIsNeitherActivatedNorSounded) {
    cfg.beep = 1;
    // "lo" occurs in "low" but not in "A", so the list excludes the first target and not the
    // second.
    SetPatterns({"lo"}, 1);
    PutInFront(*this, GetParam());
    MoveTick(700, 300);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(Count(sim::Event::Beep), 0u);
    EXPECT_EQ(lastUnder, nullptr) << "evaluated again at the next move over it";
    // The second move shows that the sound is on and that exclusion is by title: A is activated
    // with one beep.
    MoveTick(200, 200);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{a});
    EXPECT_EQ(Count(sim::Event::Beep), 1u);
}

// ---- delay and icon modes --------------------------------------------------

TEST_P(DesktopFrontTest, ArmsTheDelayAndHandlesTheTargetByItsStateWhenArmed) {
    // The tick subtracts timer from the countdown, so 800 in steps of 400 runs out on the second
    // tick after arming.
    cfg.chienflag = 1;
    cfg.chientime = 800;
    cfg.timer = 400;
    cfg.IconMode = 3;
    Desk().Minimize(high, true);
    PutInFront(*this, GetParam());

    MoveTick(700, 300);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(pendingTarget, low);
    EXPECT_EQ(pendingNotIconic, 1);
    EXPECT_EQ(countdown, 800);
    EXPECT_EQ(lastUnder, low) << "remembered while armed, as below the window in front";

    // Re-armed for the minimised window before the countdown ends.
    MoveTick(600, 200);
    EXPECT_EQ(pendingTarget, high);
    EXPECT_EQ(pendingNotIconic, 0);
    EXPECT_EQ(countdown, 800);
    // Two ticks with the pointer at rest: 800 to 400, then 400 to 0, when the icon action runs. It
    // is the countdown, not a movement, that completes the activation.
    Tick();
    EXPECT_TRUE(Foregrounds().empty());
    Tick();
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{high}) << "the icon action of IconMode 3";
}

TEST_P(DesktopFrontTest, ADelayOfZeroHandlesTheTargetAtOnce) {
    cfg.chienflag = 1;
    cfg.chientime = 0;
    PutInFront(*this, GetParam());
    MoveTick(700, 300);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{low});
}

// The parameter is a bare Front without a name member, so neither FrontRowName nor RowName can
// name these tests.
INSTANTIATE_TEST_SUITE_P(Desktop, DesktopFrontTest, kFronts, [](const auto& info) {
    return std::string(info.param == DesktopInFront ? "desktop" : "nothing");
});

struct DesktopIconRow {
    const char* name;
    LONG iconMode;
    bool foreground;
    size_t posted;
    bool restoredAndGlides;
};

class DesktopIconTest : public DesktopTest,
                        public testing::WithParamInterface<std::tuple<Front, DesktopIconRow>> {};

TEST_P(DesktopIconTest, AMinimisedTargetGetsTheIconAction) {
    const DesktopIconRow& row = std::get<1>(GetParam());
    cfg.IconMode = row.iconMode;
    // The glide is enabled for all four rows, yet just the restore action uses it, so 99 cursor
    // moves appear in that row alone.
    cfg.MouseRun = 1;
    cfg.MouseRunPos = 1;
    cfg.beep = 1;
    Desk().Minimize(low, true);
    PutInFront(*this, std::get<0>(GetParam()));
    MoveTick(700, 300);
    EXPECT_EQ(Foregrounds(), row.foreground ? std::vector<HWND>{low} : std::vector<HWND>{});
    EXPECT_EQ(Desk().Log(sim::Event::Posted).size(), row.posted);
    EXPECT_EQ(Count(sim::Event::Show), row.restoredAndGlides ? 1u : 0u);
    EXPECT_EQ(Count(sim::Event::CursorSet), row.restoredAndGlides ? 99u : 0u);
    EXPECT_EQ(Count(sim::Event::Beep), 0u) << "minimised windows get no sound";
    // Even the mode that does nothing leaves null, because the target counts as handled.
    EXPECT_EQ(lastUnder, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopIconTest,
    testing::Combine(kFronts, testing::Values(DesktopIconRow{"nothing", 1, false, 0, false},
                                              DesktopIconRow{"system menu", 2, true, 2, false},
                                              DesktopIconRow{"activate", 3, true, 0, false},
                                              DesktopIconRow{"restore", 4, false, 0, true})),
    FrontRowName<DesktopIconRow>);

// ---- the desktop is never taken by the walks from a window in front --------

// A in front; the pointer over the disabled panel, where nothing but the
// desktop holds it.
struct ShapeRow {
    const char* name;
    RECT rect;
    bool isDesktop;
};

class DesktopShapeTest : public DesktopTest, public testing::WithParamInterface<ShapeRow> {};

// At (600, 10) neither A, high nor low holds the pointer and the panel is disabled, so a window
// brought forward here can be the desktop alone.
TEST_P(DesktopShapeTest, TheWalksNeverTakeTheDesktop) {
    Desk().Move(desktop, GetParam().rect);
    Desk().SetForeground(a);
    Desk().ClearLog();
    MoveTick(600, 10);
    EXPECT_EQ(Foregrounds(),
              GetParam().isDesktop ? std::vector<HWND>{} : std::vector<HWND>{desktop});

    // Above the window in front, for the upward walk.
    Desk().PlaceBelow(desktop, panel);
    Desk().SetForeground(a);
    Desk().ClearLog();
    MoveTick(601, 10);
    EXPECT_EQ(Foregrounds(),
              GetParam().isDesktop ? std::vector<HWND>{} : std::vector<HWND>{desktop});
}

// Matching one dimension is enough: 1024 by 700 and 900 by 768 both count as the desktop, 1023 by
// 767 does not.
INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopShapeTest,
    testing::Values(ShapeRow{"the whole screen", {0, 0, 1024, 768}, true},
                    ShapeRow{"as wide as the screen", {0, 0, 1024, 700}, true},
                    ShapeRow{"as tall as the screen", {0, 0, 900, 768}, true},
                    ShapeRow{"a pixel narrower and shorter", {0, 0, 1023, 767}, false}),
    RowName<ShapeRow>);

// ---- focus follows again after the desktop was in front -------------------

TEST_F(DesktopTest, AfterAClickOnTheDesktopFocusFollowsAgain) {
    PutInFront(*this, DesktopInFront);
    MoveTick(300, 500);  // over the bare desktop: nothing to take
    MoveTick(700, 300);
    MoveTick(705, 305);  // within the target, now in front
    MoveTick(200, 200);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The move within low adds no second entry.
    EXPECT_EQ(Foregrounds(), (std::vector<HWND>{low, a}));
    EXPECT_EQ(GetForegroundWindow(), a);
}

TEST_F(DesktopTest, WithNothingInFrontFocusFollowsAgain) {
    PutInFront(*this, NothingInFront);
    MoveTick(200, 200);
    MoveTick(700, 300);
    EXPECT_EQ(Foregrounds(), (std::vector<HWND>{a, low}));
}

}  // namespace
