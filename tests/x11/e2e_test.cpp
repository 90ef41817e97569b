// The real zephine32 on a private X desktop with real window managers: the
// pointer moves as a user's does (XTest), and what the window manager makes
// active is what counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/control.h"
#include "platform/core/core.h"
#include "platform/win32.h"
#include "platform/x11/x11_backend.h"
// clang-format off
#include "tests/x11/program_test.h"
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace {

using xt::Box;
using xt::ProgramTest;

class AnyManager : public ProgramTest {};

// The program's activation requests as a pager's are seen: client messages
// to the root, which a client watching the root's substructure receives.
class ActivationRequests {
  public:
    explicit ActivationRequests(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (!d_) return;
        XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
        XSync(d_, False);
        atom_ = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
    }
    ~ActivationRequests() {
        if (d_) XCloseDisplay(d_);
    }
    ActivationRequests(const ActivationRequests&) = delete;
    ActivationRequests& operator=(const ActivationRequests&) = delete;

    // Waits for a request to activate `w`, or for `w` to be active should
    // the request come by another road than the root (or the manager act
    // first); calls `seen` the moment either is seen.
    bool Await(::Window w, xt::Session& s, const std::function<void()>& seen) {
        bool requested = false;
        bool got = d_ && xt::PollUntil(
                             [&] {
                                 while (XPending(d_)) {
                                     XEvent ev;
                                     XNextEvent(d_, &ev);
                                     requested = requested || (ev.type == ClientMessage &&
                                                               ev.xclient.message_type == atom_ &&
                                                               ev.xclient.window == w);
                                 }
                                 return requested || s.Active() == w;
                             },
                             xt::kGiveUpMs);
        if (got) seen();
        if (got && !requested)
            std::fprintf(stderr, "0x%lx became active with no request seen\n", w);
        return got;
    }

  private:
    Display* d_;
    Atom atom_ = 0;
};

TEST_P(AnyManager, FocusFollowsThePointerWithinOneInterval) {
    settings_.numbers["timer"] = 400;  // the default interval
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    ::Window b = Open("b", {"geometry=520,60,300,220"});
    Start();
    FocusByPointer(a);
    ActivationRequests requests(s().display());
    for (::Window target : {b, a, b}) {
        Box box = Frame(target);
        long before = s().Ticks();
        s().MovePointer(box.cx(), box.cy());
        long asked = -1;
        ASSERT_TRUE(requests.Await(target, s(), [&] { asked = s().Ticks(); }));
        // The first tick to read the move asks: the next one, or the one
        // after when the move came while a tick was running.
        EXPECT_LE(asked, before + 2) << "asked after " << asked - before << " ticks";
        ASSERT_TRUE(s().WaitActive(target, xt::kGiveUpMs));
    }
}

TEST_P(AnyManager, RealApplicationsFollowToo) {
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    // xterm (Xt), mousepad (GTK3) and featherpad (Qt), each in a place of
    // its own.
    const struct {
        std::vector<std::string> argv;
        const char* title;
        int x, y;
    } apps[] = {
        {{"/usr/bin/xterm", "-title", "real xterm"}, "real xterm", 520, 40},
        {{"/usr/bin/mousepad"}, "Mousepad", 40, 400},
        {{"/usr/bin/featherpad"}, "FeatherPad", 520, 400},
    };
    std::vector<::Window> windows;
    for (const auto& app : apps) {
        ::Window w = s().StartApp(app.argv, app.title);
        ASSERT_NE(w, 0u) << app.title;
        ASSERT_TRUE(s().MoveClient(w, app.x, app.y, 420, 300)) << app.title;
        windows.push_back(w);
    }
    StartWhenFocusSettles();
    FocusByPointer(a);
    for (::Window w : windows) FocusByPointer(w);
    FocusByPointer(a);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AnyManager, ::testing::ValuesIn(xt::ManagerNames()),
                         [](const auto& info) { return info.param; });

class Behaviour : public ProgramTest {};

TEST_P(Behaviour, TheEdgeMarginKeepsFocusUntilThePointerIsBeyondIt) {
    settings_.numbers["EsSize"] = 60;
    ::Window a = Open("a", {"geometry=40,60,300,300"});
    Box fa = Frame(a);
    ::Window b = Open("b", {"geometry=" + std::to_string(fa.right() + 10) + ",60,400,300"});
    Box fb = Frame(b);
    Start();
    FocusByPointer(a);
    // Over b, but within 60 pixels of a's frame.
    int inMargin = std::max(fb.x + 3, fa.right() + 5);
    ASSERT_LT(inMargin, fa.right() + 60);
    s().MovePointer(inMargin, fb.cy());
    EXPECT_TRUE(s().StaysInactiveFor(b));
    // Further out over the same window: now it is b's turn.
    s().MovePointer(fa.right() + 120, fb.cy());
    EXPECT_TRUE(s().WaitActive(b, xt::kGiveUpMs));
}

TEST_P(Behaviour, ExcludedTitlePrefixesKeepFocusAlsoInJapanese) {
    settings_.excluded = {"Secret", "対象外"};
    ::Window a = Open("a", {"title=Ordinary", "geometry=40,60,300,220"});
    ::Window secret = Open("secret", {"title=Secret notes", "geometry=360,60,300,220"});
    ::Window jp = Open("jp", {"title=対象外アプリの登録", "geometry=680,60,300,220"});
    ::Window c = Open("c", {"title=Not Secret", "geometry=360,320,300,220"});
    Start();
    FocusByPointer(a);
    for (::Window excluded : {secret, jp}) {
        Box box = Frame(excluded);
        s().MovePointer(box.cx(), box.cy());
        EXPECT_TRUE(s().StaysInactiveFor(excluded));
    }
    // The prefix must begin the title: this one is not excluded.
    FocusByPointer(c);
}

TEST_P(Behaviour, OpenMenusKeepFocusAndTooltipsDoNot) {
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    ::Window b = Open("b", {"geometry=520,60,400,400"});
    Start();
    FocusByPointer(a);
    Box fb = Frame(b);
    std::string popup =
        "geometry=" + std::to_string(fb.x + 20) + "," + std::to_string(fb.y + 40) + ",120,150";
    struct Row {
        const char* what;
        std::vector<std::string> fields;  // none: no window of its own
        const char* grab;                 // what its client holds while open
        bool keepsFocus;                  // while it is open
    };
    const Row rows[] = {
        {"a popup menu", {"type=popup_menu", "override=1", popup}, "grab", true},
        {"a combo list, even without a grab", {"type=combo", "override=1", popup}, "", true},
        {"a bare menu holding the grab", {"override=1", "noclass=1", popup}, "grab", true},
        {"a classless MENU-typed menu holding the grab (chromium's)",
         {"type=menu", "override=1", "noclass=1", popup},
         "grab",
         true},
        {"a menu its client wrapped in a window of its own (Tk's)",
         {"type=popup_menu", "override=1", "class=Menu", "wrapped=1", popup},
         "",
         true},
        {"a pointer grab with no window (Swing's menu inside its frame)", {}, "grab", true},
        {"a keyboard grab with no window", {}, "grabkeys", true},
        {"a bare tooltip", {"override=1", "noclass=1", popup}, "", false},
        {"a typed tooltip", {"type=tooltip", "override=1", popup}, "", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string name = "p" + std::to_string(n++);
        if (!row.fields.empty()) {
            ASSERT_NE(Open(name, row.fields), 0u);
        }
        std::string holder = row.fields.empty() ? "a" : name;
        std::string grab = row.grab;
        if (!grab.empty()) {
            ASSERT_EQ(s().Fixture(grab + "\t" + holder), "ok");
        }
        // Over b, on the popup and beside it; warped as scripts move it,
        // and moved as a device does. The counts are told at the end of a
        // tick: the one that asked for the activation before may still be
        // running.
        ASSERT_TRUE(s().WaitTicks(1));
        xt::Session::Counts before = s().ProgramCounts();
        s().WarpPointer(fb.x + 60, fb.y + 100);
        s().MovePointer(fb.x + 250 + n, fb.y + 300);
        if (row.keepsFocus) {
            EXPECT_TRUE(s().StaysInactiveFor(b));
        } else {
            EXPECT_TRUE(s().WaitActive(b, xt::kGiveUpMs));
        }
        // And what the program tells the tests says why: a grab hid the
        // moves, a menu's window left them alone, and only where nothing
        // is open was an activation asked for.
        ASSERT_TRUE(s().WaitTicks(1));
        xt::Session::Counts now = s().ProgramCounts();
        EXPECT_EQ(now.activations > before.activations, !row.keepsFocus);
        EXPECT_EQ(now.hidden > before.hidden, !grab.empty());
        EXPECT_EQ(now.withheld, before.withheld);
        if (!grab.empty()) {
            ASSERT_EQ(s().Fixture("un" + grab + "\t" + holder), "ok");
        }
        if (!row.fields.empty()) {
            ASSERT_EQ(s().Fixture("close\t" + name), "ok");
        }
        // Closed: focus follows again at the next movement.
        s().MovePointer(fb.x + 260 + n, fb.y + 310);
        EXPECT_TRUE(s().WaitActive(b, xt::kGiveUpMs));
        FocusByPointer(a);
    }
}

TEST_P(Behaviour, TheTaskSwitcherInFrontStopsTheTick) {
    settings_.texts["TaskM"] = "Task Switcher";
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    ::Window b = Open("b", {"geometry=520,60,400,400"});
    Start();
    FocusByPointer(a);
    Box fb = Frame(b);
    ::Window sw = Open("sw", {"title=Task Switcher", "geometry=40,320,300,200"});
    FocusByPointer(sw);
    s().MovePointer(fb.cx(), fb.y + 300);
    EXPECT_TRUE(s().StaysInactiveFor(b));
}

TEST_P(Behaviour, TheOwnerUnderThePointerKeepsFocus) {
    // A dialog beside its owner: while the dialog is in front, the owner's
    // rectangle counts as the dialog's own. (A dialog inside its owner's
    // rectangle is never reached from the owner, as on Windows.)
    ::Window owner = Open("owner", {"geometry=40,60,500,400"});
    ::Window dlg = Open("dlg", {"type=dialog", "owner=owner", "geometry=620,400,200,120"});
    ::Window b = Open("b", {"geometry=620,60,300,250"});
    Start();
    FocusByPointer(dlg);
    Box fo = Frame(owner);
    s().MovePointer(fo.x + 200, fo.y + 200);
    EXPECT_TRUE(s().StaysInactiveFor(owner));
    FocusByPointer(b);
    FocusByPointer(owner);
}

TEST_P(Behaviour, AMinimisedWindowIsHandledByIconMode) {
    if (!s().manager()->minimises) GTEST_SKIP() << GetParam() << " keeps no minimised windows";
    settings_.numbers["IconMode"] = 4;  // restore
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    ::Window m = Open("m", {"geometry=520,60,300,220", "icon=600,500,64,64"});
    Start();
    FocusByPointer(a);
    ASSERT_EQ(s().Fixture("iconify\tm"), "ok");
    // openbox shrinks the frame for a moment before it unmaps it.
    ASSERT_TRUE(xt::PollUntil([&] { return !s().FrameViewable(m); }, xt::kGiveUpMs));
    s().MovePointer(630, 530);
    // Restored through the window manager, which also gives it the focus.
    EXPECT_TRUE(s().WaitActive(m, xt::kGiveUpMs));
    XWindowAttributes attrs;
    EXPECT_TRUE(xt::PollUntil(
        [&] { return XGetWindowAttributes(s().x(), m, &attrs) && attrs.map_state == IsViewable; },
        xt::kGiveUpMs));
}

TEST_P(Behaviour, DelayedActivationFiresAndCancels) {
    settings_.texts["chienflag"] = "True";
    settings_.numbers["chientime"] = 600;
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    ::Window b = Open("b", {"geometry=520,60,300,220"});
    Start();
    FocusByPointer(a);
    Box fa = Frame(a), fb = Frame(b);
    ActivationRequests requests(s().display());
    long before = s().Ticks();
    s().MovePointer(fb.cx(), fb.cy());
    long asked = -1;
    ASSERT_TRUE(requests.Await(b, s(), [&] { asked = s().Ticks(); }));
    // The tick that reads the move arms the delay, and each of the next six
    // takes off one interval: the sixth asks, and none before it. (The count
    // read when the request arrives may be past it on a busy machine, never
    // short of it.)
    const int countdown = 600 / interval();
    EXPECT_GE(asked, before + countdown) << "fired after " << asked - before << " ticks";
    ASSERT_TRUE(s().WaitActive(b, xt::kGiveUpMs));

    // Armed over a, then back inside b before it runs out: dropped.
    s().MovePointer(fa.cx(), fa.cy());
    // No outside sign shows that the delay is armed; two ticks see to it.
    ASSERT_TRUE(s().WaitTicks(2));
    s().MovePointer(fb.cx() + 20, fb.cy());
    EXPECT_TRUE(s().StaysInactiveFor(a, 600 / interval() + 2));
}

TEST_P(Behaviour, TheControllerPausesResumesAndReadsTheState) {
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    ::Window b = Open("b", {"geometry=520,60,300,220"});
    Start();
    FocusByPointer(a);
    std::string out;
    EXPECT_EQ(s().Ctl("identify", &out), 0);
    EXPECT_NE(out.find("running"), std::string::npos) << out;
    EXPECT_EQ(s().Ctl("state", &out), 0);
    EXPECT_EQ(out, "active\n");
    EXPECT_EQ(s().Ctl("pause", &out), 0);
    EXPECT_EQ(out, "paused\n");
    Box fb = Frame(b);
    s().MovePointer(fb.cx(), fb.cy());
    EXPECT_TRUE(s().StaysInactiveFor(b));
    EXPECT_EQ(s().Ctl("resume", &out), 0);
    EXPECT_EQ(out, "active\n");
    s().MovePointer(fb.cx() + 10, fb.cy() + 10);
    EXPECT_TRUE(s().WaitActive(b, xt::kGiveUpMs));

    // Another program on our platform with the wrong guard is refused.
    {
        std::string error;
        auto backend = zp::x11::X11Backend::Open(DisplayString(s().x()), "e2e", &error);
        ASSERT_TRUE(backend) << error;
        zp::Core::Get().Reset(backend.get());
        backend->Publish();
        HWND main = FindWindowA(ZEPHINE_CLASS, nullptr);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(SendMessageA(main, CM_IDENTIFY, 0, 0), CM_IDENT_REPLY);
        SendMessageA(main, CM_SETSTATE, 0, CM_SETSTATE_GUARD + 1);
        EXPECT_EQ(SendMessageA(main, CM_GETSTATE, 0, 0), 1);
        // Messages outside the control set never reach the program.
        SendMessageA(main, WM_CLOSE, 0, 0);
        PostMessageA(main, WM_DESTROY, 0, 0);
        EXPECT_EQ(SendMessageA(main, CM_IDENTIFY, 0, 0), CM_IDENT_REPLY);
        zp::Core::Get().Reset(nullptr);
    }
    EXPECT_EQ(s().Ctl("state", &out), 0);
    EXPECT_EQ(out, "active\n");

    s().program().Stop();
    EXPECT_EQ(s().Ctl("state", &out), 1);
    EXPECT_NE(out.find("no running Zephine32"), std::string::npos) << out;
}

TEST_P(Behaviour, WindowsThatVanishDuringTicksCauseNoError) {
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    ::Window b = Open("b", {"geometry=520,60,300,220"});
    Start();
    FocusByPointer(a);
    // Windows appear under the pointer and go again, at every phase of
    // the tick.
    for (int i = 0; i < 25; ++i) {
        std::string name = "v" + std::to_string(i);
        Open(name, {"geometry=" + std::to_string(360 + (i % 5) * 20) + ",300,200,200"});
        s().MovePointer(400 + (i % 5) * 20 + (i % 2) * 7, 380);
        xt::PollUntil([] { return false; }, (i * 37) % interval());
        ASSERT_EQ(s().Fixture("close\t" + name), "ok");
    }
    EXPECT_TRUE(s().program().Running());
    // Managers hand the focus on after a close, some of them late (fluxbox
    // under load); the program does not undo that, so let it happen.
    ASSERT_TRUE(s().WaitFocusSettled(5));
    FocusByPointer(b);
    FocusByPointer(a);
    std::string out;
    EXPECT_EQ(s().Ctl("state", &out), 0);
}

TEST_P(Behaviour, LosingTheServerEndsTheProgramWithAMessage) {
    Start();
    s().StopServer();
    int code = s().program().WaitExit(xt::kGiveUpMs);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1) << "still running without its X server";
    std::string said = s().program().ReadAll(500);
    EXPECT_NE(said.find("lost the connection to the X server"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Behaviour, ::testing::ValuesIn(xt::ManagerNames()),
                         [](const auto& info) { return info.param; });

// icewm's own root menu: override-redirect, typed POPUP_MENU, holding a
// pointer grab while it is open.
// The window managers' own root menus: icewm's is override-redirect and
// typed POPUP_MENU, openbox's typed but managed; both hold a pointer grab
// while open. (fluxbox's is bare and grabs nothing: it takes the input focus,
// which the next activation takes back, so focus may follow past it.)
class RealMenu : public ProgramTest {
  protected:
    // The root's children on screen now.
    std::vector<::Window> Viewable() {
        std::vector<::Window> out;
        ::Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(s().x(), DefaultRootWindow(s().x()), &root, &parent, &kids, &n)) return out;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(s().x(), kids[i], &a) && a.map_state == IsViewable)
                out.push_back(kids[i]);
        }
        if (kids) XFree(kids);
        return out;
    }
};

TEST_P(RealMenu, TheWindowManagersMenuKeepsFocusWhileOpen) {
    ::Window a = Open("a", {"geometry=40,60,300,220"});
    ::Window b = Open("b", {"geometry=640,200,300,300"});
    Start();
    FocusByPointer(a);
    std::vector<::Window> before = Viewable();
    // A right click on the bare desktop left of b opens the menu there.
    s().Click(3, 600, 300);
    ::Window menu = 0;
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            for (::Window w : Viewable())
                if (std::find(before.begin(), before.end(), w) == before.end()) menu = w;
            return menu != 0;
        },
        xt::kGiveUpMs))
        << "the root menu did not open";
    // On the menu, and on b beyond it.
    s().MovePointer(620, 320);
    EXPECT_TRUE(s().StaysInactiveFor(b));
    s().MovePointer(900, 450);
    EXPECT_TRUE(s().StaysInactiveFor(b));
    // Closed, focus follows again at the next movement.
    s().Key(XK_Escape);
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            auto now = Viewable();
            return std::find(now.begin(), now.end(), menu) == now.end();
        },
        xt::kGiveUpMs));
    s().MovePointer(880, 430);
    EXPECT_TRUE(s().WaitActive(b, xt::kGiveUpMs));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, RealMenu, ::testing::Values("icewm", "openbox"),
                         [](const auto& info) { return info.param; });

// Real toolkits' menus and dialogs, one desktop per manager for all of
// them: Tk's (each toplevel wrapped in a window of its own, menus that grab
// the pointer, modal dialogs without the modal state) and chromium's
// (classless menus of the plain menu type that grab the pointer).
class RealToolkits : public ProgramTest {
  protected:
    // Opens a menu with `open`, then checks that focus stays while it is
    // open, wherever the pointer goes, and follows at the next movement
    // after `close` has closed it.
    void MenuKeepsFocus(const char* what, ::Window b, const std::function<void()>& open,
                        const std::function<void()>& close) {
        SCOPED_TRACE(what);
        const Atom kinds[] = {s().Intern("_NET_WM_WINDOW_TYPE_MENU"),
                              s().Intern("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                              s().Intern("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")};
        auto anyOpen = [&] {
            for (Atom k : kinds)
                if (s().ViewableOfType(k)) return true;
            return false;
        };
        open();
        ASSERT_TRUE(xt::PollUntil(anyOpen, xt::kGiveUpMs)) << "the menu did not open";
        Box fb = Frame(b);
        xt::Session::Counts before = s().ProgramCounts();
        s().MovePointer(fb.cx(), fb.cy());
        // Read only once it has failed: whether the menu had gone by itself
        // or stood, with or without its client's grab.
        EXPECT_TRUE(s().StaysInactiveFor(b, 3))
            << "a menu is " << (anyOpen() ? "still up" : "gone") << ", "
            << (s().OtherClientGrabs() ? "grabbed" : "without a grab") << ", 0x" << std::hex
            << s().Active() << " is active; " << Since(before);
        close();
        ASSERT_TRUE(xt::PollUntil([&] { return !anyOpen(); }, xt::kGiveUpMs))
            << "the menu did not close";
        s().MovePointer(fb.cx() + 7, fb.cy() + 5);
        EXPECT_TRUE(s().WaitActive(b, xt::kGiveUpMs));
    }
};

TEST_P(RealToolkits, MenusOfTkAndChromiumKeepFocusAndTkDialogsCanBeReached) {
    ::Window b = Open("b", {"geometry=560,60,400,300"});
    const std::string script = s().dir() + "/menus.tcl";
    xt::WriteFile(script, R"(wm title . "Zephine Tk"
wm geometry . 420x300+40+60
menu .mb
. configure -menu .mb
menu .mb.file -tearoff 0
.mb add cascade -label File -underline 0 -menu .mb.file
.mb.file add command -label Open
.mb.file add command -label Close
menu .pop -tearoff 0
.pop add command -label Cut
.pop add command -label Paste
bind . <Key-p> {tk_popup .pop [winfo pointerx .] [winfo pointery .]}
bind . <Key-m> {tk_messageBox -parent . -title "Zephine Box" -message Hello}
)");
    // Started while the program runs, as a user starts programs: Tk makes
    // its menus then, each wrapped in a window of its own as it goes.
    Start();
    ::Window tk = s().StartApp({"/usr/bin/wish", script}, "Zephine Tk");
    ASSERT_NE(tk, 0u);
    ASSERT_TRUE(s().MoveClient(tk, 40, 60, 420, 300));
    // The manager focuses the new window a moment after it shows.
    ASSERT_TRUE(s().WaitFocusSettled(3));
    // The menubar's first menu, posted from the keyboard; a popup menu.
    FocusByPointer(tk);
    MenuKeepsFocus(
        "Tk's menubar", b, [&] { s().Key(XK_F10); }, [&] { s().Key(XK_Escape); });
    FocusByPointer(tk);
    MenuKeepsFocus(
        "Tk's tk_popup", b, [&] { s().Key(XK_p); }, [&] { s().Key(XK_Escape); });
    // tk_messageBox is modal to Tk alone: the owner stays a target of its
    // own, and moving onto the dialog from another window activates it.
    SCOPED_TRACE("Tk's message box");
    FocusByPointer(tk);
    s().Key(XK_m);
    ::Window box = 0;
    ASSERT_TRUE(
        xt::PollUntil([&] { return (box = s().FindClient("Zephine Box")) != 0; }, xt::kGiveUpMs))
        << "no message box";
    ASSERT_TRUE(xt::PollUntil([&] { return s().FrameViewable(box); }, xt::kGiveUpMs));
    // The manager gives the new dialog the focus a moment after it shows.
    ASSERT_TRUE(s().WaitFocusSettled(3));
    FocusByPointer(b);
    FocusByPointer(box);
    s().Key(XK_Return);
    EXPECT_TRUE(xt::PollUntil([&] { return s().FindClient("Zephine Box") == 0; }, xt::kGiveUpMs));

    const std::string profile = s().dir() + "/chromium";
    std::vector<std::string> argv = {
        "/usr/bin/chromium",          "--no-first-run",
        "--no-default-browser-check", "--disable-background-networking",
        "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile, "data:text/html,<title>Zephine Page</title>page"};
    // Its sandbox cannot start as root; as anyone else it stays on.
    if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
    ::Window web = s().StartApp(argv, "Zephine Page", 20000);
    ASSERT_NE(web, 0u);
    ASSERT_TRUE(s().MoveClient(web, 40, 400, 420, 300));
    FocusByPointer(web);
    Box fw = Frame(web);
    MenuKeepsFocus(
        "chromium's context menu", b, [&] { s().Click(3, fw.cx(), fw.cy() + 40); },
        [&] { s().Key(XK_Escape); });
    FocusByPointer(web);
    MenuKeepsFocus(
        "chromium's own menu", b, [&] { s().Key(XK_f, {XK_Alt_L}); }, [&] { s().Key(XK_Escape); });
}

// Swing draws a menu that fits in its frame inside the frame: there is no
// window of its own, only the grabs its client holds while it is open.
class SwingMenu : public RealToolkits {};

TEST_P(SwingMenu, AMenuInsideItsFrameKeepsFocus) {
    ::Window b = Open("b", {"geometry=560,60,400,300"});
    const std::string source = s().dir() + "/Menus.java";
    xt::WriteFile(source, R"(import javax.swing.*;
public class Menus {
    public static void main(String[] args) {
        SwingUtilities.invokeLater(() -> {
            JFrame f = new JFrame("Zephine Swing");
            JMenuBar bar = new JMenuBar();
            JMenu file = new JMenu("File");
            file.add(new JMenuItem("Open"));
            file.add(new JMenuItem("Close"));
            bar.add(file);
            f.setJMenuBar(bar);
            f.setBounds(40, 60, 420, 300);
            f.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
            f.setVisible(true);
        });
    }
}
)");
    ::Window swing = s().StartApp({"/usr/bin/java", source}, "Zephine Swing", 20000);
    ASSERT_NE(swing, 0u);
    StartWhenFocusSettles();
    FocusByPointer(swing);
    // Open: Java holds the pointer and the keyboard.
    auto grabbed = [&] { return s().OtherClientGrabs(); };
    // A Java frame on a busy machine may take the key only once it is
    // ready for it: F10 again while no menu has opened.
    bool opened = false;
    for (int waited = 0; !opened && waited < xt::kGiveUpMs; waited += 4000) {
        s().Key(XK_F10);
        opened = xt::PollUntil(grabbed, 4000);
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(s().x(), &focus, &revert);
    ASSERT_TRUE(opened) << "the menu did not open; the keyboard focus is on 0x" << std::hex << focus
                        << ", the frame is 0x" << swing << ", 0x" << s().Active() << " is active";
    Box fb = Frame(b);
    s().MovePointer(fb.cx(), fb.cy());
    EXPECT_TRUE(s().StaysInactiveFor(b, 3));
    s().Key(XK_Escape);
    ASSERT_TRUE(xt::PollUntil([&] { return !grabbed(); }, xt::kGiveUpMs))
        << "the menu did not close";
    s().MovePointer(fb.cx() + 7, fb.cy() + 5);
    EXPECT_TRUE(s().WaitActive(b, xt::kGiveUpMs));
}

std::vector<std::string> MatrixAndExtras() {
    std::vector<std::string> all = xt::ManagerNames();
    for (const std::string& m : xt::ExtraManagerNames()) all.push_back(m);
    return all;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, RealToolkits, ::testing::ValuesIn(MatrixAndExtras()),
                         [](const auto& info) { return info.param; });
// Java starts slowly: one manager of the matrix and one beyond it.
INSTANTIATE_TEST_SUITE_P(WindowManagers, SwingMenu, ::testing::Values("openbox", "fvwm3"),
                         [](const auto& info) { return info.param; });

TEST(NoDisplay, TheProgramSaysSoAndExitsWithOne) {
    xt::Child c = xt::Child::Start({ZP_ZEPHINE32_PATH}, {"PATH=/usr/bin:/bin", "HOME=/tmp"}, true);
    EXPECT_EQ(c.WaitExit(xt::kGiveUpMs), 1);
    EXPECT_NE(c.ReadAll(500).find("DISPLAY"), std::string::npos);
}

}  // namespace
