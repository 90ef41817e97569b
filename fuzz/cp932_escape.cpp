// Rewrites a UTF-8 source file so that every non-ASCII character becomes
// the octal escapes of its CP932 bytes. Clang has no -fexec-charset for
// CP932, so the fuzzing build compiles the program from copies made this
// way; inside a literal the escapes are the bytes gcc would have produced,
// inside a comment they are harmless text. Octal escapes stop after three
// digits, so a following digit can never be swallowed.
//
//   zp_cp932_escape IN OUT
//
// Characters CP932 cannot hold are left as UTF-8 (they can only be in
// comments: gcc would have refused them in a literal).
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool ToCp932(const std::string& ch, std::string& out) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char buf[16];
    char* in = const_cast<char*>(ch.data());
    size_t inLeft = ch.size();
    char* o = buf;
    size_t outLeft = sizeof buf;
    bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (ok) out.assign(buf, sizeof buf - outLeft);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: zp_cp932_escape IN OUT\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (len == 1 || i + len > text.size()) {
            out += text[i++];
            continue;
        }
        std::string ch = text.substr(i, len), bytes;
        if (ToCp932(ch, bytes)) {
            for (unsigned char c : bytes) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\%03o", c);
                out += esc;
            }
        } else {
            out += ch;
        }
        i += len;
    }
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o << out;
    o.close();
    if (!o) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
