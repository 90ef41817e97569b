// The confirmation questions, answered on a real (pseudo) terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "tests/registry/temp_config.h"
#include "tests/regtool/store_helpers.h"

namespace {

struct TerminalRun {
    // Stays false when forkpty fails; the tests then skip.
    bool started = false;
    // Stays -1 when a signal ended the tool, including the SIGKILL for a hang.
    int exit = -1;
    // Standard output, standard error and the terminal's echo of the answer, all in one stream.
    std::string output;
    bool asked = false;
};

// Runs the tool on a new pseudo-terminal and types answer once it asks,
// after running beforeAnswer.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& answer,
                          const std::function<void()>& beforeAnswer = nullptr) {
    std::vector<char*> argv;
    std::string tool = ZP_REG_TOOL;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    // argv points into tool and copy, which therefore have to live until execv; args itself is
    // const and cannot give the char* that execv wants.
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    // The child gets the terminal's other end as its standard input, output and error, so the tool
    // finds a real terminal to ask on.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // Set in the child only, so the test process keeps its own locale.
        setenv("LC_ALL", "C.UTF-8", 1);
        execv(argv[0], argv.data());
        // _exit leaves out the exit handlers and unflushed output that the child inherited from
        // the test process.
        _exit(127);
    }
    TerminalRun run;
    if (pid < 0) return run;
    run.started = true;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Ten seconds without output means the tool hangs: stop it.
        if (poll(&p, 1, 10000) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buf[512];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the tool has exited
        run.output.append(buf, size_t(n));
        // Searches all the output so far, since one read may end in the middle of the question.
        // Only the first question is answered; a second one would run into the timeout.
        if (!run.asked && run.output.find("(Yes/No)? ") != std::string::npos) {
            run.asked = true;
            // The tool is waiting for its answer now, so what this changes falls between its first
            // look at the target and its last.
            if (beforeAnswer) beforeAnswer();
            std::string line = answer + "\n";
            if (write(master, line.data(), line.size()) < 0) break;
        }
    }
    int status = 0;
    // Reaped before master is closed: closing it first would hang up the terminal, and SIGHUP
    // could end a tool that is still on its way out.
    waitpid(pid, &status, 0);
    close(master);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ValueOf(const char* path, const char* name) {
    zp::reg::CloseStore();
    HKEY key = nullptr;
    std::string out = "<none>";
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char buf[64];
        // Capacity going in, stored length coming out. The length counts the NUL, so "old" comes
        // back as four bytes.
        DWORD size = sizeof buf;
        if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) ==
            ERROR_SUCCESS)
            out.assign(buf, size);
        RegCloseKey(key);
    }
    zp::reg::CloseStore();
    return out;
}

TEST(RegToolPrompt, AnswersOnTheTerminalDecide) {
    TempConfig config;
    PutValue("Software\\P", "v", "old");

    TerminalRun r = RunOnTerminal({"add", "HKCU\\Software\\P", "/v", "v", "/d", "new"}, "n");
    if (!r.started) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    EXPECT_TRUE(r.asked) << r.output;
    EXPECT_NE(r.output.find("Value v exists, overwrite (Yes/No)? "), std::string::npos) << r.output;
    EXPECT_EQ(r.exit, 1);
    // Length 4 takes in the literal's own NUL, to match the stored REG_SZ.
    EXPECT_EQ(ValueOf("Software\\P", "v"), std::string("old", 4));

    r = RunOnTerminal({"add", "HKCU\\Software\\P", "/v", "v", "/d", "new"}, "Yes");
    EXPECT_TRUE(r.asked) << r.output;
    EXPECT_EQ(r.exit, 0) << r.output;
    EXPECT_EQ(ValueOf("Software\\P", "v"), std::string("new", 4));

    r = RunOnTerminal({"delete", "HKCU\\Software\\P"}, "y");
    EXPECT_NE(r.output.find("Permanently delete the registry key HKEY_CURRENT_USER\\Software\\P"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.exit, 0) << r.output;
    EXPECT_EQ(ValueOf("Software\\P", "v"), "<none>");
}

// The export looks at its target again just before it replaces it: what was
// put there while the question was open is refused like what was there at
// the start.
TEST(RegToolPrompt, ATargetSwappedWhileTheExportAskedIsRefused) {
    TempConfig config;
    PutValue("Software\\E", "v", "x");
    struct Row {
        const char* what;
        std::function<bool(const std::string& path)> swapIn;
        const char* refusal;
    };
    // Filled in by the socket row through its reference capture; -1 means there is nothing to
    // close.
    int listener = -1;
    const Row rows[] = {
        {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "named pipe"},
        {"a socket", [&](const std::string& p) { return BindSocketAt(p, listener); }, "socket"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string path = config.Root() + "/s" + std::to_string(n++) + ".reg";
        // The file has to exist beforehand, or the export would have nothing to ask about.
        std::ofstream(path) << "old";
        bool swapped = false;
        TerminalRun r = RunOnTerminal({"export", "HKCU\\Software\\E", path}, "y", [&] {
            // Removed first, because mkfifo and bind both fail on a name that exists.
            std::filesystem::remove(path);
            swapped = row.swapIn(path);
        });
        if (!r.started) GTEST_SKIP() << "no pseudo-terminal can be opened here";
        ASSERT_TRUE(r.asked) << r.output;
        ASSERT_TRUE(swapped);
        EXPECT_EQ(r.exit, 1) << r.output;
        EXPECT_NE(r.output.find(row.refusal), std::string::npos) << r.output;
        struct stat st {};
        // lstat does not follow links; a regular file here would mean that the export had replaced
        // what was swapped in.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        // Nothing of the export is left beside it either.
        for (const auto& entry : std::filesystem::directory_iterator(config.Root()))
            EXPECT_EQ(entry.path().filename().string().find(".zephine32-reg-"), std::string::npos);
    }
    if (listener >= 0) close(listener);
}

}  // namespace
