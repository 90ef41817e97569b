// Low-level mouse hooks: who is called, in which order, with what, and when.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/core.h"
#include "platform/core/input.h"
#include "platform/sim/sim.h"
#include "tests/core/clock_backend.h"

namespace core_test {
namespace {

// One entry per procedure call rather than per move: with both hooks in, a single move adds two
// entries, told apart by `hook`.
struct Call {
    char hook;
    int code;
    WPARAM msg;
    POINT pt;
    DWORD time;
};
// Hook procedures are plain functions without a context argument, so what they see has to go
// through this global. SetUp empties it, otherwise one test's calls would count in the next.
std::vector<Call> calls;
// Each procedure passes its own handle to CallNextHookEx, so SetUp and any test that hooks again
// must store the new handle here.
HHOOK first = nullptr, second = nullptr;

// Records before passing the call on, so the order of entries in `calls` is the order in which the
// chain was walked.
LRESULT CALLBACK FirstHook(int code, WPARAM w, LPARAM l) {
    const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(l);
    calls.push_back(Call{'1', code, w, m->pt, m->time});
    return CallNextHookEx(first, code, w, l);
}
LRESULT CALLBACK SecondHook(int code, WPARAM w, LPARAM l) {
    const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(l);
    calls.push_back(Call{'2', code, w, m->pt, m->time});
    return CallNextHookEx(second, code, w, l);
}

std::vector<char> Order() {
    std::vector<char> out;
    for (const Call& c : calls) out.push_back(c.hook);
    return out;
}

class MouseHookTest : public ::testing::Test {
  protected:
    // `desk` is a member and exists before SetUp runs, so the hooks go into that desktop. The
    // second is installed last and is therefore the newest, which is why the tests expect '2'
    // before '1'.
    void SetUp() override {
        calls.clear();
        first = SetWindowsHookExA(WH_MOUSE_LL, FirstHook, nullptr, 0);
        second = SetWindowsHookExA(WH_MOUSE_LL, SecondHook, nullptr, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
    }
    // Asks for a message without removing one: enough to have waiting moves told to the hooks,
    // while the queue keeps what it holds.
    void Look() {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
    sim::Desktop desk;
};

TEST_F(MouseHookTest, AMoveReachesTheChainNewestFirstAtTheNextLookAtTheQueue) {
    desk.Advance(25);
    desk.SetCursor(40, 50);
    EXPECT_TRUE(calls.empty()) << "not before the thread asks for a message";
    Look();
    ASSERT_EQ(Order(), (std::vector<char>{'2', '1'}));
    EXPECT_EQ(calls[0].code, HC_ACTION);
    EXPECT_EQ(calls[0].msg, WPARAM(WM_MOUSEMOVE));
    EXPECT_EQ(calls[0].pt.x, 40);
    EXPECT_EQ(calls[0].pt.y, 50);
    EXPECT_EQ(calls[0].time, 25u);
    Look();
    EXPECT_EQ(calls.size(), 2u) << "one move, told once";
}

TEST_F(MouseHookTest, MovesFasterThanTheLoopAreTakenTogether) {
    // Three moves before one look give one call per hook, with the last position (3, 4).
    desk.SetCursor(1, 1);
    desk.SetCursor(2, 2);
    desk.SetCursor(3, 4);
    Look();
    ASSERT_EQ(Order(), (std::vector<char>{'2', '1'}));
    EXPECT_EQ(calls[0].pt.x, 3);
    EXPECT_EQ(calls[0].pt.y, 4);
}

TEST_F(MouseHookTest, SetCursorPosAndMovesBeforeAHookCallNoHook) {
    SetCursorPos(300, 300);
    Look();
    EXPECT_TRUE(calls.empty()) << "the program's own move";
    // Both hooks must be out before the next move; with one left in, that move would be recorded.
    UnhookWindowsHookEx(first);
    UnhookWindowsHookEx(second);
    desk.SetCursor(5, 5);
    first = SetWindowsHookExA(WH_MOUSE_LL, FirstHook, nullptr, 0);
    Look();
    EXPECT_TRUE(calls.empty()) << "a move made while no hook was there";
}

TEST_F(MouseHookTest, UnhookingTakesAHookOutOfTheChainOnce) {
    EXPECT_TRUE(UnhookWindowsHookEx(second));
    EXPECT_FALSE(UnhookWindowsHookEx(second));
    EXPECT_FALSE(UnhookWindowsHookEx(nullptr));
    desk.SetCursor(9, 9);
    Look();
    EXPECT_EQ(Order(), std::vector<char>{'1'});
    // A stale handle ends the chain rather than calling anyone.
    EXPECT_EQ(CallNextHookEx(second, HC_ACTION, WM_MOUSEMOVE, 0), 0);
}

TEST(MouseHooks, OnlyDesktopWideLowLevelMouseHooksAreMade) {
    sim::Desktop desk;
    EXPECT_EQ(SetWindowsHookExA(7 /* WH_MOUSE */, FirstHook, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookExA(WH_MOUSE_LL, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookExA(WH_MOUSE_LL, FirstHook, nullptr, 1234), nullptr);
}

// The backend is asked to watch the pointer exactly while some hook is in.
struct WatchingBackend : ClockBackend {
    std::vector<bool> watch;
    void WatchPointer(bool on) override { watch.push_back(on); }
};

TEST(MouseHooks, TheBackendWatchesThePointerWhileAHookIsIn) {
    WatchingBackend b;
    zp::Core::Get().Reset(&b);
    HHOOK h1 = SetWindowsHookExA(WH_MOUSE_LL, FirstHook, nullptr, 0);
    HHOOK h2 = SetWindowsHookExA(WH_MOUSE_LL, SecondHook, nullptr, 0);
    // Taking out one hook of two must not change the watch, so the list still holds the single
    // `true` from the first installation.
    UnhookWindowsHookEx(h1);
    EXPECT_EQ(b.watch, std::vector<bool>{true});
    UnhookWindowsHookEx(h2);
    EXPECT_EQ(b.watch, (std::vector<bool>{true, false}));
    // The core was given a pointer to the local `b`, so it is reset before `b` goes out of scope.
    zp::Core::Get().Reset(nullptr);
}

}  // namespace
}  // namespace core_test
