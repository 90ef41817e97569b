// zp_icons: writes the program's icon into an icon theme folder: a PNG
// file drawn for each size of the set our windows carry in _NET_WM_ICON,
// and the scalable SVG, all from the one drawing of the active icon.
//
//   zp_icons <theme folder>     writes <theme>/<N>x<N>/apps/zephine32.png
//                               and <theme>/scalable/apps/zephine32.svg
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/x11/ui/icon_set.h"
#include "tools/art/icon_art.h"
#include "tools/icons/png.h"

namespace {

// The active icon's face, the palette's bright green.
const zp::art::IconColours kActive{0x00FF00};

std::filesystem::path AppsFolder(const char* theme, const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(theme) / name / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: zp_icons <theme folder>\n", stderr);
        return 2;
    }
    for (int size : zp::x11::ui::kIconSetSizes) {
        std::string n = std::to_string(size);
        std::filesystem::path file = AppsFolder(argv[1], n + "x" + n) / "zephine32.png";
        if (!zp::png::WriteFile(file, size, size, zp::art::DrawIconPixels(size, kActive), true)) {
            std::fprintf(stderr, "zp_icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    std::filesystem::path svg = AppsFolder(argv[1], "scalable") / "zephine32.svg";
    std::ofstream out(svg, std::ios::binary | std::ios::trunc);
    out << zp::art::IconSvg(kActive);
    out.close();
    if (!out) {
        std::fprintf(stderr, "zp_icons: cannot write %s\n", svg.c_str());
        return 1;
    }
    return 0;
}
