// zp_rc: compiles a resource script into the C++ tables of platform/res.
//
//   zp_rc [-I dir]... [--strict-access-keys] -o out.cpp script.rc
//
// Prints every diagnostic as "file:line: error|warning: message" and exits 1
// on an error, leaving no output file behind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/rc/rc.h"

namespace {

int Usage() {
    std::fputs("usage: zp_rc [-I dir]... [--strict-access-keys] -o out.cpp script.rc\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    zp::rc::Options options;
    std::string output;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-I" && i + 1 < argc) {
            options.includeDirs.push_back(argv[++i]);
        } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
            options.includeDirs.push_back(a.substr(2));
        } else if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (a == "--strict-access-keys") {
            options.strictAccessKeys = true;
        } else if (!a.empty() && a[0] != '-' && script.empty()) {
            script = a;
        } else {
            return Usage();
        }
    }
    if (output.empty() || script.empty()) return Usage();

    zp::rc::Result result = zp::rc::CompileScript(script, options);
    for (const zp::rc::Diagnostic& d : result.diagnostics) {
        std::fprintf(stderr, "%s\n", zp::rc::Format(d).c_str());
    }
    if (!result.ok) return 1;

    // Written beside the target and renamed, so a failed write never leaves a
    // half file that the build would take for current.
    const std::string temp = output + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << result.source;
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: cannot write\n", temp.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, output, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", output.c_str(), ec.message().c_str());
        std::filesystem::remove(temp, ec);
        return 1;
    }
    return 0;
}
