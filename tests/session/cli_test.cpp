// The three programs' command lines as a shell meets them, with no display
// at all: help and version answer on stdout, and anything unknown is a
// usage error in the GNU form on stderr with status 2 before anything is
// started (without a display, starting would have said so instead).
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

        EXPECT_EQ(session::RunToEnd({p.path, "-h"}, kNoDisplay).out, help.out);

        for (const char* v : {"--version", "-V", "--vers"}) {
            SCOPED_TRACE(v);
            session::Ran version = session::RunToEnd({p.path, v}, kNoDisplay);
            EXPECT_EQ(version.status, 0);
            // The first line for scripts, then the copyright and the licence.
            EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1),
                      std::string(p.name) + " " + ZP_VERSION + "\n");
            EXPECT_NE(version.out.find("\nLicence: MIT"), std::string::npos) << version.out;
            EXPECT_EQ(version.err, "");
        }

        const std::string tryHelp =
            std::string("Try '") + p.name + " --help' for more information.\n";
        for (const char* bad : {"--bogus", "frobnicate"}) {
            SCOPED_TRACE(bad);
            session::Ran r = session::RunToEnd({p.path, bad}, kNoDisplay);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            size_t nl = r.err.find('\n');
            ASSERT_NE(nl, std::string::npos) << r.err;
            EXPECT_EQ(r.err.rfind(std::string(p.name) + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.substr(0, nl).find(std::string("'") + bad + "'"), std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.substr(nl + 1), tryHelp);
            EXPECT_EQ(r.err.find("display"), std::string::npos) << r.err;
        }
        session::Ran r = session::RunToEnd({p.path, "--bogus"}, kNoDisplay);
        EXPECT_EQ(r.err, std::string(p.name) + ": unrecognized option '--bogus'\n" + tryHelp);
    }
    // Options end at "--": what follows is a command (or, for the program,
    // an operand it has none of).
    EXPECT_EQ(session::RunToEnd({ZP_REG_PATH, "--", "--help"}, kNoDisplay).status, 2);
    session::Ran ctl = session::RunToEnd({ZP_CTL_PATH, "--", "state"}, kNoDisplay);
    EXPECT_EQ(ctl.status, 1);
    EXPECT_NE(ctl.err.find("DISPLAY"), std::string::npos) << ctl.err;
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
