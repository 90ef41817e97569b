// The executable in a desktop session on a private X server: a panel that
// comes up after it, the signals a session ends it with, and zephine32-ctl
// with one and with several copies running.
#include <gtest/gtest.h>
// Xlib's macros after gtest, which uses some of their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/control.h"
#include "platform/res/resources.h"
#include "platform/x11/ui/icon_set.h"
#include "res/resource.h"
#include "tests/support/session.h"

namespace {

// Calls `visit` on every window below `w`, depth first.
void Walk(Display* d, ::Window w, const std::function<void(::Window, ::Window)>& visit) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
    std::vector<::Window> list(kids, kids + n);
    if (kids) XFree(kids);
    for (::Window k : list) {
        visit(k, w);
        Walk(d, k, visit);
    }
}

bool Viewable(Display* d, ::Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The banner: our main window, titled "Zephine", on screen.
bool BannerShown(Display* d) {
    bool found = false;
    Walk(d, DefaultRootWindow(d), [&](::Window w, ::Window) {
        char* name = nullptr;
        if (!found && XFetchName(d, w, &name) && name) {
            found = std::string(name) == "Zephine" && Viewable(d, w);
        }
        if (name) XFree(name);
    });
    return found;
}

// A tray icon docked: an XEmbed client that a tray has taken in.
int DockedIcons(Display* d) {
    Atom info = XInternAtom(d, "_XEMBED_INFO", False);
    ::Window root = DefaultRootWindow(d);
    int count = 0;
    Walk(d, root, [&](::Window w, ::Window parent) {
        if (parent == root) return;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, info, 0, 2, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            type != 0)
            ++count;
        if (data) XFree(data);
    });
    return count;
}

// Where the program started here counts its ticks: one file per start.
std::string TicksFile(xt::Session& s, bool next = false) {
    static int starts = 0;
    if (next) ++starts;
    return s.dir() + "/ticks-" + std::to_string(starts);
}

xt::Child StartZephine(xt::Session& s, std::vector<std::string> args) {
    TicksFile(s, true);
    args.insert(args.begin(), ZP_ZEPHINE32_PATH);
    // fontconfig 2.14 loses a little memory reading its configuration, which
    // a dialog's fonts make it read; under LeakSanitizer the program's exit
    // status must not carry that.
    std::string suppressions = s.dir() + "/lsan-fontconfig.supp";
    if (FILE* f = std::fopen(suppressions.c_str(), "w")) {
        std::fputs("leak:libfontconfig.so\n", f);
        std::fclose(f);
    }
    std::vector<std::string> env = s.Env();
    env.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
    env.push_back("ZP_TEST_TICKS=" + TicksFile(s));
    return xt::Child::Start(args, env);
}

// Waits for `n` more ticks of the program started last.
bool WaitTicks(xt::Session& s, int n) {
    long from = -1;
    return xt::PollUntil([&] { return (from = xt::TicksIn(TicksFile(s))) >= 0; }, xt::kGiveUpMs) &&
           xt::PollUntil([&] { return xt::TicksIn(TicksFile(s)) >= from + n; }, xt::kGiveUpMs);
}

bool Answers(xt::Session& s, xt::Child& program, int ms) {
    return xt::PollUntil(
        [&] {
            std::string out;
            return program.Running() && s.Ctl("identify", &out) == 0;
        },
        ms);
}

// The usual order at login: the session starts its autostart entries
// together, and the panel with the tray can come up after the program. The
// program waits a little for it, or longer when told to, and then keeps its
// choice for the whole run.
TEST(PanelAtStart, ATrayThatComesUpLaterIsUsedWithinTheWait) {
    struct Row {
        const char* what;
        int trayAfterMs;
        std::vector<std::string> args;
        bool docked;
    };
    const Row rows[] = {
        {"tray half a second later, default wait", 500, {}, true},
        {"tray three seconds later, the autostart entry's wait",
         3000,
         {"--wait-for-panel=15"},
         true},
        {"tray three seconds later, no wait", 3000, {"--wait-for-panel=0"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        xt::Session s("openbox");
        XT_REQUIRE_SESSION(s);
        xt::Child program = StartZephine(s, row.args);
        std::this_thread::sleep_for(std::chrono::milliseconds(row.trayAfterMs));
        xt::Child trayer = xt::Child::Start({"/usr/bin/trayer", "--edge", "bottom"}, s.Env());
        ASSERT_TRUE(Answers(s, program, xt::kGiveUpMs));
        if (row.docked) {
            EXPECT_TRUE(xt::PollUntil([&] { return DockedIcons(s.x()) == 1; }, xt::kGiveUpMs));
            EXPECT_FALSE(BannerShown(s.x()));
        } else {
            EXPECT_TRUE(xt::PollUntil([&] { return BannerShown(s.x()); }, xt::kGiveUpMs));
            // The tray came, but the choice was made: no icon for this run,
            // once the tray is up and the program has had two ticks more.
            Atom selection = XInternAtom(s.x(), "_NET_SYSTEM_TRAY_S0", False);
            ASSERT_TRUE(xt::PollUntil([&] { return XGetSelectionOwner(s.x(), selection) != 0; },
                                      xt::kGiveUpMs));
            ASSERT_TRUE(WaitTicks(s, 2));
            EXPECT_EQ(DockedIcons(s.x()), 0);
        }
        trayer.Stop();
    }
}

// Started with a Wayland session, the program sees the windows of X11
// programs through Xwayland: it says so, and goes on moving the focus among
// them, as it does on any X display.
TEST(WaylandSession, ACopyStartedThereGoesOnFollowingX11Windows) {
    xt::Session s("openbox");
    XT_REQUIRE_SESSION(s);
    ::Window a = s.Open("a", {"geometry=40,60,300,220"});
    ::Window b = s.Open("b", {"geometry=520,60,300,220"});
    ASSERT_NE(a, 0ul);
    ASSERT_NE(b, 0ul);
    std::vector<std::string> env = s.Env();
    env.push_back("WAYLAND_DISPLAY=wayland-0");
    env.push_back("XDG_SESSION_TYPE=wayland");
    xt::Child program = xt::Child::Start({ZP_ZEPHINE32_PATH, "--wait-for-panel=0"}, env);
    ASSERT_TRUE(Answers(s, program, 20000));
    s.MovePointer(190, 170);
    EXPECT_TRUE(s.WaitActive(a, xt::kGiveUpMs)) << "the focus did not follow onto a";
    s.MovePointer(670, 170);
    EXPECT_TRUE(s.WaitActive(b, xt::kGiveUpMs)) << "the focus did not follow onto b";
    EXPECT_TRUE(program.Running());
}

// Logging out sends SIGTERM (a terminal's Ctrl+C SIGINT, a closed terminal
// SIGHUP): the program ends as its Close command ends it, tray icon taken
// away, status 0, and the settings it found still there.
TEST(EndSignals, EndTheProgramAsCloseDoes) {
    xt::Session s("icewm");
    XT_REQUIRE_SESSION(s);
    xt::Settings settings;
    settings.numbers["timer"] = 250;
    ASSERT_TRUE(s.WriteSettings(settings));
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        xt::Child program = StartZephine(s, {});
        ASSERT_TRUE(Answers(s, program, xt::kGiveUpMs));
        ASSERT_TRUE(xt::PollUntil([&] { return DockedIcons(s.x()) == 1; }, xt::kGiveUpMs));
        ASSERT_EQ(kill(program.pid(), sig), 0);
        EXPECT_EQ(program.WaitExit(xt::kGiveUpMs), 0);
        EXPECT_TRUE(xt::PollUntil([&] { return DockedIcons(s.x()) == 0; }, xt::kGiveUpMs));
    }
    std::string out;
    EXPECT_EQ(s.Ctl("identify", &out), 1) << out;
}

// A signal while a modal dialog runs ends the program just as well: the
// close reaches the main window through the dialog's own loop.
TEST(EndSignals, EndTheProgramWithTheSetupLauncherOpen) {
    xt::Session s("openbox");
    XT_REQUIRE_SESSION(s);
    xt::Child program = StartZephine(s, {"--wait-for-panel=0"});
    ASSERT_TRUE(Answers(s, program, xt::kGiveUpMs));
    ASSERT_TRUE(xt::PollUntil([&] { return BannerShown(s.x()); }, xt::kGiveUpMs));
    // Enter on the banner opens the launcher, as a click on it would.
    Display* d = s.x();
    ::Window active = 0;
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            active = s.Active();
            char* name = nullptr;
            bool ours =
                active && XFetchName(d, active, &name) && name && std::string(name) == "Zephine";
            if (name) XFree(name);
            return ours;
        },
        xt::kGiveUpMs));
    int dialogs = 0;
    auto countDialogs = [&] {
        dialogs = 0;
        Walk(d, DefaultRootWindow(d), [&](::Window w, ::Window) {
            XClassHint hint{};
            if (XGetClassHint(d, w, &hint)) {
                if (hint.res_class && std::string(hint.res_class) == "#32770" && Viewable(d, w))
                    ++dialogs;
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
            }
        });
        return dialogs > 0;
    };
    xt::Child key = xt::Child::Start({"/usr/bin/xdotool", "key", "Return"}, s.Env());
    key.WaitExit(xt::kGiveUpMs);
    ASSERT_TRUE(xt::PollUntil(countDialogs, xt::kGiveUpMs)) << "the launcher did not open";
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.WaitExit(xt::kGiveUpMs), 0);
}

int Ctl(xt::Session& s, const std::string& verb, std::string* out) {
    return s.Ctl(verb, out);
}

// zephine32-ctl as a script uses it: state's exit status says active or
// paused, toggle flips, and with two copies running it says so and acts on
// both.
TEST(Ctl, StateTogglesAndSeveralCopies) {
    xt::Session s("openbox");
    XT_REQUIRE_SESSION(s);
    std::string out;
    EXPECT_EQ(Ctl(s, "state", &out), 1);
    EXPECT_NE(out.find("no running Zephine32"), std::string::npos) << out;

    xt::Child first = StartZephine(s, {"--wait-for-panel=0"});
    ASSERT_TRUE(Answers(s, first, xt::kGiveUpMs));
    struct Step {
        const char* verb;
        int status;
        const char* out;
    };
    const Step alone[] = {
        {"state", 0, "active\n"},  {"toggle", 0, "paused\n"}, {"state", 3, "paused\n"},
        {"toggle", 0, "active\n"}, {"pause", 0, "paused\n"},  {"pause", 0, "paused\n"},
    };
    for (const Step& step : alone) {
        SCOPED_TRACE(step.verb);
        EXPECT_EQ(Ctl(s, step.verb, &out), step.status);
        EXPECT_EQ(out, step.out);
    }

    // The first copy stays paused; a second one starts active.
    xt::Child second = StartZephine(s, {"--wait-for-panel=0"});
    ASSERT_TRUE(xt::PollUntil(
        [&] { return Ctl(s, "identify", &out) == 0 && out.find("2 copies") != std::string::npos; },
        xt::kGiveUpMs))
        << out;
    const Step both[] = {
        {"state", 4, "active"},   // the copies differ
        {"toggle", 0, "paused"},  // each flips
        {"state", 4, "active"},  {"resume", 0, "active"}, {"state", 0, "active"},
        {"pause", 0, "paused"},  {"state", 3, "paused"},
    };
    for (const Step& step : both) {
        SCOPED_TRACE(step.verb);
        EXPECT_EQ(Ctl(s, step.verb, &out), step.status) << out;
        EXPECT_NE(out.find("2 copies of Zephine32 are running"), std::string::npos) << out;
        EXPECT_NE(out.find(step.out), std::string::npos) << out;
        // One answer line per copy, each naming its window.
        size_t lines = 0;
        for (size_t at = out.find("window 0x"); at != std::string::npos;
             at = out.find("window 0x", at + 1))
            ++lines;
        EXPECT_EQ(lines, 2u) << out;
    }
}

// Windows that carry the program's class and its peer mark but are not the
// program: a script's test double, a hung copy. zephine32-ctl asks them all
// at once and waits once. Here two of them answer as the program does, but
// only once every window has been asked, which a one-by-one ask reaches
// only after giving up on the first: so finding both says it asked at once.
TEST(Ctl, PretendersAreAskedAtOnceAndNamed) {
    xt::Session s("openbox");
    XT_REQUIRE_SESSION(s);
    Display* d = XOpenDisplay(s.display().c_str());
    ASSERT_NE(d, nullptr);
    const int kPretenders = 20;
    Atom peer = XInternAtom(d, "_ZEPHINE32_PEER", False);
    Atom message = XInternAtom(d, "_ZEPHINE32_MESSAGE", False);
    Atom reply = XInternAtom(d, "_ZEPHINE32_REPLY", False);
    std::vector<::Window> windows;
    for (int i = 0; i < kPretenders + 2; ++i) {
        ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10 + 12 * i, 10, 10, 10, 0, 0, 0);
        XClassHint hint;
        std::string name = "pretender", cls = "Zephine";
        hint.res_name = name.data();
        hint.res_class = cls.data();
        XSetClassHint(d, w, &hint);
        long mark[2] = {1, 0x10000 + i};
        XChangeProperty(d, w, peer, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(mark), 2);
        XMapWindow(d, w);
        windows.push_back(w);
    }
    XSync(d, False);
    // The manager maps them in its own time; a window it has not taken yet
    // is no top-level window for anyone.
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            for (::Window w : windows)
                if (!s.FrameViewable(w)) return false;
            return true;
        },
        xt::kGiveUpMs));
    // The first and the last made answer; the others never do.
    auto answers = [&](::Window w) { return w == windows.front() || w == windows.back(); };

    std::string log = s.dir() + "/ctl-pretenders.log";
    xt::Child ctl = xt::Child::StartLogged({ZP_CTL_PATH, "identify"}, s.Env(), log);
    std::vector<XClientMessageEvent> asked;
    bool answered = false;
    // Serves the windows until zephine32-ctl ends; the limit only a hang reaches.
    xt::PollUntil(
        [&] {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ClientMessage && e.xclient.message_type == message)
                    asked.push_back(e.xclient);
            }
            if (!answered && asked.size() == windows.size()) {
                answered = true;
                for (const XClientMessageEvent& m : asked) {
                    if (!answers(m.window)) continue;
                    XEvent r{};
                    r.xclient.type = ClientMessage;
                    r.xclient.window = ::Window(m.data.l[4]);
                    r.xclient.message_type = reply;
                    r.xclient.format = 32;
                    r.xclient.data.l[0] = m.data.l[0];
                    r.xclient.data.l[1] = CM_IDENT_REPLY;
                    XSendEvent(d, r.xclient.window, False, NoEventMask, &r);
                }
                XFlush(d);
            }
            return !ctl.Running();
        },
        60000);
    int code = ctl.WaitExit(1000);
    std::string out = ctl.ReadAll(100);
    EXPECT_EQ(asked.size(), windows.size()) << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("2 copies of Zephine32 are running"), std::string::npos) << out;
    for (::Window w : windows) {
        char named[64];
        std::snprintf(named, sizeof named, "window 0x%lx did not answer", w);
        EXPECT_EQ(out.find(named) != std::string::npos, !answers(w)) << named << "\n" << out;
    }
    XCloseDisplay(d);
}

}  // namespace

namespace {

// Panels, task switchers and window lists show our windows with the
// program's own icon, the same set the icon theme installs.
TEST(WindowIcon, TheBannerCarriesTheIconSet) {
    xt::Session s("openbox");
    XT_REQUIRE_SESSION(s);
    xt::Child program = StartZephine(s, {"--wait-for-panel=0"});
    ASSERT_TRUE(Answers(s, program, xt::kGiveUpMs));
    Display* d = s.x();
    ::Window banner = 0;
    ASSERT_TRUE(xt::PollUntil(
        [&] {
            Walk(d, DefaultRootWindow(d), [&](::Window w, ::Window) {
                char* name = nullptr;
                if (!banner && XFetchName(d, w, &name) && name && std::string(name) == "Zephine")
                    banner = w;
                if (name) XFree(name);
            });
            return banner != 0;
        },
        xt::kGiveUpMs));
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(d, banner, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20,
                                 False, XA_CARDINAL, &type, &format, &items, &after, &data),
              Success);
    std::vector<long> got;
    if (data) {
        const long* l = reinterpret_cast<const long*>(data);
        got.assign(l, l + items);
        XFree(data);
    }
    const zp::res::Image* icon = zp::res::FindIcon(MAKEINTRESOURCEA(IDI_ACTIVE));
    ASSERT_NE(icon, nullptr);
    std::vector<long> want =
        zp::x11::ui::NetWmIconData(zp::x11::ui::MakeIconSet(icon->width, icon->height, icon->argb));
    for (long& v : want) v &= 0xFFFFFFFFL;
    for (long& v : got) v &= 0xFFFFFFFFL;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the banner's _NET_WM_ICON differs from the icon set";
}

}  // namespace
