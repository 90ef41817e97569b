// The registry store: names, types, handles, access and a database that
// must never be damaged by us.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/config_dir.h"
#include "platform/win32.h"
#include "tests/registry/held_write.h"
#include "tests/registry/temp_config.h"

namespace {

using Bytes = std::string;

// Creates or opens a key with full access and returns a handle that the caller must close. A
// failure is recorded without ending the test.
HKEY Create(HKEY parent, const char* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExA(parent, path, 0, const_cast<LPSTR>(""), REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, disposition);
    EXPECT_EQ(rc, ERROR_SUCCESS) << path;
    return key;
}

// Returns the status instead of checking it, because many tests expect the open to fail.
LSTATUS Open(HKEY parent, const char* path, HKEY& key, REGSAM sam = KEY_ALL_ACCESS) {
    return RegOpenKeyExA(parent, path, 0, sam, &key);
}

// Stores exactly the bytes given. A text gets a closing NUL only if the caller includes it in the
// data.
LSTATUS Set(HKEY key, const char* name, DWORD type, const Bytes& data) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

struct Got {
    LSTATUS rc = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    Bytes data;
};

// Asks for the size first and then reads that many bytes. The buffer has one byte extra so that an
// empty value still gets a real pointer; a null one would turn the second call into another size
// query. If the first call fails, the data stays empty.
Got Get(HKEY key, const char* name) {
    Got g;
    DWORD size = 0;
    g.rc = RegQueryValueExA(key, name, nullptr, &g.type, nullptr, &size);
    if (g.rc != ERROR_SUCCESS) return g;
    std::vector<BYTE> buf(size + 1);
    g.rc = RegQueryValueExA(key, name, nullptr, &g.type, buf.data(), &size);
    g.data.assign(reinterpret_cast<char*>(buf.data()), size);
    return g;
}

// The four bytes in the machine's own order, as a caller passing the address of a DWORD would
// store them.
Bytes Dword(uint32_t v) {
    return Bytes(reinterpret_cast<const char*>(&v), 4);
}

class Registry : public ::testing::Test {
  protected:
    TempConfig config;
};

TEST_F(Registry, ConfigDirFollowsTheEnvironment) {
    EXPECT_EQ(zp::ConfigDir(), config.Home() + "/zephine32");
    EXPECT_EQ(zp::reg::DatabasePath(), config.Home() + "/zephine32/registry.db");
    // A relative path in this variable is ignored, so the result is the same as with the variable
    // unset: .config under the home directory.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(zp::ConfigDir(), home + "/.config/zephine32");
    }
    unsetenv("XDG_CONFIG_HOME");
    if (!home.empty()) {
        EXPECT_EQ(zp::ConfigDir(), home + "/.config/zephine32");
    }
    // Puts the fixture's directory back, so that whatever runs after this uses it again.
    setenv("XDG_CONFIG_HOME", config.Home().c_str(), 1);
}

TEST_F(Registry, ReadsOfAMissingDatabaseCreateNothing) {
    HKEY key = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software", key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "x").rc, ERROR_FILE_NOT_FOUND);
    char name[32];
    DWORD cch = sizeof name;
    // Listing a root that has no database yet looks like listing an empty key, while the lookups
    // by name around it report "not found".
    EXPECT_EQ(RegEnumKeyExA(HKEY_CURRENT_USER, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(HKEY_CURRENT_USER, "x"), ERROR_FILE_NOT_FOUND);
    // Opening the root itself works without a database.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "", key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Checks the parent of the config directory too, so even making an empty folder during a read
    // would fail.
    EXPECT_FALSE(std::filesystem::exists(config.Home()));
}

TEST_F(Registry, FirstWriteCreatesPrivateDirectoryAndFile) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software");
    RegCloseKey(key);
    struct stat st {};
    ASSERT_EQ(stat(config.Dir().c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, leaving access for the owner
    // alone: 0700 for the directory and 0600 for the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(config.Db().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, CreateMakesEveryMissingLevel) {
    DWORD disposition = 0;
    // The disposition speaks of the last level of the path. The second call finds that level
    // present and reports it as opened.
    HKEY cfg = Create(HKEY_CURRENT_USER, "Software\\Velmora\\Zephine32\\CFG", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    HKEY again = Create(HKEY_CURRENT_USER, "Software\\Velmora\\Zephine32\\CFG", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    // Opening the same key twice gives two handles, and each has to be closed.
    EXPECT_NE(cfg, again);
    // Each level exists on its own, and paths may start below an open key.
    HKEY software = nullptr, maker = nullptr, list = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software", software, KEY_READ), ERROR_SUCCESS);
    ASSERT_EQ(Open(software, "Velmora", maker), ERROR_SUCCESS);
    EXPECT_EQ(Open(maker, "Zephine32\\Appr", list), ERROR_FILE_NOT_FOUND);
    // Creating below a key opened for reading works, as on Windows NT,
    // where the parent handle's rights do not govern its subkeys.
    list = Create(software, "Velmora\\Zephine32\\Appr");
    ASSERT_EQ(Set(cfg, "timer", REG_DWORD, Dword(400)), ERROR_SUCCESS);
    HKEY viaMaker = nullptr;
    // One backslash at the end of a path is accepted, and the value set through another handle is
    // visible through this one.
    ASSERT_EQ(Open(maker, "Zephine32\\CFG\\", viaMaker), ERROR_SUCCESS);
    EXPECT_EQ(Get(viaMaker, "timer").data, Dword(400));
    for (HKEY k : {cfg, again, software, maker, list, viaMaker})
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(Registry, MalformedPathsAreRejected) {
    HKEY key = nullptr;
    // A leading backslash, a doubled one and a lone one each leave a level without a name.
    for (const char* path : {"\\Software", "Software\\\\Velmora", "\\"}) {
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_INVALID_PARAMETER)
            << path;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, path, key), ERROR_INVALID_PARAMETER) << path;
    }
    // One byte more than the 255 that a key name may have.
    std::string tooLong(256, 'k');
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    // All the refusals above happen before the store is created, so no database file may exist
    // yet.
    EXPECT_FALSE(std::filesystem::exists(config.Db()));
}

TEST_F(Registry, NamesCompareWithoutLetterCaseAndKeepTheirOwn) {
    struct Row {
        const char* created;
        const char* askedAs;
        bool same;
    };
    const Row rows[] = {
        {"Software", "SOFTWARE", true},
        {"ApprA", "appra", true},
        {"MixedCase", "mIXEDcASE", true},
        // "ア" and "ヂ" differ only in a trail byte that looks like 'A'/'a'.
        {"ア", "ヂ", false},
        {"ゾA", "ゾa", true},
    };
    HKEY root = Create(HKEY_CURRENT_USER, "T");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.created);
        HKEY made = Create(root, row.created);
        HKEY found = nullptr;
        // In the row of two different characters the open must fail. Folding the case of each byte
        // on its own would turn one name into the other.
        EXPECT_EQ(Open(root, row.askedAs, found), row.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        if (found) RegCloseKey(found);
        // The same pair of names is tried as a value name, since values follow the same matching
        // rule as keys.
        ASSERT_EQ(Set(root, row.created, REG_SZ, "v"), ERROR_SUCCESS);
        EXPECT_EQ(Get(root, row.askedAs).rc, row.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        RegCloseKey(made);
    }
    // Writing under another letter case replaces the value but keeps the
    // name it was created with.
    ASSERT_EQ(Set(root, "APPRA", REG_DWORD, Dword(7)), ERROR_SUCCESS);
    std::vector<zp::reg::Value> values;
    ASSERT_EQ(zp::reg::ListValues(root, values), ERROR_SUCCESS);
    // Counting the matches shows that the write replaced the value: a second entry under the new
    // spelling would fail the check inside the loop, and a lost one would leave the count at 0.
    int seen = 0;
    for (const auto& v : values) {
        if (v.name == "ApprA") {
            ++seen;
            EXPECT_EQ(v.type, DWORD(REG_DWORD));
            EXPECT_EQ(v.data, Dword(7));
        }
        EXPECT_NE(v.name, "APPRA");
    }
    EXPECT_EQ(seen, 1);
    std::vector<std::string> keys;
    ASSERT_EQ(zp::reg::ListSubkeys(root, keys), ERROR_SUCCESS);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "MixedCase"), keys.end());
    RegCloseKey(root);
}

TEST_F(Registry, BackslashInsideADoubleByteCharacterIsNoSeparator) {
    // "表" and "ソ" end in 0x5C, the byte of a backslash.
    HKEY key = Create(HKEY_CURRENT_USER, "表\\ソ");
    std::vector<std::string> keys;
    ASSERT_EQ(zp::reg::ListSubkeys(HKEY_CURRENT_USER, keys), ERROR_SUCCESS);
    // Exactly one key at the top, with its whole name, shows that the first character was not cut.
    EXPECT_EQ(keys, std::vector<std::string>{"表"});
    HKEY top = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "表", top), ERROR_SUCCESS);
    ASSERT_EQ(zp::reg::ListSubkeys(top, keys), ERROR_SUCCESS);
    EXPECT_EQ(keys, std::vector<std::string>{"ソ"});
    RegCloseKey(top);
    RegCloseKey(key);
}

TEST_F(Registry, TypesAndBytesAreStoredExactly) {
    struct Row {
        const char* name;
        DWORD type;
        Bytes data;
    };
    // The types are stored as given, even one that Windows does not define. Texts with and without
    // a closing NUL must come back with the same length, so nothing may add or drop one. The row
    // with the empty name sets the key's default value.
    const Row rows[] = {
        {"dword", REG_DWORD, Dword(0xFFFFFFFD)},
        {"true with NUL", REG_SZ, Bytes("True", 5)},
        {"text without NUL", REG_SZ, "C:\\wave\\ding.wav"},
        {"empty text", REG_SZ, ""},
        {"NUL alone", REG_SZ, Bytes(1, '\0')},
        {"Japanese", REG_SZ, "アプリケーションの切り替え"},
        {"binary", REG_BINARY, Bytes("\x00\x01\xFF\x00", 4)},
        {"multi", REG_MULTI_SZ, Bytes("a\0b\0\0", 5)},
        {"odd type", 0x12345678, "x"},
        {"", REG_SZ, Bytes("default", 8)},
        {"number as text", REG_SZ, Bytes("1234", 5)},
    };
    HKEY key = Create(HKEY_CURRENT_USER, "Types");
    for (const Row& row : rows) ASSERT_EQ(Set(key, row.name, row.type, row.data), ERROR_SUCCESS);
    // Read back after reopening, so the bytes came from the file.
    RegCloseKey(key);
    // Without this, the values could come from something the open store still holds in memory.
    zp::reg::CloseStore();
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Types", key, KEY_READ), ERROR_SUCCESS);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Got g = Get(key, row.name);
        EXPECT_EQ(g.rc, ERROR_SUCCESS);
        EXPECT_EQ(g.type, row.type);
        EXPECT_EQ(g.data, row.data);
    }
    // A null name is the default value.
    EXPECT_EQ(Get(key, nullptr).data, Bytes("default", 8));
    RegCloseKey(key);
}

TEST_F(Registry, QueryNeverWritesPastTheCallersSize) {
    HKEY key = Create(HKEY_CURRENT_USER, "Q");
    const Bytes text("アプリケーションの切り替え");  // 26 bytes, no NUL
    ASSERT_EQ(Set(key, "TaskM", REG_SZ, text), ERROR_SUCCESS);
    struct Row {
        DWORD size;
        LSTATUS rc;
    };
    // The value is 26 bytes long: 25 is one too few and 26 is exactly enough, with no room
    // demanded for a NUL that was not stored.
    for (Row row : {Row{0, ERROR_MORE_DATA}, Row{4, ERROR_MORE_DATA}, Row{25, ERROR_MORE_DATA},
                    Row{26, ERROR_SUCCESS}, Row{80, ERROR_SUCCESS}}) {
        SCOPED_TRACE(row.size);
        std::vector<BYTE> buf(100, 0xAA);
        DWORD size = row.size, type = 0;
        EXPECT_EQ(RegQueryValueExA(key, "taskm", nullptr, &type, buf.data(), &size), row.rc);
        // The full size comes back on failure as well, so a caller can make a buffer of that size
        // and try again.
        EXPECT_EQ(size, 26u);
        EXPECT_EQ(type, DWORD(REG_SZ));
        // On a failed read no part of the value may be written: all 100 bytes must still be 0xAA.
        size_t written = row.rc == ERROR_SUCCESS ? 26 : 0;
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(buf.data()), written), text.substr(0, written));
        for (size_t i = written; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xAA) << "byte " << i;
    }
    // Without a buffer the size alone comes back; without both, the type.
    DWORD size = 3, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "TaskM", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 26u);
    EXPECT_EQ(RegQueryValueExA(key, "TaskM", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    BYTE one;
    // A buffer without a size gives no limit to write within, so the call is refused.
    EXPECT_EQ(RegQueryValueExA(key, "TaskM", nullptr, &type, &one, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Get(key, "missing").rc, ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, AccessRightsOfTheHandleGovernItsValues) {
    HKEY rw = Create(HKEY_CURRENT_USER, "A");
    ASSERT_EQ(Set(rw, "v", REG_DWORD, Dword(1)), ERROR_SUCCESS);
    HKEY ro = nullptr, wo = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "A", ro, KEY_READ), ERROR_SUCCESS);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "A", wo, KEY_WRITE), ERROR_SUCCESS);
    EXPECT_EQ(Set(ro, "v", REG_DWORD, Dword(2)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Set(ro, "new", REG_DWORD, Dword(2)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(ro, "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get(wo, "v").rc, ERROR_ACCESS_DENIED);
    // Rights are checked per handle and not per key: this handle may write but not read, although
    // all three name the same key.
    EXPECT_EQ(Set(wo, "v", REG_DWORD, Dword(3)), ERROR_SUCCESS);
    Got g = Get(ro, "v");
    // The 3 written through the other handle is seen here, and the refused writes left neither a 2
    // nor the value "new".
    EXPECT_EQ(g.data, Dword(3));
    EXPECT_EQ(Get(ro, "new").rc, ERROR_FILE_NOT_FOUND);
    for (HKEY k : {rw, ro, wo}) RegCloseKey(k);
}

TEST_F(Registry, DeleteKeyRefusesSubkeysAndRemovesValues) {
    HKEY leaf = Create(HKEY_CURRENT_USER, "Software\\Zephine32\\CFG");
    ASSERT_EQ(Set(leaf, "timer", REG_DWORD, Dword(400)), ERROR_SUCCESS);
    RegCloseKey(leaf);
    HKEY software = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software", software, KEY_READ), ERROR_SUCCESS);
    // The key still holds CFG. Deleting is not recursive, so the lower key has to go first.
    EXPECT_EQ(RegDeleteKeyA(software, "Zephine32"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(software, "Zephine32\\Appr"), ERROR_FILE_NOT_FOUND);
    // An empty or null name would mean the handle's own key, which this call does not delete.
    EXPECT_EQ(RegDeleteKeyA(software, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(software, nullptr), ERROR_INVALID_PARAMETER);
    // Succeeds although the key still has a value, since only subkeys stand in the way. The parent
    // handle was opened for reading alone, and that does not prevent it either.
    EXPECT_EQ(RegDeleteKeyA(software, "zephine32\\cfg"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(software, "Zephine32"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(Open(software, "Zephine32", gone), ERROR_FILE_NOT_FOUND);
    // A key made again under the old name starts empty.
    HKEY again = Create(software, "Zephine32\\CFG");
    // The values went with the old key, so the new one of the same name must not find "timer"
    // again.
    EXPECT_EQ(Get(again, "timer").rc, ERROR_FILE_NOT_FOUND);
    RegCloseKey(again);
    RegCloseKey(software);
}

TEST_F(Registry, DeleteValue) {
    HKEY key = Create(HKEY_CURRENT_USER, "D");
    ASSERT_EQ(Set(key, "Wave", REG_SZ, "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "WAVE"), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, "wave").rc, ERROR_FILE_NOT_FOUND);
    // Deleting the value a second time reports that it is missing instead of passing silently.
    EXPECT_EQ(RegDeleteValueA(key, "wave"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, HandlesAreNeverReusedAndFailCleanlyOnceClosed) {
    std::set<uintptr_t> seen;
    HKEY last = nullptr;
    for (int i = 0; i < 200; ++i) {
        HKEY key = Create(HKEY_CURRENT_USER, "H");
        uintptr_t n = reinterpret_cast<uintptr_t>(key);
        // Handles stay below 0x80000000, where the predefined roots such as HKEY_CURRENT_USER
        // begin, so the two cannot be confused.
        EXPECT_GE(n, 0x10000000u);
        EXPECT_LT(n, 0x80000000u);
        // Inserting fails for a number already in the set, so one repeat among the 200 handles is
        // enough to fail.
        EXPECT_TRUE(seen.insert(n).second) << "handle reused: " << n;
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        last = key;
    }
    // Because numbers are not given out twice, a closed handle reports an error and cannot reach
    // some other key opened later.
    EXPECT_EQ(RegCloseKey(last), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(last, "v", REG_SZ, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Get(last, "v").rc, ERROR_INVALID_HANDLE);
    HKEY out = nullptr;
    EXPECT_EQ(Open(last, "", out), ERROR_INVALID_HANDLE);
    for (uintptr_t bogus :
         {uintptr_t(0), uintptr_t(0x1234), uintptr_t(0x7FFFFFFF), uintptr_t(0x10000000) + 100000}) {
        HKEY h = reinterpret_cast<HKEY>(bogus);
        EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
        EXPECT_EQ(Get(h, "v").rc, ERROR_INVALID_HANDLE);
    }
    // This root is predefined on Windows too, but the store does not offer it and treats it like
    // any unknown handle.
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "v").rc, ERROR_INVALID_HANDLE);
    // Closing the store ends every handle; new ones get new numbers.
    HKEY open = Create(HKEY_CURRENT_USER, "H");
    zp::reg::CloseStore();
    EXPECT_EQ(Get(open, "v").rc, ERROR_INVALID_HANDLE);
    HKEY next = Create(HKEY_CURRENT_USER, "H");
    // The numbering goes on after the store is closed, so handles from before cannot match new
    // ones.
    EXPECT_EQ(seen.count(reinterpret_cast<uintptr_t>(next)), 0u);
    EXPECT_NE(next, open);
    RegCloseKey(next);
}

TEST_F(Registry, KeyDeletedWhileOpen) {
    HKEY key = Create(HKEY_CURRENT_USER, "Gone");
    ASSERT_EQ(Set(key, "v", REG_SZ, "x"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
    // A new key of the same name is another key.
    HKEY fresh = Create(HKEY_CURRENT_USER, "Gone");
    EXPECT_EQ(Get(key, "v").rc, ERROR_KEY_DELETED);
    EXPECT_EQ(Set(key, "v", REG_SZ, "y"), ERROR_KEY_DELETED);
    HKEY sub = nullptr;
    EXPECT_EQ(Open(key, "", sub), ERROR_KEY_DELETED);
    char name[16];
    DWORD cch = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(Get(fresh, "v").rc, ERROR_FILE_NOT_FOUND);
    // Closing still works for a deleted key, so callers can clean up in the usual way.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    RegCloseKey(fresh);
}

TEST_F(Registry, EveryWriteIsCommittedBeforeItReturns) {
    HKEY key = Create(HKEY_CURRENT_USER, "C");
    ASSERT_EQ(Set(key, "v", REG_DWORD, Dword(42)), ERROR_SUCCESS);
    // Another connection sees it at once, without our store being closed.
    sqlite3* other = nullptr;
    // A connection of its own sees only what has been committed, so finding the row proves that
    // the write is not waiting in an open transaction.
    ASSERT_EQ(sqlite3_open_v2(config.Db().c_str(), &other, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT count(*) FROM vals", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
    sqlite3_close(other);
    RegCloseKey(key);
}

TEST_F(Registry, Enumeration) {
    HKEY key = Create(HKEY_CURRENT_USER, "E");
    // The keys are made out of order and must come back sorted by name, while the values further
    // down come back in the order they were set.
    for (const char* sub : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(key, sub));
    for (const char* v : {"z", "a", "m"}) ASSERT_EQ(Set(key, v, REG_SZ, v), ERROR_SUCCESS);
    std::vector<std::string> keys;
    char name[16];
    for (DWORD i = 0;; ++i) {
        // The call replaces the size with the length of the name, so it has to be set again before
        // every call.
        DWORD cch = sizeof name;
        LSTATUS rc = RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        // The returned length leaves out the NUL, although the size passed in must have room for
        // it.
        EXPECT_EQ(cch, strlen(name));
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    DWORD cch = 5;  // "Alpha" needs 6 with its NUL
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        DWORD cchName = sizeof name, type = 0, cb = 0;
        BYTE data[4];
        cb = sizeof data;
        LSTATUS rc = RegEnumValueA(key, i, name, &cchName, nullptr, &type, data, &cb);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_SZ));
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(data), cb), Bytes(name));
        values.push_back(name);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));
    ASSERT_EQ(Set(key, "long", REG_BINARY, "0123456789"), ERROR_SUCCESS);
    DWORD cchName = sizeof name, cb = 4;
    BYTE small[4];
    // Index 3 is the newest value, since values keep their order of creation. Its 10 bytes do not
    // fit in 4, and the size comes back as 10, as with a direct query.
    EXPECT_EQ(RegEnumValueA(key, 3, name, &cchName, nullptr, nullptr, small, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 10u);
    RegCloseKey(key);
}

TEST_F(Registry, TransactionsLandWholeOrNotAtAll) {
    HKEY key = Create(HKEY_CURRENT_USER, "X");
    {
        // The inner block sets when the transaction ends: leaving it without a commit undoes both
        // the value and the subkey.
        zp::reg::Transaction t;
        ASSERT_EQ(t.Status(), ERROR_SUCCESS);
        ASSERT_EQ(Set(key, "a", REG_SZ, "1"), ERROR_SUCCESS);
        RegCloseKey(Create(key, "sub"));
        // No commit: rolled back here.
    }
    EXPECT_EQ(Get(key, "a").rc, ERROR_FILE_NOT_FOUND);
    HKEY sub = nullptr;
    EXPECT_EQ(Open(key, "sub", sub), ERROR_FILE_NOT_FOUND);
    {
        zp::reg::Transaction t;
        // The value, the removal of the whole tree and the new tree go into one commit. The value
        // is set on the old key and so disappears with it.
        ASSERT_EQ(Set(key, "a", REG_SZ, "2"), ERROR_SUCCESS);
        ASSERT_EQ(zp::reg::DeleteTree(HKEY_CURRENT_USER, "X"), ERROR_SUCCESS);
        RegCloseKey(Create(HKEY_CURRENT_USER, "X\\b\\c"));
        ASSERT_EQ(t.Commit(), ERROR_SUCCESS);
    }
    HKEY b = nullptr;
    // The path is asked for in other letter case, and the new levels are found all the same.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "x\\B\\C", b), ERROR_SUCCESS);
    RegCloseKey(b);
    // The handle still refers to the X that was removed, not to the one made again under its name.
    EXPECT_EQ(Get(key, "a").rc, ERROR_KEY_DELETED);
    EXPECT_EQ(zp::reg::DeleteTree(HKEY_CURRENT_USER, "nothing"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, RefusedCreatesChangeNothing) {
    HKEY existing = Create(HKEY_CURRENT_USER, "Software");
    // This switch is not tied to the fixture, so it has to be turned off again below or later
    // creates would be refused too.
    zp::reg::RefuseCreates(true);
    // Starts as something other than null to show that a refused create clears the caller's
    // handle.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    // Even a key that already exists is refused, because this call might have created it; opening
    // it with RegOpenKeyExA is a separate matter.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_ACCESS_DENIED);
    // Everything else still works.
    EXPECT_EQ(Set(existing, "v", REG_SZ, "x"), ERROR_SUCCESS);
    zp::reg::RefuseCreates(false);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Velmora", key), ERROR_FILE_NOT_FOUND);
    RegCloseKey(existing);
}

// Every entry point, run against a database we must not touch. Each result
// must be a failure, except those that never need the database.
void EveryCallFails(const std::string& what) {
    SCOPED_TRACE(what);
    HKEY key = nullptr;
    // Only success is ruled out here and below, since the code depends on why the database cannot
    // be used and the callers set up different reasons.
    EXPECT_NE(Open(HKEY_CURRENT_USER, "Software", key), ERROR_SUCCESS);
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_NE(Set(HKEY_CURRENT_USER, "v", REG_SZ, "x"), ERROR_SUCCESS);
    EXPECT_NE(Get(HKEY_CURRENT_USER, "v").rc, ERROR_SUCCESS);
    EXPECT_NE(RegDeleteKeyA(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS);
    EXPECT_NE(RegDeleteValueA(HKEY_CURRENT_USER, "v"), ERROR_SUCCESS);
    char name[16];
    DWORD cch = sizeof name;
    EXPECT_NE(RegEnumKeyExA(HKEY_CURRENT_USER, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    cch = sizeof name;
    EXPECT_NE(RegEnumValueA(HKEY_CURRENT_USER, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    std::vector<std::string> keys;
    EXPECT_NE(zp::reg::ListSubkeys(HKEY_CURRENT_USER, keys), ERROR_SUCCESS);
    EXPECT_NE(zp::reg::DeleteTree(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS);
    {
        // Nothing can be thrown from the constructor to the caller here; a transaction that could
        // not start tells so through its status.
        zp::reg::Transaction t;
        EXPECT_NE(t.Status(), ERROR_SUCCESS);
    }
}

// Makes a valid SQLite database with a table that is not the store's, and returns its bytes once
// the connection is closed and the file is complete.
std::string ForeignDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    return ReadFileBytes(path);
}

TEST_F(Registry, DamagedDatabaseIsLeftByteForByteUnchanged) {
    struct Row {
        const char* what;
        std::string bytes;  // empty: a foreign SQLite database made by the row
    };
    // The length is given because the signature ends in a NUL, which a plain C string would drop,
    // leaving 15 bytes instead of 16.
    std::string header("SQLite format 3\0", 16);
    const Row rows[] = {
        {"text file", "this is not a database\n"},
        {"binary junk", std::string(4096, '\xA5')},
        {"header then junk", header + std::string(2000, '\x01')},
        {"someone else's SQLite database", ""},
    };
    for (const Row& row : rows) {
        // The store must let go of the previous row's file before the folder is removed, or it
        // could go on using that one.
        zp::reg::CloseStore();
        std::filesystem::remove_all(config.Dir());
        // For the foreign database, the first half of the comma expression makes the folder and an
        // empty file, which SQLite takes as a new database and fills. In the other rows the bytes
        // written are also the bytes expected.
        std::string before = row.bytes.empty()
                                 ? (config.Write("registry.db", ""), ForeignDatabase(config.Db()))
                                 : (config.Write("registry.db", row.bytes), row.bytes);
        ASSERT_FALSE(before.empty());
        EveryCallFails(row.what);
        // Closing comes before the comparison, so that anything written only on closing would be
        // noticed as well.
        zp::reg::CloseStore();
        EXPECT_EQ(ReadFileBytes(config.Db()), before) << row.what;
        // Nor is anything left beside it.
        auto entries = std::distance(std::filesystem::directory_iterator(config.Dir()),
                                     std::filesystem::directory_iterator());
        // The one entry is the database itself. A journal, a write-ahead log or a backup copy
        // beside it would raise the count.
        EXPECT_EQ(entries, 1) << row.what;
    }
}

TEST_F(Registry, DatabaseThatCannotBeOpenedIsLeftAlone) {
    std::filesystem::create_directories(config.Db());  // a directory where the file should be
    // The file inside shows afterwards that the directory was not removed or replaced to make room
    // for a database.
    config.Write("registry.db/keep", "x");
    EveryCallFails("directory");
    EXPECT_EQ(ReadFileBytes(config.Db() + "/keep"), "x");
}

// A store holding L with v = 1, closed, for another connection to take.
void StoreL() {
    HKEY key = Create(HKEY_CURRENT_USER, "L");
    ASSERT_EQ(Set(key, "v", REG_DWORD, Dword(1)), ERROR_SUCCESS);
    RegCloseKey(key);
    // With the store closed, the other connection can take locks or change the journal mode
    // without meeting one of ours.
    zp::reg::CloseStore();
}

TEST_F(Registry, AWriteHeldElsewhereLetsReadsThroughAndMakesWritesWaitThenFailWhole) {
    StoreL();
    HKEY key = nullptr;
    // Each refused write waits this long before it gives up, so 100 ms keeps the test short. The
    // destructor puts back 5000.
    BusyTimeout shortWait(100);
    HeldWrite other(config.Db());

    // Reads see what was last committed, not the other's work in progress.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "L", key), ERROR_SUCCESS);
    // The other connection has changed this value to 9 without committing, so 1 is the right
    // answer. It can be read at all because the store uses a write-ahead log.
    EXPECT_EQ(Get(key, "v").data, Dword(1));
    EXPECT_EQ(Set(key, "w", REG_DWORD, Dword(3)), ERROR_LOCK_VIOLATION);
    HKEY made = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
              ERROR_LOCK_VIOLATION);
    {
        zp::reg::Transaction t;
        EXPECT_EQ(t.Status(), ERROR_LOCK_VIOLATION);
    }
    other.Release();

    // The same call that was refused above now succeeds, through the same handle, without the
    // store being opened again.
    EXPECT_EQ(Set(key, "w", REG_DWORD, Dword(3)), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, "v").data, Dword(1));
    EXPECT_EQ(Get(key, "w").data, Dword(3));
    // The refused create must not have left the key behind.
    EXPECT_EQ(Open(key, "New", made), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, AWriterWaitsForAnotherProcesssWriteToEnd) {
    StoreL();
    HKEY key = nullptr;
    // The key is opened before the other connection takes its lock, so only the write below has to
    // wait.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "L", key), ERROR_SUCCESS);
    HeldWrite other(config.Db());
    // Well inside the store's wait of 5 seconds.
    std::thread release([&] {
        usleep(300 * 1000);
        other.Release();
    });
    // If the write did not wait, it would fail while the lock is still held for 300 ms. The check
    // is not a fatal one, because returning early would destroy a thread that has not been joined,
    // and that ends the program.
    EXPECT_EQ(Set(key, "v", REG_DWORD, Dword(2)), ERROR_SUCCESS);
    release.join();
    // The other's 9 was rolled back and ours came after it, so neither 9 nor the old 1 may remain.
    EXPECT_EQ(Get(key, "v").data, Dword(2));
    RegCloseKey(key);
}

// A store another program has taken out of the write-ahead log and holds
// exclusively cannot even be read: every call fails, and nothing changes.
TEST_F(Registry, ExclusivelyLockedDatabaseFailsAndRecovers) {
    StoreL();
    HKEY key = nullptr;
    BusyTimeout shortWait(50);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(config.Db().c_str(), &other), SQLITE_OK);
    // SQLite can leave the write-ahead log only while no other connection is open, which is why
    // the store was closed first. In the mode set here, an exclusive lock keeps readers out too.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Taken after the change of mode, which is itself recorded in the file, so that only changes
    // made by the failing calls would show.
    std::string before = ReadFileBytes(config.Db());
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EveryCallFails("locked");
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Compared before the store is opened again, since a working store may write to the file.
    EXPECT_EQ(ReadFileBytes(config.Db()), before);

    // Once the lock is gone, the same store works again.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "L", key), ERROR_SUCCESS);
    // The value from before the lock is still there, and the failed calls did not leave the store
    // in a state where it refuses to open.
    EXPECT_EQ(Get(key, "v").data, Dword(1));
    RegCloseKey(key);
}

}  // namespace
