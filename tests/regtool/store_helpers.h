// Small pieces the tool's tests share: a value put in the store, and a
// socket bound at a path, as something other than a file at a target.
#ifndef ZEPHINE32_TESTS_REGTOOL_STORE_HELPERS_H
#define ZEPHINE32_TESTS_REGTOOL_STORE_HELPERS_H

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "platform/win32.h"

// Stores a REG_SZ (with its NUL) and closes the store, so that the tool
// run next finds it on disk.
inline void PutValue(const char* path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    zp::reg::CloseStore();
}

// A listening-kind socket bound at path; its descriptor goes to fd (the
// caller closes it). False when the path is too long for one.
inline bool BindSocketAt(const std::string& path, int& fd) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::strcpy(addr.sun_path, path.c_str());
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    return bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

#endif  // ZEPHINE32_TESTS_REGTOOL_STORE_HELPERS_H
