// The tests of our own windows and tray icon run on the shared X desktop:
// icewm, whose taskbar holds a system tray, or a bare server.
#ifndef ZEPHINE32_TESTS_X11UI_SESSION_H
#define ZEPHINE32_TESTS_X11UI_SESSION_H

#include <memory>
#include <string>

#include "tests/support/session.h"
#include "tests/x11ui/image.h"

namespace x11ui {

using xt::Box;

// The height of our windows' captions, as the core draws them.
inline constexpr int kCaption = 19;
using xt::PollUntil;

enum class Desktop {
    IceWm,    // icewm, whose taskbar holds a system tray
    Openbox,  // openbox, which has no tray of its own
    Bare,     // nothing: no window manager, no tray
};

class Session : public xt::Session {
  public:
    explicit Session(Desktop desktop = Desktop::IceWm) : xt::Session(Manager(desktop)) {}

    // The desktop the tests of a process share, as the one before left it,
    // tidied. A test that restarts the tray makes its own.
    static Session& Shared(Desktop desktop = Desktop::IceWm) {
        return static_cast<Session&>(
            xt::Shared(Manager(desktop), [desktop] { return std::make_unique<Session>(desktop); }));
    }

    // Waits until the tray icon is docked or, with no tray, the banner shows.
    bool StartProgram(bool tray = true) {
        return xt::Session::StartProgram(tray ? Ready::TrayIcon : Ready::Banner);
    }
    bool ProgramAlive() { return program().Running(); }
    int ProgramExit(int ms) { return program().WaitExit(ms); }
    Image Capture(::Window w);

  private:
    static std::string Manager(Desktop desktop) {
        return desktop == Desktop::IceWm ? "icewm" : desktop == Desktop::Openbox ? "openbox" : "";
    }
};

#define X11UI_REQUIRE(s) ASSERT_TRUE((s).ok()) << "no X desktop: " << (s).error()

}  // namespace x11ui

#endif  // ZEPHINE32_TESTS_X11UI_SESSION_H
