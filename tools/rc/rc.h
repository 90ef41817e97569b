// The resource compiler: reads a resource script (UTF-8, the usual rc
// syntax, with a small preprocessor) and produces the C++ source of the
// tables behind platform/res/resources.h.
//
// What it reads:
// - #include, #define (object-like; function-like ones are only "defined"),
//   #undef, #if/#ifdef/#ifndef/#elif/#else/#endif, #error; #pragma is
//   ignored. As with any rc, an included header contributes only its
//   directives, and a <system> header it cannot find is skipped.
// - LANGUAGE lang, sublang.
// - name ICON "file.ico", name BITMAP "file.bmp".
// - name DIALOG|DIALOGEX x, y, cx, cy with STYLE, EXSTYLE, CAPTION, FONT,
//   LANGUAGE, then BEGIN ... END (or { }) holding PUSHBUTTON, DEFPUSHBUTTON,
//   CHECKBOX, AUTOCHECKBOX, RADIOBUTTON, AUTORADIOBUTTON, GROUPBOX, LTEXT,
//   CTEXT, RTEXT, EDITTEXT, LISTBOX, ICON and CONTROL.
// Each control statement starts from the style rc gives it, plus WS_CHILD |
// WS_VISIBLE; a style argument ORs bits in and "NOT x" takes them out. A
// dialog without STYLE gets WS_POPUP | WS_BORDER | WS_SYSMENU; CAPTION adds
// WS_CAPTION and FONT adds DS_SETFONT. Names are numbers once a macro gives
// them a value, otherwise strings, compared case-insensitively.
#ifndef ZEPHINE32_TOOLS_RC_RC_H
#define ZEPHINE32_TOOLS_RC_RC_H

#include <string>
#include <vector>

namespace zp::rc {

struct Options {
    // Searched, in order, after the including file's own folder, for
    // #include files and for the files that ICON and BITMAP name.
    std::vector<std::string> includeDirs;
    // Turns duplicate access keys within one dialog from warnings into errors.
    bool strictAccessKeys = false;
};

struct Diagnostic {
    std::string file;
    int line = 0;
    bool error = true;
    std::string message;
};

// "file:line: error: message" (or "warning:").
std::string Format(const Diagnostic& d);

struct Result {
    bool ok = false;                      // no errors; `source` is complete
    std::vector<Diagnostic> diagnostics;  // errors and warnings, in the order found
    std::string source;                   // the generated C++; empty unless ok
};

// Compiles the script at `path`. Never throws and never exits: every problem
// with the script or the files it names is a diagnostic with file and line.
// Stops at the first error.
Result CompileScript(const std::string& path, const Options& options);

}  // namespace zp::rc

#endif  // ZEPHINE32_TOOLS_RC_RC_H
