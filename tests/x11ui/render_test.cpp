// The text of our windows: which face a template's font name reaches, the
// metrics the dialog units come from, and glyphs that are letters, not the
// boxes of a missing face (which is also what the screenshot check must
// catch).
// gtest before Xlib, whose None and Bool macros would break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "platform/x11/text.h"
#include "platform/x11/ui/fonts.h"
#include "tests/x11ui/image.h"
#include "tests/x11ui/session.h"

// fontconfig 2.14 loses a little memory parsing its configuration, which
// the text tests make it read; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace x11ui {
namespace {

using zp::x11::Utf8ToCp932;

Image ToImage(const zp::Surface& s) {
    Image img;
    img.width = s.width;
    img.height = s.height;
    img.pixels = s.pixels;
    return img;
}

bool IsDark(uint32_t p) {
    return Luminance(p) < 100;
}

}  // namespace

TEST(Text, TemplateFaceNamesReachMinchoOrGothic) {
    struct Row {
        const char* face;
        const char* family;
    } rows[] = {
        {"ＭＳ 明朝", "IPAMincho"}, {"ＭＳ Ｐ明朝", "IPAMincho"},
        {"Mincho", "IPAMincho"},    {"System", "IPAGothic"},
        {"", "IPAGothic"},          {"ＭＳ ゴシック", "IPAGothic"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(zp::x11::ui::FamilyFor(Utf8ToCp932(r.face)), r.family) << r.face;
}

TEST(Text, JapaneseDrawsAsGlyphsWithHalfWidthLatinForTheDialogUnits) {
    Session s(Desktop::Bare);
    X11UI_REQUIRE(s);
    zp::x11::ui::Fonts fonts(s.x(), DefaultScreen(s.x()));

    // The dialog manager's base unit is the average Latin letter width:
    // with these faces 8 pixels at the system font's 16, as on Windows.
    SIZE latin{};
    ASSERT_TRUE(
        fonts.Extent("", 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &latin));
    EXPECT_EQ(latin.cx, 52 * 8);
    EXPECT_EQ(latin.cy, 16);
    SIZE wide{};
    std::string title = Utf8ToCp932("対象外アプリの登録");
    ASSERT_TRUE(fonts.Extent("", 16, title, &wide));
    EXPECT_EQ(wide.cx, 9 * 16) << "full-width characters are one em each";

    zp::Surface gothic, mincho;
    gothic.Resize(200, 24, 0xC0C0C0);
    mincho.Resize(200, 24, 0xC0C0C0);
    RECT clip{0, 0, 200, 24};
    ASSERT_TRUE(fonts.Draw(gothic, 4, 4, clip, "", 16, title, 0x000000));
    ASSERT_TRUE(fonts.Draw(mincho, 4, 4, clip, Utf8ToCp932("ＭＳ 明朝"), 16, title, 0x000000));
    TextInk g = MeasureText(ToImage(gothic), Area{0, 0, 200, 24}, IsDark, 16);
    EXPECT_GE(g.glyphs, 9);
    EXPECT_EQ(g.boxes, 0);
    EXPECT_NE(gothic.pixels, mincho.pixels) << "Mincho and Gothic render alike";
    // Nothing is drawn outside the clip.
    zp::Surface clipped;
    clipped.Resize(200, 24, 0xC0C0C0);
    ASSERT_TRUE(fonts.Draw(clipped, 4, 4, RECT{0, 0, 40, 24}, "", 16, title, 0x000000));
    for (int y = 0; y < 24; ++y)
        for (int x = 40; x < 200; ++x) ASSERT_EQ(*clipped.At(x, y), 0xC0C0C0u) << x << "," << y;
}

TEST(Text, TheScreenshotCheckCountsEmptyBoxesAsSuch) {
    // What a face without Japanese (or the core's cell font) leaves: one
    // hollow cell per character.
    Image img;
    img.width = 200;
    img.height = 24;
    img.pixels.assign(200 * 24, 0xC0C0C0);
    for (int c = 0; c < 9; ++c)
        for (int y = 6; y < 19; ++y)
            for (int x = 4 + c * 16 + 1; x < 4 + c * 16 + 15; ++x)
                if (y == 6 || y == 18 || x == 4 + c * 16 + 1 || x == 4 + c * 16 + 14)
                    img.pixels[size_t(y) * 200 + size_t(x)] = 0;
    TextInk t = MeasureText(img, Area{0, 0, 200, 24}, IsDark, 16);
    EXPECT_EQ(t.glyphs, 9);
    EXPECT_EQ(t.boxes, 9);
}

}  // namespace x11ui
