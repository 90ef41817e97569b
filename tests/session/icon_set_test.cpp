// The icon set our windows carry and the icon theme installs.
#include "platform/x11/ui/icon_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using zp::x11::ui::MakeIconSet;
using zp::x11::ui::NetWmIconData;

constexpr uint32_t kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF, kClear = 0x00000000;

// A 32 x 32 picture whose every pixel differs, opaque.
std::vector<uint32_t> Distinct() {
    std::vector<uint32_t> p(32 * 32);
    for (int i = 0; i < 32 * 32; ++i) p[size_t(i)] = 0xFF000000u | uint32_t(i * 997);
    return p;
}

TEST(IconSet, EverySizeWholeMultiplesSharpAndTheOriginalUntouched) {
    std::vector<uint32_t> src = Distinct();
    auto set = MakeIconSet(32, 32, src);
    std::vector<int> sizes;
    for (const auto& icon : set) {
        sizes.push_back(icon.size);
        ASSERT_EQ(icon.argb.size(), size_t(icon.size) * size_t(icon.size)) << icon.size;
        if (icon.size % 32 != 0) continue;
        // 32, 64 and 128: every pixel is exactly one source pixel.
        int f = icon.size / 32;
        for (int y = 0; y < icon.size; ++y)
            for (int x = 0; x < icon.size; ++x)
                ASSERT_EQ(icon.argb[size_t(y * icon.size + x)], src[size_t((y / f) * 32 + x / f)])
                    << icon.size << " at " << x << "," << y;
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128}));
}

TEST(IconSet, SmallerSizesAverageWithoutDarkFringes) {
    // Columns 0-1 transparent black, 2-3 green, the rest white: at 16 px the
    // first pixel is all clear, the second half green half white, and the
    // edge where clear meets green stays green, only lighter in alpha.
    std::vector<uint32_t> src(32 * 32, kWhite);
    for (int y = 0; y < 32; ++y) {
        src[size_t(y * 32)] = src[size_t(y * 32 + 1)] = kClear;
        src[size_t(y * 32 + 2)] = src[size_t(y * 32 + 3)] = kGreen;
    }
    src[size_t(31 * 32 + 30)] = kClear;  // one clear pixel of a 2x2 block
    auto set = MakeIconSet(32, 32, src);
    const auto& small = set.front();
    ASSERT_EQ(small.size, 16);
    EXPECT_EQ(small.argb[0], kClear);
    EXPECT_EQ(small.argb[1], kGreen);
    EXPECT_EQ(small.argb[15 * 16 + 15], 0xBFFFFFFFu);  // three quarters opaque, still white
    // 24 px: a pixel that straddles clear and green is green, never greyed.
    const auto& mid = set[2];
    ASSERT_EQ(mid.size, 24);
    uint32_t edge = mid.argb[1];
    EXPECT_EQ(edge & 0x00FFFFFF, 0x0000FF00u) << std::hex << edge;
    EXPECT_GT(edge >> 24, 0u);
    EXPECT_LT(edge >> 24, 0xFFu);
}

TEST(IconSet, NothingFromNothingAndTheWmIconLayout) {
    EXPECT_TRUE(MakeIconSet(0, 0, {}).empty());
    EXPECT_TRUE(MakeIconSet(32, 32, std::vector<uint32_t>(31 * 32)).empty());
    auto set = MakeIconSet(32, 32, Distinct());
    std::vector<long> data = NetWmIconData(set);
    size_t at = 0;
    for (const auto& icon : set) {
        ASSERT_LT(at + 2, data.size());
        EXPECT_EQ(data[at], icon.size);
        EXPECT_EQ(data[at + 1], icon.size);
        EXPECT_EQ(uint32_t(data[at + 2]), icon.argb[0]);
        at += 2 + icon.argb.size();
    }
    EXPECT_EQ(at, data.size());
}

}  // namespace
