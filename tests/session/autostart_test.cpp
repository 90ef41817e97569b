// zephine32 --autostart=on|off: the user's entry is written and removed,
// a system-wide entry is kept off for this user alone, and no file that
// the program did not write is ever replaced or removed.
#include "platform/x11/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file that is missing or can't be opened reads as an empty string rather than an error, so a
// check on the content then fails with nothing to show.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever is at the path and creates missing parent folders first. The stream is a
// temporary, so the text is flushed and the file closed by the end of the statement, before a test
// goes on to read it.
void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Each test gets a fresh temporary root with one user folder and two system folders below it.
// SetUp only composes those paths and creates none of them, so turning autostart on also has to
// work when the user's folder does not exist yet.
class AutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the chosen name into it in place of the X
        // characters.
        char tmpl[] = "/tmp/zp-autostart-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        dirs_.user = (root_ / "config/autostart").string();
        dirs_.system = {(root_ / "xdg1/autostart").string(), (root_ / "xdg2/autostart").string()};
    }
    void TearDown() override { fs::remove_all(root_); }

    struct Said {
        int status;
        std::string out, err;
    };
    // Runs SetAutostart against the temporary folders with both output streams going to memory, so
    // a test can check the status and the wording together.
    Said Set(bool on, const std::string& program = "/usr/bin/zephine32") {
        char* o = nullptr;
        char* e = nullptr;
        size_t ol = 0, el = 0;
        FILE* out = open_memstream(&o, &ol);
        FILE* err = open_memstream(&e, &el);
        int status = zp::x11::SetAutostart(on, dirs_, program, out, err);
        // The buffer pointers are only guaranteed current after a flush or close, so both streams
        // are closed before o and e are read. The buffers outlive the streams and are freed here,
        // once Said holds copies.
        std::fclose(out);
        std::fclose(err);
        Said s{status, o, e};
        std::free(o);
        std::free(e);
        return s;
    }
    fs::path Entry() const { return fs::path(dirs_.user) / zp::x11::kAutostartFile; }

    fs::path root_;
    zp::x11::AutostartDirs dirs_;
};

TEST_F(AutostartTest, OnWritesTheEntryAndOffRemovesIt) {
    Said on = Set(true);
    EXPECT_EQ(on.status, 0) << on.err;
    std::string text = Slurp(Entry());
    // The leading newline ties a match to the start of a line: without it, "Exec=" would also be
    // found inside the TryExec line.
    for (const char* line :
         {"[Desktop Entry]\n", "\nTryExec=/usr/bin/zephine32\n",
          "\nExec=/usr/bin/zephine32 --wait-for-panel=15\n", "\nX-Zephine32-Autostart=true\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    // The mask drops the set-id and sticky bits, leaving the plain permissions to compare with
    // 0644.
    EXPECT_EQ(fs::status(Entry()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // Again: ours, so replaced; nothing is left beside it.
    EXPECT_EQ(Set(true).status, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dirs_.user), fs::directory_iterator()), 1);

    Said off = Set(false);
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_NE(off.out.find("removed"), std::string::npos) << off.out;
    // Off when already off is no error.
    EXPECT_EQ(Set(false).status, 0);
}

TEST_F(AutostartTest, AFileThatIsNotOursIsNeverReplacedOrRemoved) {
    // Has the right file name and even starts the program, but lacks the X-Zephine32-Autostart
    // line that a written entry carries.
    const std::string mine = "[Desktop Entry]\nType=Application\nExec=zephine32 --my-own\n";
    Put(Entry(), mine);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Said s = Set(on);
        EXPECT_EQ(s.status, 1);
        EXPECT_NE(s.err.find("not written by zephine32"), std::string::npos) << s.err;
        EXPECT_EQ(Slurp(Entry()), mine);
    }
    // A link to an entry of ours is the user's link: it stays, and so does
    // what it points at.
    fs::remove(Entry());
    // A genuine entry is written and then moved behind the link, so its content gives no ground
    // for refusing; only its being a link does.
    ASSERT_EQ(Set(true).status, 0);
    fs::rename(Entry(), root_ / "elsewhere.desktop");
    fs::create_symlink(root_ / "elsewhere.desktop", Entry());
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        EXPECT_EQ(Set(on).status, 1);
        EXPECT_TRUE(fs::is_symlink(Entry()));
        EXPECT_TRUE(fs::exists(root_ / "elsewhere.desktop"));
    }
}

TEST_F(AutostartTest, OffOverridesASystemWideEntryThatWouldStartIt) {
    struct Row {
        const char* first;   // in the first system folder; null: none there
        const char* second;  // in the second
        bool hiddenEntry;    // off leaves a hidden entry of ours
    };
    const Row rows[] = {
        {nullptr, nullptr, false},
        {"[Desktop Entry]\nExec=zephine32\n", nullptr, true},
        {"[Desktop Entry]\nExec=zephine32\nHidden=true\n", nullptr, false},
        // The first folder's entry is the one the session reads.
        {"[Desktop Entry]\nExec=zephine32\nHidden=true\n", "[Desktop Entry]\nExec=zephine32\n",
         false},
        {nullptr, "[Desktop Entry]\nExec=zephine32\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.first ? r.first : "-") + " | " + (r.second ? r.second : "-"));
        // Clears the entry and system files of the previous row; Put and Set create the folders
        // again as needed.
        fs::remove_all(root_);
        if (r.first) Put(fs::path(dirs_.system[0]) / zp::x11::kAutostartFile, r.first);
        if (r.second) Put(fs::path(dirs_.system[1]) / zp::x11::kAutostartFile, r.second);
        // Turning on first gives every row an entry of ours, so off must either remove it or leave
        // a hidden one in its place. In the last row only the second system folder would start the
        // program, and the hidden entry stays.
        ASSERT_EQ(Set(true).status, 0);
        Said off = Set(false);
        EXPECT_EQ(off.status, 0) << off.err;
        EXPECT_EQ(fs::exists(Entry()), r.hiddenEntry);
        if (r.hiddenEntry) {
            EXPECT_NE(Slurp(Entry()).find("\nHidden=true\n"), std::string::npos);
        }
    }
}

TEST(AutostartEntry, ThePathIsQuotedForTheExecLine) {
    struct Row {
        const char* program;
        const char* exec;  // null: refused
        const char* tryExec;
    };
    // Exec is escaped twice: a dollar sign, backquote, double quote or backslash gets a backslash
    // inside double quotes, then every backslash is doubled for the file. One backslash in the
    // path thus becomes four in Exec, but two in TryExec, which has only the second step. A space
    // brings quotes to Exec alone, and a percent sign is doubled there alone.
    const Row rows[] = {
        {"/opt/z/zephine32", "Exec=/opt/z/zephine32 --wait-for-panel=15",
         "TryExec=/opt/z/zephine32"},
        {"/home/a b/zephine32", "Exec=\"/home/a b/zephine32\" --wait-for-panel=15",
         "TryExec=/home/a b/zephine32"},
        {"/x/$HOME`\"/z", "Exec=\"/x/\\\\$HOME\\\\`\\\\\"/z\" --wait-for-panel=15",
         "TryExec=/x/$HOME`\"/z"},
        {"/x/a\\b/z", "Exec=\"/x/a\\\\\\\\b/z\" --wait-for-panel=15", "TryExec=/x/a\\\\b/z"},
        {"/x/100%/z", "Exec=/x/100%%/z --wait-for-panel=15", "TryExec=/x/100%/z"},
        {"relative/zephine32", nullptr, nullptr},
        {"/x/new\nline", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        std::string e = zp::x11::AutostartEntry(r.program, false);
        // A refused path yields an empty entry. The row ends here because its null strings must
        // not reach the concatenations below.
        if (!r.exec) {
            EXPECT_EQ(e, "");
            continue;
        }
        // The newlines on both sides demand the whole line, so stray quotes or further arguments
        // fail too.
        EXPECT_NE(e.find(std::string("\n") + r.exec + "\n"), std::string::npos) << e;
        EXPECT_NE(e.find(std::string("\n") + r.tryExec + "\n"), std::string::npos) << e;
    }
}

TEST(AutostartDirs, FollowTheBaseDirectoryVariables) {
    struct Row {
        // Null stands for an unset variable; the rows expect an empty one to count the same.
        const char* configHome;
        const char* home;
        const char* configDirs;
        const char* user;
        std::vector<std::string> system;
    };
    // A relative configHome is passed over in favour of .config under home, and with neither
    // usable the user folder is empty. In "/a::rel:/b" the empty and the relative parts drop out,
    // leaving /a and /b.
    const Row rows[] = {
        {nullptr, "/home/u", nullptr, "/home/u/.config/autostart", {"/etc/xdg/autostart"}},
        {"/c", "/home/u", "", "/c/autostart", {"/etc/xdg/autostart"}},
        {"relative",
         "/home/u",
         "/a:/b",
         "/home/u/.config/autostart",
         {"/a/autostart", "/b/autostart"}},
        {"", "", "/a::rel:/b", "", {"/a/autostart", "/b/autostart"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.user);
        zp::x11::AutostartDirs d = zp::x11::FindAutostartDirs(r.configHome, r.home, r.configDirs);
        EXPECT_EQ(d.user, r.user);
        // Compares order as well as content, since an earlier system folder takes precedence over
        // a later one.
        EXPECT_EQ(d.system, r.system);
    }
}

}  // namespace
