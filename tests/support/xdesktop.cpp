/*
 * Runs tests against a real X server: a private Xvfb, an optional window manager and session bus,
 * and the program itself, each as a child process. Session brings up its directory, the server,
 * its own connection, the bus and the manager in that order, because later steps need earlier
 * ones, and leaves a message in error_ when a step fails. Input goes in through XTest and settings
 * through the command-line tools; results are read from window trees and properties over the
 * connection x_. Since the other processes act in their own time, waits poll a condition up to a
 * deadline.
 */
#include "tests/support/xdesktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace xt {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int MsLeft(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// The pointers borrow from `v`, which must stay unchanged while they are in use. The closing null
// marks the end of the list for posix_spawn.
std::vector<char*> Pointers(const std::vector<std::string>& v) {
    std::vector<char*> p;
    for (const auto& s : v) p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

// Swallows errors about windows the tests have closed meanwhile.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// IsViewable means the window and all its ancestors are mapped, so a client inside a hidden frame
// does not count. `overrideRedirect` is left untouched when the window is gone, so callers set it
// beforehand.
bool Viewable(Display* d, ::Window w, bool* overrideRedirect = nullptr) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    if (overrideRedirect) *overrideRedirect = a.override_redirect;
    return a.map_state == IsViewable;
}

// Reads from `fd` until a line is complete, or whatever arrives within `ms`
// when `line` is false.
bool ReadFd(int fd, std::string* into, int ms, bool line) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    bool got = false;
    for (;;) {
        // Tested before reading, since an earlier read may have left a whole line. A read can also
        // bring more than one line; the rest stays in `into` for the next call.
        if (line && into->find('\n') != std::string::npos) return true;
        pollfd p{fd, POLLIN, 0};
        // The deadline, an error or the end of the pipe ends the loop; the result then says only
        // whether this call got bytes, not that a line is complete. With `ms` 0 it still takes
        // what is already waiting.
        if (poll(&p, 1, MsLeft(end)) <= 0) return got;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return got;
        into->append(buf, size_t(n));
        got = true;
    }
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Managers that focus what the pointer enters are set to focus on click:
// the program is what makes focus follow.
const char kJwmRc[] = R"(<?xml version="1.0"?>
<JWM>
  <FocusModel>click</FocusModel>
  <Tray x="0" y="-1" height="28" autohide="off"><TaskList maxwidth="200"/><Dock/></Tray>
  <Desktops width="1" height="1"/>
</JWM>
)";

// Floating windows keep the geometry the tests give them; tiling is a
// layout the tests do not assume.
const char kI3Config[] = R"(# i3 config file (v4)
font pango:monospace 8
focus_follows_mouse no
mouse_warping none
focus_on_window_activation focus
for_window [class=".*"] floating enable
)";

}  // namespace

const std::vector<Manager>& Managers() {
    // Built once and never changed, so the pointers FindManager gives out stay valid while tests
    // run.
    static const std::vector<Manager> all = {
        {"openbox", {"/usr/bin/openbox"}, false, false, "", nullptr},
        {"icewm", {"/usr/bin/icewm"}, false, true, std::string("icewm\0TaskBar\0", 14), nullptr},
        {"fluxbox",
         {"/usr/bin/fluxbox"},
         false,
         true,
         "",
         [](const std::string& home, const std::string&) {
             // Without it an error window about the background joins the
             // client list.
             WriteFile(home + "/.fluxbox/overlay", "background: none\n");
         }},
        // Its settings daemon answers on the session bus; without one it
        // exits at once.
        {"xfwm4",
         {"/usr/bin/xfwm4", "--compositor=off", "--sm-client-disable"},
         true,
         false,
         "",
         nullptr},
        {"metacity",
         {"/usr/bin/metacity", "--sm-disable", "--no-composite"},
         false,
         false,
         "",
         nullptr},
        {"jwm",
         {"/usr/bin/jwm"},
         false,
         true,
         "",
         [](const std::string& home, const std::string&) { WriteFile(home + "/.jwmrc", kJwmRc); },
         true,
         false},
        {"i3",
         {"/usr/bin/i3"},
         false,
         false,
         "",
         [](const std::string&, const std::string& config) {
             WriteFile(config + "/i3/config", kI3Config);
         },
         false},
        // Focus goes where the pointer is; minimised windows are icons on
        // the root, named in WM_STATE.
        {"twm",
         {"/usr/bin/twm"},
         false,
         false,
         "",
         [](const std::string& home, const std::string&) {
             WriteFile(home + "/.twmrc", "NoGrabServer\nRandomPlacement\n");
         },
         true,
         true,
         false},
    };
    return all;
}

// Leaves out the managers without ewmh; those can still be had by name through FindManager.
std::vector<std::string> ManagerNames() {
    std::vector<std::string> names;
    for (const auto& m : Managers())
        if (m.ewmh) names.push_back(m.name);
    return names;
}

const Manager* FindManager(const std::string& name) {
    for (const auto& m : Managers())
        if (m.name == name) return &m;
    return nullptr;
}

// Stops the child held so far before taking over the new one. In `x = Child::Start(...)` the new
// child is already running by then, so the two overlap unless `x` was stopped first, as
// RestartManager does.
Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        Stop();
        // Stop leaves a log open for reading, so without this its descriptor would be lost when
        // out_ is overwritten.
        CloseOutput();
        pid_ = o.pid_;
        in_ = o.in_;
        out_ = o.out_;
        outIsFile_ = o.outIsFile_;
        buffered_ = std::move(o.buffered_);
        status_ = o.status_;
        // The source gives up its PID and descriptors; otherwise two objects would own them, and
        // one could close a descriptor the other still reads.
        o.pid_ = -1;
        o.in_ = o.out_ = -1;
    }
    return *this;
}

namespace {

// posix_spawn with the file actions `setup` adds; the child's PID or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::function<void(posix_spawn_file_actions_t*)>& setup) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the child in the order `setup` adds them, so a later one may build on an
    // earlier, as StartLogged does when it copies 1 onto 2.
    setup(&fa);
    auto args = Pointers(argv);
    auto envp = Pointers(env);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] must be a path. `pid` counts only when the call
    // returns 0.
    int r = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return r == 0 ? pid : -1;
}

}  // namespace

Child Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   bool pipes, int extraFd) {
    Child c;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    // Close-on-exec keeps the original ends out of the children; the copies made by dup2 lose the
    // flag and are what the child sees as 0, 1 and 2.
    if (pipes && (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0)) return c;
    pid_t pid = Spawn(argv, env, [&](posix_spawn_file_actions_t* fa) {
        if (pipes) {
            posix_spawn_file_actions_adddup2(fa, inPipe[0], 0);
            posix_spawn_file_actions_adddup2(fa, outPipe[1], 1);
            // What it says on stderr is part of its answer (a clear message).
            posix_spawn_file_actions_adddup2(fa, outPipe[1], 2);
        } else {
            posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(fa, 1, "/dev/null", O_WRONLY, 0);
            if (std::getenv("ZP_X11_TEST_VERBOSE") == nullptr)
                posix_spawn_file_actions_addopen(fa, 2, "/dev/null", O_WRONLY, 0);
        }
        if (extraFd >= 0) posix_spawn_file_actions_adddup2(fa, extraFd, 3);
    });
    if (pipes) {
        // The parent must drop the child's ends: while it held outPipe[1] open, reading out_ would
        // never reach the end of the output.
        close(inPipe[0]);
        close(outPipe[1]);
        if (pid < 0) {
            close(inPipe[1]);
            close(outPipe[0]);
        }
    }
    if (pid < 0) return c;
    c.pid_ = pid;
    if (pipes) {
        c.in_ = inPipe[1];
        c.out_ = outPipe[0];
    }
    return c;
}

Child Child::StartLogged(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& log, int extraFd) {
    Child c;
    pid_t pid = Spawn(argv, env, [&](posix_spawn_file_actions_t* fa) {
        posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
        // Appending matters when a log is used twice: after RestartManager, wm.log holds the
        // output of both runs.
        posix_spawn_file_actions_addopen(fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(fa, 1, 2);
        if (extraFd >= 0) posix_spawn_file_actions_adddup2(fa, extraFd, 3);
    });
    if (pid < 0) return c;
    c.pid_ = pid;
    // A separate open has its own read position, starting at the top of the file however much the
    // child has written.
    c.out_ = open(log.c_str(), O_RDONLY | O_CLOEXEC);
    c.outIsFile_ = true;
    return c;
}

// Also reaps the child: the call that notices the end stores the status and clears pid_, so later
// calls answer false at once and Stop does not signal a PID the system may have given to another
// process.
bool Child::Running() {
    if (pid_ <= 0) return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // Death by a signal becomes 128 plus its number, as in a shell: SIGTERM, 15, gives 143.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        pid_ = -1;
        return false;
    }
    return true;
}

// Gives -1 while the child still runs, otherwise its stored status; a child that ended earlier
// answers at once.
int Child::WaitExit(int ms) {
    PollUntil([&] { return !Running(); }, ms);
    return Running() ? -1 : status_;
}

void Child::Stop() {
    // Closing stdin first lets a child that reads commands see the end of its input before the
    // signal comes.
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // The child has three seconds to end by itself. SIGKILL cannot be caught, so the blocking
        // waitpid after it returns and leaves no zombie.
        if (WaitExit(3000) < 0 && pid_ > 0) {
            kill(pid_, SIGKILL);
            int st = 0;
            waitpid(pid_, &st, 0);
            pid_ = -1;
        }
    }
    // A log stays readable after the end: what the child said last.
    if (!outIsFile_) CloseOutput();
}

void Child::CloseOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
}

// A write that takes only part of the line counts as failure; nothing is retried.
bool Child::WriteLine(const std::string& line) {
    if (in_ < 0) return false;
    std::string s = line + "\n";
    return write(in_, s.data(), s.size()) == ssize_t(s.size());
}

// A log file never blocks and its end is only "nothing yet": read what is
// there, and look again until the deadline.
bool Child::Fill(int ms) {
    if (out_ < 0) return false;
    if (!outIsFile_) return ReadFd(out_, &buffered_, ms, true);
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        char buf[4096];
        ssize_t n;
        while ((n = read(out_, buf, sizeof buf)) > 0) buffered_.append(buf, size_t(n));
        if (buffered_.find('\n') != std::string::npos || Clock::now() >= end) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Hands out one line without its newline and keeps the rest in buffered_ for the next call. On
// failure an unfinished line stays buffered, where ReadAll can still get it.
bool Child::ReadLine(std::string* line, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            *line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return true;
        }
        if (Clock::now() >= end || !Fill(MsLeft(end))) return false;
        // Fill answers true for a log even when time ran out, so a missing newline here means the
        // wait is over.
        if (outIsFile_ && buffered_.find('\n') == std::string::npos) return false;
    }
}

// On a pipe this stops early when the child closes its end; on a log it waits the full `ms`, since
// the end of the file is no sign that the child is done.
std::string Child::ReadAll(int ms) {
    if (out_ >= 0 && !outIsFile_) {
        ReadFd(out_, &buffered_, ms, false);
    } else if (out_ >= 0) {
        // Whatever it writes within `ms`.
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            char buf[4096];
            ssize_t n;
            while ((n = read(out_, buf, sizeof buf)) > 0) buffered_.append(buf, size_t(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < end);
    }
    std::string all;
    // Emptying the buffer makes successive calls return successive pieces, which Run joins
    // together.
    all.swap(buffered_);
    return all;
}

// Tests the condition before the clock, so with `ms` 0 it is still tried once. A slow `done` can
// overrun the deadline, as the clock is read only between tries.
bool PollUntil(const std::function<bool()>& done, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Returns the exit status, or -1 if the command could not start or was still running at the
// deadline. `output` receives stdout and stderr mixed, even when time ran out; if the start fails
// it is left as it was.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        std::string* output, int ms) {
    Child c = Child::Start(argv, env, true);
    if (c.pid() <= 0) return -1;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::string out;
    // Drain as it runs: a child that fills the pipe would never end.
    while (c.Running() && Clock::now() < end) out += c.ReadAll(20);
    int code = c.WaitExit(MsLeft(end));
    // Catches what was written between the last drain and the exit; 0 is enough because those
    // bytes are already in the pipe.
    out += c.ReadAll(0);
    if (output) *output = out;
    return code;
}

Session::Session(const std::string& wm) : wm_(wm) {
    char tmpl[] = "/tmp/zephine32-x11-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "cannot make a temporary directory";
        return;
    }
    dir_ = tmpl;
    for (const char* sub : {"/home", "/config", "/run"}) mkdir((dir_ + sub).c_str(), 0700);
    // fontconfig 2.14 loses a little memory parsing its configuration; the
    // program's exit must not fail for it under LeakSanitizer.
    WriteFile(dir_ + "/lsan.supp", "leak:libfontconfig.so\n");
    // An empty name means a bare server without a manager.
    if (!wm_.empty() && !(manager_ = FindManager(wm_))) {
        error_ = "no window manager called " + wm_;
        return;
    }
    if (!StartServer()) return;
    // This process talks to the server too (and runs the backend under test).
    setenv("XAUTHORITY", auth_.c_str(), 1);
    // Xlib reads XAUTHORITY when it connects, so the variable has to be in place before this call.
    x_ = XOpenDisplay(display_.c_str());
    if (!x_) {
        error_ = "cannot connect to " + display_;
        return;
    }
    // Xlib's default handler ends the process on an X error. With this one, a query about a
    // vanished window just returns failure, which Viewable, TopOf and FindIn rely on.
    XSetErrorHandler(IgnoreXError);
    // The bus precedes the manager because Env passes on its address only once bus_ is set.
    if (manager_ && manager_->bus && !StartBus()) return;
    if (manager_) StartManager();
}

Session::~Session() {
    // Clients are stopped while the server still runs, and the connection is closed before the
    // server goes, for the reason given in StopServer.
    program_.Stop();
    fixture_.Stop();
    apps_.clear();
    if (x_) XCloseDisplay(x_);
    // The server goes first: fluxbox sits on SIGTERM while it still has one.
    xvfb_.Stop();
    wmProcess_.Stop();
    busProcess_.Stop();
    if (!dir_.empty() && std::getenv("ZP_X11_TEST_KEEP") == nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// This is the child's whole environment, not an addition to this process's own, so the desktop
// running the tests has no say in it. It is built afresh on each call: children started before
// StartBus lack the bus address, later ones have it.
std::vector<std::string> Session::Env() const {
    std::vector<std::string> env = {
        "DISPLAY=" + display_,
        "XAUTHORITY=" + auth_,
        "HOME=" + dir_ + "/home",
        "XDG_CONFIG_HOME=" + dir_ + "/config",
        "XDG_RUNTIME_DIR=" + dir_ + "/run",
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
        // GTK would look for an accessibility bus that is never there.
        "NO_AT_BRIDGE=1",
    };
    if (!bus_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
    // Under the sanitizers the program runs with the suite's options.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    env.push_back("LSAN_OPTIONS=suppressions=" + dir_ + "/lsan.supp");
    return env;
}

namespace {

// The first line a child writes on the pipe `fd` within `ms`, or "".
std::string FirstLine(int fd, int ms) {
    std::string text;
    ReadFd(fd, &text, ms, true);
    size_t nl = text.find('\n');
    // An unfinished line counts as nothing, so a cut-off display number or address is not taken
    // for a whole one.
    return nl == std::string::npos ? std::string() : text.substr(0, nl);
}

}  // namespace

bool Session::StartServer() {
    auth_ = dir_ + "/Xauthority";
    std::random_device rd;
    std::string cookie;
    // 32 hex digits make the 16 bytes of an MIT-MAGIC-COOKIE-1 key, the protocol that "." stands
    // for in xauth.
    for (int i = 0; i < 32; ++i) cookie.push_back("0123456789abcdef"[rd() % 16]);
    // The server loads every cookie in the file; the entry for the display
    // it picks is added once it has said which one that is.
    std::vector<std::string> baseEnv = {"PATH=/usr/bin:/bin", "HOME=" + dir_ + "/home"};
    Run({"/usr/bin/xauth", "-q", "-f", auth_, "add", ":65000", ".", cookie}, baseEnv);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe";
        return false;
    }
    // The server picks a free display itself and writes its number to descriptor 3, so sessions
    // running side by side do not compete for one.
    xvfb_ = Child::StartLogged({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset",
                                "-auth", auth_, "-screen", "0", "1024x768x24"},
                               baseEnv, dir_ + "/xvfb.log", fds[1]);
    // With this copy closed, a server that dies early ends the pipe, and FirstLine returns at once
    // instead of after ten seconds.
    close(fds[1]);
    std::string number = FirstLine(fds[0], 10000);
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not report a display";
        return false;
    }
    // An answer of 7 becomes ":7". The same cookie must be filed under that name before anyone
    // connects, since clients look it up by display.
    display_ = ":" + number;
    Run({"/usr/bin/xauth", "-q", "-f", auth_, "add", display_, ".", cookie}, baseEnv);
    return true;
}

// A private session bus, as a desktop session has; it starts the settings
// daemons the managers and applications ask for, and goes with the session.
bool Session::StartBus() {
    // StartApp asks for the bus each time; one already up is kept.
    if (!bus_.empty()) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe";
        return false;
    }
    // `--nofork` keeps the daemon a direct child, so Stop reaches it and not a parent that has
    // already left.
    busProcess_ = Child::StartLogged(
        {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
        Env(), dir_ + "/bus.log", fds[1]);
    close(fds[1]);
    bus_ = FirstLine(fds[0], 10000);
    close(fds[0]);
    if (bus_.empty()) error_ = "no session bus came up";
    return !bus_.empty();
}

bool Session::StartManager() {
    // Settings files come first because the manager reads them when it starts. A restart through
    // RestartManager writes them again.
    manager_->prepare ? manager_->prepare(dir_ + "/home", dir_ + "/config") : void();
    wmProcess_ = Child::StartLogged(manager_->argv, Env(), dir_ + "/wm.log");
    if (wmProcess_.pid() <= 0) {
        error_ = "cannot start " + wm_;
        return false;
    }
    if (!ManagerReady()) return false;
    // The program looks for the taskbar once, at start: a tray the manager
    // brings must be up first.
    return !manager_->tray || TrayReady();
}

bool Session::ManagerReady() {
    // The check property sits on the root and can outlast the manager that set it, so the window
    // it names must exist too. Managers without ewmh skip this and are judged by the probe alone.
    bool ready =
        !manager_->ewmh ||
        PollUntil(
            [&] {
                auto check = Longs(DefaultRootWindow(x_), "_NET_SUPPORTING_WM_CHECK");
                XWindowAttributes a;
                return !check.empty() && XGetWindowAttributes(x_, ::Window(check[0]), &a) != 0;
            },
            15000);
    if (!ready) {
        error_ = wm_ + " did not come up";
        return false;
    }
    // The check window appears before a manager has finished starting, and
    // openbox drops map requests made in that gap: the manager is ready once
    // it has taken a probe window into its client list.
    auto end = Clock::now() + std::chrono::seconds(10);
    // Each round maps a new probe, because a map request that was dropped is not sent again for
    // the same window. At about 300 ms a round, ten seconds allow some 33 tries.
    while (Clock::now() < end) {
        ::Window probe = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(x_, probe);
        XSync(x_, False);
        bool managed = PollUntil([&] { return Managed(probe); }, 300);
        XDestroyWindow(x_, probe);
        XSync(x_, False);
        if (managed) {
            // Gone from the list too, so no test sees it among its windows.
            PollUntil([&] { return !Managed(probe); }, 1000);
            return true;
        }
    }
    error_ = wm_ + " never managed a window";
    return false;
}

bool Session::TrayReady() {
    Atom tray = Intern("_NET_SYSTEM_TRAY_S0");
    if (!PollUntil([&] { return XGetSelectionOwner(x_, tray) != 0; }, 10000)) {
        error_ = wm_ + "'s system tray did not come up";
        return false;
    }
    // icewm owns the selection a moment before its taskbar is on screen,
    // and the program takes the taskbar it can see.
    auto panelShows = [&] {
        // A panel with a known WM_CLASS is searched for, comparing the whole property with its
        // NULs: for icewm 5 + 1 + 7 + 1 = 14 bytes. Otherwise the selection owner leads to the
        // panel: the owner may be a small window inside it, so its top-level window is the one
        // that must show.
        if (!manager_->panel.empty())
            return FindIn(DefaultRootWindow(x_), [&](::Window w) {
                       return Property(w, "WM_CLASS") == manager_->panel && Viewable(x_, w);
                   }) != 0;
        ::Window owner = XGetSelectionOwner(x_, tray);
        ::Window top = owner ? TopOf(owner) : 0;
        return top != 0 && Viewable(x_, top);
    };
    if (PollUntil(panelShows, 10000)) return true;
    error_ = wm_ + "'s panel did not show";
    return false;
}

bool Session::RestartManager() {
    if (!manager_) return false;
    Atom tray = Intern("_NET_SYSTEM_TRAY_S0");
    wmProcess_.Stop();
    // The server drops the selection when its owner's connection ends. Waiting for that keeps
    // TrayReady from taking the old tray for the new one.
    if (manager_->tray) PollUntil([&] { return XGetSelectionOwner(x_, tray) == 0; }, 5000);
    return StartManager();
}

std::string Session::Fixture(const std::string& command) {
    // Started on first use and kept running, because the windows it opens would close with its
    // connection. Each command is one line and gets one line back; both failures below also read
    // as a reply beginning with "error".
    if (fixture_.pid() <= 0) fixture_ = Child::Start({ZP_XFIXTURE_PATH}, Env(), true);
    if (!fixture_.WriteLine(command)) return "error fixture gone";
    std::string line;
    if (!fixture_.ReadLine(&line, 20000)) return "error no answer";
    return line;
}

bool Session::Managed(::Window w) {
    // Without a client list, the WM_STATE property that a manager puts on its clients is the sign.
    if (manager_ && !manager_->ewmh) return !Longs(w, "WM_STATE").empty();
    return InClientList(w);
}

bool Session::InClientList(::Window w) {
    auto list = Longs(DefaultRootWindow(x_), "_NET_CLIENT_LIST");
    return std::find(list.begin(), list.end(), w) != list.end();
}

::Window Session::Open(const std::string& name, const std::vector<std::string>& fields) {
    std::string cmd = "open\t" + name;
    for (const auto& f : fields) cmd += "\t" + f;
    std::string reply = Fixture(cmd);
    // For the name "a", a reply of "ok a 400001" leaves "400001" after the prefix, which is read
    // as hexadecimal.
    std::string prefix = "ok " + name + " ";
    if (reply.rfind(prefix, 0) != 0) {
        std::fprintf(stderr, "fixture: %s -> %s\n", cmd.c_str(), reply.c_str());
        return 0;
    }
    ::Window w = ::Window(std::strtoul(reply.c_str() + prefix.size(), nullptr, 16));
    // Wait until the window manager has it in its client list, so that the
    // next step sees a managed window.
    bool managed = std::find(fields.begin(), fields.end(), "override=1") == fields.end();
    // Managers leave override-redirect windows alone, so waiting for one would only use up the
    // three seconds. A window that is not managed in time is returned all the same.
    if (manager_ && managed) PollUntil([&] { return Managed(w); }, 3000);
    return w;
}

::Window Session::FindClient(const std::string& title) {
    // Matches any part of a name and takes the first client in list order, so a short title can
    // hit another window.
    for (unsigned long w : Longs(DefaultRootWindow(x_), "_NET_CLIENT_LIST")) {
        for (const char* prop : {"_NET_WM_NAME", "WM_NAME", "WM_CLASS"})
            if (Property(::Window(w), prop).find(title) != std::string::npos) return ::Window(w);
    }
    return 0;
}

::Window Session::StartApp(const std::vector<std::string>& argv, const std::string& title, int ms) {
    if (!StartBus()) return 0;
    // Numbered by the current count, so each application logs to a file of its own: app0.log,
    // app1.log and so on.
    std::string log = dir_ + "/app" + std::to_string(apps_.size()) + ".log";
    apps_.push_back(Child::StartLogged(argv, Env(), log));
    ::Window w = 0;
    PollUntil([&] { return (w = FindClient(title)) != 0; }, ms);
    if (!w)
        std::fprintf(stderr, "%s showed no window \"%s\":\n%s\n", argv[0].c_str(), title.c_str(),
                     apps_.back().ReadAll(0).c_str());
    return w;
}

bool Session::WriteSettings(const Settings& s) {
    // Through zephine32-reg, as a user would put them in place.
    auto add = [&](const std::string& key, const std::string& name, const char* type,
                   const std::string& data) {
        std::string out;
        int code = Run({ZP_REG_PATH, "add", "HKCU\\Software\\Velmora\\Zephine32\\" + key, "/v",
                        name, "/t", type, "/d", data, "/f"},
                       Env(), &out, 5000);
        if (code != 0)
            std::fprintf(stderr, "zephine32-reg add %s %s: %s\n", key.c_str(), name.c_str(),
                         out.c_str());
        return code == 0;
    };
    // `&=` does not cut evaluation short, so a failed value does not keep the later ones from
    // being tried and reported.
    bool ok = true;
    for (const auto& [name, value] : s.numbers)
        ok &= add("CFG", name, "REG_DWORD", std::to_string(value));
    for (const auto& [name, text] : s.texts) ok &= add("CFG", name, "REG_SZ", text);
    // Index 0 is ApprA and 24 is ApprY; entries past the first 25 are not written.
    for (size_t i = 0; i < s.excluded.size() && i < 25; ++i)
        ok &= add("Appr", std::string("Appr") + char('A' + i), "REG_SZ", s.excluded[i]);
    return ok;
}

bool Session::Import(const std::string& regFile) {
    std::string path = dir_ + "/import.reg";
    WriteFile(path, regFile);
    return Run({ZP_REG_PATH, "import", path}, Env()) == 0;
}

// A missing value, a failed command and empty data all give "", so callers cannot tell them apart.
std::string Session::Query(const std::string& subkey, const std::string& name) {
    std::string out;
    std::string key = "HKCU\\Software\\Velmora\\Zephine32\\" + subkey;
    if (Run({ZP_REG_PATH, "query", key, "/v", name}, Env(), &out) != 0) return "";
    // "    NAME    REG_TYPE    DATA"
    size_t at = out.find("    " + name + "    ");
    if (at == std::string::npos) return "";
    size_t type = out.find("REG_", at);
    if (type == std::string::npos) return "";
    size_t data = out.find("    ", type);
    size_t end = out.find('\n', type);
    // For "    A    REG_SZ    on" and a newline, type is 9, data 15 and end 21, so the two
    // characters from 19 give "on". A gap found beyond the end of the line belongs to the next
    // line and counts as no data.
    if (data == std::string::npos || (end != std::string::npos && data > end)) return "";
    return out.substr(data + 4, end == std::string::npos ? std::string::npos : end - data - 4);
}

// Waits up to ten seconds for the sign that `ready` names: an icon in the tray, a visible window
// titled "Zephine", or an answer to zephine32-ctl.
bool Session::StartProgram(Ready ready, const std::string& path) {
    program_ = Child::StartLogged({path}, Env(), dir_ + "/program.log");
    if (program_.pid() <= 0) {
        error_ = "cannot start zephine32";
        return false;
    }
    auto up = [&] {
        switch (ready) {
            case Ready::TrayIcon:
                return TrayIcon() != 0;
            case Ready::Banner:
                return Find("Zephine") != 0;
            case Ready::Answers:
                break;
        }
        std::string out;
        // Running comes first, so a program that has ended is not asked and no command is spent on
        // it.
        return program_.Running() && Ctl("identify", &out) == 0;
    };
    if (PollUntil(up, 10000)) return true;
    // Say how far it got.
    ::Window ours = FindIn(DefaultRootWindow(x_), [&](::Window w) {
        return Property(w, "WM_CLASS") == std::string("zephine32\0Zephine32\0", 20);
    });
    // The first condition that holds names the failure, so the order matters: a program that ended
    // also has no window, and must be reported as ended.
    error_ = !program_.Running()       ? "the program ended"
             : ready == Ready::Answers ? "the program does not answer"
             : ours == 0               ? "the program made no window"
             : ready == Ready::TrayIcon && Find("Zephine") != 0
                 ? "the program did not find the taskbar"
                 : "the program's window never showed";
    return false;
}

int Session::Ctl(const std::string& arg, std::string* output) {
    // -1 here means the tool could not start or did not finish within five seconds.
    return Run({ZP_CTL_PATH, arg}, Env(), output, 5000);
}

std::string Session::State() {
    std::string out;
    // zephine32-ctl state exits 0 when active and 3 when paused.
    int code = Ctl("state", &out);
    if (code != 0 && code != 3) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

void Session::StopServer() {
    // Closed first because Xlib by default ends the process when it finds its connection lost.
    // With x_ null the destructor does not close it again, and methods that talk to the server
    // must not be called afterwards.
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    xvfb_.Stop();
}

void Session::MovePointer(int x, int y) {
    // Screen -1 means the one the pointer is on. XSync returns once the server has handled the
    // event, not once a client or manager has reacted, so tests still have to wait for the effect.
    XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
    XSync(x_, False);
}

void Session::WarpPointer(int x, int y) {
    // A core request rather than simulated device input, with x and y counted from the root
    // window's corner.
    XWarpPointer(x_, 0, DefaultRootWindow(x_), 0, 0, 0, 0, x, y);
    XSync(x_, False);
}

void Session::Press(int button) {
    XTestFakeButtonEvent(x_, unsigned(button), True, CurrentTime);
    XSync(x_, False);
}

void Session::Release(int button) {
    XTestFakeButtonEvent(x_, unsigned(button), False, CurrentTime);
    XSync(x_, False);
}

void Session::Click(int button, int x, int y) {
    MovePointer(x, y);
    Press(button);
    Release(button);
}

void Session::DoubleClick(int x, int y) {
    MovePointer(x, y);
    // The pairs follow each other without a pause, to fall within a double-click time.
    for (int i = 0; i < 2; ++i) {
        Press(1);
        Release(1);
    }
}

// Finds a key for `keysym`, putting it on an empty key if the layout has none. A key once lent
// keeps its symbol, and lent_ answers for it from then on. The result is 0 when no empty key is
// left.
unsigned Session::KeycodeFor(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(x_, KeySym(keysym));
    if (code != 0) return code;
    auto lent = lent_.find(keysym);
    if (lent != lent_.end()) return lent->second;
    // Each missing character gets a key of its own that had nothing on it,
    // so a key still waiting in the program's queue keeps its meaning.
    if (spare_.empty() && lent_.empty()) {
        int lo = 0, hi = 0, per = 0;
        XDisplayKeycodes(x_, &lo, &hi);
        KeySym* map = XGetKeyboardMapping(x_, KeyCode(lo), hi - lo + 1, &per);
        // Going from high to low puts the lowest free keycode at the back of spare_, so it is lent
        // first.
        for (int k = hi; k >= lo && map; --k) {
            bool empty = true;
            // The entries of key k start at (k - lo) * per: with lo 8 and per 7, keycode 10 has
            // entries 14 to 20. The key is free only if all of them are NoSymbol.
            for (int i = 0; i < per; ++i) empty = empty && map[(k - lo) * per + i] == NoSymbol;
            if (empty) spare_.push_back(unsigned(k));
        }
        if (map) XFree(map);
    }
    if (spare_.empty()) return 0;
    unsigned k = spare_.back();
    spare_.pop_back();
    // The same symbol goes on both levels, so a held Shift does not change what the key gives.
    KeySym syms[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(x_, int(k), 2, syms, 1);
    XSync(x_, False);
    lent_[keysym] = k;
    return k;
}

void Session::Key(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
    std::vector<unsigned> held;
    for (unsigned long m : modifiers) {
        unsigned c = KeycodeFor(m);
        XTestFakeKeyEvent(x_, c, True, CurrentTime);
        held.push_back(c);
    }
    unsigned code = KeycodeFor(keysym);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    // Modifiers go up after the main key and in reverse order, so the key's press and release both
    // happen with all of them held.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(x_, *it, False, CurrentTime);
    XSync(x_, False);
}

void Session::Type(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length, and its low bits start the code point. The euro sign, E2
        // 82 AC, has length 3 and grows from 2 through 0x82 to 0x20AC. The bound in the loop below
        // stops at the end of a cut-off sequence.
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + size_t(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(len);
        // Below 0x100 the Latin-1 code serves as the keysym, so é is 0xE9. Above that, X marks
        // Unicode keysyms with 0x01000000, and 0x20AC becomes 0x010020AC.
        Key(cp < 0x100 ? cp : (0x01000000ul | cp));
    }
}

::Window Session::Active() {
    ::Window w = 0;
    // Without EWMH no root property names the active window, so the input focus is used. That can
    // also be None or PointerRoot, which are not windows.
    if (!manager_ || !manager_->ewmh) {
        int revert;
        XGetInputFocus(x_, &w, &revert);
        return w;
    }
    // xfwm4 writes a second item (0); the first is the window.
    auto active = Longs(DefaultRootWindow(x_), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : ::Window(active[0]);
}

bool Session::WaitActive(::Window client, int ms) {
    return PollUntil([&] { return Active() == client; }, ms);
}

void Session::WaitFocusSettled(int quietMs, int ms) {
    ::Window last = Active();
    auto since = Clock::now();
    PollUntil(
        [&] {
            ::Window now = Active();
            // A change restarts the quiet time: with `quietMs` 200 and a change at 150 ms, the
            // wait ends at 350 ms at the earliest. Running out of time is not reported.
            if (now != last) {
                last = now;
                since = Clock::now();
            }
            return Clock::now() - since >= std::chrono::milliseconds(quietMs);
        },
        ms);
}

bool Session::StaysInactive(::Window client, int ms) {
    // Seeing the window active ends the wait at once with false; true takes the full `ms`.
    return !PollUntil([&] { return Active() == client; }, ms);
}

::Window Session::TopOf(::Window win) {
    // Climbs until the next parent is the root, which leads from a client to its manager's frame,
    // or to the client itself if it has none. 0 means a window on the way has gone.
    for (;;) {
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x_, win, &root, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (parent == root) return win;
        win = parent;
    }
}

bool Session::MoveClient(::Window client, int x, int y, int width, int height) {
    int x0, y0, w0, h0;
    if (!FrameRect(client, &x0, &y0, &w0, &h0)) return false;
    if (width > 0 && height > 0) {
        XMoveResizeWindow(x_, client, x, y, unsigned(width), unsigned(height));
    } else {
        XMoveWindow(x_, client, x, y);
    }
    XSync(x_, False);
    // A manager may adjust the requested place, so any change of the frame counts, not the exact
    // numbers. Asking for the geometry the window already has therefore gives false after two
    // seconds.
    return PollUntil(
        [&] {
            int nx, ny, nw, nh;
            return FrameRect(client, &nx, &ny, &nw, &nh) &&
                   (nx != x0 || ny != y0 || nw != w0 || nh != h0);
        },
        2000);
}

bool Session::FrameViewable(::Window client) {
    ::Window top = TopOf(client);
    return top != 0 && Viewable(x_, top);
}

bool Session::ViewableOfType(Atom type) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &kids, &n)) return false;
    std::vector<::Window> list(kids, kids + n);
    if (kids) XFree(kids);
    // Just the direct children of the root are looked at, so a client inside a manager's frame is
    // not found by its type.
    for (::Window w : list) {
        if (!Viewable(x_, w)) continue;
        auto types = Longs(w, "_NET_WM_WINDOW_TYPE");
        if (std::find(types.begin(), types.end(), type) != types.end()) return true;
    }
    return false;
}

bool Session::FrameRect(::Window client, int* x, int* y, int* w, int* h) {
    ::Window win = TopOf(client);
    XWindowAttributes a;
    // X reports sizes without the border, so it is added for both sides: width 100 with border 1
    // gives 102. As the parent is the root, x and y are already screen coordinates.
    if (win == 0 || !XGetWindowAttributes(x_, win, &a)) return false;
    *x = a.x;
    *y = a.y;
    *w = a.width + 2 * a.border_width;
    *h = a.height + 2 * a.border_width;
    return true;
}

// Reads lists such as window IDs or atoms. A missing property, a vanished window and a format
// other than 32 give an empty list.
std::vector<unsigned long> Session::Longs(::Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(x_, w, Intern(name), 0, 4096, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out 32-bit items as C longs, 8 bytes each on 64-bit Linux, so reading them as
        // 32-bit integers would go wrong.
        const unsigned long* l = reinterpret_cast<const unsigned long*>(data);
        out.assign(l, l + n);
    }
    if (data) XFree(data);
    return out;
}

// NULs inside the value are kept, which the WM_CLASS comparisons depend on. The length asked for
// counts 4-byte units, so at most 4096 bytes are read.
std::string Session::Property(::Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(x_, w, Intern(name), 0, 1024, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return out;
}

bool Session::Rect(::Window w, Geometry* g) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a)) return false;
    ::Window child;
    int x = 0, y = 0;
    // The window's own x and y are relative to its parent; translating its corner gives screen
    // coordinates however deep it sits. Border and frame are left out, unlike in FrameRect.
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    *g = Geometry{x, y, a.width, a.height};
    return true;
}

::Window Session::FindIn(::Window at, const std::function<bool(::Window)>& match) {
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    // A window that closes during the walk fails here and simply yields no match.
    if (!XQueryTree(x_, at, &root, &parent, &kids, &n)) return 0;
    std::vector<::Window> list(kids, kids + n);
    if (kids) XFree(kids);
    // X lists children from bottom to top, so going backwards finds the topmost match first. A
    // window is tested before its own children; `at` itself is not tested.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (match(*it)) return *it;
        if (::Window w = FindIn(*it, match)) return w;
    }
    return 0;
}

namespace {
// The length is given because a string made from the bare literal would end at the first NUL: 9 +
// 1 + 9 + 1 = 20 bytes, instance and then class.
const std::string kOurClass("zephine32\0Zephine32\0", 20);
const std::string kOurInstance("zephine32\0", 10);
}  // namespace

::Window Session::TrayIcon() {
    ::Window root = DefaultRootWindow(x_);
    return FindIn(root, [&](::Window w) {
        if (Property(w, "WM_CLASS") != kOurClass) return false;
        ::Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x_, w, &r, &parent, &kids, &n)) return false;
        if (kids) XFree(kids);
        // A window still directly under the root has not been taken in by a tray.
        return parent != root && Viewable(x_, w);
    });
}

::Window Session::Find(const std::string& title) {
    return FindIn(DefaultRootWindow(x_), [&](::Window w) {
        // Compares the instance part together with its NUL, so a longer name with the same
        // beginning does not match.
        if (Property(w, "WM_CLASS").rfind(kOurInstance, 0) != 0) return false;
        bool over = false;
        // Override-redirect windows are left to FindPopup, so a popup with the same title is not
        // returned here.
        return Property(w, "_NET_WM_NAME") == title && Viewable(x_, w, &over) && !over;
    });
}

::Window Session::FindPopup(const std::string& title) {
    return FindIn(DefaultRootWindow(x_), [&](::Window w) {
        bool over = false;
        if (Property(w, "WM_CLASS").rfind(kOurInstance, 0) != 0) return false;
        if (!Viewable(x_, w, &over) || !over) return false;
        // The older WM_NAME is accepted too, as a popup need not carry the EWMH name.
        return Property(w, "_NET_WM_NAME") == title || Property(w, "WM_NAME") == title;
    });
}

::Window Session::WaitFor(const std::string& title, int ms) {
    ::Window w = 0;
    // The assignment inside the condition keeps the window from the last try, so a timeout leaves
    // 0.
    PollUntil([&] { return (w = Find(title)) != 0; }, ms);
    return w;
}

bool Session::WaitGone(const std::string& title, int ms) {
    // A hidden window counts as gone, since Find takes just viewable ones, and so does one that
    // never existed.
    return PollUntil([&] { return Find(title) == 0; }, ms);
}

}  // namespace xt
