// The resource compiler: reads a resource script (UTF-8, the usual rc
// syntax, with a small preprocessor) and produces the C++ source of the
// tables behind platform/res/resources.h.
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
    bool ok = false;                // no errors; `source` is complete
    std::vector<Diagnostic> diagnostics;  // errors and warnings, in the order found
    std::string source;             // the generated C++; empty unless ok
};

// Compiles the script at `path`. Never throws and never exits: every problem
// with the script or the files it names is a diagnostic with file and line.
// Stops at the first error.
Result CompileScript(const std::string& path, const Options& options);

}  // namespace zp::rc

#endif  // ZEPHINE32_TOOLS_RC_RC_H
