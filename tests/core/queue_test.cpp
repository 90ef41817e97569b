// The message queue: the order messages come out in, sends against posts,
// WM_QUIT, and what GetMessageA's filters take and leave.
#include <gtest/gtest.h>

#include <vector>

#include "tests/core/clock_backend.h"

namespace core_test {
namespace {

struct Taken {
    HWND hwnd;
    UINT msg;
    WPARAM wParam = 0;
    bool operator==(const Taken&) const = default;
};
void PrintTo(const Taken& t, std::ostream* os) {
    *os << "{" << t.hwnd << ", 0x" << std::hex << t.msg << std::dec << ", " << t.wParam << "}";
}

class QueueTest : public ::testing::Test {
  protected:
    QueueTest() {
        // Hidden, so that nothing is painted or activated unless a test asks.
        a = MakeRecorder("A", RECT{0, 0, 100, 100}, nullptr, 0);
        b = MakeRecorder("B", RECT{0, 0, 100, 100}, nullptr, 0);
        c = MakeRecorder("C", RECT{10, 10, 50, 50}, a);
        Pump();
        SeenLog().clear();
    }
    // Everything PeekMessageA takes with this filter, until it takes nothing.
    static std::vector<Taken> TakeAll(HWND filter, UINT lo, UINT hi) {
        std::vector<Taken> out;
        MSG m;
        while (PeekMessageA(&m, filter, lo, hi, PM_REMOVE))
            out.push_back({m.hwnd, m.message, m.wParam});
        return out;
    }

    ClockBackend clock;
    HWND a, b, c;
};

TEST_F(QueueTest, PostedMessagesComeFirstThenQuitThenPaintThenTimers) {
    SetTimer(a, 7, 100, nullptr);
    clock.now = 100;
    InvalidateRect(b, nullptr, TRUE);
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostQuitMessage(3);
    PostMessageA(b, WM_USER + 2, 0, 0);
    std::vector<Taken> got;
    std::vector<BOOL> results;
    for (int i = 0; i < 5; ++i) {
        MSG m;
        results.push_back(GetMessageA(&m, nullptr, 0, 0));
        got.push_back({m.hwnd, m.message, m.wParam});
    }
    EXPECT_EQ(got, (std::vector<Taken>{{a, WM_USER + 1},
                                       {b, WM_USER + 2},
                                       {nullptr, WM_QUIT, 3},
                                       {b, WM_PAINT},
                                       {a, WM_TIMER, 7}}));
    EXPECT_EQ(results, (std::vector<BOOL>{TRUE, TRUE, FALSE, TRUE, TRUE}));
    // Each came once: the next wait is for the timer's next tick.
    clock.end = 150;
    MSG m;
    EXPECT_THROW(GetMessageA(&m, nullptr, 0, 0), TimeUp);
    EXPECT_EQ(clock.waits, std::vector<uint64_t>{200});
}

TEST_F(QueueTest, ASentMessageRunsAtOnceAndAPostedOneWaitsItsTurn) {
    PostMessageA(a, WM_USER + 1, 0, 0);
    EXPECT_EQ(SendMessageA(a, WM_GETTEXTLENGTH, 0, 0), 1);  // the procedure's answer
    SendMessageA(a, WM_USER + 2, 0, 0);
    EXPECT_EQ(Only({WM_USER + 1, WM_USER + 2}), (std::vector<Seen>{{"A", WM_USER + 2}}));
    PostMessageA(c, WM_USER + 3, 0, 0);
    PostMessageA(b, WM_USER + 4, 0, 0);
    DestroyWindow(c);  // takes what was posted to it along
    Pump();
    EXPECT_EQ(Only({WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}),
              (std::vector<Seen>{{"A", WM_USER + 2}, {"A", WM_USER + 1}, {"B", WM_USER + 4}}));
    // Gone windows answer nothing; a post to no window is the thread's own.
    EXPECT_FALSE(PostMessageA(c, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(c, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 5, 9, 0));
    EXPECT_EQ(TakeAll(nullptr, 0, 0), (std::vector<Taken>{{nullptr, WM_USER + 5, 9}}));
}

struct FilterRow {
    const char* name;
    bool window;  // filter on the row's window; else on none
    char which;   // 'a', 'b' or 'c'
    UINT lo, hi;
    std::vector<int> taken;  // indexes into the posted messages
};

TEST_F(QueueTest, FiltersTakeWhatMatchesInOrderAndLeaveTheRestInOrder) {
    const FilterRow rows[] = {
        {"no filter takes everything", false, 0, 0, 0, {0, 1, 2, 3, 4}},
        {"a window's filter takes its children's too", true, 'a', 0, 0, {0, 1, 4}},
        {"another window's takes only its own", true, 'b', 0, 0, {2}},
        {"a child's takes nothing of its parent's", true, 'c', 0, 0, {1}},
        {"a range of messages", false, 0, WM_USER + 2, WM_USER + 3, {1, 2}},
        {"window and range together", true, 'a', WM_USER + 2, WM_USER + 5, {1, 4}},
        {"nothing matching takes nothing", true, 'b', WM_USER + 4, WM_USER + 5, {}},
    };
    for (const FilterRow& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<Taken> posted = {{a, WM_USER + 1},
                                           {c, WM_USER + 2},
                                           {b, WM_USER + 3},
                                           {nullptr, WM_USER + 4},
                                           {a, WM_USER + 5}};
        for (const Taken& t : posted) PostMessageA(t.hwnd, t.msg, 0, 0);
        HWND filter = !r.window ? nullptr : r.which == 'a' ? a : r.which == 'b' ? b : c;
        std::vector<Taken> want, rest;
        for (size_t i = 0; i < posted.size(); ++i) {
            bool in = std::find(r.taken.begin(), r.taken.end(), int(i)) != r.taken.end();
            (in ? want : rest).push_back(posted[i]);
        }
        // Looking without removing takes nothing away.
        MSG m;
        BOOL peeked = PeekMessageA(&m, filter, r.lo, r.hi, PM_NOREMOVE);
        EXPECT_EQ(peeked, want.empty() ? FALSE : TRUE);
        EXPECT_EQ(TakeAll(filter, r.lo, r.hi), want);
        EXPECT_EQ(TakeAll(nullptr, 0, 0), rest);
    }
}

TEST_F(QueueTest, AFilteredGetMessageWaitsForWhatMatchesAndFailsForAGoneWindow) {
    PostMessageA(b, WM_USER + 1, 0, 0);
    SetTimer(a, 1, 100, nullptr);
    MSG m;
    ASSERT_EQ(GetMessageA(&m, a, WM_TIMER, WM_TIMER), TRUE);
    EXPECT_EQ((Taken{m.hwnd, m.message, m.wParam}), (Taken{a, WM_TIMER, 1}));
    EXPECT_EQ(clock.now, 100u);
    EXPECT_EQ(clock.waits, std::vector<uint64_t>{100});
    EXPECT_EQ(TakeAll(nullptr, WM_USER, WM_USER + 10), (std::vector<Taken>{{b, WM_USER + 1}}));

    // A window that goes while the loop waits for it ends the wait with -1,
    // as does one that was gone before.
    clock.onWait = [&] { DestroyWindow(b); };
    EXPECT_EQ(GetMessageA(&m, b, 0, 0), -1);
    size_t waited = clock.waits.size();
    EXPECT_EQ(GetMessageA(&m, b, 0, 0), -1);
    EXPECT_EQ(clock.waits.size(), waited);
}

TEST_F(QueueTest, PaintingComesParentFirstAndOncePerInvalidation) {
    HWND p = MakeRecorder("P", RECT{0, 0, 200, 200}, nullptr, WS_VISIBLE);
    MakeRecorder("K1", RECT{0, 0, 20, 20}, p);
    MakeRecorder("K2", RECT{30, 0, 50, 20}, p);
    Pump();
    SeenLog().clear();
    InvalidateRect(p, nullptr, TRUE);
    InvalidateRect(p, nullptr, TRUE);  // still one paint each
    Pump();
    EXPECT_EQ(Only({WM_PAINT}),
              (std::vector<Seen>{{"P", WM_PAINT}, {"K1", WM_PAINT}, {"K2", WM_PAINT}}));
    // A window that went while waiting is never painted.
    SeenLog().clear();
    InvalidateRect(p, nullptr, TRUE);
    DestroyWindow(p);
    Pump();
    EXPECT_TRUE(Only({WM_PAINT}).empty());
}

}  // namespace
}  // namespace core_test
