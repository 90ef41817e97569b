// What the program costs the X server and the machine, on Xvfb with openbox
// (icewm for the tray-mode memory): requests and round trips per tick, CPU
// while idle against a shell loop that polls the pointer, resident memory,
// and the time from the pointer's arrival to the activation request.
//
// The figures are reported as counters; the benchmark times themselves are
// the wall time of what was measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/appstate.h"
#include "engine/engine.h"
#include "platform/core/core.h"
#include "platform/win32.h"
#include "platform/x11/x11_backend.h"
#include "settings/cfg.h"
#include "settings/settings.h"
// clang-format off
#include "tests/x11/harness.h"
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Opens `count` extra windows straight from this process (quicker than one
// fixture command each), spread over the screen, and waits until the window
// manager has them all.
std::vector<::Window> OpenMany(xt::Session& s, int count) {
    std::vector<::Window> ws;
    Display* x = s.x();
    for (int i = 0; i < count; ++i) {
        // Above the two windows the pointer moves between, so that the
        // walks meet them only by their rectangles.
        ::Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 20 + (i * 37) % 800,
                                         20 + (i * 53) % 300, 200, 150, 0, 0, 0xA0A0A0);
        std::string title = "filler " + std::to_string(i);
        XStoreName(x, w, title.c_str());
        XMapWindow(x, w);
        ws.push_back(w);
    }
    XSync(x, False);
    if (!ws.empty()) xt::PollUntil([&] { return s.InClientList(ws.back()); }, 60000);
    return ws;
}

// The program's settings as the first run has them, with a quick tick.
void DefaultSettings() {
    std::memset(&cfg, 0, sizeof cfg);
    cfg.timer = 100;
    cfg.EsSize = 10;
    cfg.IconMode = 1;
    cfg.MDIIconMode = 1;
    cfg.StopMode = 1;
    cfg.MouseRunPos = 1;
    std::strcpy(cfg.TaskM, "Task Switcher");
    apprList.count = 0;
    running = 1;
    setupOpen = 0;
    trayPresent = 0;
}

struct Rig {
    std::unique_ptr<xt::Session> session;
    std::unique_ptr<zp::x11::X11Backend> backend;
    ::Window a = 0, b = 0;
    bool ok = false;
    std::string error;

    explicit Rig(int fillers) {
        session = std::make_unique<xt::Session>("openbox");
        if (!session->ok()) {
            error = session->error();
            return;
        }
        OpenMany(*session, fillers);
        a = session->Open("a", {"geometry=40,560,300,180"});
        b = session->Open("b", {"geometry=600,560,300,180"});
        if (!a || !b) {
            error = "the two test windows did not open";
            return;
        }
        backend = zp::x11::X11Backend::Open(DisplayString(session->x()), "bench", &error);
        if (!backend) return;
        zp::Core::Get().Reset(backend.get());
        backend->Publish();
        DefaultSettings();
        ok = true;
    }
    ~Rig() {
        zp::Core::Get().Reset(nullptr);
        backend.reset();
        session.reset();
    }
    uint64_t Requests() { return NextRequest(backend->display()); }
};

// A tick with the pointer resting: what the program does every interval
// while nobody touches the mouse.
void BM_TickAtRest(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    if (!rig.ok) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    rig.session->MovePointer(100, 600);
    xt::PollUntil(
        [&] {
            rig.backend->Pump();
            PollTick(nullptr, 1, 0);
            POINT p{};
            GetCursorPos(&p);
            return p.x == 100;
        },
        3000);
    rig.backend->Pump();
    PollTick(nullptr, 1, 0);
    uint64_t requests = 0, trips = 0, ticks = 0;
    for (auto _ : state) {
        uint64_t r0 = rig.Requests(), t0 = rig.backend->stats().roundTrips;
        rig.backend->Pump();
        PollTick(nullptr, 1, 0);
        requests += rig.Requests() - r0;
        trips += rig.backend->stats().roundTrips - t0;
        ++ticks;
    }
    state.counters["requests_per_tick"] = double(requests) / double(ticks);
    state.counters["round_trips_per_tick"] = double(trips) / double(ticks);
}
BENCHMARK(BM_TickAtRest)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// A tick that finds the pointer on another window and activates it: the
// pointer goes back and forth between two windows above `fillers` others.
void BM_EvaluationTick(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    if (!rig.ok) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    Display* x = rig.session->x();
    std::vector<double> requests, trips;
    int side = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ::Window target = side ? rig.b : rig.a;
        int px = side ? 750 : 190;
        side ^= 1;
        XTestFakeMotionEvent(x, -1, px + int(requests.size() % 7), 650, CurrentTime);
        XSync(x, False);
        // Until the raw motion has reached the backend's connection.
        xt::PollUntil([&] { return XEventsQueued(rig.backend->display(), QueuedAfterReading) > 0; },
                      1000);
        uint64_t r0 = rig.Requests(), t0 = rig.backend->stats().roundTrips;
        state.ResumeTiming();
        PollTick(nullptr, 1, 0);
        state.PauseTiming();
        requests.push_back(double(rig.Requests() - r0));
        trips.push_back(double(rig.backend->stats().roundTrips - t0));
        rig.session->WaitActive(target, 2000);
        xt::PollUntil(
            [&] {
                rig.backend->Pump();
                return GetForegroundWindow() != nullptr &&
                       zp::Core::Get().Find(GetForegroundWindow())->backendId == target;
            },
            2000);
        state.ResumeTiming();
    }
    state.counters["requests_per_tick"] = Median(requests);
    state.counters["round_trips_per_tick"] = Median(trips);
}
BENCHMARK(BM_EvaluationTick)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

// ---- the real program -----------------------------------------------------

double CpuSeconds(pid_t pid, bool withChildren) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(s.substr(close + 2));
    std::vector<std::string> fields;
    std::string t;
    while (in >> t) fields.push_back(t);
    // Fields from 3 on: utime is 14, stime 15, cutime 16, cstime 17.
    auto at = [&](int n) { return std::stod(fields[size_t(n - 3)]); };
    double ticks = at(14) + at(15) + (withChildren ? at(16) + at(17) : 0);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

long ResidentKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// CPU while idle at the default interval, against a shell loop that asks
// for the pointer at the same interval. Ten minutes are extrapolated from
// the measured window (ZP_BENCH_IDLE_SECONDS, 30 by default).
void BM_IdleCpu(benchmark::State& state) {
    const char* env = std::getenv("ZP_BENCH_IDLE_SECONDS");
    int seconds = env ? std::max(5, std::atoi(env)) : 30;
    for (auto _ : state) {
        xt::Session s("openbox");
        if (!s.ok()) {
            state.SkipWithError("no X session");
            return;
        }
        s.Open("a", {"geometry=40,60,300,220"});
        s.Open("b", {"geometry=520,60,300,220"});
        s.WriteSettings({});  // every setting at its default: timer 400
        if (!s.StartProgram()) {
            state.SkipWithError("zephine32 did not start");
            return;
        }
        // Start-up work (fonts, the first paint) is not idling: wait until
        // a whole second goes by without a clock tick of CPU.
        pid_t pid = s.program().pid();
        xt::PollUntil(
            [&] {
                double before = CpuSeconds(pid, false);
                xt::PollUntil([] { return false; }, 1000);
                return CpuSeconds(pid, false) == before;
            },
            15000);
        xt::Child loop = xt::Child::Start(
            {"/bin/sh", "-c", "while :; do xdotool getmouselocation >/dev/null; sleep 0.4; done"},
            s.Env());
        double p0 = CpuSeconds(s.program().pid(), false);
        double l0 = CpuSeconds(loop.pid(), true);
        xt::PollUntil([] { return false; }, seconds * 1000);
        double program = CpuSeconds(s.program().pid(), false) - p0;
        double shell = CpuSeconds(loop.pid(), true) - l0;
        double scale = 600.0 / seconds;
        state.counters["measured_s"] = seconds;
        state.counters["program_cpu_s_per_10min"] = program * scale;
        state.counters["xdotool_loop_cpu_s_per_10min"] = shell * scale;
        state.counters["ratio"] = shell > 0 ? program / shell : 0;
    }
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory with a tray present (icewm), where the main window stays
// hidden.
void BM_TrayModeMemory(benchmark::State& state) {
    for (auto _ : state) {
        xt::Session s("icewm");
        if (!s.ok()) {
            state.SkipWithError("no X session");
            return;
        }
        s.Open("a", {"geometry=40,60,300,220"});
        s.WriteSettings({});
        if (!s.StartProgram()) {
            state.SkipWithError("zephine32 did not start");
            return;
        }
        std::vector<double> kb;
        for (int i = 0; i < 5; ++i) {
            xt::PollUntil([] { return false; }, 200);
            kb.push_back(double(ResidentKb(s.program().pid())));
        }
        state.counters["rss_mb"] = Median(kb) / 1024.0;
    }
}
BENCHMARK(BM_TrayModeMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the pointer's arrival on another window to the activation request
// the program sends the window manager (seen here as the client message on
// the root), at the default interval of 400 ms.
void BM_ArrivalToActivation(benchmark::State& state) {
    for (auto _ : state) {
        xt::Session s("openbox");
        if (!s.ok()) {
            state.SkipWithError("no X session");
            return;
        }
        ::Window a = s.Open("a", {"geometry=40,60,300,220"});
        ::Window b = s.Open("b", {"geometry=520,60,300,220"});
        s.WriteSettings({});
        if (!s.StartProgram()) {
            state.SkipWithError("zephine32 did not start");
            return;
        }
        Display* x = s.x();
        Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
        // Requests to the root with a substructure mask reach every client
        // that selects substructure events there.
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        std::vector<double> ms;
        for (int i = 0; i < int(state.range(0)); ++i) {
            ::Window target = i % 2 ? a : b;
            int px = i % 2 ? 190 : 670, py = 170 + i % 5;
            s.MovePointer(px, py);
            auto t0 = Clock::now();
            bool seen = false;
            while (!seen && Clock::now() - t0 < std::chrono::seconds(3)) {
                while (XPending(x)) {
                    XEvent ev;
                    XNextEvent(x, &ev);
                    if (ev.type == ClientMessage && ev.xclient.message_type == active &&
                        ev.xclient.window == target) {
                        seen = true;
                        ms.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    }
                }
                if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            s.WaitActive(target, 2000);
            // A random phase against the program's timer for the next move.
            xt::PollUntil([] { return false; }, 50 + (i * 97) % 400);
        }
        state.counters["median_ms"] = Median(ms);
        state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
        state.counters["interval_ms"] = 400;
        state.counters["moves"] = double(ms.size());
    }
}
BENCHMARK(BM_ArrivalToActivation)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
