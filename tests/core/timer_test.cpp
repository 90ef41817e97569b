// Timers: when their ticks come, how late ticks coalesce, and how setting,
// killing and destroying change them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "tests/core/clock_backend.h"

namespace core_test {
namespace {

// `at` is the message's own time stamp, from MSG.time in Run or from the time argument in
// RecordTick, so a tick is compared by when it was stamped and by its id.
struct Tick {
    uint64_t at;
    UINT_PTR id;
    bool operator==(const Tick&) const = default;
};
void PrintTo(const Tick& t, std::ostream* os) {
    *os << t.id << "@" << t.at;
}

// A timer procedure has no parameter for the test's own data, so its ticks go to this global. The
// fixture's constructor empties it so that one test's ticks don't show in the next.
std::vector<Tick> procTicks;
void CALLBACK RecordTick(HWND, UINT, UINT_PTR id, DWORD time) {
    procTicks.push_back(Tick{time, id});
}

class TimerTest : public ::testing::Test {
  protected:
    TimerTest() {
        a = MakeRecorder("A", RECT{0, 0, 100, 100}, nullptr, 0);
        procTicks.clear();
    }
    // A loop that always keeps up: the clock goes straight to the next
    // tick or scripted action until it would pass `end`, and every WM_TIMER
    // is taken at the moment it falls due.
    std::vector<Tick> Run(uint64_t end, std::map<uint64_t, std::function<void()>> actions = {}) {
        std::vector<Tick> out;
        for (;;) {
            // The loop ends only when the next event lies past `end`. Once a timer is killed and
            // the actions are used up, it therefore relies on NextTimerDue giving a value beyond
            // `end`.
            uint64_t next = zp::Core::Get().NextTimerDue();
            if (!actions.empty()) next = std::min(next, actions.begin()->first);
            if (next > end) break;
            // A timer may already be overdue when Run starts; the max keeps the clock from being
            // set backwards.
            clock.now = std::max(clock.now, next);
            // Actions run before the messages of the same moment are read, so a kill scripted for
            // a tick's exact time would come before that tick is taken.
            while (!actions.empty() && actions.begin()->first <= clock.now) {
                actions.begin()->second();
                actions.erase(actions.begin());
            }
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                // Ticks with a procedure carry it in lParam and are left out of the result;
                // DispatchMessageA hands them to the procedure, and RecordTick notes them in
                // procTicks instead.
                if (m.message == WM_TIMER && !m.lParam) out.push_back(Tick{m.time, m.wParam});
                DispatchMessageA(&m);
            }
        }
        return out;
    }

    ClockBackend clock;
    HWND a;
};

struct TimerRow {
    const char* name;
    std::function<void(HWND)> start;
    std::map<uint64_t, std::function<void(HWND)>> later;
    uint64_t end;
    std::vector<Tick> ticks;
};

TEST_F(TimerTest, TicksFallOnWholeIntervalsAndFollowSetAndKill) {
    const TimerRow rows[] = {
        {"on time, every interval exactly",
         [](HWND w) { SetTimer(w, 1, 100, nullptr); },
         {},
         450,
         {{100, 1}, {200, 1}, {300, 1}, {400, 1}}},
        {"two timers in the order they fall due, the older first on a tie",
         [](HWND w) {
             SetTimer(w, 1, 100, nullptr);
             // Timer 2 falls due at 150, 300 and 450, and the end at 440 cuts the last one off. At
             // 300 both are due, and timer 1, set first, comes first.
             SetTimer(w, 2, 150, nullptr);
         },
         {},
         440,
         {{100, 1}, {150, 2}, {200, 1}, {300, 1}, {300, 2}, {400, 1}}},
        {"set again: the new interval counts from then",
         [](HWND w) { SetTimer(w, 1, 100, nullptr); },
         {{150, [](HWND w) { SetTimer(w, 1, 200, nullptr); }}},
         600,
         {{100, 1}, {350, 1}, {550, 1}}},
        {"killed, it ticks no more",
         [](HWND w) { SetTimer(w, 1, 100, nullptr); },
         {{250, [](HWND w) { KillTimer(w, 1); }}},
         600,
         {{100, 1}, {200, 1}}},
        {"its window gone, it ticks no more",
         [](HWND w) { SetTimer(w, 1, 100, nullptr); },
         {{250, [](HWND w) { DestroyWindow(w); }}},
         600,
         {{100, 1}, {200, 1}}},
        {"under ten milliseconds is ten",
         [](HWND w) { SetTimer(w, 1, 0, nullptr); },
         {},
         35,
         {{10, 1}, {20, 1}, {30, 1}}},
    };
    for (const TimerRow& r : rows) {
        SCOPED_TRACE(r.name);
        clock.now = 0;
        zp::Core::Get().timers.clear();
        // One row destroys the window, so the row after it needs a new one. The clock and the
        // timers are wound back as well, since the expected times count from 0.
        if (!IsWindow(a)) a = MakeRecorder("A", RECT{0, 0, 100, 100}, nullptr, 0);
        r.start(a);
        std::map<uint64_t, std::function<void()>> actions;
        // The local copy lets each action capture the handle by value; the member `a` could only
        // be reached through `this`.
        HWND w = a;
        for (const auto& [at, f] : r.later) actions[at] = [f, w] { f(w); };
        EXPECT_EQ(Run(r.end, actions), r.ticks);
    }
}

// Ticks for 100, 200 and 300 are due by 350, yet one message comes out, stamped 350. The next is
// counted from there and falls at 450, not at 400 as the old rhythm would have it.
TEST_F(TimerTest, ALateLoopGetsOneTickAndTheNextComesAWholeIntervalAfterIt) {
    SetTimer(a, 1, 100, nullptr);
    clock.now = 350;  // three ticks' worth went by unread
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.time, 350u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
        << "the missed ticks came as a burst";
    // Looking does not use a tick up.
    clock.now = 450;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ((Tick{m.time, m.wParam}), (Tick{450, 1}));
    // The wait to come goes to 550, which has to lie inside the clock's end or the wait would
    // throw TimeUp. It is also the only wait recorded, as the tick at 450 was already due.
    clock.end = 1000;
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.time, 550u);
    EXPECT_EQ(clock.waits, std::vector<uint64_t>{550});
}

TEST_F(TimerTest, ATimerWithAProcedureCallsItAndOnlyALiveTimerDoes) {
    UINT_PTR first = SetTimer(nullptr, 0, 100, RecordTick);
    UINT_PTR second = SetTimer(nullptr, 0, 100, RecordTick);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second) << "two timers without a window share an id";
    SetTimer(a, 5, 150, RecordTick);
    // The result is dropped because these ticks carry a procedure and Run leaves them out. Timer 5
    // was set last, so at 300 it follows the two timers without a window.
    Run(320);
    EXPECT_EQ(procTicks, (std::vector<Tick>{{100, first},
                                            {100, second},
                                            {150, 5},
                                            {200, first},
                                            {200, second},
                                            {300, first},
                                            {300, second},
                                            {300, 5}}));
    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_FALSE(KillTimer(nullptr, first));
    // A WM_TIMER that names a procedure no timer holds calls nothing.
    procTicks.clear();
    // `second` and timer 5 are still alive and both hold RecordTick, so finding the procedure
    // among the live timers is not enough: no timer 99 exists on this window, and the call must
    // not happen.
    MSG forged{a, WM_TIMER, 99, LPARAM(RecordTick), 0, {}};
    DispatchMessageA(&forged);
    EXPECT_TRUE(procTicks.empty());
}

}  // namespace
}  // namespace core_test
