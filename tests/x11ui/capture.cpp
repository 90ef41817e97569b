/*
 * Reads a window's current contents back from the X server as an Image, repacking every pixel
 * through the visual's colour masks into 0x00RRGGBB; a window that cannot be read gives an empty
 * Image.
 */
#include <X11/Xutil.h>

#include "tests/x11ui/session.h"

namespace x11ui {

Image Session::Capture(::Window w) {
    Image img;
    XWindowAttributes a;
    XSync(x(), False);
    if (!XGetWindowAttributes(x(), w, &a)) return img;
    XImage* xi = XGetImage(x(), w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!xi) return img;
    // Splits a channel mask into its lowest bit's position and its width: 0xF800 gives shift 11
    // and 5 bits. The loop below widens narrow channels by shifting, so a full 31 there becomes
    // 248, not 255.
    auto shape = [](unsigned long mask, int* shift, int* bits) {
        *shift = *bits = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++*shift;
        while (mask & 1) mask >>= 1, ++*bits;
    };
    int s[3], b[3];
    shape(a.visual->red_mask, &s[0], &b[0]);
    shape(a.visual->green_mask, &s[1], &b[1]);
    shape(a.visual->blue_mask, &s[2], &b[2]);
    img.width = a.width;
    img.height = a.height;
    img.pixels.resize(size_t(a.width) * size_t(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(xi, x, y);
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                uint32_t v = uint32_t((p >> s[c]) & ((1ul << b[c]) - 1));
                v = b[c] >= 8 ? v >> (b[c] - 8) : v << (8 - b[c]);
                out = (out << 8) | v;
            }
            img.pixels[size_t(y) * size_t(a.width) + size_t(x)] = out;
        }
    XDestroyImage(xi);
    return img;
}

}  // namespace x11ui
