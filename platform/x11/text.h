// Text at the X11 edge: X carries UTF-8 (and Latin-1 in the old STRING
// properties), the program CP932.
#ifndef ZEPHINE32_PLATFORM_X11_TEXT_H
#define ZEPHINE32_PLATFORM_X11_TEXT_H

#include <string>
#include <string_view>

namespace zp::x11 {

// UTF-8 to CP932. A character CP932 has no code for becomes "?", and so does
// each byte of a malformed UTF-8 sequence; never fails, never throws.
std::string Utf8ToCp932(std::string_view utf8);
// CP932 to UTF-8. A byte that does not start a valid CP932 character becomes
// "?"; never fails.
std::string Cp932ToUtf8(std::string_view cp932);
// ISO 8859-1, the encoding of an X STRING property, to UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_TEXT_H
