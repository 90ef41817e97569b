// Compiled resources: the tables the resource compiler (tools/rc) generates
// from res/zephine32.rc, with the icons and the bitmap it embeds.
#ifndef ZEPHINE32_PLATFORM_RES_RESOURCES_H
#define ZEPHINE32_PLATFORM_RES_RESOURCES_H

#include <cstdint>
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
    std::string text;  // CP932; for an ICON control, empty
    int iconId = 0;    // an ICON control's icon resource
    int id = -1;
    DWORD style = 0;   // full style, including WS_CHILD | WS_VISIBLE as Windows' rc gives them
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
    std::string name;  // "SETUP"...; empty for a numbered template
    int id = 0;        // 104 for the About box; 0 for a named one
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string caption;  // CP932
    std::string font;     // CP932 face name, empty for the system font
    int pointSize = 0;
    std::vector<ControlTemplate> controls;  // template order = tab order
};

// Lookups by a resource name as the API passes it: a string, or an integer
// made with MAKEINTRESOURCEA. Names compare case-insensitively, as Windows
// does. Null when there is no such resource.
const DialogTemplate* FindDialog(LPCSTR name);
const Image* FindIcon(LPCSTR name);
const Image* FindBitmap(LPCSTR name);

}  // namespace zp::res

#endif  // ZEPHINE32_PLATFORM_RES_RESOURCES_H
