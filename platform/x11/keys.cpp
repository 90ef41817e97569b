// The key table.
#include "platform/x11/keys.h"

#include <X11/keysym.h>

#include "platform/win32.h"

namespace zp::x11 {
namespace {

struct KeyEntry {
    int vk;
    KeySyms syms;
};

constexpr KeyEntry kKeys[] = {
    {VK_CAPITAL, {XK_Caps_Lock, NoSymbol}},     {VK_SHIFT, {XK_Shift_L, XK_Shift_R}},
    {VK_CONTROL, {XK_Control_L, XK_Control_R}}, {VK_MENU, {XK_Alt_L, XK_Alt_R}},
    {VK_ESCAPE, {XK_Escape, NoSymbol}},         {VK_RETURN, {XK_Return, NoSymbol}},
    {VK_SPACE, {XK_space, NoSymbol}},           {VK_TAB, {XK_Tab, NoSymbol}},
    {VK_LWIN, {XK_Super_L, NoSymbol}},          {VK_RWIN, {XK_Super_R, NoSymbol}},
};

}  // namespace

KeySyms KeySymsOf(int vk) {
    // The table goes first, so a key with a left and a right form yields both, and KeyDown in
    // input.cpp is asked about each.
    for (const KeyEntry& k : kKeys)
        if (k.vk == vk) return k.syms;
    // Letters and digits: the keysym is the character, lower case.
    if (vk >= '0' && vk <= '9') return KeySyms{KeySym(vk), NoSymbol};
    // Virtual-key codes for letters are the capitals, so 'Q' (0x51) becomes 0x71, the keysym XK_q.
    if (vk >= 'A' && vk <= 'Z') return KeySyms{KeySym(vk - 'A' + 'a'), NoSymbol};
    // Any other key yields NoSymbol twice, which KeyDown answers as not down.
    return KeySyms{};
}

}  // namespace zp::x11
