// The program's icon at the sizes desktops ask for: the same set goes into
// _NET_WM_ICON on our windows (panels and task switchers pick from it) and
// into the hicolor icon theme at install time, so both show one picture.
// Plain pixels only: nothing here talks to a server.
#ifndef ZEPHINE32_PLATFORM_X11_UI_ICON_SET_H
#define ZEPHINE32_PLATFORM_X11_UI_ICON_SET_H

#include <cstdint>
#include <vector>

namespace zp::x11::ui {

inline constexpr int kIconSetSizes[] = {16, 22, 24, 32, 48, 64, 128};

struct SizedIcon {
    int size = 0;
    std::vector<uint32_t> argb;  // size * size, 0xAARRGGBB, not premultiplied, top row first
};

// Resamples a picture (0xAARRGGBB, top row first) to every size of
// kIconSetSizes: whole multiples keep its pixels sharp, other sizes average
// what each pixel covers, weighting colour by alpha so transparent pixels
// lend no colour to the edge. Empty for an empty or inconsistent picture.
std::vector<SizedIcon> MakeIconSet(int width, int height, const std::vector<uint32_t>& argb);

// The same resampling to one size (`size` at least 1); empty pixels for an
// empty or inconsistent picture.
SizedIcon MakeIcon(int width, int height, const std::vector<uint32_t>& argb, int size);

// The _NET_WM_ICON layout: width, height, then the pixels, for each image,
// one 32-bit value per long as Xlib passes format-32 properties.
std::vector<long> NetWmIconData(const std::vector<SizedIcon>& set);

}  // namespace zp::x11::ui

#endif  // ZEPHINE32_PLATFORM_X11_UI_ICON_SET_H
