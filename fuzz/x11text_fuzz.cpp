// Window titles as X delivers them (_NET_WM_NAME in UTF-8, WM_NAME in
// Latin-1), turned into the CP932 the program reads.
//
// Oracles: the conversions end on any bytes; a title of valid UTF-8 made of
// characters CP932 has comes back unchanged through CP932; Latin-1 always
// gives valid UTF-8 of two bytes at most per input byte.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/registry/text.h"
#include "platform/x11/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string cp932 = zp::x11::Utf8ToCp932(in);
    std::string back = zp::x11::Cp932ToUtf8(cp932);
    (void)zp::x11::Cp932ToUtf8(in);

    // iconv (through the registry's strict converter) says whether the input
    // is representable; then nothing may be replaced on the way.
    std::string strict, strictBack;
    if (in.find('\0') == std::string_view::npos && zp::text::Utf8ToCp932(in, strict) &&
        zp::text::Cp932ToUtf8(strict, strictBack) && strictBack == in) {
        if (cp932 != strict)
            zpfuzz::Violation("a representable title was changed", std::string(in));
        if (back != in)
            zpfuzz::Violation("a representable title did not come back", std::string(in));
    }

    std::string latin = zp::x11::Latin1ToUtf8(in);
    if (latin.size() > 2 * in.size()) zpfuzz::Violation("Latin-1 grew past two bytes a byte");
    std::string check;
    if (!latin.empty() && in.find('\0') == std::string_view::npos &&
        !zp::text::Utf8ToUtf16le(latin, check))
        zpfuzz::Violation("Latin-1 gave invalid UTF-8");
    return 0;
}
