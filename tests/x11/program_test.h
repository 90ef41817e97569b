// The real zephine32 on the shared X desktop under one window manager (the
// test's parameter): its settings, its start, and the pointer moved onto
// windows as a user moves it.
#ifndef ZEPHINE32_TESTS_X11_PROGRAM_TEST_H
#define ZEPHINE32_TESTS_X11_PROGRAM_TEST_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/session.h"

namespace xt {

class ProgramTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // The manager's session, as the test before left it, tidied.
        session_ = &xt::Shared(GetParam());
        XT_REQUIRE_SESSION(*session_);
        // Quick ticks keep the tests short; the first test also runs with
        // the default interval.
        settings_.numbers["timer"] = 100;
    }
    xt::Session& s() { return *session_; }

    // Tests keep their windows away from this corner: the program's first
    // tick sees the pointer there and finds nothing to do.
    static constexpr int kParkX = 1015, kParkY = 620;

    void Start() {
        s().MovePointer(kParkX, kParkY);
        ASSERT_TRUE(s().WriteSettings(settings_));
        ASSERT_TRUE(s().StartProgram())
            << "zephine32 did not come up: " << s().program().ReadAll(200);
        // Without a tray the banner shows where the manager put it, which
        // may be over the tests' windows: the user would drag it aside.
        bool tray = s().manager() && s().manager()->tray;
        if (::Window banner = s().WaitFor("Zephine", tray ? 0 : xt::kGiveUpMs))
            s().MoveClient(banner, 810, 630);
    }

    // Starts the program once the focus has settled: managers focus a new
    // window once it is up, and applications ask for the focus a while
    // after, so the program waits, paused, until the focus has stayed put
    // through five of its ticks, and neither undoes the focus it gives.
    void StartWhenFocusSettles() {
        Start();
        if (HasFatalFailure()) return;
        std::string out;
        ASSERT_EQ(s().Ctl("pause", &out), 0) << out;
        ASSERT_TRUE(s().WaitFocusSettled(5));
        ASSERT_EQ(s().Ctl("resume", &out), 0) << out;
    }

    ::Window Open(const std::string& name, const std::vector<std::string>& fields) {
        ::Window w = s().Open(name, fields);
        EXPECT_NE(w, 0u) << name;
        return w;
    }

    Box Frame(::Window w) {
        Box b;
        EXPECT_TRUE(s().FrameRect(w, &b));
        return b;
    }

    // Moves onto `w` and waits until it is the active window. The point
    // differs a little each time: a pointer at rest is never evaluated.
    void FocusByPointer(::Window w, int ms = xt::kGiveUpMs) {
        Box b = Frame(w);
        nudge_ = (nudge_ + 1) % 4;
        Session::Counts before = s().ProgramCounts();
        s().MovePointer(b.cx() + 3 * nudge_, b.cy() + 2 * nudge_);
        ASSERT_TRUE(s().WaitActive(w, ms))
            << "window 0x" << std::hex << w << " never got focus; 0x" << s().Active() << " has it"
            << (s().OtherClientGrabs() ? ", and another client holds a grab" : "") << std::dec
            << "; " << Where(w) << "; the active " << Where(s().Active()) << "; the pointer is at "
            << PointerAt() << "; " << Since(before);
    }

    // What the program did since `before`, for a failure's message.
    std::string Since(const Session::Counts& before) {
        Session::Counts now = s().ProgramCounts();
        return "since then the program ran " + std::to_string(now.ticks - before.ticks) +
               " ticks, asked for " + std::to_string(now.activations - before.activations) +
               " activations, withheld " + std::to_string(now.withheld - before.withheld) +
               " and hid " + std::to_string(now.hidden - before.hidden) +
               " moves for another client's grab";
    }

    // A window's frame as X has it now, for a failure's message.
    std::string Where(::Window w) {
        Box b;
        if (w == 0 || !s().FrameRect(w, &b)) return "window has no frame";
        return "window's frame is " + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
               std::to_string(b.w) + "x" + std::to_string(b.h);
    }
    std::string PointerAt() {
        ::Window root, child;
        int x = 0, y = 0, wx, wy;
        unsigned mask;
        XQueryPointer(s().x(), DefaultRootWindow(s().x()), &root, &child, &x, &y, &wx, &wy, &mask);
        return std::to_string(x) + "," + std::to_string(y);
    }

    int interval() const { return int(settings_.numbers.at("timer")); }

    xt::Session* session_ = nullptr;
    xt::Settings settings_;
    int nudge_ = 0;
};

}  // namespace xt

#endif  // ZEPHINE32_TESTS_X11_PROGRAM_TEST_H
