/*
 * Reads a command line by handing getopt_long a table made of help, version and the caller's
 * options, then acting on each result. Help and version print and end the run with 0, a caller's
 * option goes to its handler, and each complaint ends in UsageError, whose 2 becomes the exit
 * status. The reader keeps its place in getopt's globals (optind, optopt, optarg), so parsing is
 * not for two threads at once.
 */
#include "tools/cli/options.h"

#include <getopt.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace zp::cli {

namespace {

// Long options without a short form are told apart from short ones by
// ids beyond any character.
constexpr int kFirstLongId = 0x100;
// Same values as the letters in the short option string, so -h and --help come back from
// getopt_long as one result.
constexpr int kHelp = 'h';
constexpr int kVersion = 'V';

// Texts from outside are quoted whole but not without end.
std::string Shown(std::string_view s) {
    constexpr size_t kLongest = 80;
    // A text of 100 bytes becomes its first 80 and three dots; one of exactly 80 is left as it is.
    return std::string(s.substr(0, kLongest)) + (s.size() > kLongest ? "..." : "");
}

// What a rejected long option was: "--name" or "--name=value" as typed.
std::string_view TypedName(const char* arg) {
    // The result is a view into `arg`, not a copy: "--colour=red" gives "colour".
    std::string_view a = arg;
    if (a.substr(0, 2) == "--") a.remove_prefix(2);
    return a.substr(0, a.find('='));
}

}  // namespace

int UsageError(const Program& program, const std::string& message, FILE* err) {
    std::fprintf(err, "%s: %s\nTry '%s --help' for more information.\n", program.name,
                 message.c_str(), program.name);
    return 2;
}

void PrintVersion(const Program& program, FILE* out) {
    std::fprintf(out,
                 "%s %s\n"
                 "Copyright 2026 Velmora and the Zephine32 project.\n"
                 "Licence: MIT (Expat): free to use, change and pass on; no warranty.\n",
                 program.name, program.version);
}

int ParseOptions(const Program& program, int argc, char* const* argv,
                 std::span<const Option> options, const Handler& handle, int* operands, FILE* out,
                 FILE* err) {
    std::vector<struct option> table;
    table.push_back({"help", no_argument, nullptr, kHelp});
    table.push_back({"version", no_argument, nullptr, kVersion});
    // The id is the option's position plus kFirstLongId: options[2] gets 0x102, and subtracting
    // the base later finds it again.
    for (size_t i = 0; i < options.size(); ++i)
        table.push_back({options[i].name, options[i].takesValue ? required_argument : no_argument,
                         nullptr, kFirstLongId + int(i)});
    // getopt_long takes no length; an entry of zeros ends the table.
    table.push_back({nullptr, 0, nullptr, 0});
    auto nameOf = [&](int id) -> std::string {
        // The closing entry has a null name, which must be passed over before it is joined to a
        // string.
        for (const struct option& o : table)
            if (o.name && o.val == id) return std::string("--") + o.name;
        return "--?";
    };

    // '+': stop at the first operand; ':': tell a missing value apart.
    // optind 0 starts glibc's reader afresh, so it can be asked again.
    optind = 0;
    // Keeps getopt from writing to stderr itself, so a complaint appears once, in our form and on
    // `err`.
    opterr = 0;
    for (;;) {
        int c = getopt_long(argc, argv, "+:hV", table.data(), nullptr);
        // Comes at the first operand, after "--" or at the end of argv; optind is then the index
        // of the next argument, or argc.
        if (c == -1) break;
        const char* arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        const bool typedLong = std::strncmp(arg, "--", 2) == 0;
        if (c == kHelp) {
            std::fputs(program.help, out);
            return 0;
        }
        if (c == kVersion) {
            PrintVersion(program, out);
            return 0;
        }
        if (c == ':') {
            if (typedLong)
                return UsageError(program, "option '" + nameOf(optopt) + "' requires an argument",
                                  err);
            return UsageError(
                program, std::string("option requires an argument -- '") + char(optopt) + "'", err);
        }
        if (c == '?') {
            // glibc leaves optopt zero when a long name matched no single entry; otherwise it
            // holds the letter or the entry's id.
            if (optopt == 0) {
                // Unknown, or the beginning of more than one.
                std::string_view typed = TypedName(arg);
                std::string matches;
                int count = 0;
                // Repeats getopt's prefix match to tell the two cases apart: with "verbose" in the
                // table, "--ver" fits it and "version", so the count is 2 and both are listed.
                for (const struct option& o : table)
                    if (o.name && !typed.empty() &&
                        std::string_view(o.name).substr(0, typed.size()) == typed) {
                        matches += std::string(" '--") + o.name + "'";
                        ++count;
                    }
                if (count > 1)
                    return UsageError(
                        program,
                        "option '--" + Shown(typed) + "' is ambiguous; possibilities:" + matches,
                        err);
                return UsageError(program, "unrecognized option '" + Shown(arg) + "'", err);
            }
            if (typedLong)
                return UsageError(program,
                                  "option '" + nameOf(optopt) + "' doesn't allow an argument", err);
            return UsageError(program, std::string("invalid option -- '") + char(optopt) + "'",
                              err);
        }
        // The other results have returned above, so `c` is an id from the table and the index is
        // in range.
        std::string problem = handle(options[size_t(c - kFirstLongId)].id, optarg);
        if (!problem.empty()) return UsageError(program, problem, err);
    }
    *operands = optind;
    return -1;
}

int ParseOptions(const Program& program, int argc, char* const* argv, int* operands, FILE* out,
                 FILE* err) {
    // With no options of its own the table yields no id for a handler, so the empty one is never
    // called.
    return ParseOptions(
        program, argc, argv, {}, [](int, const char*) { return std::string(); }, operands, out,
        err);
}

}  // namespace zp::cli
