// A private X desktop for every test that needs a real one: Xvfb on a display
// it picks itself, with its own cookie; one of the window managers in
// Managers(), started with a throw-away HOME and config and waited for until
// it manages windows (and its tray, if it has one, is up); our fixture client;
// real applications; and the real zephine32 with a private registry. Every
// process is started here and stopped by its PID; every wait polls against a
// deadline, or counts the program's ticks. Input is synthetic: XTest motion as
// a device makes it, or a warp as scripts and keyboard pointer tools do.
#ifndef ZEPHINE32_TESTS_SUPPORT_SESSION_H
#define ZEPHINE32_TESTS_SUPPORT_SESSION_H

#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/box.h"
#include "tests/support/managers.h"
#include "tests/support/process.h"

namespace xt {

using support::Box;

struct Settings {
    std::map<std::string, long> numbers;       // REG_DWORD values of CFG
    std::map<std::string, std::string> texts;  // REG_SZ values of CFG ("True", a title...)
    std::vector<std::string> excluded;         // ApprA... in order, UTF-8
};

class Session {
  public:
    // wm: a name from Managers(), or "" for none.
    explicit Session(const std::string& wm);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& wm() const { return wm_; }
    const Manager* manager() const { return manager_; }
    Display* x() const { return x_; }
    std::vector<std::string> Env() const;
    const std::string& dir() const { return dir_; }
    const std::string& display() const { return display_; }

    // The fixture client, started on first use: "open NAME field=value..."
    // and the rest; returns its answer line.
    std::string Fixture(const std::string& command);
    // Opens a window through the fixture and waits until the manager lists
    // it; its X id, or 0.
    ::Window Open(const std::string& name, const std::vector<std::string>& fields);
    // Starts a real application (argv[0] a path; it runs with Env() and a
    // session bus) and waits until a client window whose title or WM_CLASS
    // contains `title` is listed by the manager; that window, or 0. The
    // process is stopped with the session.
    ::Window StartApp(const std::vector<std::string>& argv, const std::string& title,
                      int ms = 15000);
    // The session bus, started on first use (StartApp starts it too); a
    // program started after it is given its address in Env().
    bool StartBus();
    // A client listed by the manager whose title or WM_CLASS contains
    // `title`, or 0.
    ::Window FindClient(const std::string& title);

    // Writes the program's settings into this session's registry with
    // zephine32-reg; false (and a message) when a value could not be stored.
    bool WriteSettings(const Settings& s);
    // Puts a .reg file's values into the registry (zephine32-reg import).
    bool Import(const std::string& regFile);
    // A value read back with zephine32-reg under HKCU\Software\Velmora\Zephine32.
    std::string Query(const std::string& subkey, const std::string& name);

    enum class Ready { Answers, TrayIcon, Banner };
    // Starts zephine32 (this build's, or the one at `path`) and waits until
    // it answers CM_IDENTIFY, its tray icon is docked, or its banner shows;
    // on failure error() says how far it got.
    bool StartProgram(Ready ready = Ready::Answers, const std::string& path = ZP_ZEPHINE32_PATH);
    Child& program() { return program_; }
    // The ticks the program has run since it started (told by the program
    // through ZP_TEST_TICKS), or -1 before it has said.
    long Ticks();
    // What else the program tells there, as of its last tick: activations
    // asked of the manager, those withheld while another client held a
    // grab, and pointer moves not shown to it for one. For a failure's
    // message: which side let a move come to nothing.
    struct Counts {
        long ticks = -1, activations = -1, withheld = -1, hidden = -1;
    };
    Counts ProgramCounts();
    // Waits until the program has run `n` more ticks than now, or `ms`
    // pass; the limit is one only a fault reaches. A check that nothing
    // happened after a move waits for two: the first reads the move, and
    // the second sees what the first began.
    bool WaitTicks(int n, int ms = kGiveUpMs, const std::function<void()>& meanwhile = nullptr);
    // True when `client` has not become active by the end of `ticks` more
    // ticks of the program; looks throughout.
    bool StaysInactiveFor(::Window client, int ticks = 2);
    // True when `holds` is true whenever it is asked through `ticks` more
    // ticks of the program (and they come).
    bool HoldsFor(const std::function<bool()>& holds, int ticks = 2);
    // Ends the X server under everyone's feet; the session is then of no
    // use to the next test.
    void StopServer();
    // Puts the desktop back as a test found it: no program, no fixture
    // windows, no applications, an empty registry, no button held. False
    // when it cannot be (the server or the manager is gone, or a window
    // stays), and the session is then not to be handed on.
    bool Tidy();
    // Whether a test left it fit for the next one.
    bool Reusable();
    // Stops the window manager and starts a new one of the same kind.
    bool RestartManager();
    // The window manager's process, for a test that stops it a while.
    pid_t ManagerPid() const { return wmProcess_.pid(); }
    // zephine32-ctl with one argument; exit code and output.
    int Ctl(const std::string& arg, std::string* output);
    // zephine32-ctl state: "active", "paused" or "" when nobody answers.
    std::string State();

    // The pointer, moved as a device moves it (XTest motion) or warped
    // (XWarpPointer) as scripts do.
    void MovePointer(int x, int y);
    void WarpPointer(int x, int y);
    void Click(int button, int x, int y);
    void DoubleClick(int x, int y);
    void Press(int button);
    void Release(int button);
    // A key by its keysym, with modifiers (keysyms) held around it.
    void Key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
    // Types UTF-8 text key by key; characters the keyboard lacks are mapped
    // onto a spare key first.
    void Type(const std::string& utf8);

    // _NET_ACTIVE_WINDOW, or the input focus without a manager.
    ::Window Active();
    // Whether another client holds an active grab of the pointer or the
    // keyboard (an open menu), asked without ever taking a grab.
    bool OtherClientGrabs();
    bool WaitActive(::Window client, int ms);
    // Waits until the active window has stayed the same through
    // `quietTicks` ticks of the program; false when it never does.
    bool WaitFocusSettled(int quietTicks);

    // The window's frame-inclusive rectangle in root coordinates.
    bool FrameRect(::Window client, Box* frame);
    bool FrameViewable(::Window client);
    // Whether a root child on screen has the window type `type`.
    bool ViewableOfType(Atom type);
    bool InClientList(::Window w);
    // In the client list, or (under a manager without EWMH) given a WM_STATE.
    bool Managed(::Window w);
    // Asks the manager to move a client, as a user's drag or a script does;
    // true once the frame has moved.
    bool MoveClient(::Window client, int x, int y, int width = 0, int height = 0);
    // The manager's frame around `client` (the root's child holding it).
    ::Window TopOf(::Window client);

    Atom Intern(const char* name) { return XInternAtom(x_, name, False); }
    // A property of 32-bit items (atoms, windows, cardinals).
    std::vector<unsigned long> Longs(::Window w, const char* name);
    // A property of 8-bit items, as stored.
    std::string Property(::Window w, const char* name);
    // The window's rectangle inside any frame, in root coordinates.
    bool Rect(::Window w, Box* box);

    // The program's windows: its docked, viewable tray icon; its viewable
    // top-level window with this (UTF-8) title; a viewable override-redirect
    // window of it (the tip, the system menu). 0 when there is none.
    ::Window TrayIcon();
    ::Window Find(const std::string& title);
    ::Window WaitFor(const std::string& title, int ms = kGiveUpMs);
    bool WaitGone(const std::string& title, int ms = kGiveUpMs);
    ::Window FindPopup(const std::string& title);
    // Depth first from the top of the stack; the first window `match` takes.
    ::Window FindIn(::Window at, const std::function<bool(::Window)>& match);

  private:
    static bool Viewable(Display* d, ::Window w, bool* overrideRedirect = nullptr);
    bool StartServer();
    bool StartManager();
    bool ManagerReady();
    bool TrayReady();
    unsigned KeycodeFor(unsigned long keysym);

    std::string wm_;
    const Manager* manager_ = nullptr;
    std::string error_;
    std::string dir_;
    std::string display_;
    std::string auth_;
    std::string bus_;
    Child xvfb_;
    Child busProcess_;
    Child wmProcess_;
    Child fixture_;
    Child program_;
    std::vector<Child> apps_;
    std::string ticksFile_;
    std::vector<::Window> managersOwn_;  // listed clients of the manager's own (a panel)
    bool serverStopped_ = false;
    int starts_ = 0;
    Display* x_ = nullptr;
    ::Window grabProbe_ = 0;  // never mapped; goes with the connection x_
    std::vector<unsigned> spare_;
    std::map<unsigned long, unsigned> lent_;
};

// The ticks counted in `file` by a program started with ZP_TEST_TICKS=file,
// or -1 before it has made the file.
long TicksIn(const std::string& file);

// The session under `wm` the tests a process runs one after another share:
// tidied for each, or started afresh when there is none for `wm` yet, or
// the one there was cannot be handed on. Tests that need a fresh desktop
// (a restarted manager, a late panel, a crash) make their own Session.
// A test that failed has its session replaced, so that what it left does
// not fail the next. `make` makes one of a class of the caller's own.
Session& Shared(const std::string& wm,
                const std::function<std::unique_ptr<Session>()>& make = nullptr);
// Lets the shared session go.
void DropShared();

// Every package a session needs is listed for CI, so a session that does
// not come up is a failure, not a reason to skip.
#define XT_REQUIRE_SESSION(s) ASSERT_TRUE((s).ok()) << "no X session: " << (s).error()

}  // namespace xt

#endif  // ZEPHINE32_TESTS_SUPPORT_SESSION_H
