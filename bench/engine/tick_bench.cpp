// The cost of one poll tick on the simulated desktop: with the pointer at
// rest, and evaluating a move between two windows among many.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/app.h"
#include "app/appstate.h"
#include "engine/engine.h"
#include "platform/sim/sim.h"
#include "settings/cfg.h"
#include "tests/support/program_fixture.h"

namespace {

HWND AddWindow(sim::Desktop& desk, RECT r, const char* title) {
    sim::WindowSpec s;
    s.title = title;
    s.rect = r;
    return desk.Add(s);
}

// The program started in tray mode, as on a desktop with a taskbar.
void StartInTrayMode(sim::Desktop& desk) {
    ResetProgramState();
    sim::WindowSpec bar;
    bar.cls = "Shell_TrayWnd";
    bar.style = WS_VISIBLE | WS_POPUP;
    bar.rect = RECT{0, 740, 1024, 768};
    desk.Add(bar);
    StartUp(GetModuleHandleA(NULL), NULL, SW_SHOWNORMAL);
}

void BM_TickAtRest(benchmark::State& state) {
    sim::Desktop desk;
    StartInTrayMode(desk);
    HWND a = AddWindow(desk, {100, 100, 400, 400}, "A");
    desk.SetForeground(a);
    desk.SetCursor(200, 200);
    PollTick(hwndMain, 0, 0);
    for (auto _ : state) benchmark::DoNotOptimize(PollTick(hwndMain, 0, 0));
    ResetProgramState();
}
BENCHMARK(BM_TickAtRest);

// range(0) top-level windows in all: the two the pointer moves between, on
// top, and the rest tiled over the screen below them. Each tick sees the
// pointer on the other window and brings it forward.
void BM_TickEvaluate(benchmark::State& state) {
    sim::Desktop desk;
    StartInTrayMode(desk);
    const int windows = static_cast<int>(state.range(0));
    for (int i = 0; i < windows - 2; i++) {
        LONG x = (i * 37) % 900, y = (i * 53) % 600;
        AddWindow(desk, {x, y, x + 120, y + 100}, "filler");
    }
    HWND b = AddWindow(desk, {500, 100, 800, 400}, "B");
    HWND a = AddWindow(desk, {100, 100, 400, 400}, "A");
    desk.SetForeground(a);
    const POINT spots[2] = {{600, 200}, {200, 200}};
    const HWND targets[2] = {b, a};
    // Each tick must be a focus change, or the figure measures something else.
    for (int i = 0; i < 4; i++) {
        desk.SetCursor(spots[i & 1].x, spots[i & 1].y);
        PollTick(hwndMain, 0, 0);
        if (GetForegroundWindow() != targets[i & 1]) {
            state.SkipWithError("a tick did not bring the other window forward");
            ResetProgramState();
            return;
        }
    }
    desk.ClearLog();
    int next = 0;
    long changes = 0;
    for (auto _ : state) {
        desk.SetCursor(spots[next].x, spots[next].y);
        PollTick(hwndMain, 0, 0);
        next ^= 1;
        changes++;
        if ((changes & 1023) == 0) {
            state.PauseTiming();
            desk.ClearLog();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(changes);
    ResetProgramState();
}
BENCHMARK(BM_TickEvaluate)->Arg(10)->Arg(100)->Arg(1000);

// The worst a tick meets: the pointer moves onto a window at the very
// bottom of range(0) others that do not hold it, from the window in front
// at the top, so the hit test and the downward walk pass every window.
// With range(1) set, the caches are filled with other data before each
// tick, as on a desktop where other programs run between two ticks.
void BM_TickTargetAtBottom(benchmark::State& state) {
    sim::Desktop desk;
    StartInTrayMode(desk);
    const int windows = static_cast<int>(state.range(0));
    const bool cold = state.range(1) != 0;
    HWND target = AddWindow(desk, {860, 480, 1000, 620}, "target");
    for (int i = 0; i < windows; i++) {
        LONG x = (i * 37) % 800, y = (i * 53) % 300;
        AddWindow(desk, {x, y, x + 200, y + 150}, "filler");
    }
    HWND front = AddWindow(desk, {40, 560, 340, 740}, "front");
    std::vector<char> other(cold ? 32u << 20 : 0);
    long changes = 0;
    int wiggle = 0;
    for (auto _ : state) {
        state.PauseTiming();
        desk.Lower(target);
        desk.Raise(front);
        desk.SetForeground(front);
        desk.SetCursor(190, 650);
        PollTick(hwndMain, 0, 0);
        desk.ClearLog();
        for (size_t i = 0; i < other.size(); i += 64) other[i] = char(i + wiggle);
        benchmark::ClobberMemory();
        desk.SetCursor(930 + wiggle++ % 5, 550);
        state.ResumeTiming();
        PollTick(hwndMain, 0, 0);
        state.PauseTiming();
        if (GetForegroundWindow() != target) {
            state.SkipWithError("the tick did not bring the target forward");
            break;
        }
        changes++;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(changes);
    ResetProgramState();
}
BENCHMARK(BM_TickTargetAtBottom)
    ->ArgNames({"windows", "cold"})
    ->Args({0, 0})
    ->Args({2000, 0})
    ->Args({0, 1})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
