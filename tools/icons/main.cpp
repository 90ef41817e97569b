// zp_icons: writes the program's active icon into an icon theme folder as
// PNG files at every size of the set our windows carry in _NET_WM_ICON.
//
//   zp_icons <theme folder>     writes <theme>/<N>x<N>/apps/zephine32.png
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/res/resources.h"
#include "platform/x11/ui/icon_set.h"
#include "res/resource.h"
#include "tools/icons/png.h"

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
        if (!zp::png::WriteFile(dir / "zephine32.png", icon.size, icon.size, icon.argb, true)) {
            std::fprintf(stderr, "zp_icons: cannot write %s\n", (dir / "zephine32.png").c_str());
            return 1;
        }
    }
    return 0;
}
