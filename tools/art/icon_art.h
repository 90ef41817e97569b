// The program's icon as one drawing, in a 32-unit square: the 32 x 32
// icon resource is that drawing sampled once at each pixel's centre, the
// icon theme's other sizes are drawn from it at their own resolution, and
// the scalable icon is the same shapes written as SVG.
#ifndef ZEPHINE32_TOOLS_ART_ICON_ART_H
#define ZEPHINE32_TOOLS_ART_ICON_ART_H

#include <cstdint>
#include <string>
#include <vector>

namespace zp::art {

// What covers a point of the icon.
enum class IconPart { Clear, LitRim, ShadedRim, Face, Letter };

// The part at (x, y) in icon units, 0 to 32 across and down.
IconPart IconPartAt(double x, double y);

// The colours, 0xRRGGBB, the parts take; `face` is the active or paused green.
struct IconColours {
    uint32_t face;
    uint32_t litRim = 0xFFFFFF;
    uint32_t shadedRim = 0xFFFF00;
    uint32_t letter = 0x000000;
};

// The icon drawn at `size` pixels square, 0xAARRGGBB (not premultiplied),
// top row first: each pixel the share of the drawing it covers, so edges
// are smooth at every size rather than grown from the 32-pixel grid.
std::vector<uint32_t> DrawIconPixels(int size, const IconColours& colours);

// The same shapes as an SVG document.
std::string IconSvg(const IconColours& colours);

}  // namespace zp::art

#endif  // ZEPHINE32_TOOLS_ART_ICON_ART_H
