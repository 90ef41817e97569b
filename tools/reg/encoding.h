// Text conversions of zephine32-reg. The store holds CP932 bytes; terminals
// and .reg files hold Unicode. Bytes that have no Unicode counterpart (or
// would come back as other bytes) travel as U+F700 + byte, a private-use
// code point CP932 never produces, so every stored byte string survives an
// export and an import.
#ifndef ZEPHINE32_TOOLS_REG_ENCODING_H
#define ZEPHINE32_TOOLS_REG_ENCODING_H

#include <string>
#include <string_view>

namespace zpreg {

// Never fails: bytes that do not convert become escape code points. With
// forDisplay, those bytes are shown as \xNN instead.
std::string Cp932ToUtf8(std::string_view bytes, bool forDisplay = false);

// The inverse of Cp932ToUtf8 (escape code points become their bytes).
// Returns false for invalid UTF-8 or a character CP932 cannot hold.
bool Utf8ToCp932(std::string_view utf8, std::string& bytes);

// UTF-16LE (no byte-order mark) to and from UTF-8. False on invalid input.
bool Utf16leToUtf8(std::string_view in, std::string& out);
bool Utf8ToUtf16le(std::string_view in, std::string& out);

}  // namespace zpreg

#endif  // ZEPHINE32_TOOLS_REG_ENCODING_H
