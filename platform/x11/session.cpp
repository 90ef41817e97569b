#include "platform/x11/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
    "  --help                    show this help and exit\n"
    "  --version                 show the version and exit\n";

// Whole or decimal seconds, as a person would type them, into milliseconds.
bool ParseSeconds(std::string_view text, int* ms) {
    if (text.empty() || text.size() > 12) return false;
    std::string s(text);
    for (char c : s)
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !(v >= 0.0)) return false;
    if (v * 1000.0 > double(kLongestPanelWaitMs)) return false;
    *ms = int(v * 1000.0 + 0.5);
    return true;
}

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
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, out);
            return 0;
        }
        if (a == "--version") {
            std::fprintf(out, "zephine32 %s\n", ZP_VERSION);
            return 0;
        }
        constexpr std::string_view kWait = "--wait-for-panel";
        if (a.substr(0, kWait.size()) == kWait &&
            (a.size() == kWait.size() || a[kWait.size()] == '=')) {
            std::string_view value;
            if (a.size() > kWait.size()) {
                value = a.substr(kWait.size() + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            if (!ParseSeconds(value, &o.panelWaitMs)) {
                std::fprintf(err,
                             "zephine32: --wait-for-panel needs a number of seconds from 0 to "
                             "600, not \"%.*s\"\n",
                             int(std::min<size_t>(value.size(), 40)), value.data());
                return 2;
            }
            continue;
        }
        constexpr std::string_view kAutostart = "--autostart=";
        if (a.substr(0, kAutostart.size()) == kAutostart) {
            std::string_view value = a.substr(kAutostart.size());
            if (value == "on") {
                o.autostart = Options::Autostart::On;
            } else if (value == "off") {
                o.autostart = Options::Autostart::Off;
            } else {
                std::fprintf(err, "zephine32: --autostart takes on or off, not \"%.*s\"\n",
                             int(std::min<size_t>(value.size(), 40)), value.data());
                return 2;
            }
            continue;
        }
        std::fprintf(err, "zephine32: unknown argument \"%.*s\" (try zephine32 --help)\n",
                     int(std::min<size_t>(a.size(), 80)), a.data());
        return 2;
    }
    *options = o;
    return -1;
}

bool IsWaylandSession(const char* waylandDisplay, const char* sessionType) {
    if (waylandDisplay != nullptr && *waylandDisplay != '\0') return true;
    return sessionType != nullptr && std::strcmp(sessionType, "wayland") == 0;
}

bool EndSignals::Install() {
    int p[2];
    if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    readFd_ = p[0];
    g_writeFd = p[1];
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    return true;
}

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
