// zephine32's own options, the Wayland check and the end-signal pipe, in
// process.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/x11/session.h"

namespace {

// Runs the option parser, the Wayland check and the signal pipe inside the test process, without
// starting the program. Parse gives the parser two in-memory streams and returns its status, the
// wait and both texts as one value, which the table test compares row by row. The Wayland check
// gets its two values as arguments, so the real environment plays no part. The last test raises
// real signals, which needs the handlers installed first and the default actions put back at the
// end.
struct Parsed {
    int status;
    int waitMs;
    std::string out, err;
};

// Takes the arguments without the program name and puts it in front, since the parser expects a
// full argv.
Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zephine32");
    char* outBuf = nullptr;
    char* errBuf = nullptr;
    size_t outLen = 0, errLen = 0;
    FILE* out = open_memstream(&outBuf, &outLen);
    FILE* err = open_memstream(&errBuf, &errLen);
    zp::x11::Options o;
    // No accepted wait is negative, so a -1 that survives shows that the parser did not store a
    // wait.
    o.panelWaitMs = -1;
    int status = zp::x11::ParseCommandLine(int(args.size()), args.data(), &o, out, err);
    // Closing a memory stream completes its buffer and sets the pointer, so both must be closed
    // before the texts are read. The buffers then belong to the caller and are freed once copied.
    std::fclose(out);
    std::fclose(err);
    Parsed p{status, o.panelWaitMs, outBuf ? outBuf : "", errBuf ? errBuf : ""};
    std::free(outBuf);
    std::free(errBuf);
    return p;
}

TEST(Options, RunWaitHelpVersionAndErrors) {
    struct Row {
        std::vector<const char*> args;
        int status;  // -1: run
        int waitMs;  // when run; -1: left untouched
        const char* out;
        const char* err;
    };
    // Seconds become milliseconds: 0.5 gives 500, and 600 is accepted where 601 is not. Arguments
    // are taken in order, so --version wins over a later --bogus. With "extra" after a valid wait
    // the result stays -1: nothing is stored unless the whole line parses.
    const Row rows[] = {
        {{}, -1, zp::x11::kDefaultPanelWaitMs, "", ""},
        {{"--wait-for-panel=15"}, -1, 15000, "", ""},
        {{"--wait-for-panel", "0.5"}, -1, 500, "", ""},
        {{"--wait-for-panel=0"}, -1, 0, "", ""},
        {{"--wait-for-panel=600"}, -1, 600000, "", ""},
        {{"--help"}, 0, -1, "Usage: zephine32", ""},
        {{"--version"}, 0, -1, "zephine32 ", ""},
        {{"--version", "--bogus"}, 0, -1, "zephine32 ", ""},
        {{"--bogus"}, 2, -1, "", "unknown argument \"--bogus\""},
        {{"--wait-for-panel=15", "extra"}, 2, -1, "", "unknown argument \"extra\""},
        {{"--wait-for-panel"}, 2, -1, "", "--wait-for-panel needs"},
        {{"--wait-for-panel="}, 2, -1, "", "--wait-for-panel needs"},
        {{"--wait-for-panel=-1"}, 2, -1, "", "not \"-1\""},
        {{"--wait-for-panel=601"}, 2, -1, "", "--wait-for-panel needs"},
        {{"--wait-for-panel=1e3"}, 2, -1, "", "--wait-for-panel needs"},
        {{"--wait-for-panel=nan"}, 2, -1, "", "--wait-for-panel needs"},
        {{"--wait-for-panelx=1"}, 2, -1, "", "unknown argument"},
    };
    for (const Row& r : rows) {
        std::string what;
        for (const char* a : r.args) what += std::string(a) + " ";
        SCOPED_TRACE(what);
        Parsed p = Parse(r.args);
        EXPECT_EQ(p.status, r.status);
        EXPECT_EQ(p.waitMs, r.waitMs);
        // An empty expected text is found in any string, so these two lines prove nothing for such
        // rows; the checks below demand real emptiness.
        EXPECT_NE(p.out.find(r.out), std::string::npos) << p.out;
        EXPECT_NE(p.err.find(r.err), std::string::npos) << p.err;
        if (r.status != 0) {
            EXPECT_EQ(p.out, "");
        }
        if (r.status == 2) {
            // One line, for a shell's user to read at a glance.
            EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << p.err;
        } else {
            EXPECT_EQ(p.err, "");
        }
    }
}

TEST(Options, AWaylandSessionIsToldByEitherVariable) {
    struct Row {
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    };
    // An empty variable counts as unset, and the session type is matched with exact case. A
    // display name decides even when the type says x11.
    const Row rows[] = {
        {nullptr, nullptr, false},  {"", "", false},         {"wayland-0", nullptr, true},
        {nullptr, "wayland", true}, {nullptr, "x11", false}, {"", "Wayland", false},
        {"wayland-1", "x11", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.waylandDisplay ? r.waylandDisplay : "(unset)") + " / " +
                     (r.sessionType ? r.sessionType : "(unset)"));
        EXPECT_EQ(zp::x11::IsWaylandSession(r.waylandDisplay, r.sessionType), r.wayland);
    }
}

TEST(EndSignals, EachSignalBecomesAWakeAndThePipeEmpties) {
    zp::x11::EndSignals s;
    ASSERT_TRUE(s.Install());
    ASSERT_GE(s.fd(), 0);
    EXPECT_FALSE(s.Take());
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // The process lives on: the handler only records the signal.
        ASSERT_EQ(raise(sig), 0);
        // A second signal before the pipe is read: one Take has to drain both, so the next returns
        // false.
        raise(sig);
        EXPECT_TRUE(s.Take());
        EXPECT_FALSE(s.Take());
    }
    // Handlers belong to the whole process, so the defaults are restored for whatever runs after
    // this test.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
}

}  // namespace
