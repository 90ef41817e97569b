// The X desktop the behaviour table is played on: one X server with one
// window manager for a whole run, the fixture client's windows, and the
// real program restarted for each row with the row's settings. The only
// file of the table that knows the end-to-end harness, so that moving the
// harness touches nothing else here.
#ifndef ZEPHINE32_TESTS_BEHAVIOUR_X11_DESK_H
#define ZEPHINE32_TESTS_BEHAVIOUR_X11_DESK_H

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/behaviour/table.h"
#include "tests/support/process.h"

namespace xt {
class Session;
}

namespace bt {

class XDesk {
  public:
    explicit XDesk(const std::string& wm);
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    bool ok() const;
    std::string error() const;

    // Stops the program, replaces every stored setting the table knows
    // with `s`, and starts the program again with the pointer parked.
    bool Restart(const Settings& s, Pt park);
    std::string ProgramOutput();

    // The fixture client's windows, by name.
    ::Window Open(const std::string& name, const std::vector<std::string>& fields);
    bool Close(const std::string& name);
    // Whether the window manager has let go of every one of `ws`.
    bool Released(const std::vector<::Window>& ws);
    bool Raise(const std::string& name);
    // The pointer grabbed on it, as a menu holds it while open.
    bool Grab(const std::string& name);
    bool Iconify(const std::string& name);
    bool Retitle(const std::string& name, const std::string& title);
    // Withdrawn, as a program hides a window.
    void Withdraw(::Window w);
    // Kept above the others by the window manager.
    void KeepAbove(::Window w);
    // Asks the window manager to activate w, as a pager or the keyboard does.
    void Activate(::Window w);

    // The window's rectangle with its frame, when it is on screen.
    bool FrameRect(::Window w, Box* box);
    bool Viewable(::Window w);
    // Bottom-to-top places of the windows' frames among the root's children;
    // -1 for one that is not there.
    std::vector<int> StackingPlaces(const std::vector<::Window>& ws);

    void MovePointer(Pt p);
    Pt Pointer();
    void Button(bool down);
    void CapsLock(bool down);
    ::Window Active();
    bool Ctl(const std::string& verb);
    // Waits for `n` more ticks of the program, calling `meanwhile` as it
    // waits; false when they did not come.
    bool WaitTicks(int n, const std::function<void()>& meanwhile = nullptr);
    // Waits until the active window has stayed the same through `ticks`.
    bool WaitFocusSettled(int ticks);
    // Whether a click on the bare root leaves no window active (openbox
    // does; icewm keeps one).
    bool ClearsActiveOnRootClick() const;

  private:
    std::unique_ptr<xt::Session> s_;
};

using xt::kGiveUpMs;

// Repeats `done` every few milliseconds until it holds or `ms` pass.
bool WaitUntil(const std::function<bool()>& done, int ms);

}  // namespace bt

#endif  // ZEPHINE32_TESTS_BEHAVIOUR_X11_DESK_H
