// The tests of our own windows and tray icon run on the shared X desktop:
// icewm, whose taskbar holds a system tray, or a bare server.
#ifndef ZEPHINE32_TESTS_X11UI_SESSION_H
#define ZEPHINE32_TESTS_X11UI_SESSION_H

#include "tests/support/session.h"
#include "tests/x11ui/image.h"

namespace x11ui {

using xt::Box;
using xt::PollUntil;

enum class Desktop {
    IceWm,  // icewm, whose taskbar holds a system tray
    Bare,   // nothing: no window manager, no tray
};

class Session : public xt::Session {
  public:
    explicit Session(Desktop desktop = Desktop::IceWm)
        : xt::Session(desktop == Desktop::IceWm ? "icewm" : "") {}

    // Waits until the tray icon is docked or, with no tray, the banner shows.
    bool StartProgram(bool tray = true) {
        return xt::Session::StartProgram(tray ? Ready::TrayIcon : Ready::Banner);
    }
    bool ProgramAlive() { return program().Running(); }
    int ProgramExit(int ms) { return program().WaitExit(ms); }
    Image Capture(::Window w);
};

#define X11UI_REQUIRE(s) ASSERT_TRUE((s).ok()) << "no X desktop: " << (s).error()

}  // namespace x11ui

#endif  // ZEPHINE32_TESTS_X11UI_SESSION_H
