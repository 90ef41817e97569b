// Runs one of our programs to its end with separate standard output and
// error, for the command-line tests.
#ifndef ZEPHINE32_TESTS_SESSION_RUN_H
#define ZEPHINE32_TESTS_SESSION_RUN_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace session {

// Starts a program with its output and error streams sent to two files in a fresh temporary
// directory, waits for it to end, then reads both files back and removes them. Going through files
// means a program that writes a lot cannot block on a full pipe while the caller waits. The status
// stays -1 when the directory or the child could not be created.
struct Ran {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out, err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Ran RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Ran r;
    char dir[] = "/tmp/zp-run-XXXXXX";
    if (!mkdtemp(dir)) return r;
    std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The program path is taken from argv[0] without a PATH search, so argv must not be empty. The
    // child gets just the given env, not the caller's.
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc == 0) {
        int st = 0;
        if (waitpid(pid, &st, 0) == pid)
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    r.out = Slurp(out);
    r.err = Slurp(err);
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(dir);
    return r;
}

}  // namespace session

#endif  // ZEPHINE32_TESTS_SESSION_RUN_H
