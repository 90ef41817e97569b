// The resource compiler on small scripts of its own, and on the real one.
#include "tools/rc/rc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder with a valid icon and bitmap beside the scripts, so the
// scripts fail only for the reason each case names.
class RcTest : public ::testing::Test {
  protected:
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders. Removing the folder first clears what an earlier process with the same id may have
    // left, so tests can rely on a file not existing yet.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zp_rc_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The explicit length is needed because the text starts with a zero byte and would
        // otherwise end there. The six bytes are an icon header announcing one image, followed by
        // an empty 16-byte entry: enough to pass as an icon here, though it holds no picture.
        Write("ok.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
        Write("ok.bmp", "BM" + std::string(12, '\0'));
        // This has the same 22 bytes in length as ok.ico, so it can only be refused for its
        // content, not for being short.
        Write("not-an-icon.ico", "BM" + std::string(20, '\0'));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary that is flushed and closed at the end of its statement, so the
    // file is complete when the path is returned. Binary mode keeps the bytes as given, and an
    // existing file of that name is replaced.
    std::string Write(const std::string& name, const std::string& content) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    // Each call overwrites the same test.rc. The source root is the only include folder, which
    // lets kHead's include be found; ok.ico and the other files are found because they lie beside
    // the script. With strict set, a clash of access keys is an error instead of a warning.
    zp::rc::Result Compile(const std::string& script, bool strict = false) {
        zp::rc::Options options;
        options.includeDirs = {ZP_SOURCE_ROOT};
        options.strictAccessKeys = strict;
        return zp::rc::CompileScript(Write("test.rc", script), options);
    }

    // Joins the formatted diagnostics, one to a line, for use as failure text, so that a failing
    // check shows what the compiler said.
    static std::string Messages(const zp::rc::Result& r) {
        std::string s;
        for (const auto& d : r.diagnostics) s += zp::rc::Format(d) + "\n";
        return s;
    }

    fs::path dir_;
};

constexpr const char* kHead = "#include \"platform/win32.h\"\n";  // line 1

// One script that must fail. The message need only occur somewhere in the diagnostic, so the cases
// do not fix its full wording.
struct BadScript {
    const char* what;
    std::string script;  // after kHead
    int line;            // in test.rc, counting kHead
    const char* message;
};

TEST_F(RcTest, RejectsMalformedScriptsWithFileAndLine) {
    const BadScript cases[] = {
        {"unknown top-level statement", "STRINGTABLE\nBEGIN\nEND\n", 2,
         "unknown statement 'STRINGTABLE'"},
        {"unknown resource type", "1 MENU\nBEGIN\nEND\n", 2, "unknown statement 'MENU'"},
        {"bare word", "\nFOO\n", 3, "unknown statement 'FOO'"},
        {"unknown control", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER 1, 2, 3, 4\nEND\n", 4,
         "unknown statement 'SLIDER' in dialog"},
        {"unknown dialog option", "1 DIALOG 0, 0, 10, 10\nMENU 5\nBEGIN\nEND\n", 3,
         "unknown statement 'MENU' in dialog"},
        {"bad decimal", "1 DIALOG 0, 2x, 10, 10\nBEGIN\nEND\n", 2, "bad number '2x'"},
        {"bad hex", "1 DIALOG 0, 0, 10, 10\nSTYLE 0xG0\nBEGIN\nEND\n", 3, "bad number '0xG0'"},
        {"number too large", "1 DIALOG 0, 0, 10, 10\nSTYLE 0x100000000\nBEGIN\nEND\n", 3,
         "out of range"},
        {"coordinate out of range", "1 DIALOG 0, 0, 70000, 10\nBEGIN\nEND\n", 2,
         "width out of range"},
        {"unterminated caption", "1 DIALOG 0, 0, 10, 10\nCAPTION \"Setup\nBEGIN\nEND\n", 3,
         "unterminated string"},
        {"unterminated control text",
         "1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"abc, -1, 0, 0, 5, 5\nEND\n", 4,
         "unterminated string"},
        {"unknown escape", "1 DIALOG 0, 0, 10, 10\nCAPTION \"a\\qb\"\nBEGIN\nEND\n", 3,
         "unknown escape"},
        {"missing icon file", "\n1 ICON \"nope.ico\"\n", 3, "cannot find file 'nope.ico'"},
        {"missing bitmap file", "1 BITMAP \"nope.bmp\"\n", 2, "cannot find file 'nope.bmp'"},
        {"icon file that is no icon", "1 ICON \"not-an-icon.ico\"\n", 2, "is not an icon file"},
        {"bitmap file that is no bitmap", "1 BITMAP \"ok.ico\"\n", 2, "is not a bitmap file"},
        {"duplicate icon id", "1 ICON \"ok.ico\"\n1 ICON \"ok.ico\"\n", 3, "duplicate ICON 1"},
        {"duplicate dialog name, other case",
         "Setup DIALOG 0, 0, 1, 1\nBEGIN\nEND\nSETUP DIALOG 0, 0, 1, 1\nBEGIN\nEND\n", 5,
         "duplicate DIALOG \"SETUP\""},
        {"duplicate id through a macro",
         "#define IDD_X 7\n7 DIALOG 0, 0, 1, 1\nBEGIN\nEND\nIDD_X DIALOG 0, 0, 1, 1\nBEGIN\nEND\n",
         6, "duplicate DIALOG 7"},
        {"unknown style name", "1 DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_NOSUCH\nBEGIN\nEND\n", 3,
         "unknown name 'WS_NOSUCH'"},
        {"name that is no number", "1 DIALOG 0, 0, 10, 10\nSTYLE HKEY_CLASSES_ROOT\nBEGIN\nEND\n",
         3, "does not stand for a number"},
        {"missing comma", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  PUSHBUTTON \"a\" 1, 0, 0, 5, 5\nEND\n",
         4, "expected ','"},
        {"dialog without END", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", -1, 0, 0, 5, 5\n", 2,
         "dialog without END"},
        {"text outside CP932",
         "1 DIALOG 0, 0, 10, 10\nCAPTION \"smile \xF0\x9F\x98\x80\"\nBEGIN\nEND\n", 3,
         "cannot be converted to CP932"},
        {"text that is not UTF-8",
         "1 DIALOG 0, 0, 10, 10\nCAPTION \"\x93\xae\x8d\xec\"\nBEGIN\nEND\n", 3,
         "cannot be converted to CP932"},
        {"icon control without the icon", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  ICON 5, -1, 0, 0\nEND\n",
         4, "no icon 5"},
        {"missing include", "#include \"nowhere.h\"\n", 2, "cannot find include file 'nowhere.h'"},
        {"unknown directive", "\n#frobnicate\n", 3, "unknown directive '#frobnicate'"},
        {"unclosed #if", "#ifdef WS_POPUP\n1 ICON \"ok.ico\"\n", 2, "#if without #endif"},
        {"stray #endif", "#endif\n", 2, "#endif without #if"},
        {"#error", "#if WS_POPUP == 0x80000000\n#error stop here\n#endif\n", 3, "#error stop here"},
        {"division by zero", "1 DIALOG 0, 0, 10 / 0, 10\nBEGIN\nEND\n", 2, "division by zero"},
        {"self-referring macro", "#define LOOP (LOOP + 1)\n1 DIALOG LOOP, 0, 1, 1\nBEGIN\nEND\n", 3,
         "defined in terms of itself"},
        {"stray character", "1 DIALOG 0, 0, 10, 10 @\nBEGIN\nEND\n", 2, "unexpected character '@'"},
    };
    for (const BadScript& c : cases) {
        SCOPED_TRACE(c.what);
        zp::rc::Result r = Compile(kHead + c.script);
        EXPECT_FALSE(r.ok);
        // A failed compile must return no source at all, so a caller cannot pick up a partial
        // result.
        EXPECT_TRUE(r.source.empty());
        // This must stop the case, because back() on an empty list is undefined.
        ASSERT_FALSE(r.diagnostics.empty());
        // The error is taken from the end of the list, so warnings that come before it would not
        // disturb the check.
        const zp::rc::Diagnostic& d = r.diagnostics.back();
        EXPECT_TRUE(d.error);
        // Only the file name is compared, as the folder differs from run to run.
        EXPECT_EQ(fs::path(d.file).filename(), "test.rc") << Messages(r);
        EXPECT_EQ(d.line, c.line) << Messages(r);
        EXPECT_NE(d.message.find(c.message), std::string::npos) << Messages(r);
    }
}

TEST_F(RcTest, ErrorsInAnIncludedFileNameThatFile) {
    Write("ids.h", "// ids\n#define IDD_A 5\n#frob\n");
    zp::rc::Result r = Compile("#include \"ids.h\"\n");
    ASSERT_FALSE(r.ok);
    const zp::rc::Diagnostic& d = r.diagnostics.back();
    EXPECT_EQ(fs::path(d.file).filename(), "ids.h");
    EXPECT_EQ(d.line, 3);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with the path, the line and the word "error".
    EXPECT_EQ(zp::rc::Format(d).rfind(d.file + ":3: error: ", 0), 0u) << zp::rc::Format(d);
}

// The generated source is what the library is built from; these read the
// style words in it, which is where rc's defaulting rules show.
TEST_F(RcTest, StylesFollowRcDefaults) {
    // Each case is a single control statement, placed in an otherwise empty dialog so that its
    // style is the only control style in the source.
    struct Case {
        const char* what;
        std::string statements;  // inside BEGIN ... END
        const char* style;       // as the generated source spells it
    };
    // The expected words are sums of Windows style bits. A push button is WS_CHILD 0x40000000 +
    // WS_VISIBLE 0x10000000 + WS_TABSTOP 0x00010000 = 0x50010000. An edit field adds WS_BORDER
    // 0x00800000; NOT takes that away again, and ES_AUTOHSCROLL adds 0x80, giving 0x50010080. In
    // the last case (0x20000 | 0x1) & ~0x1 leaves WS_GROUP, which joins the defaults instead of
    // replacing them: 0x50030000.
    const Case cases[] = {
        {"push button", "PUSHBUTTON \"a\", 1, 0, 0, 5, 5", "0x50010000u"},
        {"edit field", "EDITTEXT 1, 0, 0, 5, 5", "0x50810000u"},
        {"edit field, NOT removes a default",
         "EDITTEXT 1, 0, 0, 5, 5, NOT WS_BORDER | ES_AUTOHSCROLL", "0x50010080u"},
        {"radio button has no tab stop by default", "AUTORADIOBUTTON \"a\", 1, 0, 0, 5, 5",
         "0x50000009u"},
        {"static joins the group", "LTEXT \"a\", -1, 0, 0, 5, 5", "0x50020000u"},
        {"list box", "LISTBOX 1, 0, 0, 5, 5", "0x50800001u"},
        {"generic control gets child and visible",
         "CONTROL \"a\", 1, \"button\", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0, 5, 5", "0x50010003u"},
        {"expression with parentheses", "PUSHBUTTON \"a\", 1, 0, 0, 5, 5, (WS_GROUP | 0x1) & ~0x1",
         "0x50030000u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zp::rc::Result r = Compile(std::string(kHead) + "1 DIALOG 0, 0, 10, 10\nBEGIN\n" +
                                   c.statements + "\nEND\n");
        ASSERT_TRUE(r.ok) << Messages(r);
        // The style is searched for as text, so this test depends on how the generated source
        // spells it: eight hexadecimal digits and a "u".
        EXPECT_NE(r.source.find(std::string("c.style = ") + c.style + ";"), std::string::npos)
            << r.source.substr(r.source.find("ControlTemplate c;"), 300);
    }
}

TEST_F(RcTest, DialogStyleDefaultsAndAdditions) {
    struct Case {
        const char* what;
        const char* options;
        const char* style;
    };
    // Without STYLE the word is WS_POPUP 0x80000000 + WS_BORDER 0x00800000 + WS_SYSMENU 0x00080000
    // = 0x80880000. CAPTION adds 0x00C00000, which already contains the border bit, so the result
    // is 0x80C80000. A given STYLE replaces the defaults, and FONT still adds DS_SETFONT 0x40 to
    // it.
    const Case cases[] = {
        {"no STYLE: popup, border, system menu", "", "0x80880000u"},
        {"CAPTION adds the caption bits", "CAPTION \"x\"\n", "0x80C80000u"},
        {"FONT adds DS_SETFONT to a given style", "STYLE WS_POPUP\nFONT 8, \"System\"\n",
         "0x80000040u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The options stand between the DIALOG line and BEGIN, where rc expects them; an empty
        // string leaves the plain dialog.
        zp::rc::Result r =
            Compile(std::string(kHead) + "1 DIALOG 0, 0, 10, 10\n" + c.options + "BEGIN\nEND\n");
        ASSERT_TRUE(r.ok) << Messages(r);
        EXPECT_NE(r.source.find(std::string("d.style = ") + c.style + ";"), std::string::npos);
    }
}

TEST_F(RcTest, DialogExWithExtendedStylesAndFontAttributes) {
    // The script also uses braces in place of BEGIN and END, and an unquoted EDIT as the control's
    // class. The trailing 99 and 77 are help ids, which must be accepted but are not looked for in
    // the output.
    zp::rc::Result r =
        Compile(std::string(kHead) +
                "LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT\n"
                "Named DIALOGEX 1, 2, 30, 40, 99\n"
                "STYLE DS_MODALFRAME | WS_POPUP\n"
                "EXSTYLE WS_EX_TOPMOST | WS_EX_TOOLWINDOW\n"
                "FONT 9, \"System\", 400, 0, 1\n"
                "{\n"
                "  CONTROL \"x\", 5, EDIT, ES_LEFT, 1, 2, 3, 4, WS_EX_CLIENTEDGE, 77\n"
                "}\n");
    ASSERT_TRUE(r.ok) << Messages(r);
    // The name comes out in capitals. The style is WS_POPUP + DS_MODALFRAME 0x80 + DS_SETFONT 0x40
    // from the FONT line = 0x800000C0. The extended style is 0x08 + 0x80 = 0x88, and the language
    // is 0x11 with sublanguage 1 shifted left by 10 bits, 0x411.
    for (const char* want : {"d.name = \"NAMED\";", "d.style = 0x800000C0u;",
                             "d.exStyle = 0x00000088u;", "d.pointSize = 9;", "d.language = 0x411;",
                             "c.cls = \"Edit\";", "c.exStyle = 0x00000200u;", "c.id = 5;"}) {
        EXPECT_NE(r.source.find(want), std::string::npos) << want;
    }
}

TEST_F(RcTest, AccessKeyLint) {
    // An access key is the letter after a single &, compared without regard to case and only
    // within one dialog. A doubled && is a literal ampersand; were "R&&D" taken to have the key D,
    // it would clash with "&Delete" and give a second warning. The numbers at the right are lines
    // of test.rc.
    const std::string script = std::string(kHead) +
                               "1 DIALOG 0, 0, 10, 10\n"                     // 2
                               "BEGIN\n"                                     // 3
                               "  PUSHBUTTON \"O&k\", 1, 0, 0, 5, 5\n"       // 4
                               "  PUSHBUTTON \"R&&D\", 2, 0, 0, 5, 5\n"      // 5: no key
                               "  PUSHBUTTON \"&Delete\", 3, 0, 0, 5, 5\n"   // 6
                               "  PUSHBUTTON \"加工(&K)\", 4, 0, 0, 5, 5\n"  // 7: same as O&k
                               "END\n"
                               "2 DIALOG 0, 0, 10, 10\n"
                               "BEGIN\n"
                               "  PUSHBUTTON \"&Keep\", 1, 0, 0, 5, 5\n"  // another dialog: fine
                               "END\n";
    zp::rc::Result r = Compile(script);
    ASSERT_TRUE(r.ok) << Messages(r);
    // Exactly one warning shows that the clash on K is found and that neither "R&&D" nor the
    // second dialog's "&Keep" is counted.
    ASSERT_EQ(r.diagnostics.size(), 1u) << Messages(r);
    EXPECT_FALSE(r.diagnostics[0].error);
    // The warning sits on the later of the two buttons, and its text names the earlier one.
    EXPECT_EQ(r.diagnostics[0].line, 7);
    EXPECT_NE(r.diagnostics[0].message.find("O&k"), std::string::npos);

    zp::rc::Result strict = Compile(script, true);
    EXPECT_FALSE(strict.ok);
    ASSERT_FALSE(strict.diagnostics.empty());
    EXPECT_TRUE(strict.diagnostics.back().error);
    EXPECT_EQ(strict.diagnostics.back().line, 7);
}

TEST_F(RcTest, PreprocessorConditionsAndContinuations) {
    // The backslashes join three lines into one definition, (10 + 20), so WIDE == 30 holds and the
    // first branch is taken. A branch chosen wrongly would hit an #error and fail the compile with
    // its message. The comment before BEGIN spans two lines and must count as mere space.
    zp::rc::Result r = Compile(std::string(kHead) +
                               "#define WIDE \\\n  (10 + \\\n   20)\n"
                               "#if defined(WIDE) && WIDE == 30\n"
                               "1 DIALOG 0, 0, WIDE, 10\n"
                               "#else\n"
                               "#error wrong branch\n"
                               "#endif\n"
                               "#ifndef WIDE\n"
                               "#error wrong branch\n"
                               "#endif\n"
                               "/* a comment\n spanning lines */ BEGIN // trailing\n"
                               "END\n");
    ASSERT_TRUE(r.ok) << Messages(r);
    // The width shows that the macro is also evaluated as a number outside the preprocessor
    // conditions.
    EXPECT_NE(r.source.find("d.cx = 30;"), std::string::npos);
}

// The real script, compiled again here: clean but for the lint, which finds
// exactly one clash (APPR's "O&k" and "加工(&K)" share the key K).
TEST_F(RcTest, RealScriptCompilesWithOneAccessKeyWarning) {
    // Compile() is not used here, since it writes a script of its own and searches only the source
    // root. The real script needs the art folder as well.
    zp::rc::Options options;
    options.includeDirs = {ZP_SOURCE_ROOT, ZP_ART_DIR};
    zp::rc::Result r =
        zp::rc::CompileScript(std::string(ZP_SOURCE_ROOT) + "/res/zephine32.rc", options);
    ASSERT_TRUE(r.ok) << Messages(r);
    ASSERT_EQ(r.diagnostics.size(), 1u) << Messages(r);
    EXPECT_FALSE(r.diagnostics[0].error);
    EXPECT_NE(r.diagnostics[0].message.find("\"APPR\""), std::string::npos) << Messages(r);
    EXPECT_NE(r.diagnostics[0].message.find("O&k"), std::string::npos) << Messages(r);
}

// This runs the compiler as a separate process, to check what the library calls above cannot show:
// the exit status, the text on stderr and the files left on disk.
TEST_F(RcTest, CommandExitsNonZeroAndWritesNothingOnError) {
    const std::string bad = Write("bad.rc", "1 DIALOG 0, 0, 1x, 1\n");
    const std::string good = Write("good.rc", "1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n");
    const fs::path out = dir_ / "out.cpp";
    const fs::path err = dir_ / "err.txt";
    // Paths are put in single quotes for the shell, and stderr goes to a file that the test reads
    // back. Both runs name the same output file.
    auto run = [&](const std::string& script) {
        std::string cmd = std::string("'") + ZP_RC_COMMAND + "' -o '" + out.string() + "' '" +
                          script + "' 2> '" + err.string() + "'";
        int status = std::system(cmd.c_str());
        // system() returns a wait status, not the exit code, so the code has to be extracted. A
        // process that did not exit normally gives -1, which matches neither expected value.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(bad), 1);
    // The bad script has to run first: the good one creates this file, and the check would then
    // mean nothing.
    EXPECT_FALSE(fs::exists(out));
    std::ifstream in(err);
    std::stringstream ss;
    ss << in.rdbuf();
    // The whole of stderr is compared, so one diagnostic starting with the path as given on the
    // command line is all that may be printed.
    EXPECT_EQ(ss.str(), bad + ":1: error: bad number '1x'\n");

    EXPECT_EQ(run(good), 0);
    EXPECT_TRUE(fs::exists(out));
    // After a successful run no temporary file may remain beside the output.
    EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

}  // namespace
