// The conversions at the X edge: what other programs put in their titles
// must reach the program as CP932 without crashing or swallowing text.
#include "platform/x11/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    const char* what;
    std::string utf8;
    std::string cp932;
};

TEST(X11Text, Utf8ToCp932) {
    const Row rows[] = {
        {"ASCII passes", "Notepad - a.txt", "Notepad - a.txt"},
        {"Japanese", "\xE5\xAF\xBE\xE8\xB1\xA1", "\x91\xCE\x8F\xDB"},
        {"a character CP932 lacks",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"a cut sequence keeps what follows",
         "a\xE5\xAF"
         "b",
         "a??b"},
        {"a sequence cut at the end", "ab\xE5", "ab?"},
        {"an empty title", "", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(zp::x11::Utf8ToCp932(r.utf8), r.cp932) << r.what;
}

TEST(X11Text, Cp932RoundTripAndLatin1) {
    std::string jp = "\xE5\xAF\xBE\xE8\xB1\xA1\xE5\xA4\x96";  // 対象外
    EXPECT_EQ(zp::x11::Cp932ToUtf8(zp::x11::Utf8ToCp932(jp)), jp);
    EXPECT_EQ(zp::x11::Cp932ToUtf8("ok\xFF"), "ok?");
    EXPECT_EQ(zp::x11::Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
    // A long hostile title converts in full and stays bounded by its input.
    std::string big(100000, '\xE3');
    EXPECT_EQ(zp::x11::Utf8ToCp932(big), std::string(100000, '?'));
}

}  // namespace
