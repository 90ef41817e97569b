// What the fuzz targets share: a private configuration directory for the
// process, and a reader that carves structured choices out of the input.
#ifndef ZEPHINE32_FUZZ_FUZZ_SUPPORT_H
#define ZEPHINE32_FUZZ_FUZZ_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zpfuzz {

// $XDG_CONFIG_HOME/zephine32 for this process: made (in /dev/shm when there
// is one, for speed) on first use, pointed at by XDG_CONFIG_HOME, removed at
// exit. Aborts when it cannot be made, since nothing would be tested.
const std::string& ConfigDir();

// Closes the registry store and deletes everything in ConfigDir(), so each
// input starts from an empty store and no profile files.
void ClearConfig();

// Writes bytes to path, replacing it; aborts on failure.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);

// Stops the process with a message: an oracle of a target did not hold.
[[noreturn]] void Violation(const char* what, const std::string& detail = {});

// Reads the input front to back; past the end every read gives zeros and
// empty strings, so a target never needs to check what is left.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
    bool Bool() { return Byte() & 1; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    // 0 .. n-1 (n > 0).
    uint32_t Below(uint32_t n) { return n ? Byte() % n : 0; }
    // A length-prefixed byte string of at most max bytes.
    std::string Bytes(size_t max) {
        size_t n = Byte();
        if (max > 255) n |= size_t(Byte()) << 8;
        n = std::min(n % (max + 1), size_ - std::min(pos_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    std::string Rest() {
        if (Empty()) return {};
        std::string s(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace zpfuzz

#endif  // ZEPHINE32_FUZZ_FUZZ_SUPPORT_H
