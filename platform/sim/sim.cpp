// The simulated desktop: a backend that keeps the outside world in memory.
#include "platform/sim/sim.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <stdexcept>

#include "platform/core/input.h"
#include "platform/mci/device.h"
#include "platform/mci/player.h"
#include "platform/registry/registry.h"

namespace sim {

namespace {

// Null exactly while no Desktop is alive. The constructor sets it only after SetUp has succeeded,
// so a set-up that throws leaves it null, and the destructor clears it after TearDown. Reset does
// not touch it, because the object stays the same and only its Impl is replaced.
Desktop* current = nullptr;

// Makes no sound. Each Play becomes an event in the desktop's own log, held by reference, so that
// log must outlive the player; a Stop leaves no trace.
class RecordingPlayer : public zp::mci::Player {
  public:
    explicit RecordingPlayer(std::vector<Event>& log) : log_(log) {}
    bool Play(std::shared_ptr<const zp::mci::Sound> sound) override {
        Event e{Event::Play};
        e.text = sound ? sound->path : "";
        log_.push_back(e);
        return true;
    }
    void Stop() override {}

  private:
    std::vector<Event>& log_;
};

// A step with an empty action is taken as a clock advance, so Then given an empty function acts as
// an advance of 0 ms.
struct Step {
    std::function<void()> action;  // null: a clock advance
    uint64_t ms = 0;
};

// The layout of GetKeyState: the high bit says down, the low bit says toggled. Down and toggled
// gives 0x8001, which is negative as a SHORT, so callers may test for down with < 0.
SHORT Compose(bool down, bool toggled) {
    return SHORT((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

}  // namespace

// The core holds a raw pointer to this object from SetUp until TearDown, and player holds a
// reference to log. It must therefore stay at one address, and the core must be given another
// backend before it is destroyed.
struct Desktop::Impl : zp::Backend {
    Options options;
    // Virtual milliseconds, moved only by Wait and Advance. Messages carry just the low 32 bits,
    // as the DWORD time of a MSG does.
    uint64_t now = 0;
    POINT cursor{0, 0};
    std::map<int, SHORT> threadKeys, asyncKeys;
    std::vector<Event> log;
    std::deque<Step> script;
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> onSend;
    // Bound to the log declared above it; keep that order, so that the log exists before the
    // player and is destroyed after it.
    RecordingPlayer player{log};
    std::string configDir;
    std::string savedXdg;
    bool hadXdg = false;

    zp::Core& core() { return zp::Core::Get(); }

    // --- Backend ---
    uint64_t Now() override { return now; }

    // Takes at most one script step per call and then returns, so that the caller can look at its
    // queue and timers before the next step is used.
    void Wait(uint64_t deadline) override {
        // Real descriptors a test added are looked at, never waited for:
        // the clock here is the script's.
        if (waitSet().PollAndDispatch(0)) return;
        // Only the script can move this clock or bring input from here, so waiting on would hang
        // the test; the throw ends it with a reason.
        if (script.empty())
            throw std::runtime_error(
                "simulated desktop: a message loop is waiting for input and the test scripted "
                "nothing more (add Then/ThenAdvance steps)");
        Step& s = script.front();
        if (s.action) {
            // Moved out and popped before it runs, because the action may add steps or enter a
            // message loop of its own that comes back to Wait. That inner loop must find the next
            // step, not this one again. After the pop, s no longer refers to anything.
            auto action = std::move(s.action);
            script.pop_front();
            action();
            return;
        }
        // A clock advance stops at each timer that falls due inside it, so
        // every tick is delivered on its own.
        if (deadline != zp::kNoDeadline && deadline <= now + s.ms) {
            uint64_t step = deadline > now ? deadline - now : 0;
            // With now at 100, a step of 50 ms and a deadline of 120, 20 ms are used: the clock
            // stands at 120 and the step stays in front with 30 ms left. A deadline of exactly 150
            // uses the step up, and it is popped.
            s.ms -= step;
            now = deadline;
            if (s.ms == 0) script.pop_front();
            return;
        }
        now += s.ms;
        script.pop_front();
    }

    POINT CursorPos() override { return cursor; }
    bool SetCursorPos(int x, int y) override {
        // The cursor is kept on the screen while the event records what was asked for. On a 1024
        // by 768 screen, (2000, -5) puts the cursor at (1023, 0) and logs 2000 and -5. Both screen
        // sizes must be at least 1 for clamp to have a valid range.
        cursor =
            POINT{std::clamp(x, 0, options.screenW - 1), std::clamp(y, 0, options.screenH - 1)};
        Event e{Event::CursorSet};
        e.x = x;
        e.y = y;
        log.push_back(e);
        return true;
    }
    // A key no test has set reads as 0, up and untoggled. The two maps are separate so that a test
    // can make the thread's view of a key differ from the asynchronous one.
    SHORT KeyState(int vk, bool async) override {
        auto& m = async ? asyncKeys : threadKeys;
        auto it = m.find(vk);
        return it == m.end() ? 0 : it->second;
    }
    SIZE ScreenSize() override { return SIZE{options.screenW, options.screenH}; }

    // Logged before the core is touched, so whatever is logged during the core calls comes after
    // it. The event's a stays 0 here, which tells it from an activation in place.
    bool Activate(zp::Window& w) override {
        Event e{Event::Foreground};
        e.hwnd = w.handle;
        log.push_back(e);
        core().Raise(w.handle);
        core().SetForeground(w.handle);
        return true;
    }
    // As Windows' own tracking without raising: active, and left where it is.
    bool ActivateKeepingPlace(zp::Window& w) override {
        // Refuses before logging or changing anything, so the log shows no activation that did not
        // happen.
        if (!options.activatesInPlace) return false;
        Event e{Event::Foreground};
        e.hwnd = w.handle;
        e.a = 1;
        log.push_back(e);
        core().SetForeground(w.handle);
        return true;
    }
    bool ShowForeign(zp::Window& w, int cmd) override {
        Event e{Event::Show};
        e.hwnd = w.handle;
        e.a = uint32_t(cmd);
        log.push_back(e);
        HWND h = w.handle;
        // Hiding returns from inside the switch, since the code after it sets WS_VISIBLE. Commands
        // without a case, SW_SHOW among them, only make the window visible. None of them calls
        // Raise or SetForeground.
        switch (cmd) {
            case SW_HIDE:
                core().ForeignSetStyle(h, w.style & ~WS_VISIBLE, w.exStyle);
                return true;
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
            case SW_SHOWMINNOACTIVE:
                core().ForeignSetMinimized(h, true);
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                core().ForeignSetMinimized(h, false);
                break;
            default:
                break;
        }
        // Looked up again by handle, so that the style passed on includes what the minimise call
        // may have changed, and a window that is gone is left alone. This now is the window and
        // hides the clock of the same name.
        if (zp::Window* now = core().Find(h))
            core().ForeignSetStyle(h, now->style | WS_VISIBLE, now->exStyle);
        return true;
    }
    void LogMessage(Event::Kind kind, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        Event e{kind};
        e.hwnd = h;
        e.msg = msg;
        e.wParam = wp;
        e.lParam = lp;
        log.push_back(e);
    }
    bool PostForeign(zp::Window& w, UINT msg, WPARAM wp, LPARAM lp) override {
        LogMessage(Event::Posted, w.handle, msg, wp, lp);
        return true;
    }
    LRESULT SendForeign(zp::Window& w, UINT msg, WPARAM wp, LPARAM lp) override {
        LogMessage(Event::Sent, w.handle, msg, wp, lp);
        // The handler set with OnSend gives the answer, after the message is already in the log;
        // without one the answer is 0.
        return onSend ? onSend(w.handle, msg, wp, lp) : 0;
    }
    void Beep(UINT type) override {
        Event e{Event::Beep};
        e.a = type;
        log.push_back(e);
    }
    bool Tray(DWORD message, const NOTIFYICONDATAA& data) override {
        Event e{Event::Tray};
        e.a = message;
        e.hwnd = data.hWnd;
        e.icon = data.hIcon;
        // The tip may fill its array with no terminating zero, so its length is bounded by the
        // array.
        e.text = std::string(data.szTip, strnlen(data.szTip, sizeof data.szTip));
        log.push_back(e);
        return true;
    }
    void NoteMci(std::string_view command, MCIERROR result) override {
        Event e{Event::Mci};
        e.text = std::string(command);
        e.a = result;
        log.push_back(e);
    }
    void NoteMessageBox(std::string_view text, std::string_view caption, UINT type) override {
        Event e{Event::MessageBox};
        e.text = std::string(text);
        e.caption = std::string(caption);
        e.a = type;
        log.push_back(e);
    }
    zp::mci::Player& SoundPlayer() override { return player; }

    // --- input helpers ---
    void PostInput(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        // Stamped with the virtual clock and the simulated cursor at the moment of posting, not of
        // delivery.
        core().Post(MSG{h, msg, wp, lp, DWORD(now), cursor});
    }
};

Desktop::Desktop(Options options) : impl_(std::make_unique<Impl>()) {
    // Checked before SetUp, which would otherwise redirect the environment and the core away from
    // the Desktop that is alive.
    if (current) throw std::logic_error("simulated desktop: only one Desktop may live at a time");
    SetUp(options);
    current = this;
}

void Desktop::SetUp(Options options) {
    impl_->options = options;
    // mkdtemp writes the final name over the X's, so this must be a writable array. It comes first
    // because a failure here leaves the environment, the store and the core as they were.
    char tmpl[] = "/tmp/zephine32-sim-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("simulated desktop: cannot make a private directory");
    impl_->configDir = tmpl;
    // hadXdg keeps a variable that was set but empty apart from one that was not set, so TearDown
    // can put back either.
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) {
        impl_->hadXdg = true;
        impl_->savedXdg = x;
    }
    setenv("XDG_CONFIG_HOME", impl_->configDir.c_str(), 1);
    // A store left open would still be the one under the previous directory; closing it after the
    // variable has changed makes the next use look for its place anew.
    zp::reg::CloseStore();
    zp::reg::RefuseCreates(false);
    // The sound device lives as long as the process; each desktop starts
    // with nothing open on it.
    zp::mci::ResetSystemDevice();
    zp::Core::Get().Reset(impl_.get());
}

// Undoes SetUp. The core lets go of the Impl before the caller destroys it, and the store is
// closed before its directory is deleted.
void Desktop::TearDown() {
    zp::mci::ResetSystemDevice();
    zp::Core::Get().Reset(nullptr);
    zp::reg::CloseStore();
    zp::reg::RefuseCreates(false);
    if (impl_->hadXdg)
        setenv("XDG_CONFIG_HOME", impl_->savedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // With an error code, a directory that cannot be deleted is ignored rather than thrown, which
    // matters because the destructor runs this.
    std::error_code ec;
    std::filesystem::remove_all(impl_->configDir, ec);
}

Desktop::~Desktop() {
    TearDown();
    current = nullptr;
}

// TearDown needs the old Impl for the saved environment and the directory, so it runs before the
// replacement. Script steps, the OnSend handler and the log go with the old Impl, and so does any
// reference obtained from Log().
void Desktop::Reset(Options options) {
    TearDown();
    impl_ = std::make_unique<Impl>();
    SetUp(options);
}

Desktop& Desktop::Current() {
    if (!current) throw std::logic_error("simulated desktop: no Desktop is alive");
    return *current;
}

std::string Desktop::ConfigDir() const {
    // SetUp itself makes only the parent directory, so this one need not exist until the program
    // stores something.
    return impl_->configDir + "/zephine32";
}

HWND Desktop::Add(const WindowSpec& desc) {
    zp::ForeignSpec f;
    f.cls = desc.cls;
    f.app = desc.app;
    f.title = desc.title;
    f.style = desc.style;
    f.exStyle = desc.exStyle;
    f.rect = desc.rect;
    f.parent = desc.parent;
    f.owner = desc.owner;
    f.id = desc.id;
    HWND h = zp::Core::Get().ForeignCreate(f);
    if (!h) throw std::logic_error("simulated desktop: window not created");
    return h;
}

// Stops the test on a stale or wrong handle instead of letting the call pass unnoticed. Raise,
// Lower, PlaceBelow and SetForeground do not go through it.
static zp::Window& Existing(HWND w) {
    zp::Window* win = zp::Core::Get().Find(w);
    if (!win) throw std::logic_error("simulated desktop: no such window");
    return *win;
}

void Desktop::Close(HWND w) {
    Existing(w);
    zp::Core::Get().ForeignDestroy(w);
}
void Desktop::Move(HWND w, RECT r) {
    Existing(w);
    zp::Core::Get().ForeignSetRect(w, r);
}
void Desktop::SetTitle(HWND w, const std::string& title) {
    Existing(w);
    zp::Core::Get().ForeignSetTitle(w, title);
}
void Desktop::SetStyle(HWND w, DWORD style) {
    zp::Window& win = Existing(w);
    // The core sets both style words at once, so the current extended style is passed back to keep
    // it; SetExStyle does the reverse.
    zp::Core::Get().ForeignSetStyle(w, style, win.exStyle);
}
void Desktop::SetExStyle(HWND w, DWORD exStyle) {
    zp::Window& win = Existing(w);
    zp::Core::Get().ForeignSetStyle(w, win.style, exStyle);
}
void Desktop::Minimize(HWND w, bool minimized) {
    Existing(w);
    zp::Core::Get().ForeignSetMinimized(w, minimized);
}
void Desktop::Raise(HWND w) {
    zp::Core::Get().Raise(w);
}
void Desktop::Lower(HWND w) {
    zp::Core::Get().Lower(w);
}
void Desktop::PlaceBelow(HWND w, HWND above) {
    zp::Core::Get().PlaceBelow(w, above);
}
void Desktop::SetForeground(HWND w) {
    zp::Core& c = zp::Core::Get();
    // The program's own windows are activated through the input module; other programs' windows,
    // and handles the core does not know, go straight to the core.
    if (zp::Window* win = c.Find(w); win && win->own)
        zp::input::Activated(w);
    else
        c.SetForeground(w);
}
void Desktop::OnSend(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> handler) {
    impl_->onSend = std::move(handler);
}

// Unlike the program's SetCursorPos, this neither clamps the point nor logs an event, since the
// log holds what the program did and this is the user.
void Desktop::SetCursor(int x, int y) {
    impl_->cursor = POINT{x, y};
    zp::input::PointerMoved(impl_->cursor, DWORD(impl_->now));
}
POINT Desktop::Cursor() const {
    return impl_->cursor;
}
// Each call replaces the whole state of the key. To release a key whose toggle stays on, pass
// toggled as true again, as it defaults to false.
void Desktop::SetKey(int vk, bool down, bool toggled) {
    SetThreadKey(vk, down, toggled);
    SetAsyncKey(vk, down, toggled);
}
void Desktop::SetThreadKey(int vk, bool down, bool toggled) {
    impl_->threadKeys[vk] = Compose(down, toggled);
}
void Desktop::SetAsyncKey(int vk, bool down, bool toggled) {
    impl_->asyncKeys[vk] = Compose(down, toggled);
}

// A press and release at a client point of w, as the mouse makes them at
// the top-level window there; a double-click is two such pairs at once.
static void PressAt(Desktop::Impl& impl, HWND w, POINT p, bool twice) {
    HWND top = zp::TopLevelOf(w);
    if (!top) return;
    impl.cursor = p;
    // Read once, so both pairs of a double-click carry the same time and point. p is in screen
    // coordinates here, and with no top-level window nothing happens, not even to the cursor.
    DWORD t = DWORD(impl.now);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        zp::input::Press(top, p, zp::input::Button::Left, true, MK_LBUTTON, t);
        zp::input::Press(top, p, zp::input::Button::Left, false, 0, t);
    }
}

static POINT ScreenPoint(HWND w, int cx, int cy) {
    POINT p{cx, cy};
    ClientToScreen(w, &p);
    return p;
}

void Desktop::Click(HWND w, int cx, int cy) {
    PressAt(*impl_, w, ScreenPoint(w, cx, cy), false);
}

void Desktop::DoubleClick(HWND w, int cx, int cy) {
    PressAt(*impl_, w, ScreenPoint(w, cx, cy), true);
}

void Desktop::RightClickCaption(HWND w) {
    zp::Window& win = Existing(w);
    // A point inside the title bar, clear of its left end: for a window at (100, 50) it is (130,
    // 58). The press goes to w itself without a search for its top-level window, so w must be one.
    POINT p{win.rect.left + 30, win.rect.top + 8};
    impl_->cursor = p;
    DWORD t = DWORD(impl_->now);
    zp::input::Press(w, p, zp::input::Button::Right, true, MK_RBUTTON, t);
    zp::input::Press(w, p, zp::input::Button::Right, false, 0, t);
}

void Desktop::CloseBox(HWND w) {
    zp::Window& win = Existing(w);
    // Aims at the close box by distance from the top right corner: right 300 and top 50 give (290,
    // 58). The offsets must agree with where the core places the box.
    PressAt(*impl_, w, POINT{win.rect.right - 10, win.rect.top + 8}, false);
}

// A control of a dialog the test means to work, or the test stops.
static HWND ControlOf(HWND dlg, int id, const char* what) {
    HWND ctl = GetDlgItem(dlg, id);
    if (!ctl)
        throw std::logic_error(std::string("simulated desktop: the dialog has no ") + what + " " +
                               std::to_string(id));
    return ctl;
}

static void PressMiddle(Desktop::Impl& impl, HWND ctl, bool twice) {
    RECT r;
    GetClientRect(ctl, &r);
    // A client rectangle starts at (0, 0), so right and bottom are its size: a control of 75 by 23
    // is pressed at (37, 11).
    PressAt(impl, ctl, ScreenPoint(ctl, int(r.right / 2), int(r.bottom / 2)), twice);
}

void Desktop::ClickControl(HWND dlg, int id) {
    PressMiddle(*impl_, ControlOf(dlg, id, "control"), false);
}

void Desktop::DoubleClickControl(HWND dlg, int id) {
    PressMiddle(*impl_, ControlOf(dlg, id, "control"), true);
}

void Desktop::ClickListItem(HWND dlg, int listId, int index, bool doubleClick) {
    HWND list = ControlOf(dlg, listId, "list");
    int top = int(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    int rows = index - top;
    // An error or a height of 0 would give a meaningless row position, so the height is at least
    // 1.
    int ih = std::max(1, int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)));
    RECT r;
    GetClientRect(list, &r);
    // The middle of the row, counted from the first one showing. Item 5 with item 3 on top and
    // rows of 16 gives 2 * 16 + 8 = 40, which needs a client height of at least 41. A row cut off
    // at the bottom still counts while its middle shows.
    int y = rows * ih + ih / 2;
    if (rows < 0 || y >= r.bottom)
        throw std::logic_error("simulated desktop: list item not in view");
    if (doubleClick)
        DoubleClick(list, 4, y);
    else
        Click(list, 4, y);
}

// Posted to w whether or not it has the focus. The lParam holds a repeat count of 1, and the
// release also sets bits 30 and 31, for a key that was down and is now going up. The key state
// maps are not changed; a program that asks for the state needs SetKey as well.
void Desktop::Key(HWND w, int vk) {
    impl_->PostInput(w, WM_KEYDOWN, WPARAM(vk), 0x00000001);
    impl_->PostInput(w, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001));
}

void Desktop::Key(int vk) {
    if (HWND to = zp::input::KeyTarget(nullptr)) Key(to, vk);
}

void Desktop::AltKey(int vk) {
    HWND to = zp::input::KeyTarget(nullptr);
    if (!to) return;
    // Bit 29 marks Alt as held, in the press and the release alike. No message is sent for the Alt
    // key itself.
    impl_->PostInput(to, WM_SYSKEYDOWN, WPARAM(vk), 0x20000001);
    impl_->PostInput(to, WM_SYSKEYUP, WPARAM(vk), LPARAM(0xE0000001));
}

void Desktop::Type(const std::string& text) {
    HWND to = zp::input::KeyTarget(nullptr);
    if (!to) return;
    // Read as unsigned, so that a byte above 0x7F is not sign-extended in the WPARAM. A
    // double-byte character arrives as two messages: 0x82 0xA0 gives WM_CHAR 0x82, then 0xA0.
    for (unsigned char ch : text) impl_->PostInput(to, WM_CHAR, WPARAM(ch), 1);
}

void Desktop::TrayMouse(UINT mouseMessage) {
    zp::Core& c = zp::Core::Get();
    if (c.trayIcons.empty()) throw std::logic_error("simulated desktop: no tray icon is shown");
    // Only the first icon is served. One registered without NIF_MESSAGE has no callback, so
    // nothing is posted for it.
    const NOTIFYICONDATAA& d = c.trayIcons.front().data;
    if (d.uFlags & NIF_MESSAGE)
        impl_->PostInput(d.hWnd, d.uCallbackMessage, WPARAM(d.uID), LPARAM(mouseMessage));
}

uint64_t Desktop::Now() const {
    return impl_->now;
}

void Desktop::Advance(uint64_t ms) {
    zp::Core& c = zp::Core::Get();
    uint64_t target = impl_->now + ms;
    // The thread looks at its queue before the clock moves, as a loop would
    // right after the input: a hook hears of the pointer's move at once.
    zp::input::RunMouseHooks();
    for (;;) {
        // Asked afresh each round, because a tick may set or kill timers. With ticks due at 100
        // and 200, Advance(250) from 0 delivers each at its own time and then leaves the clock at
        // 250. A timer due exactly at the target still fires.
        uint64_t due = c.NextTimerDue();
        if (due == zp::kNoDeadline || due > target) break;
        // An overdue timer is delivered at the present time; the clock is not turned back to meet
        // it. Only WM_TIMER is taken below, so other messages stay queued for the program's own
        // loop.
        impl_->now = std::max(impl_->now, due);
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&m);
    }
    impl_->now = target;
}

void Desktop::Then(std::function<void()> step) {
    impl_->script.push_back(Step{std::move(step), 0});
}
void Desktop::ThenAdvance(uint64_t ms) {
    impl_->script.push_back(Step{nullptr, ms});
}
size_t Desktop::PendingSteps() const {
    return impl_->script.size();
}

HWND Desktop::ActiveDialog() const {
    zp::Core& c = zp::Core::Get();
    for (HWND h : c.ZOrder()) {
        zp::Window* w = c.Find(h);
        // #32770 is the class name Windows gives to dialogs. The first match is the answer because
        // the z-order is walked from the top.
        if (w && w->own && w->cls == "#32770" && w->Visible()) return h;
    }
    return nullptr;
}

// The live log, which grows as the program acts: references to its elements do not survive new
// events. The overload taking a kind returns a copy.
const std::vector<Event>& Desktop::Log() const {
    return impl_->log;
}
std::vector<Event> Desktop::Log(Event::Kind kind) const {
    std::vector<Event> out;
    for (const Event& e : impl_->log)
        if (e.kind == kind) out.push_back(e);
    return out;
}
void Desktop::ClearLog() {
    impl_->log.clear();
}

std::vector<std::string> Desktop::Plays() const {
    std::vector<std::string> out;
    for (const Event& e : impl_->log)
        if (e.kind == Event::Play) out.push_back(e.text);
    return out;
}

// Points into the core's own list, so copy what must outlast a change to the tray icons.
const NOTIFYICONDATAA* Desktop::TrayIcon() const {
    zp::Core& c = zp::Core::Get();
    return c.trayIcons.empty() ? nullptr : &c.trayIcons.front().data;
}

}  // namespace sim
