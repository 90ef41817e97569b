/*
 * Compares and splits CP932 names bytewise, stepping over double-byte pairs so that a second byte
 * is never taken for a letter or separator.
 */
#include "platform/registry/names.h"

namespace zp::names {

std::string Fold(std::string_view name) {
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // The pair 0x83 0x41 stays as it is, although 0x41 alone is 'A'. A lead byte ending the
        // string has no partner and is kept.
        if (IsLeadByte(c) && i + 1 < out.size()) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Fold(a) == Fold(b);
}

bool SplitPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    std::string current;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size()) {
            current += path[i];
            current += path[++i];
        } else if (c == '\\') {
            if (current.empty()) return false;
            parts.push_back(std::move(current));
            current.clear();
        } else {
            current += path[i];
        }
    }
    // After a trailing backslash current is empty, so "a\b\" gives just a and b; an empty path
    // gives no parts and succeeds.
    if (!current.empty()) parts.push_back(std::move(current));
    return true;
}

}  // namespace zp::names
