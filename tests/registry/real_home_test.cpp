// The store in homes as people have them: a configuration directory reached
// through symbolic links, a store that can be read but not written, and a
// store whose rows break what the store relies on.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "tests/registry/temp_config.h"

namespace {

namespace fs = std::filesystem;

// Creates the key if needed and writes one four-byte value, returning the first error met. Tests
// can thus compare one status, whether the store refuses at the key or at the value.
LSTATUS SetNumber(const char* value, DWORD number) {
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora", 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4);
    RegCloseKey(key);
    return rc;
}

// The stored number, or ~0 with the error in rc.
DWORD GetNumber(const char* value, LSTATUS* rc = nullptr) {
    HKEY key = nullptr;
    DWORD number = ~0u, size = 4;
    // Opens with read access and creates nothing, so it also serves on a store that cannot be
    // written.
    LSTATUS got = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velmora", 0, KEY_READ, &key);
    if (got == ERROR_SUCCESS) {
        got =
            RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
        RegCloseKey(key);
    }
    if (rc) *rc = got;
    // A failure gives ~0 whatever the query left in number. A stored FFFFFFFF would look the same,
    // and rc is what tells them apart.
    return got == ERROR_SUCCESS ? number : ~0u;
}

// Restores one environment variable when the test ends.
class EnvVar {
  public:
    // Records the value and changes nothing itself; the tests call setenv freely afterwards. The
    // name is kept as a pointer, so it must outlive the object, as a literal does.
    explicit EnvVar(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) {
            had_ = true;
            // Copied, because a later setenv may overwrite or free the text that getenv points to.
            old_ = v;
        }
    }
    ~EnvVar() {
        // A variable that was unset is removed again, not set to an empty string, since had_ keeps
        // the two cases apart.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

class RealHome : public ::testing::Test {
  protected:
    // These tests provoke problems on purpose and read them through StoreProblem(), so the reports
    // on stderr are turned off meanwhile.
    void SetUp() override { zp::reg::ReportProblemsOnStderr(false); }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the store is closed while
        // the environment and config still exist.
        zp::reg::CloseStore();
        zp::reg::ReportProblemsOnStderr(true);
    }
    // Declared before config, so both variables are recorded before it is constructed and restored
    // after it is destroyed.
    EnvVar home{"HOME"};
    EnvVar xdg{"XDG_CONFIG_HOME"};
    TempConfig config;
};

TEST_F(RealHome, LinksAboveOurDirectoryAreFollowedAndWhatTheyReachIsLeftAsItIs) {
    struct Row {
        const char* what;
        // Builds the layout below root; returns the directory the link
        // leads to, whose mode must stay as the user left it.
        std::function<std::string(const std::string& root)> layout;
    };
    const Row rows[] = {
        {"XDG_CONFIG_HOME is a link",
         [](const std::string& root) {
             fs::create_directories(root + "/dotfiles/config");
             fs::create_directory_symlink(root + "/dotfiles/config", root + "/xdg");
             setenv("XDG_CONFIG_HOME", (root + "/xdg").c_str(), 1);
             return root + "/dotfiles/config";
         }},
        {"~/.config is a link",
         [](const std::string& root) {
             fs::create_directories(root + "/home");
             fs::create_directories(root + "/dotfiles/config");
             fs::create_directory_symlink(root + "/dotfiles/config", root + "/home/.config");
             setenv("HOME", (root + "/home").c_str(), 1);
             unsetenv("XDG_CONFIG_HOME");
             return root + "/dotfiles/config";
         }},
        {"HOME is a link, ~/.config not made yet",
         [](const std::string& root) {
             // Here the link leads to the home itself and .config does not exist, so the store has
             // to make it behind the link. The returned directory is the home, not a configuration
             // directory.
             fs::create_directories(root + "/data/me");
             fs::create_directory_symlink(root + "/data/me", root + "/home");
             setenv("HOME", (root + "/home").c_str(), 1);
             unsetenv("XDG_CONFIG_HOME");
             return root + "/data/me";
         }},
        {"a relative link to ~/.config",
         [](const std::string& root) {
             fs::create_directories(root + "/home/dotfiles/config");
             // A relative link is resolved from the directory that holds it, so this one leads to
             // home/dotfiles/config whatever the working directory is.
             fs::create_directory_symlink("dotfiles/config", root + "/home/.config");
             setenv("HOME", (root + "/home").c_str(), 1);
             unsetenv("XDG_CONFIG_HOME");
             return root + "/home/dotfiles/config";
         }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows change the environment, so the store is closed first and the next access opens
        // the one at the new place.
        zp::reg::CloseStore();
        std::string root = config.Root() + "/" + std::to_string(n++);
        fs::create_directories(root);
        std::string target = row.layout(root);
        // Sets the mode outright, free of the umask, and to something other than the 0700 the
        // store gives its own directory, so that a stray chmod on the user's directory would show.
        chmod(target.c_str(), 0755);

        EXPECT_EQ(SetNumber("n", 7), ERROR_SUCCESS) << zp::reg::StoreProblem();
        // Closing between the write and the read makes the number come back through a second
        // opening of the same linked path.
        zp::reg::CloseStore();
        EXPECT_EQ(GetNumber("n"), 7u) << zp::reg::StoreProblem();
        EXPECT_EQ(Mode(target), 0755u);
        // The store lies behind the link, in a directory of its own.
        std::string real = fs::canonical(target).string();
        // Three rows return the configuration directory, where zephine32 lies directly. For the
        // home that is a link it lies one level down, in the .config the store has made.
        std::string ours =
            real + (fs::exists(real + "/zephine32") ? "" : "/.config") + "/zephine32";
        struct stat st {};
        // lstat does not follow a final link, so a link in the place of the directory would fail
        // the check below.
        ASSERT_EQ(lstat(ours.c_str(), &st), 0) << ours;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(Mode(ours + "/registry.db"), 0600u);
    }
}

TEST_F(RealHome, OurOwnDirectoryAsALinkIsRefusedAndWhatItReachesIsLeftAlone) {
    std::string elsewhere = config.Root() + "/elsewhere";
    fs::create_directories(elsewhere);
    chmod(elsewhere.c_str(), 0755);
    fs::create_directories(config.Home());
    // The link takes the very name the store uses for its own directory, unlike the links above it
    // in the previous test, which are followed.
    fs::create_directory_symlink(elsewhere, config.Dir());

    EXPECT_EQ(SetNumber("n", 1), ERROR_ACCESS_DENIED);
    std::string why = zp::reg::StoreProblem();
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_EQ(Mode(elsewhere), 0755u);
    // Refusing must come before anything is made: no database and no changed mode may appear
    // behind the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A mount of the test's own, taken down at the end; skips the test when the
// machine lets it mount nothing.
class Mount {
  public:
    ~Mount() {
        // A lazy unmount, which succeeds even while a file in the mount is still open. With
        // target_ empty nothing was mounted and there is nothing to undo.
        if (!target_.empty()) umount2(target_.c_str(), MNT_DETACH);
    }
    bool Tmpfs(const std::string& target, const char* size) {
        if (mount("tmpfs", target.c_str(), "tmpfs", 0, size) != 0) return Failed();
        target_ = target;
        return true;
    }
    bool ReadOnlyBind(const std::string& source, const std::string& target) {
        // Linux ignores the read-only flag when a bind mount is first made, so it takes a second
        // call that remounts it.
        if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return Failed();
        // Set between the two calls, so that the destructor also takes down a bind whose remount
        // failed.
        target_ = target;
        if (mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return Failed();
        return true;
    }
    const std::string& Error() const { return error_; }

  private:
    bool Failed() {
        // Has to run straight after the failed mount call, whose errno it reads.
        error_ = std::string("cannot mount here (") + std::strerror(errno) + "); needs root";
        return false;
    }
    std::string target_;
    std::string error_;
};

// Fills the file system holding dir until a write fails.
void FillUp(const std::string& dir) {
    std::ofstream filler(dir + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    // Flushing each block brings the write to the disk at once, so the loop ends at the first
    // block that no longer fits. The file stays behind and keeps the disk full until it is
    // removed.
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
}

TEST_F(RealHome, AStoreThatCanBeReadButNotWrittenIsReadAndWritesNameTheCause) {
    struct Row {
        const char* what;
        // The status expected both from WritesRefused and from an actual write.
        LSTATUS writeFails;
        const char* cause;
        // Such a row is skipped with a message when spoil fails; for the others that is a test
        // failure.
        bool needsMount;
        // Makes the stored store unwritable; "" or why it cannot here.
        std::function<std::string(Mount&, const std::string& root)> spoil;
        // Undoes it, so that a later write lands again; null if not undone.
        std::function<void(const std::string& root)> mend;
    };
    const Row rows[] = {
        {"a database its owner made 0400", ERROR_WRITE_PROTECT, "read-only (mode 0400)", false,
         [&](Mount&, const std::string&) {
             // Root would not be stopped by this mode, yet the row expects the same refusal from
             // root, so the store has to heed the mode itself.
             chmod(config.Db().c_str(), 0400);
             return std::string();
         },
         nullptr},
        {"a read-only file system", ERROR_WRITE_PROTECT, "read-only file system", true,
         [&](Mount& m, const std::string& root) {
             // The view shows the same files read-only. The store is then reached through the
             // view, while the original directory stays writable.
             std::string view = root + "/view";
             fs::create_directories(view);
             if (!m.ReadOnlyBind(config.Home(), view)) return m.Error();
             setenv("XDG_CONFIG_HOME", view.c_str(), 1);
             return std::string();
         },
         nullptr},
        {"a full disk", ERROR_DISK_FULL, "is full", true,
         [&](Mount& m, const std::string& root) {
             std::string disk = root + "/disk";
             fs::create_directories(disk);
             if (!m.Tmpfs(disk, "size=512k")) return m.Error();
             setenv("XDG_CONFIG_HOME", disk.c_str(), 1);
             // The tmpfs starts empty, so it needs a store of its own, holding the 5 that the
             // checks read back. It is closed before the filling, so that the next access opens it
             // on a full disk.
             if (SetNumber("n", 5) != ERROR_SUCCESS) return std::string("no store on the tmpfs");
             zp::reg::CloseStore();
             FillUp(disk);
             return std::string();
         },
         [](const std::string& root) { fs::remove(root + "/disk/filler"); }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string root = config.Root() + "/ro" + std::to_string(n++);
        fs::create_directories(root);
        // An earlier row may have pointed this at its own mount. Each row starts in the usual
        // place with a fresh store holding 5.
        setenv("XDG_CONFIG_HOME", config.Home().c_str(), 1);
        zp::reg::CloseStore();
        fs::remove_all(config.Dir());
        ASSERT_EQ(SetNumber("n", 5), ERROR_SUCCESS);
        zp::reg::CloseStore();
        // Lives for one pass of the loop, so the mount goes when the row ends, also when it is
        // skipped or an assertion returns.
        Mount mount;
        if (std::string why = row.spoil(mount, root); !why.empty()) {
            if (row.needsMount) {
                std::printf("skipped row \"%s\": %s\n", row.what, why.c_str());
                continue;
            }
            FAIL() << why;
        }
        // Asked for after spoil, which may have moved the store to a mount. The bytes and mode
        // taken here are the reference for the checks after the refused write.
        std::string db = zp::reg::DatabasePath();
        std::string before = ReadFileBytes(db);
        mode_t mode = Mode(db);

        LSTATUS rc = ERROR_SUCCESS;
        EXPECT_EQ(GetNumber("n", &rc), 5u) << rc << " " << zp::reg::StoreProblem();
        std::string why;
        // Asked before any write is tried, this must already give the status and cause that the
        // write below then meets.
        EXPECT_EQ(zp::reg::WritesRefused(&why), row.writeFails);
        EXPECT_NE(why.find(row.cause), std::string::npos) << why;
        EXPECT_EQ(SetNumber("n", 6), row.writeFails);
        EXPECT_NE(zp::reg::StoreProblem().find(row.cause), std::string::npos)
            << zp::reg::StoreProblem();
        EXPECT_EQ(GetNumber("n"), 5u);
        EXPECT_EQ(Mode(db), mode);
        EXPECT_TRUE(ReadFileBytes(db) == before) << "the store was changed";
        // The store is not closed in between: once there is room, the connection that was refused
        // must be able to write again.
        if (row.mend) {
            row.mend(root);
            EXPECT_EQ(SetNumber("n", 6), ERROR_SUCCESS) << zp::reg::StoreProblem();
            EXPECT_EQ(GetNumber("n"), 6u);
        }
        zp::reg::CloseStore();
    }
}

// A store as an older or foreign build of ours might have left it: our
// header, our tables, but without the constraints on names.
void MakeLooseStore(const std::string& path, const char* rows) {
    fs::create_directories(fs::path(path).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " name BLOB NOT NULL, fold BLOB NOT NULL);"
        "CREATE TABLE vals(key INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL,"
        " type INTEGER NOT NULL, data BLOB NOT NULL);"
        "PRAGMA application_id=1515205426; PRAGMA user_version=1;"
        "INSERT INTO keys(id, parent, name, fold) VALUES(1, 0, 'Software', 'software'),"
        " (2, 1, 'Velmora', 'velmora');"
        "INSERT INTO vals VALUES(2, 'n', 'n', 4, x'05000000');";
    // The added rows go in before the casts below, so their names become blobs too. SQLite holds
    // no text equal to a blob, so names left as text would not be found.
    sql += rows;
    // The store binds every name as a blob.
    sql +=
        "UPDATE keys SET name=CAST(name AS BLOB), fold=CAST(fold AS BLOB);"
        "UPDATE vals SET name=CAST(name AS BLOB), fold=CAST(fold AS BLOB);";
    char* err = nullptr;
    // SQLite fills err only on failure, and the message is streamed only then. Freeing a null
    // pointer does nothing.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
    sqlite3_free(err);
    sqlite3_close(db);
}

TEST_F(RealHome, RowsThatBreakOneNamePerPlaceAreDamageNeverWrittenInto) {
    struct Row {
        const char* what;
        const char* rows;
        const char* damage;  // nullptr: a sound store, given the constraints
    };
    // The fold column decides what counts as the same name: N and n share the fold n under key 2
    // and so clash. In the last row the repeated folds have different parents, 1 and 2, and
    // different keys, 2 and 3, which is allowed.
    const Row rows[] = {
        {"two keys of one name", "INSERT INTO keys VALUES(3, 1, 'Velmora', 'velmora');",
         "two keys of the same name"},
        {"two values of one name", "INSERT INTO vals VALUES(2, 'N', 'n', 4, x'06000000');",
         "two values of the same name"},
        {"names alike but for letter case, in different keys",
         "INSERT INTO keys VALUES(3, 2, 'Velmora', 'velmora');"
         "INSERT INTO vals VALUES(3, 'n', 'n', 4, x'06000000');",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        zp::reg::CloseStore();
        fs::remove_all(config.Dir());
        MakeLooseStore(config.Db(), row.rows);
        std::string before = ReadFileBytes(config.Db());

        // Read as far as it can be: the first row found.
        EXPECT_EQ(GetNumber("n"), 5u) << zp::reg::StoreProblem();
        // No value is called m, so this write would not touch the doubled rows. It is refused all
        // the same, as damage anywhere closes the whole store to writing.
        LSTATUS write = SetNumber("m", 1);
        if (row.damage) {
            std::string why;
            EXPECT_EQ(zp::reg::WritesRefused(&why), ERROR_BADDB);
            for (const char* words : {row.damage, "damaged", "export", "move the file aside"})
                EXPECT_NE(why.find(words), std::string::npos) << words << " in: " << why;
            EXPECT_EQ(write, ERROR_BADDB);
            HKEY key = nullptr;
            // Opening with full access still succeeds on the damaged store; it is the delete that
            // has to fail.
            ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &key),
                      ERROR_SUCCESS);
            EXPECT_EQ(RegDeleteKeyA(key, "Velmora"), ERROR_BADDB);
            RegCloseKey(key);
            // Closed before the comparison, so that anything written on closing would show in the
            // file as well.
            zp::reg::CloseStore();
            EXPECT_TRUE(ReadFileBytes(config.Db()) == before) << "the damaged store was changed";
        } else {
            EXPECT_EQ(write, ERROR_SUCCESS) << zp::reg::StoreProblem();
            EXPECT_EQ(GetNumber("m"), 1u);
            zp::reg::CloseStore();
            // The store now holds the constraint itself.
            sqlite3* db = nullptr;
            // A plain connection goes around the store's own checks, so what refuses the inserts
            // is the database.
            ASSERT_EQ(sqlite3_open(config.Db().c_str(), &db), SQLITE_OK);
            // The name is x but its fold is that of Velmora under the same parent, so the
            // constraint must lie on the fold and not on the name.
            EXPECT_NE(sqlite3_exec(db,
                                   "INSERT INTO keys(parent, name, fold) VALUES(1, x'78', "
                                   "CAST('velmora' AS BLOB))",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            // The name N with the fold n, under key 2, where n already exists.
            EXPECT_NE(sqlite3_exec(db, "INSERT INTO vals VALUES(2, x'4E', x'6E', 4, x'00')",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
    }
}

// A value SQLite cannot hold is refused as too large, before the store is
// touched, whatever else the call would have written; the largest it holds
// is said. The gigabyte is address space that is never touched.
TEST_F(RealHome, AValueTooLargeForTheStoreIsRefusedAsSuch) {
    ASSERT_EQ(SetNumber("n", 5), ERROR_SUCCESS);
    zp::reg::CloseStore();
    std::string before = ReadFileBytes(config.Db());
    size_t limit = zp::reg::MaxValueBytes();
    // Between them the two bounds place the limit above 900 million bytes and below 2^30, which is
    // 1073741824. The limit plus one therefore fits a DWORD.
    ASSERT_GT(limit, 900u * 1000 * 1000);
    size_t size = size_t(1) << 30;
    ASSERT_GT(size, limit);
    // Reserves addresses without backing memory. The pages are readable, so the call gets a valid
    // buffer, but nothing is allocated as long as no one reads it.
    void* huge = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(huge, MAP_FAILED);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velmora", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    struct Row {
        const char* what;
        DWORD bytes;
        LSTATUS result;
    };
    const Row rows[] = {
        {"a gigabyte", DWORD(size), ERROR_FILE_TOO_LARGE},
        {"one byte over the limit", DWORD(limit + 1), ERROR_FILE_TOO_LARGE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(
            RegSetValueExA(key, "n", 0, REG_BINARY, static_cast<const BYTE*>(huge), row.bytes),
            row.result);
    }
    RegCloseKey(key);
    munmap(huge, size);
    EXPECT_EQ(GetNumber("n"), 5u);
    zp::reg::CloseStore();
    EXPECT_TRUE(ReadFileBytes(config.Db()) == before) << "the store was changed";
}

}  // namespace
