/*
 * Drives the X session for the table's runner by handing nearly every call to one xt::Session,
 * which lives as long as the desk. Fixture windows are commanded by name through tab-separated
 * text, while requests to the window manager and fake input go straight through Xlib and XTest on
 * the session's display. Most of these calls return before the manager has acted, so callers poll
 * Viewable, Active, Released or StackingPlaces for the effect.
 */
#include "tests/behaviour/x11_desk.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <map>

#include "tests/support/session.h"

namespace bt {

XDesk::XDesk(const std::string& wm) : s_(std::make_unique<xt::Session>(wm)) {}
// Defined here, not in the header, because the unique_ptr can only delete a Session whose full
// type is known.
XDesk::~XDesk() = default;

bool XDesk::ok() const {
    return s_->ok();
}
std::string XDesk::error() const {
    return s_->error();
}

bool XDesk::Restart(const Settings& s, Pt park) {
    s_->program().Stop();
    // The list is replaced as a whole: a shorter list must not keep the
    // tail of the one before.
    xt::Child wipe = xt::Child::Start(
        {ZP_REG_PATH, "delete", "HKCU\\Software\\Velmora\\Zephine32\\Appr", "/f"}, s_->Env(), true);
    // Waited for, so that a late deletion cannot take away the settings written below.
    wipe.WaitExit(xt::kGiveUpMs);
    auto flag = [](bool on) { return std::string(on ? "True" : "False"); };
    xt::Settings out;
    out.numbers = {
        {"timer", s.timer},          {"EsSize", s.EsSize},           {"chientime", s.chientime},
        {"IconMode", s.IconMode},    {"MouseRunPos", s.MouseRunPos}, {"StopMode", s.StopMode},
        {"sokuji", s.sokuji ? 1 : 0}};
    // Flags are stored as the words True and False, but sokuji goes among the numbers as 1 or 0.
    // The three flags fixed to False have no field in the table's Settings.
    out.texts = {{"chienflag", flag(s.chienflag)},
                 {"MouseRun", flag(s.MouseRun)},
                 {"taskbarflag", flag(s.taskbarflag)},
                 {"MDIActivate", flag(s.MDIActivate)},
                 {"startbuttonflag", flag(s.startbuttonflag)},
                 {"programmenuflag", flag(false)},
                 {"waveflag", flag(false)},
                 {"beep", flag(false)},
                 {"TaskM", s.TaskM}};
    out.excluded = s.excluded;
    if (!s_->WriteSettings(out)) return false;
    // Moved while no program runs, so the new one does not see the pointer travel from the last
    // row's place.
    MovePointer(park);
    return s_->StartProgram();
}

std::string XDesk::ProgramOutput() {
    return s_->program().ReadAll(100);
}

::Window XDesk::Open(const std::string& name, const std::vector<std::string>& fields) {
    return s_->Open(name, fields);
}
bool XDesk::Close(const std::string& name) {
    return s_->Fixture("close\t" + name) == "ok";
}
bool XDesk::Released(const std::vector<::Window>& ws) {
    // An empty list counts as released, which is the case when the next row keeps every window.
    for (::Window w : ws)
        if (s_->Managed(w)) return false;
    return true;
}
bool XDesk::Raise(const std::string& name) {
    return s_->Fixture("raise\t" + name) == "ok";
}
bool XDesk::Grab(const std::string& name) {
    return s_->Fixture("grab\t" + name) == "ok";
}
bool XDesk::Iconify(const std::string& name) {
    return s_->Fixture("iconify\t" + name) == "ok";
}
bool XDesk::Retitle(const std::string& name, const std::string& title) {
    return s_->Fixture("title\t" + name + "\t" + title) == "ok";
}

void XDesk::Withdraw(::Window w) {
    Display* d = s_->x();
    XWithdrawWindow(d, w, DefaultScreen(d));
    XSync(d, False);
}

namespace {

void SendToRoot(Display* d, ::Window w, const char* type, long l0, long l1, long l2) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, type, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = 2;  // as a pager asks
    // These masks deliver the event to whoever manages the root's children, that is, the window
    // manager. XSync only shows that the server has taken it.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    XSync(d, False);
}

}  // namespace

void XDesk::KeepAbove(::Window w) {
    Display* d = s_->x();
    // 1 asks to add the state, and the last 0 means no second state.
    SendToRoot(d, w, "_NET_WM_STATE", 1, long(XInternAtom(d, "_NET_WM_STATE_ABOVE", False)), 0);
}

void XDesk::Activate(::Window w) {
    // In this message the pager mark is the first value, 2; then come the time and the requester's
    // own active window, here none.
    SendToRoot(s_->x(), w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
}

bool XDesk::FrameRect(::Window w, Box* box) {
    // When the frame is not viewable, box is left untouched.
    return s_->FrameViewable(w) && s_->FrameRect(w, box);
}

bool XDesk::Viewable(::Window w) {
    return s_->FrameViewable(w);
}

std::vector<int> XDesk::StackingPlaces(const std::vector<::Window>& ws) {
    Display* d = s_->x();
    std::vector<int> places(ws.size(), -1);
    ::Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    // On failure every place stays -1, which a caller checking the order must take as not in
    // order.
    if (!XQueryTree(d, DefaultRootWindow(d), &r, &parent, &kids, &n)) return places;
    std::map<::Window, int> at;
    // XQueryTree lists children bottom to top, so a higher index is nearer the front: with
    // children A, B, C, asking for C and A gives 2 and 0.
    for (unsigned i = 0; i < n; ++i) at[kids[i]] = int(i);
    if (kids) XFree(kids);
    for (size_t i = 0; i < ws.size(); ++i) {
        auto it = at.find(s_->TopOf(ws[i]));
        if (it != at.end()) places[i] = it->second;
    }
    return places;
}

void XDesk::MovePointer(Pt p) {
    s_->MovePointer(p.x, p.y);
}

Pt XDesk::Pointer() {
    Display* d = s_->x();
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    return Pt{x, y};
}

void XDesk::Button(bool down) {
    // The last argument is a delay, so CurrentTime, being 0, means at once.
    XTestFakeButtonEvent(s_->x(), 1, down ? True : False, CurrentTime);
    XSync(s_->x(), False);
}

void XDesk::CapsLock(bool down) {
    Display* d = s_->x();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Caps_Lock), down ? True : False, CurrentTime);
    XSync(d, False);
}

::Window XDesk::Active() {
    return s_->Active();
}

bool XDesk::Ctl(const std::string& verb) {
    std::string out;
    return s_->Ctl(verb, &out) == 0;
}

bool XDesk::WaitTicks(int n, const std::function<void()>& meanwhile) {
    return s_->WaitTicks(n, kGiveUpMs, meanwhile);
}

bool XDesk::WaitFocusSettled(int ticks) {
    return s_->WaitFocusSettled(ticks);
}

bool XDesk::ClearsActiveOnRootClick() const {
    // Without a known manager the answer is false, and the runner then skips rows that need the
    // desktop clicked bare.
    return s_->manager() && s_->manager()->clearsActiveOnRootClick;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    return xt::PollUntil(done, ms);
}

}  // namespace bt
