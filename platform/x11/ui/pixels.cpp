/*
 * Copies a rectangle of 0xAARRGGBB pixels to an X drawable in whatever layout its visual uses. The
 * constructor works out a shift and a width for each channel from the visual's masks, and Put uses
 * them to repack each pixel into a temporary XImage. Index 0 is alpha, used only at depth 32; 1 to
 * 3 are red, green and blue.
 */
#include "platform/x11/ui/pixels.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace zp::x11::ui {
namespace {

// Counts the zeros below the mask's lowest run of ones, then the run itself: 0xF800 gives shift 11
// and 5 bits.
void MaskShape(unsigned long mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    if (mask == 0) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

unsigned long Channel(uint32_t value8, int shift, int bits) {
    if (bits == 0) return 0;
    // Keeps the high bits in a narrow channel and scales up for a wide one: 255 becomes 31 in 5
    // bits and 1020 in 10.
    unsigned long v = bits >= 8 ? (value8 << (bits - 8)) : (value8 >> (8 - bits));
    return v << shift;
}

}  // namespace

Blitter::Blitter(Display* d, Visual* visual, int depth) : d_(d), visual_(visual), depth_(depth) {
    MaskShape(visual->red_mask, &shift_[1], &bits_[1]);
    MaskShape(visual->green_mask, &shift_[2], &bits_[2]);
    MaskShape(visual->blue_mask, &shift_[3], &bits_[3]);
    // An ARGB visual keeps alpha in the bits the colours leave free.
    if (depth == 32) {
        unsigned long used = visual->red_mask | visual->green_mask | visual->blue_mask;
        MaskShape(0xFFFFFFFFul & ~used, &shift_[0], &bits_[0]);
    }
}

void Blitter::Put(Drawable target, GC gc, const uint32_t* pixels, int width, int height,
                  RECT r) const {
    // Clamped to the source picture, so the row reads below stay inside it; a rectangle wholly
    // outside comes out empty and draws nothing.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, width);
    r.bottom = std::min<LONG>(r.bottom, height);
    int w = int(r.right - r.left), h = int(r.bottom - r.top);
    if (w <= 0 || h <= 0 || pixels == nullptr) return;
    // Created without data so that Xlib works out bytes_per_line, which the buffer is then sized
    // from.
    XImage* img = XCreateImage(d_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, unsigned(w),
                               unsigned(h), 32, 0);
    if (!img) return;
    std::vector<char> data(size_t(img->bytes_per_line) * size_t(h));
    img->data = data.data();
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = pixels + size_t(r.top + y) * size_t(width) + size_t(r.left);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            unsigned long v = Channel((p >> 16) & 0xFF, shift_[1], bits_[1]) |
                              Channel((p >> 8) & 0xFF, shift_[2], bits_[2]) |
                              Channel(p & 0xFF, shift_[3], bits_[3]);
            if (depth_ == 32) v |= Channel((p >> 24) & 0xFF, shift_[0], bits_[0]);
            // XPutPixel takes care of the image's byte order and bits per pixel.
            XPutPixel(img, x, y, v);
        }
    }
    XPutImage(d_, target, gc, img, 0, 0, int(r.left), int(r.top), unsigned(w), unsigned(h));
    // The buffer is ours, not Xlib's to free.
    img->data = nullptr;
    XDestroyImage(img);
}

}  // namespace zp::x11::ui
