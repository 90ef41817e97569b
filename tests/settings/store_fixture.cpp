/*
 * Gives each settings test a registry store and INI directory of its own by pointing
 * XDG_CONFIG_HOME at a fresh temporary directory. SetUp saves the old variable and ends in Reset,
 * which empties the store and clears the settings globals; TearDown puts the variable back and
 * deletes the directory. In between, Put and MakeKey write through the Reg* calls, and Get, HasKey
 * and Contents read back, each closing its own key handle.
 */
#include "tests/settings/store_fixture.h"

#include <stdlib.h>
#include <string.h>

#include <fstream>

#include "app/appstate.h"
#include "platform/registry/registry.h"
#include "settings/cfg.h"

namespace settings_test {

// Lowest byte first whatever the host order: 258 (0x102) gives 02 01 00 00, and -1 gives four FF
// bytes.
std::string NumberBytes(LONG value) {
    DWORD v = (DWORD)value;
    std::string bytes;
    for (int i = 0; i < 4; i++) bytes += (char)((v >> (8 * i)) & 0xFF);
    return bytes;
}

Stored Number(LONG value) {
    return {REG_DWORD, NumberBytes(value)};
}
Stored BoolText(const std::string& text) {
    return {REG_SZ, WithNul(text)};
}
Stored PlainText(const std::string& text) {
    return {REG_SZ, text};
}

void StoreTest::SetUp() {
    // mkdtemp fills in the X's in place, so the pattern must be writable and then holds the real
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zp-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Stays empty when the variable was unset, so TearDown knows to unset it again.
    if (const char* xdg = getenv("XDG_CONFIG_HOME")) savedXdg_ = xdg;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    Reset();
}

void StoreTest::Reset() {
    zp::reg::RefuseCreates(false);
    // The store is closed before its directory goes, so no open database has its files removed
    // under it.
    zp::reg::CloseStore();
    std::error_code ignored;
    std::filesystem::remove_all(dir_ / "zephine32", ignored);
    memset(&cfg, 0, sizeof cfg);
    memset(&apprList, 0, sizeof apprList);
    trayPresent = 1;
}

void StoreTest::TearDown() {
    zp::reg::RefuseCreates(false);
    zp::reg::CloseStore();
    if (savedXdg_) {
        setenv("XDG_CONFIG_HOME", savedXdg_->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void StoreTest::MakeKey(const char* path) {
    static char emptyClass[] = "";
    HKEY key;
    DWORD disposition;
    // Opens the key if it already exists, so a repeated call succeeds.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, emptyClass, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS)
        << path;
    RegCloseKey(key);
}

void StoreTest::Put(const char* path, const char* name, const Stored& value) {
    static char emptyClass[] = "";
    HKEY key;
    DWORD disposition;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, emptyClass, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS)
        << path;
    // The size is the exact byte count: the text "1" is stored as 1 byte when built by PlainText
    // and as 2 by BoolText.
    EXPECT_EQ(RegSetValueExA(key, name, 0, value.type, (const BYTE*)value.data.data(),
                             (DWORD)value.data.size()),
              ERROR_SUCCESS)
        << path << " " << name;
    RegCloseKey(key);
}

bool StoreTest::HasKey(const char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::optional<Stored> StoreTest::Get(const char* path, const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::string data(4096, '\0');
    DWORD type = REG_NONE;
    DWORD size = (DWORD)data.size();
    // A value over 4096 bytes fails here and reads as absent.
    LSTATUS rc = RegQueryValueExA(key, name, nullptr, &type, (LPBYTE)data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    data.resize(size);
    return Stored{type, data};
}

KeyContents StoreTest::Contents(const char* path) {
    KeyContents contents;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return contents;
    }
    // Tells a key with no values from a missing key.
    contents.exists = true;
    std::vector<zp::reg::Value> values;
    EXPECT_EQ(zp::reg::ListValues(key, values), ERROR_SUCCESS) << path;
    RegCloseKey(key);
    for (const zp::reg::Value& v : values) {
        contents.values.push_back({v.name, Stored{v.type, v.data}});
    }
    return contents;
}

void StoreTest::WriteIni(const std::string& bytes) {
    std::filesystem::path config = dir_ / "zephine32";
    std::filesystem::create_directories(config);
    std::ofstream out(config / "ZEPHINE.INI", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    ASSERT_TRUE(out.good());
}

}  // namespace settings_test
