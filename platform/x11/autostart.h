// Starting with the desktop session is the user's own choice: `zephine32
// --autostart=on|off` writes or removes an entry in the user's autostart
// folder, and touches no file there that it did not write itself.
#ifndef ZEPHINE32_PLATFORM_X11_AUTOSTART_H
#define ZEPHINE32_PLATFORM_X11_AUTOSTART_H

#include <cstdio>
#include <string>
#include <vector>

namespace zp::x11 {

// The entry's file name, the same in every folder, so the user's entry
// overrides a system-wide one of that name.
inline constexpr char kAutostartFile[] = "zephine32.desktop";
// The line that marks an entry as ours; a file without it is the user's.
inline constexpr char kAutostartMark[] = "X-Zephine32-Autostart=true";

struct AutostartDirs {
    std::string user;                 // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart
    std::vector<std::string> system;  // each of $XDG_CONFIG_DIRS (default /etc/xdg) + /autostart
};

// Where the session looks, from the XDG variables as given (null or empty:
// unset). `user` is empty when neither a config home nor a home is known.
AutostartDirs FindAutostartDirs(const char* xdgConfigHome, const char* home,
                                const char* xdgConfigDirs);

// The entry that starts `program` (an absolute path) with the session;
// `hidden` writes one that keeps a system-wide entry from starting it.
// Empty when the path cannot be written into an Exec line (not absolute,
// or holding a control character).
std::string AutostartEntry(const std::string& program, bool hidden);

// Turns starting with the session on or off for this user, says what it
// did on `out`, and returns the exit status: 0 done, 1 refused or failed
// (why, one line on `err`). Off removes our entry; when a system-wide entry
// would still start the program, ours stays, written hidden, to keep it off.
int SetAutostart(bool on, const AutostartDirs& dirs, const std::string& program, FILE* out,
                 FILE* err);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_AUTOSTART_H
