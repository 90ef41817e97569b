// Notices for the user as desktop notifications, for a program that starts
// from a menu or with the session, where nobody reads its stderr.
#ifndef ZEPHINE32_PLATFORM_X11_BUS_NOTICES_H
#define ZEPHINE32_PLATFORM_X11_BUS_NOTICES_H

#include <string_view>

namespace zp::x11::bus {

class SessionBus;

// Asks the notification server on the bus (org.freedesktop.Notifications)
// to show `summary` and `body` (UTF-8). Never waits: the request goes out
// with the next wait, and a bus without a server answers with an error
// that is ignored.
void ShowNotice(SessionBus& bus, std::string_view summary, std::string_view body);

}  // namespace zp::x11::bus

#endif  // ZEPHINE32_PLATFORM_X11_BUS_NOTICES_H
