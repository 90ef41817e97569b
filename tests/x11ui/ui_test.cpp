// The program's own windows and tray icon on a real X desktop (Xvfb, icewm
// and its tray), driven as a user drives them, and checked through what the
// server shows, what zephine32-ctl answers and what the registry holds.
// gtest before Xlib, whose None and Bool macros would break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/x11ui/image.h"
#include "tests/x11ui/session.h"

namespace x11ui {
namespace {

using Clock = std::chrono::steady_clock;

// Our frames, as the core draws them.
constexpr int kDialogFrame = 3;

const std::string kDousa = "動作環境";
const std::string kAppr = "対象外アプリの登録";
const std::string kAbout = "About Zephine32";

bool IconIs(Session& s, bool bright) {
    ::Window icon = s.TrayIcon();
    if (!icon) return false;
    Greens g = CountGreens(s.Capture(icon));
    // Scaled to the tray, the letters' edges blend into both greens a little.
    return bright ? (g.bright > 40 && g.bright > 4 * g.dark)
                  : (g.dark > 40 && g.dark > 4 * g.bright);
}

void ClickIcon(Session& s, int button) {
    Box g;
    ASSERT_TRUE(s.Rect(s.TrayIcon(), &g));
    s.Click(button, g.x + g.w / 2, g.y + g.h / 2);
}

::Window ShowBanner(Session& s) {
    ClickIcon(s, 1);
    return s.WaitFor("Zephine");
}

::Window OpenLauncher(Session& s) {
    ::Window banner = s.Find("Zephine");
    if (!banner) banner = ShowBanner(s);
    Box g;
    if (!banner || !s.Rect(banner, &g)) return 0;
    s.Click(1, g.x + g.w / 2, g.y + kCaption + 50);
    return s.WaitFor("SETUP");
}

// Starts the program and opens, from the launcher, the dialog `key` names
// (Alt+D, Alt+A); 0 when any of that fails.
::Window OpenFromLauncher(Session& s, KeySym key, const std::string& caption) {
    if (!s.StartProgram() || OpenLauncher(s) == 0) return 0;
    s.Key(key, {XK_Alt_L});
    return s.WaitFor(caption);
}

// Where a screenshot goes: ZP_SCREENSHOT_DIR (scripts/screenshots.sh points
// it at docs/screenshots, so the documentation's pictures are these) or the
// build directory; a shot that only checks something stays in the latter.
std::string ShotPath(const std::string& name, bool forDocs = true) {
    const char* dir = std::getenv("ZP_SCREENSHOT_DIR");
    return std::string(forDocs && dir && *dir ? dir : ZP_SHOT_DIR) + "/" + name + ".png";
}

// A window as the server shows it must be neither blank nor cut off, and
// its text must be letters, not empty boxes.
void ExpectRendered(const Image& img, const std::string& name, int frame, bool japanese,
                    bool forDocs = true) {
    ASSERT_FALSE(img.empty()) << name;
    EXPECT_TRUE(SavePng(img, ShotPath(name, forDocs))) << name;
    Area client{frame, frame + kCaption, img.width - frame, img.height - frame};
    EXPECT_GE(Colours(img, client), 4) << name << ": blank";
    // The frame's dark outer edge closes the window on the right and at
    // the bottom: nothing was cut off there.
    int dark = 0;
    for (int x = 0; x < img.width; ++x) dark += Luminance(img.At(x, img.height - 1)) < 40;
    for (int y = 0; y < img.height; ++y) dark += Luminance(img.At(img.width - 1, y)) < 40;
    EXPECT_GE(dark * 10, (img.width + img.height) * 9) << name << ": frame cut off";
    // Controls reach down to the bottom of the client area.
    int lowest = -1;
    for (int y = client.top; y < client.bottom; ++y)
        for (int x = client.left; x < client.right; ++x)
            if (Luminance(img.At(x, y)) < 60) lowest = y;
    EXPECT_GE(lowest, client.bottom - (client.bottom - client.top) / 4) << name << ": clipped";

    TextInk text = MeasureText(
        img, client, [](uint32_t p) { return Luminance(p) < 100; }, 16);
    EXPECT_GE(text.glyphs, japanese ? 8 : 3) << name << ": too little text";
    EXPECT_LE(text.boxes * 5, text.glyphs)
        << name << ": " << text.boxes << " of " << text.glyphs << " glyphs are empty boxes";
    Area caption{frame + 2, frame, img.width - frame - 40, frame + kCaption - 1};
    TextInk title = MeasureText(
        img, caption, [](uint32_t p) { return Luminance(p) > 128; }, 12);
    EXPECT_GE(title.glyphs, 2) << name << ": no caption";
    EXPECT_LE(title.boxes * 5, title.glyphs) << name << ": the caption is boxes";
}

// The window once the program has painted it: its frame's corner and (for
// a captioned window) its caption bar in our colours, and two captures in a
// row the same. Before that the server shows what lay beneath, since our
// windows have no background of their own. Frame -1: a menu, no caption.
Image Painted(Session& s, ::Window w, int frame) {
    Image last;
    PollUntil(
        [&] {
            Image now = s.Capture(w);
            bool drawn = !now.empty() && now.At(now.width - 1, now.height - 1) == 0x000000;
            if (drawn && frame >= 0) {
                uint32_t bar = now.At(frame + kCaption / 2 + 20, frame + 1);
                drawn = bar == 0x000080 || bar == 0x808080;
            }
            bool settled = drawn && now.pixels == last.pixels;
            last = std::move(now);
            return settled;
        },
        xt::kGiveUpMs);
    return last;
}

// A plain client of our own, for the pointer to go to.
::Window OpenWindow(Session& s, const std::string& title, int x, int y, int w, int h) {
    Display* d = s.x();
    ::Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0,
                                       0, WhitePixel(d, DefaultScreen(d)));
    XStoreName(d, win, title.c_str());
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = w;
    size.height = h;
    XSetWMNormalHints(d, win, &size);
    XMapWindow(d, win);
    XSync(d, False);
    PollUntil(
        [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable;
        },
        xt::kGiveUpMs);
    return win;
}

::Window ActiveWindow(Session& s) {
    Atom active = XInternAtom(s.x(), "_NET_ACTIVE_WINDOW", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    ::Window w = 0;
    if (XGetWindowProperty(s.x(), DefaultRootWindow(s.x()), active, 0, 1, False, XA_WINDOW, &type,
                           &format, &n, &after, &data) == Success &&
        data && n == 1)
        w = *reinterpret_cast<::Window*>(data);
    if (data) XFree(data);
    return w;
}

std::string ReadLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls throughout: true when `cond` never held within ms.
}  // namespace

TEST(TrayIcon, DocksShowsItsTipAndARightClickPausesAndResumes) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << "the icon never docked";
    EXPECT_EQ(s.State(), "active");
    EXPECT_TRUE(PollUntil([&] { return IconIs(s, true); }, xt::kGiveUpMs))
        << "the active icon is not bright green";

    Box g;
    ASSERT_TRUE(s.Rect(s.TrayIcon(), &g));
    EXPECT_GE(g.w, 16);
    s.MovePointer(g.x + g.w / 2, g.y + g.h / 2);
    EXPECT_TRUE(PollUntil([&] { return s.FindPopup("ZEPHINE32") != 0; }, xt::kGiveUpMs))
        << "no tip on hover";

    ClickIcon(s, 3);
    EXPECT_TRUE(PollUntil([&] { return s.State() == "paused"; }, xt::kGiveUpMs));
    EXPECT_TRUE(PollUntil([&] { return IconIs(s, false); }, xt::kGiveUpMs))
        << "the paused icon is not dark green";
    EXPECT_TRUE(s.FindPopup("ZEPHINE32") == 0) << "the tip stays up through a click";

    ClickIcon(s, 3);
    EXPECT_TRUE(PollUntil([&] { return s.State() == "active"; }, xt::kGiveUpMs));
    EXPECT_TRUE(PollUntil([&] { return IconIs(s, true); }, xt::kGiveUpMs));
    EXPECT_EQ(s.Find("Zephine"), 0ul) << "a right-click must not show the banner";
}

TEST(TrayIcon, ALeftClickShowsTheBannerAndClicksOnTheIconAreThenIgnored) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    EXPECT_EQ(s.Find("Zephine"), 0ul) << "with a tray the banner starts hidden";
    ::Window banner = ShowBanner(s);
    ASSERT_NE(banner, 0ul) << "a left-click on the icon did not show the banner";
    EXPECT_EQ(s.State(), "active") << "a left-click must not toggle";
    ExpectRendered(Painted(s, banner, 1), "banner", 1, false);
    ClickIcon(s, 3);
    EXPECT_TRUE(s.HoldsFor([&] { return s.State() == "active"; }))
        << "with the banner shown the icon pauses nothing";
}

TEST(TrayIcon, DocksAgainWhenTheTrayIsReplaced) {
    // Its own desktop: the manager and its tray are replaced.
    Session s;
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    ::Window oldIcon = s.TrayIcon();
    ASSERT_NE(oldIcon, 0ul);
    // A restarted manager may be handed the same window ids again, so ids
    // cannot tell the trays apart; being put into a window is what docking is.
    XSelectInput(s.x(), oldIcon, StructureNotifyMask);
    ASSERT_TRUE(s.RestartManager()) << s.error();
    bool reparented = false;
    ::Window icon = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
            while (XPending(s.x())) {
                XEvent ev;
                XNextEvent(s.x(), &ev);
                if (ev.type == ReparentNotify && ev.xreparent.window == oldIcon &&
                    ev.xreparent.parent != DefaultRootWindow(s.x()))
                    reparented = true;
            }
            icon = s.TrayIcon();
            return icon != 0 && (icon != oldIcon || reparented);
        },
        xt::kGiveUpMs))
        << "the icon did not dock in the new tray";
    EXPECT_TRUE(PollUntil([&] { return IconIs(s, true); }, xt::kGiveUpMs));
    EXPECT_TRUE(s.ProgramAlive());
}

TEST(TrayIcon, OutlivesNonsenseFromTheTray) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    ::Window icon = s.TrayIcon();
    Display* d = s.x();
    // A slot of 60000 by 60000 pixels, as a broken tray might configure.
    XEvent ev{};
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.event = icon;
    ev.xconfigure.window = icon;
    ev.xconfigure.width = 60000;
    ev.xconfigure.height = 60000;
    XSendEvent(d, icon, False, StructureNotifyMask, &ev);
    // A MANAGER announcement for a tray that is not there.
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = DefaultRootWindow(d);
    manager.xclient.message_type = s.Intern("MANAGER");
    manager.xclient.format = 32;
    manager.xclient.data.l[1] = long(s.Intern("_NET_SYSTEM_TRAY_S0"));
    manager.xclient.data.l[2] = 0x7FFFFF;
    XSendEvent(d, DefaultRootWindow(d), False, StructureNotifyMask, &manager);
    XSync(d, False);
    EXPECT_EQ(s.State(), "active") << "the program stopped answering";
    EXPECT_TRUE(s.ProgramAlive());
    EXPECT_TRUE(PollUntil([&] { return s.TrayIcon() != 0; }, xt::kGiveUpMs))
        << "the icon left the tray";
}

TEST(Banner, AClickOpensTheLauncherAndEscapeOrTheCloseBoxCloseIt) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    ::Window setup = OpenLauncher(s);
    ASSERT_NE(setup, 0ul) << "a click on the banner did not open the launcher captioned SETUP";
    ExpectRendered(Painted(s, setup, kDialogFrame), "launcher", kDialogFrame, true);

    s.Key(XK_Escape);
    EXPECT_TRUE(s.WaitGone("SETUP")) << "Escape did not close the launcher";

    // Its fonts were given back when it closed; opened again it has its
    // text again.
    setup = OpenLauncher(s);
    ASSERT_NE(setup, 0ul);
    ExpectRendered(Painted(s, setup, kDialogFrame), "launcher-again", kDialogFrame, true, false);
    Box g;
    ASSERT_TRUE(s.Rect(setup, &g));
    s.Click(1, g.x + g.w - kDialogFrame - 2 - 8, g.y + kDialogFrame + kCaption / 2);
    EXPECT_TRUE(s.WaitGone("SETUP")) << "the close box did not close the launcher";
    EXPECT_TRUE(s.ProgramAlive());
}

TEST(Banner, TheMinimiseBoxHidesItAndTheIconBringsItBack) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    ::Window banner = ShowBanner(s);
    ASSERT_NE(banner, 0ul);
    Box g;
    ASSERT_TRUE(s.Rect(banner, &g));
    // The minimise box stands left of the close box, 18 pixels a box.
    s.Click(1, g.x + g.w - 1 - 2 - 18 - 8, g.y + 1 + kCaption / 2);
    EXPECT_TRUE(s.WaitGone("Zephine")) << "the minimise box did not hide the banner";
    EXPECT_TRUE(s.ProgramAlive());
    EXPECT_NE(ShowBanner(s), 0ul) << "the icon did not bring the banner back";
}

TEST(Banner, DraggingTheCaptionMovesItAndItsDialogsFollow) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    ::Window banner = ShowBanner(s);
    ASSERT_NE(banner, 0ul);
    Box a;
    ASSERT_TRUE(s.Rect(banner, &a));
    s.MovePointer(a.x + 60, a.y + 8);
    s.Press(1);
    // The window manager takes the move over once it has the request: keep
    // the pointer going (a pixel to and fro) until the banner follows it.
    Box b;
    int nudge = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
            nudge ^= 1;
            s.MovePointer(a.x + 60 + 150 + nudge, a.y + 8 + 100);
            return s.Rect(banner, &b) && std::abs(b.x - (a.x + 150)) <= 4 &&
                   std::abs(b.y - (a.y + 100)) <= 4;
        },
        xt::kGiveUpMs))
        << "the window manager did not move the banner: it is at " << b.x << "," << b.y;
    s.Release(1);
    // The drag ends with the release as the program takes it in; a click
    // that came while it still held the drag would be part of it.
    ASSERT_TRUE(s.WaitTicks(2));
    // The launcher opens at its place relative to the banner, so the
    // program knows where the banner went.
    ::Window setup = OpenLauncher(s);
    ASSERT_NE(setup, 0ul);
    Box l;
    ASSERT_TRUE(s.Rect(setup, &l));
    EXPECT_NEAR(l.x, b.x + 1 + 22 * 8 / 4, 4);
    EXPECT_NEAR(l.y, b.y + 1 + kCaption + 37 * 16 / 8, 4);
}

TEST(Dousa, TypingANewIntervalAndEnterStoresItAndThePollFollowsIt) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ::Window dousa = OpenFromLauncher(s, XK_d, kDousa);
    ASSERT_NE(dousa, 0ul) << "Alt+D did not open DOUSA";
    ExpectRendered(Painted(s, dousa, kDialogFrame), "dousa", kDialogFrame, true);

    // Ok, Cancel, the sound box, its file name, then the interval.
    for (int i = 0; i < 4; ++i) s.Key(XK_Tab);
    s.Type("1000");
    s.Key(XK_Return);
    EXPECT_TRUE(s.WaitGone(kDousa)) << "Enter did not close DOUSA with Ok";
    EXPECT_EQ(s.Query("CFG", "timer"), "0x3e8");
    s.Key(XK_c, {XK_Alt_L});
    ASSERT_TRUE(s.WaitGone("SETUP"));

    // Two windows side by side: the second activation comes one new
    // interval after the first, not one old interval.
    ::Window left = OpenWindow(s, "left", 300, 150, 250, 200);
    ::Window right = OpenWindow(s, "right", 650, 150, 250, 200);
    s.MovePointer(420, 250);
    ASSERT_TRUE(PollUntil([&] { return ActiveWindow(s) == left; }, 4000))
        << "focus did not follow at all";
    auto first = Clock::now();
    s.MovePointer(770, 250);
    ASSERT_TRUE(PollUntil([&] { return ActiveWindow(s) == right; }, 4000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
    EXPECT_GE(ms, 700) << "the poll still runs at the old interval";
    EXPECT_LE(ms, 1600);
}

TEST(Dousa, SpaceArrowsShiftTabAndEscapeWorkTheControls) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_NE(OpenFromLauncher(s, XK_d, kDousa), 0ul) << s.error();
    s.Key(XK_Tab);
    s.Key(XK_Tab);
    s.Key(XK_space);  // the sound check box
    // The interval, the delay box, the delay (the task manager's name is
    // disabled with a taskbar), then the first pause button.
    for (int i = 0; i < 5; ++i) s.Key(XK_Tab);
    s.Key(XK_Right);  // moves the check along its group: Caps Lock ON
    // Back over the first pause button (every one is a tab stop) to the delay.
    s.Key(XK_Tab, {XK_Shift_L});
    s.Key(XK_Tab, {XK_Shift_L});
    s.Type("5");
    s.Key(XK_Return);
    ASSERT_TRUE(s.WaitGone(kDousa));
    EXPECT_EQ(s.Query("CFG", "waveflag"), "True") << "Space did not check the box";
    EXPECT_EQ(s.Query("CFG", "StopMode"), "0x2") << "the arrow did not move the radio check";
    EXPECT_EQ(s.Query("CFG", "chientime"), "0x5") << "Shift+Tab did not go back";

    s.Key(XK_d, {XK_Alt_L});
    ASSERT_NE(s.WaitFor(kDousa), 0ul);
    for (int i = 0; i < 4; ++i) s.Key(XK_Tab);
    s.Type("999");
    s.Key(XK_Escape);
    EXPECT_TRUE(s.WaitGone(kDousa)) << "Escape did not cancel";
    EXPECT_NE(s.Query("CFG", "timer"), "0x3e7") << "Escape stored the interval";
    EXPECT_NE(s.Find("SETUP"), 0ul) << "the launcher stays open";
}

TEST(Dousa, TextTypedThroughTheInputMethodReachesTheEditFieldAsCp932) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_NE(OpenFromLauncher(s, XK_d, kDousa), 0ul) << s.error();
    for (int i = 0; i < 3; ++i) s.Key(XK_Tab);  // the file name of the sound
    s.Type("テスト-ｶﾅ.wav");
    s.Key(XK_Return);
    EXPECT_TRUE(s.WaitGone(kDousa));
    EXPECT_EQ(s.Query("CFG", "wave"), "テスト-ｶﾅ.wav");
}

TEST(Appr, DoubleClickingARunningWindowsTitleAndOkStoresItAsApprA) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ::Window appr = OpenFromLauncher(s, XK_a, kAppr);
    ASSERT_NE(appr, 0ul) << "Alt+A did not open APPR";
    ExpectRendered(Painted(s, appr, kDialogFrame), "appr", kDialogFrame, true);
    Box g;
    ASSERT_TRUE(s.Rect(appr, &g));
    // The first running title is the banner's, "Zephine": the list starts
    // at 12,15 dialog units (8 and 16 pixels to 4 and 8 units), inside a
    // one-pixel border, one 16-pixel row per title.
    int x = g.x + kDialogFrame + 12 * 8 / 4 + 30;
    int y = g.y + kDialogFrame + kCaption + 15 * 16 / 8 + 1 + 8;
    s.DoubleClick(x, y);
    s.Key(XK_Return);
    EXPECT_TRUE(s.WaitGone(kAppr)) << "Ok did not close APPR";
    EXPECT_EQ(s.Query("Appr", "ApprA"), "Zephine");
}

// A store its owner made read-only: the program starts with what it holds,
// so its excluded window stays unfocused, says once that changes cannot be
// saved, and OK in a dialog answers with the "could not store" box: its
// three lines on three lines, on screen, centred over the dialog.
TEST(ReadOnlyStore, TheStoredListIsHonouredAndOkSaysNothingCouldBeStored) {
    Session s;
    X11UI_REQUIRE(s);
    xt::Settings settings;
    settings.excluded = {"excluded"};
    ASSERT_TRUE(s.WriteSettings(settings));
    std::string db = s.dir() + "/config/zephine32/registry.db";
    ASSERT_EQ(chmod(db.c_str(), 0400), 0);
    ::Window excluded = OpenWindow(s, "excluded window", 300, 150, 250, 200);
    ::Window plain = OpenWindow(s, "plain", 650, 150, 250, 200);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    s.MovePointer(770, 250);
    ASSERT_TRUE(PollUntil([&] { return ActiveWindow(s) == plain; }, 4000))
        << "focus did not follow at all";
    s.MovePointer(420, 250);
    EXPECT_TRUE(s.StaysInactiveFor(excluded)) << "the stored exclusion list was not used";

    ::Window dousa = 0;
    if (OpenLauncher(s)) {
        s.Key(XK_d, {XK_Alt_L});
        dousa = s.WaitFor(kDousa);
    }
    ASSERT_NE(dousa, 0ul) << "Alt+D did not open DOUSA";
    s.Key(XK_Return);
    ::Window box = 0;
    PollUntil(
        [&] {
            box = s.FindIn(DefaultRootWindow(s.x()), [&](::Window w) {
                return w != dousa && s.Property(w, "_NET_WM_NAME") == kDousa &&
                       s.Longs(w, "WM_TRANSIENT_FOR") == std::vector<unsigned long>{dousa};
            });
            return box != 0;
        },
        5000);
    ASSERT_NE(box, 0ul) << "OK said nothing about the store";
    Image img = Painted(s, box, kDialogFrame);
    ExpectRendered(img, "not-stored-message", kDialogFrame, true);
    xt::Box shown, owner;
    ASSERT_TRUE(s.Rect(box, &shown));
    ASSERT_TRUE(s.Rect(dousa, &owner));
    int screenW = DisplayWidth(s.x(), DefaultScreen(s.x()));
    EXPECT_GE(shown.x, 0);
    EXPECT_LE(shown.right(), screenW);
    EXPECT_NEAR(shown.cx(), owner.cx(), 4) << "not centred over its dialog";
    EXPECT_NEAR(shown.cy(), owner.cy(), 4) << "not centred over its dialog";
    // The text's ink, right of the icon and above the button, spans three
    // lines of the 16-pixel font.
    int top = -1, bottom = -1;
    for (int y = kDialogFrame + kCaption; y < img.height - 45; ++y)
        for (int x = 70; x < img.width - kDialogFrame; ++x)
            if (Luminance(img.At(x, y)) < 100) {
                if (top < 0) top = y;
                bottom = y;
            }
    EXPECT_GE(bottom - top, 2 * 16 + 8) << "the text is not on three lines";
    EXPECT_LE(bottom - top, 3 * 16) << "the text is not on three lines";
    s.Key(XK_Return);
    EXPECT_TRUE(PollUntil(
        [&] {
            return !s.FindIn(DefaultRootWindow(s.x()), [&](::Window w) { return w == box; }) ||
                   !s.FrameViewable(box);
        },
        5000));

    std::string log = ReadLog(s.dir() + "/program.log");
    size_t said = log.find("changes cannot be saved");
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find("changes cannot be saved", said + 1), std::string::npos)
        << "said more than once:\n"
        << log;
    struct stat st {};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u) << "the user's read-only store was made writable";
}

TEST(Appr, AFullListAnswersAnotherTitleWithTheLimitMessageBox) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    std::string reg =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\Appr]\n";
    for (int i = 0; i < 25; ++i)
        reg += std::string("\"Appr") + char('A' + i) + "\"=\"entry " + char('A' + i) + "\"\n";
    ASSERT_TRUE(s.Import(reg));
    ::Window appr = OpenFromLauncher(s, XK_a, kAppr);
    ASSERT_NE(appr, 0ul) << s.error();
    Box g;
    ASSERT_TRUE(s.Rect(appr, &g));
    s.DoubleClick(g.x + kDialogFrame + 12 * 8 / 4 + 30,
                  g.y + kDialogFrame + kCaption + 15 * 16 / 8 + 1 + 8);
    ::Window box = s.WaitFor("追加");
    ASSERT_NE(box, 0ul) << "no limit message box";
    std::vector<unsigned long> owner = s.Longs(box, "WM_TRANSIENT_FOR");
    EXPECT_EQ(owner, std::vector<unsigned long>{appr}) << "the message box belongs to APPR";
    ExpectRendered(Painted(s, box, kDialogFrame), "limit-message", kDialogFrame, true);
    s.Key(XK_Return);
    EXPECT_TRUE(s.WaitGone("追加")) << "Enter did not answer the message box";
    EXPECT_NE(s.Find(kAppr), 0ul) << "APPR stays open";
}

TEST(Appr, AltKMovesToTheEditButtonItSharesWithOkAndPressesNeither) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ::Window appr = OpenFromLauncher(s, XK_a, kAppr);
    ASSERT_NE(appr, 0ul) << s.error();
    Box g;
    ASSERT_TRUE(s.Rect(appr, &g));
    s.Click(1, g.x + kDialogFrame + 12 * 8 / 4 + 30,
            g.y + kDialogFrame + kCaption + 15 * 16 / 8 + 1 + 8);
    // Alt+K pressing OK would close APPR; on the edit button, Space opens
    // the edit box for the selected title.
    s.Key(XK_k, {XK_Alt_L});
    s.Key(XK_space);
    EXPECT_NE(s.WaitFor("加工"), 0ul) << "Alt+K did not reach the edit button";
    s.Key(XK_Escape);
    EXPECT_TRUE(s.WaitGone("加工"));
    EXPECT_NE(s.Find(kAppr), 0ul) << "APPR closed";
}

TEST(SystemMenu, ARightClickOnTheCaptionDropsItAndItsAboutItemOpensTheAboutBox) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    ::Window banner = ShowBanner(s);
    ASSERT_NE(banner, 0ul);
    Box g;
    ASSERT_TRUE(s.Rect(banner, &g));
    s.Click(3, g.x + 100, g.y + 1 + kCaption / 2);
    ::Window menu = 0;
    ASSERT_TRUE(PollUntil([&] { return (menu = s.FindPopup("")) != 0; }, xt::kGiveUpMs))
        << "no system menu";
    Box m;
    ASSERT_TRUE(s.Rect(menu, &m));
    EXPECT_NEAR(m.x, g.x + 1, 3) << "the menu drops down under the caption";
    Image shot = Painted(s, menu, -1);
    EXPECT_TRUE(SavePng(shot, ShotPath("system-menu")));
    // "&ABOUT Zephine32" is the last item, 18 pixels tall, above a 2-pixel edge.
    s.Click(1, m.x + 30, m.y + m.h - 2 - 9);
    ::Window about = s.WaitFor(kAbout);
    ASSERT_NE(about, 0ul) << "the About item did not open the About box";
    EXPECT_TRUE(s.FindPopup("") == 0) << "the menu stays after its choice";
    ExpectRendered(Painted(s, about, kDialogFrame), "about", kDialogFrame, false);
    Box a;
    ASSERT_TRUE(s.Rect(about, &a));
    s.Click(1, a.x + a.w - kDialogFrame - 2 - 8, a.y + kDialogFrame + kCaption / 2);
    EXPECT_TRUE(s.WaitGone(kAbout)) << "the close box did not close the About box";

    // A press outside the menu closes it and chooses nothing.
    s.Click(3, g.x + 100, g.y + 1 + kCaption / 2);
    ASSERT_TRUE(PollUntil([&] { return s.FindPopup("") != 0; }, xt::kGiveUpMs));
    s.Click(1, 900, 400);
    EXPECT_TRUE(PollUntil([&] { return s.FindPopup("") == 0; }, xt::kGiveUpMs));
    EXPECT_TRUE(s.HoldsFor([&] { return s.Find(kAbout) == 0; }));
    EXPECT_TRUE(s.ProgramAlive());
}

TEST(Dialogs, AreModalTransientDialogsTheWindowManagerLeavesUndecorated) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    ::Window banner = ShowBanner(s);
    ASSERT_NE(banner, 0ul);
    ::Window setup = OpenLauncher(s);
    ASSERT_NE(setup, 0ul);
    EXPECT_EQ(s.Longs(setup, "WM_TRANSIENT_FOR"), std::vector<unsigned long>{banner});
    std::vector<unsigned long> state = s.Longs(setup, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), s.Intern("_NET_WM_STATE_MODAL")), state.end());
    std::vector<unsigned long> type = s.Longs(setup, "_NET_WM_WINDOW_TYPE");
    EXPECT_NE(std::find(type.begin(), type.end(), s.Intern("_NET_WM_WINDOW_TYPE_DIALOG")),
              type.end());
    for (::Window w : {banner, setup}) {
        std::vector<unsigned long> motif = s.Longs(w, "_MOTIF_WM_HINTS");
        ASSERT_GE(motif.size(), 3u);
        EXPECT_TRUE((motif[0] & 2) && motif[2] == 0) << "the window manager would add a frame";
    }
    // The owner is disabled while its dialog runs: a click on the banner
    // opens no second launcher.
    Box g;
    ASSERT_TRUE(s.Rect(banner, &g));
    s.Click(1, g.x + g.w / 2, g.y + kCaption + 50);
    // A second launcher would stand on top of the first.
    EXPECT_TRUE(s.HoldsFor([&] { return s.Find("SETUP") == setup; })) << "a second launcher opened";
    s.Key(XK_Escape);
    EXPECT_TRUE(s.WaitGone("SETUP"));
}

TEST(Program, TheSystemMenusCloseEndsItAndTakesTheIconAway) {
    Session& s = Session::Shared();
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram()) << s.error();
    ::Window banner = ShowBanner(s);
    ASSERT_NE(banner, 0ul);
    Box g;
    ASSERT_TRUE(s.Rect(banner, &g));
    s.Click(3, g.x + 100, g.y + 1 + kCaption / 2);
    ::Window menu = 0;
    ASSERT_TRUE(PollUntil([&] { return (menu = s.FindPopup("")) != 0; }, xt::kGiveUpMs));
    Box m;
    ASSERT_TRUE(s.Rect(menu, &m));
    // Restore, Move, Size, Minimize, Maximize, a separator, then Close.
    s.Click(1, m.x + 30, m.y + 2 + 5 * 18 + 8 + 9);
    EXPECT_EQ(s.ProgramExit(5000), 0);
    EXPECT_EQ(s.TrayIcon(), 0ul) << "the icon outlived the program";
}

TEST(Program, WithoutATaskbarTheBannerShowsAtStartAndTakesKeys) {
    Session s(Desktop::Bare);
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartProgram(false)) << "no banner without a taskbar";
    ::Window banner = s.Find("Zephine");
    ExpectRendered(Painted(s, banner, 1), "banner-alone", 1, false);
    // With no window manager the program gives its windows the keyboard.
    Box g;
    ASSERT_TRUE(s.Rect(banner, &g));
    s.MovePointer(g.x + g.w / 2, g.y + kCaption + 50);
    s.Key(XK_space);
    ASSERT_NE(s.WaitFor("SETUP"), 0ul) << "Space in the banner did not open the launcher";
    s.Key(XK_Escape);
    EXPECT_TRUE(s.WaitGone("SETUP"));
}

}  // namespace x11ui
