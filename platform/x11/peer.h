// Messages between processes on our platform. A process reaches another's
// window with a _ZEPHINE32_MESSAGE client message (serial, message, wParam,
// lParam, reply window); a serial of 0 is a post, any other a send, answered
// with _ZEPHINE32_REPLY carrying the serial and the 64-bit result.
#ifndef ZEPHINE32_PLATFORM_X11_PEER_H
#define ZEPHINE32_PLATFORM_X11_PEER_H

#include <vector>

#include "platform/win32.h"
#include "platform/x11/connection.h"
#include "platform/x11/peer_rules.h"

namespace zp::x11 {

// The version of the protocol, published in _ZEPHINE32_PEER on each of our
// top-level windows.
inline constexpr long kPeerProtocol = 1;

// A message as it travels, decoded.
struct PeerMessage {
    XWindow target = 0;
    long serial = 0;  // 0: posted, nothing to answer
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    XWindow replyTo = 0;
};

void SendPeerMessage(Connection& c, const PeerMessage& m);
PeerMessage DecodePeerMessage(const XClientMessageEvent& e);
void SendPeerReply(Connection& c, XWindow to, long serial, LRESULT result);
// The result a reply carries when it answers `serial`.
bool DecodePeerReply(const XClientMessageEvent& e, long serial, LRESULT* result);

// Hands a message to our window `own`: posted, or sent and answered. A
// message no rule accepts is dropped, and a send of one is answered with 0.
void DeliverPeerMessage(Connection& c, const std::vector<PeerRule>& rules, HWND own,
                        const PeerMessage& m);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_PEER_H
