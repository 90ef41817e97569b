// The window managers the X tests run, and how: each one's command, the
// throw-away configuration it reads, and what it can do.
#ifndef ZEPHINE32_TESTS_SUPPORT_MANAGERS_H
#define ZEPHINE32_TESTS_SUPPORT_MANAGERS_H

#include <functional>
#include <string>
#include <vector>

namespace xt {

// A window manager as the tests run it.
struct Manager {
    std::string name;               // as tests name it: "openbox", "i3"...
    std::vector<std::string> argv;  // argv[0] a path
    bool bus = false;               // needs a D-Bus session bus (its settings daemon)
    bool tray = false;              // brings a system tray of its own
    // WM_CLASS (instance and class, NUL-terminated) of the panel holding the
    // tray, when the tray's selection owner is not inside it.
    std::string panel;
    // Writes what it reads at start into the throw-away HOME and config dir.
    std::function<void(const std::string& home, const std::string& config)> prepare;
    bool minimises = true;   // keeps minimised (iconic) windows; i3 has none
    bool keepsModal = true;  // keeps _NET_WM_STATE_MODAL; jwm rewrites the state without it
    // Speaks EWMH. twm does not: it is ready, and has a window, once it has
    // set the window's WM_STATE, and it is in no matrix of EWMH behaviour.
    bool ewmh = true;
    // Leaves no window active after a click on the bare root; icewm, for
    // one, keeps one in front.
    bool clearsActiveOnRootClick = false;
    // Moves and resizes a dialog where its client asks; xfwm4 keeps a modal
    // one centred over its owner.
    bool movesDialogs = true;
};
// Every manager the tests know; the EWMH ones, in the order of the
// end-to-end matrix, are ManagerNames().
const std::vector<Manager>& Managers();
std::vector<std::string> ManagerNames();
// The EWMH ones that `can` accepts, in the same order.
std::vector<std::string> ManagerNames(const std::function<bool(const Manager&)>& can);
const Manager* FindManager(const std::string& name);

}  // namespace xt

#endif  // ZEPHINE32_TESTS_SUPPORT_MANAGERS_H
