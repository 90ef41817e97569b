// Conversions between the program's CP932 bytes and the UTF-8 of the
// surrounding system (file names, terminals, .reg files).
#ifndef ZEPHINE32_PLATFORM_REGISTRY_TEXT_H
#define ZEPHINE32_PLATFORM_REGISTRY_TEXT_H

#include <string>
#include <string_view>

namespace zp::text {

// Each returns false, leaving out unspecified, when the input is not valid
// in its encoding or has no counterpart in the other. Never throws. Each
// direction keeps one converter, so these belong to one thread.
bool Cp932ToUtf8(std::string_view in, std::string& out);
bool Utf8ToCp932(std::string_view in, std::string& out);
// UTF-16 little-endian, without a byte-order mark.
bool Utf16leToUtf8(std::string_view in, std::string& out);
bool Utf8ToUtf16le(std::string_view in, std::string& out);

}  // namespace zp::text

#endif  // ZEPHINE32_PLATFORM_REGISTRY_TEXT_H
