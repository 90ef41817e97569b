// The real zephine32 beside real applications under every window manager in
// the matrix: what a user of a GTK editor sees when its menu or its file
// chooser is open, and what a restore with the glide does.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// clang-format off
#include "tests/x11/program_test.h"
#include <X11/keysym.h>
// clang-format on

namespace {

using xt::Box;

class Desktop : public xt::ProgramTest {
  protected:
    // mousepad (GTK3) at the left, a plain window at the right.
    void OpenEditorAndNeighbour() {
        editor_ = s().StartApp({"/usr/bin/mousepad"}, "Mousepad");
        ASSERT_NE(editor_, 0u);
        ASSERT_TRUE(s().MoveClient(editor_, 10, 30, 740, 690));
        neighbour_ = s().Open("b", {"geometry=775,60,240,250"});
        ASSERT_NE(neighbour_, 0u);
    }

    ::Window editor_ = 0, neighbour_ = 0;
};

TEST_P(Desktop, AnOpenMenuKeepsFocusUntilItCloses) {
    // GTK3 leaves its menu open, holding the keyboard, when another window
    // is activated; Qt would close it. Either way focus stays while it is up.
    const struct {
        std::vector<std::string> argv;
        const char* name;
        unsigned long key, modifier;
    } editors[] = {
        {{"/usr/bin/mousepad"}, "Mousepad", XK_F10, 0},
        {{"/usr/bin/featherpad"}, "FeatherPad", XK_f, XK_Alt_L},
    };
    neighbour_ = s().Open("b", {"geometry=775,60,240,250"});
    ASSERT_NE(neighbour_, 0u);
    std::vector<::Window> windows;
    for (const auto& e : editors) {
        ::Window w = s().StartApp(e.argv, e.name);
        ASSERT_NE(w, 0u) << e.name;
        ASSERT_TRUE(s().MoveClient(w, 10 + 385 * int(windows.size()), 30, 360, 600)) << e.name;
        windows.push_back(w);
    }
    Start();
    Atom popup = s().Intern("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    Box b = Frame(neighbour_);
    for (size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(editors[i].name);
        FocusByPointer(windows[i]);
        std::vector<unsigned long> mods;
        if (editors[i].modifier) mods.push_back(editors[i].modifier);
        s().Key(editors[i].key, mods);
        ASSERT_TRUE(xt::PollUntil([&] { return s().ViewableOfType(popup); }, xt::kGiveUpMs))
            << "the menu did not open";
        // Onto the neighbour, moved as a device moves and warped as a
        // script does.
        s().MovePointer(b.cx(), b.cy());
        EXPECT_TRUE(s().StaysInactiveFor(neighbour_));
        s().WarpPointer(b.cx() + 20, b.cy() + 10);
        EXPECT_TRUE(s().StaysInactiveFor(neighbour_));
        // The menu has the keyboard: Escape closes it, and the next
        // movement moves the focus.
        s().Key(XK_Escape);
        ASSERT_TRUE(xt::PollUntil([&] { return !s().ViewableOfType(popup); }, xt::kGiveUpMs));
        s().MovePointer(b.cx() + 30, b.cy() + 20);
        EXPECT_TRUE(s().WaitActive(neighbour_, xt::kGiveUpMs));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Desktop, ::testing::ValuesIn(xt::ManagerNames()),
                         [](const auto& info) { return info.param; });

// Under managers that keep the modal state (without it a modal dialog looks
// like any other) and move a dialog where its client asks.
class ModalChooser : public Desktop {};

TEST_P(ModalChooser, MovingOntoAnOwnerActivatesItsModalFileChooser) {
    OpenEditorAndNeighbour();
    Start();
    FocusByPointer(editor_);
    s().Key(XK_o, {XK_Control_L});
    ::Window chooser = 0;
    ASSERT_TRUE(
        xt::PollUntil([&] { return (chooser = s().FindClient("Open File")) != 0; }, xt::kGiveUpMs))
        << "no file chooser";
    ASSERT_TRUE(s().WaitActive(chooser, xt::kGiveUpMs));
    // GTK sizes the chooser after its owner; made smaller, as a user would,
    // so that the owner and the neighbour show beside it.
    ASSERT_TRUE(s().MoveClient(chooser, 250, 250, 460, 400));
    // A corner of the editor that its dialog leaves uncovered.
    Box e = Frame(editor_), c = Frame(chooser), n = Frame(neighbour_);
    int px = -1, py = -1;
    for (int cx : {e.x + 30, e.x + e.w - 30})
        for (int cy : {e.y + 60, e.y + e.h - 30})
            if (px < 0 && !c.Holds(cx, cy)) px = cx, py = cy;
    ASSERT_GE(px, 0) << "the dialog covers the whole editor";
    ASSERT_FALSE(c.Holds(n.cx(), n.cy())) << "the dialog covers the neighbour";
    SCOPED_TRACE("the editor's " + Where(editor_) + ", the dialog's " + Where(chooser));
    FocusByPointer(neighbour_);
    xt::Session::Counts before = s().ProgramCounts();
    s().MovePointer(px, py);
    EXPECT_TRUE(s().WaitActive(chooser, xt::kGiveUpMs))
        << "0x" << std::hex << s().Active() << " is active, not the dialog; " << Since(before);
    EXPECT_NE(s().Active(), editor_);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ModalChooser,
                         ::testing::ValuesIn(xt::ManagerNames([](const xt::Manager& m) {
                             return m.keepsModal && m.movesDialogs;
                         })),
                         [](const auto& info) { return info.param; });

// Under managers that keep minimised windows.
class Glide : public Desktop {};

TEST_P(Glide, ARestoreGlidesToTheRestoredWindow) {
    settings_.numbers["IconMode"] = 4;
    settings_.numbers["MouseRunPos"] = 1;
    settings_.texts["MouseRun"] = "True";
    ::Window a = s().Open("a", {"geometry=40,60,300,220"});
    // The icon where a panel such as tint2 says it shows the window.
    ::Window m = s().Open("m", {"geometry=520,60,300,220", "icon=600,500,64,64"});
    Start();
    FocusByPointer(a);
    Box restored = Frame(m);
    ASSERT_EQ(s().Fixture("iconify\tm"), "ok");
    ASSERT_TRUE(xt::PollUntil([&] { return !s().FrameViewable(m); }, xt::kGiveUpMs));
    s().WarpPointer(630, 530);
    ASSERT_TRUE(s().WaitActive(m, xt::kGiveUpMs));
    // The glide went toward the restored window's centre, not the icon's:
    // it ends one hundredth short of it. The pointer is read once it has
    // come to rest inside the window.
    int x = 0, y = 0, lastX = -1, lastY = -1, still = 0;
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            ::Window r, c;
            int wx, wy;
            unsigned mask;
            XQueryPointer(s().x(), DefaultRootWindow(s().x()), &r, &c, &x, &y, &wx, &wy, &mask);
            still = x == lastX && y == lastY ? still + 1 : 0;
            lastX = x;
            lastY = y;
            return still >= 20 && Frame(m).Holds(x, y);
        },
        xt::kGiveUpMs))
        << "the pointer is at " << x << "," << y;
    // The manager may put it back elsewhere (openbox places it anew); what
    // counts is the rectangle it has now.
    Box now = Frame(m);
    EXPECT_NEAR(x, now.cx(), 12);
    EXPECT_NEAR(y, now.cy(), 12);
    (void)restored;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Glide,
                         ::testing::ValuesIn(xt::ManagerNames([](const xt::Manager& m) {
                             return m.minimises;
                         })),
                         [](const auto& info) { return info.param; });

// Icon mode 2, the system menu: metacity opens its window menu on request.
class WindowMenu : public Desktop {};

TEST_P(WindowMenu, IconModeTwoRestoresAndOpensTheWindowMenu) {
    settings_.numbers["IconMode"] = 2;
    ::Window a = s().Open("a", {"geometry=40,60,300,220"});
    ::Window m = s().Open("m", {"geometry=520,60,300,220", "icon=600,500,64,64"});
    Start();
    FocusByPointer(a);
    ASSERT_EQ(s().Fixture("iconify\tm"), "ok");
    ASSERT_TRUE(xt::PollUntil([&] { return !s().FrameViewable(m); }, xt::kGiveUpMs));
    Atom popup = s().Intern("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    ASSERT_FALSE(s().ViewableOfType(popup));
    s().MovePointer(630, 530);
    EXPECT_TRUE(s().WaitActive(m, xt::kGiveUpMs));
    EXPECT_TRUE(xt::PollUntil([&] { return s().ViewableOfType(popup); }, xt::kGiveUpMs))
        << "no window menu opened";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowMenu, ::testing::Values("metacity"),
                         [](const auto& info) { return info.param; });

std::string Geometry(const std::vector<unsigned long>& g) {
    if (g.size() != 4) return "nowhere";
    return std::to_string(g[0]) + "," + std::to_string(g[1]) + " " + std::to_string(g[2]) + "x" +
           std::to_string(g[3]);
}

// A tint2 taskbar (without a tray of its own; at the top, clear of icewm's)
// says where each window's button is, minimised windows included.
class Taskbar : public Desktop {};

TEST_P(Taskbar, MovingOntoAMinimisedWindowsButtonRestoresIt) {
    settings_.numbers["IconMode"] = 4;
    std::string rc = s().dir() + "/tint2rc";
    FILE* f = std::fopen(rc.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "panel_items = T\npanel_position = top center horizontal\n"
        "panel_size = 100% 32\ntaskbar_mode = single_desktop\n",
        f);
    std::fclose(f);
    ASSERT_NE(s().StartApp({"/usr/bin/tint2", "-c", rc}, "tint2"), 0u);
    ::Window a = Open("a", {"geometry=40,100,300,220"});
    ::Window m = Open("m", {"geometry=520,100,300,220"});
    Start();
    FocusByPointer(a);
    ASSERT_EQ(s().Fixture("iconify\tm"), "ok");
    std::vector<unsigned long> button;
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            button = s().Longs(m, "_NET_WM_ICON_GEOMETRY");
            return button.size() == 4 && button[2] > 0 && !s().FrameViewable(m);
        },
        xt::kGiveUpMs))
        << "tint2 gave the minimised window no button";
    xt::Session::Counts before = s().ProgramCounts();
    s().MovePointer(int(button[0] + button[2] / 2), int(button[1] + button[3] / 2));
    EXPECT_TRUE(xt::PollUntil([&] { return s().FrameViewable(m); }, xt::kGiveUpMs))
        << "the button was at " << Geometry(button) << " and is at "
        << Geometry(s().Longs(m, "_NET_WM_ICON_GEOMETRY")) << "; " << Since(before);
    EXPECT_TRUE(s().WaitActive(m, xt::kGiveUpMs));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Taskbar, ::testing::Values("openbox", "icewm"),
                         [](const auto& info) { return info.param; });

// twm shows a minimised window as an icon on the root, named in WM_STATE.
class DesktopIcons : public Desktop {};

TEST_P(DesktopIcons, MovingOntoAMinimisedWindowsIconRestoresIt) {
    settings_.numbers["IconMode"] = 4;
    ::Window a = s().Open("a", {"geometry=40,60,300,220"});
    ::Window m = s().Open("m", {"geometry=520,60,300,220"});
    s().MovePointer(1015, 620);
    ASSERT_TRUE(s().WriteSettings(settings_));
    ASSERT_TRUE(s().StartProgram()) << s().error();
    ASSERT_EQ(s().Fixture("iconify\tm"), "ok");
    ::Window icon = 0;
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            auto state = s().Longs(m, "WM_STATE");
            icon = state.size() >= 2 ? ::Window(state[1]) : 0;
            return icon != 0 && s().FrameViewable(icon);
        },
        xt::kGiveUpMs))
        << "twm showed no icon";
    Box g;
    ASSERT_TRUE(s().Rect(icon, &g));
    // From a to the icon: the pointer's own path, as a user moves it.
    Box fa = Frame(a);
    s().MovePointer(fa.cx(), fa.cy());
    ASSERT_TRUE(s().WaitTicks(2));
    s().MovePointer(g.x + g.w / 2, g.y + g.h / 2);
    EXPECT_TRUE(xt::PollUntil([&] { return s().FrameViewable(m); }, xt::kGiveUpMs))
        << "the window stayed an icon at " << g.x << "," << g.y;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DesktopIcons, ::testing::Values("twm"),
                         [](const auto& info) { return info.param; });

// A desktop program's screen-sized window at the bottom, and no active
// window at all, as openbox leaves it after a click on the bare root.
class Nothing : public Desktop {};

TEST_P(Nothing, InFrontStillLetsFocusFollow) {
    ::Window a = s().Open("a", {"geometry=40,60,300,220"});
    ::Window b = s().Open("b", {"geometry=520,60,300,220"});
    Start();
    FocusByPointer(a);
    // A click on the empty root: openbox clears the active window.
    s().Click(1, 500, 600);
    ASSERT_TRUE(s().WaitActive(0, xt::kGiveUpMs))
        << "0x" << std::hex << s().Active() << " is active";
    FocusByPointer(b);
    FocusByPointer(a);
}

TEST_P(Nothing, ButTheDesktopProgramsWindowInFrontLetsFocusFollow) {
    ::Window desktop = s().StartApp({"/usr/bin/pcmanfm", "--desktop"}, "pcmanfm");
    if (!desktop) {
        // pcmanfm names its desktop window after nothing in particular.
        Atom type = s().Intern("_NET_WM_WINDOW_TYPE_DESKTOP");
        ASSERT_TRUE(xt::PollUntil([&] { return s().ViewableOfType(type); }, xt::kGiveUpMs))
            << "pcmanfm showed no desktop";
    }
    ::Window a = s().Open("a", {"geometry=40,60,300,220"});
    ::Window b = s().Open("b", {"geometry=520,60,300,220"});
    Start();
    FocusByPointer(a);
    // Hovering the desktop leaves focus where it is; once the user clicks it,
    // the desktop is in front.
    s().MovePointer(500, 600);
    EXPECT_TRUE(s().HoldsFor([&] { return s().Active() == a; }));
    s().Click(1, 505, 605);
    xt::PollUntil([&] { return s().Active() != a; }, xt::kGiveUpMs);
    FocusByPointer(b);
    FocusByPointer(a);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Nothing, ::testing::Values("openbox"),
                         [](const auto& info) { return info.param; });

}  // namespace
