// What each window manager of the desktops we run on allows, measured with
// two overlapping terminals: the focus given straight to the lower one, or
// its activation followed by a request to put it back.
#include "platform/x11/inplace.h"

#include <X11/Xutil.h>

#include <memory>
#include <unordered_map>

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
    // Focused straight, jwm leaves the window unmarked as the active one.
    // fluxbox raises a window as it takes the focus, by either way; asked to
    // put it back, it did so only most of the time, so it is not named.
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
    // What the manager stacks: the frames (or themselves, unframed) of
    // visible clients that can be activated; a panel, a tip or a menu is
    // not put back below.
    std::unordered_map<XWindow, XWindow> clientOf;
    for (const auto& [xid, client] : cache.clients) {
        DWORD style = client.last.style;
        if (client.top != 0 && (style & WS_VISIBLE) && !(style & WS_DISABLED))
            clientOf[client.top] = xid;
    }
    ::Window root = 0, parent = 0, *raw = nullptr;
    unsigned n = 0;
    ++c.stats.roundTrips;
    if (!XQueryTree(c.d, c.root, &root, &parent, &raw, &n)) return 0;
    std::unique_ptr<::Window, XFreer> children(raw);
    bool passed = false;
    for (unsigned i = 0; i < n; i++) {  // bottom to top
        if (passed) {
            auto it = clientOf.find(raw[i]);
            if (it != clientOf.end()) return it->second;
        }
        if (raw[i] == frame) passed = true;
    }
    return 0;
}

void RestackBelow(Connection& c, XWindow client, XWindow sibling) {
    c.SendClientMessage(c.root, SubstructureRedirectMask | SubstructureNotifyMask, client,
                        Intern(c.d, "_NET_RESTACK_WINDOW"), {2, long(sibling), Below, 0, 0});
    c.Flush();
}

}  // namespace zp::x11
