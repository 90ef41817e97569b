// INI files: GetPrivateProfileStringA and GetPrivateProfileIntA over a
// file of any bytes, asked for sections and keys the input names, into
// buffers of every size down to one byte.
//
// Input: a byte of buffer size, two short names (section, key), then the
// file. Oracles: nothing is written past the buffer; the result is a
// NUL-ended text whose length is the count returned; a list ends in two NULs.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/win32.h"

namespace {

void CheckText(const std::vector<char>& buf, DWORD got, const char* what) {
    if (got >= buf.size()) zpfuzz::Violation(what, "count reaches the buffer size");
    if (buf[got] != '\0') zpfuzz::Violation(what, "no NUL at the count");
    if (std::memchr(buf.data(), '\0', got) != nullptr && !std::strcmp(what, "value"))
        zpfuzz::Violation(what, "a NUL inside the text");
}

void CheckList(const std::vector<char>& buf, DWORD got) {
    if (buf.size() < 2) {
        if (got != 0 || buf[0] != '\0') zpfuzz::Violation("list", "one-byte buffer");
        return;
    }
    if (got >= buf.size() || buf[got] != '\0') zpfuzz::Violation("list", "no NUL at the count");
    // Whole, the count takes in the last name's NUL; cut short, it is
    // size-2 and both last bytes are NULs.
    bool whole = got == 0 || buf[got - 1] == '\0';
    bool cut = got == buf.size() - 2 && buf[got + 1] == '\0';
    if (!whole && !cut) zpfuzz::Violation("list", "neither whole nor cut as Windows cuts it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zpfuzz::Reader in(data, size);
    DWORD room = DWORD(in.Byte()) + 1;
    std::string section = in.Bytes(16);
    std::string key = in.Bytes(16);
    std::string file = in.Rest();

    const std::string& dir = zpfuzz::ConfigDir();
    zpfuzz::WriteFile(dir + "/ZEPHINE.INI", file);

    // Heap buffers of exactly the size given, so a sanitizer sees any
    // write past them.
    std::vector<char> buf(room);
    DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), "dflt  ", buf.data(), room,
                                         "zephine.ini");
    CheckText(buf, got, "value");

    // The program's own questions, with its buffer sizes.
    static const char* const kKeys[] = {"timer", "TaskM", "beep", "ApprA", "ApprY"};
    for (const char* k : kKeys) {
        std::vector<char> small(10), large(80);
        got = GetPrivateProfileStringA("ZEPHINE", k, "", small.data(), DWORD(small.size()),
                                       "ZEPHINE.INI");
        CheckText(small, got, "value");
        got = GetPrivateProfileStringA("ZEPHINE", k, "", large.data(), DWORD(large.size()),
                                       "ZEPHINE.INI");
        CheckText(large, got, "value");
        (void)GetPrivateProfileIntA("ZEPHINE", k, 400, "ZEPHINE.INI");
    }
    (void)GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, "ZEPHINE.INI");

    std::vector<char> list(room);
    got = GetPrivateProfileStringA(nullptr, nullptr, "", list.data(), room, "ZEPHINE.INI");
    CheckList(list, got);
    got = GetPrivateProfileStringA(section.c_str(), nullptr, "", list.data(), room, "ZEPHINE.INI");
    CheckList(list, got);
    return 0;
}
