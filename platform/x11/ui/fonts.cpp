/*
 * Measures and draws CP932 text by turning it into code points and blending cached glyph coverage
 * into a Surface. Extent and Draw take the same path: Open finds or opens the face for a family
 * and pixel height, and GlyphOf rasterises a glyph once and keeps it with that face. Both add up
 * the same rounded advances, so the measured width is where Draw's pen ends. Release empties the
 * cache, and pointers from Open or references from GlyphOf must not be used after it.
 */
#include "platform/x11/ui/fonts.h"

#include <ft2build.h>
#include <malloc.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/x11/text.h"

namespace zp::x11::ui {

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        char32_t cp = c;
        if (c >= 0x80) {
            if ((c & 0xE0) == 0xC0) {
                extra = 1;
                cp = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                extra = 2;
                cp = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                extra = 3;
                cp = c & 0x07;
            } else {
                // A stray continuation byte or an impossible lead byte; the marker makes the check
                // below fail.
                extra = SIZE_MAX;
            }
        }
        // The marker is tested first because adding i to SIZE_MAX would wrap round. The second
        // test refuses a sequence cut off by the end of the text.
        bool ok = extra != SIZE_MAX && i + extra < s.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only one byte is skipped, so good text after a broken sequence survives: E3 81 41 gives
        // U+FFFD, U+FFFD, "A".
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

int XftDpi(Display* d) {
    // Xft itself reads the same resource, with the same database calls.
    const char* value = XGetDefault(d, "Xft", "dpi");
    if (value == nullptr) return 0;
    char* end = nullptr;
    double dpi = std::strtod(value, &end);
    // Written as a negated range so that NaN, which fails every comparison, also counts as not
    // set.
    if (end == value || !(dpi >= 1 && dpi <= 1000)) return 0;
    return int(dpi + 0.5);
}

std::string FamilyFor(std::string_view cp932Face) {
    std::string utf8 = Cp932ToUtf8(cp932Face);
    std::string lower;
    // Lowers ASCII letters only; the bytes of multi-byte UTF-8 characters are all 0x80 or above
    // and pass unchanged.
    for (char c : utf8) lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    if (utf8.find("明朝") != std::string::npos || lower.find("mincho") != std::string::npos)
        return "IPAMincho";
    return "IPAGothic";
}

Fonts::Fonts(Display* d, int screen) : d_(d), screen_(screen) {
    // Xft keeps up to 16 closed fonts open, files mapped, in case they are
    // asked for again; Release means release. The user's other Xft
    // settings stay as the resources give them.
    FcPattern* defaults = FcPatternCreate();
    if (!defaults) return;
    XftDefaultSubstitute(d_, screen_, defaults);
    // The substitution above may already have put a value here, and FcPatternAdd appends to a
    // list, so the old one is deleted first.
    FcPatternDel(defaults, XFT_MAX_UNREF_FONTS);
    FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
    XftDefaultSet(d_, defaults);  // takes the pattern
}

Fonts::~Fonts() {
    // Closes fonts through d_, so the display must still be open when this object is destroyed.
    Release();
}

void Fonts::Release() {
    for (auto& [key, f] : faces_)
        if (f.font) XftFontClose(d_, f.font);
    faces_.clear();
    // A glibc call that returns free heap pages to the system; freeing alone may leave them with
    // the process.
    malloc_trim(0);
}

// Returns the cached face for this family and clamped height, or null if none could be opened. The
// pointer stays valid while other faces are added, since std::map does not move its elements.
Fonts::Face* Fonts::Open(std::string_view face, int height) {
    height = std::clamp(height, 4, 200);
    std::string family = FamilyFor(face);
    auto key = std::make_pair(family, height);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second.font ? &it->second : nullptr;
    // The entry is made before the font is opened, so a failure is remembered too: later calls
    // find the null font and return without searching again until Release.
    Face& f = faces_[key];
    // Asking for Japanese as well as the family means fontconfig still
    // finds a face that has the glyphs when the IPA faces are missing.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(height));
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(d_, screen_, pattern, &result);
    FcPatternDestroy(pattern);
    if (match) f.font = XftFontOpenPattern(d_, match);  // takes the pattern
    // XftFontOpenPattern owns the pattern only when it succeeds; after a failure it is still ours
    // to destroy.
    if (!f.font && match) FcPatternDestroy(match);
    return f.font ? &f : nullptr;
}

const Fonts::Glyph& Fonts::GlyphOf(Face& f, FT_UInt index) {
    auto it = f.glyphs.find(index);
    if (it != f.glyphs.end()) return it->second;
    // Stored before rasterising, so a glyph that fails to load stays cached as an empty one with
    // no advance and is not tried again.
    Glyph& g = f.glyphs[index];
    // Xft may unload the FreeType face when it is not locked. The pixels are copied into the cache
    // before the unlock, because the glyph slot is overwritten by the next load.
    FT_Face face = XftLockFace(f.font);
    if (!face) return g;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        g.left = face->glyph->bitmap_left;
        g.top = face->glyph->bitmap_top;
        g.width = int(b.width);
        g.rows = int(b.rows);
        // FreeType advances are in 1/64 pixel; adding 32 rounds to the nearest whole one: 650 is
        // about 10.16 and gives 10.
        g.advance = int((face->glyph->advance.x + 32) >> 6);
        g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
        for (int y = 0; y < g.rows; ++y) {
            const unsigned char* row = b.buffer + ptrdiff_t(y) * b.pitch;
            for (int x = 0; x < g.width; ++x) {
                unsigned char v = 0;
                // One bit per pixel, leftmost in the high bit: x = 10 reads byte 1 with mask 0x20.
                // Coverage is widened to 0 or 255 so that Draw needs one formula.
                if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
                else if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
                    v = row[x];
                g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = v;
            }
        }
    }
    XftUnlockFace(f.font);
    return g;
}

bool Fonts::Extent(std::string_view face, int height, std::string_view cp932, SIZE* out) {
    Face* f = Open(face, height);
    if (!f) return false;
    LONG width = 0;
    for (char32_t cp : DecodeUtf8(Cp932ToUtf8(cp932)))
        width += GlyphOf(*f, XftCharIndex(d_, f->font, FcChar32(cp))).advance;
    *out = SIZE{width, height};
    return true;
}

bool Fonts::Draw(Surface& s, int x, int y, const RECT& clip, std::string_view face, int height,
                 std::string_view cp932, uint32_t rgb) {
    Face* f = Open(face, height);
    if (!f) return false;
    // Cut to the surface as well as the caller's clip; the pixel writes below rely on this to stay
    // inside the buffer.
    RECT c{std::max<LONG>(clip.left, 0), std::max<LONG>(clip.top, 0),
           std::min<LONG>(clip.right, s.width), std::min<LONG>(clip.bottom, s.height)};
    // Centre the face's ascent and descent in the cell the layout asked for.
    int extent = f->font->ascent + f->font->descent;
    // With height 16, ascent 14 and descent 4 the extent is 18, so the text starts one pixel above
    // the cell and the baseline is y + 13.
    int baseline = y + (std::max(height, 1) - extent) / 2 + f->font->ascent;
    int pen = x;
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    for (char32_t cp : DecodeUtf8(Cp932ToUtf8(cp932))) {
        const Glyph& gl = GlyphOf(*f, XftCharIndex(d_, f->font, FcChar32(cp)));
        int gx = pen + gl.left, gy = baseline - gl.top;
        for (int yy = 0; yy < gl.rows; ++yy) {
            int py = gy + yy;
            if (py < c.top || py >= c.bottom) continue;
            for (int xx = 0; xx < gl.width; ++xx) {
                int px = gx + xx;
                if (px < c.left || px >= c.right) continue;
                uint32_t a = gl.coverage[size_t(yy) * size_t(gl.width) + size_t(xx)];
                if (a == 0) continue;
                uint32_t& d = s.pixels[size_t(py) * size_t(s.width) + size_t(px)];
                uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
                // Adding 127 rounds to nearest. Full coverage gives exactly the text colour, and
                // white over black at 128 gives 128.
                dr = (r * a + dr * (255 - a) + 127) / 255;
                dg = (g * a + dg * (255 - a) + 127) / 255;
                db = (b * a + db * (255 - a) + 127) / 255;
                d = (dr << 16) | (dg << 8) | db;
            }
        }
        pen += gl.advance;
    }
    return true;
}

}  // namespace zp::x11::ui
