#include "platform/x11/bus/session_bus.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>

namespace zp::x11::bus {

namespace {

// More than a burst of signals ever holds; what is left is taken at the
// next wait, so a flood from the bus cannot starve the X connection.
constexpr int kMessagesPerWake = 256;

uint64_t MonotonicUsec() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

}  // namespace

std::unique_ptr<SessionBus> SessionBus::Open() {
    sd_bus* b = nullptr;
    if (sd_bus_open_user(&b) < 0 || b == nullptr) return nullptr;
    return std::unique_ptr<SessionBus>(new SessionBus(b));
}

SessionBus::~SessionBus() {
    // Whatever is still queued (a last notice) goes out first, without
    // waiting for any answer.
    if (connected_) sd_bus_flush(bus_);
    sd_bus_flush_close_unref(bus_);
}

int SessionBus::Descriptor() const {
    return connected_ ? sd_bus_get_fd(bus_) : -1;
}

short SessionBus::Events() const {
    if (!connected_) return 0;
    int e = sd_bus_get_events(bus_);
    return e < 0 ? short(0) : short(e);
}

int SessionBus::TimeoutMs() const {
    if (!connected_) return -1;
    uint64_t at = 0;
    if (sd_bus_get_timeout(bus_, &at) < 0 || at == UINT64_MAX) return -1;
    uint64_t now = MonotonicUsec();
    if (at <= now) return 0;
    uint64_t ms = (at - now + 999) / 1000;
    return ms > 60000 ? 60000 : int(ms);
}

void SessionBus::Ready(short revents) {
    (void)revents;
    if (!connected_) return;
    for (int i = 0; i < kMessagesPerWake; ++i) {
        int r = sd_bus_process(bus_, nullptr);
        if (r < 0 || !sd_bus_is_open(bus_)) {
            Close();
            return;
        }
        if (r == 0) break;
    }
}

void SessionBus::Close() {
    if (!connected_) return;
    connected_ = false;
    if (onClosed) onClosed();
}

}  // namespace zp::x11::bus
