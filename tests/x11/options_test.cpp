// The settings that are off unless stored, end to end under each manager of
// the matrix with real applications and the real program: one X server and
// one start of the program per manager, each setting taken in with
// zephine32-ctl reload, and the program ended with zephine32-ctl quit.
#include <unistd.h>

// gtest before Xlib, whose macros (None, Bool) would break its declarations.
// clang-format off
#include "tests/x11/program_test.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace {

// Managers that cannot activate a window without raising it; the program
// activates as before there.
bool RaisesAnyway(const std::string& wm) {
    return wm == "i3" || wm == "fluxbox";
}

// jwm raises the window it activates; the program puts it back where it
// stood once it sees it raised, so it shows on top for a moment.
bool PutBackAfterARaise(const std::string& wm) {
    return wm == "jwm";
}

class Options : public xt::ProgramTest {
  protected:
    // True when `upper`'s frame is above `lower`'s among the root's children.
    bool StackedAbove(::Window upper, ::Window lower) {
        ::Window top = s().TopOf(upper), bottom = s().TopOf(lower);
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(s().x(), DefaultRootWindow(s().x()), &root, &parent, &kids, &n))
            return false;
        int up = -1, down = -1;
        for (unsigned i = 0; i < n; i++) {
            if (kids[i] == top) up = int(i);
            if (kids[i] == bottom) down = int(i);
        }
        if (kids) XFree(kids);
        return up > down && down >= 0;
    }
    bool WaitAbove(::Window upper, ::Window lower) {
        for (int waited = 0; waited < xt::kGiveUpMs; waited += 20) {
            if (StackedAbove(upper, lower)) return true;
            usleep(20000);
        }
        return false;
    }
    // New settings, read by the running program at once.
    void Reload() {
        ASSERT_TRUE(s().WriteSettings(settings_));
        std::string out;
        ASSERT_EQ(s().Ctl("reload", &out), 0) << out;
    }
    void Hold(unsigned long keysym, bool down) {
        XTestFakeKeyEvent(s().x(), XKeysymToKeycode(s().x(), KeySym(keysym)), down ? True : False,
                          CurrentTime);
        XSync(s().x(), False);
    }
    ::Window Xterm(const std::vector<std::string>& args, const std::string& title, int x, int y) {
        std::vector<std::string> argv = {"/usr/bin/xterm"};
        argv.insert(argv.end(), args.begin(), args.end());
        ::Window w = s().StartApp(argv, title);
        EXPECT_NE(w, 0u) << title;
        EXPECT_TRUE(s().MoveClient(w, x, y, 420, 300)) << title;
        return w;
    }
};

TEST_P(Options, NoRaiseRaiseDelayAppRuleHoldKeyReloadAndQuit) {
    // lower is covered by upper at its bottom right; each has a corner of
    // its own to point at. The third is away from both.
    ::Window lower = Xterm({"-title", "lower xterm"}, "lower xterm", 40, 40);
    ::Window upper = Xterm({"-title", "upper xterm"}, "upper xterm", 260, 200);
    ::Window other =
        Xterm({"-class", "Zpother", "-name", "zpother", "-title", "other 1"}, "other 1", 700, 40);
    const int lowerX = 120, lowerY = 120, upperX = 560, upperY = 440;
    settings_.numbers["CtlCommands"] = 1;
    StartWhenFocusSettles();
    ASSERT_TRUE(StackedAbove(upper, lower));
    FocusByPointer(upper);

    {
        SCOPED_TRACE("no raise");
        settings_.numbers["NoRaise"] = 1;
        Reload();
        s().MovePointer(lowerX, lowerY);
        ASSERT_TRUE(s().WaitActive(lower, xt::kGiveUpMs));
        if (RaisesAnyway(GetParam())) {
            // The manager raises a focused window in its own time.
            EXPECT_TRUE(WaitAbove(lower, upper)) << "a manager that raises on focus did not";
        } else if (PutBackAfterARaise(GetParam())) {
            // Back where it stood, and there it stays.
            EXPECT_TRUE(xt::PollUntil(
                [&] {
                    return StackedAbove(upper, lower) &&
                           s().HoldsFor([&] { return StackedAbove(upper, lower); }, 3);
                },
                xt::kGiveUpMs))
                << "never put back where it stood";
        } else {
            EXPECT_TRUE(s().HoldsFor([&] { return StackedAbove(upper, lower); }))
                << "the stacking changed";
        }
    }
    if (!RaisesAnyway(GetParam())) {
        SCOPED_TRACE("raise delay");
        settings_.numbers["RaiseDelay"] = 1000;
        Reload();
        s().MovePointer(upperX, upperY);
        ASSERT_TRUE(s().WaitActive(upper, xt::kGiveUpMs));
        s().MovePointer(lowerX + 3, lowerY);
        ASSERT_TRUE(s().WaitActive(lower, xt::kGiveUpMs));
        EXPECT_TRUE(WaitAbove(lower, upper)) << "never raised after its delay";
        // Now upper lies below: activated in place and left at once, it
        // stays there.
        s().MovePointer(upperX, upperY);
        ASSERT_TRUE(s().WaitActive(upper, xt::kGiveUpMs));
        s().MovePointer(kParkX, kParkY);
        ASSERT_TRUE(s().WaitTicks(15));
        EXPECT_TRUE(StackedAbove(lower, upper)) << "raised after the pointer had left";
    }
    {
        SCOPED_TRACE("excluded by class and by instance");
        settings_.numbers["ApprByApp"] = 1;
        settings_.excluded = {"::class=Zpother"};
        Reload();
        s().MovePointer(800, 120);
        EXPECT_TRUE(s().StaysInactiveFor(other, 3));
        settings_.excluded = {"::instance=zpoth*"};
        Reload();
        s().MovePointer(801, 121);
        EXPECT_TRUE(s().StaysInactiveFor(other, 3)) << "by the beginning of its instance";
        // Off, the entry is a title beginning again, which "other 1" lacks.
        settings_.numbers["ApprByApp"] = 0;
        Reload();
        s().MovePointer(803, 122);
        ASSERT_TRUE(s().WaitActive(other, xt::kGiveUpMs)) << "the reload kept the old setting";
    }
    {
        SCOPED_TRACE("hold key");
        settings_.numbers["HoldKey"] = 2;
        Reload();
        Hold(XK_Control_L, true);
        s().MovePointer(upperX + 3, upperY);
        bool stayed = s().StaysInactiveFor(upper, 3);
        Hold(XK_Control_L, false);
        EXPECT_TRUE(stayed) << "moved while Control was held";
        EXPECT_TRUE(s().WaitActive(upper, xt::kGiveUpMs)) << "released, nothing followed";
    }
    {
        SCOPED_TRACE("quit");
        std::string out;
        EXPECT_EQ(s().Ctl("quit", &out), 0) << out;
        EXPECT_EQ(s().program().WaitExit(xt::kGiveUpMs), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Options, ::testing::ValuesIn(xt::ManagerNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
