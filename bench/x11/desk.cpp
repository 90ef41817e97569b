/*
 * Reduces timing samples to single figures, fills an X desktop with windows, and keeps that
 * desktop changing at a steady rate while CPU readings are taken around it. No state is kept
 * between calls. Windows from OpenMany stay open on the session's connection, while RunChurn
 * destroys its own before it returns.
 */
#include "bench/x11/desk.h"

#include <X11/Xutil.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace bench {

// Takes a copy, so sorting leaves the caller's samples in order. An even count averages the middle
// pair: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Ranks count from 1: the 95th percentile of 30 samples is ceil(28.5) = 29, so index 28. The
    // clamp keeps p = 0 on the first sample.
    size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

std::vector<::Window> OpenMany(xt::Session& s, int count) {
    std::vector<::Window> ws;
    Display* x = s.x();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xA0A0A0;
    for (int i = 0; i < count; ++i) {
        // Wrapping keeps x in 20..819 and y in 20..319, so no filler reaches below y = 469.
        int px = 20 + (i * 37) % 800, py = 20 + (i * 53) % 300;
        ::Window w =
            XCreateWindow(x, DefaultRootWindow(x), px, py, 200, 150, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        std::string title = "filler " + std::to_string(i);
        XStoreName(x, w, title.c_str());
        XClassHint hint{const_cast<char*>("filler"), const_cast<char*>("Filler")};
        XSetClassHint(x, w, &hint);
        XMapWindow(x, w);
        ws.push_back(w);
    }
    XSync(x, False);
    return ws;
}

uint64_t CpuNs(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    uint64_t ns = 0;
    f >> ns;
    return ns;
}

long RunChurn(Display* x, Churn churn, int seconds, const std::atomic<bool>* stop) {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    // Each deadline builds on the last one, not on the current time, so a late step shortens the
    // following sleeps and the rate holds.
    auto step = [&](long ms) {
        next.tv_nsec += ms * 1000000L;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    };
    long changes = 0;
    if (churn == kAtRest) {
        xt::PollUntil([&] { return stop && *stop; }, seconds * 1000);
        return 0;
    }
    Atom name = XInternAtom(x, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    if (churn == kTitles) {
        ::Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 860, 20, 140, 100, 0, 0, 0);
        XMapWindow(x, w);
        XSync(x, False);
        for (long i = 0; i < 1000L * seconds && !(stop && *stop); ++i) {
            std::string t = "make: step " + std::to_string(i);
            XChangeProperty(x, w, name, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
            // Without the flush, requests would gather in Xlib's buffer and reach the server in
            // bursts.
            XFlush(x);
            ++changes;
            step(1);
        }
        XDestroyWindow(x, w);
        XSync(x, False);
        return changes;
    }
    std::vector<::Window> alive;
    for (long i = 0; i < 50L * seconds && !(stop && *stop); ++i) {
        int px = 20 + int(i * 41) % 780, py = 20 + int(i * 29) % 300;
        ::Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), px, py, 160, 120, 0, 0, 0);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = px;
        hints.y = py;
        hints.width = 160;
        hints.height = 120;
        XSetWMNormalHints(x, w, &hints);
        XStoreName(x, w, "transient build window");
        XMapWindow(x, w);
        alive.push_back(w);
        // The 51st window pushes out the oldest: 50 steps of 20 ms give each its second.
        if (alive.size() > 50) {
            XDestroyWindow(x, alive.front());
            alive.erase(alive.begin());
        }
        XFlush(x);
        // Counts one creation and one destruction per step; the destructions missing from the
        // first 50 steps are made up by the final loop.
        changes += 2;
        step(20);
    }
    for (::Window w : alive) XDestroyWindow(x, w);
    XSync(x, False);
    return changes;
}

}  // namespace bench
