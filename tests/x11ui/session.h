// A throw-away X desktop for the end-to-end tests of our own windows: Xvfb
// on a display it picks itself, icewm (whose taskbar holds a system tray)
// with a private HOME, and the real zephine32 with a private registry.
// Input is synthetic (XTest). Every process is ours and is stopped by its
// PID; every wait polls against a deadline.
#ifndef ZEPHINE32_TESTS_X11UI_SESSION_H
#define ZEPHINE32_TESTS_X11UI_SESSION_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/x11ui/image.h"

namespace x11ui {

// A process started by the tests; terminated (then killed) when dropped.
class Process {
  public:
    Process() = default;
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
    Process& operator=(Process&& o) noexcept;

    // stdout and stderr go to `log` (appended); fd 3 is `fd3` when given.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& log, int fd3 = -1);
    void Stop();
    bool Alive();
    // Waits up to ms for it to end; its exit code, or -1.
    int WaitExit(int ms);
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a command to its end (at most `ms`); its exit code, or -1.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        std::string* output, int ms = 10000);

bool PollUntil(const std::function<bool()>& done, int ms);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;  // root coordinates
};

// What runs on the server besides the program.
enum class Desktop {
    IceWm,  // icewm, whose taskbar holds a system tray
    Bare,   // nothing: no window manager, no tray
};

class Session {
  public:
    explicit Session(Desktop desktop = Desktop::IceWm);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    Display* x() const { return x_; }
    std::vector<std::string> Env() const;

    // Starts zephine32 and waits until its tray icon is docked (or, with
    // no tray, until its banner shows).
    bool StartProgram(bool tray = true);
    // Replaces the tray with a new one: icewm restarted.
    bool RestartTray();
    bool ProgramAlive() { return program_.Alive(); }
    int ProgramExit(int ms) { return program_.WaitExit(ms); }
    // A property of 32-bit items (atoms, windows, cardinals).
    std::vector<unsigned long> Longs(::Window w, const char* name);
    Atom Intern(const char* name) { return XInternAtom(x_, name, False); }

    // zephine32-ctl state: "active", "paused" or "" when nobody answers.
    std::string State();
    // Puts a .reg file's values into the program's registry (zephine32-reg
    // import); false when the tool refuses it.
    bool Import(const std::string& regFile);
    // A value read back with zephine32-reg under HKCU\Software\Velmora\Zephine32.
    std::string Query(const std::string& subkey, const std::string& name);

    // The program's windows.
    ::Window TrayIcon();  // 0 unless docked (inside the tray) and viewable
    // Our viewable top-level window with this (UTF-8) title, or 0.
    ::Window Find(const std::string& title);
    ::Window WaitFor(const std::string& title, int ms = 5000);
    bool WaitGone(const std::string& title, int ms = 5000);
    // Any viewable override-redirect window of ours holding this title, or
    // 0: the tip and the system menu.
    ::Window FindPopup(const std::string& title);
    bool Rect(::Window w, Geometry* g);
    Image Capture(::Window w);

    // Synthetic input.
    void Move(int x, int y);
    void Click(int button, int x, int y);
    void DoubleClick(int x, int y);
    void Press(int button);
    void Release(int button);
    // A key by its keysym, with modifiers (keysyms) held around it.
    void Key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
    // Types UTF-8 text key by key; characters the keyboard lacks are mapped
    // onto a spare key first, as xdotool does.
    void Type(const std::string& utf8);

    const std::string& dir() const { return dir_; }
    const std::string& display() const { return display_; }

  private:
    bool StartServer();
    bool StartWm();
    bool WaitTray();
    ::Window FindIn(::Window at, const std::function<bool(::Window)>& match);
    std::string Property(::Window w, const char* name);
    unsigned KeycodeFor(unsigned long keysym);

    std::string error_;
    std::string dir_;
    std::string display_;
    std::string auth_;
    Desktop desktop_;
    Process xvfb_, wm_, program_;
    Display* x_ = nullptr;
    std::vector<unsigned> spare_;
    std::map<unsigned long, unsigned> lent_;
};

#define X11UI_REQUIRE(s) ASSERT_TRUE((s).ok()) << "no X desktop: " << (s).error()

}  // namespace x11ui

#endif  // ZEPHINE32_TESTS_X11UI_SESSION_H
