// The backend over an X server: opening the connection, waiting for the
// server or the clock, keeping the core's records in step with the cache
// (Sync), and the Backend calls. The cache itself is cache.*, the mapping to
// window records describe.*, the input state input.* with its key table
// keys.*, messages between our processes peer.*, text properties
// textprop.*, and the requests and atoms connection.*.
#include "platform/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/input.h"
#include "platform/mci/alsa_player.h"
#include "platform/x11/bus/notices.h"
#include "platform/x11/bus/session_bus.h"
#include "platform/x11/cache.h"
#include "platform/x11/connection.h"
#include "platform/x11/inplace.h"
#include "platform/x11/input.h"
#include "platform/x11/peer.h"
#include "platform/x11/text.h"
#include "platform/x11/textprop.h"
#include "platform/x11/tray_host.h"
#include "platform/x11/ui/fonts.h"
#include "platform/x11/ui/presenter.h"
#include "platform/x11/xerrors.h"

namespace zp::x11 {
namespace {

const char* g_programName = "zephine32";

// How long ShowWindow waits for a manager to restore a window.
constexpr int kRestoreWaitMs = 500;

int OnXError(Display* d, XErrorEvent* e) {
    ReportXError(d, XErrorReport{e->error_code, e->request_code, e->minor_code}, g_programName,
                 stderr);
    return 0;
}

int LostServer(Display*) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: lost the connection to the X server; exiting.\n", g_programName);
    _exit(1);
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// One of our own X windows; destroyed with the record.
class OwnedXWindow {
  public:
    OwnedXWindow(Display* d, XWindow id) : d_(d), id_(id) {}
    ~OwnedXWindow() {
        if (id_ != 0 && !gone_) XDestroyWindow(d_, id_);
    }
    // Destroyed by another client already.
    void Gone() { gone_ = true; }
    OwnedXWindow(const OwnedXWindow&) = delete;
    OwnedXWindow& operator=(const OwnedXWindow&) = delete;
    XWindow id() const { return id_; }

  private:
    Display* d_;
    XWindow id_;
    bool gone_ = false;
};

ForeignSpec SpecOf(const Description& s, XWindow x, const std::string& title) {
    ForeignSpec desc;
    desc.cls = s.cls;
    desc.app = s.app;
    desc.title = title;
    desc.style = s.style;
    desc.exStyle = s.exStyle;
    desc.rect = s.rect;
    desc.backendId = x;
    return desc;
}

}  // namespace

struct X11Backend::Impl {
    std::unique_ptr<Display, DisplayCloser> dpy;
    Connection conn;
    Display* d = nullptr;
    XWindow root = 0;
    WindowCache cache{conn};
    // Made at the first sound: a program without a wave file, and the
    // controller, never open the sound system.
    std::unique_ptr<mci::AlsaPlayer> player;
    std::unique_ptr<ui::Presenter> presenter;  // our own windows, tray and text
    // The session bus, when asked for; the tray host goes before it.
    std::unique_ptr<bus::SessionBus> sessionBus;
    std::unique_ptr<X11TrayHost> trayHost;
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    uint64_t Now() const {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now() - epoch).count());
    }

    // What the core was last told.
    HWND lastForeground = nullptr;
    bool foregroundPushed = false;
    bool published = false;
    uint64_t quietUntil = 0;  // no wake by the server before this (Now())
    bool syncHeld = false;    // the core is told at the next tick
    // Who owns whom, by X id, so that an owner's going touches only what it
    // owned, and owners named before they exist are found when they come.
    std::unordered_map<XWindow, XWindow> ownerOf;
    std::unordered_map<XWindow, std::vector<XWindow>> owned;
    std::unordered_set<XWindow> unresolvedOwners;

    // Our own windows.
    std::unordered_map<uint32_t, std::unique_ptr<OwnedXWindow>> ownByHandle;
    std::vector<HWND> destroyedOwn;  // by another client, not yet by us

    // Messages between processes.
    std::vector<PeerRule> peerRules;
    long nextSerial = 0;
    long awaitedSerial = 0;
    bool replied = false;
    LRESULT reply = 0;
    // The answers SendForeignToAll still waits for, by serial.
    std::unordered_map<long, std::optional<LRESULT>*> awaitedMany;
    size_t manyLeft = 0;
    std::vector<PeerMessage> deferred;

    InputState input{conn};
    std::vector<pollfd> polled;  // kept between waits, so a wait allocates nothing
    MotionWatch motion;          // open while the program watches the pointer

    // ---- events ------------------------------------------------------------

    void OnClientMessage(const XClientMessageEvent& e) {
        if (e.format != 32) return;
        if (e.window == cache.mailbox && e.message_type == conn.atom[kPeerReply]) {
            if (DecodePeerReply(e, awaitedSerial, &reply)) replied = true;
            auto many = awaitedMany.find(e.data.l[0]);
            LRESULT got = 0;
            if (many != awaitedMany.end() && DecodePeerReply(e, many->first, &got)) {
                *many->second = got;
                awaitedMany.erase(many);
                --manyLeft;
            }
            return;
        }
        if (e.window == root && e.message_type == conn.atom[kManager]) {
            if (Atom(e.data.l[1]) == conn.atom[kTraySelection]) cache.ReadTray();
            return;
        }
        auto own = cache.ownByX.find(e.window);
        if (own == cache.ownByX.end()) return;
        if (e.message_type == conn.atom[kPeerMessage]) {
            deferred.push_back(DecodePeerMessage(e));
        } else if (e.message_type == conn.atom[kWmProtocols] &&
                   Atom(e.data.l[0]) == conn.atom[kWmDeleteWindow]) {
            PostMessageA(own->second, WM_CLOSE, 0, 0);
        }
    }

    // Another client (xdotool windowclose, a manager's kill) destroyed one
    // of our windows: the record goes too, after the events are taken in,
    // as if the program had destroyed it, so the main window's going ends
    // the program as WM_DESTROY does.
    void OnOwnDestroyed(XWindow x) {
        auto own = cache.ownByX.find(x);
        if (own == cache.ownByX.end()) return;
        HWND h = own->second;
        if (auto it = ownByHandle.find(HandleValue(h)); it != ownByHandle.end()) it->second->Gone();
        if (std::find(destroyedOwn.begin(), destroyedOwn.end(), h) == destroyedOwn.end())
            destroyedOwn.push_back(h);
    }

    void Handle(XEvent& ev) {
        if (presenter && presenter->Handle(ev)) return;
        if (input.Handle(ev)) return;
        if (ev.type == DestroyNotify) OnOwnDestroyed(ev.xdestroywindow.window);
        if (ev.type == ClientMessage) {
            OnClientMessage(ev.xclient);
        } else {
            cache.Handle(ev);
        }
    }

    // Handles every event already read or readable without blocking. Xlib
    // over XCB may hold events it read while waiting for a reply, where
    // neither the socket nor QLength shows them; XEventsQueued finds them,
    // but it asks XCB, and XCB the socket, on every call: what Xlib's queue
    // already holds is taken first, so a batch costs one read, not one per
    // event. What handling asked of the server (event selections on new
    // clients above all) is sent with that read, before the batch ends: a
    // client that goes before its selection arrives would never be seen to
    // go.
    void Drain() {
        do {
            TakeHeld();
        } while (XEventsQueued(d, QueuedAfterFlush) > 0);
        // What a look at the connection would find now has just been
        // taken: the questions of the tick that follows need not look again.
        input.Drained();
    }

    // Whether a change of the active window came that is not handled yet:
    // what the connection holds is read (the pointer's answer came through
    // XCB, which keeps the events before it), and no event is taken off.
    bool ActivationHeld() {
        if (XEventsQueued(d, QueuedAfterReading) == 0) return false;
        struct Look {
            XWindow root;
            Atom active;
            bool found;
        } look{root, conn.atom[kNetActiveWindow], false};
        XEvent ev;
        XCheckIfEvent(
            d, &ev,
            [](Display*, XEvent* e, XPointer arg) -> Bool {
                auto* l = reinterpret_cast<Look*>(arg);
                if (e->type == PropertyNotify && e->xproperty.window == l->root &&
                    e->xproperty.atom == l->active)
                    l->found = true;
                return False;
            },
            reinterpret_cast<XPointer>(&look));
        return look.found;
    }

    // Handles the events Xlib holds, with no read of the connection.
    void TakeHeld() {
        while (QLength(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            Handle(ev);
        }
    }

    // ---- the core's view -----------------------------------------------------

    // Tells the core what changed since it was last told, and nothing else:
    // the records of the clients an event touched, the moves of the root
    // children that were restacked, and the foreground window.
    void Sync() {
        if (!published || !cache.dirty) return;
        cache.dirty = false;
        Core& core = Core::Get();
        for (const auto& [x, h] : cache.pendingDestroy) {
            core.ForeignDestroy(h);
            // The core takes owned windows with their owner; the cache
            // still has them, and they come back unowned.
            TouchOwnedBy(x);
        }
        cache.pendingDestroy.clear();
        cache.TrayHolder();  // touches the records whose class that changes
        // A class change makes a new record, which touches what it owns;
        // those are told in the next round, and rounds end quickly.
        for (int round = 0; round < 4; ++round) {
            std::vector<XWindow> changed = cache.TakeChanged();
            cache.Refresh(changed);
            if (changed.empty()) break;
            bool created = false;
            for (XWindow x : changed) {
                auto it = cache.clients.find(x);
                if (it != cache.clients.end()) created |= Tell(core, it->second);
            }
            for (XWindow x : changed) {
                auto it = cache.clients.find(x);
                if (it != cache.clients.end()) ResolveOwner(core, it->second);
            }
            // An owner created just now may be what others waited for.
            if (created) {
                std::vector<XWindow> waiting(unresolvedOwners.begin(), unresolvedOwners.end());
                for (XWindow x : waiting) {
                    auto it = cache.clients.find(x);
                    if (it == cache.clients.end()) {
                        unresolvedOwners.erase(x);
                    } else {
                        ResolveOwner(core, it->second);
                    }
                }
            }
        }
        Restack(core, cache.TakeRestacked());
        PutBackOnceRaised(core);
        // Telling the core queues nothing new but what the next round takes.
        cache.dirty = cache.Pending();

        HWND fg = cache.HwndOfX(cache.activeX);
        if (!foregroundPushed || fg != lastForeground) {
            foregroundPushed = true;
            lastForeground = fg;
            core.SetForeground(fg);
        }
    }

    // One client's record: made when new (or when its kind changed, or the
    // core took it with its owner), else updated where it differs. True
    // when a record was made.
    bool Tell(Core& core, Client& c) {
        Description s = cache.DescribeClient(c);
        bool alive = c.hwnd != nullptr && core.Find(c.hwnd) != nullptr;
        if (alive && s.cls == c.last.cls && s.app == c.last.app) {
            if (s == c.last) return false;
            if (s.style != c.last.style || s.exStyle != c.last.exStyle)
                core.ForeignSetStyle(c.hwnd, s.style, s.exStyle);
            if (std::memcmp(&s.rect, &c.last.rect, sizeof(RECT)) != 0)
                core.ForeignSetRect(c.hwnd, s.rect);
            if (s.untitled != c.last.untitled) {
                core.ForeignSetTitle(c.hwnd, "");
                c.title.clear();
                c.titleStale = true;  // read again when asked, if titled now
            }
            c.last = s;
            return false;
        }
        // The class of a window never changes under Win32; a window whose
        // kind changes here is, to the program, a new window.
        if (alive) {
            core.ForeignDestroy(c.hwnd);
            TouchOwnedBy(c.xid);
        }
        c.hwnd = core.ForeignCreate(SpecOf(s, c.xid, s.untitled ? std::string() : c.title));
        c.last = s;
        c.lastOwner = nullptr;
        cache.QueueRestack(c.top);  // made on top; its place is the frame's
        return true;
    }

    void ResolveOwner(Core& core, Client& c) {
        XWindow was = ownerOf.count(c.xid) ? ownerOf[c.xid] : 0;
        if (was != c.last.ownerX) {
            if (was != 0) {
                auto& list = owned[was];
                list.erase(std::remove(list.begin(), list.end(), c.xid), list.end());
                if (list.empty()) owned.erase(was);
            }
            if (c.last.ownerX != 0) {
                owned[c.last.ownerX].push_back(c.xid);
                ownerOf[c.xid] = c.last.ownerX;
            } else {
                ownerOf.erase(c.xid);
            }
        }
        HWND owner = cache.HwndOfX(c.last.ownerX);
        if (owner == c.hwnd) owner = nullptr;
        if (c.last.ownerX != 0 && owner == nullptr) {
            unresolvedOwners.insert(c.xid);
        } else {
            unresolvedOwners.erase(c.xid);
        }
        if (owner != c.lastOwner) {
            core.ForeignSetOwner(c.hwnd, owner);
            c.lastOwner = owner;
        }
    }

    void TouchOwnedBy(XWindow x) {
        auto it = owned.find(x);
        if (it == owned.end()) return;
        for (XWindow o : it->second)
            if (auto c = cache.clients.find(o); c != cache.clients.end()) cache.Touch(c->second);
    }

    // Puts each restacked root child's record back in its place: below the
    // nearest root child above it that did not move, together with the run
    // of moved ones it belongs to, top down. What did not move keeps its
    // order, so the work is that of the run, not of the whole stack.
    void Restack(Core& core, const std::vector<XWindow>& moved) {
        if (moved.empty()) return;
        const std::list<XWindow>& stack = cache.Stack();
        std::unordered_set<XWindow> movedSet(moved.begin(), moved.end());
        auto fixed = [&](XWindow top) {
            return !movedSet.count(top) && cache.HwndOfTop(top) != nullptr;
        };
        std::unordered_set<XWindow> anchorsDone;  // 0: the top of the stack
        for (XWindow w : moved) {
            const auto* pos = cache.PositionOf(w);
            if (pos == nullptr) continue;
            auto it = *pos;
            XWindow anchor = 0;
            while (it != stack.begin()) {
                --it;
                if (fixed(*it)) {
                    anchor = *it;
                    break;
                }
            }
            if (!anchorsDone.insert(anchor).second) continue;
            auto run = anchor ? std::next(*cache.PositionOf(anchor)) : stack.begin();
            HWND prev = anchor ? cache.HwndOfTop(anchor) : nullptr;
            for (; run != stack.end() && !fixed(*run); ++run) {
                HWND h = cache.HwndOfTop(*run);
                if (h == nullptr || h == prev) continue;
                if (prev) {
                    core.PlaceBelow(h, prev);
                } else {
                    core.Raise(h);
                }
                prev = h;
            }
        }
    }

    // The whole order at once, for the first publication.
    void SetWholeOrder(Core& core) {
        std::vector<HWND> order;
        order.reserve(cache.Stack().size());
        for (XWindow top : cache.Stack())
            if (HWND h = cache.HwndOfTop(top)) order.push_back(h);
        core.SetZOrder(order);
    }

    // Only a wake that brought nothing for our windows holds back the next
    // one; while one of ours is active (a dialog in use), input is taken as
    // it comes.
    void HoldBackIfNotOurs() { quietUntil = ForUs() ? 0 : Now() + X11Backend::kWakeQuantumMs; }

    // Whether what came is for our windows: input for them, or one of ours
    // in use (a dialog), whose input is taken as it comes.
    bool ForUs() {
        MSG next;
        Core& core = Core::Get();
        return core.active != nullptr || core.TakeMessage(&next, nullptr, 0, 0, false);
    }

    // Delivers what arrived: messages from other processes, then the cache.
    // Between two ticks, other programs' changes may wait for the next one
    // (`untilTick`): they are taken in, but the core is told, and the new
    // windows read, once per tick rather than once per wake.
    // A wait has begun: what the server says now is asked afresh.
    void Rewind() {
        input.Rewind();
        grabAnswered = false;
    }

    void Deliver(bool untilTick = false) {
        Rewind();
        Drain();
        syncHeld = untilTick && !ForUs();
        if (!syncHeld) Sync();
        std::vector<HWND> destroyed;
        destroyed.swap(destroyedOwn);
        for (HWND h : destroyed)
            if (IsWindow(h)) DestroyWindow(h);
        std::vector<PeerMessage> batch;
        batch.swap(deferred);
        for (const PeerMessage& m : batch) {
            auto own = cache.ownByX.find(m.target);
            if (own != cache.ownByX.end()) DeliverPeerMessage(conn, peerRules, own->second, m);
        }
    }

    // ---- actions -------------------------------------------------------------

    // The X window an action on w is aimed at, or 0 for a window we do not
    // (or no longer) know.
    XWindow TargetOf(const Window& w) const {
        if (w.own) {
            auto it = ownByHandle.find(HandleValue(w.handle));
            return it == ownByHandle.end() ? 0 : it->second->id();
        }
        auto it = cache.clients.find(XWindow(w.backendId));
        if (it == cache.clients.end() || it->second.hwnd != w.handle) return 0;
        return it->first;
    }

    // ---- other programs' menus, dialogs and restores --------------------------

    // Whether another client holds an active grab of the pointer or of the
    // keyboard: an open menu or list of any toolkit (Swing's, drawn inside
    // its frame, has no window of its own), a drag, a task switcher, a
    // screen locker. Both grabs are asked for at once on our mailbox, which
    // is never mapped: the server answers AlreadyGrabbed for a grab by
    // another client before it looks at the window, and otherwise refuses
    // the window as not viewable, so the probe never takes either device.
    // A passive grab (a key binding, a click-to-focus button) is no grab
    // until its key or button is pressed. Asked at most once between two
    // waits.
    bool GrabbedElsewhere() {
        if (grabAnswered && !grabAsked) return grabHeld;
        if (!grabAsked) {
            AskGrabs();
            ++conn.stats.roundTrips;
        }
        grabAsked = false;
        grabAnswered = true;
        xcb_connection_t* xc = XGetXCBConnection(d);
        struct Free {
            void operator()(void* p) const { std::free(p); }
        };
        std::unique_ptr<xcb_grab_pointer_reply_t, Free> p(
            xcb_grab_pointer_reply(xc, grabPointerAsked, nullptr));
        std::unique_ptr<xcb_grab_keyboard_reply_t, Free> k(
            xcb_grab_keyboard_reply(xc, grabKeyboardAsked, nullptr));
        // Should a server grant a grab all the same, it goes back at once.
        if (p && p->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(xc, XCB_CURRENT_TIME);
        if (k && k->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(xc, XCB_CURRENT_TIME);
        grabHeld = (p && p->status == XCB_GRAB_STATUS_ALREADY_GRABBED) ||
                   (k && k->status == XCB_GRAB_STATUS_ALREADY_GRABBED);
        return grabHeld;
    }

    // An activation or a restore waits while another client holds a grab.
    bool Withheld() {
        if (!GrabbedElsewhere()) return false;
        ++conn.stats.activationsWithheld;
        return true;
    }

    // Sends the probe; its answer is taken by GrabbedElsewhere.
    void AskGrabs() {
        xcb_connection_t* xc = XGetXCBConnection(d);
        auto box = xcb_window_t(cache.mailbox);
        grabPointerAsked = xcb_grab_pointer(xc, 0, box, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                            XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
        grabKeyboardAsked = xcb_grab_keyboard(xc, 0, box, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC);
        grabAsked = true;
        ++conn.stats.grabProbes;
    }

    POINT Pointer() {
        // A move the events already tell of is asked about with the
        // pointer, in the same wait.
        if (published && !grabAnswered && !grabAsked && input.MovedSinceAsked()) AskGrabs();
        uint64_t asked = conn.stats.roundTrips;
        POINT p = input.Pointer();
        if (!published) return p;
        // The pointer is as of its answer, the foreground as of the last
        // batch. A manager's activation that came before the answer (the
        // user moving on as the window before is brought forward) would
        // leave the tick with the pointer on the window it takes to be in
        // front, and nothing done until the pointer moved again: when the
        // pointer was asked about, the foreground is brought up to its time.
        if (conn.stats.roundTrips != asked && ActivationHeld()) {
            uint64_t before = conn.stats.roundTrips;
            TakeHeld();
            Sync();
            conn.stats.catchUpTrips += conn.stats.roundTrips - before;
        }
        p = SeenPointer(p);
        if (grabAsked) GrabbedElsewhere();  // every answer asked for is taken
        return p;
    }

    // The pointer as the program is to see it. A move made while another
    // client holds a grab is not shown: the tick sees the pointer at rest
    // and changes nothing, and the first move after the grab has gone is
    // seen as any other. Only a move is asked about, and a place already
    // found grabbed is not asked about again.
    POINT SeenPointer(POINT p) {
        auto same = [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; };
        if (pointerShown && same(p, shownAt)) return p;
        if (heldSeen && same(p, heldAt)) return pointerShown ? shownAt : p;
        if (GrabbedElsewhere()) {
            ++conn.stats.movesHidden;
            heldSeen = true;
            heldAt = p;
            return pointerShown ? shownAt : p;
        }
        heldSeen = false;
        pointerShown = true;
        shownAt = p;
        return p;
    }

    // The modal dialog open on x, followed down to the last one, or x. A
    // manager that rewrites the state without the modal flag (jwm), or a
    // toolkit that never sets it (Tk: a transient dialog with an empty
    // state, and a grab the server never sees), leaves no way to tell a
    // modal dialog from a find box, which has the same type, owner and
    // input hints: the owner then stays the target.
    XWindow ModalFor(XWindow x) const {
        for (int depth = 0; depth < 8; ++depth) {
            XWindow next = 0;
            // Only the windows x owns can be its dialogs: the owner index
            // spares an activation a look at every client.
            auto list = owned.find(x);
            if (list == owned.end()) return x;
            for (XWindow cx : list->second) {
                auto c = cache.clients.find(cx);
                if (c == cache.clients.end()) continue;
                const ClientFacts& f = c->second.facts;
                if (f.transientFor != x || !f.modal || f.hidden || f.iconic) continue;
                auto t = cache.tops.find(c->second.top);
                if (t != cache.tops.end() && t->second.mapped) next = cx;
            }
            if (next == 0 || next == x) return x;
            x = next;
        }
        return x;
    }

    // The manager's answer to a restore is asynchronous; the program reads
    // the window's rectangle right after ShowWindow, so wait (boundedly)
    // until the window is mapped and no longer minimised, and until its
    // frame has stopped moving (openbox grows it out of the icon over a few
    // steps), and let the core know.
    void AwaitShown(XWindow x, int ms) {
        constexpr uint64_t kSettledMs = 40;
        uint64_t end = Clock() + uint64_t(ms);
        uint64_t still = 0;  // since when the frame has kept its place, once shown
        int last[4] = {};
        for (;;) {
            Drain();
            // Its states are read when the core is told; here they are
            // wanted as they change.
            cache.Refresh({x});
            auto c = cache.clients.find(x);
            if (c == cache.clients.end()) return;
            auto t = cache.tops.find(c->second.top);
            const ClientFacts& k = c->second.facts;
            bool shown = t != cache.tops.end() && t->second.mapped && !k.hidden && !k.iconic;
            // A manager that draws the restore (openbox) maps the frame
            // where the icon was, as small as its title bar, and grows it
            // toward the window's place: the states say shown from the
            // first step, but until the frame holds the client again it
            // stands where the window is not going. On a busy machine the
            // manager may stop between two steps for longer than the frame
            // is asked to keep still.
            if (shown && k.hasPlace)
                shown = t->second.width >= k.placeX + k.placeW &&
                        t->second.height >= k.placeY + k.placeH;
            uint64_t now = Clock();
            if (shown) {
                const Top& f = t->second;
                int at[4] = {f.x, f.y, f.width, f.height};
                if (still == 0 || std::memcmp(at, last, sizeof at) != 0) {
                    std::memcpy(last, at, sizeof at);
                    still = now;
                }
                if (now - still >= kSettledMs) break;
            }
            if (now >= end) break;
            XFlush(d);
            if (QLength(d) > 0) continue;
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, int(std::min<uint64_t>(end - now, 10)));
        }
        Sync();
    }

    static uint64_t Clock() {
        using namespace std::chrono;
        return uint64_t(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    bool grabAnswered = false;  // since the last wait
    bool grabHeld = false;
    bool grabAsked = false;  // and not yet answered
    xcb_grab_pointer_cookie_t grabPointerAsked{};
    xcb_grab_keyboard_cookie_t grabKeyboardAsked{};
    bool pointerShown = false;  // the program was last shown the pointer at shownAt
    POINT shownAt{};
    bool heldSeen = false;  // a grab was held when the pointer was at heldAt
    POINT heldAt{};
    // Read once at start, as applications read it.
    int fontDpi = 96;

    // What the running manager allows, found again when another takes over.
    XWindow inPlaceCheck = 0;
    InPlace inPlace = InPlace::No;
    bool toldNoInPlace = false;
    // A window activated to be put back where it stood, and the one it goes
    // below. Asked at once, the request can come before the raise it undoes
    // (jwm raises some time after the request), so it is asked whenever the
    // window is seen active and above that one, a few times at most. A raise later than kPutBackMs
    // is the user's own, and stays.
    static constexpr uint64_t kPutBackMs = 1000;
    static constexpr int kPutBackTries = 5;
    XWindow putBack = 0, putBackBelow = 0;
    uint64_t putBackUntil = 0;
    int putBackTries = 0;

    void PutBackOnceRaised(Core& core) {
        if (putBack == 0) return;
        HWND w = cache.HwndOfX(putBack), below = cache.HwndOfX(putBackBelow);
        if (w == nullptr || below == nullptr || Now() > putBackUntil) {
            putBack = 0;
            return;
        }
        if (cache.activeX != putBack) return;
        const std::vector<HWND>& order = core.ZOrder();  // top first
        auto at = std::find(order.begin(), order.end(), w);
        auto sibling = std::find(order.begin(), order.end(), below);
        if (at == order.end() || sibling == order.end() || at > sibling) return;
        RestackBelow(conn, putBack, putBackBelow);
        if (--putBackTries == 0) putBack = 0;
    }

    InPlace InPlaceNow() {
        Property check = conn.GetProperty(root, conn.atom[kNetSupportingWmCheck], 1);
        XWindow id = check.ok && !check.longs.empty() ? XWindow(check.longs[0]) : 0;
        if (id == inPlaceCheck && id != 0) return inPlace;
        inPlaceCheck = id;
        inPlace = InPlace::No;
        std::string name;
        if (id != 0) {
            Property p = conn.GetProperty(id, conn.atom[kNetWmName], 16);
            if (p.ok && p.format == 8) name.assign(p.bytes.begin(), p.bytes.end());
            inPlace = InPlaceFor(name);
        }
        if (inPlace == InPlace::No && !toldNoInPlace) {
            toldNoInPlace = true;
            std::fprintf(stderr,
                         "%s: the window manager (%s) cannot activate a window without raising "
                         "it; NoRaise activates as usual here.\n",
                         g_programName, name.empty() ? "unnamed" : name.c_str());
        }
        return inPlace;
    }

    bool ActivateX(XWindow x) {
        if (cache.ewmhActive) {
            // As a pager asks: the window manager then focuses, raises and
            // de-iconifies without second-guessing the request.
            conn.SendClientMessage(root, SubstructureRedirectMask | SubstructureNotifyMask, x,
                                   conn.atom[kNetActiveWindow],
                                   {2, long(input.lastTime), long(cache.activeX), 0, 0});
            // The manager's answer is taken in with the next batch.
            conn.Flush();
        } else {
            XMapWindow(d, x);
            XRaiseWindow(d, cache.FrameOf(x));
            XSetInputFocus(d, x, RevertToPointerRoot, CurrentTime);
            cache.activeX = x;
            cache.dirty = true;
            XFlush(d);
        }
        ++conn.stats.activations;
        return true;
    }
};

X11Backend::X11Backend() : impl_(std::make_unique<Impl>()) {}

X11Backend::~X11Backend() {
    if (impl_->sessionBus) waitSet().Remove(impl_->sessionBus.get());
    impl_->trayHost.reset();
    impl_->ownByHandle.clear();
    if (impl_->cache.mailbox) XDestroyWindow(impl_->d, impl_->cache.mailbox);
}

std::unique_ptr<X11Backend> X11Backend::Open(const char* displayName, const char* programName,
                                             std::string* error) {
    if (programName) g_programName = programName;
    const char* name = displayName ? displayName : std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        if (error) *error = "no X display: DISPLAY is not set";
        return nullptr;
    }
    Display* raw = XOpenDisplay(name);
    if (raw == nullptr) {
        if (error) *error = std::string("cannot open the X display \"") + name + "\"";
        return nullptr;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(LostServer);
    // A write to a server that has gone would raise SIGPIPE and end the
    // process silently; ignored, it reaches LostServer, which says why.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<X11Backend> b(new X11Backend());
    Impl& m = *b->impl_;
    m.dpy.reset(raw);
    m.d = m.conn.d = raw;
    m.conn.screen = DefaultScreen(raw);
    m.root = m.conn.root = RootWindow(raw, m.conn.screen);
    m.cache.screenW = DisplayWidth(raw, m.conn.screen);
    m.cache.screenH = DisplayHeight(raw, m.conn.screen);
    m.cache.ownEventMask = StructureNotifyMask | PropertyChangeMask | ExposureMask |
                           FocusChangeMask | EnterWindowMask | ui::Presenter::InputMask();
    m.conn.InternAtoms();
    if (int dpi = ui::XftDpi(raw)) m.fontDpi = dpi;

    // Our mailbox first, so that the tree read below already knows it.
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    m.cache.mailbox = XCreateWindow(raw, m.root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                    CWOverrideRedirect, &attrs);

    XSelectInput(raw, m.root,
                 SubstructureNotifyMask | StructureNotifyMask | PropertyChangeMask |
                     EnterWindowMask | LeaveWindowMask);

    m.input.Open();
    m.cache.Load();
    m.input.Load();
    m.presenter = std::make_unique<ui::Presenter>(raw, m.conn.screen, m.conn.atom);
    // A host of status items makes its panel the taskbar's tray.
    m.trayHost = std::make_unique<X11TrayHost>(
        *m.presenter, [&m](bool present) { m.cache.SetStatusHost(present); });
    return b;
}

uint64_t X11Backend::Now() {
    return impl_->Now();
}

void X11Backend::Wait(uint64_t deadline) {
    Impl& m = *impl_;
    m.published = true;
    if (m.presenter && m.presenter->Flush()) return;  // input of ours is ready to take
    XFlush(m.d);
    // A busy desktop sends a stream of small events (a terminal retitled a
    // thousand times a second, the raw motion of a moving mouse, windows
    // opening); each wake costs more than the events it takes in. Other
    // programs' changes matter only at the next tick, so after a wake that
    // brought nothing for our windows the next is held back a short while,
    // even when events are already waiting, and what came meanwhile is
    // taken in together: a steady stream wakes us once a quantum, and the
    // core hears of it at the tick. The clock is never held back.
    uint64_t now = Now();
    bool ours = !m.deferred.empty() || (m.cache.dirty && !m.syncHeld);
    if (!ours && now < m.quietUntil) {
        uint64_t until = std::min(deadline, m.quietUntil);
        // The server is held back; the other sources, and a move the
        // program watches for, are not.
        if (until > now) {
            Woken w = PollServer(int(until - now), false);
            if (w.motion && TakeMotion()) return;
            if (w.source) return;
        }
        now = Now();
    }
    // With no timer there is no tick to wait for.
    bool beforeTick = deadline != kNoDeadline && now < deadline;
    if (ours || XEventsQueued(m.d, QueuedAfterReading) > 0 || (!beforeTick && m.syncHeld)) {
        m.Deliver(beforeTick);
        m.HoldBackIfNotOurs();
        return;
    }
    int timeout = -1;
    if (deadline != kNoDeadline)
        timeout = deadline <= now ? 0 : int(std::min<uint64_t>(deadline - now, 60000));
    // Woken by the server or by the clock; only the server's wake needs the
    // connection read, which costs Xlib several system calls even when idle.
    Woken woke = PollServer(timeout, true);
    if (woke.motion && TakeMotion()) return;
    if (woke.server || QLength(m.d) > 0) {
        m.Deliver(deadline != kNoDeadline && Now() < deadline);
        m.HoldBackIfNotOurs();
    } else if (m.syncHeld) {
        m.Deliver();
    } else {
        m.Rewind();
    }
}

X11Backend::Woken X11Backend::PollServer(int timeout, bool server) {
    Impl& m = *impl_;
    std::vector<pollfd>& p = m.polled;
    p.clear();
    // A descriptor of -1 is left out by poll itself.
    p.push_back(pollfd{server ? ConnectionNumber(m.d) : -1, POLLIN, 0});
    p.push_back(pollfd{m.motion.Fd(), POLLIN, 0});
    timeout = waitSet().Prepare(&p, timeout);
    Woken w;
    if (poll(p.data(), nfds_t(p.size()), timeout) < 0) return w;
    w.server = (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    w.motion = (p[1].revents & POLLIN) != 0;
    w.source = waitSet().Dispatch(p);
    return w;
}

bool X11Backend::TakeMotion() {
    Impl& m = *impl_;
    if (!m.motion.Drain()) return false;
    // The core must know the desktop as it stands before a hook looks under
    // the pointer; the pointer is then read as a tick reads it.
    m.Deliver();
    m.HoldBackIfNotOurs();
    zp::input::PointerMoved(CursorPos(), DWORD(Now()));
    return true;
}

void X11Backend::WatchPointer(bool on) {
    if (on) {
        impl_->motion.Open(impl_->d);
    } else {
        impl_->motion.Close();
    }
}

void X11Backend::SetWakeFd(int fd, std::function<void()> onWake) {
    waitSet().Remove(&wake_);
    wake_.fd = fd;
    wake_.onWake = std::move(onWake);
    if (fd >= 0) waitSet().Add(&wake_);
}

void X11Backend::Publish() {
    Impl& m = *impl_;
    m.published = true;
    m.foregroundPushed = false;
    m.ownerOf.clear();
    m.owned.clear();
    m.unresolvedOwners.clear();
    for (auto& [x, c] : m.cache.clients) {
        c.hwnd = nullptr;
        m.cache.Touch(c);
    }
    m.cache.pendingDestroy.clear();
    m.Sync();
    m.SetWholeOrder(Core::Get());
}

void X11Backend::AwaitTaskbar(int ms) {
    Impl& m = *impl_;
    uint64_t end = Now() + uint64_t(std::max(0, ms));
    for (;;) {
        m.Drain();
        // Properties are read only when asked for; here, whether a panel
        // is on screen needs them.
        std::vector<XWindow> all;
        all.reserve(m.cache.clients.size());
        for (const auto& [x, c] : m.cache.clients) all.push_back(x);
        m.cache.Refresh(all);
        if (m.cache.TrayHolder() != 0) return;
        uint64_t now = Now();
        if (now >= end) return;
        XFlush(m.d);
        if (QLength(m.d) > 0) continue;
        // A signal's wake is left for the message loop to take: only stop.
        // The other sources are served: a message bus may bring the tray.
        std::vector<pollfd> p{{ConnectionNumber(m.d), POLLIN, 0}, {wake_.fd, POLLIN, 0}};
        bool watching = wake_.fd >= 0;
        if (watching) waitSet().Remove(&wake_);
        int timeout = waitSet().Prepare(&p, int(std::min<uint64_t>(end - now, 100)));
        int n = poll(p.data(), nfds_t(p.size()), timeout);
        if (watching) waitSet().Add(&wake_);
        if (n > 0 && watching && (p[1].revents & POLLIN)) return;
        if (n >= 0) waitSet().Dispatch(p);
    }
}

void X11Backend::ForeignTextWanted(Window& w) {
    Impl& m = *impl_;
    auto it = m.cache.clients.find(XWindow(w.backendId));
    if (it == m.cache.clients.end() || it->second.hwnd != w.handle) return;
    if (it->second.last.untitled) return;
    if (m.cache.RefreshTitle(it->second)) Core::Get().ForeignSetTitle(w.handle, it->second.title);
}

void X11Backend::UseSessionBus() {
    Impl& m = *impl_;
    if (m.sessionBus) return;
    m.sessionBus = bus::SessionBus::Open();
    if (!m.sessionBus) return;
    waitSet().Add(m.sessionBus.get());
    m.trayHost->UseBus(*m.sessionBus);
}

void X11Backend::ShowNotice(std::string_view summary, std::string_view body) {
    if (impl_->sessionBus) bus::ShowNotice(*impl_->sessionBus, summary, body);
}

bool X11Backend::ClaimDisplay() {
    Impl& m = *impl_;
    Atom running = m.conn.atom[kRunning];
    ++m.conn.stats.roundTrips;
    XWindow owner = XGetSelectionOwner(m.d, running);
    if (owner != 0 && owner != m.cache.mailbox) return false;
    XSetSelectionOwner(m.d, running, m.cache.mailbox, CurrentTime);
    XFlush(m.d);
    return true;
}

void X11Backend::AcceptFromPeers(std::vector<PeerRule> rules) {
    impl_->peerRules = std::move(rules);
}

void X11Backend::Pump() {
    impl_->published = true;
    if (impl_->presenter) impl_->presenter->Flush();
    impl_->Deliver();
}

POINT X11Backend::CursorPos() {
    return impl_->Pointer();
}

bool X11Backend::SetCursorPos(int x, int y) {
    Impl& m = *impl_;
    XWarpPointer(m.d, 0, m.root, 0, 0, 0, 0, x, y);
    XFlush(m.d);
    m.input.Warped(x, y);
    // The program knows where it put the pointer.
    m.pointerShown = true;
    m.shownAt = POINT{x, y};
    return true;
}

SHORT X11Backend::KeyState(int vk, bool async) {
    if (SHORT s = 0; !async && impl_->presenter && impl_->presenter->KeyState(vk, &s)) return s;
    // Both read the server's state as last known.
    return impl_->input.KeyState(vk);
}

SIZE X11Backend::ScreenSize() {
    return SIZE{impl_->cache.screenW, impl_->cache.screenH};
}

bool X11Backend::Activate(Window& w) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return false;
    // The request carries the latest server time we know: a manager may
    // refuse a request older than the focus it gave meanwhile. The motion
    // that led here was read as the tick began, by the wake's batch or by
    // the tick's first look, which leaves what it finds with Xlib, not yet
    // handled; what came since (the microseconds of the pointer query)
    // waits for the next batch rather than cost a read of the connection.
    // Handling events changes only our cache; the core hears of them after
    // the tick.
    // An activation armed before another client took a grab waits with
    // the rest of the tick: activating a window would close a menu open
    // in another (or leave it open on an inactive one).
    if (!w.own && m.Withheld()) return false;
    m.TakeHeld();
    m.conn.stats.lastActivationMs = Now();
    m.putBack = 0;
    // Some managers activate the owner itself while the keys still go to its
    // modal dialog; the dialog is what the user is to work in.
    return m.ActivateX(m.ModalFor(x));
}

bool X11Backend::ActivateKeepingPlace(Window& w) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return false;
    InPlace how = m.InPlaceNow();
    if (how == InPlace::No) return false;
    // As for Activate: nothing while another client's grab is open (the
    // caller's fallback to Activate is then refused as well).
    if (!w.own && m.Withheld()) return false;
    m.TakeHeld();
    m.conn.stats.lastActivationMs = Now();
    x = m.ModalFor(x);
    if (how == InPlace::Focus) {
        GiveFocus(m.conn, x, m.input.lastTime);
        ++m.conn.stats.activations;
        return true;
    }
    // Where it stood: below the window that was just above it.
    XWindow above = ClientAbove(m.conn, m.cache, m.cache.FrameOf(x));
    m.ActivateX(x);
    m.putBack = above != 0 ? x : 0;
    m.putBackBelow = above;
    m.putBackUntil = m.Now() + Impl::kPutBackMs;
    m.putBackTries = Impl::kPutBackTries;
    return true;
}

bool X11Backend::ShowForeign(Window& w, int cmd) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return false;
    switch (cmd) {
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            XIconifyWindow(m.d, x, m.conn.screen);
            XFlush(m.d);
            return true;
        case SW_HIDE:
            // Hiding another program's window would take it from its
            // taskbar as well; nothing the program does needs that.
            return true;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            XMapWindow(m.d, x);
            XFlush(m.d);
            return true;
        default:
            // Restore and show: the activation request de-iconifies too.
            if (m.Withheld()) return false;
            m.ActivateX(m.ModalFor(x));
            m.AwaitShown(x, kRestoreWaitMs);
            return true;
    }
}

bool X11Backend::PostForeign(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return false;
    if (m.cache.clients.at(x).peer) {
        SendPeerMessage(m.conn, PeerMessage{x, 0, msg, wParam, lParam, m.cache.mailbox});
        return true;
    }
    if (msg == WM_NCLBUTTONDOWN && wParam == HTCAPTION && m.cache.showsWindowMenu) {
        // A click on a minimised window's icon opens its system menu; the
        // nearest a manager offers is its window menu, asked for as GTK asks
        // (the manager chooses the device), at the window's corner once the
        // activation before it has restored the window.
        m.AwaitShown(x, kRestoreWaitMs);
        XWindow frame = m.cache.FrameOf(x);
        auto t = m.cache.tops.find(frame);
        long left = t == m.cache.tops.end() ? 0 : t->second.x + LONG(int16_t(LOWORD(lParam)));
        long top = t == m.cache.tops.end() ? 0 : t->second.y + LONG(int16_t(HIWORD(lParam)));
        m.conn.SendClientMessage(m.root, SubstructureRedirectMask | SubstructureNotifyMask, x,
                                 m.conn.atom[kGtkShowWindowMenu], {2, left, top, 0, 0});
        XFlush(m.d);
        return true;
    }
    if (msg == WM_SYSCOMMAND) {
        UINT command = UINT(wParam & 0xFFF0);
        if (command == SC_RESTORE) return ShowForeign(w, SW_RESTORE);
        if (command == SC_MINIMIZE) return ShowForeign(w, SW_MINIMIZE);
    }
    // No X counterpart: dropped, as by a window that ignores it.
    (void)lParam;
    return true;
}

LRESULT X11Backend::SendForeign(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl& m = *impl_;
    XWindow x = m.TargetOf(w);
    if (x == 0) return 0;
    if (!m.cache.clients.at(x).peer) {
        if (msg == WM_SYSCOMMAND &&
            ((wParam & 0xFFF0) == SC_RESTORE || (wParam & 0xFFF0) == SC_MINIMIZE))
            PostForeign(w, msg, wParam, lParam);
        return 0;
    }
    long serial = ++m.nextSerial;
    if (serial <= 0) serial = m.nextSerial = 1;
    SendPeerMessage(m.conn, PeerMessage{x, serial, msg, wParam, lParam, m.cache.mailbox});

    m.awaitedSerial = serial;
    m.replied = false;
    uint64_t deadline = Now() + kSendTimeoutMs;
    // Events that arrive meanwhile update the cache; the core hears of them
    // after this call, so the record `w` stays valid while we wait.
    while (!m.replied) {
        m.Drain();
        if (m.replied) break;
        uint64_t now = Now();
        if (now >= deadline) break;
        pollfd p{ConnectionNumber(m.d), POLLIN, 0};
        poll(&p, 1, int(deadline - now));
    }
    m.awaitedSerial = 0;
    return m.replied ? m.reply : 0;
}

std::vector<std::optional<LRESULT>> X11Backend::SendForeignToAll(
    const std::vector<Window*>& targets, UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl& m = *impl_;
    std::vector<std::optional<LRESULT>> answers(targets.size());
    m.awaitedMany.clear();
    m.manyLeft = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        XWindow x = targets[i] ? m.TargetOf(*targets[i]) : 0;
        if (x == 0) continue;
        if (!m.cache.clients.at(x).peer) {
            answers[i] = SendForeign(*targets[i], msg, wParam, lParam);
            continue;
        }
        long serial = ++m.nextSerial;
        if (serial <= 0) serial = m.nextSerial = 1;
        m.awaitedMany[serial] = &answers[i];
        ++m.manyLeft;
        SendPeerMessage(m.conn, PeerMessage{x, serial, msg, wParam, lParam, m.cache.mailbox});
    }
    uint64_t deadline = Now() + kSendTimeoutMs;
    while (m.manyLeft > 0) {
        m.Drain();
        if (m.manyLeft == 0) break;
        uint64_t now = Now();
        if (now >= deadline) break;
        pollfd p{ConnectionNumber(m.d), POLLIN, 0};
        poll(&p, 1, int(deadline - now));
    }
    m.awaitedMany.clear();
    m.manyLeft = 0;
    return answers;
}

void X11Backend::OwnCreated(Window& w) {
    Impl& m = *impl_;
    if (!w.TopLevel()) return;
    int width = std::max<LONG>(1, w.rect.right - w.rect.left);
    int height = std::max<LONG>(1, w.rect.bottom - w.rect.top);
    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(m.d, m.conn.screen);
    a.event_mask = StructureNotifyMask | PropertyChangeMask | ExposureMask | FocusChangeMask;
    XWindow x =
        XCreateWindow(m.d, m.root, w.rect.left, w.rect.top, unsigned(width), unsigned(height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    if (x == 0) return;
    m.ownByHandle[HandleValue(w.handle)] = std::make_unique<OwnedXWindow>(m.d, x);
    m.cache.ownByX[x] = w.handle;
    Core::Get().SetBackendId(w.handle, x);

    std::string instance = "zephine32";
    std::string cls = Cp932ToUtf8(w.cls);
    XClassHint hint;
    hint.res_name = instance.data();
    hint.res_class = cls.data();
    XSetClassHint(m.d, x, &hint);
    Atom protocols[] = {m.conn.atom[kWmDeleteWindow]};
    XSetWMProtocols(m.d, x, protocols, 1);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = w.rect.left;
    size.y = w.rect.top;
    size.width = width;
    size.height = height;
    XSetWMNormalHints(m.d, x, &size);
    long peer[2] = {kPeerProtocol, long(HandleValue(w.handle))};
    XChangeProperty(m.d, x, m.conn.atom[kPeer], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(peer), 2);
    long pid = long(getpid());
    XChangeProperty(m.d, x, m.conn.atom[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (w.owner != nullptr) {
        auto owner = m.ownByHandle.find(HandleValue(w.owner));
        if (owner != m.ownByHandle.end()) XSetTransientForHint(m.d, x, owner->second->id());
    }
    if (w.dialog != nullptr || (w.exStyle & WS_EX_DLGMODALFRAME)) {
        long type = long(m.conn.atom[kTypeDialog]);
        XChangeProperty(m.d, x, m.conn.atom[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (m.presenter) m.presenter->OwnCreated(w);
    OwnTextChanged(w);
    if (w.Visible()) OwnShown(w);
    XFlush(m.d);
    m.cache.dirty = true;
}

void X11Backend::OwnDestroyed(Window& w) {
    Impl& m = *impl_;
    auto it = m.ownByHandle.find(HandleValue(w.handle));
    if (it == m.ownByHandle.end()) return;
    if (m.presenter) m.presenter->OwnDestroyed(w);
    m.cache.ownByX.erase(it->second->id());
    m.ownByHandle.erase(it);
    XFlush(m.d);
    m.cache.dirty = true;
}

unsigned long X11Backend::OwnXWindow(HWND h) const {
    auto it = impl_->ownByHandle.find(HandleValue(h));
    return it == impl_->ownByHandle.end() ? 0 : it->second->id();
}

void X11Backend::OwnShown(Window& w) {
    Impl& m = *impl_;
    XWindow x = OwnXWindow(w.handle);
    if (x == 0) return;
    if (!w.Visible()) {
        XWithdrawWindow(m.d, x, m.conn.screen);
    } else if (w.Minimized()) {
        XMapWindow(m.d, x);
        XIconifyWindow(m.d, x, m.conn.screen);
    } else {
        XMapWindow(m.d, x);
    }
    if (m.presenter) m.presenter->OwnShown(w);
    XFlush(m.d);
}

void X11Backend::OwnMoved(Window& w) {
    Impl& m = *impl_;
    XWindow x = OwnXWindow(w.handle);
    if (x == 0) return;
    XMoveResizeWindow(m.d, x, w.rect.left, w.rect.top,
                      unsigned(std::max<LONG>(1, w.rect.right - w.rect.left)),
                      unsigned(std::max<LONG>(1, w.rect.bottom - w.rect.top)));
    XFlush(m.d);
}

void X11Backend::OwnTextChanged(Window& w) {
    Impl& m = *impl_;
    XWindow x = OwnXWindow(w.handle);
    if (x == 0) return;
    std::string utf8 = Cp932ToUtf8(w.title);
    XChangeProperty(m.d, x, m.conn.atom[kNetWmName], m.conn.atom[kUtf8String], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    // For managers that read only WM_NAME (twm): COMPOUND_TEXT where the
    // title is not Latin-1.
    SetWmName(m.d, x, utf8);
    XFlush(m.d);
}

void X11Backend::OwnRaised(Window& w) {
    Impl& m = *impl_;
    XWindow x = OwnXWindow(w.handle);
    if (x == 0) return;
    XRaiseWindow(m.d, m.cache.FrameOf(x));
    XFlush(m.d);
}

void X11Backend::Beep(UINT type) {
    (void)type;
    XBell(impl_->d, 0);
    XFlush(impl_->d);
}

bool X11Backend::Tray(DWORD message, const NOTIFYICONDATAA& data) {
    return impl_->trayHost ? impl_->trayHost->Tray(message, data) : true;
}

void X11Backend::OwnPainted(Window& w) {
    if (impl_->presenter) impl_->presenter->OwnPainted(w);
}

int X11Backend::FontDpi() {
    return impl_->fontDpi;
}

SIZE X11Backend::TextExtent(std::string_view face, int height, std::string_view cp932) {
    SIZE size{};
    if (impl_->presenter && impl_->presenter->TextExtent(face, height, cp932, &size)) return size;
    return Backend::TextExtent(face, height, cp932);
}

void X11Backend::DrawText(Surface& target, int x, int y, const RECT& clip, std::string_view face,
                          int height, std::string_view cp932, uint32_t rgb) {
    if (impl_->presenter &&
        impl_->presenter->DrawText(target, x, y, clip, face, height, cp932, rgb))
        return;
    Backend::DrawText(target, x, y, clip, face, height, cp932, rgb);
}

mci::Player& X11Backend::SoundPlayer() {
    if (!impl_->player) impl_->player = std::make_unique<mci::AlsaPlayer>();
    return *impl_->player;
}

Display* X11Backend::display() const {
    return impl_->d;
}

Stats& X11Backend::stats() {
    return impl_->conn.stats;
}

}  // namespace zp::x11
