// The icons and the banner, decoded from the embedded files, and the
// decoders themselves on damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "platform/res/resources.h"
#include "platform/res/tables.h"
#include "res/resource.h"

namespace {

using zp::res::FindBitmap;
using zp::res::FindIcon;
using zp::res::Image;

// Pixels are 32-bit values with alpha in the top byte, then red, green and blue. Every colour
// constant carries full alpha, so it can be compared directly with an entry of an image's argb:
// kLime is 0xFF000000 | 0x00FF00 = 0xFF00FF00. A transparent pixel has alpha 0 and so matches none
// of them.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kBlack = kOpaque | 0x000000, kWhite = kOpaque | 0xFFFFFF;
constexpr uint32_t kYellow = kOpaque | 0xFFFF00, kLime = kOpaque | 0x00FF00;
constexpr uint32_t kGreen = kOpaque | 0x008000, kAqua = kOpaque | 0x00FFFF;
constexpr uint32_t kNavy = kOpaque | 0x000080, kPurple = kOpaque | 0x800080;

// The sixteen colours of the standard VGA palette, made opaque so that decoded pixels can be
// looked up without masking. The set is built on the first call and shared by later ones.
const std::set<uint32_t>& Palette16() {
    static const std::set<uint32_t> p = [] {
        std::set<uint32_t> s;
        for (uint32_t rgb : {0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u,
                             0x008080u, 0xC0C0C0u, 0x808080u, 0xFF0000u, 0x00FF00u, 0xFFFF00u,
                             0x0000FFu, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu}) {
            s.insert(kOpaque | rgb);
        }
        return s;
    }();
    return p;
}

// Pixels are stored row by row from the top, so (15, 1) in a 32-wide icon is entry 1 * 32 + 15 =
// 47. Nothing checks the range; callers assert the image's size first.
uint32_t At(const Image& img, int x, int y) {
    return img.argb[static_cast<size_t>(y) * img.width + x];
}

// Finds the undecoded file for a numeric id. Entries that carry a name are passed over, whatever
// their id field holds. The result points into the table's own storage, and is null when no entry
// matches.
const zp::res::detail::RawResource* Raw(std::span<const zp::res::detail::RawResource> table,
                                        int id) {
    for (const auto& r : table) {
        if (r.id == id && r.name[0] == '\0') return &r;
    }
    return nullptr;
}

TEST(Icons, AreDiamondsOnATransparentGround) {
    for (int id : {IDI_ACTIVE, IDI_PAUSED}) {
        SCOPED_TRACE(id);
        const Image* icon = FindIcon(MAKEINTRESOURCEA(id));
        ASSERT_NE(icon, nullptr);
        ASSERT_EQ(icon->width, 32);
        ASSERT_EQ(icon->height, 32);
        ASSERT_EQ(icon->argb.size(), 32u * 32u);
        // Distance from the centre (15.5, 15.5), counted as |dx| + |dy|, tells what lies inside
        // the diamond. The rim points tested below are at 0.5 + 14.5 = 15, while (4, 4) and (27,
        // 27) are at 11.5 + 11.5 = 23, so they must be transparent like the corners.
        for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {4, 4}, {27, 27}}) {
            EXPECT_EQ(At(*icon, x, y) >> 24, 0u) << x << "," << y;
        }
        // The rim: lit white on the upper left, yellow on the lower right.
        EXPECT_EQ(At(*icon, 15, 1), kWhite);
        EXPECT_EQ(At(*icon, 1, 15), kWhite);
        EXPECT_EQ(At(*icon, 16, 30), kYellow);
        EXPECT_EQ(At(*icon, 30, 16), kYellow);
        std::map<uint32_t, int> counts;
        for (uint32_t px : icon->argb) {
            // The colour under a transparent pixel is not checked. Whatever is left must be fully
            // opaque, as the icon's mask has one bit per pixel and cannot express partial alpha.
            if (px >> 24 == 0) continue;
            EXPECT_EQ(px >> 24, 0xFFu);
            EXPECT_TRUE(Palette16().count(px)) << std::hex << px;
            ++counts[px];
        }
        // Indexing the map with a colour that never occurred yields 0, so a missing colour fails
        // the comparison instead of throwing.
        EXPECT_GT(counts[kBlack], 40) << "the emblem letters";
        EXPECT_GT(counts[id == IDI_ACTIVE ? kLime : kGreen], 200) << "the fill";
    }
}

TEST(Icons, DifferOnlyInTheDiamondsFill) {
    const Image* active = FindIcon(MAKEINTRESOURCEA(IDI_ACTIVE));
    const Image* paused = FindIcon(MAKEINTRESOURCEA(IDI_PAUSED));
    ASSERT_NE(active, nullptr);
    ASSERT_NE(paused, nullptr);
    // The loop below indexes both images by the first one's size, so a mismatch has to stop the
    // test here.
    ASSERT_EQ(active->argb.size(), paused->argb.size());
    int differing = 0;
    for (size_t i = 0; i < active->argb.size(); ++i) {
        // Equal pixels are skipped, and each remaining pair must be lime against green. A
        // difference in the rim, the letters or the transparency therefore fails too.
        if (active->argb[i] == paused->argb[i]) continue;
        ++differing;
        EXPECT_EQ(active->argb[i], kLime) << i;
        EXPECT_EQ(paused->argb[i], kGreen) << i;
    }
    // Without this, two identical icons would pass, since the loop would find nothing to check.
    EXPECT_GT(differing, 200);
}

TEST(Icons, LookupsAgreeAndUnknownNamesFail) {
    const Image* active = FindIcon(MAKEINTRESOURCEA(IDI_ACTIVE));
    // "#102" is the Win32 text form of the numeric id 102. Comparing pointers, not pixels, also
    // requires both lookups to hand out the same Image object.
    EXPECT_EQ(FindIcon("#102"), active);
    // Icons and bitmaps are looked up separately: an id that exists as one kind must not be found
    // as the other.
    EXPECT_EQ(FindIcon(MAKEINTRESOURCEA(IDB_BANNER)), nullptr);
    EXPECT_EQ(FindIcon("ACTIVE"), nullptr);
    EXPECT_EQ(FindBitmap(MAKEINTRESOURCEA(IDI_ACTIVE)), nullptr);
}

TEST(Banner, IsTheSixteenColourPicture) {
    const Image* b = FindBitmap(MAKEINTRESOURCEA(IDB_BANNER));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->width, 200);
    ASSERT_EQ(b->height, 100);
    ASSERT_EQ(b->argb.size(), 200u * 100u);
    // The thresholds are loose lower bounds, not exact counts; navy, for one, must cover more than
    // 20000 / 3 = 6666 pixels.
    std::map<uint32_t, int> counts;
    for (uint32_t px : b->argb) {
        EXPECT_TRUE(Palette16().count(px)) << std::hex << px;
        ++counts[px];
    }
    // A dark-blue field with the name in cyan and the invitation in purple.
    EXPECT_GT(counts[kNavy], 200 * 100 / 3);
    EXPECT_GT(counts[kAqua], 300);
    EXPECT_GT(counts[kPurple], 60);
    // The frame is raised: lit on the top left, dark on the bottom right,
    // which also shows the rows were read the right way up.
    EXPECT_EQ(At(*b, 0, 0), kWhite);
    EXPECT_EQ(At(*b, 199, 99), kBlack);
    EXPECT_EQ(At(*b, 198, 98), kOpaque | 0x808080u);
}

TEST(Banner, FileIsFourBitsUncompressed) {
    const auto* raw = Raw(zp::res::detail::BitmapTable(), IDB_BANNER);
    ASSERT_NE(raw, nullptr);
    // 54 bytes are the 14-byte file header plus the 40-byte info header, which covers each offset
    // read below.
    ASSERT_GE(raw->size, 54u);
    // The fields are little-endian and are put together byte by byte, so neither alignment nor the
    // host's byte order matters. A width stored as C8 00 00 00 reads as 200.
    auto u16 = [&](size_t o) { return raw->data[o] | (raw->data[o + 1] << 8); };
    auto u32 = [&](size_t o) { return static_cast<uint32_t>(u16(o) | (u16(o + 2) << 16)); };
    EXPECT_EQ(u32(2), raw->size);  // bfSize
    EXPECT_EQ(u32(14 + 4), 200u);  // width
    EXPECT_EQ(u32(14 + 8), 100u);  // height, bottom-up
    EXPECT_EQ(u16(14 + 14), 4);    // bits per pixel
    EXPECT_EQ(u32(14 + 16), 0u);   // BI_RGB
}

TEST(Icons, FileHasOneSixteenColourImageWithAMask) {
    const auto* raw = Raw(zp::res::detail::IconTable(), IDI_ACTIVE);
    ASSERT_NE(raw, nullptr);
    // 22 bytes are the 6-byte icon directory header and its single 16-byte entry; the image's own
    // 40-byte header follows.
    ASSERT_GE(raw->size, 22u + 40u);
    const uint8_t* d = raw->data;
    EXPECT_EQ(d[4], 1);   // one image
    EXPECT_EQ(d[6], 32);  // width
    EXPECT_EQ(d[7], 32);  // height
    EXPECT_EQ(d[8], 16);  // colours
    EXPECT_EQ(d[12], 4);  // bits per pixel
    // 40 header + 64 palette + 32 rows of 16 colour bytes + 32 rows of 4 mask bytes.
    EXPECT_EQ(raw->size, 22u + 40 + 64 + 512 + 128);
}

// Every prefix of a real file, and a few poisoned headers, must be refused
// (or decoded) without reading past the bytes given; the sanitizer build
// turns any stray read into a failure.
TEST(Decoders, RefuseDamagedFiles) {
    // One loop serves both formats, which works because the two tables share a type and the two
    // decoders a signature.
    for (auto [table, decode] :
         {std::pair{zp::res::detail::IconTable(), &zp::res::DecodeIcon},
          std::pair{zp::res::detail::BitmapTable(), &zp::res::DecodeBitmap}}) {
        ASSERT_FALSE(table.empty());
        const auto& raw = table[0];
        // The copy is exactly as long as the file, so reading one byte too many leaves the heap
        // block and the sanitizer can see it.
        std::vector<uint8_t> bytes(raw.data, raw.data + raw.size);
        // The whole file must decode first, or the refusals below would prove nothing.
        ASSERT_TRUE(decode(bytes).has_value());
        // Lengths run from 0, an empty input, to one byte short of the file. Even the last byte
        // must therefore be needed by the decoder.
        for (size_t n = 0; n < bytes.size(); ++n) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
            EXPECT_FALSE(decode(cut).has_value()) << n << " bytes";
        }
    }

    const auto& ico = zp::res::detail::IconTable()[0];
    const auto& bmp = zp::res::detail::BitmapTable()[0];
    // One header field to overwrite. The offset counts from the start of the file, and the file's
    // length stays the same.
    struct Poison {
        const char* what;
        bool icon;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Values are little-endian: 300 is 0x012C, stored as 2C 01. Icon fields at 22 + n lie in the
    // image header, and bitmap fields at 14 + n in the info header. An icon's stored height counts
    // colour and mask rows together, so 65 cannot be halved evenly. INT_MIN is there because it
    // has no positive counterpart when negated.
    const Poison poisons[] = {
        {"icon data offset far out", true, 18, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"icon data size too big", true, 14, {0xFF, 0xFF, 0x00, 0x00}},
        {"icon odd stored height", true, 22 + 8, {65, 0, 0, 0}},
        {"icon huge width", true, 22 + 4, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"icon bits per pixel 3", true, 22 + 14, {3, 0}},
        {"icon palette of 300", true, 22 + 32, {0x2C, 0x01, 0, 0}},
        {"icon no images", true, 4, {0, 0}},
        {"bitmap pixels past the end", false, 10, {0xF0, 0xFF, 0xFF, 0x7F}},
        {"bitmap negative width", false, 14 + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"bitmap height INT_MIN", false, 14 + 8, {0, 0, 0, 0x80}},
        {"bitmap run-length compressed", false, 14 + 16, {2, 0, 0, 0}},
        {"bitmap header size huge", false, 14, {0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Poison& p : poisons) {
        SCOPED_TRACE(p.what);
        const auto& raw = p.icon ? ico : bmp;
        std::vector<uint8_t> bytes(raw.data, raw.data + raw.size);
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + p.offset);
        EXPECT_FALSE(
            (p.icon ? zp::res::DecodeIcon(bytes) : zp::res::DecodeBitmap(bytes)).has_value());
    }
}

// Files of other shapes than ours: a top-down 24-bit bitmap, and a tall
// one whose rows must be flipped.
TEST(Decoders, ReadRowsTheWayTheHeaderSays) {
    // Builds a complete 2 by 2 bitmap of 14 + 40 + 16 = 70 bytes. Only the sign of the height
    // differs between the two calls, so the stored pixels are identical.
    auto make = [](int32_t height) {
        std::vector<uint8_t> b = {'B', 'M'};
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        auto put16 = [&](uint16_t v) {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        };
        put32(14 + 40 + 16);
        put32(0);
        put32(14 + 40);
        put32(40);
        put32(2);
        // The cast keeps the two's complement bits: -2 is written as 0xFFFFFFFE, which marks the
        // rows as top-down.
        put32(static_cast<uint32_t>(height));
        put16(1);
        put16(24);
        // Six zero fields complete the 40-byte header. The first is the compression, where 0 means
        // uncompressed.
        for (int i = 0; i < 6; ++i) put32(0);
        // Two rows of two pixels (B, G, R), each row padded to 8 bytes.
        const uint8_t rows[] = {
            0,    0, 0xFF, 0,    0xFF, 0,    0, 0,   // first stored row: red, green
            0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0};  // second: blue, white
        b.insert(b.end(), std::begin(rows), std::end(rows));
        return b;
    };
    std::optional<Image> topDown = zp::res::DecodeBitmap(make(-2));
    ASSERT_TRUE(topDown.has_value());
    EXPECT_EQ(topDown->argb, (std::vector<uint32_t>{kOpaque | 0xFF0000, kOpaque | 0x00FF00,
                                                    kOpaque | 0x0000FF, kWhite}));
    // With a positive height the first stored row is the bottom one, so blue and white now come
    // first. Pixels of 24 bits hold no alpha and must come out opaque in both cases.
    std::optional<Image> bottomUp = zp::res::DecodeBitmap(make(2));
    ASSERT_TRUE(bottomUp.has_value());
    EXPECT_EQ(bottomUp->argb, (std::vector<uint32_t>{kOpaque | 0x0000FF, kWhite, kOpaque | 0xFF0000,
                                                     kOpaque | 0x00FF00}));
}

}  // namespace
