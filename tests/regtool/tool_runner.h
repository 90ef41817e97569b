// Runs zephine32-reg as a user would, with stdin from /dev/null (no
// terminal) and a UTF-8 locale, and captures what it printed.
#ifndef ZEPHINE32_TESTS_REGTOOL_TOOL_RUNNER_H
#define ZEPHINE32_TESTS_REGTOOL_TOOL_RUNNER_H

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/registry/temp_config.h"

struct ToolResult {
    int exit = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Arguments are UTF-8, as typed on a terminal.
inline ToolResult RunTool(const TempConfig& config, const std::vector<std::string>& args,
                          const std::string& stdinFrom = "/dev/null") {
    std::string outFile = config.Root() + "/tool.out", errFile = config.Root() + "/tool.err";
    std::string cmd = "LC_ALL=C.UTF-8 " + ShellQuote(ZP_REG_TOOL);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    cmd += " <" + ShellQuote(stdinFrom) + " >" + ShellQuote(outFile) + " 2>" + ShellQuote(errFile);
    int status = std::system(cmd.c_str());
    ToolResult r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFileBytes(outFile);
    r.err = ReadFileBytes(errFile);
    return r;
}

#endif  // ZEPHINE32_TESTS_REGTOOL_TOOL_RUNNER_H
