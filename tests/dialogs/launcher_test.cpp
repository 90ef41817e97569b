// The setup launcher and the About box, driven through the banner, the
// system menu and the keyboard as a user would.
#include <gtest/gtest.h>

#include <functional>

#include "app/app.h"
#include "app/appstate.h"
#include "res/resource.h"
#include "settings/cfg.h"
#include "tests/dialogs/dialog_fixture.h"

namespace dialogs_test {
namespace {

// Opens the setup launcher and the About box on a simulated desktop and checks the state they
// leave behind. A test queues its actions first, with Step and the Then helpers, and only then
// makes the call that opens the dialog. The queued steps run while that call is still inside the
// modal dialog, so values they capture by reference are checked after it returns. The steps and
// the checks share the program's own state, chiefly setupOpen, running and hwndMain. Tests that
// loop over several ways call Restart and StartProgram each round, so that no round inherits the
// state of the one before.
class LauncherTest : public DialogTest {
  protected:
    // Walks the top-level windows and counts those marked as the program's own with class #32770,
    // the class Windows gives to dialogs. A handle that Find does not know is skipped.
    int OwnDialogs() {
        int n = 0;
        for (HWND h : zp::Core::Get().ZOrder()) {
            zp::Window* w = zp::Core::Get().Find(h);
            if (w && w->own && w->cls == "#32770") ++n;
        }
        return n;
    }
    // Counts from the last ClearLog, so a test that brings windows forward while setting up clears
    // the log before it relies on the number.
    size_t ForegroundChangesTo(HWND w) {
        size_t n = 0;
        for (const sim::Event& e : desk.Log(sim::Event::Foreground))
            if (e.hwnd == w) ++n;
        return n;
    }
};

struct CloseWay {
    const char* name;
    std::function<void(sim::Desktop&, HWND)> close;
};

const CloseWay kLauncherCloses[] = {
    {"its button", [](sim::Desktop& d, HWND dlg) { d.ClickControl(dlg, IDOK); }},
    // The focus starts on the first button, which Enter would press.
    {"Enter after tabbing to it",
     [](sim::Desktop& d, HWND) {
         // Two tabs carry the focus from the first button past the second to the closing one.
         d.Key(VK_TAB);
         d.Key(VK_TAB);
         d.Key(VK_RETURN);
     }},
    {"its access key", [](sim::Desktop& d, HWND) { d.AltKey('C'); }},
    {"Escape", [](sim::Desktop& d, HWND) { d.Key(VK_ESCAPE); }},
    {"the close box", [](sim::Desktop& d, HWND dlg) { d.CloseBox(dlg); }},
};

TEST_F(LauncherTest, EveryWayOfClosingEndsTheSetupState) {
    for (const CloseWay& way : kLauncherCloses) {
        SCOPED_TRACE(way.name);
        Restart();
        StartProgram();
        // Both start at values the checks below reject, so the test fails if the step that fills
        // them never runs.
        LONG openWhileShown = -1;
        bool mainEnabledWhileShown = true;
        Step([&](HWND d) {
            EXPECT_EQ(Text(d), "SETUP");
            openWhileShown = setupOpen;
            mainEnabledWhileShown = IsWindowEnabled(hwndMain) != 0;
            // The banner is disabled under its modal launcher: a second
            // click opens no second one.
            desk.Click(hwndMain, 10, 10);
        });
        // A separate step, so the count is taken after the click on the disabled banner in the
        // step before.
        Step([&](HWND d) {
            EXPECT_EQ(OwnDialogs(), 1);
            way.close(desk, d);
        });
        RunLauncher();
        EXPECT_EQ(openWhileShown, 1);
        EXPECT_FALSE(mainEnabledWhileShown);
        EXPECT_EQ(setupOpen, 0);
        EXPECT_TRUE(IsWindowEnabled(hwndMain));
        EXPECT_EQ(desk.ActiveDialog(), nullptr);
        EXPECT_EQ(OwnDialogs(), 0);
    }
}

TEST_F(LauncherTest, SpaceAndEnterOnTheBannerOpenItToo) {
    for (int vk : {VK_SPACE, VK_RETURN}) {
        SCOPED_TRACE(vk);
        Restart();
        StartProgram();
        std::string caption;
        Step([&](HWND d) {
            caption = Text(d);
            desk.Key(VK_ESCAPE);
        });
        // The key goes straight to the main window instead of through RunLauncher. If it opens
        // nothing, caption stays empty and the comparison below fails.
        desk.Key(hwndMain, vk);
        Pump();
        EXPECT_EQ(caption, "SETUP");
        EXPECT_EQ(setupOpen, 0);
    }
}

TEST_F(LauncherTest, ChildDialogsComeAndGoWhileTheLauncherStaysOpen) {
    StartProgram();
    std::vector<LONG> seen;
    // Five steps call this, four with a child dialog up and one back in the launcher, which gives
    // the five ones expected at the end.
    auto note = [&](HWND) { seen.push_back(setupOpen); };
    // The child's parent must be the launcher, and both the launcher and the main window beneath
    // it must refuse input.
    auto ownersDisabled = [&](HWND d) {
        HWND launcher = GetParent(d);
        EXPECT_EQ(Text(launcher), "SETUP");
        EXPECT_FALSE(IsWindowEnabled(launcher));
        EXPECT_FALSE(IsWindowEnabled(hwndMain));
    };
    // Each child is opened twice and closed in a different way: Cancel and OK for the first, OK
    // and Escape for the second. None of these may close the launcher or change setupOpen.
    ThenOpenDousa();
    Step(ownersDisabled);
    Step(note);
    ThenClick(IDCANCEL);
    ThenOpenAppr();
    Step(ownersDisabled);
    Step(note);
    ThenClick(IDOK);
    ThenOpenDousa();
    Step(note);
    ThenClick(IDOK);
    ThenOpenAppr();
    Step(note);
    ThenKey(VK_ESCAPE);
    ThenExpectDialog("SETUP");
    Step([&](HWND d) {
        note(d);
        EXPECT_TRUE(IsWindowEnabled(d));
        EXPECT_FALSE(IsWindowEnabled(hwndMain));
        // The focus is back in the launcher, so the keyboard works there.
        EXPECT_EQ(GetParent(GetFocus()), d);
    });
    ThenCloseLauncher();
    RunLauncher();
    EXPECT_EQ(seen, (std::vector<LONG>{1, 1, 1, 1, 1}));
    EXPECT_EQ(setupOpen, 0);
}

TEST_F(LauncherTest, TicksGoOnButMoveNoFocusWhileItIsOpen) {
    Put(kCfgKey, "StopMode", Number(2));
    HWND other = AddWindow("Other", RECT{600, 300, 900, 600});
    StartProgram();
    desk.SetForeground(hwndMain);
    desk.ClearLog();
    // The point 700,400 lies inside Other, so a tick that still moved the focus would bring that
    // window forward.
    Step([&](HWND) {
        desk.SetCursor(700, 400);
        // Caps Lock on pauses in StopMode 2: the step that reads it comes
        // before the launcher's gate, so the ticks take it up.
        desk.SetKey(VK_CAPITAL, false, true);
    });
    desk.ThenAdvance(2000);
    Step([&](HWND) {
        EXPECT_EQ(running, 0);
        desk.SetKey(VK_CAPITAL, false, false);
    });
    // The pause is lifted by now, so this stretch shows that the open launcher itself, not the
    // pause, holds the focus still.
    desk.ThenAdvance(800);
    ThenCloseLauncher();
    RunLauncher();
    EXPECT_EQ(running, 1);
    EXPECT_EQ(ForegroundChangesTo(other), 0u);
    // Once it is closed the next ticks follow the pointer again.
    // Once it is closed the next ticks follow the pointer again.
    desk.SetCursor(700, 400);
    desk.Advance(800);
    EXPECT_EQ(ForegroundChangesTo(other), 1u);
}

TEST_F(LauncherTest, ADelayedActivationArmedBeforeItOpensStillFires) {
    Put(kCfgKey, "chienflag", Flag(true));
    Put(kCfgKey, "chientime", Number(800));
    // Below the main window, so that the pointer's move onto it is delayed.
    HWND other = AddWindow("Other", RECT{600, 300, 900, 600});
    StartProgram();
    desk.SetForeground(hwndMain);
    desk.SetCursor(700, 400);
    desk.Advance(400);
    // Asserted, because the rest means nothing unless the delay is armed and has not yet run out
    // when the launcher opens.
    ASSERT_EQ(pendingTarget, other);
    ASSERT_EQ(ForegroundChangesTo(other), 0u);
    // Twice the delay of 800, so the countdown ends while the launcher is open and before the next
    // step looks.
    desk.ThenAdvance(1600);
    Step([&](HWND) { EXPECT_EQ(ForegroundChangesTo(other), 1u); });
    Step([&](HWND d) { desk.ClickControl(d, IDOK); });
    RunLauncher();
    EXPECT_EQ(setupOpen, 0);
}

const CloseWay kAboutCloses[] = {
    {"its OK button", [](sim::Desktop& d, HWND dlg) { d.ClickControl(dlg, IDOK); }},
    {"Enter", [](sim::Desktop& d, HWND) { d.Key(VK_RETURN); }},
    {"Escape", [](sim::Desktop& d, HWND) { d.Key(VK_ESCAPE); }},
    {"the close box", [](sim::Desktop& d, HWND dlg) { d.CloseBox(dlg); }},
};

TEST_F(LauncherTest, AboutBoxFromTheSystemMenuWhateverTheHighWord) {
    const WPARAM highs[] = {0, 0x0001, 0x8000, 0xFFFF};
    for (size_t i = 0; i < std::size(kAboutCloses); ++i) {
        const CloseWay& way = kAboutCloses[i];
        // Pairs the four ways of closing with the four high words; the third round, for example,
        // closes with Escape after a command sent with 0x8000. The About command has to be
        // recognised by its low word alone.
        WPARAM high = highs[i % std::size(highs)];
        SCOPED_TRACE(way.name);
        Restart();
        StartProgram();
        std::string caption;
        LONG open = -1;
        HICON icon = nullptr;
        std::vector<std::string> texts;
        Step([&](HWND d) {
            caption = Text(d);
            open = setupOpen;
            // Visits the child controls in z-order, which the checks on texts[0] and texts[1] rely
            // on. The icon control is found by its style type, not by an ID.
            for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                    icon = HICON(SendMessageA(c, STM_GETICON, 0, 0));
                texts.push_back(Text(c));
            }
            EXPECT_FALSE(IsWindowEnabled(hwndMain));
            // No launcher over the About box: the banner takes no click.
            desk.Click(hwndMain, 10, 10);
        });
        // The active dialog is still the About box here, so the click on the banner brought up no
        // launcher over it.
        Step([&](HWND d) {
            EXPECT_EQ(Text(d), "About Zephine32");
            way.close(desk, d);
        });
        // The call returns only after the queued steps have closed the box, so it must come after
        // both of them.
        EXPECT_EQ(SendMessageA(hwndMain, WM_SYSCOMMAND, (high << 16) | IDM_ABOUT, 0), 0);
        EXPECT_EQ(caption, "About Zephine32");
        EXPECT_EQ(icon, hIconActive);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], "OK");
        EXPECT_EQ(texts[1], "Zephine32 ver1.30");
        // The About box does not count as setup, which is why setupOpen stays 0 even while it is
        // shown.
        EXPECT_EQ(open, 0);
        EXPECT_EQ(setupOpen, 0);
        EXPECT_TRUE(IsWindowEnabled(hwndMain));
        EXPECT_EQ(desk.ActiveDialog(), nullptr);
        // Nothing left in the queue proves that both steps ran.
        EXPECT_EQ(desk.PendingSteps(), 0u);
    }
}

// The opposite of the launcher: the ticks go on moving the focus under this modal box.
TEST_F(LauncherTest, FocusStillFollowsThePointerWhileTheAboutBoxIsOpen) {
    StartProgram();
    HWND other = AddWindow("Other", RECT{600, 300, 900, 600});
    desk.ClearLog();
    Step([&](HWND) { desk.SetCursor(700, 400); });
    desk.ThenAdvance(800);
    Step([&](HWND d) {
        EXPECT_EQ(ForegroundChangesTo(other), 1u);
        desk.ClickControl(d, IDOK);
    });
    SendMessageA(hwndMain, WM_SYSCOMMAND, IDM_ABOUT, 0);
    EXPECT_EQ(desk.PendingSteps(), 0u);
}

}  // namespace
}  // namespace dialogs_test
