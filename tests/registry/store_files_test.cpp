// The files the store lives in: only ours, never through a symlink, kept
// private; and keys no deeper than 512 levels.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "tests/registry/temp_config.h"

namespace {

// Missing levels along path are made too, so one call can build a whole chain. No disposition is
// asked for: a key that was already there returns ERROR_SUCCESS just like a new one. The caller
// closes key.
LSTATUS CreateKey(HKEY parent, const std::string& path, HKEY* key) {
    return RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, key, nullptr);
}

// Makes a store with one value and closes it.
void MakeStore() {
    HKEY key = nullptr;
    // A failing ASSERT returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "K", &key), ERROR_SUCCESS);
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // With the store closed, callers can change names, modes and owners on disk, and the next
    // registry call meets them on a fresh open.
    zp::reg::CloseStore();
}

// True needs the key "K" that MakeStore makes. False can also mean that the key is missing, so the
// tests look at StoreProblem() as well to see why.
bool ReadWorks() {
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Hands back the raw code, because the tests tell ERROR_ACCESS_DENIED (a refused file) from
// ERROR_CANTOPEN (no usable directory).
LSTATUS Write() {
    HKEY key = nullptr;
    LSTATUS rc = CreateKey(HKEY_CURRENT_USER, "W", &key);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    return rc;
}

class StoreFiles : public ::testing::Test {
  protected:
    // The tests provoke problems on purpose and read them through StoreProblem(). The setting
    // outlives the fixture, so TearDown turns it on again.
    void SetUp() override { zp::reg::ReportProblemsOnStderr(false); }
    void TearDown() override { zp::reg::ReportProblemsOnStderr(true); }
    // Built before SetUp and destroyed after TearDown, and new for each test, so no test sees
    // another's store.
    TempConfig config;
};

TEST_F(StoreFiles, ASymlinkAtAnyOfTheStoresNamesIsRefusedAndItsTargetLeftAlone) {
    // The empty suffix is the database itself; the others are the names SQLite gives its rollback
    // journal, write-ahead log and shared-memory index.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(std::string("registry.db") + suffix);
        zp::reg::CloseStore();
        std::filesystem::remove_all(config.Dir());
        // For a companion file a real database has to exist first, so that the link is the one
        // thing out of place.
        if (*suffix) MakeStore();
        // A file the user did not mean to hand over, planted behind the name.
        std::string planted = config.Root() + "/planted";
        { std::ofstream(planted) << ""; }
        // Differs from the 0600 the store gives its own files, so a chmod that went through the
        // link would show below.
        chmod(planted.c_str(), 0644);
        std::filesystem::create_directories(config.Dir());
        std::string name = config.Db() + suffix;
        // symlink() fails with EEXIST on a name that is taken, and MakeStore may have left a file
        // there.
        std::filesystem::remove(name);
        ASSERT_EQ(symlink(planted.c_str(), name.c_str()), 0);

        EXPECT_FALSE(ReadWorks());
        EXPECT_EQ(Write(), ERROR_ACCESS_DENIED);
        std::string why = zp::reg::StoreProblem();
        EXPECT_NE(why.find(name), std::string::npos) << why;
        EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
        // SQLite accepts an empty file as a new database, so a link that was followed could leave
        // bytes here.
        EXPECT_EQ(ReadFileBytes(planted), "");
        EXPECT_EQ(Mode(planted), 0644u);
        struct stat st {};
        // lstat looks at the link itself, which must still be there and not be replaced by a file.
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        std::filesystem::remove(name);
        std::filesystem::remove(planted);
    }
}

TEST_F(StoreFiles, TheDirectoryAndTheDatabaseAreMadePrivate) {
    struct Row {
        const char* what;
        mode_t dir, db;  // 0: made by the store
    };
    const Row rows[] = {
        {"made by the store", 0, 0},
        {"a shared directory and a readable file", 0755, 0644},
        {"open to everyone", 0777, 0666},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        zp::reg::CloseStore();
        std::filesystem::remove_all(config.Dir());
        if (row.dir) {
            MakeStore();
            chmod(config.Dir().c_str(), row.dir);
            chmod(config.Db().c_str(), row.db);
            // The first access after the chmod: a mere read has to bring 0755 and 0644 down to
            // 0700 and 0600.
            EXPECT_TRUE(ReadWorks());
        } else {
            // Under a umask that would leave both open.
            mode_t old = umask(0);
            EXPECT_EQ(Write(), ERROR_SUCCESS);
            // The umask belongs to the whole process. The check above is an EXPECT, so this line
            // is reached even when it fails.
            umask(old);
        }
        EXPECT_EQ(Mode(config.Dir()), 0700u);
        EXPECT_EQ(Mode(config.Db()), 0600u);
    }
}

// Needs another user to own the files: only root can arrange that.
TEST_F(StoreFiles, FilesOfAnotherUserAreRefusedAndKeepTheirModes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files to another user";
    const uid_t nobody = 65534;
    for (bool dirToo : {false, true}) {
        SCOPED_TRACE(dirToo ? "directory and database" : "database");
        zp::reg::CloseStore();
        std::filesystem::remove_all(config.Dir());
        MakeStore();
        // Modes the store would tighten on files of its own; finding them unchanged shows that the
        // refusal came before any chmod.
        chmod(config.Db().c_str(), 0644);
        chmod(config.Dir().c_str(), 0755);
        ASSERT_EQ(chown(config.Db().c_str(), nobody, nobody), 0);
        if (dirToo) {
            ASSERT_EQ(chown(config.Dir().c_str(), nobody, nobody), 0);
        }

        EXPECT_FALSE(ReadWorks());
        EXPECT_EQ(Write(), ERROR_ACCESS_DENIED);
        std::string why = zp::reg::StoreProblem();
        // With both owned by someone else the message names the directory, otherwise the database.
        EXPECT_NE(why.find(dirToo ? config.Dir() : config.Db()), std::string::npos) << why;
        EXPECT_NE(why.find("another user"), std::string::npos) << why;
        EXPECT_EQ(Mode(config.Db()), 0644u);
        EXPECT_EQ(Mode(config.Dir()), 0755u);
    }
}

TEST_F(StoreFiles, AConfigHomeThatIsAFileIsNamedWithTheReason) {
    std::filesystem::create_directories(config.Root());
    std::string file = config.Root() + "/not-a-dir";
    { std::ofstream(file) << "x"; }
    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
    // Closing makes the next access look up XDG_CONFIG_HOME again.
    zp::reg::CloseStore();
    EXPECT_EQ(Write(), ERROR_CANTOPEN);
    std::string why = zp::reg::StoreProblem();
    EXPECT_NE(why.find(file + " is not a directory"), std::string::npos) << why;
    EXPECT_EQ(ReadFileBytes(file), "x");
    setenv("XDG_CONFIG_HOME", config.Home().c_str(), 1);
    zp::reg::CloseStore();
}

// Joins n copies of name with backslashes: Levels(3) is k\k\k, and Levels(0) is empty.
std::string Levels(size_t n, const char* name = "k") {
    std::string path;
    for (size_t i = 0; i < n; ++i) path += (i ? "\\" : "") + std::string(name);
    return path;
}

TEST_F(StoreFiles, KeysStopAt512LevelsWhereverTheCreateStarts) {
    HKEY deepest = nullptr;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, Levels(512), &deepest), ERROR_SUCCESS);
    HKEY key = nullptr;
    // deepest stands at level 512, so a single further name would be level 513.
    EXPECT_EQ(CreateKey(deepest, "one more", &key), ERROR_INVALID_PARAMETER);
    RegCloseKey(deepest);

    HKEY middle = nullptr;
    // Level 500 exists already as an ancestor of the 512-level chain.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Levels(500).c_str(), 0, KEY_ALL_ACCESS, &middle),
              ERROR_SUCCESS);
    // Twelve more levels are allowed, thirteen are not, and a refused create
    // leaves none of the levels it would have made.
    EXPECT_EQ(CreateKey(middle, Levels(13, "n"), &key), ERROR_INVALID_PARAMETER);
    // "n" alone would be level 501, well within the limit, so its absence shows that the create is
    // all or nothing.
    EXPECT_EQ(RegOpenKeyExA(middle, "n", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(CreateKey(middle, Levels(12, "n"), &key), ERROR_SUCCESS);
    RegCloseKey(key);
    RegCloseKey(middle);
    // A new name, so that none of its levels exist from the chain of "k" keys.
    EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, Levels(513, "m"), &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "m", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
