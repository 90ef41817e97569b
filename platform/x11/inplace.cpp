// What each window manager of the desktops we run on allows, measured with
// two overlapping terminals: the focus given straight to the lower one, or
// its activation followed by a request to put it back.
#include "platform/x11/inplace.h"

#include <X11/Xutil.h>

#include <memory>

namespace zp::x11 {
namespace {

struct ManagerRule {
    std::string_view namePrefix;
    InPlace how;
};

// i3 raises a floating window that gets the focus either way, and ignores
// the restack request; its tiled windows do not overlap.
constexpr ManagerRule kManagers[] = {
    {"Openbox", InPlace::Focus},
    {"IceWM", InPlace::Focus},
    {"Metacity", InPlace::Focus},
    {"Xfwm4", InPlace::Focus},
    // Focused straight, fluxbox raises the window; jwm leaves it unmarked
    // as the active window.
    {"Fluxbox", InPlace::Restack},
    {"JWM", InPlace::Restack},
};

struct XFreer {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

Atom Intern(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

}  // namespace

InPlace InPlaceFor(std::string_view managerName) {
    for (const ManagerRule& r : kManagers)
        if (managerName.substr(0, r.namePrefix.size()) == r.namePrefix) return r.how;
    return InPlace::No;
}

void GiveFocus(Connection& c, XWindow client, Time time) {
    Display* d = c.d;
    bool takesInput = true;
    std::unique_ptr<XWMHints, XFreer> hints(XGetWMHints(d, client));
    if (hints && (hints->flags & InputHint)) takesInput = hints->input != False;
    bool takeFocus = false;
    Atom wanted = Intern(d, "WM_TAKE_FOCUS");
    Atom* raw = nullptr;
    int n = 0;
    if (XGetWMProtocols(d, client, &raw, &n)) {
        std::unique_ptr<Atom, XFreer> protocols(raw);
        for (int i = 0; i < n; i++)
            if (raw[i] == wanted) takeFocus = true;
    }
    c.stats.roundTrips += 2;
    if (takesInput) XSetInputFocus(d, client, RevertToPointerRoot, time);
    if (takeFocus)
        c.SendClientMessage(client, NoEventMask, client, c.atom[kWmProtocols],
                            {long(wanted), long(time), 0, 0, 0});
    XFlush(d);
}

XWindow ClientAbove(Connection& c, const WindowCache& cache, XWindow frame) {
    ::Window root = 0, parent = 0, *raw = nullptr;
    unsigned n = 0;
    ++c.stats.roundTrips;
    if (!XQueryTree(c.d, c.root, &root, &parent, &raw, &n)) return 0;
    std::unique_ptr<::Window, XFreer> children(raw);
    bool passed = false;
    for (unsigned i = 0; i < n; i++) {  // bottom to top
        if (raw[i] == frame) {
            passed = true;
            continue;
        }
        if (!passed) continue;
        auto t = cache.tops.find(raw[i]);
        if (t == cache.tops.end() || !t->second.mapped || t->second.overrideRedirect) continue;
        XWindow client = t->second.client != 0 ? t->second.client : raw[i];
        if (cache.clients.count(client)) return client;
    }
    return 0;
}

void RestackBelow(Connection& c, XWindow client, XWindow sibling) {
    c.SendClientMessage(c.root, SubstructureRedirectMask | SubstructureNotifyMask, client,
                        Intern(c.d, "_NET_RESTACK_WINDOW"), {2, long(sibling), Below, 0, 0});
    c.Flush();
}

}  // namespace zp::x11
