// The virtual keys the program asks about, as X key symbols.
#ifndef ZEPHINE32_PLATFORM_X11_KEYS_H
#define ZEPHINE32_PLATFORM_X11_KEYS_H

#include <X11/X.h>

namespace zp::x11 {

// The keys that stand for a virtual key: Shift, Control and Alt have a
// right-hand key too. NoSymbol where there is none.
struct KeySyms {
    KeySym left = NoSymbol;
    KeySym right = NoSymbol;
};

KeySyms KeySymsOf(int vk);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_KEYS_H
