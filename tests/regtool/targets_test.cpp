// zephine32-reg against what can stand at an export's path, and against key
// trees deeper than the store lets anyone make.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "tests/registry/temp_config.h"
#include "tests/regtool/store_helpers.h"
#include "tests/regtool/tool_runner.h"

namespace {

constexpr uid_t kNobody = 65534;

// FF FE is the UTF-16LE byte-order mark. The "old" that the rows write beforehand does not have
// it, so it shows that the export really wrote.
bool StartsAsRegFile(const std::string& bytes) {
    return bytes.size() > 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
}

// Gives 0 when nothing is there. By default a link counts as a link, whatever it points to.
mode_t Kind(const std::string& path, bool follow = false) {
    struct stat st {};
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return 0;
    return st.st_mode & S_IFMT;
}

class RegToolTargets : public ::testing::Test {
  protected:
    TempConfig config;
};

TEST_F(RegToolTargets, ExportWritesFilesAndThroughLinksAndRefusesAnythingElse) {
    PutValue("Software\\E", "v", "x");
    const std::string dir = config.Root() + "/out";
    std::filesystem::create_directories(dir);
    struct Row {
        const char* what;
        std::function<bool(const std::string& path)> make;  // false: cannot be made here
        const char* refusal;                                // nullptr: written
    };
    int listener = -1;
    const Row rows[] = {
        {"no file yet", [](const std::string&) { return true; }, nullptr},
        {"a regular file",
         [](const std::string& p) {
             // The temporary stream closes at the end of the statement, so the bytes are in the
             // file before its owner and mode change.
             std::ofstream(p) << "old";
             // Someone else's file, where we may make it so.
             if (geteuid() == 0 && chown(p.c_str(), kNobody, kNobody) != 0) return false;
             // Neither 0600 nor the 0644 of a usual umask, so a new file put in its place would be
             // noticed.
             return chmod(p.c_str(), 0640) == 0;
         },
         nullptr},
        {"a symlink to a regular file",
         [&](const std::string& p) {
             std::ofstream(dir + "/real.reg") << "old";
             // A relative target is looked up from the link's own directory, so this means
             // real.reg in dir.
             return symlink("real.reg", p.c_str()) == 0;
         },
         nullptr},
        {"a symlink to nothing",
         [](const std::string& p) { return symlink("missing.reg", p.c_str()) == 0; },
         "symbolic link to nothing"},
        {"a symlink to a device",
         [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
         "character device"},
        {"a device node",
         [](const std::string& p) {
             // Making a device node takes root; for anyone else this returns false.
             return geteuid() == 0 && mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         "character device"},
        {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "named pipe"},
        {"a socket", [&](const std::string& p) { return BindSocketAt(p, listener); }, "socket"},
        {"a directory", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; },
         "a directory"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new name for each row, so that nothing left by an earlier one is in the way.
        std::string path = dir + "/t" + std::to_string(n++) + ".reg";
        // A row that cannot be set up counts as a failure instead of passing unseen, and the
        // remaining rows still run.
        if (!row.make(path)) {
            ADD_FAILURE() << "could not make it" << (geteuid() ? " (not root)" : "");
            continue;
        }
        // Taken before the export, to compare with afterwards; 0 for the row with no file yet.
        mode_t kindBefore = Kind(path);
        // /y answers the overwrite question in advance, so existing targets get past it and meet
        // the check on their kind.
        ToolResult r = RunTool(config, {"export", "HKCU\\Software\\E", path, "/y"});
        if (!row.refusal) {
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_TRUE(StartsAsRegFile(ReadFileBytes(path)));
            if (kindBefore) {
                // Renaming a finished file over path would turn a link into a regular file.
                EXPECT_EQ(Kind(path), kindBefore) << "the link or file was replaced";
            }
            if (kindBefore == S_IFREG) {
                struct stat st {};
                stat(path.c_str(), &st);
                EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file's mode was not kept";
                if (geteuid() == 0) {
                    // Under root a newly made file would belong to root, so this holds only if the
                    // owner was carried over.
                    EXPECT_EQ(st.st_uid, kNobody) << "the file's owner was not kept";
                }
            }
            if (kindBefore == S_IFLNK) {
                // Read by its own name, to show that the bytes went to the file behind the link.
                EXPECT_TRUE(StartsAsRegFile(ReadFileBytes(dir + "/real.reg")));
            }
            continue;
        }
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(row.refusal), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        EXPECT_EQ(Kind(path), kindBefore) << "what was there was replaced";
    }
    if (listener >= 0) close(listener);
    // Nothing half-written is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".zephine32-reg", 0), std::string::npos);
    // Root could have replaced the device itself through the link, so it has to be a character
    // device still.
    EXPECT_EQ(Kind("/dev/null"), mode_t(S_IFCHR));
}

// A chain of keys "k" depth levels deep with the value "leaf" at its end,
// written straight into the database as only a damaged store or another
// program could hold it.
void MakeChain(const std::string& db, int depth) {
    // Lets the store make its own tables and close, before the raw connection opens the same file.
    PutValue("Top", "v", "x");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    // One transaction for the whole chain; otherwise each of up to 10,000 inserts would be a
    // commit of its own.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO keys(parent, name, fold) VALUES(?1, x'6b', x'6b')", -1,
                       &insert, nullptr);
    // Parent 0 puts the first key directly under HKEY_CURRENT_USER, where the tests look for it as
    // HKCU\k.
    int64_t parent = 0;
    for (int i = 0; i < depth; ++i) {
        sqlite3_bind_int64(insert, 1, parent);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // A statement that has been stepped must be reset before its parameter can be bound again.
        sqlite3_reset(insert);
        // Each new row is the parent of the next, so a depth of 3 gives k\k\k. After the loop this
        // is the deepest key, which gets the value.
        parent = sqlite3_last_insert_rowid(raw);
    }
    sqlite3_finalize(insert);
    std::string leaf = "INSERT INTO vals VALUES(" + std::to_string(parent) +
                       ", x'6c656166', x'6c656166', 1, x'686900')";
    ASSERT_EQ(sqlite3_exec(raw, leaf.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}

TEST_F(RegToolTargets, DeepTreesAreWalkedAndKeysBeyond512LevelsAreRefused) {
    // Both are far beyond 512: the limit holds for making keys, while searching, exporting and
    // deleting must cope with what is there.
    for (int depth : {1000, 10000}) {
        SCOPED_TRACE(depth);
        // Closed before its files are removed, so this process does not go on using a deleted
        // database.
        zp::reg::CloseStore();
        std::filesystem::remove_all(config.Dir());
        MakeChain(config.Db(), depth);
        ToolResult r = RunTool(config, {"query", "HKCU\\k", "/s", "/v", "leaf"});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.out.find("End of search: 1 match(es) found."), std::string::npos);
        // An export of 10,000 levels would spell out 10,000 paths of up to
        // 20,000 characters each; a thousand make the point.
        if (depth == 1000) {
            std::string file = config.Root() + "/deep.reg";
            // No /y is needed, as the file does not exist yet.
            r = RunTool(config, {"export", "HKCU\\k", file});
            EXPECT_EQ(r.exit, 0) << r.err;
            // Its 1,000 levels cannot come back in.
            std::filesystem::remove_all(config.Dir());
            zp::reg::CloseStore();
            r = RunTool(config, {"import", file});
            EXPECT_EQ(r.exit, 1);
            // The message names the first level that is too deep, 513, not the 1,000 of the whole
            // file.
            EXPECT_NE(r.err.find("513 levels below HKEY_CURRENT_USER; keys go at most 512"),
                      std::string::npos)
                << r.err;
            zp::reg::CloseStore();
            HKEY key = nullptr;
            // Not even the first 512 levels remain, so a refused import leaves none of its keys.
            EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "k", 0, KEY_READ, &key),
                      ERROR_FILE_NOT_FOUND);
            zp::reg::CloseStore();
        }
        if (depth == 10000) {
            // Only the deeper tree is left to delete; the other went with its directory before the
            // import.
            r = RunTool(config, {"delete", "HKCU\\k", "/f"});
            EXPECT_EQ(r.exit, 0) << r.err;
        }
    }

    std::string levels512 = "HKCU", levels513;
    // The root is not counted, so 512 additions reach the limit exactly and one more makes 513.
    for (int i = 0; i < 512; ++i) levels512 += "\\k";
    levels513 = levels512 + "\\k";
    ToolResult r = RunTool(config, {"add", levels513, "/v", "x", "/d", "y", "/f"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("513 levels"), std::string::npos) << r.err;
    // The limit itself is allowed, and the refused add just before does not stand in the way.
    r = RunTool(config, {"add", levels512, "/v", "x", "/d", "y", "/f"});
    EXPECT_EQ(r.exit, 0) << r.err;
}

}  // namespace
