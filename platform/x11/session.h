// What the zephine32 executable does around the program as a member of a
// desktop session: its own few options, the signals a session ends it with,
// and the note on a Wayland session. The program itself reads no command
// line; these belong to the Linux executable only.
#ifndef ZEPHINE32_PLATFORM_X11_SESSION_H
#define ZEPHINE32_PLATFORM_X11_SESSION_H

#include <cstdio>

namespace zp::x11 {

// How long the program waits at start for a panel with a tray when none is
// on screen yet, unless --wait-for-panel says otherwise. Long enough for a
// panel started beside it by the session; short enough that a desktop
// without any tray shows the banner soon.
inline constexpr int kDefaultPanelWaitMs = 2000;
// The longest wait --wait-for-panel accepts.
inline constexpr int kLongestPanelWaitMs = 600000;

struct Options {
    int panelWaitMs = kDefaultPanelWaitMs;
    // --autostart=on|off: write or remove the user's autostart entry and
    // exit, instead of running.
    enum class Autostart { Leave, On, Off } autostart = Autostart::Leave;
};

// Reads zephine32's arguments. Returns -1 when the program should run with
// `*options`; otherwise the exit status, having written the help or version
// to `out` (status 0) or a usage error to `err` (status 2).
int ParseCommandLine(int argc, const char* const* argv, Options* options, FILE* out, FILE* err);

// True on a Wayland session: WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// "wayland". There an X client sees only the windows of X11 programs.
bool IsWaylandSession(const char* waylandDisplay, const char* sessionType);

// SIGTERM, SIGINT and SIGHUP, turned into a readable descriptor: the
// handler only writes a byte to a pipe, and the message loop does the rest.
// One per process; the handlers stay until the process ends.
class EndSignals {
  public:
    // Installs the handlers. False (and fd() -1) when no pipe can be made.
    bool Install();
    int fd() const { return readFd_; }
    // Empties the pipe. True when at least one signal had arrived.
    bool Take();

  private:
    int readFd_ = -1;
};

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_SESSION_H
