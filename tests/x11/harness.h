// A private X desktop for the end-to-end tests: Xvfb on a free display with
// its own cookie, a window manager with a throw-away HOME, our fixture client,
// and the real zephine32. Every process is started here and stopped by its
// PID; every wait polls with a deadline.
#ifndef ZEPHINE32_TESTS_X11_HARNESS_H
#define ZEPHINE32_TESTS_X11_HARNESS_H

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace xt {

// A child process; stopped (SIGTERM, then SIGKILL) when destroyed.
class Child {
  public:
    Child() = default;
    ~Child() { Stop(); }
    Child(Child&& o) noexcept { *this = std::move(o); }
    Child& operator=(Child&& o) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv[0] (a path) with `env` as its whole environment. With
    // pipes, its standard input and output are ours to write and read.
    static Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       bool pipes = false, int extraFd = -1);
    bool Running();
    // Waits up to `ms` for it to end by itself; its exit code, or -1.
    int WaitExit(int ms);
    void Stop();
    pid_t pid() const { return pid_; }
    bool WriteLine(const std::string& line);
    // One line from its standard output, without the newline; false on
    // timeout or end of file.
    bool ReadLine(std::string* line, int ms);
    std::string ReadAll(int ms);

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
    int status_ = -1;
};

// Repeats `done` every few milliseconds until it holds or `ms` pass.
bool PollUntil(const std::function<bool()>& done, int ms);

struct Settings {
    std::map<std::string, long> numbers;       // REG_DWORD values of CFG
    std::map<std::string, std::string> texts;  // REG_SZ values of CFG ("True", a title...)
    std::vector<std::string> excluded;         // ApprA... in order, UTF-8
};

class Session {
  public:
    // wm: "openbox", "icewm", "fluxbox", or "" for none.
    explicit Session(const std::string& wm);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& wm() const { return wm_; }
    Display* x() const { return x_; }
    std::vector<std::string> Env() const;
    const std::string& dir() const { return dir_; }

    // The fixture client: "open NAME field=value..." and the rest; returns
    // its answer line.
    std::string Fixture(const std::string& command);
    // Opens a window through the fixture; its X id, or 0.
    ::Window Open(const std::string& name, const std::vector<std::string>& fields);

    // Writes the program's settings into this session's registry with
    // zephine32-reg; false (and a message) when a value could not be stored.
    bool WriteSettings(const Settings& s);
    // Starts zephine32 and waits until it answers CM_IDENTIFY.
    bool StartProgram();
    Child& program() { return program_; }
    // Ends the X server under everyone's feet.
    void StopServer();
    // zephine32-ctl with one argument; exit code and output.
    int Ctl(const std::string& arg, std::string* output);

    // The pointer, moved as a user would (XTest motion).
    void MovePointer(int x, int y);
    ::Window Active();
    bool WaitActive(::Window client, int ms);
    // Waits until the active window has stayed the same for `quietMs`.
    void WaitFocusSettled(int quietMs, int ms);
    // True when `client` does not become active within `ms`; polls throughout.
    bool StaysInactive(::Window client, int ms);
    // The window's frame-inclusive rectangle in root coordinates.
    bool FrameRect(::Window client, int* x, int* y, int* w, int* h);
    bool FrameViewable(::Window client);
    // Whether a root child on screen has the window type `type`.
    bool ViewableOfType(Atom type);

    bool InClientList(::Window w);

  private:
    bool StartServer();
    bool StartWm();

    std::string wm_;
    std::string error_;
    std::string dir_;
    std::string display_;
    std::string auth_;
    Child xvfb_;
    Child wmProcess_;
    Child fixture_;
    Child program_;
    Display* x_ = nullptr;
};

// Every package a session needs is listed for CI, so a session that does
// not come up is a failure, not a reason to skip.
#define XT_REQUIRE_SESSION(s) ASSERT_TRUE((s).ok()) << "no X session: " << (s).error()

}  // namespace xt

#endif  // ZEPHINE32_TESTS_X11_HARNESS_H
