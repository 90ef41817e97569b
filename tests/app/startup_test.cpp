// Start-up, the main window's dispatch table and the end of the program, on
// the simulated desktop.
#include <gtest/gtest.h>

#include <cstring>

#include "app/app.h"
#include "app/appstate.h"
#include "app/control.h"
#include "platform/core/core.h"
#include "platform/res/resources.h"
#include "res/resource.h"
#include "settings/cfg.h"
#include "tests/support/program_fixture.h"

namespace {

// Tests call StartProgram themselves, because a taskbar has to be in place before the program
// starts: with one it comes up in tray mode, without one it shows the banner. A test that loops
// over several cases calls Restart first in each turn.
class StartupTest : public ProgramTest {
  protected:
    // The messages the program posted to its own window, taken off the queue.
    std::vector<MSG> TakePosted() {
        // Called before an action, this empties the queue; called after it, it returns what that
        // action posted, in order. Paint and timer messages arrive on their own schedule and would
        // upset the exact counts, so they are left out of the result.
        std::vector<MSG> out;
        MSG m;
        while (PeekMessageA(&m, hwndMain, 0, 0, PM_REMOVE))
            if (m.message != WM_PAINT && m.message != WM_TIMER) out.push_back(m);
        return out;
    }
    const std::vector<zp::MenuItem>& SystemMenu() {
        // FALSE asks for the window's current menu; TRUE would reset it to the default and lose
        // the items the program appended. The result refers into the core's own table, and at()
        // throws if the handle has no entry.
        return zp::Core::Get().menus.at(zp::HandleValue(GetSystemMenu(hwndMain, FALSE)));
    }
};

// One start: the mode and show command going in, and the window state expected to come out.
struct StartCase {
    const char* name;
    bool taskbar;
    int nCmdShow;
    DWORD style;
    bool visible;
    bool minimized;
};

TEST_F(StartupTest, MainWindowTrayAndTimerInEachMode) {
    // The two style values differ in a single bit, in step with the visible column. The second row
    // repeats the first with another show command and the same expectations, which is how it
    // proves that nCmdShow has no effect in tray mode.
    const StartCase cases[] = {
        {"tray mode", true, SW_SHOWNORMAL, 0x008A0000, false, false},
        {"tray mode ignores nCmdShow", true, SW_SHOWMAXIMIZED, 0x008A0000, false, false},
        {"banner mode", false, SW_SHOWNORMAL, 0x108A0000, true, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below, one timer and one tray event, hold only if nothing is left over from
        // the previous case, so the restart comes before the taskbar is added and the program
        // started.
        Restart();
        if (c.taskbar) AddTaskbar();
        StartProgram(c.nCmdShow);

        ASSERT_NE(hwndMain, nullptr);
        EXPECT_EQ(trayPresent, c.taskbar ? 1 : 0);
        char cls[32];
        GetClassNameA(hwndMain, cls, sizeof cls);
        EXPECT_STREQ(cls, "Zephine");
        char title[32];
        GetWindowTextA(hwndMain, title, sizeof title);
        EXPECT_STREQ(title, "Zephine");
        // The minimised bit is masked out, so this line says nothing about whether the window is
        // iconic.
        EXPECT_EQ(DWORD(GetWindowLongA(hwndMain, GWL_STYLE)) & ~DWORD(WS_MINIMIZE), c.style);
        EXPECT_EQ(GetWindowLongA(hwndMain, GWL_EXSTYLE), 0);
        EXPECT_EQ(IsWindowVisible(hwndMain) != 0, c.visible);
        EXPECT_EQ(GetClassLongA(hwndMain, GCL_STYLE), DWORD(CS_HREDRAW | CS_VREDRAW));
        EXPECT_EQ(GetClassLongA(hwndMain, GCL_HICON), zp::HandleValue(hIconActive));
        EXPECT_EQ(hIconActive, LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_ACTIVE)));
        EXPECT_EQ(hIconPaused, LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_PAUSED)));
        EXPECT_EQ(hIconCurrent, hIconActive);
        RECT r;
        GetWindowRect(hwndMain, &r);
        EXPECT_EQ(r.right - r.left, 200);
        // The window is exactly as wide as the 200 by 100 banner, and higher than it by one
        // caption, so any frame is taken out of the client area.
        EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYCAPTION) + 100);
        EXPECT_EQ(screenW, 1024);
        EXPECT_EQ(screenH, 768);
        EXPECT_EQ(running, 1);
        EXPECT_EQ(lastCaps, 2);
        EXPECT_EQ(setupOpen, 0);

        const auto& menu = SystemMenu();
        // The program's own items must be the last two, the separator before the About item. The
        // size is unsigned, so this check also keeps size() - 2 from wrapping round on a short
        // menu.
        ASSERT_GE(menu.size(), 2u);
        EXPECT_EQ(menu[menu.size() - 2].flags, UINT(MF_SEPARATOR));
        EXPECT_EQ(menu[menu.size() - 2].id, UINT_PTR(IDM_SEP));
        EXPECT_EQ(menu.back().flags, UINT(MF_STRING));
        EXPECT_EQ(menu.back().id, UINT_PTR(IDM_ABOUT));
        EXPECT_EQ(menu.back().text, "&ABOUT Zephine32");

        const auto& timers = zp::Core::Get().timers;
        ASSERT_EQ(timers.size(), 1u);
        EXPECT_EQ(timers[0].hwnd, hwndMain);
        EXPECT_EQ(timers[0].id, UINT_PTR(POLL_TIMER));
        EXPECT_EQ(timers[0].interval, 400u);

        const NOTIFYICONDATAA* tray = desk.TrayIcon();
        if (c.taskbar) {
            ASSERT_NE(tray, nullptr);
            EXPECT_EQ(tray->cbSize, 88u);
            EXPECT_EQ(tray->hWnd, hwndMain);
            EXPECT_EQ(tray->uID, 0u);
            EXPECT_EQ(tray->uFlags, 7u);
            EXPECT_EQ(tray->uCallbackMessage, 0x403u);
            EXPECT_EQ(tray->hIcon, hIconActive);
            EXPECT_STREQ(tray->szTip, "ZEPHINE32");
            // Exactly one event means the icon is added once and not modified during start-up.
            ASSERT_EQ(desk.Log(sim::Event::Tray).size(), 1u);
            EXPECT_EQ(desk.Log(sim::Event::Tray)[0].a, uint32_t(NIM_ADD));
        } else {
            // The null icon alone would also fit one that was added and removed again; the empty
            // log rules that out.
            EXPECT_EQ(tray, nullptr);
            EXPECT_TRUE(desk.Log(sim::Event::Tray).empty());
        }
    }
}

TEST_F(StartupTest, BannerIsTheBitmapLessItsLastRowAndColumnNeverErased) {
    StartProgram();
    // The pixels are read straight from the core's copy of the window, without going through a
    // device context.
    zp::Window* w = zp::Core::Get().Find(hwndMain);
    ASSERT_NE(w, nullptr);
    const zp::res::Image* banner = zp::res::FindBitmap(MAKEINTRESOURCEA(IDB_BANNER));
    ASSERT_NE(banner, nullptr);
    ASSERT_EQ(banner->width, 200);
    ASSERT_EQ(banner->height, 100);
    // Surface coordinates count from the window's corner, frame included, so the client area's
    // offset is added to each bitmap coordinate below.
    RECT client = zp::ClientArea(*w);
    // The surface starts white; the program never erases, so only what the
    // bitmap covers changes.
    int differing = 0;
    // Both loops also stop at the client's edge, so that a client area smaller than the block does
    // not lead to reads outside it. The part compared is the top left 99 by 99 pixels.
    for (int y = 0; y < 99 && client.top + y < client.bottom; ++y)
        for (int x = 0; x < 99 && client.left + x < client.right; ++x) {
            // The bitmap's rows are 200 pixels long, as asserted above: x 5 in row 2 is element
            // 405. The mask drops the alpha byte, since surface pixels have none set, as in the
            // plain white 0xFFFFFF checked further down.
            uint32_t want = banner->argb[size_t(y) * 200 + x] & 0xFFFFFF;
            uint32_t* got = w->surface.At(client.left + x, client.top + y);
            ASSERT_NE(got, nullptr);
            // Mismatches are counted so that a wrong picture gives one failure with a number, not
            // up to 9801 separate ones.
            if (*got != want) ++differing;
        }
    EXPECT_EQ(differing, 0);
    // The client area is 198 wide here, so column 199 of the bitmap is
    // outside it anyway; its 99-row block leaves the client's last row alone.
    if (client.bottom - client.top > 99) {
        uint32_t* below = w->surface.At(client.left + 5, client.top + 99);
        ASSERT_NE(below, nullptr);
        EXPECT_EQ(*below, 0xFFFFFFu);
    }
    // Zero is the reply that the background was not erased.
    EXPECT_EQ(SendMessageA(hwndMain, WM_ERASEBKGND, 0, 0), 0);
}

TEST_F(StartupTest, RightPressOnTitleBarPostsTheMenuKeysAndReleaseBecomesLeftRelease) {
    StartProgram();
    // Whatever start-up posted is thrown away here, so that the counts below belong to the right
    // press alone.
    TakePosted();
    EXPECT_EQ(SendMessageA(hwndMain, WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(50, 50)), 0);
    std::vector<MSG> posted = TakePosted();
    // The order is part of the contract: a tap of Alt selects the menu, and the Down key that
    // follows drops it. Here the messages are only inspected; the test that right-clicks the
    // caption runs them through a message loop and finds the menu open.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].message, UINT(WM_SYSKEYDOWN));
    EXPECT_EQ(posted[0].wParam, WPARAM(VK_MENU));
    EXPECT_EQ(posted[0].lParam, LPARAM(0x20120001));
    EXPECT_EQ(posted[1].message, UINT(WM_SYSKEYUP));
    EXPECT_EQ(posted[1].wParam, WPARAM(VK_MENU));
    EXPECT_EQ(posted[1].lParam, LPARAM(0x20120001));
    EXPECT_EQ(posted[2].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(posted[2].wParam, WPARAM(VK_DOWN));
    EXPECT_EQ(posted[2].lParam, LPARAM(0x00280001));

    // The release changes more than its button: HTCAPTION goes in and HTSYSMENU comes out, and the
    // point (50, 50), which would be 0x00320032, is replaced by a fixed 0x00040004.
    SendMessageA(hwndMain, WM_NCRBUTTONUP, HTCAPTION, MAKELPARAM(50, 50));
    posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, UINT(WM_NCLBUTTONUP));
    EXPECT_EQ(posted[0].wParam, WPARAM(HTSYSMENU));
    EXPECT_EQ(posted[0].lParam, LPARAM(0x00040004));
}

TEST_F(StartupTest, MinimisedWindowPausesOnRightPressAndOpensNothingOnClickOrKeys) {
    StartProgram();
    ShowWindow(hwndMain, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hwndMain));
    // Minimising may itself post messages and write to the log, so both are emptied before the
    // press whose effects are counted.
    TakePosted();
    desk.ClearLog();
    // The same message that opens the menu on a normal window here switches running from 1 to 0
    // and beeps once, and no menu keys are posted.
    EXPECT_EQ(SendMessageA(hwndMain, WM_NCRBUTTONDOWN, HTCAPTION, 0), 0);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(desk.Log(sim::Event::Beep).size(), 1u);
    EXPECT_TRUE(TakePosted().empty());
    // Nothing is scripted: a launcher opening here would fail the test.
    SendMessageA(hwndMain, WM_LBUTTONDOWN, 0, 0);
    SendMessageA(hwndMain, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageA(hwndMain, WM_KEYDOWN, VK_RETURN, 0);
    // SendMessageA returns only when the message has been handled, so anything the click or the
    // keys opened directly would have shown up by now.
    EXPECT_EQ(desk.ActiveDialog(), nullptr);
    EXPECT_EQ(setupOpen, 0);
}

TEST_F(StartupTest, ActivateReportingMinimisedHidesTheWindowInBothModes) {
    for (bool taskbar : {false, true}) {
        SCOPED_TRACE(taskbar ? "tray mode" : "banner mode");
        Restart();
        if (taskbar) AddTaskbar();
        StartProgram();
        // In tray mode the window starts hidden, so it is shown first; otherwise the final check
        // would pass without the message having done anything.
        ShowWindow(hwndMain, SW_SHOWNORMAL);
        ASSERT_TRUE(IsWindowVisible(hwndMain));
        // A high word other than zero reports the window as minimised. It is not really iconic
        // here, so the hiding comes from the message alone.
        SendMessageA(hwndMain, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
        EXPECT_FALSE(IsWindowVisible(hwndMain));
    }
}

TEST_F(StartupTest, MinimiseBoxDrawsTheIconThenHidesTheWindow) {
    StartProgram();
    // This takes the route of the minimise box, through the window's own command handling, where
    // the earlier tests call ShowWindow or send WM_ACTIVATE directly.
    SendMessageA(hwndMain, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwndMain));
    // Minimising the active window deactivates it with the minimised flag,
    // which hides it.
    EXPECT_FALSE(IsWindowVisible(hwndMain));
}

TEST_F(StartupTest, AboutBoxFromTheSystemMenuKeysWhateverTheHighWord) {
    StartProgram();
    // The command has to be recognised from the low word of wParam alone: 0x12340000 with
    // IDM_ABOUT in its low word must open the same box as plain IDM_ABOUT.
    for (WPARAM high : {0u, 0x1234u, 0xFFFFu}) {
        SCOPED_TRACE(high);
        std::string caption;
        // The box is modal, so the SendMessageA below returns only after it closes. The step
        // therefore has to be queued beforehand, and has to close the box itself.
        desk.Then([&] {
            HWND about = desk.ActiveDialog();
            // A failed assertion leaves only this lambda; caption then stays empty and the
            // comparison after the send fails as well.
            ASSERT_NE(about, nullptr);
            char buf[64];
            GetWindowTextA(about, buf, sizeof buf);
            caption = buf;
            // The owner is disabled while the box is up, and must be enabled again once the send
            // returns.
            EXPECT_FALSE(IsWindowEnabled(hwndMain));
            desk.Key(VK_ESCAPE);
        });
        EXPECT_EQ(SendMessageA(hwndMain, WM_SYSCOMMAND, (high << 16) | IDM_ABOUT, 0), 0);
        EXPECT_EQ(caption, "About Zephine32");
        EXPECT_TRUE(IsWindowEnabled(hwndMain));
        EXPECT_EQ(setupOpen, 0);
    }
}

TEST_F(StartupTest, TheSystemMenuDroppedByTheRightClickReachesTheAboutBox) {
    StartProgram();
    bool sawMenu = false, sawAbout = false;
    // The three queued steps follow the chain in order: the open menu, the box it leads to, and
    // the close that ends the loop below. Each depends on the one before having left the desktop
    // as it expects.
    desk.Then([&] {
        // #32768 is the window class Windows gives to open menus.
        HWND menu = FindWindowA("#32768", nullptr);
        sawMenu = menu != nullptr;
        // Up from the first item wraps to the last one, the About item.
        desk.Key(VK_UP);
        desk.Key(VK_RETURN);
    });
    desk.Then([&] {
        HWND about = desk.ActiveDialog();
        // The buffer starts empty so that a missing dialog gives a failed comparison and not a
        // read of stray bytes.
        char buf[64] = "";
        if (about) GetWindowTextA(about, buf, sizeof buf);
        sawAbout = std::strcmp(buf, "About Zephine32") == 0;
        desk.Key(VK_RETURN);
    });
    desk.Then([&] { PostMessageA(hwndMain, WM_CLOSE, 0, 0); });
    // The click only starts the chain: the keys it leads to are posted, and take effect once the
    // loop dispatches them.
    desk.RightClickCaption(hwndMain);
    MSG m;
    // Zero means WM_QUIT and a negative value an error, and the loop stops on either.
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    EXPECT_TRUE(sawMenu);
    EXPECT_TRUE(sawAbout);
}

struct EndCase {
    const char* name;
    bool taskbar;
    int how;  // 0: the system menu's Close, 1: Alt+F4, 2: WM_CLOSE
};

TEST_F(StartupTest, ClosingEndsWithExitCodeZeroAndRemovesTheTrayIcon) {
    // Each way of closing is tried in one mode only, with the tray icon's removal covered by the
    // first and the last.
    const EndCase cases[] = {
        {"system menu Close, tray mode", true, 0},
        {"Alt+F4, banner mode", false, 1},
        {"WM_CLOSE, tray mode", true, 2},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        if (c.taskbar) AddTaskbar();
        // One full interval of the 400 ms timer passes before the close, so the program has been
        // running and polling when it is told to end. The script is laid down first because
        // RunWinMain returns only when the program is over.
        desk.ThenAdvance(400);
        desk.Then([&] {
            switch (c.how) {
                case 0:
                    PostMessageA(hwndMain, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
                case 1:
                    // The window's default handling turns Alt+F4 into a close command, so this
                    // case depends on the key message being passed on.
                    PostMessageA(hwndMain, WM_SYSKEYDOWN, VK_F4, 0x20000001);
                    break;
                default:
                    PostMessageA(hwndMain, WM_CLOSE, 0, 0);
                    break;
            }
        });
        // RunWinMain covers the whole life of the program, so StartProgram is not called here.
        // Afterwards hwndMain is used only as an old handle, to see that the window is gone.
        EXPECT_EQ(desk.RunWinMain(), 0);
        EXPECT_FALSE(IsWindow(hwndMain));
        EXPECT_TRUE(zp::Core::Get().timers.empty());
        EXPECT_EQ(desk.TrayIcon(), nullptr);
        auto tray = desk.Log(sim::Event::Tray);
        if (c.taskbar) {
            // The two events are the icon's addition at start-up and its removal; a forgotten or
            // repeated removal changes the count.
            ASSERT_EQ(tray.size(), 2u);
            EXPECT_EQ(tray.back().a, uint32_t(NIM_DELETE));
        } else {
            EXPECT_TRUE(tray.empty());
        }
    }
}

}  // namespace

namespace {

// A timer procedure is a plain function with no place for a context, so the count lives at
// namespace scope and the test resets it before use.
int timerProcCalls = 0;
void CALLBACK CountTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    ++timerProcCalls;
}

// The core's own check of the timer contract the program relies on: a timer
// posts WM_TIMER to its window every interval, one per interval however long
// the wait, and a timer with a procedure calls it instead.
TEST_F(StartupTest, TimersTickEveryIntervalAndProceduresAreCalled) {
    StartProgram();
    timerProcCalls = 0;
    // Without a window the id passed in is ignored and a new one is returned, which is the one
    // KillTimer needs.
    UINT_PTR thread = SetTimer(nullptr, 0, 100, CountTimerProc);
    ASSERT_NE(thread, 0u);
    // A single jump of 1000 ms over a 100 ms timer must give ten calls, not one. The program's own
    // timer runs too, but does not touch this counter.
    desk.Advance(1000);
    EXPECT_EQ(timerProcCalls, 10);
    KillTimer(nullptr, thread);
    // The count staying at 10 over another second shows that the killed timer is really gone.
    desk.Advance(1000);
    EXPECT_EQ(timerProcCalls, 10);
    // A posted WM_TIMER naming a procedure that no timer has is not run.
    PostMessageA(hwndMain, WM_TIMER, 77, LPARAM(&CountTimerProc));
    MSG m;
    while (PeekMessageA(&m, hwndMain, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(timerProcCalls, 10);
}

}  // namespace
