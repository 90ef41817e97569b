#include "platform/registry/text.h"

#include <iconv.h>

#include <cerrno>

namespace zp::text {

namespace {

struct Converter {
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

// Opening a converter costs far more than most conversions (an import
// makes millions), so each direction keeps one; every use starts it from
// its initial state.
bool Convert(Converter& conv, std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    if (conv.cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    // Through a small buffer, so that converting a file of many megabytes
    // costs about its output in memory, not a worst case of four times
    // the input.
    char buf[16384];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    for (bool flushing = false;;) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t rc = flushing ? iconv(conv.cd, nullptr, nullptr, &dst, &dstLeft)
                             : iconv(conv.cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, sizeof buf - dstLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (flushing) return true;
            flushing = true;
            continue;
        }
        if (errno != E2BIG) return false;
    }
}

}  // namespace

bool Cp932ToUtf8(std::string_view in, std::string& out) {
    static Converter conv("UTF-8", "CP932");
    return Convert(conv, in, out);
}
bool Utf8ToCp932(std::string_view in, std::string& out) {
    static Converter conv("CP932", "UTF-8");
    return Convert(conv, in, out);
}
bool Utf16leToUtf8(std::string_view in, std::string& out) {
    static Converter conv("UTF-8", "UTF-16LE");
    return Convert(conv, in, out);
}
bool Utf8ToUtf16le(std::string_view in, std::string& out) {
    static Converter conv("UTF-16LE", "UTF-8");
    return Convert(conv, in, out);
}

}  // namespace zp::text
