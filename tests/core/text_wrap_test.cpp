// How static texts and message boxes lay text out: line breaks kept, long
// lines wrapped at spaces or between Japanese characters. The core's own
// metrics give every byte 8 pixels, so widths here count bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/internal.h"

namespace core_test {
namespace {

using Lines = std::vector<std::string>;

TEST(WrapText, KeepsLineBreaksAndWrapsWhereWindowsWould) {
    // "あいうえおか", "あいう。" and "、" in CP932.
    const std::string kana = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9";
    const std::string stop = "\x82\xa0\x82\xa2\x82\xa4\x81\x42";
    struct Row {
        const char* what;
        std::string text;
        int width;
        Lines lines;
    };
    const Row rows[] = {
        {"every kind of line break", "ab\ncd\r\nef\rgh", 1000, {"ab", "cd", "ef", "gh"}},
        {"an empty line stays", "a\n\nb", 1000, {"a", "", "b"}},
        {"a text that fits is one line", "aaa bbb", 56, {"aaa bbb"}},
        {"at the last space that fits, which goes", "aaa bbb ccc", 56, {"aaa bbb", "ccc"}},
        {"a space exactly at the edge", "aaa bbb", 24, {"aaa", "bbb"}},
        {"a word wider than the line is cut", "abcdefghij", 40, {"abcde", "fghij"}},
        {"Japanese between any two characters", kana, 64, {kana.substr(0, 8), kana.substr(8)}},
        {"never before a full stop", stop, 48, {stop.substr(0, 4), stop.substr(4)}},
        {"a double-byte character is never split",
         kana,
         24,
         {kana.substr(0, 2), kana.substr(2, 2), kana.substr(4, 2), kana.substr(6, 2),
          kana.substr(8, 2), kana.substr(10, 2)}},
        {"breaks and wrapping together", "one two\nthree", 40, {"one", "two", "three"}},
    };
    zp::FontSpec font{"", 16};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(zp::WrapText(font, row.text, row.width), row.lines);
    }
}

}  // namespace
}  // namespace core_test
