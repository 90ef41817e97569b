// Xlib converts COMPOUND_TEXT through the current locale's character sets:
// a Latin-1 or "C" locale has none for Japanese. Where a conversion fails
// there, it is tried again in a UTF-8 locale, which has them all.
#include "platform/x11/textprop.h"

#include <X11/Xatom.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/x11/text.h"

namespace zp::x11 {
namespace {

// Runs `convert` in the current locale and, if it fails or loses
// characters there, once more with LC_CTYPE a UTF-8 locale.
template <class F>
int InSomeLocale(F convert) {
    int r = convert();
    if (r == Success) return r;
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = now ? now : "C";
    for (const char* utf8 : {"C.UTF-8", "en_US.UTF-8"}) {
        if (!std::setlocale(LC_CTYPE, utf8)) continue;
        int again = XSupportsLocale() ? convert() : r;
        std::setlocale(LC_CTYPE, saved.c_str());
        return again;
    }
    return r;
}

}  // namespace

std::string DecodeTextProperty(Display* d, Atom encoding, std::string_view bytes, Atom utf8String) {
    // The two whose conversion is fixed by their definition are taken as
    // they are: STRING is Latin-1, UTF8_STRING is UTF-8.
    if (encoding == XA_STRING) return Latin1ToUtf8(bytes);
    if (encoding == utf8String) return std::string(bytes);
    std::string copy(bytes);
    XTextProperty tp{};
    tp.value = reinterpret_cast<unsigned char*>(copy.data());
    tp.encoding = encoding;
    tp.format = 8;
    tp.nitems = copy.size();
    std::string out;
    InSomeLocale([&] {
        char** list = nullptr;
        int count = 0;
        int r = Xutf8TextPropertyToTextList(d, &tp, &list, &count);
        if (r < 0 || list == nullptr) return r < 0 ? r : int(XConverterNotFound);
        out.clear();
        for (int i = 0; i < count; ++i) out += list[i];
        XFreeStringList(list);
        return r;
    });
    // A property no converter reads is kept byte for byte as Latin-1: a
    // title then shows as something rather than nothing.
    if (out.empty() && !bytes.empty()) return Latin1ToUtf8(bytes);
    return out;
}

void SetWmName(Display* d, ::Window w, std::string_view utf8) {
    std::string text(utf8);
    XTextProperty tp{};
    bool made = false;
    InSomeLocale([&] {
        if (made) XFree(tp.value);
        char* list[] = {text.data()};
        int r = Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &tp);
        made = r >= 0;
        return r;
    });
    if (!made) return;
    XSetWMName(d, w, &tp);
    XSetWMIconName(d, w, &tp);
    XFree(tp.value);
}

}  // namespace zp::x11
