// The behaviour table on the simulated desktop: each row's windows built
// as the table says, the pointer moved and the ticks run by hand, and what
// the program did read back from the desktop and its log.
#include "platform/sim/sim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/appstate.h"
#include "engine/engine.h"
#include "settings/cfg.h"
#include "tests/behaviour/table.h"
#include "tests/behaviour/verdict.h"
#include "tests/support/program_fixture.h"

namespace {

using bt::Box;
using bt::Kind;
using bt::Row;
using bt::Win;

// Table boxes hold a corner and a size, RECT holds edges: {40, 60, 300, 220} becomes left 40, top
// 60, right 340, bottom 280. BoxOf goes the other way.
RECT ToRect(const Box& b) {
    return RECT{b.x, b.y, b.right(), b.bottom()};
}

class SimBehaviour : public ProgramTest, public testing::WithParamInterface<bt::Case> {
  protected:
    void SetUp() override {
        AddTaskbar();
        StartProgram();
        names_[bt::kTaskbar] = taskbar;
        names_[bt::kStartButton] = startButton;
        bt::Settings s = GetParam().row->settings;
        s.sokuji = GetParam().timing == bt::Timing::AtOnce;
        ApplySettings(s);
        if (cfg.sokuji) {
            // The ticks then come from the clock, at the row's interval, so
            // that the hook and the delay's own timer run between them.
            SetTimer(hwndMain, POLL_TIMER, UINT(cfg.timer), NULL);
            StartArrivalHook();
        }
    }

    static void ApplySettings(const bt::Settings& s) {
        cfg.timer = s.timer;
        cfg.EsSize = s.EsSize;
        cfg.chienflag = s.chienflag;
        cfg.chientime = s.chientime;
        cfg.IconMode = s.IconMode;
        cfg.MouseRun = s.MouseRun;
        cfg.MouseRunPos = s.MouseRunPos;
        cfg.taskbarflag = s.taskbarflag;
        cfg.MDIActivate = s.MDIActivate;
        cfg.startbuttonflag = s.startbuttonflag;
        cfg.StopMode = s.StopMode;
        cfg.sokuji = s.sokuji ? 1 : 0;
        cfg.programmenuflag = 0;
        cfg.waveflag = 0;
        cfg.beep = 0;
        std::snprintf(cfg.TaskM, sizeof cfg.TaskM, "%s", s.TaskM);
        memset(&apprList, 0, sizeof apprList);
        for (const std::string& p : s.excluded) {
            ApprEntry& e = apprList.slots[apprList.count++];
            std::snprintf(e.text, sizeof e.text, "%s", p.c_str());
            e.len = LONG(strlen(e.text));
        }
    }

    HWND Build(const Win& w) {
        sim::WindowSpec s;
        s.cls = "ZephineFixture";
        s.title = w.title ? w.title : w.name;
        s.rect = ToRect(w.box);
        switch (w.kind) {
            case Kind::Plain:
            case Kind::MdiFrame:
                break;
            case Kind::Dialog:
                if (w.owner == nullptr) s.exStyle |= WS_EX_DLGMODALFRAME;
                break;
            case Kind::Menu:
            case Kind::GrabbingMenu:
            case Kind::WrappedMenu:
                s.cls = "#32768";
                s.style = WS_POPUP | WS_VISIBLE;
                break;
            case Kind::DropDown:
                s.cls = "ComboLBox";
                s.style = WS_POPUP | WS_VISIBLE;
                break;
            case Kind::Desktop:
            case Kind::ListView:
                s.cls = "SysListView32";
                break;
            case Kind::IconTitle:
                s.cls = "#32772";
                s.style = WS_POPUP | WS_VISIBLE;
                break;
            case Kind::Taskbar:
                s.cls = "Shell_TrayWnd";
                s.style = WS_POPUP | WS_VISIBLE;
                break;
        }
        if (w.states & bt::kDisabled) s.style |= WS_DISABLED;
        if (w.states & bt::kHidden) s.style &= ~DWORD(WS_VISIBLE);
        if (w.owner) s.owner = names_.at(w.owner);
        HWND h = desk.Add(s);
        names_[w.name] = h;
        if (w.states & bt::kMinimised) {
            desk.Minimize(h, true);
            desk.Move(h, ToRect(w.icon));
        }
        if (w.kind == Kind::MdiFrame) AddMdiChildren(w, h);
        return h;
    }

    // The frame's client area holds the MDI client, and the client one
    // document near its top left, clear of the frame's middle where the
    // pointer starts.
    void AddMdiChildren(const Win& w, HWND frame) {
        // Rectangles are in screen coordinates, for children too. For a frame at {100, 100, 600,
        // 500} the client runs from (108, 130) to (692, 592) and the document from (118, 140) to
        // (318, 290), while the frame's middle is (400, 350).
        sim::WindowSpec client;
        client.cls = "MDIClient";
        client.style = WS_VISIBLE | WS_CHILD;
        client.parent = frame;
        client.rect = RECT{w.box.x + 8, w.box.y + 30, w.box.right() - 8, w.box.bottom() - 8};
        HWND c = desk.Add(client);
        sim::WindowSpec doc;
        doc.cls = "MdiDoc";
        doc.title = "doc";
        doc.style = WS_VISIBLE | WS_CHILD | WS_OVERLAPPEDWINDOW;
        doc.parent = c;
        doc.rect = RECT{client.rect.left + 10, client.rect.top + 10, client.rect.left + 210,
                        client.rect.top + 160};
        // The children are entered as the frame's name with .client and .doc added, which is how a
        // row's steps and expected messages refer to them.
        names_[std::string(w.name) + ".client"] = c;
        names_[std::string(w.name) + ".doc"] = desk.Add(doc);
    }

    Box BoxOf(const char* name) {
        // Zeroed so that a failed call, as for a window a step has closed, does not leave stray
        // values.
        RECT r{};
        GetWindowRect(names_.at(name), &r);
        return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }

    std::string NameOf(HWND h) const {
        // No window gives an empty string, the table's way of saying that nothing is in front. A
        // handle the row does not know gives its address, so it still shows up in a fault.
        if (h == nullptr) return "";
        for (const auto& [name, w] : names_) {
            if (w == h) return name;
        }
        char id[32];
        std::snprintf(id, sizeof id, "?%p", static_cast<void*>(h));
        return id;
    }

    void MoveTo(const bt::At& at) {
        // The window's rectangle is read at this moment, so a minimised window is aimed at by its
        // icon.
        bt::Pt p = at.win ? bt::Resolve(at, BoxOf(at.win)) : bt::Resolve(at, Box{});
        desk.SetCursor(p.x, p.y);
        // Remembered as the place where the pointer must still be at the end, or where a glide set
        // out from.
        seen_.lastMove = p;
    }

    void Tick() {
        if (cfg.sokuji) {
            desk.Advance(UINT(cfg.timer));
        } else {
            PollTick(hwndMain, 0, 0);
        }
    }
    // What the user did reaches the hook at once, before any tick.
    void Look() {
        if (cfg.sokuji) desk.Advance(0);
    }

    // X window managers keep windows in layers: the desktop at the bottom,
    // windows kept above and docks over the rest, override-redirect popups
    // over everything. Bringing a window to the front raises it within its
    // layer; the simulated desktop has one layer, so the upper ones are put
    // back on top in the table's order.
    static int Layer(const Win& w) {
        if (w.kind == Kind::Desktop) return 0;
        if (w.kind == Kind::Menu || w.kind == Kind::GrabbingMenu || w.kind == Kind::WrappedMenu ||
            w.kind == Kind::DropDown)
            return 3;
        if (w.states & (bt::kKeptAbove | bt::kDisabled)) return 2;
        return 1;
    }
    void BringToFront(const Row& row, const char* name) {
        const Win* w = bt::FindWin(row, name);
        if (w && Layer(*w) == 0) return;
        desk.Raise(names_.at(name));
        for (int layer : {2, 3}) {
            for (const Win& above : row.windows) {
                if (Layer(above) == layer && (w == nullptr || Layer(*w) < layer))
                    desk.Raise(names_.at(above.name));
            }
        }
    }

    void Play(const Row& row) {
        for (const Win& w : row.windows) Build(w);
        BringToFront(row, row.start);
        desk.SetForeground(names_.at(row.start));
        MoveTo(bt::Centre(row.start));
        Tick();
        desk.ClearLog();

        for (size_t n = 0; n < row.path.size(); ++n) {
            const bt::Step& step = row.path[n];
            std::string before = NameOf(GetForegroundWindow());
            switch (step.op) {
                case bt::Op::Move:
                    MoveTo(step.at);
                    break;
                case bt::Op::Rest:
                    break;
                case bt::Op::Press:
                    desk.SetKey(VK_LBUTTON, true);
                    break;
                case bt::Op::Release:
                    desk.SetKey(VK_LBUTTON, false);
                    break;
                case bt::Op::Pause:
                    running = 0;
                    break;
                case bt::Op::Resume:
                    running = 1;
                    break;
                case bt::Op::Activate:
                    BringToFront(row, step.arg);
                    desk.SetForeground(names_.at(step.arg));
                    break;
                case bt::Op::ClearForeground:
                    MoveTo(step.at);
                    Tick();
                    desk.SetForeground(nullptr);
                    break;
                case bt::Op::Retitle:
                    desk.SetTitle(names_.at(step.arg), step.text);
                    break;
                case bt::Op::Close:
                    desk.Close(names_.at(step.arg));
                    break;
                case bt::Op::CapsDown:
                    capsOn_ = !capsOn_;
                    desk.SetKey(VK_CAPITAL, true, capsOn_);
                    break;
                case bt::Op::CapsUp:
                    desk.SetKey(VK_CAPITAL, false, capsOn_);
                    break;
            }
            Look();
            for (int i = 0; i < step.ticks; i++) Tick();
            const char* expect = bt::ExpectedAfter(row, n, before);
            std::string fg = NameOf(GetForegroundWindow());
            if (expect && fg != expect)
                seen_.stepFaults.push_back("after step " + std::to_string(n + 1) + ": \"" + fg +
                                           "\" in front, expected \"" + expect + "\"");
        }

        seen_.fg = NameOf(GetForegroundWindow());
        for (const Win& w : row.windows) {
            seen_.minimised[w.name] = IsIconic(names_.at(w.name)) != FALSE;
            seen_.rect[w.name] = BoxOf(w.name);
        }
        POINT p = desk.Cursor();
        seen_.pointer = bt::Pt{p.x, p.y};
        std::vector<std::string> messages;
        for (const sim::Event& e : desk.Log()) {
            if (e.kind == sim::Event::Posted || e.kind == sim::Event::Sent)
                messages.push_back(NameOf(e.hwnd) + " " + std::to_string(e.msg));
        }
        seen_.messages = messages;
    }

    std::map<std::string, HWND> names_;
    bt::Observed seen_;
    bool capsOn_ = false;
};

TEST_P(SimBehaviour, Holds) {
    const Row& row = *GetParam().row;
    Play(row);
    bt::Judge(bt::Compare(row, seen_, 0), row.pending);
}

INSTANTIATE_TEST_SUITE_P(Table, SimBehaviour, testing::ValuesIn(bt::AllCases()),
                         [](const testing::TestParamInfo<bt::Case>& info) {
                             return bt::CaseName(info.param);
                         });

}  // namespace
