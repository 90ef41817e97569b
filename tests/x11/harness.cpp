// clang-format off
#include "tests/x11/harness.h"
// clang-format on

#include <X11/Xatom.h>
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
#include <fstream>
#include <random>
#include <thread>

#include "platform/win32.h"

// Runs a throwaway X desktop for tests. A Session starts a virtual X server in a temporary home,
// connects to it, then starts an optional window manager and a fixture client that opens windows
// on command. Child wraps one spawned process, with its pipes and exit status, and Session builds
// its processes on it. Waiting is done by polling against deadlines, so a process that hangs makes
// a step fail instead of blocking it. If a setup step fails, the constructor leaves a message in
// error_ and skips the later steps.
extern char** environ;

namespace xt {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as "wait forever"; past the deadline it
// must return at once.
int MsLeft(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// mkdtemp() writes the chosen name into its argument, so the template has to be a writable array.
// An empty result means failure.
std::string MakeTempDir() {
    char tmpl[] = "/tmp/zephine32-x11-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? std::string(d) : std::string();
}

// 32 hex digits make the 128-bit key that xauth expects for its "." protocol.
std::string RandomCookie() {
    std::random_device rd;
    std::string s;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) s.push_back(hex[rd() % 16]);
    return s;
}

// With pipes on, the command's output stays out of the test log. Gives its exit code, or -1 if it
// still runs after ms.
int RunQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& env, int ms) {
    Child c = Child::Start(argv, env, true);
    return c.WaitExit(ms);
}

// Swallows errors about windows the tests have closed meanwhile.
int IgnoreXError(Display*, XErrorEvent*) {
    // Xlib ignores this value. Having a handler at all is what matters: the default one ends the
    // process.
    return 0;
}

}  // namespace

// Stops the process held so far before taking over the other one. The source loses its pid and
// descriptors, so one object alone signals the process and closes the pipes.
Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        Stop();
        pid_ = o.pid_;
        in_ = o.in_;
        out_ = o.out_;
        buffered_ = std::move(o.buffered_);
        status_ = o.status_;
        o.pid_ = -1;
        o.in_ = o.out_ = -1;
    }
    return *this;
}

Child Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   bool pipes, int extraFd) {
    Child c;
    std::vector<char*> args, envp;
    // The pointers lead into the caller's strings, which outlive the spawn call. Both arrays need
    // a closing null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (pipes) {
        // O_CLOEXEC keeps the pipe ends out of other children. The copies made by dup2 at 0, 1 and
        // 2 do not carry the flag, so this child keeps those.
        if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) return c;
        posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
        posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
        // What it says on stderr is part of its answer (a clear message).
        posix_spawn_file_actions_adddup2(&fa, outPipe[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    // The child finds this descriptor under the fixed number 3, which StartServer names on the
    // Xvfb command line.
    if (extraFd >= 0) posix_spawn_file_actions_adddup2(&fa, extraFd, 3);
    // Without pipes stderr is dropped, unless the variable is set; then the child shares the
    // test's own stderr.
    if (!pipes && std::getenv("ZP_X11_TEST_VERBOSE") == nullptr)
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // args[0] is used as a path without a PATH search, so callers pass full paths. Errors come
    // back as the return value, not through errno.
    int r = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The child's ends must be closed here. While this process held the write end, reading the
    // output would never reach end of file.
    if (pipes) {
        close(inPipe[0]);
        close(outPipe[1]);
    }
    if (r != 0) {
        if (pipes) {
            close(inPipe[1]);
            close(outPipe[0]);
        }
        return c;
    }
    c.pid_ = pid;
    if (pipes) {
        c.in_ = inPipe[1];
        c.out_ = outPipe[0];
    }
    return c;
}

// Also reaps the process: once it has ended, the status is saved and pid_ cleared, so the pid is
// never waited for or signalled again. Death by a signal becomes 128 plus its number, so SIGKILL
// (9) gives 137.
bool Child::Running() {
    if (pid_ <= 0) return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        pid_ = -1;
        return false;
    }
    return true;
}

// Gives -1 while the process still runs after ms. For one already reaped it returns the saved
// status at once, so it can be called again.
int Child::WaitExit(int ms) {
    PollUntil([&] { return !Running(); }, ms);
    return Running() ? -1 : status_;
}

// Closing stdin first lets a child that reads commands see end of file. SIGTERM then gets 3
// seconds before SIGKILL. The output pipe closes last, so that a child writing while it shuts down
// does not hit a broken pipe.
void Child::Stop() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (WaitExit(3000) < 0 && pid_ > 0) {
            kill(pid_, SIGKILL);
            int st = 0;
            waitpid(pid_, &st, 0);
            pid_ = -1;
        }
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
}

bool Child::WriteLine(const std::string& line) {
    if (in_ < 0) return false;
    std::string s = line + "\n";
    return write(in_, s.data(), s.size()) == ssize_t(s.size());
}

// Serves lines from buffered_ before reading more. If one read brings "ok a\nok", the caller gets
// "ok a" and "ok" stays for the next call. On timeout or end of file it returns false and keeps
// the partial line.
bool Child::ReadLine(std::string* line, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            *line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return true;
        }
        if (out_ < 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, MsLeft(end)) <= 0) return false;
        char buf[512];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        buffered_.append(buf, size_t(n));
    }
}

// Collects until end of file or the deadline, and hands over what ReadLine left in the buffer too.
// The buffer is empty afterwards.
std::string Child::ReadAll(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (out_ >= 0) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, MsLeft(end)) <= 0) break;
        char buf[512];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) break;
        buffered_.append(buf, size_t(n));
    }
    std::string all;
    all.swap(buffered_);
    return all;
}

// The condition is tested before the clock, so it runs at least once even with ms at 0. A slow
// condition can carry the wait past ms.
bool PollUntil(const std::function<bool()>& done, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Session::Session(const std::string& wm) : wm_(wm) {
    dir_ = MakeTempDir();
    if (dir_.empty()) {
        error_ = "cannot make a temporary directory";
        return;
    }
    mkdir((dir_ + "/home").c_str(), 0700);
    mkdir((dir_ + "/config").c_str(), 0700);
    if (!StartServer()) return;
    // This process talks to the server too (and runs the backend under test).
    setenv("XAUTHORITY", auth_.c_str(), 1);
    // Xlib looks up the cookie through XAUTHORITY while connecting, so the variable has to be set
    // by now.
    x_ = XOpenDisplay(display_.c_str());
    if (!x_) {
        error_ = "cannot connect to " + display_;
        return;
    }
    XSetErrorHandler(IgnoreXError);
    if (!wm_.empty() && !StartWm()) return;
    // Comes after the window manager is ready, so the windows it opens are managed from the start.
    fixture_ = Child::Start({ZP_XFIXTURE_PATH}, Env(), true);
    if (fixture_.pid() <= 0) error_ = "cannot start the fixture client";
}

// Clients stop while the server is still up.
Session::~Session() {
    program_.Stop();
    fixture_.Stop();
    if (x_) XCloseDisplay(x_);
    // The server goes first: fluxbox sits on SIGTERM while it still has one.
    xvfb_.Stop();
    wmProcess_.Stop();
    if (!dir_.empty() && std::getenv("ZP_X11_TEST_KEEP") == nullptr) {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
}

// This is the child's whole environment; nothing is inherited from the test process. HOME and
// XDG_CONFIG_HOME point into the temporary directory, which keeps the user's own configuration out
// of the tests.
std::vector<std::string> Session::Env() const {
    std::vector<std::string> env = {
        "DISPLAY=" + display_,
        "XAUTHORITY=" + auth_,
        "HOME=" + dir_ + "/home",
        "XDG_CONFIG_HOME=" + dir_ + "/config",
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
    };
    return env;
}

bool Session::StartServer() {
    auth_ = dir_ + "/Xauthority";
    std::string cookie = RandomCookie();
    // The server loads every cookie in the file; the entry for the display
    // it picks is added once it has said which one that is.
    std::vector<std::string> baseEnv = {"PATH=/usr/bin:/bin", "HOME=" + dir_ + "/home"};
    RunQuiet({"/usr/bin/xauth", "-q", "-f", auth_, "add", ":65000", ".", cookie}, baseEnv, 5000);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe";
        return false;
    }
    // With -displayfd the server picks a free display and writes its number to descriptor 3.
    // -noreset keeps its state when the last client disconnects.
    xvfb_ = Child::Start({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset",
                          "-auth", auth_, "-screen", "0", "1024x768x24"},
                         baseEnv, false, fds[1]);
    // With our copy of the write end closed, a server that dies early gives end of file instead of
    // a 10 second wait.
    close(fds[1]);
    std::string number;
    auto end = Clock::now() + std::chrono::seconds(10);
    // The number may arrive in pieces, and only the newline shows it is complete: "9" followed by
    // "9\n" makes display ":99".
    while (number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, MsLeft(end)) <= 0) break;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not report a display";
        return false;
    }
    number.erase(number.find('\n'));
    display_ = ":" + number;
    // Clients look a cookie up by display, so the same one is filed again under the real name
    // before anyone connects.
    RunQuiet({"/usr/bin/xauth", "-q", "-f", auth_, "add", display_, ".", cookie}, baseEnv, 5000);
    return true;
}

bool Session::StartWm() {
    std::string home = dir_ + "/home";
    if (wm_ == "fluxbox") {
        // Without this an error window about the background joins the
        // client list.
        mkdir((home + "/.fluxbox").c_str(), 0700);
        std::ofstream(home + "/.fluxbox/overlay") << "background: none\n";
    }
    wmProcess_ = Child::Start({"/usr/bin/" + wm_}, Env());
    if (wmProcess_.pid() <= 0) {
        error_ = "cannot start " + wm_;
        return false;
    }
    Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
    // The property alone is not enough: the window it names must exist too. Asking about a dead
    // window raises an X error, which the handler installed earlier swallows, and the call returns
    // 0.
    bool ready = PollUntil(
        [&] {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &n, &after, &data) != Success ||
                !data || n == 0) {
                if (data) XFree(data);
                return false;
            }
            ::Window w = *reinterpret_cast<::Window*>(data);
            XFree(data);
            XWindowAttributes a;
            return XGetWindowAttributes(x_, w, &a) != 0;
        },
        10000);
    if (!ready) {
        error_ = wm_ + " did not come up";
        return false;
    }
    // The check window appears before a manager has finished starting, and
    // openbox drops map requests made in that gap: the manager is ready once
    // it has taken a probe window into its client list.
    auto end = Clock::now() + std::chrono::seconds(10);
    // Each round maps a new probe, since a dropped map request is not repeated. A round waits 300
    // ms, then the probe is destroyed whether it was taken or not.
    while (Clock::now() < end) {
        ::Window probe = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(x_, probe);
        XSync(x_, False);
        bool managed = PollUntil([&] { return InClientList(probe); }, 300);
        XDestroyWindow(x_, probe);
        XSync(x_, False);
        if (managed) return true;
    }
    error_ = wm_ + " never managed a window";
    return false;
}

// One command line gets one reply line. Failures come back as text starting with "error", so a
// caller that checks for "ok" covers them as well.
std::string Session::Fixture(const std::string& command) {
    if (!fixture_.WriteLine(command)) return "error fixture gone";
    std::string line;
    if (!fixture_.ReadLine(&line, 20000)) return "error no answer";
    return line;
}

bool Session::InClientList(::Window w) {
    Atom list = XInternAtom(x_, "_NET_CLIENT_LIST", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    // Format 32 data arrives as an array of longs, the size of a Window, so the cast below is
    // right on 64-bit systems too. A missing property leaves data null and counts as not listed.
    if (XGetWindowProperty(x_, DefaultRootWindow(x_), list, 0, 4096, False, XA_WINDOW, &type,
                           &format, &n, &after, &data) != Success ||
        !data)
        return false;
    bool found = false;
    for (unsigned long i = 0; i < n; ++i) found |= reinterpret_cast<::Window*>(data)[i] == w;
    XFree(data);
    return found;
}

::Window Session::Open(const std::string& name, const std::vector<std::string>& fields) {
    // Tabs separate the fields, so a title may contain spaces. Open("a", {"override=1"}) sends
    // "open", "a" and "override=1"; a reply of "ok a 1c" yields window 0x1c.
    std::string cmd = "open\t" + name;
    for (const auto& f : fields) cmd += "\t" + f;
    std::string reply = Fixture(cmd);
    std::string prefix = "ok " + name + " ";
    if (reply.rfind(prefix, 0) != 0) {
        std::fprintf(stderr, "fixture: %s -> %s\n", cmd.c_str(), reply.c_str());
        return 0;
    }
    ::Window w = ::Window(std::strtoul(reply.c_str() + prefix.size(), nullptr, 16));
    // Wait until the window manager has it in its client list, so that the
    // next step sees a managed window.
    bool managed = std::find(fields.begin(), fields.end(), "override=1") == fields.end();
    // A window manager leaves override-redirect windows alone, so waiting for one to be listed
    // would only use up the 3 seconds. A timeout here is not reported.
    if (!wm_.empty() && managed) PollUntil([&] { return InClientList(w); }, 3000);
    return w;
}

bool Session::WriteSettings(const Settings& s) {
    // Through zephine32-reg, as a user would put them in place.
    auto add = [&](const std::string& key, const std::string& name, const char* type,
                   const std::string& data) {
        Child c = Child::Start({ZP_REG_PATH, "add", "HKCU\\Software\\Velmora\\Zephine32\\" + key,
                                "/v", name, "/t", type, "/d", data, "/f"},
                               Env(), true);
        int code = c.WaitExit(5000);
        if (code != 0)
            std::fprintf(stderr, "zephine32-reg add %s %s: %s\n", key.c_str(), name.c_str(),
                         c.ReadAll(100).c_str());
        return code == 0;
    };
    bool ok = true;
    // The &= does not short-circuit: after a failed value the rest are still written, and the
    // result is false.
    for (const auto& [name, value] : s.numbers)
        ok &= add("CFG", name, "REG_DWORD", std::to_string(value));
    for (const auto& [name, text] : s.texts) ok &= add("CFG", name, "REG_SZ", text);
    // Names run from ApprA to ApprY, so the third entry goes to ApprC; entries past the 25th are
    // not written.
    for (size_t i = 0; i < s.excluded.size() && i < 25; ++i)
        ok &= add("Appr", std::string("Appr") + char('A' + i), "REG_SZ", s.excluded[i]);
    return ok;
}

bool Session::StartProgram() {
    program_ = Child::Start({ZP_ZEPHINE32_PATH}, Env(), true);
    if (program_.pid() <= 0) return false;
    // Ready means that the process lives and answers the control program. Running() comes first,
    // so no control program is started for a process that has ended.
    return PollUntil(
        [&] {
            std::string out;
            return program_.Running() && Ctl("identify", &out) == 0;
        },
        10000);
}

int Session::Ctl(const std::string& arg, std::string* output) {
    Child c = Child::Start({ZP_CTL_PATH, arg}, Env(), true);
    int code = c.WaitExit(5000);
    // Read after the exit, when the output is complete; after a timeout it holds what was written
    // so far.
    if (output) *output = c.ReadAll(100);
    return code;
}

// The connection closes first, because Xlib ends the process when it finds its server gone. The
// null x_ tells the destructor to skip it; methods that use x_ must not be called after this.
void Session::StopServer() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    xvfb_.Stop();
}

void Session::MovePointer(int x, int y) {
    // Screen -1 means the one the pointer is on. The XSync makes sure the server has handled the
    // move before the test goes on.
    XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
    XSync(x_, False);
}

::Window Session::Active() {
    Atom active = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    ::Window w = 0;
    if (XGetWindowProperty(x_, DefaultRootWindow(x_), active, 0, 1, False, XA_WINDOW, &type,
                           &format, &n, &after, &data) == Success &&
        data && n == 1)
        w = *reinterpret_cast<::Window*>(data);
    if (data) XFree(data);
    // With no window manager nobody keeps the property up to date, so the input focus is taken
    // instead. That can also be None or PointerRoot, which are not windows.
    if (wm_.empty()) {
        int revert;
        XGetInputFocus(x_, &w, &revert);
    }
    return w;
}

bool Session::WaitActive(::Window client, int ms) {
    return PollUntil([&] { return Active() == client; }, ms);
}

// Every change restarts the quiet period: with quietMs 200 and a change at 150 ms, it returns at
// about 350 ms. It also returns, without a sign, when ms runs out.
void Session::WaitFocusSettled(int quietMs, int ms) {
    ::Window last = Active();
    auto since = Clock::now();
    PollUntil(
        [&] {
            ::Window now = Active();
            if (now != last) {
                last = now;
                since = Clock::now();
            }
            return Clock::now() - since >= std::chrono::milliseconds(quietMs);
        },
        ms);
}

// Success takes the full ms; it fails as soon as the client is seen active.
bool Session::StaysInactive(::Window client, int ms) {
    return !PollUntil([&] { return Active() == client; }, ms);
}

// Climbs to the ancestor directly below the root, which is the manager's frame, or the window
// itself if it has none. Gives 0 if a window vanishes on the way.
static ::Window TopOf(Display* x, ::Window win) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    for (;;) {
        if (!XQueryTree(x, win, &root, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (parent == root) return win;
        win = parent;
    }
}

bool Session::FrameViewable(::Window client) {
    XWindowAttributes a;
    ::Window top = TopOf(x_, client);
    return top != 0 && XGetWindowAttributes(x_, top, &a) && a.map_state == IsViewable;
}

// Looks only at direct children of the root, so a client inside a frame is not found by its own
// type. The property is a list, and one matching entry is enough.
bool Session::ViewableOfType(Atom type) {
    Atom prop = XInternAtom(x_, "_NET_WM_WINDOW_TYPE", False);
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &kids, &n)) return false;
    bool found = false;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        // A window may vanish between the tree query and this call; it is skipped.
        if (!XGetWindowAttributes(x_, kids[i], &a) || a.map_state != IsViewable) continue;
        Atom t;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, kids[i], prop, 0, 16, False, XA_ATOM, &t, &format, &count,
                               &after, &data) == Success && data) {
            for (unsigned long k = 0; k < count; ++k)
                found |= reinterpret_cast<Atom*>(data)[k] == type;
            XFree(data);
        }
    }
    if (kids) XFree(kids);
    return found;
}

// The top window's parent is the root, so its position is in root coordinates. X leaves the border
// out of the size: a width of 200 with a border of 1 gives 202. On failure the outputs stay
// untouched.
bool Session::FrameRect(::Window client, int* x, int* y, int* w, int* h) {
    ::Window win = TopOf(x_, client);
    XWindowAttributes a;
    if (win == 0 || !XGetWindowAttributes(x_, win, &a)) return false;
    *x = a.x;
    *y = a.y;
    *w = a.width + 2 * a.border_width;
    *h = a.height + 2 * a.border_width;
    return true;
}

}  // namespace xt
