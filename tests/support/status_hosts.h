// The real hosts of status items the tests and benchmarks start: a panel
// holding only its status tray, on the session bus of an X session.
#ifndef ZEPHINE32_TESTS_SUPPORT_STATUS_HOSTS_H
#define ZEPHINE32_TESTS_SUPPORT_STATUS_HOSTS_H

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/session.h"

namespace xt {

struct StatusHost {
    const char* name;               // as a test names it
    std::vector<std::string> argv;  // argv[0] a path
    const char* instance;           // WM_CLASS instance of its panel window
    // The button that pauses: the right one, or where the host keeps the
    // right button for a menu of the item's own (or its panel's), the
    // middle one, which it sends as SecondaryActivate.
    int pauseButton;
    // The config file it reads, under XDG_CONFIG_HOME, and what it holds.
    const char* configFile;
    const char* config;
};

const StatusHost& XfcePanel();
const StatusHost& LxqtPanel();

// Writes the host's configuration into `s` and starts it on the session's
// bus (started first if need be); true once a watcher is on the bus and
// the host's panel is on screen.
bool StartStatusHost(Session& s, const StatusHost& h, Child* host);
// The host's panel window on screen, 0 when there is none.
::Window StatusHostPanel(Session& s, const StatusHost& h);
// dbus-send on the session's bus; its output, "" on failure.
std::string BusSend(Session& s, const std::vector<std::string>& args);
bool BusHasOwner(Session& s, const std::string& name);

}  // namespace xt

#endif  // ZEPHINE32_TESTS_SUPPORT_STATUS_HOSTS_H
