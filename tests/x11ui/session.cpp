/*
 * Runs a private X desktop for a test: Xvfb with its own access cookie, icewm unless the desktop
 * is bare, and the program under test. The constructor makes the directory, the server, the
 * connection and the window manager in that order, and a failed step leaves its reason in error_;
 * StartProgram comes afterwards. Input goes in as XTest events, and results are read by polling
 * the window tree, its properties and screenshots, or by running the command line tools. Lookups
 * by title or class go through FindIn, and waits for a state through PollUntil.
 */
#include "tests/x11ui/session.h"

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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace x11ui {
namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll() takes a negative timeout as "wait forever".
int Remaining(Clock::time_point end) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return ms > 0 ? int(ms) : 0;
}

// The pointers borrow the strings in v, so v must outlive the result and stay unchanged. The
// closing null is the end mark posix_spawn needs.
std::vector<char*> Pointers(const std::vector<std::string>& v) {
    std::vector<char*> p;
    for (const auto& s : v) p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

// Xlib's default handler ends the process on an error. Windows may vanish between being listed and
// being asked about, so errors are swallowed here and callers check the return values instead.
int QuietErrors(Display*, XErrorEvent*) {
    return 0;
}

// IsViewable also requires every ancestor to be mapped, so a window inside a hidden parent does
// not count. overrideRedirect is left untouched when the window is gone.
bool Viewable(Display* d, ::Window w, bool* overrideRedirect = nullptr) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    if (overrideRedirect) *overrideRedirect = a.override_redirect;
    return a.map_state == IsViewable;
}

}  // namespace

// The child held so far is stopped before its pid is overwritten, and the source gives up its pid
// so that one object alone ends the process.
Process& Process::operator=(Process&& o) noexcept {
    if (this != &o) {
        Stop();
        pid_ = o.pid_;
        o.pid_ = -1;
    }
    return *this;
}

// argv[0] must be a full path, since posix_spawn does not search PATH. Output and errors are
// appended to the log, and fd3, when not negative, reaches the child as descriptor 3.
bool Process::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& log, int fd3) {
    Stop();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // The duplicate does not inherit close-on-exec, so the child keeps descriptor 3 while the
    // pipe's original ends close at exec.
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&fa, fd3, 3);
    auto args = Pointers(argv);
    auto envp = Pointers(env);
    pid_t pid = -1;
    int r = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0) return false;
    pid_ = pid;
    return true;
}

// Asking also reaps: once the child has ended, its exit code moves to status_ and pid_ becomes -1,
// so a later Stop cannot signal a process that has reused the number. Death by a signal is stored
// as -1.
bool Process::Alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
    }
    return true;
}

// -1 stands for a timeout as well as for death by a signal; after a timeout the child is still
// running.
int Process::WaitExit(int ms) {
    if (!PollUntil([&] { return !Alive(); }, ms)) return -1;
    return status_;
}

void Process::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // The child gets three seconds to leave by itself. After SIGKILL the wait may block, because
    // the signal cannot be ignored, and it keeps the child from staying a zombie.
    if (!PollUntil([&] { return !Alive(); }, 3000)) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

// Reads the child's standard output to its end, then waits for the exit, both against one deadline
// of ms. Returns the exit code, or -1 if it could not start, ran too long or died by a signal;
// *output is written unless the start or the deadline failed.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        std::string* output, int ms) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto args = Pointers(argv);
    auto envp = Pointers(env);
    pid_t pid = -1;
    int r = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // While our copy of the write end is open, the read below would never see the end of the
    // output.
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        return -1;
    }
    std::string out;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, Remaining(end)) <= 0) break;
        char buf[512];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    // When the loop above used up the time, Remaining gives 0 and PollUntil still looks once, so a
    // child that has just ended is not killed.
    if (!PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, Remaining(end))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The condition is tested before the clock, so even ms = 0 gives it one try, and a late success
// still counts.
bool PollUntil(const std::function<bool()>& done, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Session::Session(Desktop desktop) : desktop_(desktop) {
    char tmpl[] = "/tmp/zephine32-x11ui-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "no temporary directory";
        return;
    }
    dir_ = tmpl;
    mkdir((dir_ + "/home").c_str(), 0700);
    mkdir((dir_ + "/config").c_str(), 0700);
    // fontconfig 2.14 loses a little memory parsing its configuration; the
    // program's exit must not fail for it under LeakSanitizer.
    if (FILE* f = std::fopen((dir_ + "/lsan.supp").c_str(), "w")) {
        std::fputs("leak:libfontconfig.so\n", f);
        std::fclose(f);
    }
    if (!StartServer()) return;
    // XOpenDisplay runs in this process and finds the cookie file through the environment, so this
    // must come before it.
    setenv("XAUTHORITY", auth_.c_str(), 1);
    x_ = XOpenDisplay(display_.c_str());
    if (!x_) {
        error_ = "cannot open " + display_;
        return;
    }
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(QuietErrors);
    if (desktop_ == Desktop::Bare) return;
    StartWm();
}

Session::~Session() {
    // The program goes first, while its display still exists. Our connection must be closed before
    // the server stops, because Xlib ends the process when a live connection breaks.
    program_.Stop();
    if (x_) XCloseDisplay(x_);
    xvfb_.Stop();
    wm_.Stop();
    // Setting ZP_X11UI_KEEP to any value keeps the directory, with its logs, for a look after a
    // failure.
    if (!dir_.empty() && std::getenv("ZP_X11UI_KEEP") == nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// Children get exactly this list and not the caller's environment, so the user's own display, home
// and settings stay out of the test.
std::vector<std::string> Session::Env() const {
    std::vector<std::string> env = {"DISPLAY=" + display_,    "XAUTHORITY=" + auth_,
                                    "HOME=" + dir_ + "/home", "XDG_CONFIG_HOME=" + dir_ + "/config",
                                    "PATH=/usr/bin:/bin",     "LANG=C.UTF-8"};
    // Under the sanitizers the program runs with the suite's options.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    env.push_back("LSAN_OPTIONS=suppressions=" + dir_ + "/lsan.supp");
    return env;
}

bool Session::StartServer() {
    auth_ = dir_ + "/auth";
    std::random_device rd;
    char cookie[33];
    for (int i = 0; i < 32; ++i) cookie[i] = "0123456789abcdef"[rd() % 16];
    cookie[32] = '\0';
    std::vector<std::string> env{"HOME=" + dir_ + "/home", "PATH=/usr/bin:/bin"};
    // The server reads every cookie in its file at start, whatever display
    // it is filed under; the real display's entry follows once it is known.
    Run({"/usr/bin/xauth", "-q", "-f", auth_, "add", ":99", ".", cookie}, env, nullptr);
    // Xvfb picks a free display itself and writes its number to this pipe, which spares the tests
    // from agreeing on one.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return false;
    }
    bool started = xvfb_.Start({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset",
                                "-auth", auth_, "-screen", "0", "1024x768x24"},
                               env, dir_ + "/xvfb.log", fds[1]);
    // With our write end closed, an Xvfb that dies early shows up as end of file instead of using
    // up the ten seconds.
    close(fds[1]);
    std::string number;
    auto end = Clock::now() + std::chrono::seconds(10);
    // The number may arrive in pieces, and only the newline says it is complete: "12\n" becomes
    // ":12".
    while (started && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, Remaining(end)) <= 0) break;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb reported no display";
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    Run({"/usr/bin/xauth", "-q", "-f", auth_, "add", display_, ".", cookie}, env, nullptr);
    return true;
}

bool Session::StartWm() {
    std::string wm = "/usr/bin/icewm";
    if (!wm_.Start({wm}, Env(), dir_ + "/wm.log")) {
        error_ = "cannot start " + wm;
        return false;
    }
    Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
    // The property may be left over from a manager that has ended, so the window it names must
    // still exist as well.
    bool ready = PollUntil(
        [&] {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            bool live = false;
            if (XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &n, &after, &data) == Success &&
                data && n == 1) {
                XWindowAttributes a;
                live = XGetWindowAttributes(x_, *reinterpret_cast<::Window*>(data), &a) != 0;
            }
            if (data) XFree(data);
            return live;
        },
        10000);
    if (!ready) {
        error_ = wm + " did not come up";
        return false;
    }
    return WaitTray();
}

// The program looks for the taskbar once, at start: the tray must be there
// first.
bool Session::WaitTray() {
    // The owner of this selection is the system tray of screen 0.
    Atom tray = XInternAtom(x_, "_NET_SYSTEM_TRAY_S0", False);
    if (!PollUntil([&] { return XGetSelectionOwner(x_, tray) != 0; }, 10000)) {
        error_ = "no system tray came up";
        return false;
    }
    // icewm owns the selection a moment before its taskbar is on screen,
    // and the program takes the taskbar it can see.
    std::string taskbar("icewm\0TaskBar\0", 14);
    // WM_CLASS is two strings, each closed by a zero byte, so the value is compared at its full 14
    // bytes; a plain C string would end after "icewm".
    if (PollUntil(
            [&] {
                return FindIn(DefaultRootWindow(x_), [&](::Window w) {
                           return Property(w, "WM_CLASS") == taskbar && Viewable(x_, w);
                       }) != 0;
            },
            10000))
        return true;
    error_ = "icewm's taskbar did not show";
    return false;
}

bool Session::RestartTray() {
    Atom tray = XInternAtom(x_, "_NET_SYSTEM_TRAY_S0", False);
    wm_.Stop();
    // Without this wait the old manager's ownership could pass for the new tray in WaitTray.
    PollUntil([&] { return XGetSelectionOwner(x_, tray) == 0; }, 5000);
    return StartWm();
}

// With a tray, the program counts as up once its icon is docked; without one, once its "Zephine"
// window is on screen. On a timeout the checks below pick the error text by how far it came.
bool Session::StartProgram(bool tray) {
    if (!program_.Start({ZP_ZEPHINE32_PATH}, Env(), dir_ + "/program.log")) return false;
    if (PollUntil([&] { return tray ? TrayIcon() != 0 : Find("Zephine") != 0; }, 10000))
        return true;
    // Say how far it got.
    ::Window icon = FindIn(DefaultRootWindow(x_), [&](::Window w) {
        return Property(w, "WM_CLASS") == std::string("zephine32\0Zephine32\0", 20);
    });
    error_ = !program_.Alive() ? "the program ended"
             : icon == 0       ? "the program made no tray icon"
                               : "the tray never showed the icon";
    if (tray && Find("Zephine") != 0) error_ = "the program did not find the taskbar";
    return false;
}

// Xlib hands out format 32 items as C longs, 8 bytes apiece on 64-bit Linux, hence the cast. At
// most 64 items are read; a missing property or another format gives an empty list.
std::vector<unsigned long> Session::Longs(::Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(x_, w, Intern(name), 0, 64, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 32) {
        const unsigned long* l = reinterpret_cast<const unsigned long*>(data);
        out.assign(l, l + n);
    }
    if (data) XFree(data);
    return out;
}

std::string Session::State() {
    std::string out;
    // zephine32-ctl state exits 0 when active and 3 when paused.
    int code = Run({ZP_CTL_PATH, "state"}, Env(), &out);
    // Any other code, including -1 from Run, is reported as an empty state.
    if (code != 0 && code != 3) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool Session::Import(const std::string& regFile) {
    std::string path = dir_ + "/import.reg";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(regFile.c_str(), f);
    std::fclose(f);
    // The import tool's exit code decides the result; the file is written anew by each call.
    return Run({ZP_REG_PATH, "import", path}, Env(), nullptr) == 0;
}

std::string Session::Query(const std::string& subkey, const std::string& name) {
    std::string out;
    std::string key = "HKCU\\Software\\Velmora\\Zephine32\\" + subkey;
    // A failed query, an absent value and an empty one all come back as "".
    if (Run({ZP_REG_PATH, "query", key, "/v", name}, Env(), &out) != 0) return "";
    // "    NAME    REG_TYPE    DATA"
    size_t at = out.find("    " + name + "    ");
    if (at == std::string::npos) return "";
    size_t type = out.find("REG_", at);
    if (type == std::string::npos) return "";
    size_t data = out.find("    ", type);
    size_t end = out.find('\n', type);
    // Without data on the line, the next four spaces belong to a later line or are missing.
    // Otherwise "    timer    REG_DWORD    0x64" yields "0x64", the text after the separator.
    if (data == std::string::npos || (end != std::string::npos && data > end)) return "";
    return out.substr(data + 4, end == std::string::npos ? std::string::npos : end - data - 4);
}

std::string Session::Property(::Window w, const char* name) {
    Atom prop = XInternAtom(x_, name, False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    // The length is in 4-byte units, so up to 4096 bytes are read and a longer text is cut. Zero
    // bytes inside the value are kept, which the WM_CLASS comparisons rely on.
    if (XGetWindowProperty(x_, w, prop, 0, 1024, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return out;
}

::Window Session::FindIn(::Window at, const std::function<bool(::Window)>& match) {
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    // A window that vanished during the walk has no children to search and counts as no match.
    if (!XQueryTree(x_, at, &root, &parent, &kids, &n)) return 0;
    std::vector<::Window> list(kids, kids + n);
    if (kids) XFree(kids);
    // XQueryTree lists children from bottom to top, so going backwards finds the topmost match
    // first. A window is tested before its own children.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (match(*it)) return *it;
        if (::Window w = FindIn(*it, match)) return w;
    }
    return 0;
}

::Window Session::TrayIcon() {
    ::Window root = DefaultRootWindow(x_);
    return FindIn(root, [&](::Window w) {
        std::string cls = Property(w, "WM_CLASS");
        if (cls != std::string("zephine32\0Zephine32\0", 20)) return false;
        ::Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x_, w, &r, &parent, &kids, &n)) return false;
        if (kids) XFree(kids);
        // An icon still directly under the root has not been docked; the tray takes it in by
        // making it a child of its own window.
        return parent != root && Viewable(x_, w);
    });
}

::Window Session::Find(const std::string& title) {
    return FindIn(DefaultRootWindow(x_), [&](::Window w) {
        std::string cls = Property(w, "WM_CLASS");
        // Ten bytes take in the closing zero, so a class that merely starts with "zephine32" does
        // not match.
        if (cls.rfind(std::string("zephine32\0", 10), 0) != 0) return false;
        bool over = false;
        // Override-redirect windows bypass the window manager; they are left to FindPopup, which
        // accepts nothing else.
        return Property(w, "_NET_WM_NAME") == title && Viewable(x_, w, &over) && !over;
    });
}

::Window Session::FindPopup(const std::string& title) {
    return FindIn(DefaultRootWindow(x_), [&](::Window w) {
        bool over = false;
        if (Property(w, "WM_CLASS").rfind(std::string("zephine32\0", 10), 0) != 0) return false;
        if (!Viewable(x_, w, &over) || !over) return false;
        return Property(w, "_NET_WM_NAME") == title || Property(w, "WM_NAME") == title;
    });
}

::Window Session::WaitFor(const std::string& title, int ms) {
    ::Window w = 0;
    // w keeps the result of the last try, so a timeout returns 0.
    PollUntil([&] { return (w = Find(title)) != 0; }, ms);
    return w;
}

bool Session::WaitGone(const std::string& title, int ms) {
    return PollUntil([&] { return Find(title) == 0; }, ms);
}

bool Session::Rect(::Window w, Geometry* g) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a)) return false;
    ::Window child;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, which is the manager's frame once the
    // window is reparented; translating the origin gives root coordinates.
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    *g = Geometry{x, y, a.width, a.height};
    return true;
}

Image Session::Capture(::Window w) {
    Image img;
    XWindowAttributes a;
    // Requests already sent on this connection are carried out before the picture is taken.
    XSync(x_, False);
    if (!XGetWindowAttributes(x_, w, &a)) return img;
    XImage* xi = XGetImage(x_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    // The server refuses a window that is unmapped or reaches past the screen's edge, and the
    // caller then gets an empty Image.
    if (!xi) return img;
    auto shape = [](unsigned long mask, int* shift, int* bits) {
        *shift = *bits = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++*shift;
        while (mask & 1) mask >>= 1, ++*bits;
    };
    int s[3], b[3];
    shape(a.visual->red_mask, &s[0], &b[0]);
    shape(a.visual->green_mask, &s[1], &b[1]);
    shape(a.visual->blue_mask, &s[2], &b[2]);
    img.width = a.width;
    img.height = a.height;
    img.pixels.resize(size_t(a.width) * size_t(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(xi, x, y);
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                uint32_t v = uint32_t((p >> s[c]) & ((1ul << b[c]) - 1));
                // Brings a channel to 8 bits: a 10-bit 1023 drops two bits and becomes 255. Three
                // rounds of the shift below leave red in bits 16 to 23, green in 8 to 15 and blue
                // in 0 to 7.
                v = b[c] >= 8 ? v >> (b[c] - 8) : v << (8 - b[c]);
                out = (out << 8) | v;
            }
            img.pixels[size_t(y) * size_t(a.width) + size_t(x)] = out;
        }
    XDestroyImage(xi);
    return img;
}

void Session::Move(int x, int y) {
    // Screen -1 means the one the pointer is on. The sync returns after the server has handled the
    // event, though the program may not have read it yet.
    XTestFakeMotionEvent(x_, -1, x, y, 0);
    XSync(x_, False);
}

void Session::Press(int button) {
    XTestFakeButtonEvent(x_, unsigned(button), True, 0);
    XSync(x_, False);
}

void Session::Release(int button) {
    XTestFakeButtonEvent(x_, unsigned(button), False, 0);
    XSync(x_, False);
}

void Session::Click(int button, int x, int y) {
    Move(x, y);
    Press(button);
    Release(button);
}

void Session::DoubleClick(int x, int y) {
    Move(x, y);
    // Both clicks are sent with no delay and no motion between them, so they fall close together
    // in time and on one spot.
    for (int i = 0; i < 2; ++i) {
        Press(1);
        Release(1);
    }
}

// Tries the keyboard's own mapping, then a key lent earlier, then a spare one. Returns 0 when no
// empty key is left.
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
        // Going downwards puts the lowest empty keycode at the back, and that one is lent first.
        // The map holds per entries for every keycode, starting at lo.
        for (int k = hi; k >= lo && map; --k) {
            bool empty = true;
            for (int i = 0; i < per; ++i) empty = empty && map[(k - lo) * per + i] == NoSymbol;
            if (empty) spare_.push_back(unsigned(k));
        }
        if (map) XFree(map);
    }
    if (spare_.empty()) return 0;
    unsigned k = spare_.back();
    spare_.pop_back();
    // The same symbol goes on the plain and the shifted level, so a held Shift does not change the
    // character.
    KeySym syms[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(x_, int(k), 2, syms, 1);
    XSync(x_, False);
    // Remembered so that a repeated character reuses its key instead of spending another spare.
    lent_[keysym] = k;
    return k;
}

void Session::Key(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
    std::vector<unsigned> held;
    for (unsigned long m : modifiers) {
        unsigned c = KeycodeFor(m);
        XTestFakeKeyEvent(x_, c, True, 0);
        held.push_back(c);
    }
    unsigned code = KeycodeFor(keysym);
    XTestFakeKeyEvent(x_, code, True, 0);
    XTestFakeKeyEvent(x_, code, False, 0);
    // Modifiers are released in reverse, after the key itself, so they are all down while it is
    // pressed.
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(x_, *it, False, 0);
    XSync(x_, False);
}

void Session::Type(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The first byte gives the sequence length, and 6 bits are added per following byte: E5 AF
        // BE starts as 5, becomes 0x16F and ends as 0x5BFE.
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + size_t(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(len);
        // Printable Latin-1 characters have keysyms equal to their code points; others are the
        // code point with 0x01000000 set, so U+5BFE is sent as 0x01005BFE.
        Key(cp < 0x100 ? cp : (0x01000000ul | cp));
    }
}

}  // namespace x11ui
