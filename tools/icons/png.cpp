/*
 * Repacks 0xAARRGGBB pixels into separate colour bytes and hands the whole picture to libpng in
 * one call.
 */
#include "tools/icons/png.h"

#include <png.h>

namespace zp::png {

bool WriteFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
               bool alpha) {
    // The product is taken in size_t, so large sides cannot overflow int.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) return false;
    const size_t channels = alpha ? 4 : 3;
    std::vector<unsigned char> bytes(pixels.size() * channels);
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint32_t p = pixels[i];
        unsigned char* out = &bytes[i * channels];
        // 0x80FF4020 becomes the bytes FF 40 20, followed by 80 when alpha is kept.
        out[0] = static_cast<unsigned char>(p >> 16);
        out[1] = static_cast<unsigned char>(p >> 8);
        out[2] = static_cast<unsigned char>(p);
        if (alpha) out[3] = static_cast<unsigned char>(p >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // A row stride of 0 means tightly packed rows.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace zp::png
