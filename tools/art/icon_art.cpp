#include "tools/art/icon_art.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace zp::art {

namespace {

// The diamond, centred in the square; the rim is its outer band.
constexpr double kCentre = 16.0;
constexpr double kOuter = 16.0;
constexpr double kInner = 13.0;

// The letters "ZF" on a grid of unit cells, their top left cells at
// (9, 11) and (17, 11); '#' is a cell of the letter. The Z's diagonal is
// drawn as a band rather than as its cells, so it stays straight when the
// icon is drawn larger; at the 32-pixel grid it covers the same cells.
constexpr const char* kLetterZ[] = {"######", "######", "......", "......", "......",
                                    "......", "......", "######", "######"};
constexpr const char* kLetterF[] = {"######", "######", "##....", "##....", "#####.",
                                    "#####.", "##....", "##....", "##...."};
constexpr int kZLeft = 9, kFLeft = 17, kLettersTop = 11, kLetterRows = 9;
// The diagonal: between the Z's bars (rows 13 to 18), two units wide,
// falling one unit left per unit down, within the bars' width.
constexpr double kDiagTop = 13.0, kDiagBottom = 18.0, kDiagWidth = 2.0;
constexpr double kDiagCentreAtTop = 14.5;  // the band's middle where it leaves the top bar

bool InCells(const char* const* rows, int left, double x, double y) {
    int col = int(std::floor(x)) - left, row = int(std::floor(y)) - kLettersTop;
    if (row < 0 || row >= kLetterRows || col < 0 || col >= 6) return false;
    return rows[row][col] == '#';
}

bool InDiagonal(double x, double y) {
    if (y < kDiagTop || y >= kDiagBottom || x < kZLeft || x >= kZLeft + 6) return false;
    double centre = kDiagCentreAtTop - (y - kDiagTop);
    return std::fabs(x - centre) < kDiagWidth / 2;
}

uint32_t ColourOf(IconPart part, const IconColours& c) {
    switch (part) {
        case IconPart::LitRim:
            return c.litRim;
        case IconPart::ShadedRim:
            return c.shadedRim;
        case IconPart::Face:
            return c.face;
        case IconPart::Letter:
            return c.letter;
        case IconPart::Clear:
        default:
            return 0;
    }
}

std::string Hex(uint32_t rgb) {
    char b[8];
    std::snprintf(b, sizeof b, "#%06X", unsigned(rgb & 0xFFFFFF));
    return b;
}

}  // namespace

IconPart IconPartAt(double x, double y) {
    const double u = x - kCentre, v = y - kCentre;
    const double d = std::fabs(u) + std::fabs(v);
    if (d > kOuter) return IconPart::Clear;
    // Lit from the upper left: the rim's upper-left half is light, its
    // lower-right half shaded.
    if (d > kInner) return u + v < 0 ? IconPart::LitRim : IconPart::ShadedRim;
    if (InCells(kLetterZ, kZLeft, x, y) || InDiagonal(x, y) || InCells(kLetterF, kFLeft, x, y))
        return IconPart::Letter;
    return IconPart::Face;
}

std::vector<uint32_t> DrawIconPixels(int size, const IconColours& colours) {
    std::vector<uint32_t> out;
    if (size <= 0) return out;
    out.resize(size_t(size) * size_t(size));
    // At the drawing's own grid one sample per pixel keeps it crisp, as the
    // resource is; elsewhere enough samples that a unit's edge lands on one.
    const int n = size == 32 ? 1 : 16;
    const double unit = 32.0 / size;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            uint64_t covered = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    double x = (px + (sx + 0.5) / n) * unit, y = (py + (sy + 0.5) / n) * unit;
                    IconPart part = IconPartAt(x, y);
                    if (part == IconPart::Clear) continue;
                    uint32_t c = ColourOf(part, colours);
                    ++covered;
                    r += (c >> 16) & 0xFF;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                }
            if (covered == 0) continue;
            const uint64_t all = uint64_t(n) * n;
            auto mean = [&](uint64_t sum) { return uint32_t((sum + covered / 2) / covered); };
            uint32_t a = uint32_t((covered * 255 + all / 2) / all);
            out[size_t(py) * size_t(size) + size_t(px)] =
                a << 24 | mean(r) << 16 | mean(g) << 8 | mean(b);
        }
    return out;
}

std::string IconSvg(const IconColours& c) {
    auto num = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return std::string(b);
    };
    auto polygon = [&](std::initializer_list<std::pair<double, double>> pts, uint32_t rgb) {
        std::string s = "  <polygon fill=\"" + Hex(rgb) + "\" points=\"";
        bool first = true;
        for (auto [x, y] : pts) {
            if (!first) s += ' ';
            first = false;
            s += num(x) + "," + num(y);
        }
        return s + "\"/>\n";
    };
    const double k = kCentre, o = kOuter, i = kInner;
    // The rim's halves meet on the diagonal x + y = 32, which crosses the
    // outer edges half-way along.
    const double h = o / 2;
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
        "viewBox=\"0 0 32 32\">\n";
    s += polygon({{k - o, k}, {k, k - o}, {k + h, k - h}, {k - h, k + h}}, c.litRim);
    s += polygon({{k + h, k - h}, {k + o, k}, {k, k + o}, {k - h, k + h}}, c.shadedRim);
    s += polygon({{k - i, k}, {k, k - i}, {k + i, k}, {k, k + i}}, c.face);
    // Runs of cells as rectangles, a run merged with the same run in the row
    // above, so no seam shows between rows where a renderer smooths edges.
    auto cells = [&](const char* const* rows, int left) {
        struct Rect {
            int x0, x1, y0, y1;
        };
        std::vector<Rect> rects;
        for (int row = 0; row < kLetterRows; ++row)
            for (int col = 0; col < 6;) {
                if (rows[row][col] != '#') {
                    ++col;
                    continue;
                }
                int run = col;
                while (run < 6 && rows[row][run] == '#') ++run;
                Rect r{left + col, left + run, kLettersTop + row, kLettersTop + row + 1};
                bool merged = false;
                for (Rect& above : rects)
                    if (above.x0 == r.x0 && above.x1 == r.x1 && above.y1 == r.y0) {
                        above.y1 = r.y1;
                        merged = true;
                    }
                if (!merged) rects.push_back(r);
                col = run;
            }
        for (const Rect& r : rects)
            s += polygon({{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}, c.letter);
    };
    cells(kLetterZ, kZLeft);
    cells(kLetterF, kFLeft);
    // The diagonal band, cut to the bars' width as the drawing cuts it.
    const double half = kDiagWidth / 2, top = kDiagTop, bottom = kDiagBottom;
    const double right = kZLeft + 6, left = kZLeft;
    const double cTop = kDiagCentreAtTop, cBottom = cTop - (bottom - top);
    s += polygon({{cTop - half, top},
                  {right, top},
                  {right, top + (cTop + half - right)},
                  {cBottom + half, bottom},
                  {left, bottom},
                  {left, bottom - (left - (cBottom - half))}},
                 c.letter);
    return s + "</svg>\n";
}

}  // namespace zp::art
