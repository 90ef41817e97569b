// What the X11 backend has asked of the server, for the benchmarks and the
// tests.
#ifndef ZEPHINE32_PLATFORM_X11_STATS_H
#define ZEPHINE32_PLATFORM_X11_STATS_H

#include <cstdint>

namespace zp::x11 {

struct Stats {
    uint64_t roundTrips = 0;  // requests whose reply was waited for
    uint64_t pointerQueries = 0;
    // Of those, the ones asked again before a wait because events that came
    // after the last answer said the pointer may have moved.
    uint64_t pointerRequeries = 0;
    // Events a look in the middle of a tick found waiting (counted at each
    // look that finds them): what came while the tick ran.
    uint64_t eventsSeenWaiting = 0;
    uint64_t grabProbes = 0;     // asked whether another client holds a grab
    uint64_t eventsHandled = 0;  // every event the backend took in
    // Of roundTrips, those of bringing the foreground up to a pointer
    // answer that came with a change of the active window behind it.
    uint64_t catchUpTrips = 0;
    uint64_t activations = 0;  // activation requests sent
    // Activations and restores not asked for while another client held a
    // grab, and pointer moves not shown to the program for one.
    uint64_t activationsWithheld = 0;
    uint64_t movesHidden = 0;
    uint64_t lastActivationMs = 0;  // Now() when the last one was sent
};

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_STATS_H
