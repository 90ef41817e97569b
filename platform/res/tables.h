// Between the tables that zp_rc generates and the lookups of resources.cpp.
// Nothing outside platform/res includes it.
#ifndef ZEPHINE32_PLATFORM_RES_TABLES_H
#define ZEPHINE32_PLATFORM_RES_TABLES_H

#include <cstddef>
#include <span>
#include <vector>

#include "platform/res/resources.h"

namespace zp::res::detail {

// An embedded .ico or .bmp file, as the script named it.
struct RawResource {
    int id;            // when name is empty
    const char* name;  // upper case; empty for a numbered resource
    const unsigned char* data;
    std::size_t size;
    WORD language;
};

std::span<const RawResource> IconTable();
std::span<const RawResource> BitmapTable();
// In script order; names upper case.
const std::vector<DialogTemplate>& DialogTable();

}  // namespace zp::res::detail

#endif  // ZEPHINE32_PLATFORM_RES_TABLES_H
