// GetPrivateProfileIntA and GetPrivateProfileStringA over real INI files.
//
// The file is read afresh at every call: the program reads it a dozen times
// at start and never again, and a cache would only hide edits.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/config_dir.h"
#include "platform/registry/names.h"
#include "platform/registry/text.h"
#include "platform/win32.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// File names on disk are compared by ASCII letters only; their other bytes
// are UTF-8, which a CP932-aware fold would misread.
bool SameFileName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The path a profile name stands for, or "" when there is none.
std::string ResolveProfile(LPCSTR fileName) {
    if (!fileName || !*fileName) return {};
    // The program passes CP932 bytes; names on disk are UTF-8.
    std::string name;
    if (!zp::text::Cp932ToUtf8(fileName, name)) name = fileName;
    if (name.find('/') != std::string::npos) return name;
    if (name == "." || name == "..") return {};
    std::string dir = zp::ConfigDir();
    if (dir.empty()) return {};
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string_view entry = e->d_name;
        if (!SameFileName(entry, name)) continue;
        // An exact match wins; otherwise the first in byte order, so that
        // the choice among "Zephine.ini" and "ZEPHINE.ini" does not depend
        // on the order the directory happens to list them in.
        if (entry == name) {
            best = entry;
            break;
        }
        if (best.empty() || entry < best) best = entry;
    }
    closedir(d);
    return best.empty() ? std::string() : dir + "/" + best;
}

// The whole file, or nothing when it is missing or not a regular file. A
// FIFO or device under that name must not block or feed us forever.
std::optional<std::string> ReadProfile(LPCSTR fileName) {
    std::string path = ResolveProfile(fileName);
    if (path.empty()) return std::nullopt;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::string content;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buf, size_t(n));
    }
    close(fd);
    return content;
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

struct Section {
    std::string_view name;
    std::vector<Entry> entries;
};

// Splits the file into sections of key=value lines. Lines before the first
// section, comments (";") and lines without "=" belong to no key.
std::vector<Section> ParseProfile(std::string_view content) {
    std::vector<Section> sections;
    while (!content.empty()) {
        size_t eol = content.find('\n');
        std::string_view line = content.substr(0, eol);
        content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A NUL ends what a C-string reader would have seen of the line.
        if (size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
        line = Trim(line);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // The closing bracket may not be the second byte of a
            // double-byte character.
            size_t end = 1;
            while (end < line.size() && line[end] != ']') {
                if (zp::names::IsLeadByte(static_cast<unsigned char>(line[end])) &&
                    end + 1 < line.size())
                    ++end;
                ++end;
            }
            sections.push_back(Section{Trim(line.substr(1, end - 1)), {}});
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || sections.empty()) continue;
        sections.back().entries.push_back(
            Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
    }
    return sections;
}

// The value of section/key as GetPrivateProfileStringA returns it, with
// one pair of surrounding double quotes removed.
std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key) {
    for (const Section& s : ParseProfile(content)) {
        if (!zp::names::SameName(s.name, section)) continue;
        for (const Entry& e : s.entries) {
            if (!zp::names::SameName(e.key, key)) continue;
            std::string_view v = e.value;
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return std::nullopt;
}

DWORD CopyText(std::string_view text, LPSTR out, DWORD size) {
    DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

// A list of NUL-ended names with an extra NUL at the end; cut short, it
// still ends in two NULs and the count is size-2, as Windows does.
DWORD CopyList(const std::vector<std::string_view>& items, LPSTR out, DWORD size) {
    std::string list;
    for (std::string_view item : items) {
        list.append(item);
        list.push_back('\0');
    }
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

}  // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    std::optional<std::string> content = ReadProfile(lpFileName);
    if (!lpAppName || !lpKeyName) {
        // Without a section: the section names; without a key: the key
        // names of the section.
        std::vector<std::string_view> items;
        std::vector<Section> sections;
        if (content) sections = ParseProfile(*content);
        for (const Section& s : sections) {
            if (!lpAppName) {
                items.push_back(s.name);
            } else if (zp::names::SameName(s.name, lpAppName)) {
                for (const Entry& e : s.entries) items.push_back(e.key);
            }
        }
        return CopyList(items, lpReturnedString, nSize);
    }
    if (content) {
        if (std::optional<std::string> value = FindValue(*content, lpAppName, lpKeyName))
            return CopyText(*value, lpReturnedString, nSize);
    }
    // Windows drops trailing blanks of the default text.
    std::string_view def = lpDefault ? lpDefault : "";
    while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
    return CopyText(def, lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                  LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    std::optional<std::string> content = ReadProfile(lpFileName);
    if (!content) return static_cast<UINT>(nDefault);
    std::optional<std::string> value = FindValue(*content, lpAppName, lpKeyName);
    if (!value) return static_cast<UINT>(nDefault);
    // A leading decimal number with an optional sign; whatever follows it is
    // ignored, and a value without digits is 0. Overlong numbers wrap.
    std::string_view v = *value;
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    uint32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<uint32_t>(c - '0');
    }
    return negative ? 0u - n : n;
}
