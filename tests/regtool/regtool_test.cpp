// zephine32-reg through its command line. Plain literals here are CP932
// (what the store holds); u8 literals are UTF-8 (what a terminal and a
// .reg file hold).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "tests/registry/temp_config.h"
#include "tests/regtool/tool_runner.h"

namespace {

using Bytes = std::string;

// Gives the bytes of a u8 literal as a std::string, which does not accept char8_t directly.
std::string U8(const char8_t* s) {
    return std::string(reinterpret_cast<const char*>(s));
}

// Turns bytes into two lowercase digits each, 0x5A into "5a". Names and data with NULs, line
// breaks or broken CP932 thus stay on one readable line in dumps and failure messages. The loop
// variable must be unsigned: a negative char would give a negative index into digits.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Every key and value of the store, one line each, in a fixed order.
std::string Dump() {
    // Closing first makes the walk read from a freshly opened store, not from one held open since
    // before the tool ran.
    zp::reg::CloseStore();
    std::string out;
    // A std::function, since the lambda has to call itself by name for the subkeys.
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            // A key that cannot be opened becomes a line of the dump, so it shows up as a
            // difference when two dumps are compared.
            out += "unreadable " + path + "\n";
            return;
        }
        out += "[" + Hex(path) + "]\n";
        std::vector<zp::reg::Value> values;
        std::vector<std::string> subkeys;
        EXPECT_EQ(zp::reg::ListValues(key, values), ERROR_SUCCESS);
        EXPECT_EQ(zp::reg::ListSubkeys(key, subkeys), ERROR_SUCCESS);
        // The lists are already filled, so the key is closed before going down; the recursion
        // holds no chain of open handles.
        RegCloseKey(key);
        for (const auto& v : values)
            out += Hex(v.name) + " type " + std::to_string(v.type) + " = " + Hex(v.data) + "\n";
        // Children of the root get no leading backslash: the empty path gives "Software", and that
        // gives "Software\Velmora".
        for (const auto& s : subkeys) walk(path.empty() ? s : path + "\\" + s);
    };
    // The empty path opens HKEY_CURRENT_USER itself, so the dump begins with the line "[]".
    walk("");
    zp::reg::CloseStore();
    return out;
}

// What Read found. rc is the first failure, from opening the key or from querying the value, and
// data is filled only when both succeeded.
struct Stored {
    LSTATUS rc = ERROR_SUCCESS;
    DWORD type = 0;
    Bytes data;
};

// Reads one value through the registry API, past the tool's own output, so tests can compare the
// exact stored bytes. An empty name reads the key's default value. A missing key and a missing
// value are both reported through rc, not as a test failure, because some tests expect them.
Stored Read(const char* path, const char* name) {
    zp::reg::CloseStore();
    Stored s;
    HKEY key = nullptr;
    s.rc = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    if (s.rc != ERROR_SUCCESS) return s;
    BYTE buf[1024];
    DWORD size = sizeof buf;
    s.rc = RegQueryValueExA(key, name, nullptr, &s.type, buf, &size);
    // The size returned by the query decides the length, so a stored NUL is kept and a missing one
    // is noticed.
    if (s.rc == ERROR_SUCCESS) s.data.assign(reinterpret_cast<char*>(buf), size);
    RegCloseKey(key);
    zp::reg::CloseStore();
    return s;
}

// Stores exactly the bytes given and adds no terminator: "x" is stored as one byte, Bytes("x", 2)
// as two. Tests rely on this to set up strings without their NUL. Missing keys on the path are
// created, and the store is left open afterwards.
void Put(const char* path, const char* name, DWORD type, const Bytes& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The four bytes in the machine's own order: on a little-endian one 400, or 0x190, becomes 90 01
// 00 00.
Bytes Dword(uint32_t v) {
    return Bytes(reinterpret_cast<const char*>(&v), 4);
}

// Encodes UTF-8 as UTF-16LE with a BOM in front. The tests build their input files with it, so the
// expected bytes do not depend on the converter the program uses. To search for a fragment inside
// a file, drop the BOM with substr(2).
std::string Utf16(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    // ASCII and BMP text only, which is all these files hold.
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        uint32_t c;
        size_t len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            len = 2;
        } else {
            c = b & 0x0F;
            len = 3;
        }
        // Each continuation byte adds its low six bits. For U+30E1, the bytes E3 83 A1, c goes
        // 0x3, 0xC3, 0x30E1, and is then written as E1 30.
        for (size_t k = 1; k < len; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += char(c & 0xFF);
        out += char(c >> 8);
        i += len;
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so each one gets its own TempConfig and values do
// not carry over from another test.
class RegTool : public ::testing::Test {
  protected:
    TempConfig config;
    // The short root name as typed on the command line; the tool prints the long form, which the
    // expected outputs spell out.
    const std::string kCfg = "HKCU\\Software\\Velmora\\Zephine32\\CFG";
};

// Each row goes in with "add", is read back through the registry API as bytes, and is then printed
// with "query". Comparing both ends shows whether a mistake lies in storing or in printing.
TEST_F(RegTool, AddThenQueryEveryType) {
    struct Row {
        std::vector<std::string> add;  // after "add KEY"
        const char* name;
        DWORD type;
        // String types are expected with their terminators, which the command adds: "hello" is
        // stored as 6 bytes.
        Bytes stored;
        std::string shown;  // the query line
    };
    // Names differ from row to row because all rows share one key, and adding over an existing
    // value would need /f. Without /t the type is REG_SZ, and without /d the data is empty. In
    // REG_MULTI_SZ the typed \0 separates strings: a\0bc becomes "a", NUL, "bc", NUL and a closing
    // NUL, 6 bytes. A DWORD may be negative: -3 is stored as 0xfffffffd. The Japanese text has 13
    // characters of two bytes and a NUL, 27 in all.
    const Row rows[] = {
        {{"/v", "text", "/d", "hello"},
         "text",
         REG_SZ,
         Bytes("hello", 6),
         "    text    REG_SZ    hello\n"},
        {{"/v", "TaskM", "/t", "reg_sz", "/d", U8(u8"アプリケーションの切り替え")},
         "TaskM",
         REG_SZ,
         Bytes("アプリケーションの切り替え", 27),
         U8(u8"    TaskM    REG_SZ    アプリケーションの切り替え\n")},
        {{"/v", "path", "/t", "REG_EXPAND_SZ", "/d", "%HOME%\\a"},
         "path",
         REG_EXPAND_SZ,
         Bytes("%HOME%\\a", 9),
         "    path    REG_EXPAND_SZ    %HOME%\\a\n"},
        {{"/v", "list", "/t", "REG_MULTI_SZ", "/d", "a\\0bc"},
         "list",
         REG_MULTI_SZ,
         Bytes("a\0bc\0\0", 6),
         "    list    REG_MULTI_SZ    a\\0bc\n"},
        {{"/v", "list2", "/t", "REG_MULTI_SZ", "/s", ",", "/d", "x,y"},
         "list2",
         REG_MULTI_SZ,
         Bytes("x\0y\0\0", 5),
         "    list2    REG_MULTI_SZ    x\\0y\n"},
        {{"/v", "timer", "/t", "REG_DWORD", "/d", "400"},
         "timer",
         REG_DWORD,
         Dword(400),
         "    timer    REG_DWORD    0x190\n"},
        {{"/v", "EsSize", "/t", "REG_DWORD", "/d", "-3"},
         "EsSize",
         REG_DWORD,
         Dword(0xFFFFFFFD),
         "    EsSize    REG_DWORD    0xfffffffd\n"},
        {{"/v", "hexnum", "/t", "REG_DWORD", "/d", "0xFFFFFFFF"},
         "hexnum",
         REG_DWORD,
         Dword(0xFFFFFFFF),
         "    hexnum    REG_DWORD    0xffffffff\n"},
        {{"/v", "blob", "/t", "REG_BINARY", "/d", "00ff10"},
         "blob",
         REG_BINARY,
         Bytes("\x00\xff\x10", 3),
         "    blob    REG_BINARY    00FF10\n"},
        {{"/v", "none", "/t", "REG_BINARY"},
         "none",
         REG_BINARY,
         "",
         "    none    REG_BINARY    \n"},
        {{"/ve", "/d", "dflt"}, "", REG_SZ, Bytes("dflt", 5), "    (Default)    REG_SZ    dflt\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"add", kCfg};
        args.insert(args.end(), row.add.begin(), row.add.end());
        ToolResult r = RunTool(config, args);
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, "The operation completed successfully.\n");
        Stored s = Read("Software\\Velmora\\Zephine32\\CFG", row.name);
        EXPECT_EQ(s.type, row.type);
        // Compared as hex so that a failure shows NULs and multibyte characters.
        EXPECT_EQ(Hex(s.data), Hex(row.stored));
        std::vector<std::string> query = {"query", kCfg};
        // The empty name stands for the default value, which is asked for with /ve, not /v.
        if (*row.name)
            query.insert(query.end(), {"/v", row.name});
        else
            query.push_back("/ve");
        r = RunTool(config, query);
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out,
                  "\nHKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\CFG\n" + row.shown + "\n");
    }
}

// Fixes the exact printed text, including blank lines: a plain query lists the key and its direct
// subkeys, /s goes through the whole tree and ends with a count.
TEST_F(RegTool, QueryLayout) {
    Put("Software\\Velmora\\Zephine32\\CFG", "timer", REG_DWORD, Dword(400));
    // Stored without a NUL on purpose; the query below must still print the whole string.
    Put("Software\\Velmora\\Zephine32\\CFG", "wave", REG_SZ, "C:\\ding.wav");
    Put("Software\\Velmora\\Zephine32\\Appr", "ApprA", REG_SZ, Bytes("メモ帳", 7));
    zp::reg::CloseStore();
    // Typed in other letter case than stored, since key names are matched without regard to case.
    ToolResult r = RunTool(config, {"query", "hkey_current_user\\SOFTWARE\\velmora\\zephine32"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // Names as stored, not as typed.
    EXPECT_EQ(r.out,
              "\nHKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\n\n"
              "HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\Appr\n"
              "HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\CFG\n");
    // The count is of values, not keys: ApprA, timer and wave make 3, though three key headings
    // are printed as well.
    r = RunTool(config, {"query", "HKCU\\Software\\Velmora\\Zephine32", "/s"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, U8(u8"\nHKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\n"
                        u8"\nHKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\Appr\n"
                        u8"    ApprA    REG_SZ    メモ帳\n"
                        u8"\nHKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\CFG\n"
                        u8"    timer    REG_DWORD    0x190\n"
                        u8"    wave    REG_SZ    C:\\ding.wav\n"
                        u8"\nEnd of search: 3 match(es) found.\n"));
    // With /v the search from the root counts only values of that name, so one of the three stored
    // ones remains.
    r = RunTool(config, {"query", "HKCU", "/v", "ApprA", "/s"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("End of search: 1 match(es) found."), std::string::npos) << r.out;
}

// Each row must fail with exit code 1, print its message on stderr and leave both the database and
// the files alone. The rows that need a confirmation fail because there is no terminal to answer
// on.
TEST_F(RegTool, ErrorsExitOneWithAMessageAndChangeNothing) {
    Put("Software\\Velmora\\Zephine32\\CFG", "timer", REG_DWORD, Dword(400));
    // A subkey under CFG, so a "delete" that went ahead without /f would also show as a missing
    // key in the dump.
    Put("Software\\Velmora\\Zephine32\\CFG\\Sub", "x", REG_SZ, Bytes("x", 2));
    zp::reg::CloseStore();
    config.Write("existing.reg", "keep me");
    const std::string existing = config.Dir() + "/existing.reg";
    struct Row {
        std::vector<std::string> args;
        std::string message;  // a part of what must be printed on stderr
    };
    // The DWORD rows sit just outside the accepted range: 4294967296 is one more than 32 bits
    // hold, and -2147483649 is one below the smallest signed value. REG_BINARY needs whole pairs
    // of hex digits, so "abc" fails for its length and "zz" for its characters. An empty string
    // inside a REG_MULTI_SZ is refused because its NUL right after another would read as the end
    // of the list.
    const Row rows[] = {
        {{"query"}, "needs a KEY"},
        {{"query", "HKCU\\Software\\Missing"}, "unable to find"},
        {{"query", kCfg, "/v", "missing"}, "unable to find"},
        {{"query", "HKLM\\Software"}, "only HKCU and HKEY_CURRENT_USER"},
        {{"query", "HKCU\\\\Software"}, "Invalid key name"},
        {{"query", kCfg, "/v", "a", "/ve"}, "exclude each other"},
        {{"query", kCfg, "/bogus"}, "unexpected \"/bogus\""},
        {{"add", kCfg, "/v", "n", "/t", "REG_FOO", "/d", "1"}, "Invalid type \"REG_FOO\""},
        {{"add", kCfg, "/v", "n", "/t", "REG_DWORD", "/d", "12x"}, "Invalid DWORD data \"12x\""},
        {{"add", kCfg, "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"}, "Invalid DWORD data"},
        {{"add", kCfg, "/v", "n", "/t", "REG_DWORD", "/d", "-2147483649"}, "Invalid DWORD data"},
        {{"add", kCfg, "/v", "n", "/t", "REG_DWORD", "/d", "0x"}, "Invalid DWORD data"},
        {{"add", kCfg, "/v", "n", "/t", "REG_BINARY", "/d", "abc"}, "Invalid REG_BINARY data"},
        {{"add", kCfg, "/v", "n", "/t", "REG_BINARY", "/d", "zz"}, "Invalid REG_BINARY data"},
        {{"add", kCfg, "/v", "n", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"}, "empty string"},
        {{"add", kCfg, "/v", "n", "/d"}, "/d needs a value"},
        {{"add", kCfg, "/v", "timer", "/t", "REG_DWORD", "/d", "1"},
         "no terminal to ask on; add /f"},
        {{"add", "HKCU\\new", "/v", "n", "/d", U8(u8"\u00e9")}, "CP932 cannot represent"},
        {{"delete", "HKCU\\Software\\Missing", "/f"}, "unable to find"},
        {{"delete", kCfg, "/v", "missing", "/f"}, "unable to find"},
        {{"delete", kCfg}, "no terminal to ask on; add /f"},
        {{"delete", kCfg, "/v", "timer"}, "no terminal to ask on; add /f"},
        {{"delete", kCfg, "/va"}, "no terminal to ask on; add /f"},
        {{"delete", "HKCU", "/f"}, "cannot be deleted"},
        {{"export", "HKCU\\Software\\Missing", config.Dir() + "/x.reg"}, "unable to find"},
        {{"export", kCfg, existing}, "no terminal to ask on; add /y"},
        {{"export", kCfg, config.Home() + "/no/such/dir/x.reg"}, "cannot write"},
        {{"import", config.Dir() + "/missing.reg"}, "cannot read"},
        {{"import", config.Dir()}, "not a regular file"},
    };
    // The raw file is compared after each row, which is stricter than the dump: it also catches a
    // write that left the same contents behind.
    const std::string before = ReadFileBytes(config.Db());
    const std::string dump = Dump();
    for (const Row& row : rows) {
        // The joined arguments name the failing command in the test output.
        std::string what;
        for (const std::string& a : row.args) what += a + " ";
        SCOPED_TRACE(what);
        ToolResult r = RunTool(config, row.args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(config.Db()), before);
    }
    EXPECT_EQ(Dump(), dump);
    // The export without /y was refused, so the old file must keep its text.
    EXPECT_EQ(ReadFileBytes(existing), "keep me");
    // The key is missing, so the failed export must not leave a new file either.
    EXPECT_FALSE(std::filesystem::exists(config.Dir() + "/x.reg"));
}

// Each file has a single mistake, and the message must give the path and the number of the line
// with that mistake. The store must come out unchanged, even where correct lines precede the bad
// one.
TEST_F(RegTool, MalformedFilesAreRejectedWithTheirLine) {
    Put("Software\\Keep", "v", REG_SZ, Bytes("v", 2));
    zp::reg::CloseStore();
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n";
    struct Row {
        const char* what;
        std::string file;
        int line;
        const char* message;
    };
    const Row rows[] = {
        {"no header", "[HKEY_CURRENT_USER\\Software]\r\n", 1, "not a registry file"},
        {"empty file", "", 1, "not a registry file"},
        {"value before key", v5 + "\"a\"=\"b\"\r\n", 3, "must follow a [key]"},
        {"other root", v5 + "[HKEY_LOCAL_MACHINE\\Software]\r\n", 3, "HKEY_CURRENT_USER"},
        {"unclosed key", v5 + "[HKEY_CURRENT_USER\\Software\r\n", 3, "must end with ']'"},
        {"empty key part", v5 + "[HKEY_CURRENT_USER\\Software\\\\X]\r\n", 3, "empty part"},
        {"delete root", v5 + "[-HKEY_CURRENT_USER]\r\n", 3, "cannot be deleted"},
        {"unclosed string", v5 + "[HKCU\\S]\r\n\"a\"=\"b\r\n", 4, "no closing quote"},
        {"bad escape", v5 + "[HKCU\\S]\r\n\"a\"=\"C:\\Windows\"\r\n", 4, "unknown escape"},
        {"text after string", v5 + "[HKCU\\S]\r\n\"a\"=\"b\" c\r\n", 4, "after the closing quote"},
        {"no equals", v5 + "[HKCU\\S]\r\n\"a\" \"b\"\r\n", 4, "expected '='"},
        {"bad dword", v5 + "[HKCU\\S]\r\n\"a\"=dword:12345678 9\r\n", 4, "dword:"},
        {"long dword", v5 + "[HKCU\\S]\r\n\"a\"=dword:123456789\r\n", 4, "dword:"},
        {"bad hex", v5 + "[HKCU\\S]\r\n\"a\"=hex:01,zz\r\n", 4, "hex byte"},
        {"hex without commas", v5 + "[HKCU\\S]\r\n\"a\"=hex:01 02\r\n", 4, "','"},
        {"bad hex type", v5 + "[HKCU\\S]\r\n\"a\"=hex(q):01\r\n", 4, "hex(...)"},
        {"odd UTF-16 string", v5 + "[HKCU\\S]\r\n\"a\"=hex(1):41\r\n", 4, "UTF-16"},
        {"continuation at end", v5 + "[HKCU\\S]\r\n\"a\"=hex:01,\\\r\n", 4, "ends inside it"},
        {"continued then bad", v5 + "[HKCU\\S]\r\n\"a\"=hex:01,\\\r\n  02,xx\r\n", 5, "hex byte"},
        {"unknown data", v5 + "[HKCU\\S]\r\n\"a\"=qword:1\r\n", 4, "unknown kind"},
        {"stray line", v5 + "[HKCU\\S]\r\nhello\r\n", 4, "expected a [key]"},
        {"big-endian", "\xFE\xFF", 1, "big-endian"},
        {"error after good lines",
         v5 + "[HKCU\\Software\\New]\r\n\"ok\"=\"1\"\r\n[HKCU\\X]\r\n\"bad\"=\r\n", 6,
         "unknown kind"},
    };
    // Taken once before the loop: as no import may change anything, the same dump must still hold
    // after the last row.
    const std::string dump = Dump();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string path = config.Write("bad.reg", row.file);
        ToolResult r = RunTool(config, {"import", path});
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(path + ":" + std::to_string(row.line) + ": "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(Dump(), dump);
}

// Import must undo the steps already taken when a later one fails. The file first deletes Keep and
// creates New, so either change surviving would show in the dump.
TEST_F(RegTool, ImportIsOneTransaction) {
    Put("Software\\Keep", "v", REG_SZ, Bytes("v", 2));
    zp::reg::CloseStore();
    const std::string dump = Dump();
    // Every line parses, but the last value name is longer than the store
    // takes, so the store refuses it after the first steps went in.
    std::string file =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Keep]\r\n"
        "[HKEY_CURRENT_USER\\Software\\New]\r\n\"a\"=\"1\"\r\n"
        "\"" +
        std::string(20000, 'n') + "\"=\"2\"\r\n";
    ToolResult r = RunTool(config, {"import", config.Write("big.reg", file)});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(":6: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Nothing was imported"), std::string::npos) << r.err;
    EXPECT_EQ(Dump(), dump);
}

// Fills the store with values that are hard to write as text, exports them, imports the file into
// an empty store and compares dumps. Type, length and terminators must all survive, not just the
// visible text.
TEST_F(RegTool, ExportThenImportKeepsEveryByte) {
    const char* cfg = "Software\\Velmora\\Zephine32\\CFG";
    Put(cfg, "timer", REG_DWORD, Dword(400));
    Put(cfg, "waveflag", REG_SZ, Bytes("True", 5));
    Put(cfg, "wave", REG_SZ, "C:\\WINDOWS\\MEDIA\\ding.wav");  // no NUL
    Put(cfg, "TaskM", REG_SZ, "アプリケーションの切り替え");   // no NUL
    // No bytes at all, while the next value is a single NUL. Both read as an empty string, yet
    // they must come back different.
    Put(cfg, "empty", REG_SZ, "");
    Put(cfg, "nul only", REG_SZ, Bytes(1, '\0'));
    // A NUL in the middle: treating the data as a C string would lose the "b" and what follows.
    Put(cfg, "inner NUL", REG_SZ, Bytes("a\0b\0", 4));
    Put(cfg, "two NULs", REG_SZ, Bytes("ab\0\0", 4));
    // Quotes, backslashes and line breaks in names and data would break a quoted line if written
    // unescaped.
    Put(cfg, "line\"break\\", REG_SZ, Bytes("one\r\ntwo\0", 9));
    Put(cfg, "quote \"and\" \\", REG_SZ, Bytes("say \"hi\" C:\\x\\\0", 16));
    // 0x80 is no character; ED40 and FA5C are one character in Unicode.
    Put(cfg, "not CP932", REG_SZ, Bytes("\x80\xED\x40\xFA\x5C\xFF\0", 7));
    // Three bytes under a DWORD type do not fit the eight digits of the dword: form, and the
    // length must stay 3.
    Put(cfg, "short dword", REG_DWORD, Bytes("\x01\x02\x03", 3));
    Put(cfg, "big", REG_BINARY, Bytes(300, '\x5A') + Bytes("\x00\xFF", 2));
    Put(cfg, "odd", REG_BINARY, Bytes("\x01\x02\x03", 3));
    Put(cfg, "multi", REG_MULTI_SZ, Bytes("メモ\0b\0\0", 8));
    Put(cfg, "expand", REG_EXPAND_SZ, Bytes("%HOME%\0", 7));
    // A type number without a name here must be carried over as a number, with its one byte of
    // data.
    Put(cfg, "odd type", 0x12345678, "x");
    Put(cfg, "", REG_SZ, Bytes("default", 8));
    Put("Software\\Velmora\\Zephine32\\Appr", "ApprA", REG_SZ, Bytes("メモ帳", 7));
    Put("Software\\Velmora\\Zephine32\\Appr", "ApprB", REG_SZ, Bytes(1, '\0'));
    // In CP932 the second byte of both key names is 0x5C, the code of the backslash. Splitting the
    // path byte by byte would cut these characters in two.
    Put("Software\\表\\ソ", "名前", REG_SZ, Bytes("値", 3));
    HKEY empty = nullptr;
    // A key without values has to be in the export as well, although it has no value line to bring
    // it back.
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &empty, nullptr);
    RegCloseKey(empty);
    // Lies outside the exported key, and the dump lists it after Software, so the expected result
    // is simply the part of the dump before it.
    Put("Top", "v", REG_SZ, Bytes("outside the export", 19));
    // Placed in Root because Dir is removed below, and the exported file must outlive it.
    const std::string file = config.Root() + "/settings.reg";
    ToolResult r = RunTool(config, {"export", "HKCU\\Software", file});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string text = ReadFileBytes(file);
    EXPECT_EQ(text.substr(0, 2), "\xFF\xFE");
    // Bytes 2 to 17 of the file, the first eight characters after the BOM, are compared with the
    // same stretch of the expected header.
    EXPECT_EQ(text.substr(2, 16), Utf16("Windows Registry Editor Version 5.00").substr(2, 16));
    // The strings without their NUL go out in the hex form.
    EXPECT_NE(text.find(Utf16("\"wave\"=hex(1):43,00,3a,00").substr(2)), std::string::npos);
    // This value ends in one NUL, so it goes out in quotes; the reader adds the NUL again.
    EXPECT_NE(text.find(Utf16("\"waveflag\"=\"True\"\r\n").substr(2)), std::string::npos);

    std::string all = Dump();
    std::string outside = "[" + Hex("Top") + "]";
    ASSERT_NE(all.find(outside), std::string::npos);

    // Into an empty store.
    zp::reg::CloseStore();
    // Done only after the store is closed, so that the import starts without the old database and
    // does not merge into it.
    std::filesystem::remove_all(config.Dir());
    r = RunTool(config, {"import", file});
    ASSERT_EQ(r.exit, 0) << r.err;
    std::string imported = Dump();
    std::string expected = all.substr(0, all.find(outside));
    EXPECT_EQ(imported, expected);
    // Again over itself: the same.
    r = RunTool(config, {"import", file});
    // The second import meets values that already exist; it overwrites them without asking and
    // must not add or change anything.
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Dump(), expected);
}

// The same content in three encodings must lead to the same stored values, converted to CP932.
TEST_F(RegTool, ImportsWindowsFiles) {
    // As the Windows registry editor writes it: UTF-16LE with a BOM, CRLF,
    // a wrapped hex list and a string in UTF-16 hex.
    std::string v5 =
        U8(u8"Windows Registry Editor Version 5.00\r\n\r\n"
           u8"[HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\CFG]\r\n"
           u8"\"timer\"=dword:00000190\r\n"
           u8"\"TaskM\"=\"タスク切り替え\"\r\n"
           u8"\"wave\"=hex(1):43,00,3a,00,5c,00,\\\r\n"
           u8"  61,00\r\n"
           u8"\"beep\"=\"True\"\r\n"
           u8"@=\"既定\"\r\n\r\n"
           u8"[HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\Appr]\r\n"
           u8"\"ApprA\"=\"メモ帳\"\r\n");
    struct Row {
        const char* what;
        std::string file;
    };
    const Row rows[] = {
        {"UTF-16LE with BOM", Utf16(v5)},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + v5},
        {"UTF-8 with LF",
         [&] {
             // Drops the carriage returns, which leaves UTF-8 without a BOM and with bare line
             // feeds.
             std::string s;
             for (char c : v5)
                 if (c != '\r') s += c;
             return s;
         }()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        zp::reg::CloseStore();
        // Each encoding starts from an empty store; otherwise values left by the row before could
        // hide a failed import.
        std::filesystem::remove_all(config.Dir());
        std::string path = config.Root() + "/in.reg";
        { std::ofstream(path, std::ios::binary) << row.file; }
        ToolResult r = RunTool(config, {"import", path});
        ASSERT_EQ(r.exit, 0) << r.err;
        const char* cfg = "Software\\Velmora\\Zephine32\\CFG";
        EXPECT_EQ(Read(cfg, "timer").data, Dword(400));
        Stored taskm = Read(cfg, "TaskM");
        EXPECT_EQ(taskm.type, DWORD(REG_SZ));
        // Seven characters of two bytes each and the NUL that a quoted string receives: 15 bytes.
        EXPECT_EQ(taskm.data, Bytes("タスク切り替え", 15));
        // The wrapped list 43,00,3a,00,5c,00,61,00 is four UTF-16 characters without a terminator.
        // The hex form is taken as it is, so no NUL is added and 4 bytes are stored.
        EXPECT_EQ(Read(cfg, "wave").data, "C:\\a");
        EXPECT_EQ(Read(cfg, "beep").data, Bytes("True", 5));
        EXPECT_EQ(Read(cfg, "").data, Bytes("既定", 5));
        // Asked for in lower case, because value names are found whatever their letter case.
        EXPECT_EQ(Read("Software\\Velmora\\Zephine32\\Appr", "appra").data, Bytes("メモ帳", 7));
    }
}

TEST_F(RegTool, ImportsRegedit4InCp932) {
    // Plain literals are CP932 here, as such a file is.
    std::string file =
        "REGEDIT4\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\表]\r\n"
        "\"TaskM\"=\"アプリケーションの切り替え\"\r\n"
        "\"raw\"=hex(2):25,48,4f,4d,45,25,00\r\n"
        "\"ソ\"=dword:ffffffff\r\n";
    // The CP932 bytes of the key name and of the last value name end in 0x5C. Read byte by byte,
    // the one before the closing quote would pass for an escape and swallow the quote.
    ToolResult r = RunTool(config, {"import", config.Write("old.reg", file)});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Read("Software\\表", "TaskM").data, Bytes("アプリケーションの切り替え", 27));
    Stored raw = Read("Software\\表", "raw");
    EXPECT_EQ(raw.type, DWORD(REG_EXPAND_SZ));
    // In this older format a hex(2) list holds CP932 bytes, not UTF-16: the seven bytes are six
    // characters and the NUL.
    EXPECT_EQ(raw.data, Bytes("%HOME%", 7));
    EXPECT_EQ(Read("Software\\表", "ソ").data, Dword(0xFFFFFFFF));
}

// A minus before a key deletes it with its subkeys, and a minus as data deletes one value.
// Deleting what is not there counts as done, so neither NeverThere nor "never" may make the import
// fail.
TEST_F(RegTool, ImportDeletesKeysAndValues) {
    Put("Software\\Old\\Deep", "v", REG_SZ, "x");
    Put("Software\\Keep", "gone", REG_SZ, "x");
    Put("Software\\Keep", "stays", REG_SZ, "y");
    zp::reg::CloseStore();
    std::string file =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Old]\r\n\r\n"
        "[-HKEY_CURRENT_USER\\Software\\NeverThere]\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Keep]\r\n"
        "\"GONE\"=-\r\n"
        "\"never\"=-\r\n";
    ToolResult r = RunTool(config, {"import", config.Write("del.reg", file)});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Read("Software\\Old", "v").rc, ERROR_FILE_NOT_FOUND);
    // The file says "GONE" and the store "gone"; the deletion ignores letter case.
    EXPECT_EQ(Read("Software\\Keep", "gone").rc, ERROR_FILE_NOT_FOUND);
    // Opening the key and deleting one value must leave its other values as they were.
    EXPECT_EQ(Read("Software\\Keep", "stays").data, "y");
}

// With /f the questions are skipped. The steps build on each other: one value is replaced, then
// deleted, then the remaining values go, then the key itself.
TEST_F(RegTool, DeleteAndOverwriteWithForce) {
    Put("Software\\A\\B", "v", REG_SZ, "x");
    Put("Software\\A", "one", REG_SZ, "1");
    Put("Software\\A", "two", REG_SZ, "2");
    zp::reg::CloseStore();
    ToolResult r = RunTool(config, {"add", "HKCU\\Software\\A", "/v", "one", "/d", "new", "/f"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Read("Software\\A", "one").data, Bytes("new", 4));
    r = RunTool(config, {"delete", "HKCU\\Software\\A", "/v", "ONE", "/f"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Read("Software\\A", "one").rc, ERROR_FILE_NOT_FOUND);
    // Deleting one value must not touch its neighbour.
    EXPECT_EQ(Read("Software\\A", "two").data, "2");
    r = RunTool(config, {"delete", "HKCU\\Software\\A", "/va", "/f"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Read("Software\\A", "two").rc, ERROR_FILE_NOT_FOUND);
    // /va empties the key of its values but keeps its subkeys and what they hold.
    EXPECT_EQ(Read("Software\\A\\B", "v").data, "x");
    r = RunTool(config, {"delete", "HKCU\\Software\\A", "/f"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // Deleting the key without /v or /va takes the whole tree below it.
    EXPECT_EQ(Read("Software\\A\\B", "v").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read("Software\\A", "x").rc, ERROR_FILE_NOT_FOUND);
    // A key alone.
    r = RunTool(config, {"add", "HKCU\\Software\\Made\\Here"});
    ASSERT_EQ(r.exit, 0) << r.err;
    zp::reg::CloseStore();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Made\\Here", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Export over an existing file with /y.
    std::string path = config.Write("x.reg", "old");
    // Exporting over an existing file needs /y here, since there is no terminal to confirm on.
    r = RunTool(config, {"export", "HKCU\\Software\\Made", path, "/y"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(ReadFileBytes(path), "old");
}

// Every command has to report the damage and exit with 1, even those given /f. The database file
// must keep its bytes, so whatever can still be recovered from it is not overwritten by a new,
// empty store.
TEST_F(RegTool, DamagedDatabaseIsReportedAndLeftAlone) {
    const std::string junk(3000, '\x42');
    config.Write("registry.db", junk);
    // The import file itself is well formed, so the error has to come from opening the store, not
    // from the parser.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"query", "HKCU"},
             {"add", "HKCU\\x", "/v", "a", "/d", "b", "/f"},
             {"delete", "HKCU\\x", "/f"},
             {"export", "HKCU", config.Root() + "/x.reg"},
             {"import", config.Write("ok.reg", "REGEDIT4\r\n[HKEY_CURRENT_USER\\x]\r\n")}}) {
        SCOPED_TRACE(args[0]);
        ToolResult r = RunTool(config, args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(config.Db()), junk);
    }
}

}  // namespace
