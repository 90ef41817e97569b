// How soon the focus follows the pointer, side by side with the window
// manager's own focus-follows-mouse (openbox with followMouse in its
// rc.xml), on a desktop of 100 or 2,000 windows with a title changing
// 1,000 times a second: from the pointer's arrival on another window to
// the moment _NET_ACTIVE_WINDOW names it, for the manager alone, for the
// program at its default interval, and for the program with sokuji set.
// Beside it, the program's CPU at rest and under that churn with sokuji
// off and on, and the number of evaluations a sweep across a row of
// windows makes with the hook in this process.
//
//   taskset -c 12,13 build/bench/x11/arrival_bench
//
// ZP_BENCH_MOVES (60) is the moves per figure, ZP_BENCH_BUSY_SECONDS (10)
// the window of each CPU figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/appstate.h"
#include "engine/engine.h"
#include "platform/core/core.h"
#include "platform/win32.h"
#include "platform/x11/x11_backend.h"
#include "settings/cfg.h"
// clang-format off
#include "tests/support/session.h"
#include "bench/x11/desk.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback, int least) {
    const char* v = std::getenv(name);
    return v ? std::max(least, std::atoi(v)) : fallback;
}

// Who moves the focus in a run.
enum Mover { kManager, kProgramTicks, kProgramAtOnce };

// openbox's own focus-follows-mouse, raising as the program does; every
// other section takes openbox's defaults.
bool FollowMouse(xt::Session& s) {
    std::string dir = s.dir() + "/config/openbox";
    if (xt::Run({"/bin/mkdir", "-p", dir}, s.Env()) != 0) return false;
    std::ofstream rc(dir + "/rc.xml");
    rc << "<?xml version=\"1.0\"?>\n"
          "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
          "  <focus>\n"
          "    <focusNew>yes</focusNew>\n"
          "    <followMouse>yes</followMouse>\n"
          "    <focusDelay>0</focusDelay>\n"
          "    <underMouse>no</underMouse>\n"
          "    <raiseOnFocus>yes</raiseOnFocus>\n"
          "  </focus>\n"
          "</openbox_config>\n";
    rc.close();
    return rc.good() && s.RestartManager();
}

// One desktop for one mover: openbox, `fillers` windows, the two the
// pointer goes between, and the program when it is the mover.
struct Desk {
    std::unique_ptr<xt::Session> s;
    ::Window a = 0, b = 0;
    std::string error;

    Desk(Mover mover, int fillers) {
        s = std::make_unique<xt::Session>("openbox");
        if (!s->ok()) {
            error = s->error();
            return;
        }
        if (mover == kManager && !FollowMouse(*s)) {
            error = "openbox did not take followMouse";
            return;
        }
        OpenMany(*s, fillers);
        a = s->Open("a", {"geometry=40,460,300,220"});
        b = s->Open("b", {"geometry=520,460,300,220"});
        if (!a || !b) {
            error = "the two windows did not open";
            return;
        }
        if (mover == kManager) return;
        xt::Settings settings;  // the default interval, 400 ms
        if (mover == kProgramAtOnce) settings.numbers["sokuji"] = 1;
        if (!s->WriteSettings(settings) || !s->StartProgram()) error = "zephine32 did not start";
    }
    bool ok() const { return error.empty(); }
};

::Window ActiveWindow(Display* x, Atom active) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    ::Window w = 0;
    if (XGetWindowProperty(x, DefaultRootWindow(x), active, 0, 1, False, XA_WINDOW, &type, &format,
                           &n, &left, &data) == Success &&
        data != nullptr) {
        if (n == 1 && format == 32) w = ::Window(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return w;
}

// Milliseconds from each move onto the other window (one XTest motion, as
// a device makes it) to the change of _NET_ACTIVE_WINDOW that names it.
std::vector<double> Arrivals(Desk& d, int moves) {
    Display* x = d.s->x();
    Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(x, DefaultRootWindow(x), PropertyChangeMask);
    // The first move's target must not be in front already (the manager
    // focuses a window as it opens): start from a, unmeasured.
    support::Box start;
    d.s->FrameRect(d.a, &start);
    XTestFakeMotionEvent(x, -1, start.cx(), start.cy(), CurrentTime);
    XSync(x, False);
    d.s->WaitActive(d.a, 3000);
    std::vector<double> ms;
    for (int i = 0; i < moves; ++i) {
        ::Window target = i % 2 ? d.a : d.b;
        support::Box f;
        d.s->FrameRect(target, &f);
        XSync(x, False);
        while (XPending(x)) {
            XEvent ev;
            XNextEvent(x, &ev);
        }
        XTestFakeMotionEvent(x, -1, f.cx() + i % 7, f.cy() + i % 5, CurrentTime);
        XFlush(x);
        auto t0 = Clock::now();
        bool seen = false;
        while (!seen && Clock::now() - t0 < std::chrono::seconds(3)) {
            if (!XPending(x)) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            XEvent ev;
            XNextEvent(x, &ev);
            if (ev.type != PropertyNotify || ev.xproperty.atom != active) continue;
            if (ActiveWindow(x, active) != target) continue;
            seen = true;
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        d.s->WaitActive(target, 2000);
        // A phase against the program's timer that differs from move to move.
        xt::PollUntil([] { return false; }, 50 + (i * 97) % 400);
    }
    return ms;
}

// The title churn, on a connection of its own, for as long as it lives.
class TitleChurn {
  public:
    explicit TitleChurn(const xt::Session& s) : x_(XOpenDisplay(s.display().c_str())) {
        if (x_) thread_ = std::thread([this] { changes_ = RunChurn(x_, kTitles, 3600, &stop_); });
        started_ = Clock::now();
    }
    ~TitleChurn() { Stop(); }
    // Changes a second while it ran.
    double Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            seconds_ = std::chrono::duration<double>(Clock::now() - started_).count();
        }
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
        return seconds_ > 0 ? double(changes_) / seconds_ : 0;
    }

  private:
    Display* x_;
    std::atomic<bool> stop_{false};
    long changes_ = 0;
    double seconds_ = 0;
    Clock::time_point started_;
    std::thread thread_;
};

// Arrival to activation for the manager's own focus-follows-mouse, the
// program at its tick and the program with sokuji, one after another in
// one run, each with the title churn going.
void BM_ArrivalSideBySide(benchmark::State& state) {
    int moves = EnvInt("ZP_BENCH_MOVES", 60, 10);
    const char* names[] = {"openbox", "ticks", "sokuji"};
    for (auto _ : state) {
        double median[3] = {}, p99[3] = {}, churn = 0;
        for (Mover m : {kManager, kProgramTicks, kProgramAtOnce}) {
            Desk d(m, int(state.range(0)));
            if (!d.ok()) {
                state.SkipWithError(d.error.c_str());
                return;
            }
            TitleChurn titles(*d.s);
            std::vector<double> ms = Arrivals(d, moves);
            churn = titles.Stop();
            if (int(ms.size()) < moves) {
                state.SkipWithError((std::string(names[m]) + ": activations missing").c_str());
                return;
            }
            median[m] = Median(ms);
            p99[m] = Percentile(ms, 99);
            state.counters[std::string(names[m]) + "_median_ms"] = median[m];
            state.counters[std::string(names[m]) + "_p99_ms"] = p99[m];
        }
        state.counters["sokuji_vs_openbox_median"] = median[kProgramAtOnce] / median[kManager];
        state.counters["ticks_vs_sokuji_median"] = median[kProgramTicks] / median[kProgramAtOnce];
        state.counters["title_changes_per_s"] = churn;
    }
}
BENCHMARK(BM_ArrivalSideBySide)->Arg(100)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

// The program's CPU with the pointer at rest, on a desktop at rest or with
// the title churn, sokuji off and then on. Shares of one core, in percent.
void BM_CpuSideBySide(benchmark::State& state) {
    int seconds = EnvInt("ZP_BENCH_BUSY_SECONDS", 10, 3);
    auto churn = Churn(state.range(1));
    for (auto _ : state) {
        double pct[2] = {};
        for (Mover m : {kProgramTicks, kProgramAtOnce}) {
            Desk d(m, int(state.range(0)));
            if (!d.ok()) {
                state.SkipWithError(d.error.c_str());
                return;
            }
            d.s->MovePointer(190, 570);
            pid_t pid = d.s->program().pid();
            // Start-up is not what is measured: wait for a quiet second.
            xt::PollUntil(
                [&] {
                    uint64_t before = CpuNs(pid);
                    xt::PollUntil([] { return false; }, 1000);
                    return CpuNs(pid) - before < 20000000ull;
                },
                30000);
            Display* x = XOpenDisplay(d.s->display().c_str());
            uint64_t c0 = CpuNs(pid);
            auto t0 = Clock::now();
            RunChurn(x, churn, seconds);
            double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            pct[m - kProgramTicks] = double(CpuNs(pid) - c0) / 1e9 / wall * 100.0;
            XCloseDisplay(x);
        }
        state.counters["ticks_pct_core"] = pct[0];
        state.counters["sokuji_pct_core"] = pct[1];
        state.counters["sokuji_vs_ticks"] = pct[0] > 0 ? pct[1] / pct[0] : 0;
    }
}
BENCHMARK(BM_CpuSideBySide)
    ->ArgNames({"windows", "churn"})
    ->Args({100, kAtRest})
    ->Args({100, kTitles})
    ->Args({2000, kTitles})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// ---- evaluations, counted in this process --------------------------------

// A row of managed windows side by side, kWidth apart from x = kLeft at
// the height of kTop; the frames as the manager drew them, left to right.
constexpr int kRowWindows = 20, kWidth = 40, kLeft = 20, kTop = 560;

std::vector<support::Box> OpenRow(xt::Session& s) {
    std::vector<support::Box> frames;
    for (int i = 0; i < kRowWindows; ++i) {
        std::string geometry = "geometry=" + std::to_string(kLeft + kWidth * i) + "," +
                               std::to_string(kTop) + "," + std::to_string(kWidth - 2) + ",100";
        ::Window w = s.Open("row" + std::to_string(i), {geometry});
        support::Box g;
        if (w == 0 || !s.FrameRect(w, &g)) return {};
        frames.push_back(g);
    }
    return frames;
}

// How many times a sweep along y from x0 to x1 in steps of `step` comes
// into a frame other than the one it was in.
int WindowsEntered(const std::vector<support::Box>& frames, int x0, int x1, int step, int y) {
    int entered = 0, in = -1;
    for (int x = x0; x < x1; x += step) {
        int now = -1;
        for (int i = 0; i < int(frames.size()); ++i) {
            if (frames[size_t(i)].Holds(x, y)) now = i;
        }
        if (now != in && now >= 0 && in >= 0) ++entered;
        if (now >= 0) in = now;
    }
    return entered;
}

// What the program's loop does between two moves: wait for the move to
// reach it, and take what the queue then holds (the hook runs first).
void Pump(zp::x11::X11Backend& backend) {
    backend.Wait(backend.Now() + 5);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The pointer sweeps the row two pixels a step, a device's pace: sokuji's
// hook, in this process, evaluates on entering each window and not on the
// moves within it; then, with a delay pending for the window under the
// pointer, moving about inside it evaluates nothing.
void BM_SweepEvaluations(benchmark::State& state) {
    for (auto _ : state) {
        xt::Session s("openbox");
        if (!s.ok()) {
            state.SkipWithError(s.error().c_str());
            return;
        }
        Display* x = s.x();
        std::vector<support::Box> frames = OpenRow(s);
        if (frames.empty()) {
            state.SkipWithError("the row did not open");
            return;
        }
        const int y = frames[0].cy();
        const int x0 = frames[0].x + 6, x1 = frames.back().right();
        std::string error;
        auto backend = zp::x11::X11Backend::Open(s.display().c_str(), "bench", &error);
        if (!backend) {
            state.SkipWithError(error.c_str());
            return;
        }
        zp::Core::Get().Reset(backend.get());
        backend->Publish();
        // A hidden main window, as the program has: with nothing in front
        // the tick's choice starts from the top of the z-order, which it
        // names.
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "BenchMain";
        RegisterClassA(&wc);
        hwndMain = CreateWindowExA(0, "BenchMain", "BenchMain", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
        std::memset(&cfg, 0, sizeof cfg);
        cfg.timer = 400;
        cfg.IconMode = 1;
        cfg.sokuji = 1;
        running = 1;
        StartArrivalHook();
        XTestFakeMotionEvent(x, -1, x0 - 1, y, CurrentTime);
        XSync(x, False);
        for (int i = 0; i < 20; ++i) Pump(*backend);

        long evaluations = 0, moves = 0;
        uint64_t activations = backend->stats().activations;
        for (int px = x0; px < x1; px += 2) {
            POINT before = lastPt;
            XTestFakeMotionEvent(x, -1, px, y, CurrentTime);
            XSync(x, False);
            Pump(*backend);
            ++moves;
            if (lastPt.x != before.x) ++evaluations;
        }
        state.counters["sweep_moves"] = double(moves);
        state.counters["sweep_windows_entered"] = WindowsEntered(frames, x0, x1, 2, y);
        state.counters["sweep_evaluations"] = double(evaluations);
        state.counters["sweep_activations"] = double(backend->stats().activations - activations);

        // Armed for the window under the pointer, with a delay that does not
        // run out meanwhile.
        cfg.chienflag = 1;
        cfg.chientime = 600000;
        XTestFakeMotionEvent(x, -1, x0, y, CurrentTime);
        XSync(x, False);
        for (int i = 0; i < 20; ++i) Pump(*backend);
        long pending = 0;
        for (int i = 0; i < 100; ++i) {
            POINT before = lastPt;
            XTestFakeMotionEvent(x, -1, x0 + 1 + i % 20, y - 30 + i % 60, CurrentTime);
            XSync(x, False);
            Pump(*backend);
            if (lastPt.x != before.x || lastPt.y != before.y) ++pending;
        }
        state.counters["pending_moves"] = 100;
        state.counters["pending_evaluations"] = double(pending);
        state.counters["pending_countdown_ms"] = double(countdown);
        StopArrivalHook();
        hwndMain = nullptr;
        zp::Core::Get().Reset(nullptr);
    }
}
BENCHMARK(BM_SweepEvaluations)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
