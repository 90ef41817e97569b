// Writes PNG files through libpng's simplified interface, which stores no
// time or text chunks: the same pixels always make the same file.
#ifndef ZEPHINE32_TOOLS_ICONS_PNG_H
#define ZEPHINE32_TOOLS_ICONS_PNG_H

#include <cstdint>
#include <string>
#include <vector>

namespace zp::png {

// `pixels` is width * height values, top row first, 0xAARRGGBB; with
// `alpha` false the top byte is ignored and the file is RGB. False when the
// picture is empty or inconsistent, or the file cannot be written.
bool WriteFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
               bool alpha);

}  // namespace zp::png

#endif  // ZEPHINE32_TOOLS_ICONS_PNG_H
