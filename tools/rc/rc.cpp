/*
 * Turns a resource script into the text of a C++ source file that holds its icons, bitmaps and
 * dialogs as tables. Reading comes first: comments are stripped, preprocessor lines obeyed, and
 * the tokens of the script and its includes collected in one list. That list is then parsed into
 * resources, the finished resources are checked, and the result is printed. A Parser evaluates
 * numbers and styles for both stages and calls back into the Compiler for macros, so the two share
 * the macro table, the nesting count and the way errors are thrown. The first error ends the run.
 */
#include "tools/rc/rc.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/win32.h"

namespace zp::rc {

std::string Format(const Diagnostic& d) {
    std::string s = d.file + ":" + std::to_string(d.line) + ": ";
    s += d.error ? "error: " : "warning: ";
    return s + d.message;
}

namespace {

namespace fs = std::filesystem;

// The compiler stops at its first error; this carries it to CompileScript.
struct Failure {
    // Caught in two places: MacroValue, which may reword it and throw again, and Run, which makes
    // it the last diagnostic.
    Diagnostic diagnostic;
};

// For a logical line joined from several physical ones, line is the first of them. Tokens from a
// macro body carry the place where the macro is used, not where it is defined.
struct Loc {
    int file = 0;  // index into the file-name table
    int line = 0;
};

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, punctuation, number as written, string contents (UTF-8)
    // Filled for Number tokens. It holds the literal unsigned, up to 0xFFFFFFFF; Primary narrows
    // it to the signed 32-bit form that expressions work in.
    int64_t value = 0;
    Loc loc;
};

// Changes ASCII letters and leaves other bytes alone, so the result does not depend on the locale
// and UTF-8 text survives: its multi-byte characters use bytes of 0x80 and above.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return r;
}

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// UTF-8 to CP932 through glibc's converter. Nullopt for text that is not
// valid UTF-8 or has a character CP932 lacks.
std::optional<std::string> ToCp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    // iconv_open reports failure as -1, not as null, so this test has to come before the guard
    // takes the handle, or the guard would close an invalid one.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
    // CP932 needs at most two bytes for a character and UTF-8 at least one, so twice the input
    // length is enough room for the whole text in a single iconv call.
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* op = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &op, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// The body stays raw text and is tokenized at each use. For a function-like macro it is left
// empty: the name counts as defined, but it has no value.
struct Macro {
    bool functionLike = false;
    std::string body;
    Loc loc;
};

// Identified by id, name and language together. A named resource keeps id 0, and one with an id
// has an empty name. data holds the file's bytes unchanged.
struct Resource {
    int id = 0;        // when name is empty
    std::string name;  // upper case
    std::vector<unsigned char> data;
    WORD language = 0;
    Loc loc;
};

// For a control written with the ICON keyword, iconId and text hold the icon's id or name, and
// textUtf8 stays empty. LintAccessKeys relies on that to tell an icon's name from visible text.
struct Control {
    std::string cls;
    std::string text;      // CP932
    std::string textUtf8;  // for messages
    int iconId = 0;
    int id = -1;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    Loc loc;
};

// id and name work as in Resource. caption and font hold CP932 bytes, as ReadText returns them,
// and the coordinates are the script's own numbers, not converted to other units.
struct Dialog {
    int id = 0;
    std::string name;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string font;
    int pointSize = 0;
    WORD language = 0;
    std::vector<Control> controls;
    Loc loc;
};

// One object compiles one script, since nothing resets the file table, the macros or the resource
// lists after a run. options_ is a reference, so the Options given here must outlive the object.
class Compiler {
  public:
    explicit Compiler(const Options& options) : options_(options) {}

    Result Run(const std::string& path) {
        Result result;
        try {
            // The order matters. All files are read before the first statement is parsed, so a
            // dialog may use a #define that comes after it, and references are checked once icons
            // and dialogs are both complete. The access-key check can still fail in strict mode,
            // so it runs before any output is made.
            ReadFile(path, Loc{}, false, 0);
            if (!conditions_.empty()) Fail(conditions_.back().loc, "#if without #endif");
            ParseScript();
            CheckReferences();
            LintAccessKeys();
            result.source = Generate();
            result.ok = true;
        } catch (const Failure& f) {
            // Warnings gathered before the failure are kept, and the error follows them as the
            // last entry.
            diagnostics_.push_back(f.diagnostic);
            result.source.clear();
        }
        result.diagnostics = std::move(diagnostics_);
        return result;
    }

  private:
    // ---- Diagnostics ---------------------------------------------------
    [[noreturn]] void Fail(Loc loc, const std::string& message) {
        // The location is turned into a file name here, while files_ is at hand, so the diagnostic
        // can leave the Compiler on its own.
        throw Failure{Diagnostic{FileName(loc), loc.line, true, message}};
    }
    void Warn(Loc loc, const std::string& message) {
        diagnostics_.push_back(Diagnostic{FileName(loc), loc.line, false, message});
    }
    std::string FileName(Loc loc) const {
        // The table is empty until the first file has been read, so an index may not have a name
        // yet.
        return loc.file < static_cast<int>(files_.size()) ? files_[loc.file] : std::string();
    }

    // ---- Reading and preprocessing ---------------------------------------
    struct Condition {
        // taken records that a branch of this group was already chosen, which keeps later #elif
        // and #else branches off; parentActive keeps the whole group off inside a skipped region.
        // For #if 0, #elif 1, #else, active goes false, true, false while taken goes false, true,
        // true.
        bool parentActive;
        bool active;
        bool taken;
        bool sawElse;
        Loc loc;
    };

    // The innermost entry is enough, because the parent's state is already folded into its active
    // flag.
    bool Active() const { return conditions_.empty() || conditions_.back().active; }

    // The extension decides how an included file is read: "menus.rc2" contributes statements,
    // while "resource.h" contributes directives alone. The top script is read as a script whatever
    // its extension.
    static bool IsScriptFile(const fs::path& p) {
        std::string ext = Upper(p.extension().string());
        return ext == ".RC" || ext == ".RC2" || ext == ".DLG";
    }

    std::optional<fs::path> Resolve(const std::string& name, const fs::path& fromDir,
                                    bool searchOwnDir) const {
        // The error_code overloads make an unreachable path count as absent. The throwing ones
        // would raise a filesystem exception, which Run does not catch.
        std::error_code ec;
        if (fs::path(name).is_absolute()) {
            if (fs::is_regular_file(name, ec)) return fs::path(name);
            return std::nullopt;
        }
        // The including file's own directory wins over the -I directories, which are then tried in
        // the order given. The first regular file found is used.
        if (searchOwnDir) {
            fs::path p = fromDir / name;
            if (fs::is_regular_file(p, ec)) return p;
        }
        for (const std::string& dir : options_.includeDirs) {
            fs::path p = fs::path(dir) / name;
            if (fs::is_regular_file(p, ec)) return p;
        }
        return std::nullopt;
    }

    static std::optional<std::string> Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream ss;
        ss << in.rdbuf();
        // The test is on the input stream, because inserting an empty file sets the fail bit of
        // ss. An empty file therefore comes back as an empty string and not as a read failure.
        if (in.bad()) return std::nullopt;
        return ss.str();
    }

    // Reads one file: a script contributes tokens, a header (as with any
    // resource compiler) only its preprocessor directives.
    void ReadFile(const std::string& path, Loc from, bool header, int depth) {
        // The top script has depth 0, so 16 levels of includes are accepted. The limit also ends a
        // cycle of files that have no include guards.
        if (depth > 16) Fail(from, "#include nested too deeply");
        std::optional<std::string> content = Slurp(path);
        if (!content) {
            // There is no including line to blame for the top script, and files_ is still empty,
            // so the diagnostic is built by hand with the path itself.
            if (depth == 0) throw Failure{Diagnostic{path, 0, true, "cannot read file"}};
            Fail(from, "cannot read '" + path + "'");
        }
        // Taken before a nested include adds its own entry, so locations in the rest of this file
        // still name this file after the include returns.
        const int fileIndex = static_cast<int>(files_.size());
        files_.push_back(path);
        const fs::path dir = fs::path(path).parent_path();
        // Remembered so that an #if opened in this file and left open is reported at its own line,
        // even while the including file has conditions open too.
        const size_t conditionDepth = conditions_.size();

        const std::string& text = *content;
        size_t pos = 0;
        int lineNo = 0;
        bool inComment = false;
        while (pos < text.size()) {
            // Join continuation lines into one logical line.
            std::string logical;
            const int startLine = lineNo + 1;
            for (;;) {
                size_t eol = text.find('\n', pos);
                std::string part =
                    text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
                pos = eol == std::string::npos ? text.size() : eol + 1;
                ++lineNo;
                // The carriage return goes first; otherwise a backslash at the end of a CRLF line
                // would not be the last character and the continuation would be missed.
                if (!part.empty() && part.back() == '\r') part.pop_back();
                if (!part.empty() && part.back() == '\\' && pos < text.size()) {
                    part.pop_back();
                    logical += part;
                    logical += ' ';
                    continue;
                }
                logical += part;
                break;
            }
            // A UTF-8 byte order mark would otherwise be the first character of the line and hide
            // a '#' there or fail in Tokenize.
            if (startLine == 1 && logical.rfind("\xEF\xBB\xBF", 0) == 0) logical.erase(0, 3);
            Loc loc{fileIndex, startLine};
            // Comments go before the search for '#', so a directive may follow a comment on its
            // line. inComment carries an open block comment over to the next line.
            std::string line = StripComments(logical, inComment);
            size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line[first] == '#') {
                // Directives are processed even in a skipped region, because Directive has to
                // follow the nesting of #if and #endif there.
                Directive(line.substr(first + 1), loc, dir, header, depth);
            } else if (!header && Active()) {
                // Headers are left out since their C declarations are not resource statements, and
                // characters such as ';' would fail in Tokenize. An include adds its tokens during
                // its own ReadFile call, so the list keeps the order of the text.
                Tokenize(line, loc, tokens_);
            }
        }
        if (conditions_.size() > conditionDepth) {
            Fail(conditions_.back().loc, "#if without #endif");
        }
    }

    // Removes // and /* */ comments, leaving string literals alone.
    static std::string StripComments(const std::string& line, bool& inComment) {
        std::string out;
        size_t i = 0;
        while (i < line.size()) {
            if (inComment) {
                size_t end = line.find("*/", i);
                if (end == std::string::npos) return out;
                i = end + 2;
                inComment = false;
                out += ' ';
                continue;
            }
            char c = line[i];
            if (c == '"') {
                size_t j = i + 1;
                while (j < line.size()) {
                    // An escaped or doubled quote does not end the literal. Both are stepped over
                    // as pairs and copied unchanged, which protects a "//" later in the string;
                    // ReadString resolves them afterwards.
                    if (line[j] == '\\' && j + 1 < line.size()) {
                        j += 2;
                    } else if (line[j] == '"') {
                        if (j + 1 < line.size() && line[j + 1] == '"') {
                            j += 2;
                        } else {
                            ++j;
                            break;
                        }
                    } else {
                        ++j;
                    }
                }
                out.append(line, i, j - i);
                i = j;
            } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
                return out;
            } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
                inComment = true;
                i += 2;
            } else {
                out += c;
                ++i;
            }
        }
        return out;
    }

    void Directive(const std::string& rest, Loc loc, const fs::path& dir, bool header, int depth) {
        size_t i = rest.find_first_not_of(" \t");
        if (i == std::string::npos) return;  // a lone '#' is a null directive
        size_t j = i;
        while (j < rest.size() && IsIdentChar(rest[j])) ++j;
        const std::string name = rest.substr(i, j - i);
        std::string arg = rest.substr(j);
        size_t a = arg.find_first_not_of(" \t");
        arg = a == std::string::npos ? std::string() : arg.substr(a);
        while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.pop_back();

        // The conditional directives are handled ahead of the Active() test below. In a skipped
        // region a nested #ifdef must still be pushed, or its #endif would close the outer
        // condition.
        if (name == "ifdef" || name == "ifndef") {
            bool defined = macros_.count(FirstWord(arg, loc)) != 0;
            PushCondition(name == "ifdef" ? defined : !defined, loc);
        } else if (name == "if") {
            // Active() comes first, so the expression of an #if inside a skipped region is not
            // evaluated and cannot fail on syntax this compiler does not know.
            PushCondition(Active() && EvalCondition(arg, loc), loc);
        } else if (name == "elif") {
            Condition& c = TopCondition(loc, "#elif");
            if (c.sawElse) Fail(loc, "#elif after #else");
            // Once a branch has been taken the expression is not evaluated at all, so an error in
            // it goes unreported, as in a skipped region.
            bool value = !c.taken && c.parentActive && EvalCondition(arg, loc);
            c.active = value;
            c.taken = c.taken || value;
        } else if (name == "else") {
            Condition& c = TopCondition(loc, "#else");
            if (c.sawElse) Fail(loc, "second #else");
            c.sawElse = true;
            // active has to be worked out before taken is set on the next line; the other way
            // round, an #else branch could not become active.
            c.active = c.parentActive && !c.taken;
            c.taken = true;
        } else if (name == "endif") {
            TopCondition(loc, "#endif");
            conditions_.pop_back();
        } else if (!Active()) {
            // Unknown directives and #error in a skipped region end here without a diagnostic.
            return;
        } else if (name == "include") {
            Include(arg, loc, dir, header, depth);
        } else if (name == "define") {
            Define(arg, loc);
        } else if (name == "undef") {
            // Removing a name that was not defined does nothing.
            macros_.erase(FirstWord(arg, loc));
        } else if (name == "pragma" || name == "line") {
            // Code pages and line markers change nothing here: the script is UTF-8.
        } else if (name == "error") {
            Fail(loc, "#error " + arg);
        } else {
            Fail(loc, "unknown directive '#" + name + "'");
        }
    }

    // Stops at the first character that cannot be part of a name: "MAX(a) a" gives "MAX", and
    // Define then looks at the character after it. An argument that is empty or starts with a
    // digit is an error.
    std::string FirstWord(const std::string& arg, Loc loc) {
        size_t j = 0;
        while (j < arg.size() && IsIdentChar(arg[j])) ++j;
        if (j == 0 || !IsIdentStart(arg[0])) Fail(loc, "expected a name");
        return arg.substr(0, j);
    }

    void PushCondition(bool value, Loc loc) {
        bool parent = Active();
        // taken gets the plain value even in a skipped region. That does no harm, as #elif and
        // #else test parentActive as well.
        conditions_.push_back(Condition{parent, parent && value, value, false, loc});
    }

    // The reference points into conditions_, so it must not be used after the next push or pop.
    Condition& TopCondition(Loc loc, const char* what) {
        if (conditions_.empty()) Fail(loc, std::string(what) + " without #if");
        return conditions_.back();
    }

    void Include(const std::string& arg, Loc loc, const fs::path& dir, bool header, int depth) {
        if (arg.size() < 2) Fail(loc, "bad #include");
        const bool quoted = arg.front() == '"';
        const char close = quoted ? '"' : '>';
        if (!quoted && arg.front() != '<') Fail(loc, "bad #include");
        size_t end = arg.find(close, 1);
        if (end == std::string::npos) Fail(loc, "bad #include");
        const std::string name = arg.substr(1, end - 1);
        // The quoted form also searches the including file's directory; the <...> form looks
        // through the -I directories alone.
        std::optional<fs::path> p = Resolve(name, dir, quoted);
        if (!p) {
            // A header may pull in the C++ library; those carry nothing for us.
            if (header && !quoted) return;
            Fail(loc, "cannot find include file '" + name + "'");
        }
        // Whether the file is a header depends on its own name and not on the file that includes
        // it, and its tokens land at this point of the list.
        ReadFile(p->string(), loc, !IsScriptFile(*p), depth + 1);
    }

    void Define(const std::string& arg, Loc loc) {
        std::string name = FirstWord(arg, loc);
        Macro m;
        m.loc = loc;
        size_t after = name.size();
        // The parenthesis must touch the name, as in C: "F(x)" is function-like, while "F (1)"
        // defines F with the body " (1)".
        if (after < arg.size() && arg[after] == '(') {
            m.functionLike = true;
        } else {
            m.body = arg.substr(after);
        }
        // A later definition replaces an earlier one without a warning. Statements are parsed
        // after all reading is done and so see the last definition, whereas an #if sees the one in
        // force at its line.
        macros_[name] = std::move(m);
    }

    bool EvalCondition(const std::string& expr, Loc loc) {
        std::vector<Token> toks;
        Tokenize(expr, loc, toks);
        // The last argument puts the Parser in condition mode, where "defined" is understood and
        // an unknown name counts as 0. The whole line must be one expression; anything left over
        // is an error.
        Parser p(*this, std::move(toks), loc, true);
        int64_t v = p.Expression();
        p.ExpectEnd("#if");
        return v != 0;
    }

    // ---- Tokens --------------------------------------------------------------
    void Tokenize(const std::string& line, Loc loc, std::vector<Token>& out) {
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            Token t;
            t.loc = loc;
            // The L of a wide string is dropped, so L"OK" and "OK" give the same token. An L with
            // no quote after it falls through to the identifier branch.
            if (c == '"' || (c == 'L' && i + 1 < line.size() && line[i + 1] == '"')) {
                if (c == 'L') ++i;
                t.kind = Tok::String;
                i = ReadString(line, i, loc, t.text);
            } else if (c >= '0' && c <= '9') {
                // All letters and digits that follow are taken along, so "12ab" is one bad number
                // and not the number 12 followed by a name.
                size_t j = i;
                while (j < line.size() && IsIdentChar(line[j])) ++j;
                t.kind = Tok::Number;
                t.text = line.substr(i, j - i);
                t.value = ParseNumber(t.text, loc);
                i = j;
            } else if (IsIdentStart(c)) {
                size_t j = i;
                while (j < line.size() && IsIdentChar(line[j])) ++j;
                t.kind = Tok::Ident;
                t.text = line.substr(i, j - i);
                i = j;
            } else {
                static const char* const kTwo[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
                t.kind = Tok::Punct;
                // Pairs are tried before single characters, so "<<" is one shift and not two
                // comparisons. At the last character of the line compare sees one character, and
                // no pair matches.
                for (const char* two : kTwo) {
                    if (line.compare(i, 2, two) == 0) t.text = two;
                }
                if (t.text.empty()) {
                    // Characters outside this set, a lone '=' or ';' for instance, are errors.
                    if (std::string_view(",|&^~!()+-*/%<>{}").find(c) == std::string_view::npos) {
                        Fail(loc, std::string("unexpected character '") + c + "'");
                    }
                    t.text = std::string(1, c);
                }
                i += t.text.size();
            }
            out.push_back(std::move(t));
        }
    }

    // Reads the string literal that starts at line[i] (the quote) into out,
    // resolving escapes; returns the index after the closing quote.
    size_t ReadString(const std::string& line, size_t i, Loc loc, std::string& out) {
        ++i;
        for (;;) {
            if (i >= line.size()) Fail(loc, "unterminated string");
            char c = line[i];
            if (c == '"') {
                // Two quotes in a row stand for one, so "say ""hi""" reads as say "hi". A single
                // quote ends the literal.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    out += '"';
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            if (c == '\\') {
                if (i + 1 >= line.size()) Fail(loc, "unterminated string");
                char e = line[i + 1];
                switch (e) {
                    case 'n':
                        out += '\n';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 'a':
                        out += '\a';
                        break;
                    case '\\':
                        out += '\\';
                        break;
                    case '"':
                        out += '"';
                        break;
                    default:
                        // An unknown escape is an error instead of being passed through, so a path
                        // such as "res\icon.ico" fails at \i and has to be written with a slash or
                        // a doubled backslash.
                        Fail(loc, std::string("unknown escape '\\") + e + "' in string");
                }
                i += 2;
                continue;
            }
            out += c;
            ++i;
        }
    }

    // A leading 0x means base 16 and a leading 0 base 8; a lone "0" stays decimal. Digits are read
    // until one does not fit the base, and the rest may consist of u and l suffixes alone. "010L"
    // gives 8, while "08" stops at the 8, which is no suffix, and is an error.
    int64_t ParseNumber(const std::string& text, Loc loc) {
        size_t i = 0;
        int base = 10;
        if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            i = 2;
        } else if (text.size() > 1 && text[0] == '0') {
            base = 8;
            i = 1;
        }
        uint64_t v = 0;
        size_t digits = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0 || d >= base) break;
            v = v * base + d;
            ++digits;
            // Tested after each digit, so v is at most 0xFFFFFFFF before the next step and its
            // product with 16 stays far within 64 bits.
            if (v > 0xFFFFFFFFull) Fail(loc, "number '" + text + "' out of range");
        }
        // A bare "0x" has no digits. In base 8 the leading zero has already been skipped, so "0u"
        // arrives with none and is still a valid zero.
        if (base == 16 && digits == 0) Fail(loc, "bad number '" + text + "'");
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c != 'u' && c != 'U' && c != 'l' && c != 'L') {
                Fail(loc, "bad number '" + text + "'");
            }
        }
        return static_cast<int64_t>(v);
    }

    // ---- Expressions -----------------------------------------------------------
    class Parser {
      public:
        Parser(Compiler& c, std::vector<Token> toks, Loc endLoc, bool inCondition)
            : c_(c), toks_(std::move(toks)), inCondition_(inCondition) {
            // An End token closes each list, so there is a current token even for empty input. It
            // takes the location of the last real token, so a message about a missing item points
            // at the line where the text broke off.
            Token end;
            end.kind = Tok::End;
            end.loc = toks_.empty() ? endLoc : toks_.back().loc;
            toks_.push_back(end);
        }

        const Token& Peek(size_t ahead = 0) const {
            // Looking past the end gives the End token.
            return toks_[std::min(pos_ + ahead, toks_.size() - 1)];
        }
        const Token& Next() {
            const Token& t = toks_[pos_];
            // The position stops at End, so reading on is harmless. toks_ does not change after
            // construction, which lets callers keep a token reference across later calls of Next.
            if (pos_ + 1 < toks_.size()) ++pos_;
            return t;
        }
        bool AtEnd() const { return Peek().kind == Tok::End; }
        bool IsPunct(const char* p, size_t ahead = 0) const {
            return Peek(ahead).kind == Tok::Punct && Peek(ahead).text == p;
        }
        bool IsWord(const char* w, size_t ahead = 0) const {
            // Keywords match in any letter case, provided w itself is given in upper case. IsPunct
            // compares exactly.
            return Peek(ahead).kind == Tok::Ident && Upper(Peek(ahead).text) == w;
        }
        bool Accept(const char* p) {
            if (!IsPunct(p)) return false;
            Next();
            return true;
        }
        void Expect(const char* p, const char* what) {
            if (!Accept(p)) {
                c_.Fail(Peek().loc, std::string("expected '") + p + "' " + what + Found());
            }
        }
        void ExpectEnd(const char* what) {
            if (!AtEnd())
                c_.Fail(Peek().loc,
                        std::string("unexpected ") + Describe(Peek()) + " after " + what);
        }
        std::string Found() const { return ", found " + Describe(Peek()); }
        static std::string Describe(const Token& t) {
            switch (t.kind) {
                case Tok::End:
                    return "end of input";
                case Tok::String:
                    return "a string";
                default:
                    return "'" + t.text + "'";
            }
        }

        // Binary operators by precedence, loosest first, as in C.
        int64_t Expression(int level = 0) {
            // A row's index is its precedence level, and StyleOperand names a level by its number,
            // so adding or moving a row means changing that number too.
            static const std::vector<std::vector<std::string>> kLevels = {{"||"},
                                                                          {"&&"},
                                                                          {"|"},
                                                                          {"^"},
                                                                          {"&"},
                                                                          {"==", "!="},
                                                                          {"<", ">", "<=", ">="},
                                                                          {"<<", ">>"},
                                                                          {"+", "-"},
                                                                          {"*", "/", "%"}};
            if (level == static_cast<int>(kLevels.size())) return Unary();
            int64_t v = Expression(level + 1);
            for (;;) {
                const Token& t = Peek();
                if (t.kind != Tok::Punct) return v;
                bool found = false;
                for (const std::string& op : kLevels[level]) found = found || t.text == op;
                if (!found) return v;
                std::string op = Next().text;
                Loc loc = t.loc;
                // The right side is read one level tighter and the loop folds it in at once, which
                // groups from the left: 10 - 3 - 2 is (10 - 3) - 2 = 5. In 1 + 2 * 3 the right
                // side of '+' comes back as 6, giving 7.
                int64_t r = Expression(level + 1);
                v = Apply(op, v, r, loc);
            }
        }

        // One operand of a style: an expression that stops at '|', so that
        // "A | NOT B" can be read operand by operand.
        int64_t StyleOperand() { return Expression(3); }

        // A style as rc reads it: each operand is ORed in, NOT clears bits.
        DWORD Style(DWORD base) {
            for (;;) {
                bool clear = false;
                if (IsWord("NOT")) {
                    Next();
                    clear = true;
                }
                // NOT covers one operand, and the operands apply from left to right. Starting from
                // base 0x50010000, "NOT 0x10000 | 0x1" first gives 0x50000000 and then 0x50000001.
                // A macro that stands for several bits is one operand, so NOT clears them all.
                DWORD v = static_cast<DWORD>(StyleOperand());
                base = clear ? (base & ~v) : (base | v);
                if (!Accept("|")) return base;
            }
        }

      private:
        int64_t Apply(const std::string& op, int64_t a, int64_t b, Loc loc) {
            // Operands are cut to 32 bits here. Comparisons and division treat them as signed,
            // while bit operations and shifts go through unsigned, so 0x80000000 >> 31 is 1 and
            // not -1.
            int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
            if ((op == "/" || op == "%") && y == 0) c_.Fail(loc, "division by zero");
            int64_t r = 0;
            if (op == "||")
                r = (x || y);
            else if (op == "&&")
                r = (x && y);
            else if (op == "|")
                r = static_cast<uint32_t>(x) | static_cast<uint32_t>(y);
            else if (op == "^")
                r = static_cast<uint32_t>(x) ^ static_cast<uint32_t>(y);
            else if (op == "&")
                r = static_cast<uint32_t>(x) & static_cast<uint32_t>(y);
            else if (op == "==")
                r = x == y;
            else if (op == "!=")
                r = x != y;
            else if (op == "<")
                r = x < y;
            else if (op == ">")
                r = x > y;
            else if (op == "<=")
                r = x <= y;
            else if (op == ">=")
                r = x >= y;
            else if (op == "<<")
                r = static_cast<uint32_t>(x) << (y & 31);
            else if (op == ">>")
                r = static_cast<uint32_t>(x) >> (y & 31);
            else if (op == "+")
                r = static_cast<int64_t>(x) + y;
            else if (op == "-")
                r = static_cast<int64_t>(x) - y;
            else if (op == "*")
                r = static_cast<int64_t>(x) * y;
            else if (op == "/")
                r = static_cast<int64_t>(x) / y;
            else
                r = static_cast<int64_t>(x) % y;
            // Arithmetic is done in 64 bits and wrapped back to 32 at the end. That avoids signed
            // overflow, even for the lowest value divided by -1, which wraps to itself.
            return static_cast<int32_t>(static_cast<uint32_t>(r));
        }

        // Every operand goes one level deeper, through macros too; a script
        // of nothing but parentheses or signs must end in a diagnostic, not
        // in a stack overflow. No compile goes on after a failure, so the
        // count need not be unwound when one is thrown.
        int64_t Unary() {
            if (c_.nesting_ >= kMaxNesting) c_.Fail(Peek().loc, "expression nested too deeply");
            ++c_.nesting_;
            int64_t v = Operand();
            --c_.nesting_;
            return v;
        }

        int64_t Operand() {
            // Negated in unsigned arithmetic, because the lowest 32-bit value has no positive
            // counterpart and a signed negation would overflow.
            if (Accept("-")) return static_cast<int32_t>(0u - static_cast<uint32_t>(Unary()));
            if (Accept("+")) return Unary();
            if (Accept("~")) return static_cast<int32_t>(~static_cast<uint32_t>(Unary()));
            if (Accept("!")) return Unary() == 0;
            return Primary();
        }

        int64_t Primary() {
            const Token& t = Peek();
            // 0x80000000 becomes a negative number here; the cast to DWORD in Style brings the
            // same bits back, so high style bits survive the signed arithmetic.
            if (t.kind == Tok::Number) return static_cast<int32_t>(Next().value);
            if (Accept("(")) {
                int64_t v = Expression();
                Expect(")", "to close '('");
                return v;
            }
            if (t.kind == Tok::Ident) {
                Token name = Next();
                // The name after "defined" is looked up and not evaluated, so a macro with an
                // empty body or parameters still counts as defined. Both "defined X" and
                // "defined(X)" are accepted.
                if (inCondition_ && name.text == "defined") {
                    bool paren = Accept("(");
                    if (Peek().kind != Tok::Ident)
                        c_.Fail(Peek().loc, "expected a name after 'defined'");
                    bool d = c_.macros_.count(Next().text) != 0;
                    if (paren) Expect(")", "after 'defined('");
                    return d;
                }
                return c_.MacroValue(name, inCondition_);
            }
            c_.Fail(t.loc, "expected a number" + Found());
        }

        Compiler& c_;
        std::vector<Token> toks_;
        size_t pos_ = 0;
        bool inCondition_;
    };

    int64_t MacroValue(const Token& name, bool inCondition) {
        auto it = macros_.find(name.text);
        if (it == macros_.end() || it->second.functionLike) {
            // In an #if, unknown names count as 0, as in the C preprocessor. A function-like macro
            // is treated the same way, because its parameters and body were not kept.
            if (inCondition) return 0;
            Fail(name.loc, "unknown name '" + name.text + "'");
        }
        // The set holds the macros whose bodies are being evaluated. With A defined as B and B as
        // A, reading A enters B, which asks for A again; the insert fails and the recursion ends
        // in an error.
        if (!expanding_.insert(name.text).second) {
            Fail(name.loc, "'" + name.text + "' is defined in terms of itself");
        }
        // A header defines many names that are not numbers (casts, handles);
        // that only matters, and is only reported, where one is used.
        const std::string notNumber = "'" + name.text + "' does not stand for a number";
        int64_t v = 0;
        try {
            std::vector<Token> body;
            // The tokens get the location of the use, so a bad body is reported at the statement
            // that needs it.
            Tokenize(it->second.body, name.loc, body);
            if (body.empty()) Fail(name.loc, notNumber + " (it is empty)");
            Parser p(*this, std::move(body), name.loc, inCondition);
            // The body is evaluated as a unit, as if it stood in parentheses: with N defined as 1
            // + 2, N * 2 gives 6.
            v = p.Expression();
            if (!p.AtEnd()) Fail(name.loc, notNumber);
        } catch (const Failure& inner) {
            // A message that already names this macro goes on unchanged, so the phrase is not
            // repeated. Other errors are wrapped, which spells out the chain when one macro fails
            // because of another in its body.
            if (inner.diagnostic.message.rfind(notNumber, 0) == 0) throw;
            Fail(name.loc, notNumber + " (" + inner.diagnostic.message + ")");
        }
        // Removed on success, so the same macro can be used twice in one expression. After a
        // failure the name stays in the set, which does not matter because the compile ends.
        expanding_.erase(name.text);
        return v;
    }

    // ---- Statements --------------------------------------------------------------
    struct NameId {
        int id = 0;
        std::string name;
    };

    NameId ReadNameId(Parser& p, const char* what) {
        const Token& t = p.Peek();
        NameId n;
        // An identifier that is no macro with a value is a name. With IDI_APP defined as 101,
        // "IDI_APP ICON" declares id 101; without the #define it declares the name "IDI_APP". The
        // second lookup runs only when the name exists, so the [] adds no entry.
        if (t.kind == Tok::Ident && (macros_.count(t.text) == 0 || macros_[t.text].functionLike)) {
            n.name = Upper(p.Next().text);
        } else if (t.kind == Tok::String) {
            n.name = Upper(p.Next().text);
            if (n.name.empty()) Fail(t.loc, std::string("empty ") + what + " name");
        } else if (t.kind == Tok::Number || t.kind == Tok::Ident || p.IsPunct("(") ||
                   p.IsPunct("-")) {
            Loc loc = t.loc;
            int64_t v = p.Expression();
            // An id is 16 bits wide and unsigned here, so negative values are refused, unlike in
            // ReadInt.
            if (v < 0 || v > 0xFFFF) Fail(loc, std::string(what) + " id out of range");
            n.id = static_cast<int>(v);
        } else {
            Fail(t.loc, std::string("expected a ") + what + " name or id" + p.Found());
        }
        return n;
    }

    int ReadInt(Parser& p, const char* what) {
        Loc loc = p.Peek().loc;
        if (p.AtEnd() || p.Peek().kind == Tok::String) {
            Fail(loc, std::string("expected ") + what + p.Found());
        }
        int64_t v = p.Expression();
        // The range admits 16-bit values in both signed and unsigned writing, so -1 and 0xFFFF
        // both pass and come back as -1 and 65535. A caller for whom they mean the same has to
        // merge them itself.
        if (v < -32768 || v > 65535) Fail(loc, std::string(what) + " out of range");
        return static_cast<int>(v);
    }

    void Comma(Parser& p, const char* what) { p.Expect(",", what); }

    std::string ReadText(Parser& p, const char* what, std::string* utf8 = nullptr) {
        const Token& t = p.Peek();
        if (t.kind != Tok::String)
            Fail(t.loc, std::string("expected ") + what + " string" + p.Found());
        Token s = p.Next();
        // Converted while the token's location is at hand, so a character CP932 lacks is reported
        // at its line. The caller can ask for the UTF-8 original too, for use in messages.
        std::optional<std::string> converted = ToCp932(s.text);
        if (!converted) Fail(s.loc, "text \"" + s.text + "\" cannot be converted to CP932");
        if (utf8) *utf8 = s.text;
        return *converted;
    }

    static bool IsMemoryFlag(const Parser& p) {
        static const char* const kFlags[] = {"PRELOAD",  "LOADONCALL",  "FIXED",
                                             "MOVEABLE", "DISCARDABLE", "PURE",
                                             "IMPURE",   "SHARED",      "NONSHARED"};
        for (const char* f : kFlags) {
            if (p.IsWord(f)) return true;
        }
        return false;
    }

    void ParseScript() {
        // The token list moves into the Parser, leaving tokens_ empty; all files have been read by
        // now.
        Parser p(*this, std::move(tokens_), Loc{0, 1}, false);
        while (!p.AtEnd()) {
            const Token& t = p.Peek();
            if (p.IsWord("LANGUAGE")) {
                p.Next();
                // Applies to the resources that follow, until the next LANGUAGE statement outside
                // a dialog.
                language_ = ReadLanguage(p);
                continue;
            }
            if (t.kind == Tok::Punct && t.text != "(" && t.text != "-") {
                Fail(t.loc, "unknown statement '" + t.text + "'");
            }
            // A resource's name is followed by its type, which is a word too. An identifier
            // followed by something else, and which is not a macro for an id, is therefore a
            // statement this compiler does not know.
            if (t.kind == Tok::Ident && p.Peek(1).kind != Tok::Ident &&
                macros_.count(t.text) == 0) {
                Fail(t.loc, "unknown statement '" + t.text + "'");
            }
            // Words that start statements of their own, never a resource's name.
            static const char* const kStatements[] = {"STRINGTABLE", "BEGIN",   "END",
                                                      "STYLE",       "EXSTYLE", "CAPTION",
                                                      "FONT",        "VERSION", "CHARACTERISTICS"};
            if (t.kind == Tok::Ident) {
                // These words can stand in front of another identifier and so pass the test above;
                // without this list "STRINGTABLE BEGIN" would be read as a resource named
                // STRINGTABLE.
                for (const char* w : kStatements) {
                    if (Upper(t.text) == w) Fail(t.loc, "unknown statement '" + t.text + "'");
                }
            }
            Loc loc = t.loc;
            NameId name = ReadNameId(p, "resource");
            const Token& type = p.Peek();
            if (type.kind != Tok::Ident) Fail(type.loc, "expected a resource type" + p.Found());
            std::string kind = Upper(p.Next().text);
            while (IsMemoryFlag(p)) p.Next();
            if (kind == "ICON" || kind == "BITMAP") {
                ParseFile(p, name, kind, loc);
            } else if (kind == "DIALOG" || kind == "DIALOGEX") {
                ParseDialog(p, name, kind == "DIALOGEX", loc);
            } else {
                Fail(type.loc, "unknown statement '" + type.text + "'");
            }
        }
    }

    WORD ReadLanguage(Parser& p) {
        int lang = ReadInt(p, "language");
        Comma(p, "between language and sublanguage");
        int sub = ReadInt(p, "sublanguage");
        // The sublanguage fills the upper 6 bits and the language the lower 10: language 9 with
        // sublanguage 1 gives 0x400 | 9 = 0x409.
        return static_cast<WORD>((sub << 10) | (lang & 0x3FF));
    }

    static std::string Describe(const NameId& n) {
        return n.name.empty() ? std::to_string(n.id) : "\"" + n.name + "\"";
    }

    void ParseFile(Parser& p, const NameId& name, const std::string& kind, Loc loc) {
        const Token& f = p.Peek();
        if (f.kind != Tok::String) Fail(f.loc, "expected a file name" + p.Found());
        std::string file = p.Next().text;
        // The path is relative to the file that holds the statement, which may be an included
        // script in another folder. The -I directories come after it.
        fs::path dir = fs::path(FileName(f.loc)).parent_path();
        std::optional<fs::path> path = Resolve(file, dir, true);
        if (!path) Fail(f.loc, "cannot find file '" + file + "'");
        std::optional<std::string> bytes = Slurp(*path);
        if (!bytes) Fail(f.loc, "cannot read file '" + file + "'");
        const std::string& b = *bytes;
        if (kind == "ICON") {
            // The first six bytes are the icon directory header: two zero bytes and then type 1,
            // low byte first. A cursor file has type 2 there and is refused. The images themselves
            // are not examined.
            if (b.size() < 6 || b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0) {
                Fail(f.loc, "'" + file + "' is not an icon file");
            }
        } else if (b.size() < 14 || b[0] != 'B' || b[1] != 'M') {
            Fail(f.loc, "'" + file + "' is not a bitmap file");
        }
        std::vector<Resource>& list = kind == "ICON" ? icons_ : bitmaps_;
        for (const Resource& r : list) {
            // The same id may appear again in another language. Icons and bitmaps are kept in
            // separate lists, so an icon and a bitmap can share an id.
            if (r.id == name.id && r.name == name.name && r.language == language_) {
                Fail(loc, "duplicate " + Upper(kind) + " " + Describe(name) + " (first at line " +
                              std::to_string(r.loc.line) + ")");
            }
        }
        Resource r;
        r.id = name.id;
        r.name = name.name;
        r.data.assign(b.begin(), b.end());
        r.language = language_;
        r.loc = loc;
        list.push_back(std::move(r));
    }

    void ParseDialog(Parser& p, const NameId& name, bool ex, Loc loc) {
        Dialog d;
        d.id = name.id;
        d.name = name.name;
        d.loc = loc;
        d.language = language_;
        d.x = ReadInt(p, "x");
        Comma(p, "after x");
        d.y = ReadInt(p, "y");
        Comma(p, "after y");
        d.cx = ReadInt(p, "width");
        Comma(p, "after width");
        d.cy = ReadInt(p, "height");
        // Read to get past it; the value is not kept.
        if (ex && p.Accept(",")) ReadInt(p, "help id");

        bool styled = false;
        // Bits called for by CAPTION and FONT are collected apart from the style, because STYLE
        // assigns d.style outright and may come after them. ORed in after the loop, they survive
        // in either order.
        DWORD added = 0;
        for (;;) {
            const Token& t = p.Peek();
            if (p.IsWord("BEGIN") || p.IsPunct("{")) {
                p.Next();
                break;
            }
            if (t.kind != Tok::Ident) Fail(t.loc, "expected BEGIN" + p.Found());
            std::string word = Upper(p.Next().text);
            if (word == "STYLE") {
                d.style = p.Style(0);
                styled = true;
            } else if (word == "EXSTYLE") {
                d.exStyle = p.Style(0);
            } else if (word == "CAPTION") {
                d.caption = ReadText(p, "a caption");
                added |= WS_CAPTION;
            } else if (word == "FONT") {
                d.pointSize = ReadInt(p, "point size");
                Comma(p, "after the point size");
                d.font = ReadText(p, "a face name");
                if (ex) {
                    // The extended form allows up to three more numbers after the face name. They
                    // are checked for range and dropped.
                    for (int i = 0; i < 3 && p.Accept(","); ++i) ReadInt(p, "font attribute");
                }
                added |= DS_SETFONT;
            } else if (word == "LANGUAGE") {
                // Changes this dialog alone; language_ and the resources that follow are
                // unaffected.
                d.language = ReadLanguage(p);
            } else if (word == "CHARACTERISTICS" || word == "VERSION") {
                ReadInt(p, word == "VERSION" ? "version" : "characteristics");
            } else {
                Fail(t.loc, "unknown statement '" + t.text + "' in dialog");
            }
        }
        // Without STYLE, rc's default; CAPTION and FONT add the bits they need.
        if (!styled) d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        d.style |= added;

        for (;;) {
            const Token& t = p.Peek();
            if (p.IsWord("END") || p.IsPunct("}")) {
                p.Next();
                break;
            }
            // Reported at the dialog's first line, as the end of the script says little about
            // which dialog is open.
            if (t.kind == Tok::End) Fail(d.loc, "dialog without END");
            if (t.kind != Tok::Ident) Fail(t.loc, "expected a control" + p.Found());
            d.controls.push_back(ParseControl(p, ex));
        }

        for (const Dialog& other : dialogs_) {
            if (other.id == d.id && other.name == d.name && other.language == d.language) {
                Fail(loc, "duplicate DIALOG " + Describe(name) + " (first at line " +
                              std::to_string(other.loc.line) + ")");
            }
        }
        std::map<int, const Control*> seen;
        for (const Control& c : d.controls) {
            // -1 is the customary id of labels that the program does not address, so many controls
            // may share it. Other repeats get a warning and not an error, and the dialog is kept.
            if (c.id == -1) continue;
            auto [it, fresh] = seen.emplace(c.id, &c);
            if (!fresh) {
                Warn(c.loc, "control id " + std::to_string(c.id) + " also used at line " +
                                std::to_string(it->second->loc.line));
            }
        }
        dialogs_.push_back(std::move(d));
    }

    // One keyword of a dialog's body, with the class and style bits it implies. form tells
    // ParseControl what stands in front of the id: a text, nothing, an icon, or the text of a
    // CONTROL statement, whose class and style come later.
    struct Kind {
        const char* keyword;
        const char* cls;
        DWORD style;
        enum { Text, NoText, IconRef, Generic } form;
    };

    static const Kind* FindKind(const std::string& word) {
        static const Kind kKinds[] = {
            {"PUSHBUTTON", "Button", BS_PUSHBUTTON | WS_TABSTOP, Kind::Text},
            {"DEFPUSHBUTTON", "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, Kind::Text},
            {"CHECKBOX", "Button", BS_CHECKBOX | WS_TABSTOP, Kind::Text},
            {"AUTOCHECKBOX", "Button", BS_AUTOCHECKBOX | WS_TABSTOP, Kind::Text},
            {"RADIOBUTTON", "Button", BS_RADIOBUTTON, Kind::Text},
            {"AUTORADIOBUTTON", "Button", BS_AUTORADIOBUTTON, Kind::Text},
            {"GROUPBOX", "Button", BS_GROUPBOX, Kind::Text},
            {"LTEXT", "Static", SS_LEFT | WS_GROUP, Kind::Text},
            {"CTEXT", "Static", SS_CENTER | WS_GROUP, Kind::Text},
            {"RTEXT", "Static", SS_RIGHT | WS_GROUP, Kind::Text},
            {"EDITTEXT", "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, Kind::NoText},
            {"LISTBOX", "ListBox", LBS_NOTIFY | WS_BORDER, Kind::NoText},
            {"ICON", "Static", SS_ICON, Kind::IconRef},
            {"CONTROL", "", 0, Kind::Generic},
        };
        for (const Kind& k : kKinds) {
            if (word == k.keyword) return &k;
        }
        return nullptr;
    }

    // Brings the known class names to one spelling, so "STATIC" and "static" both become "Static",
    // which CheckReferences compares exactly. Other class names pass through as written.
    static std::string CanonicalClass(const std::string& cls) {
        static const char* const kClasses[] = {"Button",  "Edit",     "Static",
                                               "ListBox", "ComboBox", "ScrollBar"};
        for (const char* k : kClasses) {
            if (Upper(cls) == Upper(k)) return k;
        }
        return cls;
    }

    // The fields are positional. Most keywords read a text, the id, the four coordinates and then
    // an optional style and extended style. CONTROL has its class and a required style between the
    // id and the coordinates, and ICON may leave out width and height.
    Control ParseControl(Parser& p, bool ex) {
        Token word = p.Next();
        const Kind* kind = FindKind(Upper(word.text));
        if (!kind) Fail(word.loc, "unknown statement '" + word.text + "' in dialog");
        Control c;
        c.loc = word.loc;
        c.cls = kind->cls;
        if (kind->form == Kind::Text || kind->form == Kind::Generic) {
            c.text = ReadText(p, "the control's text", &c.textUtf8);
            Comma(p, "after the text");
        } else if (kind->form == Kind::IconRef) {
            NameId icon = ReadNameId(p, "icon");
            // A named icon travels in the text, as Windows keeps it.
            c.iconId = icon.id;
            c.text = icon.name;
            Comma(p, "after the icon");
        }
        c.id = ReadInt(p, "control id");
        // ReadInt gives 65535 for 0xFFFF, while -1 stays -1. Both spellings have to end as -1 for
        // the duplicate test to leave them out.
        if (c.id == 0xFFFF) c.id = -1;
        Comma(p, "after the id");
        DWORD base = WS_CHILD | WS_VISIBLE | kind->style;
        if (kind->form == Kind::Generic) {
            if (p.Peek().kind == Tok::String) {
                c.cls = CanonicalClass(p.Next().text);
            } else if (p.Peek().kind == Tok::Ident) {
                c.cls = CanonicalClass(p.Next().text);
            } else {
                Fail(p.Peek().loc, "expected a class name" + p.Found());
            }
            Comma(p, "after the class");
            // CONTROL implies no bits of its own class, but the control is still a visible child
            // unless the script says NOT WS_VISIBLE.
            c.style = p.Style(WS_CHILD | WS_VISIBLE);
            Comma(p, "after the style");
        }
        c.x = ReadInt(p, "x");
        Comma(p, "after x");
        c.y = ReadInt(p, "y");
        if (kind->form == Kind::IconRef) {
            // Without a size both stay 0. A style can follow only when width and height are given,
            // since the next number after y is taken as the width.
            if (p.Accept(",")) {
                c.cx = ReadInt(p, "width");
                Comma(p, "after width");
                c.cy = ReadInt(p, "height");
            }
        } else {
            Comma(p, "after y");
            c.cx = ReadInt(p, "width");
            Comma(p, "after width");
            c.cy = ReadInt(p, "height");
        }
        if (kind->form == Kind::Generic) {
            if (p.Accept(",")) c.exStyle = p.Style(0);
        } else {
            c.style = base;
            if (p.Accept(",")) {
                // The script's style starts from the keyword's own bits, so a PUSHBUTTON with "NOT
                // WS_TABSTOP" loses that bit and keeps the rest.
                c.style = p.Style(base);
                if (p.Accept(",")) c.exStyle = p.Style(0);
            }
        }
        if (ex && p.Accept(",")) ReadInt(p, "help id");
        return c;
    }

    // ---- Checks ----------------------------------------------------------------
    void CheckReferences() {
        for (const Dialog& d : dialogs_) {
            for (const Control& c : d.controls) {
                // The type bits are compared under their mask, because SS_ICON is a value within
                // that field and not a flag. A CONTROL statement with the Static class is checked
                // as well.
                if (c.cls != "Static" || (c.style & SS_TYPEMASK) != SS_ICON) continue;
                bool found = false;
                for (const Resource& r : icons_) {
                    // A numbered icon has an empty name and a named one has id 0, so comparing
                    // both fields covers either form. An icon in any language satisfies the
                    // reference.
                    found = found || (r.id == c.iconId && r.name == c.text);
                }
                if (!found) {
                    Fail(c.loc, "no icon " + Describe(NameId{c.iconId, c.text}) + " in the script");
                }
            }
        }
    }

    // The key a text's '&' marks, lower-cased for ASCII, or empty.
    static std::string AccessKey(const std::string& cp932) {
        for (size_t i = 0; i < cp932.size(); ++i) {
            // Made unsigned first: where char is signed, 0x81 would be negative and fail the range
            // tests.
            unsigned char b = static_cast<unsigned char>(cp932[i]);
            // A trail byte can itself lie in the lead-byte range, so both bytes are skipped to
            // stay in step. In 83 81 26 41 the first two are one character and the key is 'a';
            // taking 81 for a lead byte would swallow the '&'.
            if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
                ++i;  // the trail byte of a double-byte character is never an '&'
                continue;
            }
            if (b != '&' || i + 1 >= cp932.size()) continue;
            // A doubled '&' shows a literal one, so "Save && &Exit" yields 'e'. The first real
            // mark decides and the rest of the text is not looked at.
            if (cp932[i + 1] == '&') {
                ++i;
                continue;
            }
            unsigned char k = static_cast<unsigned char>(cp932[i + 1]);
            // A double-byte key is returned whole, since its lead byte alone would make different
            // characters look equal.
            if ((k >= 0x81 && k <= 0x9F) || (k >= 0xE0 && k <= 0xFC)) return cp932.substr(i + 1, 2);
            if (k >= 'A' && k <= 'Z') k = static_cast<unsigned char>(k - 'A' + 'a');
            return std::string(1, static_cast<char>(k));
        }
        return {};
    }

    void LintAccessKeys() {
        for (const Dialog& d : dialogs_) {
            std::map<std::string, const Control*> keys;
            for (const Control& c : d.controls) {
                // textUtf8 is empty for an icon's name, which is not shown and so has no access
                // key even if it contains '&'.
                if (c.text.empty() || c.textUtf8.empty()) continue;
                std::string key = AccessKey(c.text);
                if (key.empty()) continue;
                // The first control keeps the key, so a third control with the same key is
                // reported against the first and not the second.
                auto [it, fresh] = keys.emplace(key, &c);
                if (fresh) continue;
                std::string message = "access key of \"" + c.textUtf8 + "\" is also that of \"" +
                                      it->second->textUtf8 + "\" (line " +
                                      std::to_string(it->second->loc.line) + ") in dialog " +
                                      Describe(NameId{d.id, d.name});
                // In strict mode the first clash ends the compile; otherwise each one becomes a
                // warning.
                if (options_.strictAccessKeys) Fail(c.loc, message);
                Warn(c.loc, message);
            }
        }
    }

    // ---- Output ----------------------------------------------------------------
    static std::string Quote(const std::string& s) {
        std::string out = "\"";
        for (char ch : s) {
            unsigned char c = static_cast<unsigned char>(ch);
            // This also covers a CP932 trail byte equal to the backslash, 0x5C: it is written as
            // two backslashes and reads back as the single byte.
            if (c == '"' || c == '\\') {
                out += '\\';
                out += ch;
            } else if (c >= 0x20 && c < 0x7F && c != '?') {
                out += ch;
            } else {
                char buf[8];
                // An octal escape ends after three digits, so a digit that follows stays separate:
                // byte 0x81 and then '1' becomes \2011. A hexadecimal escape would take in that
                // digit.
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                out += buf;
            }
        }
        return out + "\"";
    }

    static std::string Hex(DWORD v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08Xu", static_cast<unsigned>(v));
        return buf;
    }

    static void EmitData(std::ostringstream& o, const std::vector<Resource>& list,
                         const char* prefix) {
        for (size_t i = 0; i < list.size(); ++i) {
            // The array's name is the prefix and the index, kIcon0 for the first icon. EmitLookup
            // builds the same names, so both need the same list and prefix.
            o << "const unsigned char " << prefix << i << "[] = {";
            const std::vector<unsigned char>& data = list[i].data;
            for (size_t j = 0; j < data.size(); ++j) {
                if (j % 16 == 0) o << "\n   ";
                char buf[8];
                std::snprintf(buf, sizeof buf, " 0x%02x,", data[j]);
                o << buf;
            }
            o << "\n};\n\n";
        }
    }

    static void EmitLookup(std::ostringstream& o, const char* fn, const std::vector<Resource>& list,
                           const char* prefix) {
        o << "std::span<const RawResource> " << fn << "() {\n";
        // C++ has no zero-length arrays, so an empty list becomes a function that returns an empty
        // span.
        if (list.empty()) {
            o << "    return {};\n}\n\n";
            return;
        }
        o << "    static const RawResource table[] = {\n";
        for (size_t i = 0; i < list.size(); ++i) {
            // std::hex stays in force on a stream until changed, so std::dec follows at once;
            // without it the next row's id would come out in hexadecimal.
            o << "        {" << list[i].id << ", " << Quote(list[i].name) << ", " << prefix << i
              << ", sizeof " << prefix << i << ", 0x" << std::hex << list[i].language << std::dec
              << "},\n";
        }
        o << "    };\n    return table;\n}\n\n";
    }

    std::string Generate() {
        std::ostringstream o;
        // The top script is the first entry of files_. Its bare file name is written, so the
        // output does not change with the directory it is compiled from.
        o << "// Generated by zp_rc from " << fs::path(files_[0]).filename().string()
          << ". Edit the script, not this file.\n"
          << "#include \"platform/res/tables.h\"\n\n"
          << "namespace zp::res::detail {\n\nnamespace {\n\n";
        // The byte arrays have to precede the lookup functions that refer to them.
        EmitData(o, icons_, "kIcon");
        EmitData(o, bitmaps_, "kBitmap");
        o << "}  // namespace\n\n";
        EmitLookup(o, "IconTable", icons_, "kIcon");
        EmitLookup(o, "BitmapTable", bitmaps_, "kBitmap");
        o << "const std::vector<DialogTemplate>& DialogTable() {\n"
          << "    static const std::vector<DialogTemplate> table = [] {\n"
          << "        std::vector<DialogTemplate> v;\n";
        for (const Dialog& d : dialogs_) {
            // Each dialog gets a block of its own in the generated function, and each control a
            // nested one, so the variables d and c can be reused without clashing.
            o << "        {\n"
              << "            DialogTemplate d;\n"
              << "            d.name = " << Quote(d.name) << ";\n"
              << "            d.id = " << d.id << ";\n"
              << "            d.style = " << Hex(d.style) << ";\n"
              << "            d.exStyle = " << Hex(d.exStyle) << ";\n"
              << "            d.x = " << d.x << "; d.y = " << d.y << "; d.cx = " << d.cx
              << "; d.cy = " << d.cy << ";\n"
              << "            d.caption = " << Quote(d.caption) << ";\n"
              << "            d.font = " << Quote(d.font) << ";\n"
              << "            d.pointSize = " << d.pointSize << ";\n"
              << "            d.language = 0x" << std::hex << d.language << std::dec << ";\n";
            for (const Control& c : d.controls) {
                o << "            {\n"
                  << "                ControlTemplate c;\n"
                  << "                c.cls = " << Quote(c.cls) << ";\n"
                  << "                c.text = " << Quote(c.text) << ";\n"
                  << "                c.iconId = " << c.iconId << ";\n"
                  << "                c.id = " << c.id << ";\n"
                  << "                c.style = " << Hex(c.style) << ";\n"
                  << "                c.exStyle = " << Hex(c.exStyle) << ";\n"
                  << "                c.x = " << c.x << "; c.y = " << c.y << "; c.cx = " << c.cx
                  << "; c.cy = " << c.cy << ";\n"
                  << "                d.controls.push_back(std::move(c));\n"
                  << "            }\n";
            }
            o << "            v.push_back(std::move(d));\n"
              << "        }\n";
        }
        // The generated table is a function-local static filled by a lambda, so it is built once,
        // on the first call, and the same vector is returned after that.
        o << "        return v;\n"
          << "    }();\n"
          << "    return table;\n"
          << "}\n\n"
          << "namespace {\n\n"
          << "// In place before main runs, as a module's resources come with it.\n"
          << "[[maybe_unused]] const bool kInstalled =\n    InstallModule({&IconTable, "
             "&BitmapTable, &DialogTable});\n\n"
          << "}  // namespace\n\n"
          << "}  // namespace zp::res::detail\n";
        return o.str();
    }

    const Options& options_;
    std::vector<std::string> files_;
    std::vector<Diagnostic> diagnostics_;
    // Script tokens from all files, in reading order; ParseScript takes them over.
    std::vector<Token> tokens_;
    std::map<std::string, Macro> macros_;
    // Macros whose bodies are being evaluated, used to detect a definition that leads back to
    // itself.
    std::set<std::string> expanding_;
    static constexpr int kMaxNesting = 64;  // C asks compilers for 63 levels of parentheses
    int nesting_ = 0;                       // operands being read, across macro bodies
    // Shared by all files being read; the last entry is the innermost #if.
    std::vector<Condition> conditions_;
    // Stays 0 until the script's first LANGUAGE statement outside a dialog.
    WORD language_ = 0;
    std::vector<Resource> icons_;
    std::vector<Resource> bitmaps_;
    std::vector<Dialog> dialogs_;
};

}  // namespace

// A fresh Compiler for each call keeps macros and resources of one script out of the next.
Result CompileScript(const std::string& path, const Options& options) {
    Compiler compiler(options);
    return compiler.Run(path);
}

}  // namespace zp::rc
