// The screenshots are written without any outside program: what SavePng
// writes reads back as the same pixels, and the same picture is the same
// file every time, so a changed screenshot in docs/ means a changed picture.
#include "tests/x11ui/image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> ReadRgb(const std::string& path, int* w, int* h) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return {};
    *w = int(png.width);
    *h = int(png.height);
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return out;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SavePng, WritesThePixelsExactlyAndTheSameFileEachTime) {
    x11ui::Image img;
    img.width = 3;
    img.height = 2;
    img.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x123456};
    char dir[] = "/tmp/zp-png-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string a = std::string(dir) + "/a.png", b = std::string(dir) + "/b.png";
    ASSERT_TRUE(x11ui::SavePng(img, a));
    ASSERT_TRUE(x11ui::SavePng(img, b));
    int w = 0, h = 0;
    EXPECT_EQ(ReadRgb(a, &w, &h), img.pixels);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(Bytes(a), Bytes(b));
    // Nothing to write, or nowhere to write it: a failure, not a stray file.
    EXPECT_FALSE(x11ui::SavePng(x11ui::Image{}, std::string(dir) + "/empty.png"));
    EXPECT_FALSE(x11ui::SavePng(img, std::string(dir) + "/missing/c.png"));
    EXPECT_NE(access((std::string(dir) + "/empty.png").c_str(), F_OK), 0);
    for (const std::string& f : {a, b}) std::remove(f.c_str());
    rmdir(dir);
}

}  // namespace
