/*
 * Converts between .reg text and registry steps, in both directions. On import, raw bytes are
 * pulled in chunks, cut into lines and brought to UTF-8, then parsed into steps that go to a sink
 * as soon as they are complete; names and quoted text are turned into CP932 on the way. The header
 * line must be read first, because it decides how later lines are decoded and how hex string data
 * is understood. A value line depends on the key line before it, so the parser carries the current
 * key from line to line. On export, text is built in UTF-8 and turned into UTF-16LE one key at a
 * time, choosing for each value a form that the import reads back.
 */
#include "tools/reg/regfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/registry/names.h"
#include "tools/reg/encoding.h"

namespace zpreg {

namespace {

constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4 = "REGEDIT4";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

// Also drops '\r', so a header or entry with stray carriage returns or blanks at its end still
// compares equal to the bare text.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && zp::names::SameName(s.substr(0, prefix.size()), prefix);
}

// Returns -1 for a character that is no hex digit; HexValue also uses that to tell whether a byte
// has a second digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Import and export both ask this: for these types the bytes of a version 5 hex list are UTF-16LE,
// while the store holds CP932. The two sides must agree on the set of types, or exported data
// would come back with the wrong bytes.
bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The lines of a .reg file, as UTF-8, one at a time: only the line being
// read is held, never the whole file, so that an import of a large file
// needs memory for its longest line and not for all of it.
class LineReader {
  public:
    // Keeps a reference, so the reader function must outlive this object.
    explicit LineReader(const RegFileReader& read) : read_(read) {}

    // Works out the encoding from the byte-order mark; false (with the
    // message) for one that is not supported.
    bool Start(std::string& message) {
        // Three bytes cover the longest mark tested below. A shorter file is no error here: Fill
        // also succeeds at the end of the file, and the comparisons then just do not match.
        if (!Fill(3)) return Failed(message);
        if (buf_.compare(0, 2, "\xFF\xFE") == 0) {
            utf16_ = true;
            pos_ = 2;
        } else if (buf_.compare(0, 2, "\xFE\xFF") == 0) {
            message = "UTF-16 big-endian files are not supported; save it as UTF-16LE or UTF-8";
            return false;
        } else if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            pos_ = 3;
        }
        return true;
    }
    bool FromUtf16() const { return utf16_; }
    // From here on the lines are in the ANSI code page (REGEDIT4).
    void LinesAreCp932() { cp932_ = !utf16_; }

    // The next line without its end. False at the end of the file, or with
    // message set when it cannot be read or decoded.
    bool Next(std::string& line, std::string& message) {
        line.clear();
        // Set once the piece after the last line feed has been returned. A file that ends in a
        // line feed therefore yields one more, empty line before this returns false.
        if (ended_) return false;
        size_t unit = utf16_ ? 2 : 1;
        size_t eol;
        for (;;) {
            eol = FindEnd(unit);
            if (eol != std::string::npos || eof_) break;
            // Asks for a chunk more than is already unread, so each turn of the loop either adds
            // bytes or reaches the end of the file.
            if (!Fill(buf_.size() - pos_ + kChunk)) return Failed(message);
        }
        // A view into buf_, so it has to be decoded into line before Compact moves or replaces the
        // buffer.
        std::string_view raw(buf_);
        raw = raw.substr(pos_, (eol == std::string::npos ? buf_.size() : eol) - pos_);
        if (eol == std::string::npos) ended_ = true;
        bool ok = true;
        if (utf16_) {
            ok = Utf16leToUtf8(raw, line);
        } else if (cp932_) {
            // Decoding comes before any parsing because the second byte of a CP932 character can
            // be 0x5C, the backslash. In UTF-8 that byte is only ever a real backslash, so escapes
            // and key separators can be found byte by byte.
            line = Cp932ToUtf8(raw);
        } else {
            line.assign(raw);
        }
        // Steps over the line feed, which takes two bytes in UTF-16. With "ab\r\ncd" in UTF-8, eol
        // is 3, the line is "ab" once its '\r' is dropped, and pos_ becomes 4.
        pos_ = eol == std::string::npos ? buf_.size() : eol + unit;
        scanned_ = pos_;
        Compact();
        if (!ok) {
            message = "the file is not valid UTF-16";
            return false;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

  private:
    static constexpr size_t kChunk = 1 << 16;

    size_t FindEnd(size_t unit) {
        // Goes on where the last search stopped, so a long line that arrives in many chunks is not
        // searched again from its start. Stepping by whole units from an aligned position keeps
        // the 0x0A inside U+0A00 (bytes 00 0A) from passing as a line end, and testing the second
        // byte rules out U+010A (bytes 0A 01).
        for (size_t i = std::max(scanned_, pos_); i + unit <= buf_.size(); i += unit) {
            if (buf_[i] == '\n' && (unit == 1 || buf_[i + 1] == '\0')) return i;
        }
        // Half a UTF-16 unit may be left at the end of a chunk. With 5 unread bytes, left is 1 and
        // the next search starts at the fifth byte, once its partner has been read.
        size_t left = (buf_.size() - pos_) % unit;
        scanned_ = buf_.size() - left;
        return std::string::npos;
    }

    // Reads until at least `want` unread bytes are held, or the file ends.
    bool Fill(size_t want) {
        char chunk[kChunk];
        while (!eof_ && buf_.size() - pos_ < want) {
            long n = read_(chunk, sizeof chunk);
            if (n < 0) {
                error_ = true;
                return false;
            }
            if (n == 0) eof_ = true;
            buf_.append(chunk, size_t(n));
        }
        return true;
    }

    // Drops what has been read, and gives back the room a long line took.
    void Compact() {
        bool large = buf_.capacity() > 4 * kChunk;
        // Small leftovers stay until a whole chunk has been consumed, so short lines do not each
        // cost a copy of the buffer. A buffer grown past four chunks is dealt with at once.
        if (pos_ == 0 || (pos_ < kChunk && !large)) return;
        std::string rest = buf_.substr(pos_);
        // The swap hands the big allocation to rest, which frees it on return. A move assignment
        // of a short string could copy the characters and keep the large capacity.
        if (large)
            buf_.swap(rest);
        else
            buf_ = std::move(rest);
        // Relies on scanned_ being at least pos_; Next sets them equal just before calling this.
        scanned_ -= pos_;
        pos_ = 0;
    }

    bool Failed(std::string& message) {
        message = "the file cannot be read";
        return false;
    }

    // Bytes before pos_ are consumed, and those from pos_ up to scanned_ are known to hold no line
    // end. Both are offsets into buf_ and have to move together when its front is dropped.
    const RegFileReader& read_;
    std::string buf_;
    size_t pos_ = 0;
    size_t scanned_ = 0;
    bool eof_ = false;
    bool ended_ = false;
    bool error_ = false;
    bool utf16_ = false;
    bool cp932_ = false;
};

class Parser {
  public:
    // Holds references to lines and sink, which must outlive the parser. The header line must
    // already have been taken from lines.
    Parser(LineReader& lines, bool unicode, const RegOpSink& sink)
        : lines_(lines), unicode_(unicode), sink_(sink) {}

    bool Run(ParseError& error) {
        // Line 1 is the header, checked by the caller.
        std::string raw;
        while (NextLine(raw)) {
            // A view into raw, which stays unchanged while the line is handled; HexValue reads
            // continuation lines into a string of its own.
            std::string_view line = TrimRight(TrimLeft(raw));
            if (line.empty() || line.front() == ';') continue;
            bool ok = line.front() == '[' ? KeyLine(line)
                      : (line.front() == '"' || line.front() == '@')
                          ? ValueLine(line)
                          : Fail("expected a [key], a value or a comment");
            if (!ok) {
                error = error_;
                return false;
            }
            // Looked at after the line has succeeded, since Emit only records the sink's refusal.
            // The empty message is what tells a stop from a parse error.
            if (stopped_) {
                error = ParseError{LineNumber(), ""};
                return false;
            }
        }
        // NextLine returns false both at the end of the file and on a read or decoding error; only
        // readError_ tells them apart.
        if (!readError_.empty()) {
            error = ParseError{LineNumber(), readError_};
            return false;
        }
        return true;
    }

  private:
    int LineNumber() const { return line_; }

    bool NextLine(std::string& line) {
        if (!readError_.empty()) return false;
        std::string message;
        bool got = lines_.Next(line, message);
        if (got || !message.empty()) ++line_;
        if (!message.empty()) readError_ = message;
        return got;
    }

    bool Fail(std::string message) {
        error_ = ParseError{LineNumber(), std::move(message)};
        return false;
    }

    // Text of the file (UTF-8) to store bytes.
    bool ToStore(std::string_view text, std::string& bytes, const char* what) {
        if (Utf8ToCp932(text, bytes)) return true;
        return Fail(std::string(what) + " holds a character that CP932 cannot represent");
    }

    bool KeyLine(std::string_view line) {
        if (line.back() != ']') return Fail("a key line must end with ']'");
        std::string_view inner = line.substr(1, line.size() - 2);
        bool remove = !inner.empty() && inner.front() == '-';
        if (remove) inner.remove_prefix(1);
        // For [-HKCU\Foo] the minus is gone by now: slash is 4, root is "HKCU" and the rest is
        // "Foo". Without a backslash the whole text is the root and path stays empty.
        size_t slash = inner.find('\\');
        std::string_view root = inner.substr(0, slash);
        if (!zp::names::SameName(root, "HKEY_CURRENT_USER") && !zp::names::SameName(root, "HKCU"))
            return Fail("only keys below HKEY_CURRENT_USER can be imported");
        std::string path;
        if (slash != std::string_view::npos) {
            if (!ToStore(inner.substr(slash + 1), path, "the key name")) return false;
        }
        // The store takes names as C strings: a NUL would cut the name short.
        if (path.find('\0') != std::string::npos) return Fail("the key name holds a NUL");
        std::vector<std::string> parts;
        if (!zp::names::SplitPath(path, parts)) return Fail("the key name has an empty part");
        // Measured after the conversion to CP932, so a two-byte character counts as two towards
        // the limit.
        for (const std::string& part : parts)
            if (part.size() > 255) return Fail("a part of the key name is longer than 255 bytes");
        if (parts.size() > zp::reg::kMaxKeyDepth)
            return Fail("the key lies " + std::to_string(parts.size()) +
                        " levels below HKEY_CURRENT_USER; keys go at most " +
                        std::to_string(zp::reg::kMaxKeyDepth) + " levels deep");
        // Stored without a trailing backslash, so later steps compare equal.
        path.clear();
        for (const std::string& part : parts) path += (path.empty() ? "" : "\\") + part;
        if (remove && parts.empty()) return Fail("HKEY_CURRENT_USER itself cannot be deleted");
        RegOp op;
        op.kind = remove ? RegOp::DeleteKey : RegOp::CreateKey;
        op.key = path;
        op.line = LineNumber();
        // A deleted key cannot take values, so a value line right after [-...] is refused until
        // another key line opens one.
        haveKey_ = !remove;
        key_ = path;
        Emit(op);
        return true;
    }

    // A quoted string at s[0], with \\ and \" escapes. Leaves s after it.
    bool QuotedString(std::string_view& s, std::string& text) {
        text.clear();
        // An unescaped text is never longer than its quoted form, so the string does not regrow
        // while it is filled.
        text.reserve(s.size());
        for (size_t i = 1; i < s.size(); ++i) {
            char c = s[i];
            if (c == '"') {
                s.remove_prefix(i + 1);
                return true;
            }
            if (c == '\\') {
                if (i + 1 >= s.size()) break;
                char next = s[++i];
                if (next != '\\' && next != '"')
                    return Fail(std::string("unknown escape \\") + next + " in a quoted string");
                text += next;
                continue;
            }
            text += c;
        }
        return Fail("a quoted string has no closing quote");
    }

    bool ValueLine(std::string_view line) {
        if (!haveKey_) return Fail("a value must follow a [key] line");
        RegOp op;
        op.key = key_;
        // Taken before HexValue can read further lines, so a value spread over several lines
        // carries the number of its first.
        op.line = LineNumber();
        std::string_view rest = line;
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else {
            std::string name;
            if (!QuotedString(rest, name)) return false;
            if (!ToStore(name, op.name, "the value name")) return false;
            if (op.name.find('\0') != std::string::npos) return Fail("the value name holds a NUL");
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != '=') return Fail("expected '=' after the value name");
        rest = TrimLeft(rest.substr(1));
        // Only a bare minus deletes the value; "-" in quotes is a string. The exact comparison
        // works because Run has already trimmed the end of the line.
        if (rest == "-") {
            op.kind = RegOp::DeleteValue;
        } else if (!rest.empty() && rest.front() == '"') {
            std::string text;
            if (!QuotedString(rest, text)) return false;
            if (!TrimLeft(rest).empty()) return Fail("unexpected text after the closing quote");
            // ASCII is the same in CP932: a long text is then held no more
            // than twice, in its line and as the value.
            if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
                op.data = std::move(text);
            } else {
                if (!ToStore(text, op.data, "the string")) return false;
                std::string().swap(text);
            }
            // The text form leaves out the terminating NUL that is stored with a REG_SZ, so ""
            // becomes one zero byte. QuotedFormFits checks for the same terminator on export.
            op.data.push_back('\0');
            op.kind = RegOp::SetValue;
            op.type = REG_SZ;
        } else if (StartsWithNoCase(rest, "dword:")) {
            std::string_view digits = rest.substr(6);
            if (digits.empty() || digits.size() > 8) return Fail("dword: needs 1 to 8 hex digits");
            uint32_t v = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0) return Fail("dword: needs 1 to 8 hex digits");
                // At most 8 digits of 4 bits each, so nothing is shifted out of the 32-bit value.
                v = v << 4 | uint32_t(d);
            }
            // Lowest byte first: dword:1f is stored as 1F 00 00 00.
            for (int i = 0; i < 4; ++i) op.data.push_back(char((v >> (8 * i)) & 0xFF));
            op.kind = RegOp::SetValue;
            op.type = REG_DWORD;
        } else if (StartsWithNoCase(rest, "hex")) {
            if (!HexValue(rest.substr(3), op)) return false;
        } else {
            return Fail("unknown kind of value data");
        }
        Emit(op);
        return true;
    }

    // Does not report the stop to its caller; Run sees stopped_ once the current line is done.
    void Emit(const RegOp& op) {
        if (!sink_(op)) stopped_ = true;
    }

    bool HexValue(std::string_view rest, RegOp& op) {
        op.kind = RegOp::SetValue;
        op.type = REG_BINARY;
        if (!rest.empty() && rest.front() == '(') {
            size_t close = rest.find(')');
            // close is the index of ')' with '(' at 0, so 2 to 9 means 1 to 8 digits. In hex(7) it
            // is 2, and the type becomes 7.
            if (close == std::string_view::npos || close == 1 || close > 9)
                return Fail("hex(...) needs a type of 1 to 8 hex digits");
            uint32_t type = 0;
            for (char c : rest.substr(1, close - 1)) {
                int d = HexDigit(c);
                if (d < 0) return Fail("hex(...) needs a type of 1 to 8 hex digits");
                type = type << 4 | uint32_t(d);
            }
            op.type = type;
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':') return Fail("expected ':' after hex");
        rest.remove_prefix(1);
        std::string bytes;
        std::string continued;
        // Takes one byte per turn, or moves on to a continuation line. An empty list gives empty
        // data, and a comma after the last byte is accepted.
        for (;;) {
            rest = TrimLeft(rest);
            if (rest.empty()) break;
            if (rest == "\\") {
                // The list goes on on the next line.
                int at = line_;
                // rest may point into continued, which is overwritten here, so it must be set
                // again before its next use. A blank line counts as a broken-off list, like the
                // end of the file.
                if (!NextLine(continued) || TrimRight(TrimLeft(continued)).empty()) {
                    if (!readError_.empty()) return Fail(readError_);
                    // Said at the line that promised more.
                    line_ = at;
                    return Fail("the hex list is continued, but the file ends inside it");
                }
                rest = TrimRight(continued);
                continue;
            }
            int hi = HexDigit(rest.front());
            if (hi < 0) return Fail("expected a hex byte");
            rest.remove_prefix(1);
            int value = hi;
            // A single digit makes a whole byte, so "1,a" gives 01 0A; "1f" gives 1 * 16 + 15 =
            // 31.
            if (!rest.empty() && HexDigit(rest.front()) >= 0) {
                value = hi * 16 + HexDigit(rest.front());
                rest.remove_prefix(1);
            }
            bytes.push_back(char(value));
            rest = TrimLeft(rest);
            if (rest.empty()) break;
            if (rest.front() == ',') {
                rest.remove_prefix(1);
                continue;
            }
            // A lone backslash may follow a byte without a comma; the top of the loop then fetches
            // the next line.
            if (rest != "\\") return Fail("expected ',' between hex bytes");
        }
        // REGEDIT4 files skip this, and their bytes are stored as listed. Here the data passes
        // through UTF-8 into CP932, so hex(1):41,00,00,00 is stored as 41 00.
        if (unicode_ && IsStringType(op.type)) {
            // Version 5 files hold these types as UTF-16LE.
            std::string utf8;
            if (!Utf16leToUtf8(bytes, utf8)) return Fail("the hex string data is not valid UTF-16");
            return ToStore(utf8, op.data, "the string");
        }
        op.data = std::move(bytes);
        return true;
    }

    LineReader& lines_;
    int line_ = 1;
    std::string readError_;
    bool unicode_;
    const RegOpSink& sink_;
    bool stopped_ = false;
    ParseError error_;
    bool haveKey_ = false;
    std::string key_;
};

// Undone by QuotedString: a\b is written as "a\\b". It takes UTF-8, where a backslash byte is
// never part of a longer character.
std::string Quote(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Full rows go to out, while the unfinished last row stays in line for the caller to write. Prefix
// and bytes share line, so the width of the name and type counts towards the first wrap.
void AppendHex(std::string& line, std::string& out, std::string_view bytes) {
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps a byte such as 0x81 from being widened to a negative number where char is
        // signed, which would print more than two digits.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        line += buf;
        if (i + 1 < bytes.size()) {
            line += ',';
            // Wrapped as the registry editor does, near 80 columns.
            if (line.size() > 76) {
                out += line + "\\\r\n";
                line = "  ";
            }
        }
    }
}

// A REG_SZ the quoted form gives back exactly: one NUL, at the end, and
// no line break.
bool QuotedFormFits(const zp::reg::Value& v) {
    return v.type == REG_SZ && !v.data.empty() && v.data.back() == '\0' &&
           v.data.find('\0') == v.data.size() - 1 && !HasLineBreak(v.data);
}

}  // namespace

bool ParseRegFile(std::string_view file, std::vector<RegOp>& ops, ParseError& error) {
    ops.clear();
    bool ok = ParseRegFile(
        file,
        [&](const RegOp& op) {
            ops.push_back(op);
            return true;
        },
        error);
    if (!ok) ops.clear();
    return ok;
}

bool ParseRegFile(const RegFileReader& read, const RegOpSink& sink, ParseError& error) {
    error = ParseError{1, ""};
    LineReader lines(read);
    if (!lines.Start(error.message)) return false;
    std::string first;
    // An empty file comes back as an empty first line, which the header check below then refuses.
    if (!lines.Next(first, error.message) && !error.message.empty()) return false;
    std::string_view header = TrimRight(first);
    // Says how hex string data is encoded, not how the file itself is: a version 5 file saved as
    // UTF-8 still lists its strings as UTF-16LE bytes.
    bool unicode;
    if (header == kVersion5) {
        unicode = true;
    } else if (header == kVersion4) {
        unicode = false;
        // The ANSI code page: brought to UTF-8 like the other forms.
        lines.LinesAreCp932();
    } else {
        error.message = "not a registry file: the first line must be \"" + std::string(kVersion5) +
                        "\" or \"" + std::string(kVersion4) + "\"";
        return false;
    }
    Parser parser(lines, unicode, sink);
    return parser.Run(error);
}

bool ParseRegFile(std::string_view file, const RegOpSink& sink, ParseError& error) {
    // Each call cuts what it copied off the front of the view, so once all is handed out it
    // returns 0, the end of the file. It captures the parameter by reference, which holds because
    // it is used only during this call.
    RegFileReader read = [&file](char* buf, size_t size) {
        size_t n = std::min(size, file.size());
        std::memcpy(buf, file.data(), n);
        file.remove_prefix(n);
        return long(n);
    };
    return ParseRegFile(read, sink, error);
}

std::string RegFileStart() {
    std::string utf16;
    Utf8ToUtf16le(std::string(kVersion5) + "\r\n\r\n", utf16);
    return "\xFF\xFE" + utf16;
}

bool AppendRegKey(const ExportKey& key, std::string& file, std::string& error) {
    if (HasLineBreak(key.path)) {
        error = "the key name \"" + Cp932ToUtf8(key.path, true) + "\" holds a line break";
        return false;
    }
    std::string out = "[HKEY_CURRENT_USER";
    // Not escaped as value names are, because KeyLine reads each backslash in a key line as a
    // separator.
    if (!key.path.empty()) out += "\\" + Cp932ToUtf8(key.path);
    out += "]\r\n";
    for (const zp::reg::Value& v : key.values) {
        if (HasLineBreak(v.name)) {
            error = "the value name \"" + Cp932ToUtf8(v.name, true) + "\" holds a line break";
            return false;
        }
        std::string line = v.name.empty() ? "@=" : Quote(Cp932ToUtf8(v.name)) + "=";
        if (QuotedFormFits(v)) {
            out += line +
                   Quote(Cp932ToUtf8(std::string_view(v.data).substr(0, v.data.size() - 1))) +
                   "\r\n";
            continue;
        }
        if (v.type == REG_DWORD && v.data.size() == 4) {
            uint32_t n = 0;
            // Starts at the highest byte, the reverse of the import: 1F 00 00 00 gives
            // dword:0000001f. A REG_DWORD that is not 4 bytes long goes out as hex(4) below, which
            // keeps its length.
            for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(v.data[i]);
            char buf[16];
            std::snprintf(buf, sizeof buf, "dword:%08x", n);
            out += line + buf + "\r\n";
            continue;
        }
        std::string bytes = v.data;
        if (IsStringType(v.type)) {
            // Strings go out in UTF-16LE, as Windows keeps them; the
            // escape code points keep bytes CP932 cannot name.
            if (!Utf8ToUtf16le(Cp932ToUtf8(v.data), bytes)) {
                error = "internal: a string could not be converted";
                return false;
            }
        }
        if (v.type == REG_BINARY) {
            line += "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
            line += buf;
        }
        AppendHex(line, out, bytes);
        out += line + "\r\n";
    }
    out += "\r\n";
    std::string utf16;
    if (!Utf8ToUtf16le(out, utf16)) {
        error = "internal: the file text could not be converted";
        return false;
    }
    // Appended only once the whole key has been converted, so a failed call leaves file as it was.
    file += utf16;
    return true;
}

bool FormatRegFile(const std::vector<ExportKey>& keys, std::string& file, std::string& error) {
    // Built apart from file, which therefore keeps its old content when one of the keys fails.
    std::string out = RegFileStart();
    for (const ExportKey& key : keys)
        if (!AppendRegKey(key, out, error)) return false;
    file = std::move(out);
    return true;
}

}  // namespace zpreg
