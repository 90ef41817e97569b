// Text in our own windows.
#ifndef ZEPHINE32_PLATFORM_CORE_SERVICES_TEXT_SERVICE_H
#define ZEPHINE32_PLATFORM_CORE_SERVICES_TEXT_SERVICE_H

#include <cstdint>
#include <string_view>

#include "platform/win32.h"

namespace zp {

struct Surface;

class TextService {
  public:
    virtual ~TextService() = default;
    // face is a CP932 face name as a template gives it (empty: the system
    // font); height in pixels. The defaults are a plain cell font: 8 pixels
    // a byte, as tall as asked, drawn as outlined cells.
    virtual SIZE TextExtent(std::string_view face, int height, std::string_view cp932);
    // The user's font resolution in dots per inch, which dialog fonts are
    // sized by (and with them dialog units); 96 unless the desktop says.
    virtual int FontDpi() { return 96; }
    virtual void DrawText(Surface& target, int x, int y, const RECT& clip, std::string_view face,
                          int height, std::string_view cp932, uint32_t rgb);
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_SERVICES_TEXT_SERVICE_H
