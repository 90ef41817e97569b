// zp_art: draws the program's artwork and writes it as real Windows files.
//
//   zp_art <output folder>
//
// writes active.ico and paused.ico (32x32, 16 colours, with an AND mask) and
// banner.bmp (200x100, 4 bits per pixel, uncompressed). Everything is drawn
// from the small pixel fonts and stroke letters below, so the output depends
// on nothing but this file and is the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/art/icon_art.h"

namespace {

// The standard 16-colour Windows palette, in its usual order.
enum Colour : uint8_t {
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Silver,
    Gray,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White,
};
constexpr uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

struct Canvas {
    int width;
    int height;
    std::vector<uint8_t> px;     // palette indices, top row first
    std::vector<uint8_t> clear;  // 1 where an icon is transparent

    Canvas(int w, int h, uint8_t fill) : width(w), height(h), px(w * h, fill), clear(w * h, 0) {}
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void Set(int x, int y, uint8_t c) {
        if (Inside(x, y)) px[y * width + x] = c;
    }
    uint8_t Get(int x, int y) const { return px[y * width + x]; }
    void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) Set(x, y, c);
        }
    }
};

// A one-bit picture: what a piece of lettering covers, before it is coloured.
struct Mask {
    int width;
    int height;
    std::vector<uint8_t> on;

    Mask(int w, int h) : width(w), height(h), on(w * h, 0) {}
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && on[y * width + x];
    }
    void Set(int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) on[y * width + x] = 1;
    }
    Mask Grown() const {
        Mask m(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (At(x + dx, y + dy)) m.Set(x, y);
                    }
                }
            }
        }
        return m;
    }
    void Paint(Canvas& c, uint8_t colour, int dx = 0, int dy = 0) const {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (At(x, y)) c.Set(x + dx, y + dy, colour);
            }
        }
    }
};

// ---- Pixel fonts -------------------------------------------------------------

struct Glyph {
    char ch;
    const char* rows[9];  // '#' marks a pixel; rows end at the first null
};

// 5x7 lettering with two rows of descender, for the banner's small lines.
constexpr Glyph kSmall[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
    {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "####.", "#....", "#...."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
};

const Glyph& SmallGlyph(char c) {
    for (const Glyph& g : kSmall) {
        if (g.ch == c) return g;
    }
    std::fprintf(stderr, "zp_art: no small glyph for '%c'\n", c);
    std::exit(1);
}

int SmallWidth(std::string_view text) {
    return static_cast<int>(text.size()) * 6 - 1;
}

void DrawSmall(Mask& m, int x, int y, std::string_view text) {
    for (char c : text) {
        const Glyph& g = SmallGlyph(c);
        for (int r = 0; r < 9 && g.rows[r]; ++r) {
            for (int col = 0; g.rows[r][col]; ++col) {
                if (g.rows[r][col] == '#') m.Set(x + col, y + r);
            }
        }
        x += 6;
    }
}

// ---- Script lettering --------------------------------------------------------
//
// Each letter is a few pen strokes through control points, in a box whose
// baseline is y = 16 and whose x-height is y = 8; a stroke is a smooth curve
// through its points. The pen is round, and the whole word leans.

struct Point {
    double x, y;
};

struct Stroke {
    std::vector<Point> pts;
};

struct ScriptGlyph {
    char ch;
    double advance;
    std::vector<Stroke> strokes;
};

const std::vector<ScriptGlyph>& ScriptFont() {
    static const std::vector<ScriptGlyph> font = {
        {'Z',
         13.0,
         {{{{0.5, 3.5}, {3.0, 1.5}, {6.5, 2.3}, {10.0, 1.2}, {11.5, 0.6}}},
          {{{11.0, 1.2}, {6.0, 8.0}, {1.0, 15.2}}},
          {{{1.0, 15.2}, {4.0, 14.0}, {7.5, 15.8}, {10.5, 15.2}, {12.5, 13.8}}},
          {{{3.5, 8.3}, {8.5, 7.7}}}}},
        {'e',
         8.5,
         {{{{0.8, 12.6},
            {4.5, 11.8},
            {7.0, 10.0},
            {6.3, 8.2},
            {4.0, 8.0},
            {1.5, 10.0},
            {0.8, 13.0},
            {2.2, 15.6},
            {5.0, 16.0},
            {8.0, 14.4}}}}},
        {'p',
         9.5,
         {{{{0.0, 10.0}, {1.5, 8.2}, {2.2, 8.6}}},
          {{{2.2, 8.6}, {1.8, 14.0}, {1.0, 20.5}}},
          {{{2.0, 11.0},
            {4.5, 8.3},
            {7.3, 8.6},
            {8.0, 11.5},
            {6.8, 15.0},
            {4.0, 16.2},
            {2.0, 15.0}}}}},
        {'h',
         9.5,
         {{{{0.0, 10.5}, {2.5, 6.5}, {4.0, 2.5}, {3.2, 0.8}, {2.0, 1.8}, {1.5, 6.0}, {1.2, 16.0}}},
          {{{1.4, 12.5},
            {3.5, 9.0},
            {5.8, 8.2},
            {6.8, 9.8},
            {6.3, 13.5},
            {6.8, 15.8},
            {9.0, 14.6}}}}},
        {'i',
         5.0,
         {{{{0.0, 10.0}, {1.8, 8.2}, {1.6, 12.0}, {1.4, 15.2}, {2.6, 16.0}, {4.5, 14.5}}},
          {{{2.4, 4.8}, {2.6, 4.6}}}}},
        {'n',
         9.5,
         {{{{0.0, 10.0}, {1.6, 8.2}, {1.6, 12.0}, {1.3, 16.0}}},
          {{{1.5, 12.0},
            {3.6, 8.8},
            {5.8, 8.2},
            {6.8, 9.8},
            {6.3, 13.5},
            {6.8, 15.8},
            {9.0, 14.6}}}}},
        {'3',
         10.5,
         {{{{1.0, 3.8}, {3.5, 1.2}, {7.0, 1.2}, {8.2, 3.5}, {6.8, 6.6}, {4.0, 7.8}}},
          {{{4.0, 7.8}, {7.5, 8.6}, {8.8, 11.6}, {7.2, 15.0}, {3.8, 16.0}, {0.8, 14.6}}}}},
        {'2',
         11.0,
         {{{{1.2, 4.2}, {3.8, 1.2}, {7.2, 1.4}, {8.4, 4.2}, {6.8, 8.0}, {3.5, 11.5}, {0.6, 15.6}}},
          {{{0.6, 15.6}, {3.5, 14.6}, {6.5, 15.8}, {10.0, 14.8}}}}},
    };
    return font;
}

const ScriptGlyph& ScriptGlyphFor(char c) {
    for (const ScriptGlyph& g : ScriptFont()) {
        if (g.ch == c) return g;
    }
    std::fprintf(stderr, "zp_art: no script glyph for '%c'\n", c);
    std::exit(1);
}

// Catmull-Rom curve through the points, with the ends repeated.
Point CurveAt(const std::vector<Point>& p, size_t seg, double t) {
    const Point& p0 = p[seg == 0 ? 0 : seg - 1];
    const Point& p1 = p[seg];
    const Point& p2 = p[seg + 1];
    const Point& p3 = p[std::min(seg + 2, p.size() - 1)];
    const double t2 = t * t, t3 = t2 * t;
    auto f = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                      (-a + 3 * b - 3 * c + d) * t3);
    };
    return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)};
}

struct ScriptStyle {
    double scale;  // pixels per unit
    double pen;    // pen radius in pixels
    double slant;  // x shift per pixel of height above the baseline
};

void Stamp(Mask& m, double cx, double cy, double r) {
    for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r));
         ++y) {
        for (int x = static_cast<int>(std::floor(cx - r)); x <= static_cast<int>(std::ceil(cx + r));
             ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) m.Set(x, y);
        }
    }
}

// Draws text with its baseline at `baseline`, starting at x.
void DrawScript(Mask& m, double x, double baseline, std::string_view text, const ScriptStyle& s) {
    for (char c : text) {
        const ScriptGlyph& g = ScriptGlyphFor(c);
        for (const Stroke& st : g.strokes) {
            const size_t segs = st.pts.size() - 1;
            for (size_t seg = 0; seg < segs; ++seg) {
                for (int i = 0; i <= 24; ++i) {
                    Point p = CurveAt(st.pts, seg, i / 24.0);
                    const double py = baseline + (p.y - 16.0) * s.scale;
                    const double px = x + p.x * s.scale + (baseline - py) * s.slant;
                    Stamp(m, px, py, s.pen);
                }
            }
        }
        x += g.advance * s.scale;
    }
}

// ---- Icons -------------------------------------------------------------------

// The icon is one drawing (icon_art.cpp), here sampled at each pixel's
// centre into the 16 colours an icon resource holds.
Canvas DrawIcon(uint8_t fill) {
    Canvas c(32, 32, Black);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            switch (zp::art::IconPartAt(x + 0.5, y + 0.5)) {
                case zp::art::IconPart::Clear:
                    c.clear[y * 32 + x] = 1;
                    break;
                case zp::art::IconPart::LitRim:
                    c.Set(x, y, White);
                    break;
                case zp::art::IconPart::ShadedRim:
                    c.Set(x, y, Yellow);
                    break;
                case zp::art::IconPart::Face:
                    c.Set(x, y, fill);
                    break;
                case zp::art::IconPart::Letter:
                default:
                    c.Set(x, y, Black);
                    break;
            }
        }
    }
    return c;
}

// ---- Banner ------------------------------------------------------------------

// A deterministic sequence, so the sky comes out the same every time.
struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

void Bevel(Canvas& c, int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark) {
    for (int x = x0; x <= x1; ++x) {
        c.Set(x, y0, light);
        c.Set(x, y1, dark);
    }
    for (int y = y0; y <= y1; ++y) {
        c.Set(x0, y, light);
        c.Set(x1, y, dark);
    }
    c.Set(x1, y0, dark);
    c.Set(x0, y1, dark);
}

Canvas DrawBanner() {
    const int w = 200, h = 100;
    Canvas c(w, h, Navy);

    // Frame: raised outer edge, a silver band, sunken inner edge. The
    // window shows 199x99 of the picture, so the outer dark edge is two
    // pixels deep and one of them always shows.
    c.Fill(0, 0, w - 1, h - 1, Silver);
    Bevel(c, 0, 0, w - 1, h - 1, White, Black);
    Bevel(c, 1, 1, w - 2, h - 2, White, Gray);
    Bevel(c, 4, 4, w - 5, h - 5, Gray, White);
    const int fx0 = 5, fy0 = 5, fx1 = w - 6, fy1 = h - 6;
    c.Fill(fx0, fy0, fx1, fy1, Navy);

    // The invitation sits on a raised silver plate at the bottom, like a button.
    const std::string_view invite = "Click here to setup";
    const int plateX0 = 28, plateX1 = w - 29, plateY0 = 76, plateY1 = 90;
    Mask keep(w, h);  // where no star may fall
    for (int y = plateY0 - 2; y <= plateY1 + 2; ++y) {
        for (int x = plateX0 - 2; x <= plateX1 + 2; ++x) keep.Set(x, y);
    }

    // Lettering masks first, so the stars can keep clear of them.
    ScriptStyle style{1.85, 1.3, 0.22};
    const std::string_view name = "Zephine32";
    const double baseline = 46.0;
    // Centre the ink, not the advance widths: the lean and the flourishes
    // make the two differ by several pixels.
    Mask trial(w * 2, h);
    DrawScript(trial, 0, baseline, name, style);
    int inkLeft = trial.width, inkRight = 0;
    for (int y = 0; y < trial.height; ++y) {
        for (int x = 0; x < trial.width; ++x) {
            if (trial.At(x, y)) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
        }
    }
    Mask script(w, h);
    DrawScript(script, (w - (inkRight - inkLeft + 1)) / 2.0 - inkLeft - 1, baseline, name, style);
    Mask scriptEdge = script.Grown();

    const std::string_view platform = "for Windows 95/NT";
    Mask small(w, h);
    const int smallX = (w - SmallWidth(platform)) / 2 + 12;
    DrawSmall(small, smallX, 59, platform);

    Mask around = scriptEdge.Grown().Grown();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (around.At(x, y)) keep.Set(x, y);
        }
    }
    for (int y = 57; y <= 69; ++y) {
        for (int x = smallX - 3; x <= smallX + SmallWidth(platform) + 3; ++x) keep.Set(x, y);
    }

    // Stars: a few small crosses and single sparks in bright colours.
    static const uint8_t kStarColours[] = {White, Yellow, Aqua, Fuchsia, Lime, Red, Silver};
    Lcg rng{0x5A3E1u};
    int placed = 0;
    for (int attempt = 0; attempt < 4000 && placed < 46; ++attempt) {
        const int x = fx0 + 2 + rng.Below(fx1 - fx0 - 4);
        const int y = fy0 + 2 + rng.Below(fy1 - fy0 - 4);
        const bool cross = rng.Below(3) == 0;
        const uint8_t colour = kStarColours[rng.Below(sizeof kStarColours)];
        bool clearSpot = true;
        for (int dy = -3; dy <= 3 && clearSpot; ++dy) {
            for (int dx = -3; dx <= 3 && clearSpot; ++dx) {
                if (keep.At(x + dx, y + dy) || c.Get(x + dx, y + dy) != Navy) clearSpot = false;
            }
        }
        if (!clearSpot) continue;
        c.Set(x, y, colour);
        if (cross) {
            c.Set(x - 1, y, colour);
            c.Set(x + 1, y, colour);
            c.Set(x, y - 1, colour);
            c.Set(x, y + 1, colour);
        }
        ++placed;
    }

    // The name: a black drop shadow, a teal rim, an aqua body.
    scriptEdge.Paint(c, Black, 2, 2);
    scriptEdge.Paint(c, Teal);
    script.Paint(c, Aqua);

    small.Paint(c, White);

    c.Fill(plateX0, plateY0, plateX1, plateY1, Silver);
    Bevel(c, plateX0, plateY0, plateX1, plateY1, White, Black);
    Bevel(c, plateX0 + 1, plateY0 + 1, plateX1 - 1, plateY1 - 1, Silver, Gray);
    Mask inviteMask(w, h);
    DrawSmall(inviteMask, (plateX0 + plateX1 + 1 - SmallWidth(invite)) / 2, plateY0 + 4, invite);
    inviteMask.Paint(c, Purple);
    return c;
}

// ---- Files -------------------------------------------------------------------

void Put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// BITMAPINFOHEADER and the 16-colour palette.
void PutDibHeader(std::vector<uint8_t>& b, int width, int storedHeight, uint32_t imageSize) {
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(storedHeight));
    Put16(b, 1);  // planes
    Put16(b, 4);  // bits per pixel
    Put32(b, 0);  // BI_RGB
    Put32(b, imageSize);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 16);  // colours used
    Put32(b, 0);
    for (uint32_t rgb : kPalette) {
        b.push_back(static_cast<uint8_t>(rgb));
        b.push_back(static_cast<uint8_t>(rgb >> 8));
        b.push_back(static_cast<uint8_t>(rgb >> 16));
        b.push_back(0);
    }
}

int Stride(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// Colour rows, bottom row first, two pixels to a byte.
void PutPixels(std::vector<uint8_t>& b, const Canvas& c) {
    const int stride = Stride(c.width, 4);
    for (int y = c.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < c.width; ++x) {
            // Windows expects black under the mask where an icon is clear.
            const uint8_t v = c.clear[y * c.width + x] ? 0 : c.Get(x, y);
            row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
}

std::vector<uint8_t> IconFile(const Canvas& c) {
    const int maskStride = Stride(c.width, 1);
    const uint32_t imageSize = Stride(c.width, 4) * c.height + maskStride * c.height;
    const uint32_t resourceSize = 40 + 16 * 4 + imageSize;
    std::vector<uint8_t> b;
    Put16(b, 0);
    Put16(b, 1);  // icon
    Put16(b, 1);  // one image
    b.push_back(static_cast<uint8_t>(c.width));
    b.push_back(static_cast<uint8_t>(c.height));
    b.push_back(16);  // colours
    b.push_back(0);
    Put16(b, 1);
    Put16(b, 4);
    Put32(b, resourceSize);
    Put32(b, 6 + 16);
    PutDibHeader(b, c.width, c.height * 2, imageSize);
    PutPixels(b, c);
    for (int y = c.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        for (int x = 0; x < c.width; ++x) {
            if (c.clear[y * c.width + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

std::vector<uint8_t> BitmapFile(const Canvas& c) {
    const uint32_t imageSize = Stride(c.width, 4) * c.height;
    const uint32_t offset = 14 + 40 + 16 * 4;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, offset + imageSize);
    Put32(b, 0);
    Put32(b, offset);
    PutDibHeader(b, c.width, c.height, imageSize);
    PutPixels(b, c);
    return b;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "zp_art: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: zp_art <output folder>\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = Write(dir / "active.ico", IconFile(DrawIcon(Lime)));
    ok = Write(dir / "paused.ico", IconFile(DrawIcon(Green))) && ok;
    ok = Write(dir / "banner.bmp", BitmapFile(DrawBanner())) && ok;
    return ok ? 0 : 1;
}
