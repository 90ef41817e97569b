// Between the tables that zp_rc generates and the lookups of resources.cpp.
// Nothing outside platform/res and the generated tables includes it.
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

// A program's compiled resources, as the loader reaches them.
struct Module {
    std::span<const RawResource> (*icons)();
    std::span<const RawResource> (*bitmaps)();
    const std::vector<DialogTemplate>& (*dialogs)();
};

// The generated tables call this from a static initialiser, so the
// resources are in place before main runs; a process that links no tables
// finds no resources. The module's functions must stay callable for the
// whole process. Returns true, for use as an initialiser.
bool InstallModule(const Module& module);

}  // namespace zp::res::detail

#endif  // ZEPHINE32_PLATFORM_RES_TABLES_H
