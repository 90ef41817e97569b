// What the program costs the X server and the machine, on Xvfb with openbox
// (icewm for the tray-mode memory): requests and round trips per tick, the
// worst tick (the target at the bottom of 2,000 windows, the cache's update
// included), CPU at rest and on a busy desktop (a title changing 1,000
// times a second, 50 windows made and destroyed a second) side by side with
// a naive poller that walks every window each interval and a shell loop of
// xdotool getmouselocation at the same interval, resident memory, and the
// time from the pointer's arrival to the activation request.
//
// CPU is read from nanosecond counters: /proc/PID/schedstat for the program
// and the poller, wait4's resource use (the shell and every xdotool it ran)
// for the loop. The figures are reported as counters; the benchmark times
// themselves are the wall time of what was measured.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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
#include "tests/support/session.h"
#include "tests/support/status_hosts.h"
#include "bench/x11/desk.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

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
    uint64_t requests = 0, trips = 0, probes = 0, ticks = 0;
    for (auto _ : state) {
        uint64_t r0 = rig.Requests(), t0 = rig.backend->stats().roundTrips;
        uint64_t g0 = rig.backend->stats().grabProbes;
        rig.backend->Pump();
        PollTick(nullptr, 1, 0);
        requests += rig.Requests() - r0;
        trips += rig.backend->stats().roundTrips - t0;
        probes += rig.backend->stats().grabProbes - g0;
        ++ticks;
    }
    state.counters["requests_per_tick"] = double(requests) / double(ticks);
    state.counters["round_trips_per_tick"] = double(trips) / double(ticks);
    // Whether another client holds a grab is asked only after a move.
    state.counters["grab_probes_per_tick"] = double(probes) / double(ticks);
}
BENCHMARK(BM_TickAtRest)->Arg(10)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A tick that finds the pointer on another window and activates it: the
// pointer goes back and forth between two windows above `fillers` others.
void BM_EvaluationTick(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    if (!rig.ok) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    Display* x = rig.session->x();
    std::vector<double> requests, trips, probes;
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
        uint64_t g0 = rig.backend->stats().grabProbes;
        state.ResumeTiming();
        PollTick(nullptr, 1, 0);
        state.PauseTiming();
        requests.push_back(double(rig.Requests() - r0));
        trips.push_back(double(rig.backend->stats().roundTrips - t0));
        probes.push_back(double(rig.backend->stats().grabProbes - g0));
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
    // Sent with the pointer query when the raw motion already told of the
    // move, so that it costs no wait of its own.
    state.counters["grab_probes_per_tick"] = Median(probes);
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

long Wakeups(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return 0;
}

// CPU and wakeups while idle at the default interval, against a shell loop
// that asks for the pointer at the same interval. Ten minutes are
// extrapolated from the measured window (ZP_BENCH_IDLE_SECONDS, 30 by
// default). With the argument 1 the icon is a status item on a session bus
// (lxqt-panel hosting it), side by side with the run without a bus, and the
// messages the program sends or is sent meanwhile are counted: at rest the
// bus costs nothing.
void BM_IdleCpu(benchmark::State& state) {
    const char* env = std::getenv("ZP_BENCH_IDLE_SECONDS");
    int seconds = env ? std::max(5, std::atoi(env)) : 30;
    bool statusItem = state.range(0) == 1;
    for (auto _ : state) {
        xt::Session s("openbox");
        if (!s.ok()) {
            state.SkipWithError("no X session");
            return;
        }
        s.Open("a", {"geometry=40,60,300,220"});
        s.Open("b", {"geometry=520,60,300,220"});
        s.WriteSettings({});  // every setting at its default: timer 400
        xt::Child host;
        if (statusItem && !xt::StartStatusHost(s, xt::LxqtPanel(), &host)) {
            state.SkipWithError("no status host");
            return;
        }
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
        // Everything on the bus to or from the program, while it rests.
        xt::Child monitor;
        std::string monitorLog = s.dir() + "/monitor.log";
        if (statusItem) {
            std::string owner =
                xt::BusSend(s, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.GetNameOwner",
                                "string:org.kde.StatusNotifierItem-" + std::to_string(pid) + "-1"});
            size_t q = owner.find('"');
            std::string unique =
                q == std::string::npos ? "" : owner.substr(q + 1, owner.find('"', q + 1) - q - 1);
            monitor =
                xt::Child::StartLogged({"/usr/bin/dbus-monitor", "--session",
                                        "sender='" + unique + "'", "destination='" + unique + "'"},
                                       s.Env(), monitorLog);
            xt::PollUntil([&] { return std::ifstream(monitorLog).peek() != EOF; }, 5000);
        }
        double p0 = CpuSeconds(s.program().pid(), false);
        double l0 = CpuSeconds(loop.pid(), true);
        long w0 = Wakeups(pid);
        xt::PollUntil([] { return false; }, seconds * 1000);
        double program = CpuSeconds(s.program().pid(), false) - p0;
        double shell = CpuSeconds(loop.pid(), true) - l0;
        double scale = 600.0 / seconds;
        state.counters["program_wakeups_per_10min"] = double(Wakeups(pid) - w0) * scale;
        if (statusItem) {
            monitor.Stop();
            std::ifstream in(monitorLog);
            std::string line;
            long messages = 0;
            while (std::getline(in, line))
                if ((line.rfind("method", 0) == 0 || line.rfind("signal", 0) == 0 ||
                     line.rfind("error", 0) == 0) &&
                    line.find("member=NameAcquired") == std::string::npos &&
                    line.find("member=NameLost") == std::string::npos)
                    ++messages;
            state.counters["bus_messages_at_rest"] = double(messages);
        }
        state.counters["measured_s"] = seconds;
        state.counters["program_cpu_s_per_10min"] = program * scale;
        state.counters["xdotool_loop_cpu_s_per_10min"] = shell * scale;
        state.counters["ratio"] = shell > 0 ? program / shell : 0;
    }
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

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
// the root): with `range(0)` other windows below the two, at the interval
// `range(1)` (400 ms is the default).
void BM_ArrivalToActivation(benchmark::State& state) {
    int interval = int(state.range(1));
    for (auto _ : state) {
        xt::Session s("openbox");
        if (!s.ok()) {
            state.SkipWithError("no X session");
            return;
        }
        OpenMany(s, int(state.range(0)));
        ::Window a = s.Open("a", {"geometry=40,460,300,220"});
        ::Window b = s.Open("b", {"geometry=520,460,300,220"});
        xt::Settings settings;
        settings.numbers["timer"] = interval;
        s.WriteSettings(settings);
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
        for (int i = 0; i < 30; ++i) {
            ::Window target = i % 2 ? a : b;
            int px = i % 2 ? 190 : 670, py = 570 + i % 5;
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
            xt::PollUntil([] { return false; }, 50 + (i * 97) % interval);
        }
        state.counters["median_ms"] = Median(ms);
        state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
        state.counters["interval_ms"] = interval;
        state.counters["moves"] = double(ms.size());
    }
}
BENCHMARK(BM_ArrivalToActivation)
    ->Args({0, 400})
    ->Args({2000, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// ---- the worst tick -------------------------------------------------------

// Sends a pager's request to put `client` at the bottom of the stacking order.
void LowerToBottom(Display* x, ::Window client) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = client;
    ev.xclient.message_type = XInternAtom(x, "_NET_RESTACK_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;
    ev.xclient.data.l[1] = 0;
    ev.xclient.data.l[2] = Below;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    XSync(x, False);
}

HWND RecordOf(::Window client) {
    for (HWND h : zp::Core::Get().ZOrder())
        if (zp::Window* w = zp::Core::Get().Find(h); w && !w->own && w->backendId == client)
            return h;
    return nullptr;
}

// The pointer moves onto a window at the very bottom of 2,000 others, from
// the window in front at the top: the downward walk passes every window.
// The timed part is what the program does at the next tick: take in the
// events (the cache's update) and run the tick, which activates the target.
void BM_WorstCaseTick(benchmark::State& state) {
    xt::Session session("openbox");
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    ::Window target = session.Open("target", {"geometry=860,480,140,140"});
    OpenMany(session, int(state.range(0)));
    ::Window front = session.Open("front", {"geometry=40,560,300,180"});
    std::string error;
    auto backend = zp::x11::X11Backend::Open(DisplayString(session.x()), "bench", &error);
    if (!target || !front || !backend) {
        state.SkipWithError(error.empty() ? "the windows did not open" : error.c_str());
        return;
    }
    zp::Core::Get().Reset(backend.get());
    backend->Publish();
    DefaultSettings();
    Display* x = session.x();
    std::vector<double> us, cpuUs, trips, pumpUs;
    int wiggle = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The front window active and on top, the target at the bottom.
        session.MovePointer(190 + wiggle % 5, 650);
        xt::PollUntil(
            [&] {
                backend->Pump();
                PollTick(nullptr, 1, 0);
                return session.Active() == front;
            },
            3000);
        LowerToBottom(x, target);
        HWND t = nullptr;
        xt::PollUntil(
            [&] {
                backend->Pump();
                t = RecordOf(target);
                return t && GetWindow(t, GW_HWNDNEXT) == nullptr &&
                       GetForegroundWindow() == RecordOf(front);
            },
            3000);
        XTestFakeMotionEvent(x, -1, 930 + wiggle % 5, 550, CurrentTime);
        XSync(x, False);
        ++wiggle;
        xt::PollUntil([&] { return XEventsQueued(backend->display(), QueuedAfterReading) > 0; },
                      1000);
        uint64_t activations = backend->stats().activations;
        uint64_t trips0 = backend->stats().roundTrips;
        timespec t0{}, t1{}, c0{}, c1{};
        state.ResumeTiming();
        clock_gettime(CLOCK_MONOTONIC, &t0);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        backend->Pump();
        timespec cm{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cm);
        PollTick(nullptr, 1, 0);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        pumpUs.push_back(double(cm.tv_sec - c0.tv_sec) * 1e6 +
                         double(cm.tv_nsec - c0.tv_nsec) / 1e3);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        state.PauseTiming();
        trips.push_back(double(backend->stats().roundTrips - trips0));
        cpuUs.push_back(double(c1.tv_sec - c0.tv_sec) * 1e6 +
                        double(c1.tv_nsec - c0.tv_nsec) / 1e3);
        if (backend->stats().activations == activations) {
            state.SkipWithError("the tick did not activate the target");
            break;
        }
        us.push_back(double(t1.tv_sec - t0.tv_sec) * 1e6 + double(t1.tv_nsec - t0.tv_nsec) / 1e3);
        session.WaitActive(target, 2000);
        state.ResumeTiming();
    }
    // Wall time includes the server's answers; CPU time is the program's.
    state.counters["median_us"] = Median(us);
    state.counters["median_cpu_us"] = Median(cpuUs);
    state.counters["round_trips"] = Median(trips);
    state.counters["median_update_cpu_us"] = Median(pumpUs);
    state.counters["max_us"] = us.empty() ? 0 : *std::max_element(us.begin(), us.end());
    zp::Core::Get().Reset(nullptr);
}
BENCHMARK(BM_WorstCaseTick)
    ->Arg(0)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

// ---- a busy desktop, whole processes side by side -------------------------

// The shell loop the program is held against, at the same interval. Its
// cost, with every xdotool it ran, is read when it ends.
class XdotoolLoop {
  public:
    XdotoolLoop(const std::vector<std::string>& env, int intervalMs) {
        std::string script = "while :; do xdotool getmouselocation >/dev/null; sleep " +
                             std::to_string(intervalMs / 1000.0) + "; done";
        std::vector<std::string> envCopy = env;
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> e;
            for (auto& v : envCopy) e.push_back(v.data());
            e.push_back(nullptr);
            execle("/bin/sh", "sh", "-c", script.c_str(), nullptr, e.data());
            _exit(127);
        }
    }
    ~XdotoolLoop() { Stop(); }
    // Ends the loop; its CPU time in nanoseconds, and its last child's
    // (running at that moment) is lost, a few milliseconds at most.
    uint64_t Stop() {
        if (pid_ <= 0) return ns_;
        kill(pid_, SIGTERM);
        int status = 0;
        rusage use{};
        wait4(pid_, &status, 0, &use);
        pid_ = -1;
        ns_ = uint64_t(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000000ull +
              uint64_t(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1000ull;
        return ns_;
    }

  private:
    pid_t pid_ = -1;
    uint64_t ns_ = 0;
};

// The program, the naive poller and the xdotool loop, all at 100 ms, on one
// desktop of `range(0)` windows while `range(1)` churns, for
// ZP_BENCH_BUSY_SECONDS (10 by default). Shares of one core, in percent.
void BM_BusyDesktop(benchmark::State& state) {
    const char* env = std::getenv("ZP_BENCH_BUSY_SECONDS");
    int seconds = env ? std::max(3, std::atoi(env)) : 10;
    auto churn = Churn(state.range(1));
    const int interval = 100;
    for (auto _ : state) {
        xt::Session s("openbox");
        if (!s.ok()) {
            state.SkipWithError("no X session");
            return;
        }
        OpenMany(s, int(state.range(0)));
        s.Open("a", {"geometry=40,460,300,220"});
        xt::Settings settings;
        settings.numbers["timer"] = interval;
        s.WriteSettings(settings);
        if (!s.StartProgram()) {
            state.SkipWithError("zephine32 did not start");
            return;
        }
        xt::Child poller =
            xt::Child::Start({ZP_NAIVE_POLLER_PATH, std::to_string(interval)}, s.Env());
        pid_t pid = s.program().pid();
        // Start-up (reading the tree, fonts, the first paint) is not what is
        // measured: wait until a second passes with little CPU.
        xt::PollUntil(
            [&] {
                uint64_t before = CpuNs(pid);
                xt::PollUntil([] { return false; }, 1000);
                return CpuNs(pid) - before < 20000000ull;
            },
            30000);
        Display* x = XOpenDisplay(DisplayString(s.x()));
        XdotoolLoop loop(s.Env(), interval);
        uint64_t p0 = CpuNs(pid), n0 = CpuNs(poller.pid());
        auto t0 = Clock::now();
        long changes = RunChurn(x, churn, seconds);
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        uint64_t program = CpuNs(pid) - p0, naive = CpuNs(poller.pid()) - n0;
        uint64_t shell = loop.Stop();
        XCloseDisplay(x);
        auto pct = [&](uint64_t ns) { return double(ns) / 1e9 / wall * 100.0; };
        state.counters["program_pct_core"] = pct(program);
        state.counters["naive_poller_pct_core"] = pct(naive);
        state.counters["xdotool_loop_pct_core"] = pct(shell);
        state.counters["program_vs_xdotool"] = shell ? double(program) / double(shell) : 0;
        state.counters["changes_per_s"] = double(changes) / wall;
        state.counters["windows"] = double(state.range(0));
    }
}
BENCHMARK(BM_BusyDesktop)
    ->ArgNames({"windows", "churn"})
    ->Args({100, kAtRest})
    ->Args({2000, kAtRest})
    ->Args({100, kTitles})
    ->Args({500, kTitles})
    ->Args({2000, kTitles})
    ->Args({100, kWindows})
    ->Args({500, kWindows})
    ->Args({2000, kWindows})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
