// The icon theme's pictures: one drawing, crisp at its own 32-pixel grid,
// drawn afresh at the larger sizes (never 32-pixel blocks grown), and the
// same shapes in the scalable icon.
#include "tools/art/icon_art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using zp::art::DrawIconPixels;
using zp::art::IconColours;

const IconColours kActive{0x00FF00};

uint32_t At(const std::vector<uint32_t>& p, int size, int x, int y) {
    return p[size_t(y) * size_t(size) + size_t(x)];
}

TEST(IconArt, ThirtyTwoIsCrispAndLargerSizesAreDrawnForTheirSize) {
    const auto base = DrawIconPixels(32, kActive);
    ASSERT_EQ(base.size(), 32u * 32u);
    for (uint32_t p : base) ASSERT_TRUE(p >> 24 == 0 || p >> 24 == 0xFF) << std::hex << p;
    // The parts where they should be: corners clear, the middle of the face
    // green, the rim lit at the upper left and shaded at the lower right.
    EXPECT_EQ(At(base, 32, 0, 0), 0u);
    EXPECT_EQ(At(base, 32, 15, 7), 0xFF00FF00u);
    EXPECT_EQ(At(base, 32, 1, 15), 0xFFFFFFFFu);
    EXPECT_EQ(At(base, 32, 30, 15), 0xFFFFFF00u);
    EXPECT_EQ(At(base, 32, 10, 11), 0xFF000000u);  // the Z's top bar

    for (int size : {48, 64, 128}) {
        SCOPED_TRACE(size);
        const auto big = DrawIconPixels(size, kActive);
        ASSERT_EQ(big.size(), size_t(size) * size_t(size));
        // Drawn at this size: the diamond's edge is smooth (pixels partly
        // covered), and pixels inside one 32-grid cell differ, which an
        // enlargement of the 32-pixel icon never has.
        int partial = 0, splitCells = 0;
        for (uint32_t p : big) partial += (p >> 24) > 0 && (p >> 24) < 0xFF;
        for (int cy = 0; cy < 32; ++cy)
            for (int cx = 0; cx < 32; ++cx) {
                int x0 = cx * size / 32, x1 = (cx + 1) * size / 32 - 1;
                int y0 = cy * size / 32, y1 = (cy + 1) * size / 32 - 1;
                if (x1 > x0 && y1 > y0 && At(big, size, x0, y0) != At(big, size, x1, y1))
                    ++splitCells;
            }
        EXPECT_GT(partial, size) << "edges are not smoothed";
        EXPECT_GT(splitCells, 32) << "looks like the 32-pixel icon enlarged";
        // The same picture: away from edges each part keeps its colour.
        EXPECT_EQ(At(big, size, 0, 0), 0u);
        EXPECT_EQ(At(big, size, size / 2, size * 7 / 32), 0xFF00FF00u);
        EXPECT_EQ(At(big, size, size * 10 / 32, size * 11 / 32 + 1), 0xFF000000u);
    }
}

TEST(IconArt, TheScalableIconHoldsTheSameShapesAndColours) {
    IconColours paused{0x008000};
    const std::string svg = zp::art::IconSvg(paused);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
    for (const char* fill : {"#FFFFFF", "#FFFF00", "#008000", "#000000"})
        EXPECT_NE(svg.find(std::string("fill=\"") + fill + "\""), std::string::npos) << fill;
    // The diamond's face has its corners where the drawing has them.
    EXPECT_NE(svg.find("points=\"3,16 16,3 29,16 16,29\""), std::string::npos) << svg;
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
