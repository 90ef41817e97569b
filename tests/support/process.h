// The processes the X tests start: each one started here and stopped by its
// PID, its output kept where a test can read it; and the waits that poll
// against a deadline.
#ifndef ZEPHINE32_TESTS_SUPPORT_PROCESS_H
#define ZEPHINE32_TESTS_SUPPORT_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace xt {

// A child process; stopped (SIGTERM, then SIGKILL) when destroyed.
class Child {
  public:
    Child() = default;
    ~Child() {
        Stop();
        CloseOutput();
    }
    Child(Child&& o) noexcept { *this = std::move(o); }
    Child& operator=(Child&& o) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv[0] (a path) with `env` as its whole environment. With
    // pipes, its standard input is ours to write and its output (stderr
    // included) ours to read; without, its output is dropped unless
    // ZP_X11_TEST_VERBOSE is set. `extraFd` becomes its descriptor 3.
    static Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       bool pipes = false, int extraFd = -1);
    // The same with stdout and stderr appended to the file `log`, which
    // ReadLine and ReadAll then read: a chatty child never blocks on a pipe
    // nobody drains.
    static Child StartLogged(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, const std::string& log,
                             int extraFd = -1);
    bool Running();
    // Waits up to `ms` for it to end by itself; its exit code, or -1.
    int WaitExit(int ms);
    void Stop();
    pid_t pid() const { return pid_; }
    bool WriteLine(const std::string& line);
    // One line of its output, without the newline; false on timeout or end
    // of file.
    bool ReadLine(std::string* line, int ms);
    // What it has written and nobody read yet, waiting up to `ms` for more.
    std::string ReadAll(int ms);

  private:
    bool Fill(int ms);
    void CloseOutput();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool outIsFile_ = false;
    std::string buffered_;
    int status_ = -1;
};

// How long a wait for something that should happen goes on: far beyond
// what the slowest machine needs, so that only a fault reaches it.
inline constexpr int kGiveUpMs = 20000;

// Repeats `done` every few milliseconds until it holds or `ms` pass.
bool PollUntil(const std::function<bool()>& done, int ms);

// Runs a command to its end (at most `ms`); its exit code, or -1. Its
// standard output goes to `output` when given.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        std::string* output = nullptr, int ms = 10000);

// The first line a child writes on the pipe `fd` within `ms`, or "" (also
// when the child closes the pipe first).
std::string FirstLine(int fd, int ms);

// Writes `text` to `path`, making its directory first.
void WriteFile(const std::string& path, const std::string& text);

// What the file at `path` holds, or "" when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace xt

#endif  // ZEPHINE32_TESTS_SUPPORT_PROCESS_H
