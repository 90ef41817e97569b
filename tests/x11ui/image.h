// Screenshots and the checks that tell a rendered window from a blank, cut
// off or box-lettered one.
#ifndef ZEPHINE32_TESTS_X11UI_IMAGE_H
#define ZEPHINE32_TESTS_X11UI_IMAGE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace x11ui {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool empty() const { return pixels.empty(); }
};

struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Writes an RGB PNG. False on failure.
bool SavePng(const Image& img, const std::string& path);

int Luminance(uint32_t rgb);

// What the ink of one colour class shows inside an area: glyph-sized blobs
// of connected ink, and how many of those are hollow rectangles, the shape
// of a missing glyph or of a cell font's placeholder.
struct TextInk {
    int glyphs = 0;
    int boxes = 0;
    int inkPixels = 0;
};
TextInk MeasureText(const Image& img, Area area, const std::function<bool(uint32_t)>& ink,
                    int glyphHeight);

// The program's icon in a picture: pixels of its bright green (active) and
// of its dark green (paused).
struct Greens {
    int bright = 0, dark = 0;
};
Greens CountGreens(const Image& img);

// How many different colours the area has (capped at 64).
int Colours(const Image& img, Area area);

}  // namespace x11ui

#endif  // ZEPHINE32_TESTS_X11UI_IMAGE_H
