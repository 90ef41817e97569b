// The rules by which a process takes messages from others: a message
// passes only when a rule names it and its wParam under the rule's mask.
#include "platform/x11/peer_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(X11PeerRules, OnlyWhatARuleNamesPasses) {
    const std::vector<zp::x11::PeerRule> rules = {
        {WM_USER, 0, 0},
        {WM_SYSCOMMAND, 0xFFF0, SC_RESTORE},
    };
    struct Row {
        const char* what;
        UINT msg;
        WPARAM wParam;
        bool accepted;
    };
    const Row rows[] = {
        {"a named message, any wParam", WM_USER, 12345, true},
        {"a neighbour of it", WM_USER + 1, 0, false},
        {"the named command", WM_SYSCOMMAND, SC_RESTORE, true},
        {"the named command with the low bits a click sets", WM_SYSCOMMAND, SC_RESTORE | 0x2, true},
        {"another command of the same message", WM_SYSCOMMAND, SC_CLOSE, false},
        {"a message no rule names", WM_CLOSE, 0, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(zp::x11::AcceptedFromPeer(rules, r.msg, r.wParam), r.accepted) << r.what;
    EXPECT_FALSE(zp::x11::AcceptedFromPeer({}, WM_NULL, 0)) << "no rules: nothing passes";
}

}  // namespace
