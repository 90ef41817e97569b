// zp_icons: writes the program's active icon into an icon theme folder as
// PNG files at every size of the set our windows carry in _NET_WM_ICON.
//
//   zp_icons <theme folder>     writes <theme>/<N>x<N>/apps/zephine32.png
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/res/resources.h"
#include "platform/x11/ui/icon_set.h"
#include "res/resource.h"

namespace {

bool WritePng(const std::filesystem::path& path, const zp::x11::ui::SizedIcon& icon) {
    std::vector<unsigned char> rgba(icon.argb.size() * 4);
    for (size_t i = 0; i < icon.argb.size(); ++i) {
        uint32_t p = icon.argb[i];
        rgba[i * 4] = static_cast<unsigned char>(p >> 16);
        rgba[i * 4 + 1] = static_cast<unsigned char>(p >> 8);
        rgba[i * 4 + 2] = static_cast<unsigned char>(p);
        rgba[i * 4 + 3] = static_cast<unsigned char>(p >> 24);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(icon.size);
    png.height = png_uint_32(icon.size);
    png.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: zp_icons <theme folder>\n", stderr);
        return 2;
    }
    const zp::res::Image* active = zp::res::FindIcon(MAKEINTRESOURCEA(IDI_ACTIVE));
    if (!active) {
        std::fputs("zp_icons: the active icon is not among the resources\n", stderr);
        return 1;
    }
    auto set = zp::x11::ui::MakeIconSet(active->width, active->height, active->argb);
    if (set.empty()) return 1;
    for (const auto& icon : set) {
        std::string size = std::to_string(icon.size);
        std::filesystem::path dir = std::filesystem::path(argv[1]) / (size + "x" + size) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (!WritePng(dir / "zephine32.png", icon)) {
            std::fprintf(stderr, "zp_icons: cannot write %s\n", (dir / "zephine32.png").c_str());
            return 1;
        }
    }
    return 0;
}
