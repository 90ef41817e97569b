#include "tests/support/managers.h"

#include "tests/support/process.h"

namespace xt {
namespace {

// Managers that focus what the pointer enters are set to focus on click:
// the program is what makes focus follow.
const char kJwmRc[] = R"(<?xml version="1.0"?>
<JWM>
  <FocusModel>click</FocusModel>
  <Tray x="0" y="-1" height="28" autohide="off"><TaskList maxwidth="200"/><Dock/></Tray>
  <Desktops width="1" height="1"/>
</JWM>
)";

// Floating windows keep the geometry the tests give them; tiling is a
// layout the tests do not assume.
const char kI3Config[] = R"(# i3 config file (v4)
font pango:monospace 8
focus_follows_mouse no
mouse_warping none
focus_on_window_activation focus
for_window [class=".*"] floating enable
)";

}  // namespace

const std::vector<Manager>& Managers() {
    static const std::vector<Manager> all = {
        {.name = "openbox", .argv = {"/usr/bin/openbox"}, .clearsActiveOnRootClick = true},
        {.name = "icewm",
         .argv = {"/usr/bin/icewm"},
         .tray = true,
         .panel = std::string("icewm\0TaskBar\0", 14)},
        {.name = "fluxbox",
         .argv = {"/usr/bin/fluxbox"},
         .tray = true,
         .prepare =
             [](const std::string& home, const std::string&) {
                 // Without it an error window about the background joins
                 // the client list.
                 WriteFile(home + "/.fluxbox/overlay", "background: none\n");
             }},
        // Its settings daemon answers on the session bus; without one it
        // exits at once.
        {.name = "xfwm4",
         .argv = {"/usr/bin/xfwm4", "--compositor=off", "--sm-client-disable"},
         .bus = true,
         .movesDialogs = false},
        {.name = "metacity", .argv = {"/usr/bin/metacity", "--sm-disable", "--no-composite"}},
        {.name = "jwm",
         .argv = {"/usr/bin/jwm"},
         .tray = true,
         .prepare = [](const std::string& home,
                       const std::string&) { WriteFile(home + "/.jwmrc", kJwmRc); },
         .keepsModal = false},
        {.name = "i3",
         .argv = {"/usr/bin/i3"},
         .prepare = [](const std::string&,
                       const std::string& config) { WriteFile(config + "/i3/config", kI3Config); },
         .minimises = false},
        // Focus goes where the pointer is; minimised windows are icons on
        // the root, named in WM_STATE.
        {.name = "twm",
         .argv = {"/usr/bin/twm"},
         .prepare =
             [](const std::string& home, const std::string&) {
                 WriteFile(home + "/.twmrc", "NoGrabServer\nRandomPlacement\n");
             },
         .ewmh = false},
    };
    return all;
}

std::vector<std::string> ManagerNames() {
    return ManagerNames([](const Manager&) { return true; });
}

std::vector<std::string> ManagerNames(const std::function<bool(const Manager&)>& can) {
    std::vector<std::string> names;
    for (const auto& m : Managers())
        if (m.ewmh && can(m)) names.push_back(m.name);
    return names;
}

const Manager* FindManager(const std::string& name) {
    for (const auto& m : Managers())
        if (m.name == name) return &m;
    return nullptr;
}
}  // namespace xt
