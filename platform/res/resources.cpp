/*
 * Finds dialogs, icons and bitmaps by resource name in the tables of an installed module, and
 * decodes embedded .ico and .bmp bytes into ARGB pictures. A lookup parses the name into an id or
 * a string, then takes the first table entry that matches. The first FindIcon or FindBitmap call
 * decodes its whole table and keeps the result for the process, so InstallModule has to run before
 * it: a module installed later would be searched with pictures decoded from the earlier one. The
 * decoders read through a bounds-checking view and give nullopt on input they refuse.
 */
#include "platform/res/resources.h"

#include <cstring>
#include <string_view>

#include "platform/res/tables.h"

namespace zp::res {

namespace {

// Little-endian reads that fail instead of running off the end.
class Bytes {
  public:
    explicit Bytes(std::span<const uint8_t> b) : b_(b) {}
    size_t size() const { return b_.size(); }
    // Subtracts instead of adding, so a huge offset plus count cannot wrap round and pass. With
    // 100 bytes, offset 90 and count 10 fit, count 11 does not.
    bool Has(uint64_t offset, uint64_t count) const {
        return offset <= b_.size() && count <= b_.size() - offset;
    }
    // The readers do not check the range themselves; a Has call must already have covered the
    // bytes.
    uint8_t U8(size_t o) const { return b_[o]; }
    uint16_t U16(size_t o) const { return static_cast<uint16_t>(b_[o] | (b_[o + 1] << 8)); }
    uint32_t U32(size_t o) const {
        return static_cast<uint32_t>(b_[o]) | (static_cast<uint32_t>(b_[o + 1]) << 8) |
               (static_cast<uint32_t>(b_[o + 2]) << 16) | (static_cast<uint32_t>(b_[o + 3]) << 24);
    }

  private:
    std::span<const uint8_t> b_;
};

constexpr int kMaxSide = 4096;
constexpr uint32_t kOpaque = 0xFF000000u;

// Bytes in one stored row, padded to a multiple of four: 10 pixels at 24 bits are 240 bits, which
// take 8 whole words, or 32 bytes. The width must already be known to be positive, since the cast
// would turn a negative one into a huge number.
uint64_t Stride(int width, int bits) {
    return ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
}

// Decodes the colour part of a device-independent bitmap whose header starts
// at `header`. `rows` is the number of colour rows (half the stored height
// for an icon); `pixels` is where the rows start, or 0 for "after the
// palette", as in an icon. `bottomUp` comes from the sign of the height.
std::optional<Image> DecodeDib(const Bytes& b, size_t header, int rows, bool bottomUp,
                               uint64_t pixels) {
    if (!b.Has(header, 40)) return std::nullopt;
    const uint32_t headerSize = b.U32(header);
    const int32_t width = static_cast<int32_t>(b.U32(header + 4));
    const uint16_t planes = b.U16(header + 12);
    const uint16_t bits = b.U16(header + 14);
    const uint32_t compression = b.U32(header + 16);
    const uint32_t colorsUsed = b.U32(header + 32);
    // The palette starts after the size the header declares, which may exceed the 40 bytes checked
    // above, so the declared size has to fit as well.
    if (headerSize < 40 || !b.Has(header, headerSize)) return std::nullopt;
    // The limit on both sides keeps the products below small and bounds the picture at 4096 x 4096
    // pixels, 64 MiB.
    if (width <= 0 || width > kMaxSide || rows <= 0 || rows > kMaxSide) return std::nullopt;
    if (planes != 1 || compression != 0) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;

    std::vector<uint32_t> palette;
    const uint64_t paletteAt = static_cast<uint64_t>(header) + headerSize;
    uint64_t paletteCount = 0;
    if (bits <= 8) {
        // A count of 0 means a full palette, 256 entries at 8 bits. At 24 and 32 bits the field is
        // ignored and the palette is taken as empty.
        paletteCount = colorsUsed ? colorsUsed : (1u << bits);
        if (paletteCount > (1u << bits)) return std::nullopt;
        if (!b.Has(paletteAt, paletteCount * 4)) return std::nullopt;
        for (uint64_t i = 0; i < paletteCount; ++i) {
            size_t o = static_cast<size_t>(paletteAt + i * 4);
            // Entries are stored blue, green, red and a fourth byte that is not read; alpha is
            // forced to opaque.
            palette.push_back(kOpaque | (static_cast<uint32_t>(b.U8(o + 2)) << 16) |
                              (static_cast<uint32_t>(b.U8(o + 1)) << 8) | b.U8(o));
        }
    }
    if (pixels == 0) pixels = paletteAt + paletteCount * 4;
    const uint64_t stride = Stride(width, bits);
    // This one check covers every pixel read in the loops below.
    if (!b.Has(pixels, stride * static_cast<uint64_t>(rows))) return std::nullopt;

    Image img;
    img.width = width;
    img.height = rows;
    img.argb.assign(static_cast<size_t>(width) * rows, kOpaque);
    for (int r = 0; r < rows; ++r) {
        const size_t row = static_cast<size_t>(pixels + stride * static_cast<uint64_t>(r));
        const int y = bottomUp ? rows - 1 - r : r;
        uint32_t* out = &img.argb[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            uint32_t px = 0;
            if (bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 2 starts
                // at bit 8 and gives byte 1, shift 4; x = 3 starts at bit 12 and gives byte 1,
                // shift 0.
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                const unsigned index = (b.U8(row + bit / 8) >> shift) & ((1u << bits) - 1);
                // An index past a short palette shows black, as Windows does.
                px = index < palette.size() ? palette[index] : kOpaque;
            } else {
                // The fourth byte of a 32-bit pixel is skipped, so an icon's transparency comes
                // from its mask alone.
                const size_t o = row + static_cast<size_t>(x) * (bits / 8);
                px = kOpaque | (static_cast<uint32_t>(b.U8(o + 2)) << 16) |
                     (static_cast<uint32_t>(b.U8(o + 1)) << 8) | b.U8(o);
            }
            out[x] = px;
        }
    }
    return img;
}

// Folds only a to z. Other bytes, CP932 ones included, must be identical.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// What a resource name argument asks for: an id, or a name.
struct Wanted {
    bool byId = false;
    int id = 0;
    // Points into the caller's string, so it is good only for the duration of the lookup.
    std::string_view name;
};

std::optional<Wanted> Parse(LPCSTR name) {
    // This test comes first because an integer id is not a readable pointer. A null name also ends
    // here, as id 0.
    if (IS_INTRESOURCE(name)) {
        return Wanted{true, LOWORD(reinterpret_cast<ULONG_PTR>(name)), {}};
    }
    std::string_view s(name);
    if (!s.empty() && s[0] == '#') {
        // One to five digits, so the sum cannot overflow an int. "#104" gives 104; "#70000" passes
        // here but is refused by the range check below.
        if (s.size() < 2 || s.size() > 6) return std::nullopt;
        int id = 0;
        for (char c : s.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            id = id * 10 + (c - '0');
        }
        if (id > 0xFFFF) return std::nullopt;
        return Wanted{true, id, {}};
    }
    return Wanted{false, 0, s};
}

// An entry with a name is matched only by name and a numbered one only by id, so the id field of a
// named entry is never compared.
bool Matches(const Wanted& w, int id, std::string_view name) {
    return w.byId ? (name.empty() && id == w.id)
                  : (!name.empty() && EqualsIgnoreCase(name, w.name));
}

using Decoder = std::optional<Image> (*)(std::span<const uint8_t>);

// A failed decode still takes a slot, so index i here belongs to index i of the table; FindImage
// relies on that.
std::vector<std::optional<Image>> DecodeAll(std::span<const detail::RawResource> table,
                                            Decoder decode) {
    std::vector<std::optional<Image>> out;
    out.reserve(table.size());
    for (const detail::RawResource& r : table) out.push_back(decode({r.data, r.size}));
    return out;
}

const Image* FindImage(LPCSTR name, std::span<const detail::RawResource> table,
                       const std::vector<std::optional<Image>>& decoded) {
    std::optional<Wanted> w = Parse(name);
    if (!w) return nullptr;
    for (size_t i = 0; i < table.size(); ++i) {
        if (Matches(*w, table[i].id, table[i].name)) {
            // The first match decides, even when its picture could not be decoded. The pointer
            // leads into `decoded`, which must outlive its users; the callers keep it in a static.
            return decoded[i] ? &*decoded[i] : nullptr;
        }
    }
    return nullptr;
}

// Written once, during static initialisation, before anything looks up a
// resource; constant-initialised so that it is empty before that.
constinit detail::Module installed{nullptr, nullptr, nullptr};

std::span<const detail::RawResource> Icons() {
    return installed.icons ? installed.icons() : std::span<const detail::RawResource>{};
}

std::span<const detail::RawResource> Bitmaps() {
    return installed.bitmaps ? installed.bitmaps() : std::span<const detail::RawResource>{};
}

}  // namespace

bool detail::InstallModule(const Module& module) {
    installed = module;
    return true;
}

std::optional<Image> DecodeIcon(std::span<const uint8_t> file) {
    Bytes b(file);
    // The 6-byte icon header and the first 16-byte directory entry; further entries are not looked
    // at.
    if (!b.Has(0, 6 + 16)) return std::nullopt;
    if (b.U16(0) != 0 || b.U16(2) != 1 || b.U16(4) == 0) return std::nullopt;
    const uint32_t size = b.U32(6 + 8);
    const uint32_t offset = b.U32(6 + 12);
    if (!b.Has(offset, size) || size < 40) return std::nullopt;
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    if (std::memcmp(file.data() + offset, kPng, sizeof kPng) == 0) return std::nullopt;

    // Only the icon's own bytes may be read from here on.
    Bytes icon(file.subspan(offset, size));
    const int32_t width = static_cast<int32_t>(icon.U32(4));
    const int32_t storedHeight = static_cast<int32_t>(icon.U32(8));
    // The stored height counts the colour rows and the mask rows.
    if (storedHeight <= 0 || storedHeight % 2 != 0) return std::nullopt;
    const int rows = storedHeight / 2;
    std::optional<Image> img = DecodeDib(icon, 0, rows, true, 0);
    if (!img) return std::nullopt;

    const uint16_t bits = icon.U16(14);
    const uint32_t colorsUsed = icon.U32(32);
    // Works out again the sizes DecodeDib used, which is sound only because DecodeDib has already
    // accepted the width, depth and palette count. The mask follows the colour rows: for 32 x 32
    // at 4 bits with a 40-byte header it starts at 40 + 64 + 512 = 616.
    const uint64_t paletteCount = bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : 0;
    const uint64_t maskAt = static_cast<uint64_t>(icon.U32(0)) + paletteCount * 4 +
                            Stride(width, bits) * static_cast<uint64_t>(rows);
    const uint64_t maskStride = Stride(width, 1);
    if (!icon.Has(maskAt, maskStride * static_cast<uint64_t>(rows))) return std::nullopt;
    for (int r = 0; r < rows; ++r) {
        const size_t row = static_cast<size_t>(maskAt + maskStride * static_cast<uint64_t>(r));
        const int y = rows - 1 - r;
        for (int x = 0; x < width; ++x) {
            // A set mask bit clears alpha and leaves the colour as it was. Pixel 10 is read from
            // byte 1, shift 5.
            if ((icon.U8(row + static_cast<size_t>(x) / 8) >> (7 - x % 8)) & 1) {
                img->argb[static_cast<size_t>(y) * width + x] &= 0x00FFFFFFu;
            }
        }
    }
    return img;
}

std::optional<Image> DecodeBitmap(std::span<const uint8_t> file) {
    Bytes b(file);
    if (!b.Has(0, 14 + 40)) return std::nullopt;
    if (b.U8(0) != 'B' || b.U8(1) != 'M') return std::nullopt;
    const uint32_t pixels = b.U32(10);
    const int32_t height = static_cast<int32_t>(b.U32(14 + 8));
    // INT32_MIN has no positive counterpart, so negating it would overflow. A pixel offset of 0 is
    // refused because DecodeDib would take it to mean "after the palette".
    if (height == 0 || height == INT32_MIN || pixels == 0) return std::nullopt;
    const bool bottomUp = height > 0;
    return DecodeDib(b, 14, bottomUp ? height : -height, bottomUp, pixels);
}

const DialogTemplate* FindDialog(LPCSTR name) {
    std::optional<Wanted> w = Parse(name);
    if (!w) return nullptr;
    if (!installed.dialogs) return nullptr;
    for (const DialogTemplate& d : installed.dialogs()) {
        if (Matches(*w, d.id, d.name)) return &d;
    }
    return nullptr;
}

const Image* FindIcon(LPCSTR name) {
    static const std::vector<std::optional<Image>> decoded = DecodeAll(Icons(), DecodeIcon);
    return FindImage(name, Icons(), decoded);
}

const Image* FindBitmap(LPCSTR name) {
    static const std::vector<std::optional<Image>> decoded = DecodeAll(Bitmaps(), DecodeBitmap);
    return FindImage(name, Bitmaps(), decoded);
}

}  // namespace zp::res
