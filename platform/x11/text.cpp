#include "platform/x11/text.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace zp::x11 {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter OpenConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return Converter(cd);
}

// Length of the well-formed UTF-8 sequence at p, or 1 when it is malformed,
// so that a bad byte is replaced on its own and what follows it survives.
size_t Utf8SequenceLength(const char* p, size_t left) {
    unsigned char lead = static_cast<unsigned char>(p[0]);
    size_t n = 1;
    if ((lead & 0xE0) == 0xC0)
        n = 2;
    else if ((lead & 0xF0) == 0xE0)
        n = 3;
    else if ((lead & 0xF8) == 0xF0)
        n = 4;
    if (n > left) return 1;
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

// Runs `in` through the converter; where iconv refuses a character, writes
// "?" and moves on by `skip(position, bytes left)` bytes.
template <class Skip>
std::string Convert(void* cdp, std::string_view in, Skip skip) {
    std::string out;
    if (cdp == nullptr) {
        // No converter on this system: keep what is plain ASCII.
        for (unsigned char c : in) out.push_back(c < 0x80 ? char(c) : '?');
        return out;
    }
    iconv_t cd = static_cast<iconv_t>(cdp);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[256];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, size_t(dst - buf));
        if (r != size_t(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut short at the end).
        size_t n = skip(src, left);
        if (n > left) n = left;
        src += n;
        left -= n;
        out.push_back('?');
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8) {
    static const Converter cd = OpenConverter("CP932", "UTF-8");
    return Convert(cd.get(), utf8, Utf8SequenceLength);
}

std::string Cp932ToUtf8(std::string_view cp932) {
    static const Converter cd = OpenConverter("UTF-8", "CP932");
    return Convert(cd.get(), cp932, [](const char*, size_t) { return size_t(1); });
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace zp::x11
