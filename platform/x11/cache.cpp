// Reading the tree and its properties, and keeping them current from events.
#include "platform/x11/cache.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <algorithm>

#include "platform/x11/peer.h"
#include "platform/x11/text.h"
#include "platform/x11/textprop.h"

namespace zp::x11 {
namespace {

constexpr int kWmStateIconic = 3;

bool ContainsAtom(const std::vector<Atom>& list, Atom a) {
    return std::find(list.begin(), list.end(), a) != list.end();
}

Top TopOf(XWindow w, bool overrideRedirect, bool mapped, int x, int y, int width, int height,
          int border) {
    Top t;
    t.xid = w;
    t.overrideRedirect = overrideRedirect;
    t.mapped = mapped;
    t.x = x;
    t.y = y;
    t.width = width;
    t.height = height;
    t.border = border;
    return t;
}

Top TopOf(XWindow w, const XWindowAttributes& a) {
    return TopOf(w, a.override_redirect, a.map_state != IsUnmapped, a.x, a.y, a.width, a.height,
                 a.border_width);
}

}  // namespace

// ---- the window manager --------------------------------------------------

void WindowCache::Load() {
    idMask_ = xcb_get_setup(XGetXCBConnection(c_.d))->resource_id_mask;
    ReadSupport();
    ScanTree();
    ReadActive();
    ReadTray();
}

void WindowCache::ReadSupport() {
    supported_.clear();
    ewmhActive = showsWindowMenu = false;
    XWindow wasCheck = wmCheck_;
    wmCheck_ = 0;
    // The check window's record changes with it (it is no application).
    auto touchChecks = [&] {
        for (XWindow x : {wasCheck, wmCheck_})
            if (auto it = clients.find(x); x != 0 && it != clients.end()) Touch(it->second);
    };
    Property check = c_.GetProperty(c_.root, c_.atom[kNetSupportingWmCheck], 1);
    if (!check.ok || check.longs.empty()) return touchChecks();
    // A stale check window left by a window manager that has gone does not
    // count: the window must still name itself.
    Property self = c_.GetProperty(XWindow(check.longs[0]), c_.atom[kNetSupportingWmCheck], 1);
    if (!self.ok || self.longs.empty() || self.longs[0] != check.longs[0]) return touchChecks();
    wmCheck_ = XWindow(check.longs[0]);
    touchChecks();
    Property s = c_.GetProperty(c_.root, c_.atom[kNetSupported], 4096);
    for (long a : s.longs) supported_.push_back(Atom(a));
    ewmhActive = ContainsAtom(supported_, c_.atom[kNetActiveWindow]);
    showsWindowMenu = ContainsAtom(supported_, c_.atom[kGtkShowWindowMenu]);
}

void WindowCache::ReadActive() {
    activeStale_ = false;
    TakeActive(c_.AskProperty(c_.root, c_.atom[kNetActiveWindow], 1));
}

void WindowCache::TakeActive(Asked asked) {
    Property p = c_.TakeProperty(asked);
    activeX = (p.ok && !p.longs.empty()) ? XWindow(p.longs[0]) : 0;
    dirty = true;
}

void WindowCache::ReadTray() {
    ++c_.stats.roundTrips;
    XWindow owner = XGetSelectionOwner(c_.d, c_.atom[kTraySelection]);
    trayOwner = owner;
    trayTop_ = 0;
    if (owner != 0) {
        // Seeing the owner go is how we learn that the tray has gone.
        XSelectInput(c_.d, owner, StructureNotifyMask);
        trayTop_ = TopAncestor(owner);
    }
    trayHolderStale_ = true;
    dirty = true;
}

void WindowCache::SetStatusHost(bool present) {
    if (present == statusHost_) return;
    statusHost_ = present;
    trayHolderStale_ = true;
    dirty = true;
}

// The root child that holds w, or 0 when w has gone.
XWindow WindowCache::TopAncestor(XWindow w) {
    bool intoClient = false;
    return HolderOf(w, &intoClient);
}

// ---- what changed ----------------------------------------------------------

void WindowCache::Touch(Client& c) {
    dirty = true;
    if (c.queued) return;
    c.queued = true;
    changed_.push_back(c.xid);
}

std::vector<XWindow> WindowCache::TakeChanged() {
    std::vector<XWindow> out;
    out.swap(changed_);
    for (XWindow x : out)
        if (auto it = clients.find(x); it != clients.end()) it->second.queued = false;
    return out;
}

void WindowCache::QueueRestack(XWindow top) {
    if (top != 0 && restackQueued_.insert(top).second) restacked_.push_back(top);
    dirty = true;
}

const std::list<XWindow>::const_iterator* WindowCache::PositionOf(XWindow top) const {
    auto it = stackPos_.find(top);
    return it == stackPos_.end() ? nullptr : &it->second;
}

HWND WindowCache::HwndOfTop(XWindow top) const {
    auto t = tops.find(top);
    if (t == tops.end()) return nullptr;
    return HwndOfX(t->second.client ? t->second.client : top);
}

std::vector<XWindow> WindowCache::TakeRestacked() {
    std::vector<XWindow> out;
    out.swap(restacked_);
    // One by one: clearing the whole set would wipe every bucket it grew
    // to when the tree was first read, however few were queued since.
    for (XWindow x : out) restackQueued_.erase(x);
    return out;
}

Client* WindowCache::ClientOfTop(XWindow top) {
    auto t = tops.find(top);
    if (t == tops.end()) return nullptr;
    auto c = clients.find(t->second.client ? t->second.client : top);
    return c == clients.end() ? nullptr : &c->second;
}

// A panel: a candidate for holding the tray when its owner hides.
bool WindowCache::IsPanel(XWindow top) {
    if (top == trayTop_ || top == trayHolder_) return true;
    Client* c = ClientOfTop(top);
    return c && c->PanelLike();
}

// A root child moved, resized, was mapped or unmapped: its client's record
// changes, and where it is a panel, perhaps who holds the tray.
void WindowCache::TopChanged(XWindow top) {
    if (Client* c = ClientOfTop(top)) Touch(*c);
    // A minimised window stands where its WM_STATE icon shows.
    if (auto owner = iconOwners.find(top); owner != iconOwners.end())
        if (auto c = clients.find(owner->second); c != clients.end()) Touch(c->second);
    if (IsPanel(top)) trayHolderStale_ = true;
    dirty = true;
}

// ---- clients -------------------------------------------------------------

void WindowCache::SelectClientEvents(XWindow w, bool framed) {
    long mask = PropertyChangeMask | EnterWindowMask;
    if (framed) mask |= StructureNotifyMask;
    if (!ewmhActive) mask |= FocusChangeMask;
    XSelectInput(c_.d, w, mask);
}

bool WindowCache::RefreshTitle(Client& c) {
    if (!c.titleStale) return false;
    c.titleStale = false;
    // Both asked at once: the older name is wanted only when the newer is
    // missing, but asking for it after would cost a second wait.
    Asked netName = c_.AskProperty(c.xid, c_.atom[kNetWmName]);
    Asked wmName = c_.AskProperty(c.xid, XA_WM_NAME);
    Property p = c_.TakeProperty(netName);
    Property old = c_.TakeProperty(wmName);
    std::string utf8;
    if (p.ok && p.format == 8 && p.type == c_.atom[kUtf8String]) {
        utf8.assign(p.bytes.begin(), p.bytes.end());
    } else if (old.ok && old.format == 8) {
        std::string_view raw(reinterpret_cast<const char*>(old.bytes.data()), old.bytes.size());
        utf8 = DecodeTextProperty(c_.d, old.type, raw, c_.atom[kUtf8String]);
    }
    std::string title = Utf8ToCp932(utf8);
    if (title == c.title) return false;
    c.title = std::move(title);
    return true;
}

// How much of a property is read; 0 for the titles, read only when asked.
long WindowCache::LongsOf(Atom prop) const {
    const auto& atom = c_.atom;
    if (prop == XA_WM_CLASS) return kMaxPropertyLongs;
    if (prop == XA_WM_TRANSIENT_FOR) return 1;
    if (prop == atom[kNetWmWindowType] || prop == atom[kNetWmState]) return 64;
    if (prop == atom[kWmState] || prop == atom[kPeer]) return 2;
    if (prop == atom[kNetWmIconGeometry] || prop == atom[kNetFrameExtents] ||
        prop == atom[kGtkFrameExtents])
        return 4;
    if (prop == atom[kNetWmStrut] || prop == atom[kNetWmStrutPartial]) return 12;
    return 0;
}

// Takes in what a property now holds; one that is not there (not ok)
// leaves the facts as a window without it has them.
void WindowCache::Apply(Client& c, Atom prop, const Property& p) {
    const auto& atom = c_.atom;
    ClientFacts& f = c.facts;
    bool panel = c.PanelLike();
    if (prop == XA_WM_CLASS) {
        f.hasClass = false;
        f.wmClass.clear();
        f.wmInstance.clear();
        if (p.ok && p.format == 8) {
            // "instance\0class\0"; the class part is the program's kind.
            std::string raw(p.bytes.begin(), p.bytes.end());
            size_t nul = raw.find('\0');
            if (nul != std::string::npos) {
                std::string cls = raw.substr(nul + 1);
                cls = cls.substr(0, cls.find('\0'));
                f.wmClass = Utf8ToCp932(Latin1ToUtf8(cls));
                f.wmInstance = Utf8ToCp932(Latin1ToUtf8(raw.substr(0, nul)));
                f.hasClass = true;
            }
        }
    } else if (prop == XA_WM_TRANSIENT_FOR) {
        f.transientFor = (p.ok && p.format == 32 && !p.longs.empty()) ? XWindow(p.longs[0]) : 0;
        if (f.transientFor == c_.root) f.transientFor = 0;
    } else if (prop == atom[kNetWmWindowType]) {
        static constexpr std::pair<AtomId, WindowKind> kKinds[] = {
            {kTypeDesktop, kKindDesktop},     {kTypeDock, kKindDock},
            {kTypeDialog, kKindDialog},       {kTypeMenu, kKindMenu},
            {kTypePopupMenu, kKindPopupMenu}, {kTypeDropdownMenu, kKindDropdownMenu},
            {kTypeCombo, kKindCombo},
        };
        f.kinds = 0;
        if (p.format == 32) {
            for (long a : p.longs) {
                unsigned kind = kKindOther;
                for (const auto& [id, k] : kKinds)
                    if (Atom(a) == atom[id]) kind = k;
                f.kinds |= kind;
            }
        }
    } else if (prop == atom[kNetWmState]) {
        f.hidden = f.modal = false;
        if (p.format == 32)
            for (long a : p.longs) {
                f.hidden |= Atom(a) == atom[kStateHidden];
                f.modal |= Atom(a) == atom[kStateModal];
            }
    } else if (prop == atom[kWmState]) {
        f.iconic = p.format == 32 && !p.longs.empty() && p.longs[0] == kWmStateIconic;
        XWindow icon = p.format == 32 && p.longs.size() >= 2 ? XWindow(p.longs[1]) : 0;
        if (icon != f.iconWindow) {
            // Both icon windows' own records change: one is an icon no more.
            for (XWindow i : {f.iconWindow, icon})
                if (auto ic = clients.find(i); i != 0 && ic != clients.end()) Touch(ic->second);
            if (f.iconWindow) iconOwners.erase(f.iconWindow);
            if (icon && icon != c.xid) iconOwners[icon] = c.xid;
            f.iconWindow = icon;
        }
    } else if (prop == atom[kNetWmIconGeometry]) {
        f.hasIconGeometry = p.format == 32 && p.longs.size() == 4 && p.longs[2] > 0 &&
                            p.longs[3] > 0 && p.longs[2] < 65536 && p.longs[3] < 65536;
        if (f.hasIconGeometry) {
            LONG x = LONG(int16_t(p.longs[0])), y = LONG(int16_t(p.longs[1]));
            f.iconGeometry = RECT{x, y, x + LONG(p.longs[2]), y + LONG(p.longs[3])};
        }
    } else if (prop == atom[kNetWmStrut] || prop == atom[kNetWmStrutPartial]) {
        // Kept apart: the one absent must not undo what the other says.
        bool reserves = p.format == 32 && !p.longs.empty();
        (prop == atom[kNetWmStrut] ? c.strut : c.strutPartial) = reserves;
    } else if (prop == atom[kNetFrameExtents] || prop == atom[kGtkFrameExtents]) {
        bool ok = p.format == 32 && p.longs.size() == 4;
        auto side = [&](size_t i) { return ok ? LONG(std::clamp(p.longs[i], 0L, 4096L)) : 0; };
        // Both list left, right, top, bottom.
        RECT e{side(0), side(2), side(1), side(3)};
        if (prop == atom[kNetFrameExtents]) {
            f.hasFrameExtents = ok;
            f.frameExtents = e;
        } else {
            f.gtkExtents = e;
        }
    } else if (prop == atom[kPeer]) {
        c.peer = p.format == 32 && !p.longs.empty() && p.longs[0] == kPeerProtocol;
    }
    // Who holds the tray is worked out again only when a panel comes or goes.
    if (panel != c.PanelLike()) trayHolderStale_ = true;
}

bool WindowCache::Interesting(Atom prop) const {
    return prop == c_.atom[kNetWmName] || prop == XA_WM_NAME || LongsOf(prop) != 0;
}

void WindowCache::Refresh(const std::vector<XWindow>& xs) {
    // Every read of every window is asked first and the answers taken
    // after, so that a batch of new windows waits for the server once.
    struct Reads {
        Client* c = nullptr;
        bool place = false, translate = false;
        Asked geometry, translated;
        std::vector<std::pair<Atom, Asked>> props;
    };
    const auto& atom = c_.atom;
    const Atom kEveryProperty[] = {
        XA_WM_CLASS,
        XA_WM_TRANSIENT_FOR,
        atom[kNetWmWindowType],
        atom[kNetWmState],
        atom[kWmState],
        atom[kNetWmIconGeometry],
        atom[kNetWmStrut],
        atom[kNetWmStrutPartial],
        atom[kNetFrameExtents],
        atom[kGtkFrameExtents],
        atom[kPeer],
    };
    std::vector<Reads> reads;
    reads.reserve(xs.size());
    bool readActive = activeStale_;
    activeStale_ = false;
    Asked active;
    if (readActive) active = c_.AskProperty(c_.root, atom[kNetActiveWindow], 1);
    for (XWindow x : xs) {
        auto it = clients.find(x);
        if (it == clients.end()) continue;
        Client& c = it->second;
        Reads r;
        r.c = &c;
        if (c.placeStale) {
            c.placeStale = false;
            // Where a framed client lies in the root child that holds it:
            // asked for only after it was put there.
            r.place = c.top != 0 && c.top != c.xid && tops.count(c.top) != 0;
            if (r.place) r.geometry = c_.AskGeometry(c.xid);
            // Its geometry is relative to its parent: where that is the
            // frame, as with most managers, that is all; deeper in, one
            // translation more.
            r.translate = r.place && c.parent != c.top;
            if (r.translate) r.translated = c_.AskTranslate(c.xid, c.top);
            if (!r.place) c.facts.hasPlace = false;
        }
        std::vector<Atom> stale;
        if (c.unread) {
            c.unread = false;
            c.staleProps.clear();
            stale.assign(std::begin(kEveryProperty), std::end(kEveryProperty));
        } else {
            stale.swap(c.staleProps);
        }
        for (Atom a : stale)
            if (long longs = LongsOf(a)) r.props.emplace_back(a, c_.AskProperty(c.xid, a, longs));
        reads.push_back(std::move(r));
    }
    for (Reads& r : reads) {
        Client& c = *r.c;
        if (r.place) {
            Geometry g;
            bool ok = c_.TakeGeometry(r.geometry, &g);
            if (r.translate) ok = c_.TakeTranslate(r.translated, &g.x, &g.y) && ok;
            ClientFacts& f = c.facts;
            f.hasPlace = ok;
            if (ok) {
                f.placeX = g.x;
                f.placeY = g.y;
                f.placeW = g.width;
                f.placeH = g.height;
            }
        }
        for (const auto& [a, pending] : r.props) Apply(c, a, c_.TakeProperty(pending));
    }
    if (readActive) TakeActive(active);
}

// Makes w a client held by root child `top`, reading it when new.
Client& WindowCache::Adopt(XWindow w, XWindow top) {
    auto it = clients.find(w);
    bool framed = w != top;
    if (it == clients.end()) {
        Client c;
        c.xid = w;
        c.top = top;
        it = clients.emplace(w, std::move(c)).first;
        SelectClientEvents(w, framed);
    } else {
        if (framed && it->second.top == it->first) SelectClientEvents(w, true);
        it->second.top = top;
    }
    it->second.placeStale = true;
    Touch(it->second);
    // In a new frame, or standing for itself again: its place in the
    // stacking order is the frame's.
    QueueRestack(top);
    if (it->second.PanelLike()) trayHolderStale_ = true;
    return it->second;
}

void WindowCache::Forget(XWindow w) {
    auto it = clients.find(w);
    if (it == clients.end()) return;
    if (it->second.hwnd) pendingDestroy.emplace_back(w, it->second.hwnd);
    if (IsPanel(it->second.top)) trayHolderStale_ = true;
    if (XWindow icon = it->second.facts.iconWindow) iconOwners.erase(icon);
    clients.erase(it);
    dirty = true;
}

void WindowCache::SetFrameClient(XWindow top, XWindow client) {
    auto t = tops.find(top);
    if (t == tops.end()) return;
    if (t->second.client != 0) {
        auto f = frameOf_.find(t->second.client);
        if (f != frameOf_.end() && f->second == top) frameOf_.erase(f);
    }
    t->second.client = client;
    if (client != 0) frameOf_[client] = top;
}

// ---- the stacking order --------------------------------------------------

void WindowCache::Unstack(XWindow w) {
    auto it = stackPos_.find(w);
    if (it == stackPos_.end()) return;
    stack_.erase(it->second);
    stackPos_.erase(it);
}

void WindowCache::StackOnTop(XWindow w) {
    Unstack(w);
    stackPos_[w] = stack_.insert(stack_.begin(), w);
    QueueRestack(w);
    if (IsPanel(w)) trayHolderStale_ = true;
}

// Directly above `below`; at the bottom when below is 0.
void WindowCache::StackAbove(XWindow w, XWindow below) {
    auto at = stackPos_.find(w);
    auto under = below == 0 ? stackPos_.end() : stackPos_.find(below);
    if (at != stackPos_.end()) {
        // A move or a resize repeats the sibling it already has.
        auto next = std::next(at->second);
        if (below == 0 ? next == stack_.end() : (under != stackPos_.end() && next == under->second))
            return;
    }
    Unstack(w);
    if (below == 0) {
        stackPos_[w] = stack_.insert(stack_.end(), w);
    } else {
        under = stackPos_.find(below);
        auto pos = under == stackPos_.end() ? stack_.begin() : under->second;
        stackPos_[w] = stack_.insert(pos, w);
    }
    QueueRestack(w);
    if (IsPanel(w)) trayHolderStale_ = true;
}

// A new child of the root: a frame, an unframed client or a menu.
void WindowCache::AddTop(const Top& t) {
    XWindow w = t.xid;
    tops[w] = t;
    StackOnTop(w);
    if (IsOwn(w)) {
        XSelectInput(c_.d, w, ownEventMask);
        return;
    }
    Adopt(w, w);
}

void WindowCache::RemoveTop(XWindow w) {
    auto it = tops.find(w);
    if (it == tops.end()) return;
    XWindow client = it->second.client;
    if (IsPanel(w)) trayHolderStale_ = true;
    SetFrameClient(w, 0);
    tops.erase(it);
    Unstack(w);
    // A frame that still holds a client when it goes takes the client's
    // place with it: the client is either destroyed too (its own
    // DestroyNotify follows) or reparented first.
    if (client != 0) {
        auto c = clients.find(client);
        if (c != clients.end() && c->second.top == w) {
            c->second.top = 0;
            Touch(c->second);
        }
    }
    Forget(w);
    dirty = true;
}

void WindowCache::ScanTree() {
    XWindow r = 0, parent = 0;
    XWindow* kids = nullptr;
    unsigned n = 0;
    ++c_.stats.roundTrips;
    if (!XQueryTree(c_.d, c_.root, &r, &parent, &kids, &n)) return;
    std::vector<XWindow> children(kids, kids + n);
    if (kids) XFree(kids);
    for (XWindow w : children) {  // bottom to top
        XWindowAttributes a;
        ++c_.stats.roundTrips;
        if (!XGetWindowAttributes(c_.d, w, &a)) continue;
        tops[w] = TopOf(w, a);
        Unstack(w);
        stackPos_[w] = stack_.insert(stack_.begin(), w);
    }
    // Frames are matched to their clients through the window manager's
    // client list; whatever is left stands for itself.
    Property list = c_.GetProperty(c_.root, c_.atom[kNetClientList], 65536);
    for (long l : list.longs) {
        XWindow c = XWindow(l);
        XWindow top = TopAncestor(c);
        if (top == 0 || top == c) continue;
        SetFrameClient(top, c);
    }
    // Managed windows the manager leaves out of its list (icewm's TaskBar)
    // are found below their frames by their WM_STATE.
    for (XWindow w : stack_) {
        Top& t = tops[w];
        if (t.client != 0 || !t.mapped || IsOwn(w)) continue;
        XWindow found = FindWmStateBelow(w, 3);
        if (found != w) SetFrameClient(w, found);
    }
    for (XWindow w : stack_) {
        if (IsOwn(w)) continue;
        Top& t = tops[w];
        XSelectInput(c_.d, w, PropertyChangeMask | EnterWindowMask);
        Adopt(t.client ? t.client : w, w);
    }
}

// The first window at or below w, breadth first to `depth` levels, that
// carries WM_STATE; 0 when none does.
XWindow WindowCache::FindWmStateBelow(XWindow w, int depth) {
    std::vector<XWindow> level = {w};
    for (int i = 0; i <= depth && !level.empty(); ++i) {
        std::vector<XWindow> next;
        for (XWindow x : level) {
            if (c_.GetProperty(x, c_.atom[kWmState], 1).ok) return x;
            if (i == depth) continue;
            XWindow r = 0, parent = 0;
            XWindow* kids = nullptr;
            unsigned n = 0;
            ++c_.stats.roundTrips;
            if (!XQueryTree(c_.d, x, &r, &parent, &kids, &n)) continue;
            next.insert(next.end(), kids, kids + n);
            if (kids) XFree(kids);
        }
        level.swap(next);
    }
    return 0;
}

// ---- events --------------------------------------------------------------

// The root child holding w, or 0 when w has gone; `intoClient` says
// whether the way up passes a client that a frame holds.
XWindow WindowCache::HolderOf(XWindow w, bool* intoClient) {
    for (int depth = 0; depth < 16 && w != 0; ++depth) {
        if (frameOf_.count(w)) *intoClient = true;
        if (tops.count(w)) return w;
        XWindow parent = c_.ParentOf(w);
        if (parent == 0) return 0;
        if (parent == c_.root) return w;
        w = parent;
    }
    return 0;
}

// Whether putting `w` into root child `top` is a manager framing it. No
// manager frames an override-redirect window. The X server gives each
// client its own range of ids, so who made a window is known from the id:
// a frame is the manager's (who made its check window), and without a
// manager that says so, at least not the client's own.
bool WindowCache::Frames(XWindow top, XWindow w, bool overrideRedirect) const {
    if (overrideRedirect) return false;
    auto sameMaker = [&](XWindow a, XWindow b) { return ((a ^ b) & ~XWindow(idMask_)) == 0; };
    return wmCheck_ != 0 ? sameMaker(top, wmCheck_) : !sameMaker(top, w);
}

void WindowCache::OnReparent(const XReparentEvent& e) {
    if (e.serial == lastReparentSerial_ && e.window == lastReparentWindow_) return;
    lastReparentSerial_ = e.serial;
    lastReparentWindow_ = e.window;
    XWindow w = e.window;
    if (e.parent == c_.root) {
        // Back on the root: withdrawn from its frame, or never framed.
        if (auto f = frameOf_.find(w); f != frameOf_.end()) SetFrameClient(f->second, 0);
        if (!tops.count(w)) {
            XWindowAttributes a;
            ++c_.stats.roundTrips;
            if (!XGetWindowAttributes(c_.d, w, &a)) return;
            AddTop(TopOf(w, a));
        }
        return;
    }
    bool wasTop = tops.count(w) != 0;
    if (wasTop) {
        SetFrameClient(w, 0);
        tops.erase(w);
        Unstack(w);
        dirty = true;
    }
    bool intoClient = false;
    XWindow top = HolderOf(e.parent, &intoClient);
    if (top == 0 || !tops.count(top)) return;
    if (!Frames(top, w, e.override_redirect) || intoClient) {
        // A client putting one of its windows into another of its own (Tk
        // wraps each toplevel so), or a window embedded in a client's (an
        // icon docked in a panel): the root child keeps standing for what
        // it was, and the window inside it is no top-level window.
        if (auto f = frameOf_.find(w); f != frameOf_.end()) SetFrameClient(f->second, 0);
        Forget(w);
        return;
    }
    SetFrameClient(top, w);
    Forget(top);  // the frame no longer stands for itself
    if (IsOwn(w)) return;
    Client& c = Adopt(w, top);
    // Where the manager then puts it in the frame happened before our
    // selection on it reached the server: it is asked for when the core is
    // next told, and later moves come as events.
    c.parent = e.parent;
}

void WindowCache::Handle(const XEvent& ev) {
    switch (ev.type) {
        case CreateNotify: {
            const XCreateWindowEvent& e = ev.xcreatewindow;
            if (e.parent != c_.root || tops.count(e.window)) break;
            AddTop(TopOf(e.window, e.override_redirect, false, e.x, e.y, e.width, e.height,
                         e.border_width));
            break;
        }
        case DestroyNotify: {
            XWindow w = ev.xdestroywindow.window;
            RemoveTop(w);
            Forget(w);
            if (w == trayOwner) ReadTray();
            if (w == activeX) activeX = 0;
            break;
        }
        case MapNotify:
        case UnmapNotify: {
            bool mapped = ev.type == MapNotify;
            auto it = tops.find(mapped ? ev.xmap.window : ev.xunmap.window);
            if (it != tops.end() && it->second.mapped != mapped) {
                it->second.mapped = mapped;
                TopChanged(it->first);
            }
            break;
        }
        case ConfigureNotify: {
            const XConfigureEvent& e = ev.xconfigure;
            if (e.window == c_.root) {
                screenW = e.width;
                screenH = e.height;
                // Only the desktop's record follows the screen's size.
                for (auto& [x, c] : clients)
                    if (c.facts.kinds & kKindDesktop) Touch(c);
                dirty = true;
                break;
            }
            if (e.event != c_.root) {
                // A framed client resized or moved inside its frame: where
                // its parent is the frame, the event says where it is now.
                auto c = clients.find(e.window);
                // A manager's synthetic notice of a frame's move changes no place.
                if (c != clients.end() && e.event == e.window && !e.send_event &&
                    c->second.top != e.window) {
                    Client& k = c->second;
                    if (k.parent != 0 && k.parent == k.top) {
                        k.facts.hasPlace = true;
                        k.facts.placeX = e.x;
                        k.facts.placeY = e.y;
                        k.facts.placeW = e.width;
                        k.facts.placeH = e.height;
                    } else {
                        k.placeStale = true;
                    }
                    Touch(k);
                }
                break;
            }
            auto it = tops.find(e.window);
            if (it == tops.end()) break;
            Top& t = it->second;
            bool moved = t.x != e.x || t.y != e.y || t.width != e.width || t.height != e.height ||
                         t.border != e.border_width ||
                         t.overrideRedirect != bool(e.override_redirect);
            t.x = e.x;
            t.y = e.y;
            t.width = e.width;
            t.height = e.height;
            t.border = e.border_width;
            t.overrideRedirect = e.override_redirect;
            if (moved) TopChanged(e.window);
            StackAbove(e.window, e.above);
            break;
        }
        case CirculateNotify: {
            const XCirculateEvent& e = ev.xcirculate;
            if (!tops.count(e.window)) break;
            if (e.place == PlaceOnTop) {
                StackOnTop(e.window);
            } else {
                StackAbove(e.window, 0);
            }
            break;
        }
        case ReparentNotify:
            OnReparent(ev.xreparent);
            break;
        case PropertyNotify: {
            const XPropertyEvent& e = ev.xproperty;
            if (e.window == c_.root) {
                if (e.atom == c_.atom[kNetActiveWindow]) {
                    // A manager may change it twice as a window opens:
                    // read once, with the rest, when the core is next told.
                    activeStale_ = true;
                    dirty = true;
                } else if (e.atom == c_.atom[kNetSupportingWmCheck] ||
                           e.atom == c_.atom[kNetSupported]) {
                    ReadSupport();
                    ReadActive();
                }
                break;
            }
            auto it = clients.find(e.window);
            if (it == clients.end() || !Interesting(e.atom)) break;
            Client& c = it->second;
            if (e.atom == c_.atom[kNetWmName] || e.atom == XA_WM_NAME) {
                // Read when the program asks: this is all a retitle costs.
                c.titleStale = true;
                break;
            }
            if (!c.unread &&
                std::find(c.staleProps.begin(), c.staleProps.end(), e.atom) == c.staleProps.end())
                c.staleProps.push_back(e.atom);
            Touch(c);
            break;
        }
        case FocusIn: {
            if (ewmhActive) break;
            const XFocusChangeEvent& e = ev.xfocus;
            if (e.mode == NotifyGrab || e.mode == NotifyUngrab) break;
            if (e.detail == NotifyInferior || e.detail == NotifyPointer) break;
            activeX = e.window;
            dirty = true;
            break;
        }
        default:
            break;
    }
}

// ---- what the core is told -----------------------------------------------

HWND WindowCache::HwndOfX(XWindow x) const {
    if (x == 0) return nullptr;
    auto own = ownByX.find(x);
    if (own != ownByX.end()) return own->second;
    auto c = clients.find(x);
    if (c != clients.end()) return c->second.hwnd;
    auto t = tops.find(x);
    if (t != tops.end() && t->second.client != 0) return HwndOfX(t->second.client);
    return nullptr;
}

// The selection owner's top-level window or, where the owner is a hidden
// stand-in (icewm's YXTrayProxy, trayer's), the panel on screen: one that
// reserves a screen edge first, else one that calls itself a dock (trayer
// reserves none). Worked out again only after a panel changed.
XWindow WindowCache::TrayHolder() {
    if (!trayHolderStale_) return trayHolder_;
    trayHolderStale_ = false;
    XWindow was = trayHolder_;
    trayHolder_ = 0;
    if (trayOwner != 0 || statusHost_) {
        auto t = tops.find(trayTop_);
        if (t != tops.end() && t->second.mapped) {
            trayHolder_ = trayTop_;
        } else {
            for (bool wantStrut : {true, false}) {
                for (XWindow w : stack_) {
                    const Top& top = tops.at(w);
                    if (!top.mapped) continue;
                    auto c = clients.find(top.client ? top.client : top.xid);
                    if (c == clients.end()) continue;
                    if (wantStrut ? c->second.Reserves()
                                  : (c->second.facts.kinds & kKindDock) != 0) {
                        trayHolder_ = top.xid;
                        break;
                    }
                }
                if (trayHolder_ != 0) break;
            }
        }
    }
    if (trayHolder_ != was) {
        // The holder's record changes class: both, the old and the new.
        for (XWindow top : {was, trayHolder_})
            if (Client* c = ClientOfTop(top)) Touch(*c);
    }
    return trayHolder_;
}

XWindow WindowCache::FrameOf(XWindow x) const {
    auto c = clients.find(x);
    if (c != clients.end() && c->second.top != 0) return c->second.top;
    auto f = frameOf_.find(x);
    return f != frameOf_.end() ? f->second : x;
}

Description WindowCache::DescribeClient(const Client& c) {
    Surroundings around;
    auto it = tops.find(c.top);
    if (it != tops.end()) around.top = &it->second;
    XWindow holder = TrayHolder();
    around.holdsTray = holder != 0 && c.top == holder;
    around.wmCheck = wmCheck_ != 0 && (c.xid == wmCheck_ || c.top == wmCheck_);
    around.screenW = screenW;
    around.screenH = screenH;
    around.lastRect = c.last.rect;
    if (c.facts.iconWindow) {
        auto icon = tops.find(c.facts.iconWindow);
        if (icon != tops.end()) around.icon = &icon->second;
    }
    around.isIcon = iconOwners.count(c.xid) != 0;
    return Describe(c.facts, around);
}

}  // namespace zp::x11
