#include "tests/support/session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

namespace xt {
namespace {

using Clock = std::chrono::steady_clock;

// Swallows errors about windows the tests have closed meanwhile.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

Session::Session(const std::string& wm) : wm_(wm) {
    char tmpl[] = "/tmp/zephine32-x11-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "cannot make a temporary directory";
        return;
    }
    dir_ = tmpl;
    for (const char* sub : {"/home", "/config", "/run", "/tmp"}) mkdir((dir_ + sub).c_str(), 0700);
    // fontconfig 2.14 loses a little memory parsing its configuration; the
    // program's exit must not fail for it under LeakSanitizer.
    WriteFile(dir_ + "/lsan.supp", "leak:libfontconfig.so\n");
    if (!wm_.empty() && !(manager_ = FindManager(wm_))) {
        error_ = "no window manager called " + wm_;
        return;
    }
    if (!StartServer()) return;
    // This process talks to the server too (and runs the backend under test).
    setenv("XAUTHORITY", auth_.c_str(), 1);
    x_ = XOpenDisplay(display_.c_str());
    if (!x_) {
        error_ = "cannot connect to " + display_;
        return;
    }
    XSetErrorHandler(IgnoreXError);
    if (manager_ && manager_->bus && !StartBus()) return;
    if (manager_) StartManager();
}

Session::~Session() {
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

std::vector<std::string> Session::Env() const {
    std::vector<std::string> env = {
        "DISPLAY=" + display_,
        "XAUTHORITY=" + auth_,
        "HOME=" + dir_ + "/home",
        "XDG_CONFIG_HOME=" + dir_ + "/config",
        "XDG_RUNTIME_DIR=" + dir_ + "/run",
        // Chromium leaves its singleton's directory behind when it is
        // stopped, one a run; here it goes with the session.
        "TMPDIR=" + dir_ + "/tmp",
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

bool Session::StartServer() {
    auth_ = dir_ + "/Xauthority";
    std::random_device rd;
    std::string cookie;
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
    xvfb_ = Child::StartLogged({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset",
                                "-auth", auth_, "-screen", "0", "1024x768x24"},
                               baseEnv, dir_ + "/xvfb.log", fds[1]);
    close(fds[1]);
    std::string number = FirstLine(fds[0], kGiveUpMs);
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not report a display";
        return false;
    }
    display_ = ":" + number;
    Run({"/usr/bin/xauth", "-q", "-f", auth_, "add", display_, ".", cookie}, baseEnv);
    return true;
}

// A private session bus, as a desktop session has; it starts the settings
// daemons the managers and applications ask for, and goes with the session.
bool Session::StartBus() {
    if (!bus_.empty()) return true;
    std::string why;
    // A bus that ends before it says its address is the machine's fault,
    // not the test's: it is said on stderr and started once more.
    for (int attempt = 0; attempt < 2 && bus_.empty(); ++attempt) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error_ = "pipe";
            return false;
        }
        std::string log = dir_ + "/bus" + std::to_string(attempt) + ".log";
        busProcess_ = Child::StartLogged(
            {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
            Env(), log, fds[1]);
        close(fds[1]);
        bus_ = FirstLine(fds[0], kGiveUpMs);
        close(fds[0]);
        if (bus_.empty()) {
            int status = busProcess_.WaitExit(0);
            why = "dbus-daemon " +
                  (status < 0 ? std::string("still running")
                              : "ended with " + std::to_string(status)) +
                  ": " + ReadFile(log);
            std::fprintf(stderr, "no session bus came up: %s\n", why.c_str());
            busProcess_.Stop();
        }
    }
    if (bus_.empty()) error_ = "no session bus came up (" + why + ")";
    return !bus_.empty();
}

bool Session::StartManager() {
    manager_->prepare ? manager_->prepare(dir_ + "/home", dir_ + "/config") : void();
    wmProcess_ = Child::StartLogged(manager_->argv, Env(), dir_ + "/wm.log");
    if (wmProcess_.pid() <= 0) {
        error_ = "cannot start " + wm_;
        return false;
    }
    if (!ManagerReady()) return false;
    // The program looks for the taskbar once, at start: a tray the manager
    // brings must be up first.
    if (manager_->tray && !TrayReady()) return false;
    managersOwn_.clear();
    for (unsigned long w : Longs(DefaultRootWindow(x_), "_NET_CLIENT_LIST"))
        managersOwn_.push_back(::Window(w));
    return true;
}

bool Session::ManagerReady() {
    bool ready =
        !manager_->ewmh ||
        PollUntil(
            [&] {
                auto check = Longs(DefaultRootWindow(x_), "_NET_SUPPORTING_WM_CHECK");
                XWindowAttributes a;
                return !check.empty() && XGetWindowAttributes(x_, ::Window(check[0]), &a) != 0;
            },
            kGiveUpMs);
    if (!ready) {
        error_ = wm_ + " did not come up";
        return false;
    }
    // The check window appears before a manager has finished starting, and
    // openbox drops map requests made in that gap: the manager is ready once
    // it has taken a probe window into its client list.
    auto end = Clock::now() + std::chrono::milliseconds(kGiveUpMs);
    while (Clock::now() < end) {
        ::Window probe = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(x_, probe);
        XSync(x_, False);
        bool managed = PollUntil([&] { return Managed(probe); }, 300);
        XDestroyWindow(x_, probe);
        XSync(x_, False);
        if (managed) {
            // Gone from the list too, so no test sees it among its windows.
            PollUntil([&] { return !Managed(probe); }, kGiveUpMs);
            return true;
        }
    }
    error_ = wm_ + " never managed a window";
    return false;
}

bool Session::TrayReady() {
    Atom tray = Intern("_NET_SYSTEM_TRAY_S0");
    if (!PollUntil([&] { return XGetSelectionOwner(x_, tray) != 0; }, kGiveUpMs)) {
        error_ = wm_ + "'s system tray did not come up";
        return false;
    }
    // icewm owns the selection a moment before its taskbar is on screen,
    // and the program takes the taskbar it can see.
    auto panelShows = [&] {
        if (!manager_->panel.empty())
            return FindIn(DefaultRootWindow(x_), [&](::Window w) {
                       return Property(w, "WM_CLASS") == manager_->panel && Viewable(x_, w);
                   }) != 0;
        ::Window owner = XGetSelectionOwner(x_, tray);
        ::Window top = owner ? TopOf(owner) : 0;
        return top != 0 && Viewable(x_, top);
    };
    if (PollUntil(panelShows, kGiveUpMs)) return true;
    error_ = wm_ + "'s panel did not show";
    return false;
}

bool Session::RestartManager() {
    if (!manager_) return false;
    Atom tray = Intern("_NET_SYSTEM_TRAY_S0");
    wmProcess_.Stop();
    if (manager_->tray) PollUntil([&] { return XGetSelectionOwner(x_, tray) == 0; }, kGiveUpMs);
    return StartManager();
}

std::string Session::Fixture(const std::string& command) {
    if (fixture_.pid() <= 0) fixture_ = Child::Start({ZP_XFIXTURE_PATH}, Env(), true);
    if (!fixture_.WriteLine(command)) return "error fixture gone";
    std::string line;
    if (!fixture_.ReadLine(&line, 20000)) return "error no answer";
    return line;
}

bool Session::Managed(::Window w) {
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
    std::string prefix = "ok " + name + " ";
    if (reply.rfind(prefix, 0) != 0) {
        std::fprintf(stderr, "fixture: %s -> %s\n", cmd.c_str(), reply.c_str());
        return 0;
    }
    ::Window w = ::Window(std::strtoul(reply.c_str() + prefix.size(), nullptr, 16));
    // Wait until the window manager has it in its client list, so that the
    // next step sees a managed window.
    bool managed = std::find(fields.begin(), fields.end(), "override=1") == fields.end();
    if (manager_ && managed) PollUntil([&] { return Managed(w); }, kGiveUpMs);
    return w;
}

::Window Session::FindClient(const std::string& title) {
    for (unsigned long w : Longs(DefaultRootWindow(x_), "_NET_CLIENT_LIST")) {
        for (const char* prop : {"_NET_WM_NAME", "WM_NAME", "WM_CLASS"})
            if (Property(::Window(w), prop).find(title) != std::string::npos) return ::Window(w);
    }
    return 0;
}

::Window Session::StartApp(const std::vector<std::string>& argv, const std::string& title, int ms) {
    if (!StartBus()) return 0;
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
                       Env(), &out, kGiveUpMs);
        if (code != 0)
            std::fprintf(stderr, "zephine32-reg add %s %s: %s\n", key.c_str(), name.c_str(),
                         out.c_str());
        return code == 0;
    };
    bool ok = true;
    for (const auto& [name, value] : s.numbers)
        ok &= add("CFG", name, "REG_DWORD", std::to_string(value));
    for (const auto& [name, text] : s.texts) ok &= add("CFG", name, "REG_SZ", text);
    for (size_t i = 0; i < s.excluded.size() && i < 25; ++i)
        ok &= add("Appr", std::string("Appr") + char('A' + i), "REG_SZ", s.excluded[i]);
    return ok;
}

bool Session::Import(const std::string& regFile) {
    std::string path = dir_ + "/import.reg";
    WriteFile(path, regFile);
    return Run({ZP_REG_PATH, "import", path}, Env()) == 0;
}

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
    if (data == std::string::npos || (end != std::string::npos && data > end)) return "";
    return out.substr(data + 4, end == std::string::npos ? std::string::npos : end - data - 4);
}

bool Session::StartProgram(Ready ready, const std::string& path) {
    // A fresh count for each start: the old file may still be mapped by a
    // program on its way out.
    ticksFile_ = dir_ + "/ticks" + std::to_string(++starts_);
    std::vector<std::string> env = Env();
    env.push_back("ZP_TEST_TICKS=" + ticksFile_);
    std::vector<std::string> argv = {path};
    // The manager's tray, when it has one, is up before the program starts;
    // without one, no panel is coming, and the program need not wait for it.
    if (!manager_ || !manager_->tray) argv.push_back("--wait-for-panel=0");
    program_ = Child::StartLogged(argv, env, dir_ + "/program.log");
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
        // Its first tick comes once its window is up; the controller then
        // confirms that it answers.
        std::string out;
        return program_.Running() && Ticks() >= 1 && Ctl("identify", &out) == 0;
    };
    if (PollUntil(up, kGiveUpMs)) return true;
    // Say how far it got.
    ::Window ours = FindIn(DefaultRootWindow(x_), [&](::Window w) {
        return Property(w, "WM_CLASS") == std::string("zephine32\0Zephine32\0", 20);
    });
    error_ = !program_.Running()       ? "the program ended"
             : ready == Ready::Answers ? "the program does not answer"
             : ours == 0               ? "the program made no window"
             : ready == Ready::TrayIcon && Find("Zephine") != 0
                 ? "the program did not find the taskbar"
                 : "the program's window never showed";
    return false;
}

int Session::Ctl(const std::string& arg, std::string* output) {
    return Run({ZP_CTL_PATH, arg}, Env(), output, kGiveUpMs);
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
    serverStopped_ = true;
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    grabProbe_ = 0;
    xvfb_.Stop();
}

bool Session::Reusable() {
    return ok() && !serverStopped_ && x_ != nullptr && xvfb_.Running() &&
           (!manager_ || wmProcess_.Running());
}

bool Session::Tidy() {
    program_.Stop();
    fixture_.Stop();
    apps_.clear();
    if (!Reusable()) return false;
    // Another session of this process may have pointed the process's
    // connections at its own cookie.
    setenv("XAUTHORITY", auth_.c_str(), 1);
    // The windows the test made on this connection go with it.
    XCloseDisplay(x_);
    x_ = XOpenDisplay(display_.c_str());
    if (!x_) return false;
    grabProbe_ = 0;
    spare_.clear();
    // Whatever a test held down is let go.
    for (int button = 1; button <= 3; ++button) Release(button);
    // The registry is the program's only store.
    std::error_code ec;
    std::filesystem::remove_all(dir_ + "/config/zephine32", ec);
    // Until the manager has let go of every window the test's clients had,
    // the next test could meet one of them.
    auto gone = [&] {
        if (!manager_) {
            // With nobody to list them, whatever is on screen is a test's.
            return FindIn(DefaultRootWindow(x_),
                          [&](::Window w) { return Viewable(x_, w) && TopOf(w) == w; }) == 0;
        }
        for (unsigned long w : Longs(DefaultRootWindow(x_), "_NET_CLIENT_LIST"))
            if (std::find(managersOwn_.begin(), managersOwn_.end(), ::Window(w)) ==
                managersOwn_.end())
                return false;
        return true;
    };
    return PollUntil(gone, kGiveUpMs) && Reusable();
}

}  // namespace xt
