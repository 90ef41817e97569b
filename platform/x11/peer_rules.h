// Which messages a process on our platform takes from others. The
// executable names them; the platform knows no program's messages.
#ifndef ZEPHINE32_PLATFORM_X11_PEER_RULES_H
#define ZEPHINE32_PLATFORM_X11_PEER_RULES_H

#include <vector>

#include "platform/win32.h"

namespace zp::x11 {

// `msg` with (wParam & wParamMask) == wParam. A process accepts only what
// its rules name, so another client on the display cannot drive its
// internal messages (timers, commands, tray clicks).
struct PeerRule {
    UINT msg = 0;
    WPARAM wParamMask = 0;
    WPARAM wParam = 0;
};

bool AcceptedFromPeer(const std::vector<PeerRule>& rules, UINT msg, WPARAM wParam);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_PEER_RULES_H
