#include "tests/x11ui/image.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/icons/png.h"

namespace x11ui {

bool SavePng(const Image& img, const std::string& path) {
    return !img.empty() && zp::png::WriteFile(path, img.width, img.height, img.pixels, false);
}

// Weights are in thousandths and add up to 1000, so white gives 255 and pure green 255 * 587 /
// 1000 = 149.
int Luminance(uint32_t p) {
    return int((((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
}

// Right and bottom are clamped from the already clamped left and top, so an inverted area ends up
// empty instead of negative in size.
static Area Clamp(const Image& img, Area a) {
    a.left = std::clamp(a.left, 0, img.width);
    a.right = std::clamp(a.right, a.left, img.width);
    a.top = std::clamp(a.top, 0, img.height);
    a.bottom = std::clamp(a.bottom, a.top, img.height);
    return a;
}

TextInk MeasureText(const Image& img, Area area, const std::function<bool(uint32_t)>& ink,
                    int glyphHeight) {
    TextInk out;
    area = Clamp(img, area);
    int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return out;
    std::vector<int> label(size_t(w) * size_t(h), 0);
    auto isInk = [&](int x, int y) { return ink(img.At(area.left + x, area.top + y)); };
    int next = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (label[size_t(y0) * size_t(w) + size_t(x0)] || !isInk(x0, y0)) continue;
            ++next;
            int minX = x0, maxX = x0, minY = y0, maxY = y0, count = 0;
            std::vector<std::pair<int, int>> blob;
            stack.assign(1, {x0, y0});
            // Pixels are labelled when pushed, not when popped, so none enters the stack twice and
            // the counts stay exact.
            label[size_t(y0) * size_t(w) + size_t(x0)] = next;
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                blob.push_back({x, y});
                ++count;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                // Diagonal neighbours count as connected, which keeps a thin slanted stroke in one
                // blob.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        int& l = label[size_t(ny) * size_t(w) + size_t(nx)];
                        if (l || !isInk(nx, ny)) continue;
                        l = next;
                        stack.push_back({nx, ny});
                    }
            }
            out.inkPixels += count;
            int bw = maxX - minX + 1, bh = maxY - minY + 1;
            // For a glyph height of 16 this accepts 5 to 24 rows and 4 to 24 columns. Specks and
            // long lines still count in inkPixels.
            bool glyphSized = bh >= std::max(5, glyphHeight / 3) && bh <= glyphHeight * 3 / 2 &&
                              bw >= 4 && bw <= glyphHeight * 3 / 2;
            if (!glyphSized) continue;
            ++out.glyphs;
            // A hollow rectangle: each of its four sides nearly all ink (a U
            // or an O is not), its inside none.
            int top = 0, bottom = 0, left = 0, right = 0, inside = 0;
            for (auto [x, y] : blob) {
                top += y == minY;
                bottom += y == maxY;
                left += x == minX;
                right += x == maxX;
                inside += x > minX + 1 && x < maxX - 1 && y > minY + 1 && y < maxY - 1;
            }
            auto full = [](int got, int of) { return got * 100 >= of * 80; };
            // Leaves two pixels on every side for the outline. A 14x13 blob has 10 * 9 = 90 inner
            // pixels and may have one of them inked; with no inner room, none may be.
            int insideSize = std::max(0, bw - 4) * std::max(0, bh - 4);
            if (full(top, bw) && full(bottom, bw) && full(left, bh) && full(right, bh) &&
                inside * 100 <= std::max(1, insideSize * 2))
                ++out.boxes;
        }
    return out;
}

int Colours(const Image& img, Area area) {
    area = Clamp(img, area);
    std::set<uint32_t> seen;
    for (int y = area.top; y < area.bottom && seen.size() < 64; ++y)
        for (int x = area.left; x < area.right && seen.size() < 64; ++x) seen.insert(img.At(x, y));
    return int(seen.size());
}

Greens CountGreens(const Image& img) {
    Greens g;
    for (uint32_t p : img.pixels) {
        int r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r < 90 && b < 90 && gr > 200) ++g.bright;
        if (r < 60 && b < 60 && gr > 90 && gr < 170) ++g.dark;
    }
    return g;
}

}  // namespace x11ui
