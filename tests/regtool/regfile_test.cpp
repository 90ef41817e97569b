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

// Applies one to six random edits to its own copy. The loop also stops once the string is empty,
// because the modulo by s.size() needs a nonzero size.
std::string Mutate(std::string s, std::mt19937& rng) {
    int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        size_t at = rng() % s.size();
        switch (rng() % 4) {
            case 0:
                s[at] = char(rng());
                break;
            case 1:
                s.erase(at, 1 + rng() % 8);
                break;
            case 2:
                // The literal holds 13 characters that matter to the .reg syntax; index 13 picks
                // its terminator, so a NUL byte is inserted at times too.
                s.insert(at, std::string(1, "\\\",=[]\r\n:-@(x"[rng() % 14]));
                break;
            default:
                // Cuts the file off at a random point; at 0 empties it and ends the loop.
                s.resize(at);
                break;
        }
    }
    return s;
}

TEST(RegFile, MutatedFilesNeverCrashTheReader) {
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
    std::mt19937 rng(1220);
    for (int round = 0; round < 3000; ++round) {
        const std::string& seed = seeds[size_t(round) % seeds.size()];
        std::string file = Mutate(seed, rng);
        std::vector<zpreg::RegOp> ops;
        zpreg::ParseError error;
        // An edit can leave a valid file, so success is accepted; only failures have rules to
        // check.
        if (zpreg::ParseRegFile(file, ops, error)) continue;
        // Two line feeds give an upper limit of 3, as the last line may lack its own.
        int lines = 1 + int(std::count(file.begin(), file.end(), '\n'));
        ASSERT_GE(error.line, 1);
        ASSERT_LE(error.line, std::max(lines, 1)) << error.message;
        ASSERT_FALSE(error.message.empty());
        // A failed parse must hand back no operations, not those of the lines before the error.
        ASSERT_TRUE(ops.empty());
    }
}

}  // namespace
