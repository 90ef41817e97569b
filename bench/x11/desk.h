// What the X benchmarks share: the desktop they fill, the churn they run on
// it, and how they read the figures.
#ifndef ZEPHINE32_BENCH_X11_DESK_H
#define ZEPHINE32_BENCH_X11_DESK_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "tests/support/session.h"

namespace bench {

double Median(std::vector<double> v);
// The value below which `p` percent of the samples lie (nearest rank).
double Percentile(std::vector<double> v, double p);

// Opens `count` extra windows straight from this process, spread over the
// upper part of the screen, and waits until the server has them all. They
// are placed by us and unmanaged (override-redirect, with a class and a
// title like an application's), so that no window manager spends minutes
// framing and stacking thousands of them; to the program's cache each is a
// top-level window like any other, and the walks meet them by their
// rectangles.
std::vector<::Window> OpenMany(xt::Session& s, int count);

// CPU time a live process has had, in nanoseconds.
uint64_t CpuNs(pid_t pid);

enum Churn { kAtRest, kTitles, kWindows };

// Runs the churn for `seconds` on its own connection `x`: a title changed
// 1,000 times a second, or 50 windows made and 50 destroyed a second (each
// lives a second). Returns the changes made, paced against the clock.
// With `stop`, ends early once it is set.
long RunChurn(Display* x, Churn churn, int seconds, const std::atomic<bool>* stop = nullptr);

}  // namespace bench

#endif  // ZEPHINE32_BENCH_X11_DESK_H
