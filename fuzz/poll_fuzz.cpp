// Window titles, class names and rectangles from other programs: the poll
// tick over a simulated desktop of windows the input describes, with
// pointer moves, z-order and state changes between ticks, and the APPR
// dialog reading the same titles into its lists.
//
// Input: a settings byte block, then operations until it runs out. Titles
// and classes are any bytes up to 300 long (longer than every buffer the
// program reads them into); rectangles reach the ends of the 32-bit range.
// Oracles: no crash and no sanitizer report; the simulated desktop stops the
// run on any call a real desktop could not have answered.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/appstate.h"
#include "dialogs/dialogs.h"
#include "engine/engine.h"
#include "fuzz/fuzz_support.h"
#include "platform/sim/sim.h"
#include "settings/cfg.h"
#include "tests/support/program_fixture.h"

namespace {

// Classes and titles the program treats specially, and the task switcher's
// title as a Japanese system has it (CP932).
const char* const kClasses[] = {
    "Notepad",       "Shell_TrayWnd", "#32768", "#32772", "ComboLBox",
    "SysListView32", "MDIClient",     "Button", "",
};
const char kSwitcher[] =
    "\x83\x41\x83\x76\x83\x8a\x83\x50\x81\x5b\x83\x56\x83\x87\x83\x93\x82\xcc\x90\xd8\x82\xe8"
    "\x91\xd6\x82\xa6";

LONG Coord(zpfuzz::Reader& in, LONG span) {
    uint8_t how = in.Byte();
    if (how < 200) return LONG(in.Byte()) * span / 255;
    switch (how % 4) {
        case 0:
            return INT32_MIN;
        case 1:
            return INT32_MAX;
        case 2:
            return -LONG(in.Byte());
        default:
            return LONG(in.U32());
    }
}

RECT Rect(zpfuzz::Reader& in) {
    RECT r;
    r.left = Coord(in, 1024);
    r.top = Coord(in, 768);
    r.right = Coord(in, 1024);
    r.bottom = Coord(in, 768);
    return r;
}

std::string Text(zpfuzz::Reader& in, bool cls) {
    uint8_t how = in.Byte();
    if (how < 120) return cls ? kClasses[how % 9] : std::string("T") + char('0' + how % 10);
    if (how < 140) return kSwitcher;
    return in.Bytes(300);
}

DWORD Style(zpfuzz::Reader& in) {
    uint8_t b = in.Byte();
    DWORD s = WS_OVERLAPPEDWINDOW;
    if (!(b & 1)) s |= WS_VISIBLE;
    if (b & 2) s |= WS_MINIMIZE;
    if (b & 4) s |= WS_DISABLED;
    return s;
}

struct Run {
    sim::Desktop& desk;
    zpfuzz::Reader& in;
    std::vector<HWND> alive;

    HWND Pick() { return alive.empty() ? nullptr : alive[in.Below(uint32_t(alive.size()))]; }

    void AddWindow() {
        if (alive.size() >= 16) return;
        sim::WindowSpec s;
        s.cls = Text(in, true);
        s.title = Text(in, false);
        s.rect = Rect(in);
        s.style = Style(in);
        uint8_t rel = in.Byte();
        if (rel & 1) s.exStyle |= WS_EX_DLGMODALFRAME;
        HWND other = Pick();
        if (other && (rel & 6) == 2) s.owner = other;
        if (other && (rel & 6) == 4) {
            // A child: an MDI child in an MDI client, a control, ...
            s.parent = other;
            s.style = (s.style & ~WS_OVERLAPPEDWINDOW) | WS_CHILD;
            s.id = in.Byte();
        }
        alive.push_back(desk.Add(s));
    }

    // The excluded-applications dialog, driven by a short script; the
    // closing steps at the end take down whatever it opened.
    void OpenAppr() {
        int steps = int(in.Below(5));
        for (int i = 0; i < steps; ++i) {
            uint8_t what = in.Byte();
            std::string typed = in.Bytes(100);
            desk.Then([this, what, typed] {
                HWND d = desk.ActiveDialog();
                if (!d) return;
                switch (what % 6) {
                    case 0: {
                        HWND list = GetDlgItem(d, 101);
                        LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
                        if (list && n > 0)
                            SendMessageA(list, LB_SETCURSEL, WPARAM((what / 6) % n), 0);
                        break;
                    }
                    case 1:
                        // Only in APPR: the scripted steps may meet DANCHANGE
                        // or a message box in front instead.
                        if (GetDlgItem(d, 103)) desk.ClickControl(d, 103);  // add
                        break;
                    case 2: {
                        HWND list = GetDlgItem(d, 102);
                        LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
                        if (list && n > 0)
                            SendMessageA(list, LB_SETCURSEL, WPARAM((what / 6) % n), 0);
                        break;
                    }
                    case 3:
                        if (GetDlgItem(d, 105)) desk.ClickControl(d, 105);  // edit
                        break;
                    case 4:
                        desk.Type(typed);
                        break;
                    default:
                        PostMessageA(d, WM_COMMAND, IDOK, 0);
                        break;
                }
            });
        }
        for (int i = 0; i < 4; ++i)
            desk.Then([this] {
                if (HWND d = desk.ActiveDialog()) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            });
        DialogBoxParamA(hInstance, "APPR", hwndMain, ApprDlgProc, 0);
    }

    void Step() {
        HWND w = Pick();
        switch (in.Byte() % 14) {
            case 0:
            case 1:
            case 2:
                desk.SetCursor(int(Coord(in, 1024)), int(Coord(in, 768)));
                PollTick(hwndMain, 0, 0);
                return;
            case 3:
                PollTick(hwndMain, 0, 0);
                return;
            case 4:
                if (w) desk.SetForeground(w);
                return;
            case 5:
                if (w) in.Bool() ? desk.Raise(w) : desk.Lower(w);
                return;
            case 6:
                if (w) desk.SetTitle(w, Text(in, false));
                return;
            case 7:
                if (w) desk.Minimize(w, in.Bool());
                return;
            case 8:
                if (w) {
                    desk.Close(w);
                    // Closing a window closes what it owns or holds.
                    std::vector<HWND> still;
                    for (HWND h : alive)
                        if (IsWindow(h)) still.push_back(h);
                    alive = still;
                }
                return;
            case 9:
                if (w) desk.SetStyle(w, Style(in));
                return;
            case 10: {
                uint8_t k = in.Byte();
                desk.SetKey(k & 1 ? VK_CAPITAL : VK_LBUTTON, k & 2, k & 4);
                return;
            }
            case 11:
                if (w) desk.Move(w, Rect(in));
                return;
            case 12:
                desk.Advance(uint64_t(in.Byte()) * 20);
                return;
            default:
                if (in.Byte() < 32) {
                    OpenAppr();
                } else {
                    AddWindow();
                }
                return;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sim::Desktop* desk = new sim::Desktop();  // lives as long as the process
    // It is never torn down, so the private directory of its last reset
    // would outlive every run; the directory alone goes at exit.
    static struct Sweep {
        sim::Desktop* desk;
        ~Sweep() {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(desk->ConfigDir()).parent_path(), ec);
        }
    } sweep{desk};
    zpfuzz::Reader in(data, size);
    ResetProgramState();
    desk->Reset();
    // The store on /dev/shm rather than the desktop's directory under /tmp:
    // the dialog's OK commits, and a disk's syncs would bound the run rate.
    zpfuzz::ClearConfig();

    uint8_t setup = in.Byte();
    if (setup & 1) {
        sim::WindowSpec bar;
        bar.cls = "Shell_TrayWnd";
        bar.style = WS_VISIBLE | WS_POPUP;
        bar.rect = RECT{0, 740, 1024, 768};
        HWND taskbar = desk->Add(bar);
        sim::WindowSpec start;
        start.cls = "Button";
        start.title = "Start";
        start.style = WS_VISIBLE | WS_CHILD;
        start.rect = RECT{2, 742, 60, 766};
        start.parent = taskbar;
        start.id = 304;
        desk->Add(start);
    }
    StartUp(GetModuleHandleA(nullptr), nullptr, SW_SHOWNORMAL);

    // Settings as LoadCfg could have left them.
    cfg.EsSize = in.Byte() % 4 == 0 ? LONG(in.U32() & 0x7FFFFFFF) : in.Byte() % 20;
    cfg.chienflag = (setup >> 1) & 1;
    cfg.chientime = LONG(in.Byte()) * 10;
    cfg.IconMode = in.Byte() % 6;
    cfg.MDIIconMode = in.Byte() % 6;
    cfg.MouseRun = (setup >> 2) & 1;
    cfg.MouseRunPos = in.Byte() % 3;
    cfg.MDIActivate = (setup >> 3) & 1;
    cfg.StopMode = in.Byte() % 4;
    cfg.taskbarflag = (setup >> 4) & 1;
    cfg.startbuttonflag = (setup >> 5) & 1;
    cfg.programmenuflag = (setup >> 6) & 1;
    cfg.beep = setup >> 7;
    std::string taskm = in.Bytes(79);
    std::memcpy(cfg.TaskM, taskm.data(), taskm.size());
    cfg.TaskM[taskm.size()] = '\0';
    int patterns = int(in.Below(APPR_SLOTS + 1));
    for (int i = 0; i < patterns; ++i) {
        std::string p = in.Bytes(79);
        std::memcpy(apprList.slots[i].text, p.data(), p.size());
        apprList.slots[i].text[p.size()] = '\0';
        apprList.slots[i].len = LONG(std::strlen(apprList.slots[i].text));
        apprList.count += apprList.slots[i].len > 0 ? 1 : 0;
    }

    Run run{*desk, in, {}};
    for (int i = 0; i < 4; ++i) run.AddWindow();
    for (int ops = 0; ops < 200 && !in.Empty(); ++ops) run.Step();
    return 0;
}
