// Icon pixels, for backends that show our icons themselves (a tray icon).
#ifndef ZEPHINE32_PLATFORM_CORE_ICONS_H
#define ZEPHINE32_PLATFORM_CORE_ICONS_H

#include <cstdint>
#include <vector>

#include "platform/win32.h"

namespace zp {

// An icon as 0xAARRGGBB pixels, top row first.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};
// The pixels of an icon that LoadIconA gave out, or null for any other
// handle (a stale one, null, another kind of object).
const IconImage* FindIconImage(HICON icon);

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_ICONS_H
