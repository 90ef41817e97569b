// Start button automation: one press per visit to the taskbar, the Programs
// menu key and the glide beside the menu.
#include "engine_fixture.h"

namespace {

// The fixture's taskbar lies along the bottom (y 740 to 768) with the Start
// button at (2, 742, 60, 766); a clock sits at its right end.
class StartTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The clock lies inside the taskbar but has another class, so a pointer at (950, 750) is
        // on the taskbar without being over a button.
        clock = AddChild(taskbar, {900, 742, 1020, 766}, "TrayClockWClass", 303);
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        cfg.startbuttonflag = 1;
        // Both sounds are switched on so that a count of zero for them in a test shows the press
        // itself is silent.
        cfg.waveflag = 1;
        std::strcpy(cfg.wave, "/tmp/none.wav");
        cfg.beep = 1;
        MoveTick(200, 200);
        // Cleared last, so the tests count only what their own ticks cause, not the setup's
        // foreground change or first tick.
        Desk().ClearLog();
    }
    // The press as the taskbar sees it: foreground, then the two sent clicks.
    void ExpectPresses(size_t presses) {
        // Counts everything since the last ClearLog, so a second visit in the same test expects 2
        // presses, which is four sent messages: down, up, down, up.
        std::vector<sim::Event> sent = Desk().Log(sim::Event::Sent);
        ASSERT_EQ(sent.size(), 2 * presses);
        for (size_t i = 0; i < sent.size(); i++) {
            EXPECT_EQ(sent[i].hwnd, startButton);
            EXPECT_EQ(sent[i].msg, (UINT)(i % 2 == 0 ? WM_LBUTTONDOWN : WM_LBUTTONUP));
            EXPECT_EQ(sent[i].wParam, 0u);
            // The mouse messages pack y in the high word and x in the low word, so this is the
            // point (4, 4).
            EXPECT_EQ(sent[i].lParam, 0x40004);
        }
        EXPECT_EQ(Foregrounds(), std::vector<HWND>(presses, taskbar));
    }
    HWND clock = nullptr;
    HWND a = nullptr;
};

TEST_F(StartTest, OnePressPerVisit) {
    lastUnder = a;
    MoveTick(30, 750);
    ExpectPresses(1);
    EXPECT_EQ(startLatch, 1);
    EXPECT_EQ(Count(sim::Event::Mci), 0u);
    EXPECT_EQ(Count(sim::Event::Beep), 0u);
    EXPECT_EQ(lastUnder, a) << "the taskbar never touches the window memory";

    MoveTick(31, 751);
    // Passing over the clock and back to the button stays within the taskbar, so the latch holds
    // and no second press follows.
    MoveTick(950, 750);
    MoveTick(30, 750);
    ExpectPresses(1);

    MoveTick(600, 600);  // out of the taskbar: the visit ends
    EXPECT_EQ(startLatch, 0);
    MoveTick(30, 750);
    ExpectPresses(2);
}

TEST_F(StartTest, TheTaskbarsRightEdgeIsInsideIt) {
    MoveTick(30, 750);
    ASSERT_EQ(startLatch, 1);
    MoveTick(1024, 750);  // on the right edge: no window is under the pointer
    // The latch depends on the taskbar's bounds with the edge included, not on finding a window
    // under the pointer.
    EXPECT_EQ(startLatch, 1) << "still the same visit";
}

TEST_F(StartTest, EnteringOverAnotherClassPressesOnReachingTheButton) {
    MoveTick(950, 750);
    EXPECT_TRUE(Desk().Log().empty());
    EXPECT_EQ(startLatch, 0);
    MoveTick(30, 750);
    ExpectPresses(1);
}

TEST_F(StartTest, OnlyTheButtonClassItselfPresses) {
    // A longer name, a different case and a shortened name: a prefix match or a comparison that
    // ignores case would let one of them through.
    for (const char* cls : {"ButtonX", "button", "Butto"}) {
        SCOPED_TRACE(cls);
        HWND lookalike = AddChild(taskbar, {600, 742, 700, 766}, cls, 305);
        MoveTick(650, 750);
        EXPECT_TRUE(Desk().Log().empty());
        EXPECT_EQ(startLatch, 0);
        Desk().Close(lookalike);
        // Leaving the taskbar and clearing the log gives each class name a fresh visit.
        MoveTick(600, 600);
        Desk().ClearLog();
    }
}

TEST_F(StartTest, NothingWhileTheSettingIsOff) {
    cfg.startbuttonflag = 0;
    cfg.programmenuflag = 1;
    MoveTick(30, 750);
    EXPECT_TRUE(Desk().Log().empty());
    EXPECT_EQ(startLatch, 0);
}

// The class under the pointer only triggers the press. The clicks still go to startButton, and the
// button that was hovered receives nothing.
TEST_F(StartTest, AnyButtonUnderThePointerPressesControl304) {
    HWND other = AddChild(taskbar, {600, 742, 700, 766}, "Button", 305);
    MoveTick(650, 750);
    ExpectPresses(1);
    EXPECT_EQ(ActionsOn(other).size(), 0u);
}

TEST_F(StartTest, TheProgramsMenuKeyAndTheGlideBesideTheMenu) {
    cfg.programmenuflag = 1;
    HWND menu = Add({0, 400, 200, 738}, "", "#32768", WS_VISIBLE | WS_POPUP);
    Desk().SetForeground(a);
    MoveTick(30, 750);
    ExpectPresses(1);
    std::vector<sim::Event> posted = Desk().Log(sim::Event::Posted);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, taskbar) << "the key goes to the taskbar, not the menu";
    EXPECT_EQ(posted[0].msg, (UINT)WM_KEYDOWN);
    EXPECT_EQ(posted[0].wParam, 0x50u);
    EXPECT_EQ(posted[0].lParam, 0x500000);
    EXPECT_TRUE(ActionsOn(menu).empty());

    // Toward (216, 416) from (30, 750): steps of 1.86 and -3.34, 99 of them.
    ASSERT_EQ(Count(sim::Event::CursorSet), 99u);
    // The target is the menu's right and top plus 16. After 99 steps x is 30 + 184.14 = 214.14 and
    // y is 750 - 330.66 = 419.34, so the glide stops one step short of it.
    EXPECT_EQ(LastCursorSet().x, 214);
    EXPECT_EQ(LastCursorSet().y, 419);
    // The key is posted before the pointer moves.
    const std::vector<sim::Event>& log = Desk().Log();
    // Zero in firstSet means none found yet; if no cursor move were logged, the comparison below
    // would fail.
    size_t key = 0, firstSet = 0;
    for (size_t i = 0; i < log.size(); i++) {
        if (log[i].kind == sim::Event::Posted) key = i;
        if (log[i].kind == sim::Event::CursorSet && firstSet == 0) firstSet = i;
    }
    EXPECT_LT(key, firstSet);
    EXPECT_EQ(startLatch, 1);
}

// A menu rectangle from a misbehaving program cannot push the glide target
// past the coordinate range.
TEST_F(StartTest, AMenuAtTheEndOfTheRange) {
    cfg.programmenuflag = 1;
    Add({INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX}, "", "#32768",
        WS_VISIBLE | WS_POPUP);
    MoveTick(30, 750);
    ASSERT_EQ(Count(sim::Event::CursorSet), 99u);
    // Adding 16 to INT32_MAX in 32 bits would wrap to -2147483633 and pull the pointer left and
    // up, so moving right and down shows that the target did not wrap.
    EXPECT_GT(LastCursorSet().x, 30);
    EXPECT_GT(LastCursorSet().y, 750);
}

TEST_F(StartTest, TheLatchIsSetWithoutAMenuWindow) {
    cfg.programmenuflag = 1;
    MoveTick(30, 750);
    ExpectPresses(1);
    EXPECT_EQ(Count(sim::Event::CursorSet), 0u);
    EXPECT_EQ(startLatch, 1);
}

TEST_F(StartTest, TheLatchIsSetWithoutControl304) {
    Desk().Close(startButton);
    // This button passes the class check but has id 300, so there is no control 304 to click. The
    // taskbar still comes forward and the visit still counts as used.
    HWND look = AddChild(taskbar, {2, 742, 60, 766}, "Button", 300);
    MoveTick(30, 750);
    EXPECT_EQ(Count(sim::Event::Sent), 0u);
    EXPECT_TRUE(ActionsOn(look).empty());
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{taskbar});
    EXPECT_EQ(startLatch, 1);
}

TEST_F(StartTest, TicksThatEndAtTheGatesLeaveTheLatchAlone) {
    MoveTick(30, 750);
    running = 0;
    MoveTick(600, 600);
    EXPECT_EQ(startLatch, 1);
    running = 1;
    // The pointer has not moved since the stopped tick; the first tick that gets past the gate
    // sees it outside and clears the latch.
    Tick();
    EXPECT_EQ(startLatch, 0);
}

TEST_F(StartTest, ATaskbarThatHasGoneCountsAsOutside) {
    // Set by hand, since a latch already at 0 would not show that the tick clears it.
    startLatch = 1;
    Desk().Close(taskbar);
    MoveTick(30, 750);
    EXPECT_EQ(Count(sim::Event::Sent), 0u);
    EXPECT_EQ(startLatch, 0);
}

}  // namespace
