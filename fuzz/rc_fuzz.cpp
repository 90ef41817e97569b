// Resource scripts: the resource compiler over any script text (build input,
// so the bar is no crash, no hang and a diagnostic on a real line).
//
// The script is written as in.rc beside a valid icon ("a.ico") and bitmap
// ("b.bmp") it may name, and may #include itself.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/rc/rc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = zpfuzz::ConfigDir();
    static bool once = [&] {
        zpfuzz::WriteFile(dir + "/a.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
        zpfuzz::WriteFile(dir + "/b.bmp", "BM" + std::string(30, '\0'));
        zpfuzz::WriteFile(dir + "/h.h", "#define IDC_X 100\n#define STR \"s\"\n");
        return true;
    }();
    (void)once;
    std::string path = dir + "/in.rc";
    zpfuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    zp::rc::Options options;
    options.includeDirs.push_back(dir);
    options.strictAccessKeys = size % 2;
    zp::rc::Result r = zp::rc::CompileScript(path, options);
    if (r.ok != !r.source.empty()) zpfuzz::Violation("ok without source, or source without ok");
    if (!r.ok) {
        if (r.diagnostics.empty() || !r.diagnostics.back().error)
            zpfuzz::Violation("a failed compile without an error");
    }
    for (const zp::rc::Diagnostic& d : r.diagnostics)
        if (d.line < 0 || (d.line == 0 && d.file != path))
            zpfuzz::Violation("a diagnostic without a line");
    return 0;
}
