// Where the platform keeps the user's registry database and profile files.
#ifndef ZEPHINE32_PLATFORM_REGISTRY_CONFIG_DIR_H
#define ZEPHINE32_PLATFORM_REGISTRY_CONFIG_DIR_H

#include <string>

namespace zp {

// The "zephine32" directory below $XDG_CONFIG_HOME, or below $HOME/.config
// when XDG_CONFIG_HOME is unset, empty or relative. Read from the
// environment at every call, so a test may point it elsewhere at any time.
// Never creates anything. Returns "" when no home directory can be found.
std::string ConfigDir();

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_REGISTRY_CONFIG_DIR_H
