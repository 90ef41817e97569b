// Damaged input from outside, mutated at random from good seeds with a
// fixed seed: the store and the profile reader must neither crash nor step
// outside the caller's buffers. Run under the sanitizers in CI.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "tests/registry/temp_config.h"

namespace {

// Applies one to eight random edits and returns the damaged copy; the caller's string is untouched
// because it arrives by value. Insertions add at most 4 bytes each, so the result is never more
// than 32 bytes longer than the input.
std::string Mutate(std::string s, std::mt19937& rng) {
    int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        size_t at = rng() % s.size();
        switch (rng() % 4) {
            case 0:
                s[at] = char(rng());
                break;
            case 1:
                // The count may run past the end, and erase then stops there: at 10 in a 12-byte
                // string, a count of 16 removes 2 bytes.
                s.erase(at, 1 + rng() % 16);
                break;
            case 2:
                s.insert(at, std::string(1 + rng() % 4, char(rng())));
                break;
            default:
                // Since at is below the size, this cuts off at least one byte. An at of 0 empties
                // the string and ends the loop, as rng() % 0 would be undefined.
                s.resize(at);
                break;
        }
    }
    return s;
}

// Every call against whatever the store now holds; results may be
// anything, but must come back.
void Exercise() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\Zephine32\\CFG", 0, KEY_ALL_ACCESS,
                      &key) == ERROR_SUCCESS) {
        // Eight bytes is too small for v2 and later in the database seed (14 bytes and up), so
        // enumeration can meet values that do not fit.
        BYTE buf[8];
        DWORD size = sizeof buf, type = 0;
        RegQueryValueExA(key, "TaskM", nullptr, &type, buf, &size);
        EXPECT_LE(size, 1u << 20);
        char name[16];
        for (DWORD i = 0; i < 4; ++i) {
            DWORD cch = sizeof name, cb = sizeof buf;
            RegEnumValueA(key, i, name, &cch, nullptr, &type, buf, &cb);
        }
        RegSetValueExA(key, "timer", 0, REG_DWORD, buf, 4);
        RegCloseKey(key);
    }
    std::vector<std::string> names;
    zp::reg::ListSubkeys(HKEY_CURRENT_USER, names);
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    if (key) RegCloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\New");
    zp::reg::DeleteTree(HKEY_CURRENT_USER, "Software\\Velmora\\Zephine32\\Appr");
}

TEST(Robustness, MutatedDatabases) {
    TempConfig config;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\Zephine32\\CFG", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Lengths run from 0 to 273 bytes, so the seed has an empty value as well as long ones. The
    // fill letter wraps after z: v26 is made of a's again.
    for (int i = 0; i < 40; ++i) {
        std::string name = "v" + std::to_string(i);
        std::string data(size_t(i * 7), char('a' + i % 26));
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                       DWORD(data.size()));
    }
    RegCloseKey(key);
    // Closed first so that the bytes read as the seed are a finished database, not one still in
    // use.
    zp::reg::CloseStore();
    const std::string seed = ReadFileBytes(config.Db());
    std::mt19937 rng(20261220);
    for (int round = 0; round < 150; ++round) {
        // The previous round's store must be let go before its file is replaced. Its rollback
        // journal goes too, or SQLite could replay it into the new bytes and change the damage
        // under test.
        zp::reg::CloseStore();
        std::filesystem::remove(config.Db() + "-journal");
        config.Write("registry.db", Mutate(seed, rng));
        Exercise();
    }
}

TEST(Robustness, MutatedProfiles) {
    TempConfig config;
    const std::string seed =
        "[ZEPHINE]\r\ntimer=50\r\nEsSize=-3\r\nbeep=True\r\n"
        "TaskM=アプリケーションの切り替え\r\nApprA=\"quoted\"\r\n[ゾ]\r\nk=v\r\n";
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        config.Write("ZEPHINE.INI", Mutate(seed, rng));
        for (DWORD size : {1u, 2u, 10u, 80u}) {
            // Four guard bytes follow the size the call is told about; any write past that size
            // changes them. With size 1 only the terminator fits, so n must be 0.
            std::string buf(size + 4, '\x7F');
            DWORD n = GetPrivateProfileStringA("ZEPHINE", "TaskM", "def", buf.data(), size,
                                               "ZEPHINE.INI");
            ASSERT_LT(n, size);
            ASSERT_EQ(buf[n], '\0');
            ASSERT_EQ(buf.substr(size), std::string(4, '\x7F'));
            // A null section asks for the list of section names, which takes another path through
            // the damaged file.
            n = GetPrivateProfileStringA(nullptr, nullptr, "", buf.data(), size, "ZEPHINE.INI");
            ASSERT_LT(n, size);
            ASSERT_EQ(buf.substr(size), std::string(4, '\x7F'));
        }
        GetPrivateProfileIntA("ZEPHINE", "timer", 400, "ZEPHINE.INI");
    }
}

}  // namespace
