// The clock and the wait: the one place the platform blocks.
#ifndef ZEPHINE32_PLATFORM_CORE_SERVICES_CLOCK_H
#define ZEPHINE32_PLATFORM_CORE_SERVICES_CLOCK_H

#include <cstdint>

#include "platform/core/wait.h"

namespace zp {

inline constexpr uint64_t kNoDeadline = UINT64_MAX;

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic clock.
    virtual uint64_t Now() = 0;
    // Blocks until something may have arrived for the queue or the clock has
    // reached `deadline` (kNoDeadline: no timer is pending). Whatever arrived
    // is delivered before it returns: foreign-window changes into the core,
    // input to our windows through input.h, and the sources of waitSet()
    // called when ready. May return early.
    virtual void Wait(uint64_t deadline) = 0;
    // The descriptors Wait watches besides the window system's own; any
    // service adds its own here.
    WaitSet& waitSet() { return waits_; }

  private:
    WaitSet waits_;
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_SERVICES_CLOCK_H
