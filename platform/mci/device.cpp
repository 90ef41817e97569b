#include "platform/mci/device.h"

#include <iconv.h>

#include <cerrno>
#include <utility>

namespace zp::mci {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// ASCII letters lower-cased; the second byte of a double-byte CP932
// character can look like a letter and is left as it is.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c)) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = char(c - 'A' + 'a');
        }
    }
    return out;
}

// Takes the next word, or the text of a "quoted" string, off the front of
// `s`. Sets `found` false when only blanks are left. Neither the blanks nor
// the quote byte can be the second byte of a CP932 character, so a byte scan
// is safe.
MCIERROR NextToken(std::string_view& s, std::string& token, bool& found) {
    s = TrimLeft(s);
    found = !s.empty();
    if (!found) return 0;
    if (s.front() == '"') {
        size_t close = s.find('"', 1);
        if (close == std::string_view::npos) return MCIERR_NO_CLOSING_QUOTE;
        token.assign(s.substr(1, close - 1));
        s.remove_prefix(close + 1);
        if (!s.empty() && !IsBlank(s.front())) return MCIERR_EXTRA_CHARACTERS;
        return 0;
    }
    size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    token.assign(s.substr(0, end));
    s.remove_prefix(end);
    return 0;
}

bool IsKeywordAt(std::string_view s, size_t i, std::string_view keyword) {
    return i + keyword.size() <= s.size() && Fold(s.substr(i, keyword.size())) == keyword;
}

// The position of the blank that starts the last " alias " in `s` (a blank,
// the word, a blank), or npos.
size_t FindLastAlias(std::string_view s) {
    for (size_t i = s.size(); i-- > 0;) {
        if (IsBlank(s[i]) && IsKeywordAt(s, i + 1, "alias") && i + 6 < s.size() &&
            IsBlank(s[i + 6]))
            return i;
    }
    return std::string_view::npos;
}

bool EndsWithAliasWord(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s.size() >= 6 && IsBlank(s[s.size() - 6]) && IsKeywordAt(s, s.size() - 5, "alias");
}

// The program's file names are CP932; the file system's are UTF-8. False
// when `cp932` is not valid CP932.
bool Cp932ToNative(std::string_view cp932, std::string& native) {
    bool ascii = true;
    for (char c : cp932) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        native.assign(cp932);
        return true;
    }
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string out(cp932.size() * 3 + 4,
                    '\0');  // a CP932 character is at most 3 UTF-8 bytes per byte
    char* src = const_cast<char*>(cp932.data());
    size_t left = cp932.size();
    char* dst = out.data();
    size_t room = out.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    bool ok = r != size_t(-1) && iconv(cd, nullptr, nullptr, &dst, &room) != size_t(-1);
    iconv_close(cd);
    if (!ok || left != 0) return false;
    out.resize(out.size() - room);
    native = std::move(out);
    return true;
}

// "from" takes a decimal count; it is checked as a number before its value
// is judged, as the syntax comes first.
MCIERROR ParseCount(std::string_view text, unsigned long long& value) {
    if (text.empty() || text.size() > 18) return MCIERR_BAD_INTEGER;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return MCIERR_BAD_INTEGER;
        value = value * 10 + unsigned(c - '0');
    }
    return 0;
}

// The name after play, stop or close.
MCIERROR TakeName(std::string_view& rest, std::string& folded) {
    std::string name;
    bool found = false;
    if (MCIERROR e = NextToken(rest, name, found)) return e;
    if (!found || name.empty()) return MCIERR_MISSING_DEVICE_NAME;
    folded = Fold(name);
    return 0;
}

// For commands that take nothing after the name.
MCIERROR ExpectEnd(std::string_view rest) {
    std::string word;
    bool found = false;
    if (MCIERROR e = NextToken(rest, word, found)) return e;
    return found ? MCIERR_UNRECOGNIZED_KEYWORD : 0;
}

}  // namespace

Device::Device(Player& player, Note note, DecodeLimits limits)
    : player_(player), note_(std::move(note)), limits_(limits) {}

MCIERROR Device::Send(const char* command, char* ret, UINT retLength) {
    if (ret && retLength > 0) ret[0] = '\0';
    std::string_view text = command ? std::string_view(command) : std::string_view();
    MCIERROR result;
    {
        std::lock_guard lock(mutex_);
        result = command ? Run(text) : MCIERR_MISSING_COMMAND_STRING;
    }
    if (note_) note_(text, result);
    return result;
}

void Device::CloseAll(bool stopPlayer) {
    std::lock_guard lock(mutex_);
    if (stopPlayer && !playing_.empty()) player_.Stop();
    playing_.clear();
    open_.clear();
}

bool Device::IsOpen(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return open_.count(Fold(Trim(name))) != 0;
}

MCIERROR Device::Run(std::string_view command) {
    std::string_view s = TrimLeft(command);
    if (s.empty()) return MCIERR_MISSING_COMMAND_STRING;
    size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    std::string verb = Fold(s.substr(0, end));
    std::string_view rest = s.substr(end);
    if (verb == "open") return Open(rest);
    if (verb == "play") return Play(rest);
    if (verb == "stop") return Stop(rest);
    if (verb == "close") return Close(rest);
    return MCIERR_UNRECOGNIZED_COMMAND;
}

MCIERROR Device::Open(std::string_view rest) {
    // `rest` is empty or starts with the blank after "open".
    std::string_view r = TrimLeft(rest);
    if (r.empty()) return MCIERR_MISSING_DEVICE_NAME;
    std::string path;
    std::string_view tail;
    if (r.front() == '"') {
        bool found = false;
        if (MCIERROR e = NextToken(r, path, found)) return e;
        tail = r;
    } else if (size_t at = FindLastAlias(rest); at != std::string_view::npos) {
        // Windows takes an unquoted element up to the alias keyword, so a
        // path with blanks needs no quotes; the last keyword wins because a
        // folder may well be called "alias".
        path.assign(Trim(rest.substr(0, at)));
        tail = rest.substr(at);
    } else {
        if (EndsWithAliasWord(rest)) return MCIERR_MISSING_STRING_ARGUMENT;
        path.assign(Trim(rest));
    }
    if (path.empty()) return MCIERR_MISSING_DEVICE_NAME;

    std::string alias;
    bool haveAlias = false;
    for (;;) {
        std::string word;
        bool found = false;
        if (MCIERROR e = NextToken(tail, word, found)) return e;
        if (!found) break;
        if (Fold(word) != "alias") return MCIERR_UNRECOGNIZED_KEYWORD;
        if (haveAlias) return MCIERR_DUPLICATE_FLAGS;
        if (MCIERROR e = NextToken(tail, alias, found)) return e;
        if (!found || alias.empty()) return MCIERR_MISSING_STRING_ARGUMENT;
        haveAlias = true;
    }

    std::string name = Fold(haveAlias ? alias : path);
    if (name == "all") return MCIERR_CANNOT_USE_ALL;
    if (open_.count(name)) return haveAlias ? MCIERR_DUPLICATE_ALIAS : MCIERR_DEVICE_OPEN;

    std::string native;
    if (!Cp932ToNative(path, native)) return MCIERR_FILE_NOT_FOUND;
    auto sound = std::make_shared<Sound>();
    if (MCIERROR e = DecodeWaveFile(native, *sound, limits_)) return e;
    sound->path = std::move(path);
    open_.emplace(std::move(name), std::move(sound));
    return 0;
}

MCIERROR Device::Play(std::string_view rest) {
    std::string name;
    if (MCIERROR e = TakeName(rest, name)) return e;
    if (name == "all") return MCIERR_CANNOT_USE_ALL;
    auto it = open_.find(name);
    if (it == open_.end()) return MCIERR_INVALID_DEVICE_NAME;

    bool haveFrom = false;
    for (;;) {
        std::string word;
        bool found = false;
        if (MCIERROR e = NextToken(rest, word, found)) return e;
        if (!found) break;
        if (Fold(word) != "from") return MCIERR_UNRECOGNIZED_KEYWORD;
        if (haveFrom) return MCIERR_DUPLICATE_FLAGS;
        haveFrom = true;
        std::string value;
        if (MCIERROR e = NextToken(rest, value, found)) return e;
        if (!found) return MCIERR_MISSING_PARAMETER;
        unsigned long long from = 0;
        if (MCIERROR e = ParseCount(value, from)) return e;
        if (from != 0) return MCIERR_UNSUPPORTED_FUNCTION;
    }

    // Only one sound plays at a time, so whatever played before is replaced.
    playing_ = name;
    return player_.Play(it->second) ? 0 : MCIERR_HARDWARE;
}

MCIERROR Device::Stop(std::string_view rest) {
    std::string name;
    if (MCIERROR e = TakeName(rest, name)) return e;
    if (name == "all") return MCIERR_CANNOT_USE_ALL;
    if (!open_.count(name)) return MCIERR_INVALID_DEVICE_NAME;
    if (MCIERROR e = ExpectEnd(rest)) return e;
    if (playing_ == name) {
        player_.Stop();
        playing_.clear();
    }
    return 0;
}

MCIERROR Device::Close(std::string_view rest) {
    std::string name;
    if (MCIERROR e = TakeName(rest, name)) return e;
    if (name == "all") {
        if (MCIERROR e = ExpectEnd(rest)) return e;
        if (!playing_.empty()) player_.Stop();
        playing_.clear();
        open_.clear();
        return 0;
    }
    auto it = open_.find(name);
    if (it == open_.end()) return MCIERR_INVALID_DEVICE_NAME;
    if (MCIERROR e = ExpectEnd(rest)) return e;
    if (playing_ == name) {
        player_.Stop();
        playing_.clear();
    }
    open_.erase(it);
    return 0;
}

}  // namespace zp::mci
