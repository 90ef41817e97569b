// Encoding, decoding and delivery of the messages between our processes.
#include "platform/x11/peer.h"

#include <cstdint>

namespace zp::x11 {

// The mask drops bits before comparing: under 0xFFF0, 0xF122 matches a rule for 0xF120. A mask and
// value of 0 accept any wParam.
bool AcceptedFromPeer(const std::vector<PeerRule>& rules, UINT msg, WPARAM wParam) {
    for (const PeerRule& r : rules)
        if (r.msg == msg && (wParam & r.wParamMask) == r.wParam) return true;
    return false;
}

// Each value travels in a 32-bit slot, so only the low halves of wParam and lParam arrive.
void SendPeerMessage(Connection& c, const PeerMessage& m) {
    c.SendClientMessage(m.target, NoEventMask, m.target, c.atom[kPeerMessage],
                        {m.serial, long(m.msg), long(uint32_t(m.wParam)), long(uint32_t(m.lParam)),
                         long(m.replyTo)});
    XFlush(c.d);
}

PeerMessage DecodePeerMessage(const XClientMessageEvent& e) {
    PeerMessage m;
    m.target = e.window;
    m.serial = e.data.l[0];
    m.msg = UINT(uint32_t(e.data.l[1]));
    m.wParam = WPARAM(uint32_t(e.data.l[2]));
    // Going through int32_t restores the sign: -1 is sent as 0xFFFFFFFF and comes back as -1.
    m.lParam = LPARAM(int32_t(uint32_t(e.data.l[3])));
    m.replyTo = XWindow(e.data.l[4]);
    return m;
}

// The 64-bit result takes two slots, low half first.
void SendPeerReply(Connection& c, XWindow to, long serial, LRESULT result) {
    c.SendClientMessage(
        to, NoEventMask, to, c.atom[kPeerReply],
        {serial, long(uint32_t(uint64_t(result))), long(uint32_t(uint64_t(result) >> 32)), 0, 0});
    XFlush(c.d);
}

bool DecodePeerReply(const XClientMessageEvent& e, long serial, LRESULT* result) {
    // Serial 0 marks a posted message, which gets no reply.
    if (serial == 0 || e.data.l[0] != serial) return false;
    // The slots are signed longs; without the casts a low half of 0xFFFFFFFF could spill into the
    // high half.
    uint64_t lo = uint32_t(e.data.l[1]), hi = uint32_t(e.data.l[2]);
    *result = LRESULT(int64_t(lo | (hi << 32)));
    return true;
}

void DeliverPeerMessage(Connection& c, const std::vector<PeerRule>& rules, HWND own,
                        const PeerMessage& m) {
    bool accepted = AcceptedFromPeer(rules, m.msg, m.wParam);
    if (m.serial == 0) {
        if (accepted) PostMessageA(own, m.msg, m.wParam, m.lParam);
        return;
    }
    // A refused message is still answered, with 0, so the sender gets its reply.
    LRESULT result = accepted ? SendMessageA(own, m.msg, m.wParam, m.lParam) : 0;
    if (m.replyTo != 0) SendPeerReply(c, m.replyTo, m.serial, result);
}

}  // namespace zp::x11
