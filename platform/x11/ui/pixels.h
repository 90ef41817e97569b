// Copying 0x00RRGGBB pixels (or premultiplied 0xAARRGGBB for an ARGB
// visual) to an X drawable, whatever the visual's masks and pixel size.
#ifndef ZEPHINE32_PLATFORM_X11_UI_PIXELS_H
#define ZEPHINE32_PLATFORM_X11_UI_PIXELS_H

#include <X11/Xlib.h>

#include <cstdint>

#include "platform/win32.h"

namespace zp::x11::ui {

class Blitter {
  public:
    Blitter(Display* d, Visual* visual, int depth);
    // Puts the part `r` of a width×height pixel block at the same place in
    // `target`. Parts outside the block are cut off; nothing is sent for an
    // empty part.
    void Put(Drawable target, GC gc, const uint32_t* pixels, int width, int height, RECT r) const;

  private:
    Display* d_;
    Visual* visual_;
    int depth_;
    int shift_[4] = {};  // alpha, red, green, blue: the mask's lowest bit
    int bits_[4] = {};   // the mask's width
};

}  // namespace zp::x11::ui

#endif  // ZEPHINE32_PLATFORM_X11_UI_PIXELS_H
