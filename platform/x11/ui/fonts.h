// Japanese text for our own windows: faces found through fontconfig, opened
// with Xft, glyphs rasterised by FreeType straight into a Surface.
#ifndef ZEPHINE32_PLATFORM_X11_UI_FONTS_H
#define ZEPHINE32_PLATFORM_X11_UI_FONTS_H

#include <X11/Xft/Xft.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/core.h"

namespace zp::x11::ui {

// The family a template's face name stands for: the Mincho face for the
// "ＭＳ 明朝" family (and anything else that says Mincho), the Gothic face
// for "System", an empty name and everything else. `cp932` is the name as
// the template gives it.
std::string FamilyFor(std::string_view cp932Face);

class Fonts {
  public:
    Fonts(Display* d, int screen);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Width of the text's advance and the asked height (the cell height the
    // layout counts with). False when no face could be opened.
    bool Extent(std::string_view face, int height, std::string_view cp932, SIZE* out);
    // Draws with (x, y) the top-left of the text cell, blending coverage
    // into the surface inside `clip`. False when no face could be opened.
    bool Draw(Surface& s, int x, int y, const RECT& clip, std::string_view face, int height,
              std::string_view cp932, uint32_t rgb);
    // Closes every face and drops every glyph, and hands the freed memory
    // back to the system; the next text opens what it needs again.
    void Release();

  private:
    struct Glyph {
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<unsigned char> coverage;
    };
    struct Face {
        XftFont* font = nullptr;
        std::map<FT_UInt, Glyph> glyphs;
    };
    Face* Open(std::string_view face, int height);
    const Glyph& GlyphOf(Face& f, FT_UInt index);

    Display* d_;
    int screen_;
    std::map<std::pair<std::string, int>, Face> faces_;
};

// Xft.dpi from the resources the session loaded (xrdb), as applications
// size their fonts by; 0 when it is not set or not a number from 1 to 1000.
int XftDpi(Display* d);

// UTF-8 to code points; a malformed byte stands for U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace zp::x11::ui

#endif  // ZEPHINE32_PLATFORM_X11_UI_FONTS_H
