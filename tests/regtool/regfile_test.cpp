// The .reg reader on damaged input, mutated at random from good files with
// a fixed seed: it must return, and an error must name a line of the file.
#include "tools/reg/regfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/text.h"

namespace {

// Works on its own copy of s and makes one to six edits. It stops early once nothing is left,
// since an offset into an empty string would be a remainder by zero.
std::string Mutate(std::string s, std::mt19937& rng) {
    int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        size_t at = rng() % s.size();
        // Overwrites a byte, deletes one to eight, inserts a character or cuts off the rest. A
        // deletion that reaches past the end stops there.
        switch (rng() % 4) {
            case 0:
                s[at] = char(rng());
                break;
            case 1:
                s.erase(at, 1 + rng() % 8);
                break;
            case 2:
                // Characters that mean something in the syntax. The literal has 13 of them, so
                // index 13 picks its terminating NUL and NUL bytes get inserted too.
                s.insert(at, std::string(1, "\\\",=[]\r\n:-@(x"[rng() % 14]));
                break;
            default:
                s.resize(at);
                break;
        }
    }
    return s;
}

TEST(RegFile, MutatedFilesNeverCrashTheReader) {
    // One of each construct: a dword, escaped quotes, a hex list continued on a second line, a
    // deleted value, a default value and a deleted key.
    const std::string v5 =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\CFG]\r\n"
        "\"timer\"=dword:00000190\r\n"
        "\"TaskM\"=\"a \\\"quoted\\\" \\\\ text\"\r\n"
        "\"wave\"=hex(1):43,00,3a,00,5c,00,\\\r\n  61,00\r\n"
        "\"gone\"=-\r\n@=\"d\"\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n";
    std::string utf16;
    ASSERT_TRUE(zp::text::Utf8ToUtf16le(v5, utf16));
    const std::vector<std::string> seeds = {
        v5, "\xFF\xFE" + utf16, "REGEDIT4\r\n[HKEY_CURRENT_USER\\x]\r\n\"a\"=hex(2):41,00\r\n"};
    // The standard fixes the sequence mt19937 gives for a seed, so a failing round comes back the
    // same on the next run.
    std::mt19937 rng(1220);
    for (int round = 0; round < 3000; ++round) {
        // Rounds take turns: 0, 3, 6 use the first seed, 1, 4, 7 the second, a thousand rounds
        // each.
        const std::string& seed = seeds[size_t(round) % seeds.size()];
        std::string file = Mutate(seed, rng);
        std::vector<zpreg::RegOp> ops;
        zpreg::ParseError error;
        // Some edits leave a file that is still good, and then there is no error to check.
        if (zpreg::ParseRegFile(file, ops, error)) continue;
        // One more than the newlines, because the last line may lack one. It works on UTF-16LE as
        // well, where a newline also holds one '\n' byte.
        int lines = 1 + int(std::count(file.begin(), file.end(), '\n'));
        ASSERT_GE(error.line, 1);
        ASSERT_LE(error.line, std::max(lines, 1)) << error.message;
        ASSERT_FALSE(error.message.empty());
        // A failed read of a whole file hands back no steps, not even those before the error.
        ASSERT_TRUE(ops.empty());
    }
}

// Read a piece at a time, as an import reads its file, a file gives the
// same steps as read whole, wherever the pieces end: inside a UTF-16 unit,
// between CR and LF, inside a double-byte character, inside a long line.
TEST(RegFile, ReadInPiecesItGivesWhatItGivesWhole) {
    // The long value exceeds the largest piece below: 200,000 bytes take at least four reads of
    // 65,537. It ends in a bare LF and the last line in nothing, so both endings are covered.
    const std::string body =
        "[HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\CFG]\r\n"
        "\"timer\"=dword:00000190\r\n"
        "\"TaskM\"=\"\xe3\x82\xa2\xe3\x83\x97\xe3\x83\xaa \\\"q\\\"\"\r\n"
        "\"wave\"=hex(1):43,00,3a,00,\\\r\n  61,00\r\n"
        "\"long\"=\"" +
        std::string(200000, 'x') +
        "\"\n"
        "\"gone\"=-\r\n@=\"d\"\r\n[-HKEY_CURRENT_USER\\Software\\Old]";
    std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n" + body;
    std::string utf16;
    ASSERT_TRUE(zp::text::Utf8ToUtf16le(v5, utf16));
    struct Row {
        const char* what;
        std::string file;
        // Key lines count as steps too: v5 has two of them and six values, which makes 8. Zero
        // means that the file must be refused.
        size_t steps;
    };
    // In the CP932 row the byte 0x41 is the second half of a character but also an ASCII letter,
    // so a piece ending before it must not change its meaning. The last two rows go wrong only at
    // the end of the input.
    const Row rows[] = {
        {"UTF-8", v5, 8},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + v5, 8},
        {"UTF-16LE", "\xFF\xFE" + utf16, 8},
        {"REGEDIT4 in CP932",
         "REGEDIT4\r\n[HKEY_CURRENT_USER\\x]\r\n\"\x83\x41\"=\"\x82\xa0\"\r\n\"a\"=hex(2):41,00",
         3},
        {"a hex list continued past the end", v5 + "\r\n\"h\"=hex:01,\\", 0},
        {"UTF-16 cut in the middle of a unit", "\xFF\xFE" + utf16 + "x", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<zpreg::RegOp> whole;
        zpreg::ParseError wholeError;
        bool ok = zpreg::ParseRegFile(std::string_view(row.file), whole, wholeError);
        EXPECT_EQ(ok, row.steps > 0) << wholeError.line << ": " << wholeError.message;
        EXPECT_EQ(whole.size(), row.steps);
        // Size 1 splits at every possible place; the other odd sizes can end inside a UTF-16 unit.
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(65537)}) {
            SCOPED_TRACE(piece);
            std::string_view rest(row.file);
            // Copies at most piece bytes, however large the buffer, and moves rest along. Once
            // rest is empty it returns 0, which marks the end.
            zpreg::RegFileReader read = [&](char* buf, size_t size) {
                size_t n = std::min({size, piece, rest.size()});
                std::copy(rest.begin(), rest.begin() + long(n), buf);
                rest.remove_prefix(n);
                return long(n);
            };
            std::vector<zpreg::RegOp> ops;
            zpreg::ParseError error;
            bool got = zpreg::ParseRegFile(
                read,
                [&](const zpreg::RegOp& op) {
                    ops.push_back(op);
                    return true;
                },
                error);
            EXPECT_EQ(got, ok);
            // Compared on success too, where neither way of reading may leave an error behind.
            EXPECT_EQ(error.line, wholeError.line);
            EXPECT_EQ(error.message, wholeError.message);
            // The callback may have been given steps before the error turned up, while whole is
            // empty then, so only good files are compared.
            if (!ok) continue;
            ASSERT_EQ(ops.size(), whole.size());
            for (size_t i = 0; i < ops.size(); ++i) {
                EXPECT_EQ(ops[i].kind, whole[i].kind) << i;
                EXPECT_EQ(ops[i].key, whole[i].key) << i;
                EXPECT_EQ(ops[i].name, whole[i].name) << i;
                EXPECT_EQ(ops[i].type, whole[i].type) << i;
                EXPECT_TRUE(ops[i].data == whole[i].data) << i;
                EXPECT_EQ(ops[i].line, whole[i].line) << i;
            }
        }
    }
}

}  // namespace
