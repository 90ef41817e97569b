// Text properties as X clients write them: UTF8_STRING, COMPOUND_TEXT (what
// xterm and older toolkits use for titles beyond Latin-1) or STRING, decoded
// and encoded with Xlib's own conversions.
#ifndef ZEPHINE32_PLATFORM_X11_TEXTPROP_H
#define ZEPHINE32_PLATFORM_X11_TEXTPROP_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <string_view>

namespace zp::x11 {

// The text of a property (format 8) of type `encoding` in UTF-8;
// `utf8String` is the UTF8_STRING atom. Characters the conversion cannot
// name come out as Xlib replaces them; never fails.
std::string DecodeTextProperty(Display* d, Atom encoding, std::string_view bytes, Atom utf8String);

// Sets WM_NAME on `w` to `utf8`: STRING when it is Latin-1, else
// COMPOUND_TEXT, so a manager that reads only WM_NAME shows it right.
void SetWmName(Display* d, ::Window w, std::string_view utf8);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_TEXTPROP_H
