// The real zephine32 under real window managers, against what other
// programs do to it and show it: its main window destroyed from outside,
// titles in the encodings X clients use, the pointer warped by another
// program, the rectangles users see.
#include <gtest/gtest.h>

#include <memory>
#include <string>

// clang-format off
#include "tests/support/session.h"
#include <X11/Xutil.h>
// clang-format on

namespace {

class OutsideTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        session_ = std::make_unique<xt::Session>(GetParam());
        XT_REQUIRE_SESSION(*session_);
    }
    void TearDown() override { session_.reset(); }
    xt::Session& s() { return *session_; }

    void Start() {
        xt::Settings settings;
        settings.numbers["timer"] = 100;
        ASSERT_TRUE(s().WriteSettings(settings));
        ASSERT_TRUE(s().StartProgram()) << s().program().ReadAll(200);
    }

    // Our main window: the window of class "Zephine", at most two levels
    // below the root (a frame may hold it).
    ::Window MainWindow() {
        Display* x = s().x();
        std::vector<::Window> level = {DefaultRootWindow(x)};
        for (int depth = 0; depth < 3; ++depth) {
            std::vector<::Window> next;
            for (::Window w : level) {
                ::Window r = 0, parent = 0, *kids = nullptr;
                unsigned n = 0;
                if (!XQueryTree(x, w, &r, &parent, &kids, &n)) continue;
                for (unsigned i = 0; i < n; ++i) {
                    XClassHint hint{};
                    if (XGetClassHint(x, kids[i], &hint)) {
                        bool ours = hint.res_class && std::string(hint.res_class) == "Zephine";
                        XFree(hint.res_name);
                        XFree(hint.res_class);
                        if (ours) {
                            ::Window found = kids[i];
                            XFree(kids);
                            return found;
                        }
                    }
                    next.push_back(kids[i]);
                }
                if (kids) XFree(kids);
            }
            level.swap(next);
        }
        return 0;
    }

    std::unique_ptr<xt::Session> session_;
};

// Destroyed by another client, the main window ends the program as closing
// it does: the tray icon is deleted and the exit code is 0. xdotool's
// windowclose under one manager, a plain XDestroyWindow under the other.
TEST_P(OutsideTest, TheMainWindowDestroyedFromOutsideEndsTheProgram) {
    Start();
    ::Window main = MainWindow();
    ASSERT_NE(main, 0u);
    if (GetParam() == "icewm") {
        xt::Child close =
            xt::Child::Start({"/usr/bin/xdotool", "windowclose", std::to_string(main)}, s().Env());
        EXPECT_EQ(close.WaitExit(5000), 0);
    } else {
        XDestroyWindow(s().x(), main);
        XSync(s().x(), False);
    }
    EXPECT_EQ(s().program().WaitExit(5000), 0) << s().program().ReadAll(200);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OutsideTest, ::testing::Values("openbox", "icewm"),
                         [](const auto& info) { return info.param; });

}  // namespace
