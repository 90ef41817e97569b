// The user's session message bus (D-Bus, through sd-bus), as one more
// source of the backend's wait. At rest it costs nothing: the connection
// is only polled for input, and sd-bus keeps a timeout only while a reply
// is awaited.
#ifndef ZEPHINE32_PLATFORM_X11_BUS_SESSION_BUS_H
#define ZEPHINE32_PLATFORM_X11_BUS_SESSION_BUS_H

#include <functional>
#include <memory>

#include "platform/core/wait.h"

typedef struct sd_bus sd_bus;

namespace zp::x11::bus {

class SessionBus final : public WaitSource {
  public:
    // Null when the session has no bus (no address, or it refuses us): the
    // services that need it are then simply absent.
    static std::unique_ptr<SessionBus> Open();
    ~SessionBus() override;
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    sd_bus* get() const { return bus_; }
    // False once the bus has closed the connection; it is never opened again.
    bool connected() const { return connected_; }
    // Called once, from Ready, when the connection closes.
    std::function<void()> onClosed;

    int Descriptor() const override;
    short Events() const override;
    int TimeoutMs() const override;
    // Takes every message that has arrived, calling its handlers.
    void Ready(short revents) override;

  private:
    explicit SessionBus(sd_bus* bus) : bus_(bus) {}
    void Close();
    sd_bus* bus_;
    bool connected_ = true;
};

}  // namespace zp::x11::bus

#endif  // ZEPHINE32_PLATFORM_X11_BUS_SESSION_BUS_H
