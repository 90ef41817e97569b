// Name handling shared by the registry store and the profile reader.
// Internal to platform/registry.
#ifndef ZEPHINE32_PLATFORM_REGISTRY_NAMES_H
#define ZEPHINE32_PLATFORM_REGISTRY_NAMES_H

#include <string>
#include <string_view>
#include <vector>

namespace zp::names {

// A CP932 lead byte: the byte after it belongs to the same character, and
// may look like an ASCII letter or a backslash without being one.
inline bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The form two names are compared in: ASCII letters folded to lower case,
// every other byte (and both bytes of a double-byte character) unchanged.
std::string Fold(std::string_view name);

// True when the two names are equal under Fold.
bool SameName(std::string_view a, std::string_view b);

// Splits a registry path at its backslashes, skipping the second byte of
// double-byte characters. One trailing backslash is allowed. Returns false
// (leaving parts unspecified) for an empty component: a leading backslash
// or two in a row.
bool SplitPath(std::string_view path, std::vector<std::string>& parts);

}  // namespace zp::names

#endif  // ZEPHINE32_PLATFORM_REGISTRY_NAMES_H
