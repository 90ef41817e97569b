// zephine32-reg: the user's view of Zephine32's registry, in the command
// syntax of the Windows "reg" tool. It works on the same store as the
// program, through the same code.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/names.h"
#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "tools/cli/options.h"
#include "tools/reg/encoding.h"
#include "tools/reg/regfile.h"

#ifndef ZP_VERSION
// Fallback for a build that does not define the version itself; main hands it to zp::cli::Program
// together with the usage text.
#define ZP_VERSION "unknown"
#endif

namespace {

using zp::reg::Value;

// Zero must stay the go-ahead value: AskOrRefuse returns it for a yes, and its callers write "if
// (int refused = ...)", so any other value would make them stop.
constexpr int kOk = 0;
constexpr int kError = 1;

// Set once in main, after setlocale and before a command runs. While it is false, text passes
// between terminal and store byte for byte, with no conversion and so no conversion errors.
bool g_utf8Terminal = false;

// Returns the exit code so that a command can print its reason and leave in one statement, "return
// Fail(...)". The message needs no line break of its own.
int Fail(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return kError;
}

int Done() {
    std::printf("The operation completed successfully.\n");
    return kOk;
}

// Serves three readers: main for /?, Usage after a mistake, and zp::cli::Program. The options
// listed here have to agree with the lists each command gives to ParseOptions, and the types with
// the table in Add.
const char kUsage[] =
    "Usage:\n"
    "  zephine32-reg -h|--help|-V|--version\n"
    "  zephine32-reg query KEY [/v NAME | /ve] [/s]\n"
    "  zephine32-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "  zephine32-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  zephine32-reg export KEY FILE [/y]\n"
    "  zephine32-reg import FILE\n"
    "KEY is HKCU or HKEY_CURRENT_USER, optionally followed by \\SUBKEY.\n"
    "TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY.\n";

// For a command line that is wrong in itself (missing arguments, bad options): the usage text
// follows the message. Bad data and store errors go through Fail, without the usage. Both end with
// status 1.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "ERROR: %s\n%s", problem.c_str(), kUsage);
    return kError;
}

// Store bytes (CP932) for the terminal, and back.
std::string ToTerminal(std::string_view bytes) {
    return g_utf8Terminal ? zpreg::Cp932ToUtf8(bytes, true) : std::string(bytes);
}

// Returns false when the text has no CP932 form and prints nothing, so that the caller can say
// which part of the command line was at fault: key, value name or data.
bool FromTerminal(const std::string& text, std::string& bytes) {
    if (!g_utf8Terminal) {
        bytes = text;
        return true;
    }
    return zpreg::Utf8ToCp932(text, bytes);
}

// Turns a store error into a sentence for Fail. Every text ends in a full stop, because Import
// appends " Nothing was imported." to it. Where the store can give its own reason, through
// StoreProblem or WritesRefused, that reason is preferred to the general wording.
std::string StoreError(LSTATUS rc) {
    std::string db = zp::reg::DatabasePath();
    switch (rc) {
        case ERROR_FILE_NOT_FOUND:
            return "The system was unable to find the specified registry key or value.";
        case ERROR_ACCESS_DENIED:
            if (std::string why = zp::reg::StoreProblem(); !why.empty())
                return "Access is denied: " + why + ".";
            return "Access is denied.";
        case ERROR_BADDB:
        case ERROR_REGISTRY_CORRUPT:
            // The same two codes can come from one damaged read or from a store that refuses
            // writes altogether. The reason from WritesRefused is used just when it reports
            // ERROR_BADDB too; otherwise the general text with the database path follows.
            if (std::string why; zp::reg::WritesRefused(&why) == ERROR_BADDB) return why + ".";
            return "the registry database " + db +
                   " is damaged or was not made by Zephine32; it was left unchanged.";
        case ERROR_WRITE_PROTECT:
        case ERROR_DISK_FULL:
            // If the store is refusing writes, whatever the cause, its own explanation is printed.
            // Otherwise the code alone decides between the full disk and the read-only database.
            if (std::string why; zp::reg::WritesRefused(&why) != ERROR_SUCCESS)
                return why + "; nothing was changed.";
            return rc == ERROR_DISK_FULL
                       ? "the disk holding " + db + " is full; nothing was changed."
                       : "the registry database " + db + " is read-only; nothing was changed.";
        case ERROR_FILE_TOO_LARGE:
            return "the value is larger than the registry database can hold; nothing was changed.";
        case ERROR_LOCK_VIOLATION:
            return "the registry database " + db +
                   " is being written by another program, which did not finish within 5 seconds;"
                   " try again.";
        case ERROR_CANTOPEN:
        case ERROR_CANTREAD:
            if (std::string why = zp::reg::StoreProblem(); !why.empty())
                return "the registry database cannot be opened: " + why + ".";
            return "the registry database " + db + " cannot be opened.";
        case ERROR_CANTWRITE:
            return "the registry database " + db + " could not be written.";
        case ERROR_KEY_DELETED:
            return "the key was deleted by another program while in use.";
        // One code covers a malformed name and a key that is too deep, so the sentence names both.
        // ParseKeyArg catches excess depth on the command line earlier, with the exact number of
        // levels; keys named in an imported file can still arrive here.
        case ERROR_INVALID_PARAMETER:
            return "the key or value name is not valid, or the key would lie more than " +
                   std::to_string(zp::reg::kMaxKeyDepth) + " levels below HKEY_CURRENT_USER.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "out of memory.";
        default:
            return "registry error " + std::to_string(rc) + ".";
    }
}

// Owns one registry handle and closes it on destruction, so the many early returns in the commands
// need no cleanup. Copying is disabled because two owners would close the same handle twice.
class Key {
  public:
    Key() = default;
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Writes the new handle over h_ without closing an old one, so call it on a Key that holds
    // nothing. An empty path opens HKEY_CURRENT_USER itself. The key must exist; Create is the
    // call that makes it.
    LSTATUS Open(const std::string& path, REGSAM sam) {
        return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, sam, &h_);
    }
    // Opens the key, or makes it if it is missing. It closes the handle held before, which lets
    // Import move one Key object from path to path.
    LSTATUS Create(const std::string& path) {
        Close();
        return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &h_, nullptr);
    }
    void Close() {
        if (h_) RegCloseKey(h_);
        // Clearing the handle keeps the destructor from closing it again, and lets Import tell
        // from get() that no key is open.
        h_ = nullptr;
    }
    HKEY get() const { return h_; }

  private:
    HKEY h_ = nullptr;
};

// 1 yes, 0 no, -1 when there is no terminal to ask on.
int Confirm(const std::string& question) {
    // Standard input is what counts, since the answer is read from there: with input from a pipe
    // or a file the result is -1 even if the output goes to a screen.
    if (!isatty(STDIN_FILENO)) return -1;
    std::printf("%s (Yes/No)? ", question.c_str());
    // The prompt has no line break, so a buffered stdout could hold it back while the program
    // already waits for the answer.
    std::fflush(stdout);
    std::string answer;
    // End of input counts as a no. So does anything but y or yes: "YES " is folded and trimmed to
    // "yes" and accepted, while an empty line or " yes" with a leading space is a refusal.
    if (!std::getline(std::cin, answer)) return 0;
    std::string a = zp::names::Fold(answer);
    while (!a.empty() && (a.back() == ' ' || a.back() == '\r')) a.pop_back();
    return a == "y" || a == "yes" ? 1 : 0;
}

// kOk to go ahead; otherwise the exit code, the message printed. Without
// a terminal nobody can answer, so the answer is no.
int AskOrRefuse(const std::string& question, const std::string& what, const char* forceFlag) {
    // Three outcomes become two: a yes gives kOk, and both a no and a missing terminal give kError
    // with different messages. The caller returns the result unchanged, so it must ask before it
    // writes anything.
    switch (Confirm(question)) {
        case 1:
            return kOk;
        case 0:
            std::fprintf(stderr, "The operation was cancelled; nothing was changed.\n");
            return kError;
        default:
            return Fail(what + " needs confirmation and there is no terminal to ask on; add " +
                        forceFlag + " to go ahead. Nothing was changed.");
    }
}

// The key argument: a root and a path below it, CP932, without a trailing
// backslash. Only HKEY_CURRENT_USER exists in this store.
bool ParseKeyArg(const std::string& arg, std::string& path, std::string& error) {
    // Without a backslash, find gives npos and substr takes the whole argument as the root, so
    // "HKCU" alone yields an empty path, which stands for HKEY_CURRENT_USER itself throughout this
    // program. With "HKCU\Software\App" the root is "HKCU" and the rest "Software\App".
    size_t slash = arg.find('\\');
    std::string root = arg.substr(0, slash);
    if (!zp::names::SameName(root, "HKCU") && !zp::names::SameName(root, "HKEY_CURRENT_USER")) {
        error = "Invalid key name \"" + arg + "\": only HKCU and HKEY_CURRENT_USER are available.";
        return false;
    }
    std::string rest = slash == std::string::npos ? "" : arg.substr(slash + 1);
    std::string bytes;
    // Converted before it is split, so SplitPath gets the CP932 bytes that the store uses. In
    // CP932 the second byte of a two-byte character can have the value of a backslash, so a plain
    // byte search is no way to cut such a path.
    if (!FromTerminal(rest, bytes)) {
        error = "the key name holds text that CP932 cannot represent.";
        return false;
    }
    std::vector<std::string> parts;
    if (!zp::names::SplitPath(bytes, parts)) {
        error = "Invalid key name \"" + arg + "\".";
        return false;
    }
    // Checked here, before the store is opened, so that the message can give the number of levels
    // asked for.
    if (parts.size() > zp::reg::kMaxKeyDepth) {
        error = "the key lies " + std::to_string(parts.size()) +
                " levels below HKEY_CURRENT_USER; keys go at most " +
                std::to_string(zp::reg::kMaxKeyDepth) + " levels deep.";
        return false;
    }
    path.clear();
    // Joined again with single backslashes and none at either end. WalkTree, StoredPath and the
    // commands rely on this form when they append "\\" and a subkey name.
    for (const std::string& part : parts) path += (path.empty() ? "" : "\\") + part;
    return true;
}

// The path with each part spelt as stored.
std::string StoredPath(const std::string& path) {
    // Starts at the root and, level by level, looks in the parent's list of subkeys for the name
    // that matches without case: "software\app" becomes "Software\App" if the store has it so. A
    // parent that cannot be opened or listed leaves that part as typed, so this cannot fail. The
    // result is for display and export headings; the commands call it after they have opened the
    // key.
    std::vector<std::string> parts;
    zp::names::SplitPath(path, parts);
    std::string current;
    for (const std::string& part : parts) {
        Key key;
        std::vector<std::string> names;
        std::string name = part;
        if (key.Open(current, KEY_READ) == ERROR_SUCCESS &&
            zp::reg::ListSubkeys(key.get(), names) == ERROR_SUCCESS) {
            for (const std::string& n : names)
                if (zp::names::SameName(n, part)) name = n;
        }
        current += (current.empty() ? "" : "\\") + name;
    }
    return current;
}

// An empty path gives the root name without a trailing backslash.
std::string ShowPath(const std::string& path) {
    return "HKEY_CURRENT_USER" + (path.empty() ? std::string() : "\\" + ToTerminal(path));
}

std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN:
            return "REG_DWORD_BIG_ENDIAN";
        case REG_LINK:
            return "REG_LINK";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default: {
            // Room for any type number: "0x", at most eight hex digits and the end mark make 11
            // characters.
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(type));
            return buf;
        }
    }
}

std::string HexBytes(std::string_view data) {
    std::string out;
    char buf[4];
    // The loop variable must be unsigned: a plain char of 0xFF may be negative and would print as
    // FFFFFFFF instead of FF, cut short by the buffer.
    for (unsigned char c : data) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

std::string ShowData(const Value& v) {
    switch (v.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            // The text ends at the first NUL. If none is stored, find gives npos and the whole
            // data is shown, so an unterminated string is displayed in full.
            return ToTerminal(std::string_view(v.data).substr(0, v.data.find('\0')));
        case REG_MULTI_SZ: {
            std::string out;
            std::string_view rest = v.data;
            // Strings are separated by NUL and the list ends at an empty one. The data "a", NUL,
            // "b", NUL, NUL is shown as a\0b, with a backslash and a zero as the divider, which is
            // also the default separator that Add accepts. Data that stops without a final NUL
            // still shows its last string.
            while (!rest.empty()) {
                size_t nul = rest.find('\0');
                std::string_view item = rest.substr(0, nul);
                if (item.empty()) break;
                if (!out.empty()) out += "\\0";
                out += ToTerminal(item);
                if (nul == std::string_view::npos) break;
                rest.remove_prefix(nul + 1);
            }
            return out;
        }
        case REG_DWORD:
        case REG_QWORD:
            // The length decides, not the type: 4 or 8 bytes are read as one little-endian number,
            // any other length is shown as plain hex. The loop runs from the last byte to the
            // first, so 10 00 00 00 becomes 0x10.
            if (v.data.size() == 4 || v.data.size() == 8) {
                uint64_t n = 0;
                for (size_t i = v.data.size(); i-- > 0;)
                    n = n << 8 | static_cast<unsigned char>(v.data[i]);
                char buf[24];
                std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(n));
                return buf;
            }
            return HexBytes(v.data);
        default:
            return HexBytes(v.data);
    }
}

std::string ValueLine(const Value& v) {
    // The empty name is the key's default value. A value really named "(Default)" would look the
    // same in this output.
    std::string name = v.name.empty() ? "(Default)" : ToTerminal(v.name);
    return "    " + name + "    " + TypeName(v.type) + "    " + ShowData(v) + "\n";
}

// Options after the fixed arguments. Names are matched without case and
// with either "/" or "-".
struct Options {
    std::optional<std::string> v;
    bool ve = false, va = false, s = false, f = false, y = false;
    // The option /s means two things: for query it sets the flag s, for add it takes a separator
    // and fills sep. These fields are optional so that "/d" with an empty text can be told from no
    // /d at all.
    std::optional<std::string> t, d, sep;
};

bool IsOption(const std::string& arg, const char* name) {
    // The length check keeps a lone "/" or "-" from counting as an option with an empty name.
    return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') &&
           zp::names::SameName(std::string_view(arg).substr(1), name);
}

// allowed: the option names this command takes.
bool ParseOptions(const std::vector<std::string>& args, size_t from,
                  const std::vector<std::string>& allowed, bool sTakesValue, Options& o,
                  std::string& error) {
    // An option that exists but is not in the command's list falls through to the last branch
    // below and is reported as unexpected, as /f is for query.
    auto takes = [&](const char* name) {
        for (const std::string& a : allowed)
            if (a == name) return true;
        return false;
    };
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument as it stands, even when it looks like an option, so "/d -5"
        // gives the data -5 and "/v /f" a value named /f. Options with a value may be given once;
        // repeating a plain flag does no harm.
        auto value = [&](std::optional<std::string>& into, const char* name) {
            if (into) {
                error = std::string("/") + name + " is given twice.";
                return false;
            }
            if (i + 1 >= args.size()) {
                error = std::string("/") + name + " needs a value.";
                return false;
            }
            // Moves the loop's own index past the value; the loop's increment then goes on to the
            // next option.
            into = args[++i];
            return true;
        };
        bool ok = true;
        if (IsOption(a, "v") && takes("v")) {
            ok = value(o.v, "v");
        } else if (IsOption(a, "ve") && takes("ve")) {
            o.ve = true;
        } else if (IsOption(a, "va") && takes("va")) {
            o.va = true;
        } else if (IsOption(a, "s") && takes("s")) {
            if (sTakesValue)
                ok = value(o.sep, "s");
            else
                o.s = true;
        } else if (IsOption(a, "t") && takes("t")) {
            ok = value(o.t, "t");
        } else if (IsOption(a, "d") && takes("d")) {
            ok = value(o.d, "d");
        } else if (IsOption(a, "f") && takes("f")) {
            o.f = true;
        } else if (IsOption(a, "y") && takes("y")) {
            o.y = true;
        } else {
            error = "Invalid syntax: unexpected \"" + a + "\".";
            return false;
        }
        if (!ok) return false;
    }
    // At most one of the three may choose the values. None is allowed and means the whole key or,
    // for add, possibly the default value.
    int which = (o.v ? 1 : 0) + (o.ve ? 1 : 0) + (o.va ? 1 : 0);
    if (which > 1) {
        error = "Invalid syntax: /v, /ve and /va exclude each other.";
        return false;
    }
    return true;
}

// The value whose name matches, if any.
const Value* FindValue(const std::vector<Value>& values, const std::string& name) {
    // The result points into the caller's vector and is good as long as that vector is not
    // changed. An empty name finds the default value.
    for (const Value& v : values)
        if (zp::names::SameName(v.name, name)) return &v;
    return nullptr;
}

// Visits the key at path (open as top) and everything below it, depth
// first: a key before its subkeys, subkeys in the store's order. Each
// subkey is opened from its parent's handle, so a key costs the same at any
// depth, and the walk keeps its own stack, so no depth can exhaust the
// thread's. The first failure, the visitor's included, ends the walk.
using KeyVisitor = std::function<LSTATUS(const std::string& path, HKEY key)>;

LSTATUS WalkTree(const std::string& path, HKEY top, const KeyVisitor& visit) {
    // One entry for each key between the top and the current one: its handle, the names of its
    // subkeys, the index of the next one to visit, and the length of its path. Only handles opened
    // here are owned; the top one belongs to the caller.
    struct Level {
        HKEY key;
        bool owned;
        std::vector<std::string> subkeys;
        size_t next;
        size_t pathLength;
    };
    std::vector<Level> stack;
    std::string p = path;
    // Pushes the level before the visitor runs, so that a failing visit still leaves the handle on
    // the stack, where the loop at the end closes it. The subkeys are listed after the visit.
    auto enter = [&](HKEY key, bool owned) {
        stack.push_back(Level{key, owned, {}, 0, p.size()});
        LSTATUS rc = visit(p, key);
        if (rc == ERROR_SUCCESS) rc = zp::reg::ListSubkeys(key, stack.back().subkeys);
        return rc;
    };
    LSTATUS rc = enter(top, false);
    while (rc == ERROR_SUCCESS && !stack.empty()) {
        Level& level = stack.back();
        // All subkeys are done, also at once for a key that has none. The handle goes before the
        // entry, and the parent below carries on at its own next index.
        if (level.next == level.subkeys.size()) {
            if (level.owned) RegCloseKey(level.key);
            stack.pop_back();
            continue;
        }
        const std::string& sub = level.subkeys[level.next++];
        // Cuts the shared path back to this key before the next name is added. With A holding B
        // and C, and B holding D, the visits are A, A\B, A\B\D, A\C: for the last one "A\B\D" is
        // cut to the one character "A". An empty path gets no leading backslash.
        p.resize(level.pathLength);
        if (!p.empty()) p += '\\';
        p += sub;
        HKEY child = nullptr;
        rc = RegOpenKeyExA(level.key, sub.c_str(), 0, KEY_READ, &child);
        // Pushing a level can move the stack's storage, so the reference level must not be used
        // after this call; the next round fetches it afresh.
        if (rc == ERROR_SUCCESS) rc = enter(child, true);
    }
    // After a full walk the stack is empty and this does nothing. After a failure it closes the
    // handles of the branch that was being walked.
    for (const Level& level : stack)
        if (level.owned) RegCloseKey(level.key);
    return rc;
}

// ---- query ---------------------------------------------------------------

int Query(const std::vector<std::string>& args) {
    if (args.size() < 2) return Usage("query needs a KEY.");
    std::string path, error;
    if (!ParseKeyArg(args[1], path, error)) return Fail(error);
    Options o;
    if (!ParseOptions(args, 2, {"v", "ve", "s"}, false, o, error)) return Usage(error);
    // Three states: no value means every value of the key, an empty string means the default
    // value, anything else is a name. Testing for an empty string alone could not tell the first
    // two apart.
    std::optional<std::string> wanted;
    if (o.v) {
        std::string bytes;
        if (!FromTerminal(*o.v, bytes))
            return Fail("the value name holds text that CP932 cannot represent.");
        wanted = bytes;
    } else if (o.ve) {
        wanted = std::string();
    }
    Key top;
    if (LSTATUS rc = top.Open(path, KEY_READ); rc != ERROR_SUCCESS) return Fail(StoreError(rc));
    // Done after the key is known to exist, so that the output shows the stored spelling and a
    // missing key is reported before any output.
    path = StoredPath(path);

    if (!o.s) {
        std::vector<Value> values;
        std::vector<std::string> subkeys;
        if (LSTATUS rc = zp::reg::ListValues(top.get(), values); rc != ERROR_SUCCESS)
            return Fail(StoreError(rc));
        if (LSTATUS rc = zp::reg::ListSubkeys(top.get(), subkeys); rc != ERROR_SUCCESS)
            return Fail(StoreError(rc));
        // The output is gathered and printed at the end, so a value that is not found gives an
        // error without a heading above it.
        std::string out = "\n" + ShowPath(path) + "\n";
        if (wanted) {
            const Value* v = FindValue(values, *wanted);
            if (!v) return Fail(StoreError(ERROR_FILE_NOT_FOUND));
            out += ValueLine(*v) + "\n";
        } else {
            for (const Value& v : values) out += ValueLine(v);
            out += "\n";
            for (const std::string& sub : subkeys)
                out += ShowPath(path.empty() ? sub : path + "\\" + sub) + "\n";
        }
        std::fputs(out.c_str(), stdout);
        return kOk;
    }

    // /s: the key and everything below it, depth first.
    std::string out;
    // Counts values, not keys. Unlike the query of a single key, a search that finds nothing
    // reports 0 matches and still ends with kOk.
    int matches = 0;
    LSTATUS rc = WalkTree(path, top.get(), [&](const std::string& p, HKEY h) {
        std::vector<Value> values;
        if (LSTATUS rc = zp::reg::ListValues(h, values); rc != ERROR_SUCCESS) return rc;
        std::string block;
        for (const Value& v : values) {
            // Keys without the wanted value are left out of the output; without a name to look
            // for, every key is shown, even one that has no values.
            if (wanted && !zp::names::SameName(v.name, *wanted)) continue;
            block += ValueLine(v);
            ++matches;
        }
        if (!wanted || !block.empty()) out += "\n" + ShowPath(p) + "\n" + block;
        // The lambda's return type is deduced, so this must have the same type as the rc returned
        // above.
        return LSTATUS(ERROR_SUCCESS);
    });
    if (rc != ERROR_SUCCESS) return Fail(StoreError(rc));
    out += "\nEnd of search: " + std::to_string(matches) + " match(es) found.\n";
    std::fputs(out.c_str(), stdout);
    return kOk;
}

// ---- add -----------------------------------------------------------------

bool ParseDword(const std::string& text, std::string& data) {
    if (text.empty()) return false;
    uint64_t n = 0;
    bool negative = false;
    size_t i = 0;
    int base = 10;
    // The prefix counts only with something after it: "0x" alone is read as decimal and fails at
    // the x. A sign and hex do not combine either, so "-0x10" fails the same way.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9'                 ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (d < 0) return false;
        n = n * base + d;
        // Tested after every digit, so the 64-bit sum cannot overflow however long the text is.
        // The limit for a negative number is the magnitude 2147483648, for the others 4294967295.
        if (n > (negative ? 0x80000000ull : 0xFFFFFFFFull)) return false;
    }
    // Unsigned subtraction gives the two's complement: "-1" has n = 1 and becomes 0xFFFFFFFF, and
    // "-2147483648" becomes 0x80000000.
    uint32_t v =
        negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(n)) : static_cast<uint32_t>(n);
    data.clear();
    // Lowest byte first, the order ShowData reads: "0x1F" is stored as 1F 00 00 00.
    for (int k = 0; k < 4; ++k) data.push_back(char((v >> (8 * k)) & 0xFF));
    return true;
}

bool ParseBinary(const std::string& text, std::string& data) {
    // Digits must come in pairs without separators: "0aFF" gives the bytes 0A FF. An empty text is
    // accepted and gives an empty value. After a failure the data may be half filled and must not
    // be used.
    if (text.size() % 2) return false;
    data.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        data.push_back(char(hi * 16 + lo));
    }
    return true;
}

int Add(const std::vector<std::string>& args) {
    if (args.size() < 2) return Usage("add needs a KEY.");
    std::string path, error;
    if (!ParseKeyArg(args[1], path, error)) return Fail(error);
    Options o;
    if (!ParseOptions(args, 2, {"v", "ve", "t", "s", "d", "f"}, true, o, error))
        return Usage(error);
    // With none of these options the command creates the key and writes no value. /t or /d without
    // a name means the default value, since name then stays empty.
    bool writeValue = o.v || o.ve || o.t || o.d;
    std::string name;
    if (o.v && !FromTerminal(*o.v, name))
        return Fail("the value name holds text that CP932 cannot represent.");

    DWORD type = REG_SZ;
    if (o.t) {
        const std::pair<const char*, DWORD> types[] = {{"REG_SZ", REG_SZ},
                                                       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
                                                       {"REG_MULTI_SZ", REG_MULTI_SZ},
                                                       {"REG_DWORD", REG_DWORD},
                                                       {"REG_BINARY", REG_BINARY}};
        bool found = false;
        for (const auto& [n, t] : types)
            if (zp::names::SameName(*o.t, n)) {
                type = t;
                found = true;
            }
        if (!found)
            return Fail("Invalid type \"" + *o.t +
                        "\": use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY.");
    }
    // This holds for the default type as well: /s without /t is refused, because the type is then
    // REG_SZ.
    if (o.sep && type != REG_MULTI_SZ) return Usage("/s is only for REG_MULTI_SZ.");
    // An empty separator is found at position 0, so the loop below would see an empty string there
    // and blame the data instead of the option.
    if (o.sep && o.sep->empty()) return Usage("/s needs a separator of at least one character.");

    std::string data;
    std::string text = o.d.value_or("");
    switch (type) {
        case REG_DWORD:
            // DWORD data left out means 0. For the other types a missing /d means empty text,
            // which gives zero bytes for REG_BINARY and a lone NUL for the string types.
            if (!o.d) text = "0";
            if (!ParseDword(text, data))
                return Fail(
                    "Invalid DWORD data \"" + text +
                    "\": give a number from -2147483648 to 4294967295, or 0x and hex digits.");
            break;
        case REG_BINARY:
            if (!ParseBinary(text, data))
                return Fail("Invalid REG_BINARY data \"" + text + "\": give pairs of hex digits.");
            break;
        case REG_MULTI_SZ: {
            // The default separator is two characters, a backslash and a zero, not a NUL byte.
            // From "a\0b" the loop takes "a", skips two characters, takes "b", and ends with the
            // bytes 61 00 62 00 00.
            std::string sep = o.sep.value_or("\\0");
            std::string_view rest = text;
            while (!rest.empty()) {
                size_t at = rest.find(sep);
                std::string_view item = rest.substr(0, at);
                // An empty string would be stored as the end of the list and hide all that follows
                // it, so two separators in a row, or one at the start, are refused.
                if (item.empty())
                    return Fail("Invalid REG_MULTI_SZ data: an empty string between separators.");
                std::string bytes;
                if (!FromTerminal(std::string(item), bytes))
                    return Fail("the data holds text that CP932 cannot represent.");
                data += bytes;
                data.push_back('\0');
                if (at == std::string_view::npos) break;
                rest.remove_prefix(at + sep.size());
                if (rest.empty()) return Fail("Invalid REG_MULTI_SZ data: it ends in a separator.");
            }
            // The extra NUL ends the list. Empty text skips the loop and is stored as this one
            // byte.
            data.push_back('\0');
            break;
        }
        default:
            if (!FromTerminal(text, data))
                return Fail("the data holds text that CP932 cannot represent.");
            data.push_back('\0');
            break;
    }

    // Asked before the transaction begins, so none is held open while the user thinks. A missing
    // key or a missing value both mean there is nothing to overwrite; any other error stops the
    // command. /f skips the look as well as the question.
    if (writeValue && !o.f) {
        Key existing;
        LSTATUS rc = existing.Open(path, KEY_READ);
        if (rc == ERROR_SUCCESS) {
            // All result pointers are null: only the return code matters, which says whether the
            // value exists.
            rc = RegQueryValueExA(existing.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_SUCCESS) {
                std::string shown = name.empty() ? "(Default)" : ToTerminal(name);
                if (int refused = AskOrRefuse("Value " + shown + " exists, overwrite",
                                              "Overwriting the value " + shown, "/f"))
                    return refused;
            } else if (rc != ERROR_FILE_NOT_FOUND) {
                return Fail(StoreError(rc));
            }
        } else if (rc != ERROR_FILE_NOT_FOUND) {
            return Fail(StoreError(rc));
        }
    }
    // Creating the key and setting the value are committed together. All arguments have been
    // checked by now, so a mistake in them cannot leave an empty new key behind.
    zp::reg::Transaction tx;
    if (tx.Status() != ERROR_SUCCESS) return Fail(StoreError(tx.Status()));
    Key key;
    if (LSTATUS rc = key.Create(path); rc != ERROR_SUCCESS) return Fail(StoreError(rc));
    if (writeValue) {
        LSTATUS rc = RegSetValueExA(key.get(), name.c_str(), 0, type,
                                    reinterpret_cast<const BYTE*>(data.data()),
                                    static_cast<DWORD>(data.size()));
        if (rc != ERROR_SUCCESS) return Fail(StoreError(rc));
    }
    if (LSTATUS rc = tx.Commit(); rc != ERROR_SUCCESS) return Fail(StoreError(rc));
    return Done();
}

// ---- delete --------------------------------------------------------------

int Delete(const std::vector<std::string>& args) {
    if (args.size() < 2) return Usage("delete needs a KEY.");
    std::string path, error;
    if (!ParseKeyArg(args[1], path, error)) return Fail(error);
    Options o;
    if (!ParseOptions(args, 2, {"v", "ve", "va", "f"}, false, o, error)) return Usage(error);
    Key key;
    // Opening first means a missing key is reported before any question is asked.
    if (LSTATUS rc = key.Open(path, KEY_ALL_ACCESS); rc != ERROR_SUCCESS)
        return Fail(StoreError(rc));
    path = StoredPath(path);

    if (o.v || o.ve) {
        std::string name;
        if (o.v && !FromTerminal(*o.v, name))
            return Fail("the value name holds text that CP932 cannot represent.");
        // Looks for the value before asking, so that nobody confirms the deletion of something
        // that is not there. With /ve the name stays empty and means the default value.
        LSTATUS rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return Fail(StoreError(rc));
        if (!o.f) {
            std::string shown = name.empty() ? "(Default)" : ToTerminal(name);
            if (int refused = AskOrRefuse("Delete the registry value " + shown,
                                          "Deleting the value " + shown, "/f"))
                return refused;
        }
        if (rc = RegDeleteValueA(key.get(), name.c_str()); rc != ERROR_SUCCESS)
            return Fail(StoreError(rc));
        return Done();
    }
    if (o.va) {
        if (!o.f)
            if (int refused =
                    AskOrRefuse("Delete all values under the registry key " + ShowPath(path),
                                "Deleting all values of " + ShowPath(path), "/f"))
                return refused;
        // Begins after the answer. The values are listed inside the transaction and removed in it
        // together: if one deletion fails, the command returns without a commit. Subkeys are not
        // touched.
        zp::reg::Transaction tx;
        if (tx.Status() != ERROR_SUCCESS) return Fail(StoreError(tx.Status()));
        std::vector<Value> values;
        if (LSTATUS rc = zp::reg::ListValues(key.get(), values); rc != ERROR_SUCCESS)
            return Fail(StoreError(rc));
        // Works from a finished list, since deleting while listing would change what is being
        // walked.
        for (const Value& v : values)
            if (LSTATUS rc = RegDeleteValueA(key.get(), v.name.c_str()); rc != ERROR_SUCCESS)
                return Fail(StoreError(rc));
        if (LSTATUS rc = tx.Commit(); rc != ERROR_SUCCESS) return Fail(StoreError(rc));
        return Done();
    }
    // Comes after the /v, /ve and /va branches because those are allowed on the root; only the
    // deletion of the root key itself is refused.
    if (path.empty())
        return Fail("HKEY_CURRENT_USER itself cannot be deleted; name a key below it.");
    if (!o.f)
        if (int refused = AskOrRefuse("Permanently delete the registry key " + ShowPath(path),
                                      "Deleting the key " + ShowPath(path), "/f"))
            return refused;
    if (LSTATUS rc = zp::reg::DeleteTree(HKEY_CURRENT_USER, path.c_str()); rc != ERROR_SUCCESS)
        return Fail(StoreError(rc));
    return Done();
}

// ---- export --------------------------------------------------------------

// What a file that an export must not replace is; nullptr for a regular file.
const char* NotRegularKind(const struct stat& st) {
    return S_ISREG(st.st_mode)    ? nullptr
           : S_ISDIR(st.st_mode)  ? "a directory"
           : S_ISCHR(st.st_mode)  ? "a character device"
           : S_ISBLK(st.st_mode)  ? "a block device"
           : S_ISFIFO(st.st_mode) ? "a named pipe (FIFO)"
           : S_ISSOCK(st.st_mode) ? "a socket"
                                  : "not a regular file";
}

// What an export may replace: a regular file, or nothing. Through a symlink
// the file it names is written and the link stays. Anything else at the
// path (a device, a pipe, a socket, a directory) is refused: renaming a
// file over it would destroy it, as root even a system device node.
// target is the path to replace; existing is set when a file is there.
bool ExportTarget(const std::string& file, std::string& target,
                  std::optional<struct stat>& existing, std::string& error) {
    target = file;
    existing.reset();
    struct stat st {};
    // lstat and not stat, so that a symbolic link is seen as a link. A path where nothing exists
    // is a good target: existing stays empty, Export asks no question, and the file gets ordinary
    // permissions.
    if (lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = "cannot export to " + file + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // Follows the whole chain of links. If out.reg links to /data/real.reg, the target is
        // /data/real.reg, so the later rename replaces that file and not the link. The returned
        // string is allocated by realpath and must be freed.
        char* resolved = realpath(file.c_str(), nullptr);
        if (!resolved) {
            error = "cannot export to " + file +
                    ": it is a symbolic link to nothing that exists (" + std::strerror(errno) + ")";
            return false;
        }
        target = resolved;
        std::free(resolved);
        // st still describes the link, so the file behind it is looked at anew; its kind, owner
        // and mode are the ones that count from here on.
        if (lstat(target.c_str(), &st) != 0) {
            error = "cannot export to " + target + ": " + std::strerror(errno);
            return false;
        }
    }
    if (const char* kind = NotRegularKind(st)) {
        error = "cannot export to " + file + (target == file ? "" : " (" + target + ")") +
                ": it is " + kind + ", not a regular file; nothing was written";
        return false;
    }
    // Carries two things to the caller: that a question is needed before overwriting, and the
    // owner and mode the new file shall take over.
    existing = st;
    return true;
}

// Writes a whole new file beside the old one and renames it over, so a
// reader sees the old file or the new, never half of one.
bool WriteFileAtomically(const std::string& path, const std::optional<struct stat>& existing,
                         const std::string& bytes, std::string& error) {
    // The temporary file must lie in the target's own directory, because rename cannot move a file
    // between file systems. "out.reg" gives ".", "/out.reg" gives "/", and "a/out.reg" gives "a".
    std::string dir = ".";
    if (size_t slash = path.rfind('/'); slash != std::string::npos)
        dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string tmpl = dir + "/.zephine32-reg-XXXXXX";
    // mkstemp writes the chosen name over the X characters, so it needs a writable buffer with an
    // end mark; the same buffer later names the file for rename and unlink.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write in " + dir + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; an export is an ordinary document,
    // and one that replaces a file keeps that file's owner and mode.
    mode_t mode;
    if (existing) {
        // Keeps the permission bits and drops the file type, which st_mode holds as well.
        mode = existing->st_mode & 07777;
        if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // Only root may give a file away; anyone else keeps their own.
        }
    } else {
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022
        // the mode is 0666 & ~022 = 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Comes after fchown, because a change of owner can clear the set-user-ID and set-group-ID
    // bits.
    fchmod(fd, mode);
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated; any other error leaves done short of the size, which the
        // next check turns into a failure.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += size_t(n);
    }
    // The data must be on the disk before the name points to it; otherwise a crash after the
    // rename could leave an empty or partial file in place of the old one.
    bool ok = done == bytes.size() && fsync(fd) == 0;
    // close stands first so that it runs even when writing has failed. Its result counts, since
    // some file systems report a write error only then.
    ok = close(fd) == 0 && ok;
    // The walk and the question took time, in which something else may
    // have been put at the name; what is there now decides. Between this
    // look and the rename a small window stays (see the manual page).
    struct stat now {};
    if (ok && lstat(path.c_str(), &now) == 0)
        if (const char* kind = NotRegularKind(now)) {
            error = "cannot export to " + path + ": it is " + kind +
                    " now, put there while the export ran; nothing was written";
            unlink(name.data());
            return false;
        }
    // Replaces the old file in one step. On any failure up to here the old file is still whole,
    // and the temporary one is removed below.
    if (ok && rename(name.data(), path.c_str()) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(name.data());
    }
    return ok;
}

int Export(const std::vector<std::string>& args) {
    if (args.size() < 3) return Usage("export needs a KEY and a FILE.");
    std::string path, error;
    if (!ParseKeyArg(args[1], path, error)) return Fail(error);
    // The third argument is the file whatever it looks like, so an absolute path such as
    // /tmp/out.reg is not taken for an option; options are read after it.
    const std::string& file = args[2];
    Options o;
    if (!ParseOptions(args, 3, {"y"}, false, o, error)) return Usage(error);
    std::string target;
    std::optional<struct stat> existing;
    // The target is checked before the walk, so that a path which cannot be used is refused
    // without reading the store. WriteFileAtomically looks again just before it renames.
    if (!ExportTarget(file, target, existing, error)) return Fail(error);
    Key top;
    if (LSTATUS rc = top.Open(path, KEY_READ); rc != ERROR_SUCCESS) return Fail(StoreError(rc));
    path = StoredPath(path);

    // The whole export is built in memory first. An error in the walk, or a no to the question
    // below, therefore leaves no file behind and the old one unchanged.
    std::string text = zpreg::RegFileStart();
    bool formatted = true;
    LSTATUS rc = WalkTree(path, top.get(), [&](const std::string& p, HKEY h) {
        zpreg::ExportKey k{p, {}};
        if (LSTATUS rc = zp::reg::ListValues(h, k.values); rc != ERROR_SUCCESS) return rc;
        if (!zpreg::AppendRegKey(k, text, error)) {
            formatted = false;
            // This code serves to stop the walk. The real reason is in error, which is why
            // formatted is tested before rc below; otherwise StoreError would print an unrelated
            // sentence.
            return LSTATUS(ERROR_INVALID_PARAMETER);
        }
        return LSTATUS(ERROR_SUCCESS);
    });
    if (!formatted) return Fail("cannot export: " + error);
    if (rc != ERROR_SUCCESS) return Fail(StoreError(rc));

    // The question names the file as the user typed it, while the write below goes to target,
    // which differs when the name is a symbolic link.
    if (existing && !o.y)
        if (int refused = AskOrRefuse("File " + file + " already exists. Overwrite",
                                      "Overwriting " + file, "/y"))
            return refused;
    if (!WriteFileAtomically(target, existing, text, error)) return Fail(error);
    return Done();
}

// ---- import --------------------------------------------------------------

// The file to import, opened for reading; -1 (with the reason) when it
// cannot be, or is no regular file.
int OpenImportFile(const std::string& path, std::string& error) {
    // O_NONBLOCK keeps the open from waiting forever on a named pipe that has no writer. The kind
    // is then checked on the open descriptor, so the file tested is the same one that is read.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read " + path +
                (fd < 0 ? std::string(": ") + std::strerror(errno) : ": not a regular file");
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

int Import(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return Usage(args.size() < 2 ? "import needs a FILE." : "import takes only a FILE.");
    const std::string& file = args[1];
    std::string error;
    // Closes the descriptor on every return below, of which there are many.
    struct File {
        int fd;
        ~File() {
            if (fd >= 0) close(fd);
        }
    } in{OpenImportFile(file, error)};
    if (in.fd < 0) return Fail(error);
    bool readFailed = false;
    // Supplies both readings of the file: the number of bytes, 0 at the end, or -1 on an error.
    // readFailed tells a failed read from a line the parser refuses, so it is tested first after
    // each reading.
    zpreg::RegFileReader read = [&](char* buf, size_t size) {
        for (;;) {
            ssize_t n = ::read(in.fd, buf, size);
            if (n >= 0) return long(n);
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            readFailed = true;
            return -1L;
        }
    };

    // A first reading goes through the whole file and writes nothing, so
    // that a line it must refuse (its syntax, or a value larger than the
    // store holds) is said before the store is touched.
    {
        std::string tooBig;
        auto check = [&](const zpreg::RegOp& op) {
            // Only steps that set a value have a size to check, and a value of exactly the limit
            // passes. Returning false stops the parser; tooBig then replaces its message, while
            // perr still supplies the line.
            if (op.kind != zpreg::RegOp::SetValue || op.data.size() <= zp::reg::MaxValueBytes())
                return true;
            tooBig = "the value \"" + ToTerminal(op.name) + "\" holds " +
                     std::to_string(op.data.size()) +
                     " bytes, more than the registry database holds in one value (" +
                     std::to_string(zp::reg::MaxValueBytes()) + " bytes). Nothing was imported.";
            return false;
        };
        zpreg::ParseError perr;
        if (!zpreg::ParseRegFile(read, check, perr)) {
            if (readFailed) return Fail("cannot read " + file + ": " + error);
            return Fail(file + ":" + std::to_string(perr.line) + ": " +
                        (tooBig.empty() ? perr.message : tooBig));
        }
    }

    // All of it or nothing: the steps are applied as they are read, and a
    // failure, of the store or further on in the file, rolls back every
    // step before it.
    // Begun at the first step, so that a file refused from its first lines
    // leaves a store that was not there still not there.
    std::optional<zp::reg::Transaction> tx;
    // Values come in runs under one key: keep that key open.
    Key current;
    // Goes with current: the path its handle was opened for. Both are declared after tx, so on an
    // early return the key is closed before the transaction is destroyed.
    std::string currentPath;
    auto useKey = [&](const std::string& keyPath) {
        // A run of values under one key opens it once. The comparison is exact, so the same key in
        // another spelling is merely opened again. The handle is tested too, because the path
        // outlives a Close.
        if (current.get() && keyPath == currentPath) return LSTATUS(ERROR_SUCCESS);
        currentPath = keyPath;
        LSTATUS rc = current.Create(keyPath);
        // currentPath already holds the new path here. Without an open handle the shortcut above
        // cannot take the failed key for a good one.
        if (rc != ERROR_SUCCESS) current.Close();
        return rc;
    };
    LSTATUS failed = ERROR_SUCCESS;
    auto apply = [&](const zpreg::RegOp& op) {
        if (!tx) {
            tx.emplace();
            if (tx->Status() != ERROR_SUCCESS) {
                // Keeps the store's error for the message after parsing. The parser itself learns
                // just that the step returned false.
                failed = tx->Status();
                return false;
            }
        }
        LSTATUS rc = ERROR_SUCCESS;
        switch (op.kind) {
            case zpreg::RegOp::CreateKey:
                rc = useKey(op.key);
                break;
            case zpreg::RegOp::DeleteKey:
                // The open key may be inside the tree about to go.
                current.Close();
                // Closing has also cleared the handle, so a later step under the same path creates
                // the key again instead of writing through the old one.
                rc = zp::reg::DeleteTree(HKEY_CURRENT_USER, op.key.c_str());
                // Deleting what is not there is no error, as in the registry editor.
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                break;
            case zpreg::RegOp::SetValue:
                rc = useKey(op.key);
                if (rc == ERROR_SUCCESS)
                    rc = RegSetValueExA(current.get(), op.name.c_str(), 0, op.type,
                                        reinterpret_cast<const BYTE*>(op.data.data()),
                                        static_cast<DWORD>(op.data.size()));
                break;
            case zpreg::RegOp::DeleteValue:
                rc = useKey(op.key);
                if (rc == ERROR_SUCCESS) rc = RegDeleteValueA(current.get(), op.name.c_str());
                // As with keys, a value that is already gone counts as deleted, so such a file can
                // be imported twice.
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                break;
        }
        failed = rc;
        return rc == ERROR_SUCCESS;
    };
    zpreg::ParseError perr;
    // The first reading left the file at its end; without this the second would find nothing and
    // report success with nothing imported.
    if (lseek(in.fd, 0, SEEK_SET) != 0) return Fail("cannot read " + file + ": " + strerror(errno));
    if (!zpreg::ParseRegFile(read, apply, perr)) {
        // The order matters: a read error and a store error both stop the parser too, so its own
        // message is the right one only when neither has happened.
        if (readFailed) return Fail("cannot read " + file + ": " + error);
        if (failed != ERROR_SUCCESS)
            return Fail(file + ":" + std::to_string(perr.line) + ": " + StoreError(failed) +
                        " Nothing was imported.");
        return Fail(file + ":" + std::to_string(perr.line) + ": " + perr.message);
    }
    current.Close();
    // No transaction means the file held no steps: there is nothing to commit and the import has
    // succeeded.
    if (!tx) return Done();
    if (LSTATUS rc = tx->Commit(); rc != ERROR_SUCCESS)
        return Fail(StoreError(rc) + " Nothing was imported.");
    return Done();
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before nl_langinfo: a program starts in the "C" locale, and without this call the
    // character set reported would be that locale's, not the user's.
    std::setlocale(LC_CTYPE, "");
    zp::reg::ReportProblemsOnStderr(false);  // the messages below carry the reason
    g_utf8Terminal = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Windows' reg answers /? with its usage; so does this one.
    if (argc > 1 && (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "-?") == 0)) {
        std::fputs(kUsage, stdout);
        return kOk;
    }
    // The options come before the command; from the command on, every
    // argument is reg's own (/v NAME, /d -5).
    const zp::cli::Program program{"zephine32-reg", kUsage, ZP_VERSION};
    int first = 0;
    // A result of 0 or more is an exit status, and the program is done. A negative one means go
    // on, with first as the index of the command.
    int status = zp::cli::ParseOptions(program, argc, argv, &first, stdout, stderr);
    if (status >= 0) return status;
    // args[0] is the command and args[1] its first argument, which is why the commands test for a
    // size of 2 or 3 and read their options from index 2 or 3.
    std::vector<std::string> args(argv + first, argv + argc);
    // A command line that names no command at all is a usage error of the
    // shell's kind, status 2. Errors within a command stay reg's.
    if (args.empty()) return zp::cli::UsageError(program, "no command given", stderr);
    // Every command takes the whole argument list and returns the exit status. Names match without
    // case, so "QUERY" works as well.
    const std::pair<const char*, int (*)(const std::vector<std::string>&)> commands[] = {
        {"query", Query}, {"add", Add}, {"delete", Delete}, {"export", Export}, {"import", Import}};
    for (const auto& [name, run] : commands)
        if (zp::names::SameName(args[0], name)) return run(args);
    // The name is cut to 80 bytes, so a very long argument cannot flood the message.
    return zp::cli::UsageError(program, "unknown command '" + args[0].substr(0, 80) + "'", stderr);
}
