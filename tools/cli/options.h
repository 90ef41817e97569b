// The command line of zephine32, zephine32-ctl and zephine32-reg, read
// one way: getopt_long over the options before the first operand, so that
// all three take -h/--help, -V/--version, "--", any unambiguous
// abbreviation of a long option, and say what is wrong in the form GNU
// programs use, with a pointer to --help.
#ifndef ZEPHINE32_TOOLS_CLI_OPTIONS_H
#define ZEPHINE32_TOOLS_CLI_OPTIONS_H

#include <cstdio>
#include <functional>
#include <span>
#include <string>

namespace zp::cli {

struct Program {
    const char* name;     // as messages name it, whatever argv[0] says
    const char* help;     // what --help prints
    const char* version;  // the version --version prints beside the name
};

// A long option beyond --help and --version, which every program has.
struct Option {
    const char* name;  // without the leading "--"
    bool takesValue;   // then it must have one (--name=VALUE or --name VALUE)
    int id;            // handed to the handler
};

// Called for each option in order with its value (null when it takes
// none). Returns an empty string to go on, or what is wrong, which is said
// as a usage error.
using Handler = std::function<std::string(int id, const char* value)>;

// Reads argv's options, up to the first operand or "--". Returns -1 when
// the program should go on, with `*operands` the index of the first
// operand (argc when there is none); otherwise the exit status, having
// written the help or version to `out` (0), or the error to `err` (2).
// Options after an operand are operands: "-5" can be a value.
int ParseOptions(const Program& program, int argc, char* const* argv,
                 std::span<const Option> options, const Handler& handle, int* operands, FILE* out,
                 FILE* err);

// The same for a program whose only options are --help and --version.
int ParseOptions(const Program& program, int argc, char* const* argv, int* operands, FILE* out,
                 FILE* err);

// A usage error found after the options (an unknown command, a missing
// operand): "NAME: MESSAGE", then where to read more. Returns 2.
int UsageError(const Program& program, const std::string& message, FILE* err);

// What --version prints: the name and version, then the copyright and
// licence lines.
void PrintVersion(const Program& program, FILE* out);

}  // namespace zp::cli

#endif  // ZEPHINE32_TOOLS_CLI_OPTIONS_H
