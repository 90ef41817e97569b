#include "platform/x11/ui/icon_set.h"

#include <algorithm>
#include <cstddef>

namespace zp::x11::ui {

namespace {

// Samples per output pixel along each axis: enough that every size of the
// set sees whole source pixels in whole numbers of samples.
constexpr int kSamples = 8;

SizedIcon Resample(int width, int height, const std::vector<uint32_t>& argb, int size) {
    SizedIcon out;
    out.size = size;
    out.argb.assign(std::size_t(size) * std::size_t(size), 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint64_t a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // The source pixel under the sample (its top-left corner).
                    int px = int((int64_t(x) * kSamples + sx) * width / (int64_t(size) * kSamples));
                    int py =
                        int((int64_t(y) * kSamples + sy) * height / (int64_t(size) * kSamples));
                    uint32_t p = argb[std::size_t(py) * std::size_t(width) + std::size_t(px)];
                    uint32_t pa = p >> 24;
                    a += pa;
                    r += ((p >> 16) & 0xFF) * pa;
                    g += ((p >> 8) & 0xFF) * pa;
                    b += (p & 0xFF) * pa;
                }
            // A fully transparent pixel stays 0, which also keeps the colour division from
            // dividing by zero.
            if (a == 0) continue;
            constexpr uint64_t n = uint64_t(kSamples) * kSamples;
            uint32_t oa = uint32_t((a + n / 2) / n);
            // Colour is divided by the summed alpha, not by the sample count. If half the samples
            // are opaque red and half clear, alpha becomes 128 while red stays 255.
            auto channel = [&](uint64_t c) { return uint32_t((c + a / 2) / a); };
            out.argb[std::size_t(y) * std::size_t(size) + std::size_t(x)] =
                oa << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    return out;
}

}  // namespace

std::vector<SizedIcon> MakeIconSet(int width, int height, const std::vector<uint32_t>& argb) {
    std::vector<SizedIcon> set;
    // Resample indexes the picture without further checks, so its length must match the dimensions
    // here.
    if (width <= 0 || height <= 0 || argb.size() != std::size_t(width) * std::size_t(height))
        return set;
    for (int size : kIconSetSizes) set.push_back(Resample(width, height, argb, size));
    return set;
}

SizedIcon MakeIcon(int width, int height, const std::vector<uint32_t>& argb, int size) {
    if (width <= 0 || height <= 0 || size <= 0 ||
        argb.size() != std::size_t(width) * std::size_t(height)) {
        SizedIcon empty;
        empty.size = std::max(size, 0);
        empty.argb.assign(std::size_t(empty.size) * std::size_t(empty.size), 0);
        return empty;
    }
    return Resample(width, height, argb, size);
}

std::vector<long> NetWmIconData(const std::vector<SizedIcon>& set) {
    std::vector<long> data;
    for (const SizedIcon& icon : set) {
        data.push_back(icon.size);
        data.push_back(icon.size);
        for (uint32_t p : icon.argb) data.push_back(long(p));
    }
    return data;
}

}  // namespace zp::x11::ui
