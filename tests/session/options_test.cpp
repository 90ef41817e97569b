// zephine32's own options and the reader all three programs share, the
// Wayland check and the end-signal pipe, in process.
#include "tools/cli/options.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/x11/session.h"

namespace {

// What one ParseCommandLine call leaves behind: its return value, two of the fields it fills in,
// and the text it wrote to each stream. A status of -1 means carry on and run, 0 means the request
// (help or version) has been answered, and 2 is a usage error.
struct Parsed {
    int status;
    int waitMs;
    zp::x11::Options::Autostart autostart;
    std::string out, err;
};

// Runs the parser in process, with memory streams in place of the terminal, so both outputs can be
// compared as strings. The vector comes by value because the program name is put in front of it as
// argv[0].
Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zephine32");
    char* outBuf = nullptr;
    char* errBuf = nullptr;
    size_t outLen = 0, errLen = 0;
    FILE* out = open_memstream(&outBuf, &outLen);
    FILE* err = open_memstream(&errBuf, &errLen);
    zp::x11::Options o;
    // A marker no accepted wait can produce, as those run from 0 up. A row that expects -1 thus
    // shows that the parser left the field alone.
    o.panelWaitMs = -1;
    int status = zp::x11::ParseCommandLine(int(args.size()), args.data(), &o, out, err);
    // open_memstream sets the buffer pointer and length for good only on a flush or close, so both
    // streams are closed before outBuf and errBuf are read. The buffers stay ours and are freed
    // once the strings are copied.
    std::fclose(out);
    std::fclose(err);
    Parsed p{status, o.panelWaitMs, o.autostart, outBuf ? outBuf : "", errBuf ? errBuf : ""};
    std::free(outBuf);
    std::free(errBuf);
    return p;
}

TEST(Options, RunWaitAutostartHelpVersionAndErrors) {
    using A = zp::x11::Options::Autostart;
    // Both texts are looked for as substrings, so a row can give just the telling part of a longer
    // message.
    struct Row {
        std::vector<const char*> args;
        int status;  // -1: run
        int waitMs;  // when run; -1: left untouched
        A autostart;
        const char* out;
        const char* err;  // the first line; a usage error's second says where to read more
    };
    // The row without arguments expects this and not the -1 put in by Parse, so the parser itself
    // has to fill in the default.
    const int kDefault = zp::x11::kDefaultPanelWaitMs;
    // Seconds become milliseconds: "0.5" gives 500 and "600" gives 600000, while 601 is refused.
    // So are "1e3" and "nan", though strtod would take both. Arguments are handled from left to
    // right: "--version" followed by "--bogus" ends with status 0 before the bad one is reached.
    const Row rows[] = {
        {{}, -1, kDefault, A::Leave, "", ""},
        {{"--wait-for-panel=15"}, -1, 15000, A::Leave, "", ""},
        {{"--wait-for-panel", "0.5"}, -1, 500, A::Leave, "", ""},
        {{"--wait-for-panel=0"}, -1, 0, A::Leave, "", ""},
        {{"--wait-for-panel=600"}, -1, 600000, A::Leave, "", ""},
        {{"--wait=3"}, -1, 3000, A::Leave, "", ""},  // an unambiguous beginning
        {{"--autostart=on"}, -1, kDefault, A::On, "", ""},
        {{"--auto", "off"}, -1, kDefault, A::Off, "", ""},
        {{"--"}, -1, kDefault, A::Leave, "", ""},
        {{"--help"}, 0, -1, A::Leave, "Usage: zephine32", ""},
        {{"-h"}, 0, -1, A::Leave, "Usage: zephine32", ""},
        {{"--he"}, 0, -1, A::Leave, "Usage: zephine32", ""},
        {{"--version"}, 0, -1, A::Leave, "zephine32 ", ""},
        {{"-V"}, 0, -1, A::Leave, "Licence: MIT", ""},
        {{"--version", "--bogus"}, 0, -1, A::Leave, "zephine32 ", ""},
        {{"--bogus"}, 2, -1, A::Leave, "", "zephine32: unrecognized option '--bogus'"},
        {{"--bogus=1"}, 2, -1, A::Leave, "", "zephine32: unrecognized option '--bogus=1'"},
        {{"-x"}, 2, -1, A::Leave, "", "zephine32: invalid option -- 'x'"},
        {{"--help=1"}, 2, -1, A::Leave, "", "zephine32: option '--help' doesn't allow an argument"},
        {{"--wait-for-panel=15", "extra"}, 2, -1, A::Leave, "", "zephine32: extra operand 'extra'"},
        {{"--", "--help"}, 2, -1, A::Leave, "", "zephine32: extra operand '--help'"},
        {{"--wait-for-panel"},
         2,
         -1,
         A::Leave,
         "",
         "zephine32: option '--wait-for-panel' requires an argument"},
        {{"--wait-for-panel="}, 2, -1, A::Leave, "", "--wait-for-panel takes seconds"},
        {{"--wait-for-panel=-1"}, 2, -1, A::Leave, "", "not '-1'"},
        {{"--wait-for-panel=601"}, 2, -1, A::Leave, "", "--wait-for-panel takes seconds"},
        {{"--wait-for-panel=1e3"}, 2, -1, A::Leave, "", "--wait-for-panel takes seconds"},
        {{"--wait-for-panel=nan"}, 2, -1, A::Leave, "", "--wait-for-panel takes seconds"},
        {{"--wait-for-panelx=1"}, 2, -1, A::Leave, "", "unrecognized option"},
        {{"--autostart=yes"}, 2, -1, A::Leave, "", "--autostart takes on or off, not 'yes'"},
    };
    for (const Row& r : rows) {
        std::string what;
        for (const char* a : r.args) what += std::string(a) + " ";
        SCOPED_TRACE(what);
        Parsed p = Parse(r.args);
        EXPECT_EQ(p.status, r.status);
        EXPECT_EQ(p.waitMs, r.waitMs);
        // Autostart has a meaning only when the program goes on to run, so the other rows' Leave
        // is just a filler.
        if (r.status == -1) {
            EXPECT_EQ(p.autostart, r.autostart);
        }
        // An empty r.out is found in any string, so this line proves nothing for such rows; the
        // exact check for emptiness follows.
        EXPECT_NE(p.out.find(r.out), std::string::npos) << p.out;
        if (r.status != 0) {
            EXPECT_EQ(p.out, "");
        }
        if (r.status == 2) {
            // As GNU programs say it: what is wrong, then where to read more.
            size_t nl = p.err.find('\n');
            // An ASSERT, because the two substr calls below need a real position to split at.
            ASSERT_NE(nl, std::string::npos) << p.err;
            EXPECT_NE(p.err.substr(0, nl).find(r.err), std::string::npos) << p.err;
            // Compared to the very end, so an error is exactly two lines.
            EXPECT_EQ(p.err.substr(nl + 1), "Try 'zephine32 --help' for more information.\n");
        } else {
            EXPECT_EQ(p.err, "");
        }
    }
}

// The reader itself, with options of its own: what zephine32's options do
// not reach (beginnings shared by two options, values that look like options).
TEST(Options, TheSharedReaderSaysWhichBeginningIsAmbiguousAndStopsAtOperands) {
    // The members are the name, whether it takes a value, and the id passed to the handler. "warn"
    // and "wait" share "wa", so "--wa" cannot be decided, while "--war" and "--wai" can.
    const zp::cli::Option table[] = {{"warn", false, 1}, {"wait", true, 2}, {"name", true, 3}};
    const zp::cli::Program program{"tool", "Usage: tool\n", "9"};
    struct Row {
        std::vector<const char*> args;
        int status;
        const char* seen;  // the options handed on, as id=value
        int operands;      // index of the first operand
        const char* err;
    };
    // In the second row "--n" takes the next argument, giving "3=x ", and the index 5 equals argc:
    // no operand is left. Reading stops at the first operand, so "cmd" keeps "--warn" from being
    // handled. After "--name" a "-5" is its value and not an option. The indexes count argv[0].
    const Row rows[] = {
        {{"--wa"}, 2, "", 0, "tool: option '--wa' is ambiguous; possibilities: '--warn' '--wait'"},
        {{"--war", "--wai=1", "--n", "x"}, -1, "1= 2=1 3=x ", 5, ""},
        {{"cmd", "--warn", "-5"}, -1, "", 1, ""},
        {{"--name", "-5", "cmd"}, -1, "3=-5 ", 3, ""},
        {{"--", "--warn"}, -1, "", 2, ""},
        {{"--name"}, 2, "", 0, "tool: option '--name' requires an argument"},
        {{"--warn=1"}, 2, "1= ", 0, "tool: option '--warn' doesn't allow an argument"},
        {{"--name=bad"}, 2, "3=bad ", 0, "tool: bad name"},
    };
    for (const Row& r : rows) {
        std::string what;
        for (const char* a : r.args) what += std::string(a) + " ";
        SCOPED_TRACE(what);
        // The reader takes plain char pointers, as main does. These point at string literals, so
        // nothing may write through them.
        std::vector<char*> argv{const_cast<char*>("tool")};
        for (const char* a : r.args) argv.push_back(const_cast<char*>(a));
        std::string seen;
        // Returns an empty string to accept an option, or the reason to refuse it. For
        // "--name=bad" the reader puts the program name before that reason and ends with status 2.
        // The value is null for an option given without one, hence "1= " in the rows.
        auto handle = [&seen](int id, const char* value) -> std::string {
            seen += std::to_string(id) + "=" + (value ? value : "") + " ";
            return value && std::string(value) == "bad" ? "bad name" : "";
        };
        char* errBuf = nullptr;
        size_t errLen = 0;
        FILE* err = open_memstream(&errBuf, &errLen);
        int operands = 0;
        int status = zp::cli::ParseOptions(program, int(argv.size()), argv.data(), table, handle,
                                           &operands, stdout, err);
        std::fclose(err);
        std::string said = errBuf ? errBuf : "";
        std::free(errBuf);
        EXPECT_EQ(status, r.status);
        // What was handed on, and where the operands begin, matter to a caller only if it goes on
        // to run.
        if (status == -1) {
            EXPECT_EQ(seen, r.seen);
            EXPECT_EQ(operands, r.operands);
        }
        // With no newline find gives npos and substr the whole text, so silence compares equal to
        // an empty r.err.
        EXPECT_EQ(said.substr(0, said.find('\n')), r.err) << said;
    }
}

TEST(Options, AWaylandSessionIsToldByEitherVariable) {
    struct Row {
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    };
    // A display name that isn't empty is enough, even beside a session type of "x11". An empty one
    // counts as unset, and the type must be "wayland" in exactly this case.
    const Row rows[] = {
        {nullptr, nullptr, false},  {"", "", false},         {"wayland-0", nullptr, true},
        {nullptr, "wayland", true}, {nullptr, "x11", false}, {"", "Wayland", false},
        {"wayland-1", "x11", true},
    };
    for (const Row& r : rows) {
        // A std::string cannot be built from null, and the trace should tell unset from empty.
        SCOPED_TRACE(std::string(r.waylandDisplay ? r.waylandDisplay : "(unset)") + " / " +
                     (r.sessionType ? r.sessionType : "(unset)"));
        EXPECT_EQ(zp::x11::IsWaylandSession(r.waylandDisplay, r.sessionType), r.wayland);
    }
}

TEST(EndSignals, EachSignalBecomesAWakeAndThePipeEmpties) {
    zp::x11::EndSignals s;
    // Must succeed before the first raise: by default each of these three signals would end the
    // test process.
    ASSERT_TRUE(s.Install());
    ASSERT_GE(s.fd(), 0);
    EXPECT_FALSE(s.Take());
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // The process lives on: the handler only records the signal.
        ASSERT_EQ(raise(sig), 0);
        // A second signal before the first is taken. One Take must clear both, so that the next
        // one reports nothing.
        raise(sig);
        EXPECT_TRUE(s.Take());
        EXPECT_FALSE(s.Take());
    }
    // Signal handling belongs to the whole process, so the defaults are put back for whatever runs
    // after this test, when s is gone.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
}

}  // namespace
