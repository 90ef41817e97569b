// The legacy INI file, read when the registry keys are missing. Files are
// written as the old versions left them: Shift-JIS bytes, CRLF line ends.
#include <string.h>

#include <string>
#include <vector>

#include "app/appstate.h"
#include "settings/cfg.h"
#include "settings/settings.h"
#include "tests/settings/store_fixture.h"

namespace settings_test {
namespace {

// The section with the given lines, CRLF after each.
std::string Ini(const std::vector<std::string>& lines) {
    // The section line has to come first, as keys belong to the section above them.
    // Ini({"timer=50"}) gives "[ZEPHINE]", CRLF, "timer=50", CRLF.
    std::string file = "[ZEPHINE]\r\n";
    for (const std::string& line : lines) file += line + "\r\n";
    return file;
}

// Tests here create no registry key. One that did would move that half of the settings away from
// the file.
class IniTest : public StoreTest {
  protected:
    // No registry keys at all: both halves come from the file.
    void LoadFrom(const std::string& file) {
        // The file must be in place before LoadCfg looks for it.
        WriteIni(file);
        LoadCfg();
    }
};

// The pointer to member lets one loop check different fields of the global cfg.
struct IniNumberCase {
    const char* line;  // nullptr: the key is missing
    LONG CfgRecord::*field;
    LONG loaded;
};

// A timer of 0 counts as missing and gives 400, while 50 and 99 are raised to 100. EsSize keeps
// its 0, and only a negative one is raised to it. Modes pass through unchecked: StopMode=9 stays
// 9.
const IniNumberCase kIniNumberCases[] = {
    {"timer=0", &CfgRecord::timer, 400},           {"timer=50", &CfgRecord::timer, 100},
    {"timer=99", &CfgRecord::timer, 100},          {"timer=100", &CfgRecord::timer, 100},
    {"timer=250", &CfgRecord::timer, 250},         {nullptr, &CfgRecord::timer, 400},
    {"EsSize=0", &CfgRecord::EsSize, 0},           {"EsSize=-3", &CfgRecord::EsSize, 0},
    {"EsSize=25", &CfgRecord::EsSize, 25},         {nullptr, &CfgRecord::EsSize, 10},
    {"IconMode=7", &CfgRecord::IconMode, 7},       {nullptr, &CfgRecord::IconMode, 1},
    {"MDIIconMode=0", &CfgRecord::MDIIconMode, 0}, {nullptr, &CfgRecord::MDIIconMode, 1},
    {"StopMode=9", &CfgRecord::StopMode, 9},       {nullptr, &CfgRecord::StopMode, 1},
    {"MouseRunPos=3", &CfgRecord::MouseRunPos, 3}, {nullptr, &CfgRecord::MouseRunPos, 1},
};

TEST_F(IniTest, Numbers) {
    for (const IniNumberCase& c : kIniNumberCases) {
        SCOPED_TRACE(c.line ? c.line : "missing");
        // All the cases run inside one test, so what the previous one loaded and wrote has to be
        // cleared first.
        Reset();
        // A missing key is tested with a file that does exist and has the section, which is a
        // different case from having no file at all.
        LoadFrom(c.line ? Ini({c.line}) : Ini({"Other=1"}));
        EXPECT_EQ(cfg.*c.field, c.loaded);
    }
}

// Here line is never null; a missing key is written as an unrelated "Other=1".
struct IniFlagCase {
    const char* line;
    LONG CfgRecord::*field;
    LONG loaded;
};

// The whole value must equal "True", case included. The long one is cut to "TrueTrueT", so a
// comparison of the first four letters alone would wrongly turn beep on.
const IniFlagCase kIniFlagCases[] = {
    {"beep=True", &CfgRecord::beep, 1},
    {"beep=true", &CfgRecord::beep, 0},
    {"beep=TRUE", &CfgRecord::beep, 0},
    {"beep=False", &CfgRecord::beep, 0},
    {"beep=", &CfgRecord::beep, 0},
    {"beep=TrueTrueTrue", &CfgRecord::beep, 0},  // cut to 9 bytes, not "True"
    {"MDIActivate=True", &CfgRecord::MDIActivate, 1},
    {"MDIActivate=tRUE", &CfgRecord::MDIActivate, 0},
    {"Other=1", &CfgRecord::MDIActivate, 0},  // off here, unlike in the registry
    {"MouseRun=True", &CfgRecord::MouseRun, 1},
    {"MouseRun=true", &CfgRecord::MouseRun, 0},
    {"Other=1", &CfgRecord::MouseRun, 0},
};

TEST_F(IniTest, BooleansAreOnOnlyForTrueAsWritten) {
    for (const IniFlagCase& c : kIniFlagCases) {
        SCOPED_TRACE(c.line);
        Reset();
        LoadFrom(Ini({c.line}));
        EXPECT_EQ(cfg.*c.field, c.loaded);
    }
}

// A key with nothing after the "=" is a chosen empty title; only a missing key brings the default.
TEST_F(IniTest, TaskSwitcherTitle) {
    struct {
        const char* line;
        std::string loaded;
    } cases[] = {
        {"TaskM=タスク一覧", "タスク一覧"},
        {"TaskM=", ""},
        {"Other=1", kDefaultTaskM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Reset();
        LoadFrom(Ini({c.line}));
        // TaskM is a character array; made into a string, its text is compared and not its
        // address.
        EXPECT_EQ(std::string(cfg.TaskM), c.loaded);
    }
}

// The file does not carry these; even keys of those names in it, and a
// taskbar, leave them as they were before loading.
TEST_F(IniTest, SettingsTheFileDoesNotCarryStayOff) {
    // With a taskbar present, the registry path would turn the three taskbar flags on by default.
    // Setting this makes the zeros below mean something.
    trayPresent = 1;
    LoadFrom(Ini({"waveflag=True", "chienflag=True", "taskbarflag=True", "startbuttonflag=True",
                  "programmenuflag=True", "chientime=500", "wave=C:\\a.wav", "beep=True"}));
    EXPECT_EQ(cfg.waveflag, 0);
    EXPECT_EQ(cfg.chienflag, 0);
    EXPECT_EQ(cfg.taskbarflag, 0);
    EXPECT_EQ(cfg.startbuttonflag, 0);
    EXPECT_EQ(cfg.programmenuflag, 0);
    EXPECT_EQ(cfg.chientime, 0);
    EXPECT_STREQ(cfg.wave, "");
    // Shows that the file really was read; without it, all the zeros above could come from a load
    // that did nothing.
    EXPECT_EQ(cfg.beep, 1);
}

// Neither source exists here: no key is made and no file written. The values match those of a file
// whose keys are all missing.
TEST_F(IniTest, NoFileGivesTheFirstRunValues) {
    trayPresent = 1;
    LoadCfg();
    EXPECT_EQ(cfg.timer, 400);
    EXPECT_EQ(cfg.EsSize, 10);
    EXPECT_EQ(cfg.chientime, 0);
    EXPECT_EQ(cfg.IconMode, 1);
    EXPECT_EQ(cfg.MDIIconMode, 1);
    EXPECT_EQ(cfg.StopMode, 1);
    EXPECT_EQ(cfg.MouseRunPos, 1);
    EXPECT_EQ(cfg.waveflag, 0);
    EXPECT_EQ(cfg.beep, 0);
    // Off on a first run, though a settings key that lacks this value loads it as 1.
    EXPECT_EQ(cfg.MDIActivate, 0);
    EXPECT_EQ(cfg.MouseRun, 0);
    EXPECT_EQ(cfg.chienflag, 0);
    EXPECT_EQ(cfg.taskbarflag, 0);
    EXPECT_EQ(cfg.startbuttonflag, 0);
    EXPECT_EQ(cfg.programmenuflag, 0);
    EXPECT_STREQ(cfg.wave, "");
    EXPECT_EQ(std::string(cfg.TaskM), kDefaultTaskM);
    EXPECT_EQ(apprList.count, 0);
    // The count alone would not show text or a length left behind in a slot.
    for (const ApprEntry& slot : apprList.slots) {
        EXPECT_STREQ(slot.text, "");
        EXPECT_EQ(slot.len, 0);
    }
}

TEST_F(IniTest, CompleteFile) {
    // None of these ten values equals its default, so a key that was skipped would show up below.
    LoadFrom(Ini({"timer=300", "EsSize=4", "beep=True", "MDIActivate=True", "TaskM=切り替え",
                  "IconMode=3", "MDIIconMode=2", "StopMode=2", "MouseRun=True", "MouseRunPos=2"}));
    EXPECT_EQ(cfg.timer, 300);
    EXPECT_EQ(cfg.EsSize, 4);
    EXPECT_EQ(cfg.beep, 1);
    EXPECT_EQ(cfg.MDIActivate, 1);
    EXPECT_STREQ(cfg.TaskM, "切り替え");
    EXPECT_EQ(cfg.IconMode, 3);
    EXPECT_EQ(cfg.MDIIconMode, 2);
    EXPECT_EQ(cfg.StopMode, 2);
    EXPECT_EQ(cfg.MouseRun, 1);
    EXPECT_EQ(cfg.MouseRunPos, 2);
}

// Slot 0 gives "A" and slot 24 gives "Y", the last one in use.
std::string Letter(int slot) {
    return std::string(1, (char)('A' + slot));
}

TEST_F(IniTest, TwentyFiveListKeys) {
    std::vector<std::string> lines;
    std::vector<std::string> texts;
    for (int i = 0; i < APPR_SLOTS; i++) {
        // Mixed lengths and scripts; slot 3 is the longest a slot holds.
        std::string text = i == 3   ? std::string(79, 'L')
                           : i == 7 ? "表計算ソフト"
                                    : "App" + Letter(i) + std::string(i, '.');
        // Kept beside the file lines, so the check compares with what was written.
        texts.push_back(text);
        lines.push_back("Appr" + Letter(i) + "=" + text);
    }
    // Its letter comes just after slot 24's "Y", so there is no slot for it and the count must
    // stay at 25.
    lines.push_back("ApprZ=the 26th");
    LoadFrom(Ini(lines));
    for (int i = 0; i < APPR_SLOTS; i++) {
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(std::string(apprList.slots[i].text), texts[i]);
        // The length is in bytes: slot 7 has six characters but twelve bytes in Shift-JIS. Two of
        // those bytes, the second of 表 and of ソ, are 0x5C, the backslash, and must come through as
        // plain text.
        EXPECT_EQ(apprList.slots[i].len, (LONG)texts[i].size());
    }
    EXPECT_EQ(apprList.count, 25);
}

// An empty ApprB and a missing ApprD both leave their slot empty, and later entries do not move
// up. The 100 bytes of ApprC are cut to 79; in the registry a value that long would leave its slot
// free instead.
TEST_F(IniTest, ListKeepsGapsAndCutsLongValues) {
    LoadFrom(Ini({"ApprA=First", "ApprB=", "ApprC=" + std::string(100, 'x'), "ApprE=Fifth"}));
    const std::string expected[] = {"First", "", std::string(79, 'x'), "", "Fifth"};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(std::string(apprList.slots[i].text), expected[i]);
        EXPECT_EQ(apprList.slots[i].len, (LONG)expected[i].size());
    }
    // Counts the slots with text, A, C and E, and not the position of the last one.
    EXPECT_EQ(apprList.count, 3);
}

}  // namespace
}  // namespace settings_test
