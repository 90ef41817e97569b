// The three programs' command lines as a shell meets them, with no display
// at all: help and version answer on stdout, and anything unknown is one
// line on stderr with status 2 before anything is started (without a
// display, starting would have said so instead).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/session/run.h"

namespace {

const std::vector<std::string> kNoDisplay = {"PATH=/usr/bin:/bin", "HOME=/nonexistent",
                                             "XDG_CONFIG_HOME=/nonexistent", "LANG=C.UTF-8"};

struct Program {
    const char* name;
    const char* path;
    const char* helpMentions;  // something --help must explain
};
const Program kPrograms[] = {
    {"zephine32", ZP_ZEPHINE32_PATH, "--wait-for-panel"},
    {"zephine32-ctl", ZP_CTL_PATH, "toggle"},
    {"zephine32-reg", ZP_REG_PATH, "query KEY"},
};

TEST(CommandLine, HelpVersionAndUnknownArgumentsOnAllThree) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        session::Ran help = session::RunToEnd({p.path, "--help"}, kNoDisplay);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("sage"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(p.helpMentions), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");

        session::Ran version = session::RunToEnd({p.path, "--version"}, kNoDisplay);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(p.name) + " " + ZP_VERSION + "\n");
        EXPECT_EQ(version.err, "");

        for (const char* bad : {"--bogus", "frobnicate"}) {
            SCOPED_TRACE(bad);
            session::Ran r = session::RunToEnd({p.path, bad}, kNoDisplay);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("display"), std::string::npos) << r.err;
        }
    }
    // No command at all: the tools have nothing to do, the program runs.
    for (const char* path : {ZP_CTL_PATH, ZP_REG_PATH}) {
        SCOPED_TRACE(path);
        session::Ran r = session::RunToEnd({path}, kNoDisplay);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("no command"), std::string::npos) << r.err;
    }
    session::Ran run = session::RunToEnd({ZP_ZEPHINE32_PATH}, kNoDisplay);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("DISPLAY"), std::string::npos) << run.err;
}

TEST(CommandLine, AWaylandSessionIsSaidOnceOnStderr) {
    struct Row {
        std::string var;
        bool said;
    };
    const Row rows[] = {{"WAYLAND_DISPLAY=wayland-0", true},
                        {"XDG_SESSION_TYPE=wayland", true},
                        {"XDG_SESSION_TYPE=x11", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.var);
        std::vector<std::string> env = kNoDisplay;
        env.push_back(row.var);
        session::Ran r = session::RunToEnd({ZP_ZEPHINE32_PATH}, env);
        size_t at = r.err.find("Wayland");
        EXPECT_EQ(at != std::string::npos, row.said) << r.err;
        if (row.said) {
            EXPECT_NE(r.err.find("X11 programs"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("Wayland", at + 1), std::string::npos) << r.err;
        }
    }
}

}  // namespace
