// The descriptors a backend's wait watches for other services: who is
// called, when, and what a source that goes while others are called does.
#include "platform/core/wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/sim/sim.h"

namespace core_test {
namespace {

// Both ends are non-blocking, which Drain relies on. If pipe2 fails, both stay -1, and closing
// those merely returns an error.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int p[2];
        if (pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
            r = p[0];
            w = p[1];
        }
    }
    ~Pipe() {
        close(r);
        close(w);
    }
    void Put() { EXPECT_EQ(write(w, "x", 1), 1); }
    // Reads until read() returns 0 or less. On an empty pipe that is -1 at once; a blocking
    // descriptor would hang here.
    void Drain() {
        char b[16];
        while (read(r, b, sizeof b) > 0) {
        }
    }
};

// By default a source has no descriptor, wants POLLIN and sets no timeout; each test changes just
// what it is about.
struct Source : zp::WaitSource {
    int fd = -1;
    short events = POLLIN;
    int timeout = -1;
    std::vector<short> calls;
    std::function<void()> onReady;
    int Descriptor() const override { return fd; }
    short Events() const override { return events; }
    int TimeoutMs() const override { return timeout; }
    // Notes the call before running `onReady`, so it is counted even when the callback changes the
    // set.
    void Ready(short revents) override {
        calls.push_back(revents);
        if (onReady) onReady();
    }
};

TEST(WaitSet, CallsTheReadySourcesAndThoseWhoseTimeHasCome) {
    // Two pipes serve five sources: `readable` and `idle` share the one that gets a byte, `quiet`
    // and `due` the one that stays empty. Each pair differs in a single setting, events or
    // timeout.
    Pipe a, b;
    Source readable, quiet, due, closed, idle;
    readable.fd = a.r;
    quiet.fd = b.r;
    due.fd = b.r;
    due.timeout = 0;
    closed.fd = -1;  // a connection that has gone
    closed.timeout = 0;
    idle.fd = a.r;
    idle.events = 0;  // wants nothing now
    zp::WaitSet set;
    for (Source* s : {&readable, &quiet, &due, &closed, &idle}) set.Add(s);
    set.Add(&readable);  // twice is once
    a.Put();
    EXPECT_TRUE(set.PollAndDispatch(1000));
    EXPECT_EQ(readable.calls, (std::vector<short>{POLLIN}));
    EXPECT_TRUE(quiet.calls.empty());
    // Called for its timeout and not for its descriptor, so the events it is given are 0.
    EXPECT_EQ(due.calls, (std::vector<short>{0}));
    EXPECT_EQ(closed.calls, (std::vector<short>{0})) << "a timeout needs no descriptor";
    EXPECT_TRUE(idle.calls.empty()) << "a source that wants no events is not polled";
}

TEST(WaitSet, TheShortestTimeoutBoundsTheWaitAndNoneMeansForever) {
    Source slow, fast, none;
    slow.timeout = 500;
    fast.timeout = 20;
    zp::WaitSet set;
    std::vector<pollfd> fds;
    EXPECT_EQ(set.Prepare(&fds, -1), -1);
    set.Add(&none);
    EXPECT_EQ(set.Prepare(&fds, -1), -1) << "a source without a timeout keeps the wait endless";
    set.Add(&slow);
    set.Add(&fast);
    // Of -1, 500, 20 and the caller's -1, the smallest real timeout wins. Below, the caller's own
    // limit of 5 is shorter still.
    EXPECT_EQ(set.Prepare(&fds, -1), 20);
    EXPECT_EQ(set.Prepare(&fds, 5), 5);
}

TEST(WaitSet, ASourceRemovedByAnotherDuringTheRoundIsNotCalled) {
    Pipe p;
    Source first, second;
    first.fd = second.fd = p.r;
    zp::WaitSet set;
    set.Add(&first);
    set.Add(&second);
    // Both sources are ready in the same poll result, so `second` would be next. Draining matters
    // for the last check: `first` stays in the set and would be called again while the byte was
    // there.
    first.onReady = [&] {
        set.Remove(&second);
        p.Drain();
    };
    p.Put();
    std::vector<pollfd> fds{{-1, 0, 0}};  // the backend's own descriptor comes first
    set.Prepare(&fds, 0);
    // The entry already in the vector is kept and one is added per source: 1 + 2 = 3. poll()
    // ignores the -1 descriptor.
    ASSERT_EQ(fds.size(), 3u);
    ASSERT_GT(poll(fds.data(), nfds_t(fds.size()), 1000), 0);
    EXPECT_TRUE(set.Dispatch(fds));
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_FALSE(set.PollAndDispatch(0)) << "nothing is left to call";
}

TEST(WaitSet, TheSimulatedDesktopServesAReadySourceInsteadOfWaiting) {
    sim::Desktop desk;
    Pipe p;
    Source s;
    s.fd = p.r;
    s.onReady = [&] {
        p.Drain();
        PostQuitMessage(7);
    };
    zp::WaitSet& waits = zp::Core::Get().backend().waitSet();
    waits.Add(&s);
    p.Put();
    // Nothing is scripted: a wait that did not serve the source would fail.
    MSG m{};
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(s.calls.size(), 1u);
    // The set holds a pointer to the local `s`, which is destroyed before `desk`, so it has to be
    // taken out here.
    waits.Remove(&s);
}

}  // namespace
}  // namespace core_test
