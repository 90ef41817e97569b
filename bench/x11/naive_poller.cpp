// The yardstick for the benchmarks: the straightforward way to follow the
// pointer without a cache. Every interval it asks for the pointer and walks
// every top-level window with its frame's first child and that one's
// title, as a program that asks the server each time would.
//   zephine32-naive-poller INTERVAL_MS
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

void NextDeadline(timespec* t, long ms) {
    t->tv_nsec += ms * 1000000L;
    while (t->tv_nsec >= 1000000000L) {
        t->tv_nsec -= 1000000000L;
        ++t->tv_sec;
    }
}

void ReadTitle(Display* d, Window w, Atom name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, name, 0, 64, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data)
        XFree(data);
}

// A window that goes between the listing and the look at it answers with
// an error, which would end the process under Xlib's default handler; a
// poller that walks a busy desktop must carry on past it.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    long interval = argc > 1 ? std::atol(argv[1]) : 100;
    if (interval < 10) interval = 10;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "zephine32-naive-poller: no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreError);
    Window root = DefaultRootWindow(d);
    Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        Window r = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(d, root, &r, &child, &rx, &ry, &wx, &wy, &mask);
        Window parent = 0, *tops = nullptr;
        unsigned n = 0;
        if (XQueryTree(d, root, &r, &parent, &tops, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(d, tops[i], &a) || a.map_state != IsViewable) continue;
                Window* kids = nullptr;
                unsigned k = 0;
                Window client = tops[i];
                if (XQueryTree(d, tops[i], &r, &parent, &kids, &k) && k > 0) client = kids[0];
                if (kids) XFree(kids);
                ReadTitle(d, client, name);
            }
            if (tops) XFree(tops);
        }
        NextDeadline(&next, interval);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
