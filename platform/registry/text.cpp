#include "platform/registry/text.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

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

bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    Converter conv(to, from);
    if (conv.cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes per input byte covers every pair used here.
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    if (iconv(conv.cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
    if (iconv(conv.cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
    out.assign(buf.data(), buf.size() - dstLeft);
    return true;
}

}  // namespace

bool Cp932ToUtf8(std::string_view in, std::string& out) {
    return Convert("UTF-8", "CP932", in, out);
}
bool Utf8ToCp932(std::string_view in, std::string& out) {
    return Convert("CP932", "UTF-8", in, out);
}
bool Utf16leToUtf8(std::string_view in, std::string& out) {
    return Convert("UTF-8", "UTF-16LE", in, out);
}
bool Utf8ToUtf16le(std::string_view in, std::string& out) {
    return Convert("UTF-16LE", "UTF-8", in, out);
}

}  // namespace zp::text
