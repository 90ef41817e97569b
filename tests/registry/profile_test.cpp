// GetPrivateProfileIntA and GetPrivateProfileStringA over real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "tests/registry/temp_config.h"

namespace {

class Profile : public ::testing::Test {
  protected:
    TempConfig config;

    // The buffer is 8 bytes longer than the size passed on and filled with 0x7F, so a write past
    // the size shows up: with size 80, bytes 80 to 87 must stay untouched.
    std::string Read(const char* section, const char* key, const char* def, DWORD size = 80,
                     const char* file = "ZEPHINE.INI", DWORD* count = nullptr) {
        std::string buf(size + 8, '\x7F');
        DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file);
        if (count) *count = n;
        // Nothing past the caller's size, and the text ends in a NUL.
        for (size_t i = size; i < buf.size(); ++i) EXPECT_EQ(buf[i], '\x7F') << "byte " << i;
        // The returned count leaves out the closing NUL, so the NUL must sit exactly at that
        // index.
        EXPECT_EQ(buf[n], '\0');
        return buf.substr(0, n);
    }
};

// Shift-JIS bytes with CRLF line ends, as the legacy file was written.
const char kLegacy[] =
    "; written by an older release\r\n"
    "[ZEPHINE]\r\n"
    "timer=50\r\n"
    "  EsSize =  -3  \r\n"
    "beep=true\r\n"
    "TaskM=アプリケーションの切り替え\r\n"
    "ApprA=\"  quoted  \"\r\n"
    "ApprB=\"\"twice\"\"\r\n"
    "ApprC=\"open\r\n"
    "ApprD=a=b\r\n"
    "Empty=\r\n"
    "junk=abc\r\n"
    "lead=12abc\r\n"
    "plus=+7\r\n"
    "huge=4294967297\r\n"
    "[Other]\r\n"
    "timer=999\r\n"
    "[ゾ]\r\n"
    "key=in a section whose name ends in the byte of ']'\r\n";

TEST_F(Profile, StringsFromALegacyFile) {
    config.Write("ZEPHINE.INI", kLegacy);
    struct Row {
        const char* section;
        const char* key;
        const char* def;
        DWORD size;
        std::string want;
    };
    // A pair of quotes around a value is removed once, and a lone quote stays. Only the first '='
    // splits a line. A key with an empty value gives "", not the default. Sizes include the NUL:
    // with 10, the Japanese text is cut to 9 bytes, four characters and half of the fifth, and
    // with 1 only the NUL fits. Defaults are cut the same way and lose their trailing blanks.
    const Row rows[] = {
        {"ZEPHINE", "timer", "x", 80, "50"},
        {"zephine", "TIMER", "x", 80, "50"},
        {"ZEPHINE", "EsSize", "x", 80, "-3"},
        {"ZEPHINE", "beep", "False", 10, "true"},
        {"ZEPHINE", "TaskM", "", 80, "アプリケーションの切り替え"},
        {"ZEPHINE", "TaskM", "", 10, std::string("アプリケーションの切り替え").substr(0, 9)},
        {"ZEPHINE", "ApprA", "", 80, "  quoted  "},
        {"ZEPHINE", "ApprB", "", 80, "\"twice\""},
        {"ZEPHINE", "ApprC", "", 80, "\"open"},
        {"ZEPHINE", "ApprD", "", 80, "a=b"},
        {"ZEPHINE", "Empty", "def", 80, ""},
        {"Other", "timer", "", 80, "999"},
        {"ゾ", "key", "", 80, "in a section whose name ends in the byte of ']'"},
        {"ZEPHINE", "missing", "False", 10, "False"},
        {"ZEPHINE", "missing", "False", 3, "Fa"},
        {"ZEPHINE", "missing", "trailing   ", 80, "trailing"},
        {"ZEPHINE", "missing", nullptr, 80, ""},
        {"NoSection", "timer", "dflt", 80, "dflt"},
        {"ZEPHINE", "timer", "x", 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key + " size " +
                     std::to_string(row.size));
        DWORD count = 0;
        EXPECT_EQ(Read(row.section, row.key, row.def, row.size, "ZEPHINE.INI", &count), row.want);
        EXPECT_EQ(count, row.want.size());
    }
}

TEST_F(Profile, Integers) {
    config.Write("ZEPHINE.INI", kLegacy);
    struct Row {
        const char* key;
        int def;
        int want;
    };
    // The default is used only when the key is missing: "junk" and "Empty" give 0, not 5. Digits
    // are read up to the first other character, so "12abc" gives 12, and the result wraps at 32
    // bits, so 4294967297 = 2^32 + 1 gives 1.
    const Row rows[] = {
        {"timer", 400, 50}, {"EsSize", 10, -3},    {"junk", 5, 0}, {"lead", 5, 12}, {"plus", 5, 7},
        {"Empty", 5, 0},    {"missing", 400, 400}, {"huge", 0, 1}, {"TaskM", 1, 0},
    };
    // The function returns an unsigned number, so -3 has to be cast back before it is compared.
    for (const Row& row : rows)
        EXPECT_EQ(int(GetPrivateProfileIntA("ZEPHINE", row.key, row.def, "ZEPHINE.INI")), row.want)
            << row.key;
    EXPECT_EQ(int(GetPrivateProfileIntA("Other", "timer", 1, "zephine.ini")), 999);
}

TEST_F(Profile, LineEndsAndBlanks) {
    struct Row {
        const char* what;
        std::string file;
    };
    // The last two rows fix the search order: the first of two equal keys wins, and when a section
    // lacks the key the search goes on to a later section of the same name, past any others
    // between them.
    const Row rows[] = {
        {"LF", "[S]\nk=v v\n"},
        {"CRLF", "[S]\r\nk=v v\r\n"},
        {"no final line end", "[S]\r\nk=v v"},
        {"tabs and spaces", "\t[ S ]\t\n\t k \t=\t v v \t\n"},
        {"first of two", "[S]\nk=v v\nk=other\n"},
        {"section repeated", "[S]\nj=1\n[T]\nk=no\n[s]\nk=v v\n"},
    };
    for (const Row& row : rows) {
        config.Write("p.ini", row.file);
        // The rows spell the key "k" and it is asked for as "K", so each row also depends on
        // matching without letter case.
        EXPECT_EQ(Read("S", "K", "none", 80, "p.ini"), "v v") << row.what;
    }
}

TEST_F(Profile, FileNameResolution) {
    // The two spellings used in this test must be separate files, which needs a file system that
    // tells letter case apart.
    config.Write("Zephine.Ini", "[ZEPHINE]\ntimer=123\n");
    // A bare name is found in the config directory whatever its case.
    EXPECT_EQ(GetPrivateProfileIntA("ZEPHINE", "timer", 0, "ZEPHINE.INI"), 123u);
    // An exact match wins over one that differs in case.
    config.Write("ZEPHINE.INI", "[ZEPHINE]\ntimer=456\n");
    EXPECT_EQ(GetPrivateProfileIntA("ZEPHINE", "timer", 0, "ZEPHINE.INI"), 456u);
    // A path is taken as given, not looked up in the config directory.
    std::string elsewhere = config.Home() + "/other.ini";
    // The file is written in the config directory while the path asked for is one level up.
    // Getting the default 7, not 1, shows that no lookup by bare name took place.
    config.Write("other.ini", "[ZEPHINE]\ntimer=1\n");
    EXPECT_EQ(GetPrivateProfileIntA("ZEPHINE", "timer", 7, elsewhere.c_str()), 7u);
    std::string inDir = config.Dir() + "/other.ini";
    EXPECT_EQ(GetPrivateProfileIntA("ZEPHINE", "timer", 7, inDir.c_str()), 1u);
    // With no name, a name that is a directory, or a file that does not exist, the caller still
    // gets the default.
    EXPECT_EQ(GetPrivateProfileIntA("ZEPHINE", "timer", 7, nullptr), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("ZEPHINE", "timer", 7, ".."), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("ZEPHINE", "timer", 7, "missing.ini"), 7u);
}

TEST_F(Profile, WhatIsNotAFileGivesTheDefault) {
    // A directory or a FIFO under the name must neither fail loudly nor block.
    std::filesystem::create_directories(config.Dir() + "/ZEPHINE.INI");
    EXPECT_EQ(Read("ZEPHINE", "TaskM", "def"), "def");
    // The name must be free again before the FIFO can be made under it.
    std::filesystem::remove(config.Dir() + "/ZEPHINE.INI");
    // A plain open of a FIFO for reading waits until a writer appears. None does here, so such an
    // open would hang the test.
    ASSERT_EQ(mkfifo((config.Dir() + "/ZEPHINE.INI").c_str(), 0600), 0);
    EXPECT_EQ(int(GetPrivateProfileIntA("ZEPHINE", "timer", 400, "ZEPHINE.INI")), 400);
}

TEST_F(Profile, BytesPassThroughUnchanged) {
    // Every byte but NUL, CR and LF, including ones that are not valid
    // Shift-JIS, comes back as it was.
    std::string value;
    // Starts above the space, because blanks at the ends of a value are trimmed. That makes 223
    // bytes, well inside the 400 given to the read.
    for (int c = 0x21; c < 0x100; ++c) value += char(c);
    config.Write("raw.ini", "[S]\nk=" + value + "\n");
    EXPECT_EQ(Read("S", "k", "", 400, "raw.ini"), value);
}

TEST_F(Profile, NameLists) {
    config.Write("l.ini", "[A]\nx=1\ny=2\n[B]\n");
    char buf[32];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, "l.ini");
    // A null section lists the section names, each with its NUL and one more NUL at the end. The
    // count leaves out that last one, so it is 4 here and the text compared is n + 1 = 5 bytes.
    EXPECT_EQ(std::string(buf, n + 1), std::string("A\0B\0\0", 5));
    n = GetPrivateProfileStringA("a", nullptr, "", buf, sizeof buf, "l.ini");
    EXPECT_EQ(std::string(buf, n + 1), std::string("x\0y\0\0", 5));
    // Only "x" fits in 3 bytes together with the two closing NULs, so the count is 1, the size
    // less two.
    n = GetPrivateProfileStringA("a", nullptr, "", buf, 3, "l.ini");
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(std::string(buf, 3), std::string("x\0\0", 3));
}

}  // namespace
