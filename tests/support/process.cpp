/*
 * Spawns children and holds each one's pid, pipe or log descriptor and unread output in a Child,
 * whose destructor stops it. Output from either source gathers in buffered_, from which ReadLine
 * takes single lines and ReadAll takes the rest, so calls to the two can be mixed. Running is
 * where a finished child is normally reaped, and WaitExit, Stop and Run build on it. Waits turn
 * their milliseconds into one steady-clock deadline at the start, so retries don't lengthen them.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace xt {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int MsLeft(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// The pointers borrow from `v`, which must outlive them unchanged; the closing null marks the end
// of the array for posix_spawn.
std::vector<char*> Pointers(const std::vector<std::string>& v) {
    std::vector<char*> p;
    for (const auto& s : v) p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

// Reads from `fd` until a line is complete, or whatever arrives within `ms`
// when `line` is false. A signal arriving meanwhile is no reason to stop.
bool ReadFd(int fd, std::string* into, int ms, bool line) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    bool got = false;
    for (;;) {
        // Looked at before polling, so a line already in the buffer is found without touching the
        // descriptor.
        if (line && into->find('\n') != std::string::npos) return true;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, MsLeft(end));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout after a partial line still gives true, so callers must look for the newline
        // themselves.
        if (ready <= 0) return got;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got;
        into->append(buf, size_t(n));
        got = true;
    }
}

// posix_spawn with the file actions `setup` adds; the child's PID or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::function<void(posix_spawn_file_actions_t*)>& setup) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    setup(&fa);
    auto args = Pointers(argv);
    auto envp = Pointers(env);
    pid_t pid = -1;
    int r = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns the error number itself, so anything but 0 means there is no child.
    return r == 0 ? pid : -1;
}

}  // namespace

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        // The child held so far is ended and its descriptors closed before they are overwritten;
        // otherwise it would run on with nobody to reap it.
        Stop();
        CloseOutput();
        pid_ = o.pid_;
        in_ = o.in_;
        out_ = o.out_;
        outIsFile_ = o.outIsFile_;
        buffered_ = std::move(o.buffered_);
        status_ = o.status_;
        // Emptied so that the destructor of `o` neither signals the child nor closes descriptors
        // that now belong here.
        o.pid_ = -1;
        o.in_ = o.out_ = -1;
    }
    return *this;
}

Child Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   bool pipes, int extraFd) {
    Child c;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of this and other children; the dup2 copies
    // on 0, 1 and 2 survive the exec.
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
        // The child's ends must be closed here: while this process held the write end of outPipe,
        // reading would never meet end of file.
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
        // Appending keeps what an earlier child wrote to the same log, and descriptor 2 then
        // shares this open file, so both streams land in order.
        posix_spawn_file_actions_addopen(fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(fa, 1, 2);
        if (extraFd >= 0) posix_spawn_file_actions_adddup2(fa, extraFd, 3);
    });
    if (pid < 0) return c;
    c.pid_ = pid;
    // A separate open has its own offset, starting at 0, so text already in the log from an
    // earlier child is read first.
    c.out_ = open(log.c_str(), O_RDONLY | O_CLOEXEC);
    c.outIsFile_ = true;
    return c;
}

bool Child::Running() {
    if (pid_ <= 0) return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // An exit code is kept as it is, and death by signal becomes 128 plus its number, as in a
        // shell: SIGTERM, 15, gives 143.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        // Once reaped, the number may be given to another process, so it is forgotten before
        // anything can signal it again.
        pid_ = -1;
        return false;
    }
    return true;
}

int Child::WaitExit(int ms) {
    PollUntil([&] { return !Running(); }, ms);
    // The status is kept, so asking again after the end gives the same code.
    return Running() ? -1 : status_;
}

void Child::Stop() {
    // Closing its input first lets a child that reads commands see end of file.
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // It gets three seconds to end on SIGTERM. After SIGKILL the wait blocks, and status_ is
        // left alone, so WaitExit then gives -1.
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
        // True here can also mean that the time ran out, which is why ReadLine looks for the
        // newline again.
        if (buffered_.find('\n') != std::string::npos || Clock::now() >= end) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool Child::ReadLine(std::string* line, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            *line = buffered_.substr(0, nl);
            // Only the line and its newline go: "a\nb" yields "a" and leaves "b" for the next
            // call.
            buffered_.erase(0, nl + 1);
            return true;
        }
        // With `ms` at 0 only a line already buffered is returned.
        if (Clock::now() >= end || !Fill(MsLeft(end))) return false;
        if (outIsFile_ && buffered_.find('\n') == std::string::npos) return false;
    }
}

std::string Child::ReadAll(int ms) {
    if (out_ >= 0 && !outIsFile_) {
        ReadFd(out_, &buffered_, ms, false);
    } else if (out_ >= 0) {
        // Whatever it writes within `ms`.
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        // The body runs before the clock is checked, so even 0 ms picks up what the log holds now.
        do {
            char buf[4096];
            ssize_t n;
            while ((n = read(out_, buf, sizeof buf)) > 0) buffered_.append(buf, size_t(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < end);
    }
    std::string all;
    all.swap(buffered_);
    return all;
}

bool PollUntil(const std::function<bool()>& done, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Tested before the deadline, so `done` is tried at least once, even with 0 ms.
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        std::string* output, int ms) {
    Child c = Child::Start(argv, env, true);
    if (c.pid() <= 0) return -1;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::string out;
    // Drain as it runs: a child that fills the pipe would never end.
    while (c.Running() && Clock::now() < end) out += c.ReadAll(20);
    int code = c.WaitExit(MsLeft(end));
    // Picks up what was written between the last read and the exit. A child still running at the
    // deadline is stopped when `c` goes out of scope.
    out += c.ReadAll(0);
    if (output) *output = out;
    return code;
}

std::string FirstLine(int fd, int ms) {
    std::string text;
    ReadFd(fd, &text, ms, true);
    size_t nl = text.find('\n');
    // An unfinished line counts as none, and anything read past the newline is dropped.
    return nl == std::string::npos ? std::string() : text.substr(0, nl);
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Replaces earlier contents; the temporary stream closes at the end of the statement, so the
    // text is written out before returning.
    std::ofstream(path) << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace xt
