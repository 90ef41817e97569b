/*
 * Turns the command line into Options, judges from two environment values whether the session is
 * Wayland, and makes end signals readable from a pipe. The handler and EndSignals share the pipe
 * through g_writeFd: the handler writes a byte, and Take empties the other end from ordinary code,
 * where closing windows is allowed. Install has to run before Take can report anything.
 */
#include "platform/x11/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/cli/options.h"

#ifndef ZP_VERSION
#define ZP_VERSION "unknown"
#endif

namespace zp::x11 {

namespace {

const char kUsage[] =
    "Usage: zephine32 [--wait-for-panel=SECONDS]\n"
    "   or: zephine32 --autostart=on|off\n"
    "Makes the keyboard focus follow the mouse on an X11 desktop. It stays\n"
    "resident: with a system tray it shows only an icon there (right-click it\n"
    "to pause or resume, left-click it to show its banner); without one it\n"
    "shows the banner at start. A click on the banner opens the settings.\n"
    "It ends when its window is closed, or on SIGTERM, SIGINT or SIGHUP.\n"
    "zephine32-ctl controls the running program.\n"
    "\n"
    "  --wait-for-panel=SECONDS  when no panel with a system tray is on screen\n"
    "                            at start, wait this long for one before\n"
    "                            choosing the banner (default 2; at most 600)\n"
    "  --autostart=on|off        start with your desktop session from now on, or\n"
    "                            no longer (writes or removes\n"
    "                            ~/.config/autostart/zephine32.desktop), and exit\n"
    "  -h, --help                show this help and exit\n"
    "  -V, --version             show the version and licence and exit\n"
    "\n"
    "Long options may be shortened to any unambiguous beginning (--wait=15).\n";

// Whole or decimal seconds, as a person would type them, into milliseconds.
bool ParseSeconds(std::string_view text, int* ms) {
    if (text.empty() || text.size() > 12) return false;
    std::string s(text);
    // Keeps out forms strtod would take: signs, exponents, hexadecimal, "inf" and "nan".
    for (char c : s)
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // The end check refuses what the filter lets through: "1.2.3" stops at its second dot, and "."
    // converts nothing.
    if (errno != 0 || end != s.c_str() + s.size() || !(v >= 0.0)) return false;
    // Compared as a double, before the cast: twelve nines make about 1e15 ms, which no int holds.
    // Adding 0.5 then rounds to the nearest millisecond, so "0.0006" gives 1.
    if (v * 1000.0 > double(kLongestPanelWaitMs)) return false;
    *ms = int(v * 1000.0 + 0.5);
    return true;
}

// Global because a signal handler is passed no context of its own.
int g_writeFd = -1;

void OnEndSignal(int) {
    // Only what is safe in a handler: one write, errno kept for whoever was
    // interrupted. A full pipe already holds a wake.
    int saved = errno;
    char c = 1;
    ssize_t ignored = write(g_writeFd, &c, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

int ParseCommandLine(int argc, const char* const* argv, Options* options, FILE* out, FILE* err) {
    enum { kWait, kAutostart };
    static const cli::Option kOptions[] = {{"wait-for-panel", true, kWait},
                                           {"autostart", true, kAutostart}};
    const cli::Program program{"zephine32", kUsage, ZP_VERSION};
    // Filled in place of *options, which stays untouched unless the whole line is accepted.
    Options o;
    auto handle = [&o](int id, const char* value) -> std::string {
        std::string_view v = value;
        if (id == kWait) {
            if (ParseSeconds(v, &o.panelWaitMs)) return {};
            return "--wait-for-panel takes seconds from 0 to 600, not '" +
                   std::string(v.substr(0, 40)) + "'";
        }
        if (v == "on" || v == "off") {
            o.autostart = v == "on" ? Options::Autostart::On : Options::Autostart::Off;
            return {};
        }
        return "--autostart takes on or off, not '" + std::string(v.substr(0, 40)) + "'";
    };
    int operands = 0;
    // Nothing writes to argv: reading stops at the first operand, unmoved.
    int status = cli::ParseOptions(program, argc, const_cast<char* const*>(argv), kOptions, handle,
                                   &operands, out, err);
    // Zero or more is an exit status for main to return at once; -1 tells it to go on and run.
    if (status >= 0) return status;
    if (operands < argc)
        return cli::UsageError(
            program,
            "extra operand '" + std::string(std::string_view(argv[operands]).substr(0, 80)) + "'",
            err);
    *options = o;
    return -1;
}

bool IsWaylandSession(const char* waylandDisplay, const char* sessionType) {
    // A display name that is not empty decides alone, even if the session type says "x11".
    if (waylandDisplay != nullptr && *waylandDisplay != '\0') return true;
    return sessionType != nullptr && std::strcmp(sessionType, "wayland") == 0;
}

bool EndSignals::Install() {
    int p[2];
    // Non-blocking at both ends: the handler must not hang on a full pipe, and Take's loop ends
    // when the read finds nothing left.
    if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    readFd_ = p[0];
    // Set before sigaction, so the handler cannot run with -1 as its descriptor.
    g_writeFd = p[1];
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    return true;
}

// Empties the pipe, so three signals since the last call give one true, and the descriptor stops
// polling as readable.
bool EndSignals::Take() {
    if (readFd_ < 0) return false;
    char buf[64];
    bool any = false;
    for (;;) {
        ssize_t n = read(readFd_, buf, sizeof buf);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any;
    }
}

}  // namespace zp::x11
