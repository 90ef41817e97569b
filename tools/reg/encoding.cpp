/*
 * Turns CP932 bytes into UTF-8 and back without losing bytes that have no faithful text form. Such
 * a byte travels as one private code point, which Utf8ToCp932 recognises and turns back into the
 * byte, while the text between escapes goes through the zp::text converters. The display form
 * writes \xNN instead and is for reading only, since the way back takes it as ordinary text.
 */
#include "tools/reg/encoding.h"

#include <cstdio>

#include "platform/registry/names.h"
#include "platform/registry/text.h"

namespace zpreg {

namespace {

// Byte b is carried as U+F700 + b, so the escapes fill U+F700 to U+F7FF: 0x81 becomes U+F781, in
// UTF-8 EF 9E 81.
constexpr char32_t kEscapeBase = 0xF700;

// Three bytes are the longest form needed, as the escapes passed in end at U+F7FF.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendEscape(std::string& out, unsigned char b, bool forDisplay) {
    if (forDisplay) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
    } else {
        AppendUtf8(out, kEscapeBase + b);
    }
}

// Decodes one UTF-8 sequence at s[i]; false when malformed.
bool NextCodePoint(std::string_view s, size_t& i, char32_t& c, size_t& len) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        c = b;
        len = 1;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        len = 3;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        len = 4;
    } else {
        return false;
    }
    // Checked before the trail bytes are read, so a sequence cut off by the end of the text is
    // malformed, not an overrun.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return false;
        c = (c << 6) | (t & 0x3F);
    }
    return true;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes, bool forDisplay) {
    std::string out;
    std::string piece, back;
    for (size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        // A lead byte that ends the input has no partner and is tried alone.
        size_t len = zp::names::IsLeadByte(b) && i + 1 < bytes.size() ? 2 : 1;
        std::string_view ch = bytes.substr(i, len);
        // Only a character that converts back to the same bytes is taken as
        // text; CP932 has duplicates that would otherwise change on import.
        if (zp::text::Cp932ToUtf8(ch, piece) && zp::text::Utf8ToCp932(piece, back) && back == ch) {
            out += piece;
            i += len;
        } else {
            AppendEscape(out, b, forDisplay);
            // Steps over one byte even when a pair was tried, so the second is judged afresh: if
            // 0x81 0x20 does not convert, 0x81 is escaped and 0x20 stays a space.
            ++i;
        }
    }
    return out;
}

bool Utf8ToCp932(std::string_view utf8, std::string& bytes) {
    bytes.clear();
    std::string piece;
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        // Nothing lies between two adjacent escapes, or before one that opens the text.
        if (end == runStart) return true;
        // Text without escapes, the usual case, is converted in place: a
        // long value is then held twice, not three times.
        if (runStart == 0 && end == utf8.size()) return zp::text::Utf8ToCp932(utf8, bytes);
        // `bytes` may already hold earlier runs and escapes, so this run is converted apart and
        // appended.
        if (!zp::text::Utf8ToCp932(utf8.substr(runStart, end - runStart), piece)) return false;
        bytes += piece;
        return true;
    };
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        size_t len = 0;
        if (!NextCodePoint(utf8, i, c, len)) return false;
        if (c >= kEscapeBase && c <= kEscapeBase + 0xFF) {
            // The text before the escape must go out first to keep the order of the bytes.
            if (!flush(i)) return false;
            bytes += char(c - kEscapeBase);
            runStart = i + len;
        }
        i += len;
    }
    return flush(utf8.size());
}

bool Utf16leToUtf8(std::string_view in, std::string& out) {
    // UTF-16 units are two bytes each, so an odd length is refused before `out` is touched.
    if (in.size() % 2) return false;
    return zp::text::Utf16leToUtf8(in, out);
}

bool Utf8ToUtf16le(std::string_view in, std::string& out) {
    return zp::text::Utf8ToUtf16le(in, out);
}

}  // namespace zpreg
