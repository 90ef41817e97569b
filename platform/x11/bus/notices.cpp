/*
 * Sends one asynchronous Notify call to the desktop's notification service and drops the notice
 * when the bus is no longer connected.
 */
#include "platform/x11/bus/notices.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

#include "platform/x11/bus/session_bus.h"

namespace zp::x11::bus {

void ShowNotice(SessionBus& bus, std::string_view summary, std::string_view body) {
    if (!bus.connected()) return;
    // The views need not end in a null byte, while the call takes C strings.
    std::string s(summary), b(body);
    // No actions, no hints; the server's own expiry.
    sd_bus_call_method_async(bus.get(), nullptr, "org.freedesktop.Notifications",
                             "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                             "Notify", nullptr, nullptr, "susssasa{sv}i", "Zephine32", uint32_t(0),
                             "zephine32", s.c_str(), b.c_str(), 0, 0, int32_t(-1));
}

}  // namespace zp::x11::bus
