// A private registry database and config directory per test, built through
// the Reg* API, and the program's settings globals zeroed as they are at start.
#ifndef ZEPHINE32_TESTS_SETTINGS_STORE_FIXTURE_H
#define ZEPHINE32_TESTS_SETTINGS_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace settings_test {

// Paths below HKEY_CURRENT_USER.
inline constexpr const char* kSoftware = "Software";
inline constexpr const char* kMaker = "Software\\Velmora";
inline constexpr const char* kProduct = "Software\\Velmora\\Zephine32";
inline constexpr const char* kCfg = "Software\\Velmora\\Zephine32\\CFG";
inline constexpr const char* kAppr = "Software\\Velmora\\Zephine32\\Appr";
inline constexpr const char* kOldProduct = "Software\\Zephine32";
inline constexpr const char* kOldCfg = "Software\\Zephine32\\CFG";
inline constexpr const char* kOldAppr = "Software\\Zephine32\\Appr";

// The task-switch menu caption a settings file without one gets.
inline const std::string kDefaultTaskM = "アプリケーションの切り替え";

// Stored bytes and type of one value.
struct Stored {
    DWORD type;
    std::string data;
    bool operator==(const Stored&) const = default;
};

// The byte forms of the registry layout.
std::string NumberBytes(LONG value);
inline std::string WithNul(const std::string& text) {
    return text + '\0';
}
Stored Number(LONG value);
Stored BoolText(const std::string& text);   // REG_SZ with its NUL
Stored PlainText(const std::string& text);  // REG_SZ without a NUL

// Everything in a key: value names (as stored) with their contents.
struct KeyContents {
    bool exists = false;
    std::vector<std::pair<std::string, Stored>> values;
};

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Back to an empty store, no INI file and zeroed globals, for tables
    // that run many cases in one test.
    void Reset();

    // Creates the key with its missing levels, then sets the value.
    void Put(const char* path, const char* name, const Stored& value);
    void MakeKey(const char* path);
    bool HasKey(const char* path);
    std::optional<Stored> Get(const char* path, const char* name);
    KeyContents Contents(const char* path);

    // Writes ZEPHINE.INI into the config directory, bytes as given.
    void WriteIni(const std::string& bytes);

    std::filesystem::path dir_;  // stands in for XDG_CONFIG_HOME

  private:
    std::optional<std::string> savedXdg_;
};

}  // namespace settings_test

#endif  // ZEPHINE32_TESTS_SETTINGS_STORE_FIXTURE_H
