// Compiled resources: the tables the resource compiler (tools/rc) generates
// from res/zephine32.rc, with the icons and the bitmap it embeds.
#ifndef ZEPHINE32_PLATFORM_RES_RESOURCES_H
#define ZEPHINE32_PLATFORM_RES_RESOURCES_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace zp::res {

// A decoded picture, top row first, 0xAARRGGBB; alpha 0 where an icon's
// mask makes it transparent, 0xFF everywhere else.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

struct ControlTemplate {
    std::string cls;   // "Button", "Edit", "Static", "ListBox"
    std::string text;  // CP932; for an ICON control, empty (or the icon's name if it has one)
    int iconId = 0;    // an ICON control's icon resource
    int id = -1;
    DWORD style = 0;  // full style, including WS_CHILD | WS_VISIBLE as Windows' rc gives them
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
    std::string name;  // "SETUP"...; empty for a numbered template
    int id = 0;        // 104 for the About box; 0 for a named one
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string caption;               // CP932
    std::string font;                  // CP932 face name, empty for the system font
    int pointSize = 0;
    WORD language = 0;  // LANGID the script gave the template (0x0411 for Japanese)
    std::vector<ControlTemplate> controls;  // template order = tab order
};

// Lookups by a resource name as the API passes it: a string, or an integer
// made with MAKEINTRESOURCEA ("#104" also names 104). Names compare
// case-insensitively, as Windows does. Null when there is no such resource
// (and, for an image, when its embedded file cannot be decoded). What they
// return lives until the process ends.
const DialogTemplate* FindDialog(LPCSTR name);
const Image* FindIcon(LPCSTR name);
const Image* FindBitmap(LPCSTR name);

// The decoders behind FindIcon and FindBitmap, for any bytes: nullopt for
// anything they cannot read (truncated, inconsistent sizes, PNG icons,
// compressed bitmaps); they never read outside `file`.
// An icon file gives its first image; uncompressed 1, 4, 8, 24 and 32 bits
// per pixel are read.
std::optional<Image> DecodeIcon(std::span<const uint8_t> file);
// A .bmp file, bottom-up or top-down, BI_RGB at 1, 4, 8, 24 or 32 bits.
std::optional<Image> DecodeBitmap(std::span<const uint8_t> file);

}  // namespace zp::res

#endif  // ZEPHINE32_PLATFORM_RES_RESOURCES_H
