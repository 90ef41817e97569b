// LoadCfg over real databases: encodings, defaults, bounds, the taskbar
// dependency, the list, and which source each half comes from.
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/appstate.h"
#include "platform/registry/registry.h"
#include "settings/cfg.h"
#include "settings/settings.h"
#include "tests/registry/held_write.h"
#include "tests/settings/store_fixture.h"

namespace settings_test {
namespace {

// Every case goes through the same steps: clear the state, lay out keys and values, call LoadCfg,
// then look at the globals cfg and apprList. LoadCfg returns nothing the tests use, so those
// globals are the whole result.
class LoadCfgTest : public StoreTest {
  protected:
    // A settings key and a list key that exist, so nothing falls back to the
    // INI file; the case then adds what it needs.
    void MakeBothKeys() {
        // Both are needed, because settings and list fall back separately: a missing list key
        // sends only the list to the INI file.
        MakeKey(kCfg);
        MakeKey(kAppr);
    }
};

TEST_F(LoadCfgTest, DefaultTitleIsTheCp932Text) {
    // The source is UTF-8; the program must hold the 26 Shift-JIS bytes.
    ASSERT_EQ(kDefaultTaskM.size(), 26u);
    // The casts matter where char is signed, as 0x83 would then compare as a negative number. No
    // UTF-8 text can begin with 0x83, so this also catches a build that kept the source's
    // encoding.
    EXPECT_EQ((unsigned char)kDefaultTaskM[0], 0x83);
    EXPECT_EQ((unsigned char)kDefaultTaskM[1], 0x41);
}

// The last member is what loads when the settings key exists but this value is missing or
// malformed.
struct NumberRow {
    const char* name;
    LONG CfgRecord::*field;
    LONG absent;
};

// "sokuji" is also a number but accepts nothing except 1 as on, so the 1234 used below would not
// come back. It is tested among the bounds instead.
const NumberRow kNumberRows[] = {
    {"timer", &CfgRecord::timer, 400},           {"EsSize", &CfgRecord::EsSize, 10},
    {"chientime", &CfgRecord::chientime, 0},     {"IconMode", &CfgRecord::IconMode, 1},
    {"MDIIconMode", &CfgRecord::MDIIconMode, 1}, {"StopMode", &CfgRecord::StopMode, 1},
    {"MouseRunPos", &CfgRecord::MouseRunPos, 1},
};

// How a number can be stored; nullopt for a well-formed 4-byte value whose
// result is the stored number itself.
struct NumberForm {
    // Goes into the trace, so a failure names the form as well as the value.
    const char* what;
    std::optional<Stored> stored;  // nullopt: the value is absent
    bool counts;                   // read as 1234, or else as absent
};

// The size decides and the type is ignored: four bytes marked REG_SZ still read as 1234, while the
// text "1234" with its NUL is five bytes and counts as absent. 1234 lies above the timer's minimum
// of 100, so no bound alters it and one expected number serves all rows.
const NumberForm kNumberForms[] = {
    {"absent", std::nullopt, false},
    {"REG_DWORD", Stored{REG_DWORD, NumberBytes(1234)}, true},
    {"4 bytes of another type", Stored{REG_BINARY, NumberBytes(1234)}, true},
    {"4 bytes of REG_SZ", Stored{REG_SZ, NumberBytes(1234)}, true},
    {"digits as text, 5 bytes", Stored{REG_SZ, WithNul("1234")}, false},
    {"8 bytes", Stored{REG_QWORD, NumberBytes(1234) + std::string(4, '\0')}, false},
    {"2 bytes", Stored{REG_DWORD, NumberBytes(1234).substr(0, 2)}, false},
    {"3 bytes", Stored{REG_BINARY, NumberBytes(1234).substr(0, 3)}, false},
    {"0 bytes", Stored{REG_DWORD, ""}, false},
};

// Seven names in nine forms, 63 loads in all. A reader that treated one setting differently from
// the rest would fail under that setting's name.
TEST_F(LoadCfgTest, EveryNumberInEveryStoredForm) {
    for (const NumberRow& row : kNumberRows) {
        for (const NumberForm& form : kNumberForms) {
            SCOPED_TRACE(std::string(row.name) + ", " + form.what);
            Reset();
            // Made again in each round, so the absent form means a missing value and not a missing
            // key.
            MakeBothKeys();
            if (form.stored) Put(kCfg, row.name, *form.stored);
            LoadCfg();
            // A malformed number gives the default, not zero and not the part that could be read:
            // two bytes stored for "timer" load as 400.
            EXPECT_EQ(cfg.*row.field, form.counts ? 1234 : row.absent);
        }
    }
}

// The value is stored in the proper four-byte form here, so any difference between stored and
// loaded comes from the bounds.
struct BoundCase {
    const char* name;
    LONG CfgRecord::*field;
    LONG stored;
    LONG loaded;
};

// Values just below, at and just above a limit show where it lies: 99 loads as 100, 100 and 101 as
// they are. A stored timer of 0 is raised to 100 here, whereas the INI file's "timer=0" gives 400.
// Both ends of the 32-bit range check that comparing does not overflow.
const BoundCase kBoundCases[] = {
    {"timer", &CfgRecord::timer, -5, 100},
    {"timer", &CfgRecord::timer, 0, 100},
    {"timer", &CfgRecord::timer, 50, 100},
    {"timer", &CfgRecord::timer, 99, 100},
    {"timer", &CfgRecord::timer, 100, 100},
    {"timer", &CfgRecord::timer, 101, 101},
    {"timer", &CfgRecord::timer, INT32_MIN, 100},
    {"timer", &CfgRecord::timer, INT32_MAX, INT32_MAX},
    {"EsSize", &CfgRecord::EsSize, -3, 0},
    {"EsSize", &CfgRecord::EsSize, 0, 0},
    {"EsSize", &CfgRecord::EsSize, 1, 1},
    {"chientime", &CfgRecord::chientime, -1, 0},
    {"chientime", &CfgRecord::chientime, 0, 0},
    {"chientime", &CfgRecord::chientime, 2000, 2000},
    // Modes stay as stored, in range or not.
    {"IconMode", &CfgRecord::IconMode, 9, 9},
    {"IconMode", &CfgRecord::IconMode, 0, 0},
    {"IconMode", &CfgRecord::IconMode, -7, -7},
    {"MDIIconMode", &CfgRecord::MDIIconMode, 7, 7},
    {"MDIIconMode", &CfgRecord::MDIIconMode, -1, -1},
    {"StopMode", &CfgRecord::StopMode, 0, 0},
    {"StopMode", &CfgRecord::StopMode, 9, 9},
    {"MouseRunPos", &CfgRecord::MouseRunPos, 3, 3},
    {"MouseRunPos", &CfgRecord::MouseRunPos, INT32_MIN, INT32_MIN},
    // On only for 1: anything else, as a damaged value would be, leaves it off.
    {"sokuji", &CfgRecord::sokuji, 1, 1},
    {"sokuji", &CfgRecord::sokuji, 0, 0},
    {"sokuji", &CfgRecord::sokuji, 2, 0},
    {"sokuji", &CfgRecord::sokuji, -1, 0},
    {"sokuji", &CfgRecord::sokuji, INT32_MAX, 0},
};

TEST_F(LoadCfgTest, NumbersAreBoundedOnlyWhereTheyMustBe) {
    for (const BoundCase& c : kBoundCases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
        Reset();
        MakeBothKeys();
        // One value in the key per case; the other settings take their defaults and are not looked
        // at.
        Put(kCfg, c.name, Number(c.stored));
        LoadCfg();
        EXPECT_EQ(cfg.*c.field, c.loaded);
    }
}

// The default of 1 for the three taskbar flags holds only while a taskbar is present; without one
// they load as 0.
struct FlagRow {
    const char* name;
    LONG CfgRecord::*field;
    LONG absent;
};

// "beep" is not here: it is read only without "waveflag" (see below).
const FlagRow kFlagRows[] = {
    {"waveflag", &CfgRecord::waveflag, 0},
    {"MDIActivate", &CfgRecord::MDIActivate, 1},
    {"MouseRun", &CfgRecord::MouseRun, 0},
    {"chienflag", &CfgRecord::chienflag, 0},
    {"taskbarflag", &CfgRecord::taskbarflag, 1},
    {"startbuttonflag", &CfgRecord::startbuttonflag, 1},
    {"programmenuflag", &CfgRecord::programmenuflag, 1},
};

// kAbsent also covers a value that is stored but cannot be read. It gives the row's default, where
// kOff gives 0 whatever the default is.
enum Reads { kOn, kOff, kAbsent };

// Unlike a number, a flag is judged by its text, so the forms vary in spelling, terminator and
// length.
struct FlagForm {
    const char* what;
    std::optional<Stored> stored;
    Reads reads;
};

// Text counts up to its first NUL and must be exactly "True"; the type is ignored, and so is a
// missing NUL. The limit is 80 bytes with the terminator: 79 letters and a NUL fit and read as
// off, while 80 letters do not fit, with or without one, and count as absent. The form with "junk"
// passes its length, 9, because a string built from the literal alone would end at the inner NUL.
const FlagForm kFlagForms[] = {
    {"absent", std::nullopt, kAbsent},
    {"True", BoolText("True"), kOn},
    {"False", BoolText("False"), kOff},
    {"true", BoolText("true"), kOff},
    {"TRUE", BoolText("TRUE"), kOff},
    {"tRUE", BoolText("tRUE"), kOff},
    {"True with a trailing space", BoolText("True "), kOff},
    {"empty text", BoolText(""), kOff},
    {"0 bytes", PlainText(""), kOff},
    {"True without its NUL", PlainText("True"), kOn},
    {"True, NUL, then more bytes", Stored{REG_SZ, std::string("True\0junk", 9)}, kOn},
    {"True as REG_BINARY", Stored{REG_BINARY, WithNul("True")}, kOn},
    {"a number 1", Number(1), kOff},
    {"79 bytes of text and the NUL", BoolText(std::string(79, 'x')), kOff},
    {"80 bytes of text and the NUL", BoolText(std::string(80, 'x')), kAbsent},
    {"80 bytes without a NUL", PlainText(std::string(80, 'T')), kAbsent},
};

TEST_F(LoadCfgTest, EveryFlagInEveryStoredForm) {
    for (const FlagRow& row : kFlagRows) {
        for (const FlagForm& form : kFlagForms) {
            SCOPED_TRACE(std::string(row.name) + ", " + form.what);
            Reset();
            MakeBothKeys();
            if (form.stored) Put(kCfg, row.name, *form.stored);
            LoadCfg();
            // Where the default is 0, off and absent look the same. The rows with a default of 1
            // are the ones that tell them apart: 80 letters in "MDIActivate" load as 1, 79 as 0.
            LONG expected = form.reads == kOn ? 1 : form.reads == kOff ? 0 : row.absent;
            EXPECT_EQ(cfg.*row.field, expected);
        }
    }
}

// Two values are stored together here, since the outcome for one depends on whether the other is
// there.
struct SoundCase {
    const char* what;
    std::optional<Stored> waveflag;
    std::optional<Stored> beep;
    LONG waveflagLoaded;
    LONG beepLoaded;
};

// What hides beep is that waveflag can be read, not that it is on: "False" and even zero bytes
// hide it. A waveflag of 90 letters is too long, counts as absent, and so lets beep be read.
// Beep's own default is 0.
const SoundCase kSoundCases[] = {
    {"waveflag False hides beep True", BoolText("False"), BoolText("True"), 0, 0},
    {"waveflag True hides beep True", BoolText("True"), BoolText("True"), 1, 0},
    {"waveflag empty still hides beep", PlainText(""), BoolText("True"), 0, 0},
    {"beep True alone", std::nullopt, BoolText("True"), 0, 1},
    {"beep in lower case", std::nullopt, BoolText("true"), 0, 0},
    {"beep False alone", std::nullopt, BoolText("False"), 0, 0},
    {"neither", std::nullopt, std::nullopt, 0, 0},
    {"waveflag too long counts as absent", BoolText(std::string(90, 'T')), BoolText("True"), 0, 1},
};

TEST_F(LoadCfgTest, BeepIsReadOnlyWithoutWaveflag) {
    for (const SoundCase& c : kSoundCases) {
        SCOPED_TRACE(c.what);
        Reset();
        MakeBothKeys();
        // Nothing is written for nullopt, as storing an empty text would be a different case: it
        // still hides beep.
        if (c.waveflag) Put(kCfg, "waveflag", *c.waveflag);
        if (c.beep) Put(kCfg, "beep", *c.beep);
        LoadCfg();
        EXPECT_EQ(cfg.waveflag, c.waveflagLoaded);
        EXPECT_EQ(cfg.beep, c.beepLoaded);
    }
}

TEST_F(LoadCfgTest, WithoutTaskbarTheTaskbarFlagsStayOff) {
    // The first round shows that the default of 1 is not applied without a taskbar, the second
    // that a stored "True" does not help either.
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "all three stored as True" : "none stored");
        Reset();
        // Set once Reset is done and before LoadCfg, whose result depends on it.
        trayPresent = 0;
        MakeBothKeys();
        if (stored) {
            Put(kCfg, "taskbarflag", BoolText("True"));
            Put(kCfg, "startbuttonflag", BoolText("True"));
            Put(kCfg, "programmenuflag", BoolText("True"));
        }
        Put(kCfg, "MouseRun", BoolText("True"));
        LoadCfg();
        EXPECT_EQ(cfg.taskbarflag, 0);
        EXPECT_EQ(cfg.startbuttonflag, 0);
        EXPECT_EQ(cfg.programmenuflag, 0);
        EXPECT_EQ(cfg.MouseRun, 1);  // the other flags are still read
    }
}

// The name picks both the value to store and the field to compare.
struct TextCase {
    const char* what;
    const char* name;
    std::optional<Stored> stored;
    std::string loaded;
};

// The limits include the terminator: 144 bytes for "wave", 80 for "TaskM". So 143 bytes fit with
// or without a stored NUL, and 144 without one do not. A text that is too long is dropped whole,
// not cut: wave becomes empty and TaskM its default. Zero bytes are a real value, so TaskM is then
// an empty title and not the default.
const TextCase kTextCases[] = {
    {"wave absent", "wave", std::nullopt, ""},
    {"wave as stored, no NUL", "wave", PlainText("C:\\WINDOWS\\MEDIA\\ding.wav"),
     "C:\\WINDOWS\\MEDIA\\ding.wav"},
    {"wave in Japanese", "wave", PlainText("C:\\音声\\切り替え.wav"), "C:\\音声\\切り替え.wav"},
    {"wave of 0 bytes", "wave", PlainText(""), ""},
    {"wave of 143 bytes", "wave", PlainText(std::string(143, 'w')), std::string(143, 'w')},
    {"wave of 143 bytes and a NUL", "wave", BoolText(std::string(143, 'w')), std::string(143, 'w')},
    {"wave of 144 bytes does not fit", "wave", PlainText(std::string(144, 'w')), ""},
    {"wave of 300 bytes does not fit", "wave", PlainText(std::string(300, 'w')), ""},
    {"TaskM absent", "TaskM", std::nullopt, kDefaultTaskM},
    {"TaskM of 0 bytes is an empty title", "TaskM", PlainText(""), ""},
    {"TaskM in Japanese", "TaskM", PlainText("タスク一覧"), "タスク一覧"},
    {"TaskM of 79 bytes", "TaskM", PlainText(std::string(79, 't')), std::string(79, 't')},
    {"TaskM of 80 bytes does not fit", "TaskM", PlainText(std::string(80, 't')), kDefaultTaskM},
    {"TaskM ends at its first NUL", "TaskM", Stored{REG_SZ, std::string("abc\0def", 7)}, "abc"},
};

TEST_F(LoadCfgTest, PlainTexts) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.what);
        Reset();
        MakeBothKeys();
        if (c.stored) Put(kCfg, c.name, *c.stored);
        LoadCfg();
        // Any name other than "wave" is compared with TaskM, so a case for a third text needs a
        // choice of its own here.
        const char* field = strcmp(c.name, "wave") == 0 ? cfg.wave : cfg.TaskM;
        EXPECT_EQ(std::string(field), c.loaded);
    }
}

// The whole record from a key that holds only "timer": every other value
// takes its registry default, with and without a taskbar.
TEST_F(LoadCfgTest, KeyWithOnlyTimer) {
    // The loop variable is the taskbar state and, further down, also the value expected of the
    // three flags that depend on it.
    for (LONG tray : {1, 0}) {
        SCOPED_TRACE(tray ? "with taskbar" : "without taskbar");
        Reset();
        trayPresent = tray;
        MakeBothKeys();
        // Stored as 50 and loaded as 100, which shows that the registry was used: a first run
        // without keys would give 400.
        Put(kCfg, "timer", Number(50));
        LoadCfg();
        EXPECT_EQ(cfg.timer, 100);
        EXPECT_EQ(cfg.EsSize, 10);
        EXPECT_EQ(cfg.chientime, 0);
        EXPECT_EQ(cfg.IconMode, 1);
        EXPECT_EQ(cfg.MDIIconMode, 1);
        EXPECT_EQ(cfg.StopMode, 1);
        EXPECT_EQ(cfg.MouseRunPos, 1);
        EXPECT_EQ(cfg.waveflag, 0);
        EXPECT_EQ(cfg.beep, 0);
        // On by default from the registry; the INI file and a first run leave it off.
        EXPECT_EQ(cfg.MDIActivate, 1);
        EXPECT_EQ(cfg.MouseRun, 0);
        EXPECT_EQ(cfg.chienflag, 0);
        // Equal to the taskbar state: on by default where there is a taskbar, off where there is
        // none.
        EXPECT_EQ(cfg.taskbarflag, tray);
        EXPECT_EQ(cfg.startbuttonflag, tray);
        EXPECT_EQ(cfg.programmenuflag, tray);
        EXPECT_EQ(cfg.sokuji, 0);
        EXPECT_STREQ(cfg.wave, "");
        EXPECT_EQ(std::string(cfg.TaskM), kDefaultTaskM);
        EXPECT_EQ(apprList.count, 0);
    }
}

// Every field from a store laid out as the dialogs write it, each with a
// value of its own, so a value landing in the wrong field shows.
TEST_F(LoadCfgTest, CompleteStore) {
    // Only the list key has to be made by itself; the settings key comes into being with the first
    // value put in it. The list stays empty on purpose.
    MakeKey(kAppr);
    Put(kCfg, "timer", Number(250));
    Put(kCfg, "EsSize", Number(3));
    Put(kCfg, "chientime", Number(700));
    Put(kCfg, "IconMode", Number(2));
    Put(kCfg, "MDIIconMode", Number(4));
    Put(kCfg, "StopMode", Number(3));
    Put(kCfg, "MouseRunPos", Number(2));
    // Stored without a "beep" beside it, so beep must load as 0 below.
    Put(kCfg, "waveflag", BoolText("True"));
    Put(kCfg, "MDIActivate", BoolText("False"));
    Put(kCfg, "MouseRun", BoolText("True"));
    Put(kCfg, "chienflag", BoolText("True"));
    Put(kCfg, "taskbarflag", BoolText("False"));
    Put(kCfg, "startbuttonflag", BoolText("True"));
    Put(kCfg, "programmenuflag", BoolText("False"));
    Put(kCfg, "wave", PlainText("C:\\snd\\pop.wav"));
    Put(kCfg, "TaskM", PlainText("Task List"));
    // A name with no field of its own. It must neither stop the load nor disturb the values around
    // it.
    Put(kCfg, "unknown", BoolText("True"));
    LoadCfg();
    EXPECT_EQ(cfg.timer, 250);
    EXPECT_EQ(cfg.EsSize, 3);
    EXPECT_EQ(cfg.chientime, 700);
    EXPECT_EQ(cfg.IconMode, 2);
    EXPECT_EQ(cfg.MDIIconMode, 4);
    EXPECT_EQ(cfg.StopMode, 3);
    EXPECT_EQ(cfg.MouseRunPos, 2);
    EXPECT_EQ(cfg.waveflag, 1);
    EXPECT_EQ(cfg.beep, 0);
    EXPECT_EQ(cfg.MDIActivate, 0);
    EXPECT_EQ(cfg.MouseRun, 1);
    EXPECT_EQ(cfg.chienflag, 1);
    EXPECT_EQ(cfg.taskbarflag, 0);
    EXPECT_EQ(cfg.startbuttonflag, 1);
    EXPECT_EQ(cfg.programmenuflag, 0);
    EXPECT_STREQ(cfg.wave, "C:\\snd\\pop.wav");
    EXPECT_STREQ(cfg.TaskM, "Task List");
}

// ---- The list ----

std::string ApprName(int slot) {
    // Slot 0 gives "ApprA" and slot 24 "ApprY", the names under which the list is stored.
    return std::string("Appr") + (char)('A' + slot);
}

// Checks text and length together, so a slot whose text was replaced but whose length was left
// from before still fails. The length is in bytes, without the NUL.
void ExpectSlot(int slot, const std::string& text) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    EXPECT_EQ(std::string(apprList.slots[slot].text), text);
    EXPECT_EQ(apprList.slots[slot].len, (LONG)text.size());
}

TEST_F(LoadCfgTest, ListOfMixedLengthsLoadsEveryValueThatFits) {
    // Short before long: a size left over from the previous read must not
    // make a longer value look too large.
    const std::string texts[] = {
        "a", std::string(79, 'B'), "", "メモ帳", std::string(40, 'c'), std::string(78, 'd'), "e",
    };
    // The list tests make the settings key as well, so that neither half goes looking for an INI
    // file.
    MakeKey(kCfg);
    for (int i = 0; i < APPR_SLOTS; i++) {
        std::string text = i < 7 ? texts[i] : "";
        // BoolText stores the text with its NUL. The 79 letters thus take 80 bytes, just fit, and
        // must load with a length of 79. Slots from 7 on are stored as empty texts, not left out.
        Put(kAppr, ApprName(i).c_str(), BoolText(text));
    }
    LoadCfg();
    for (int i = 0; i < APPR_SLOTS; i++) ExpectSlot(i, i < 7 ? texts[i] : "");
    // Seven texts are given and one of them is empty, which leaves six.
    EXPECT_EQ(apprList.count, 6);
}

// The registry differs from the INI file here: a value that does not fit is dropped whole instead
// of being cut to 79 bytes.
TEST_F(LoadCfgTest, ListValueTooLongLeavesItsSlotFree) {
    MakeKey(kCfg);
    Put(kAppr, "ApprA", BoolText("Explorer"));
    Put(kAppr, "ApprB", BoolText(std::string(80, 'x')));   // 81 bytes with the NUL
    Put(kAppr, "ApprC", PlainText(std::string(80, 'y')));  // 80 bytes, no room for a NUL
    Put(kAppr, "ApprD", PlainText(std::string(79, 'z')));  // fits once the NUL is added
    Put(kAppr, "ApprE", BoolText("Notepad"));
    // Whatever was in the slots before must not survive a failed read.
    memset(apprList.slots, 'q', sizeof apprList.slots);
    // The slots now hold nothing but the letter q, without a NUL, so text and length are both
    // wrong wherever the load leaves a slot alone.
    LoadCfg();
    ExpectSlot(0, "Explorer");
    ExpectSlot(1, "");
    ExpectSlot(2, "");
    ExpectSlot(3, std::string(79, 'z'));
    ExpectSlot(4, "Notepad");
    for (int i = 5; i < APPR_SLOTS; i++) ExpectSlot(i, "");
    // Slots 0, 3 and 4 hold text; the two that failed do not count.
    EXPECT_EQ(apprList.count, 3);
}

// Closing the gap would move "Third" to slot 1, and the slot number would no longer match the
// letter of its name.
TEST_F(LoadCfgTest, ListGapIsKeptWhereItIs) {
    MakeKey(kCfg);
    Put(kAppr, "ApprA", BoolText("First"));
    Put(kAppr, "ApprB", BoolText(""));
    Put(kAppr, "ApprC", BoolText("Third"));
    LoadCfg();
    ExpectSlot(0, "First");
    ExpectSlot(1, "");
    ExpectSlot(2, "Third");
    EXPECT_EQ(apprList.count, 2);
}

TEST_F(LoadCfgTest, FullListOf25AndNoMore) {
    MakeKey(kCfg);
    // Each value is its own name, so an entry loaded into the wrong slot shows at once.
    for (int i = 0; i < APPR_SLOTS; i++) Put(kAppr, ApprName(i).c_str(), BoolText(ApprName(i)));
    // The name after "ApprY" has no slot; reading it would write past the 25 there are.
    Put(kAppr, "ApprZ", BoolText("26th"));
    LoadCfg();
    for (int i = 0; i < APPR_SLOTS; i++) ExpectSlot(i, ApprName(i));
    EXPECT_EQ(apprList.count, 25);
}

// ---- Where each half comes from ----

// An INI file and registry keys that give different answers, so each case
// shows which source each half came from.
const char kIni[] =
    "[ZEPHINE]\r\n"
    "timer=250\r\n"
    "MDIActivate=False\r\n"
    "ApprA=FromIni\r\n";

// kNothing does not appear in the table. The test derives it when a half should come from the INI
// file and there is none.
enum Source { kRegistry, kIniFile, kNothing };

// The four flags say which keys exist before the load. The two sources are those expected when
// there is an INI file.
struct FallbackCase {
    const char* what;
    bool software, maker, settings, list;
    Source settingsFrom, listFrom;
};

// The last two rows are the telling ones: with just one of the two keys present, settings and list
// come from different sources in the same load.
const FallbackCase kFallbackCases[] = {
    {"both keys", true, true, true, true, kRegistry, kRegistry},
    {"no Software key", false, false, false, false, kIniFile, kIniFile},
    {"no maker key", true, false, false, false, kIniFile, kIniFile},
    {"maker key without the product", true, true, false, false, kIniFile, kIniFile},
    {"list key without settings key", true, true, false, true, kIniFile, kRegistry},
    {"settings key without list key", true, true, true, false, kRegistry, kIniFile},
};

TEST_F(LoadCfgTest, EachMissingKeyFallsBackToTheIniFile) {
    for (const FallbackCase& c : kFallbackCases) {
        // Each row runs twice. A half that comes from the registry must give the same result with
        // and without the file.
        for (bool ini : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (ini ? ", INI file" : ", no INI file"));
            Reset();
            if (ini) WriteIni(kIni);
            if (c.software) MakeKey(kSoftware);
            // Gives "Software" a key that has nothing to do with the program, so its presence
            // alone must not count as finding the settings.
            if (c.software) MakeKey("Software\\Other");
            if (c.maker) MakeKey(kMaker);
            if (c.maker) MakeKey(kProduct);
            // The timer alone tells the three sources apart: 300 from the registry, 250 from the
            // file, 400 from neither. The list does the same with "FromRegistry", "FromIni" and an
            // empty slot.
            if (c.settings) Put(kCfg, "timer", Number(300));
            if (c.list) Put(kAppr, "ApprA", BoolText("FromRegistry"));
            LoadCfg();

            // Without a file, an expected INI half becomes the first-run values; a registry half
            // stays as the table says.
            Source settingsFrom = c.settingsFrom == kIniFile && !ini ? kNothing : c.settingsFrom;
            switch (settingsFrom) {
                case kRegistry:
                    EXPECT_EQ(cfg.timer, 300);
                    EXPECT_EQ(cfg.MDIActivate, 1);  // the registry default
                    break;
                case kIniFile:
                    EXPECT_EQ(cfg.timer, 250);
                    EXPECT_EQ(cfg.MDIActivate, 0);
                    break;
                case kNothing:  // the first-run values
                    EXPECT_EQ(cfg.timer, 400);
                    EXPECT_EQ(cfg.MDIActivate, 0);
                    EXPECT_EQ(cfg.taskbarflag, 0);
                    EXPECT_EQ(cfg.startbuttonflag, 0);
                    EXPECT_EQ(std::string(cfg.TaskM), kDefaultTaskM);
                    break;
                // Reached only if a source is added to the enum without its checks here; the case
                // then fails instead of passing unchecked.
                default:
                    FAIL();
            }
            // Worked out apart from the settings, because one half may need the file while the
            // other does not.
            Source listFrom = c.listFrom == kIniFile && !ini ? kNothing : c.listFrom;
            switch (listFrom) {
                case kRegistry:
                    ExpectSlot(0, "FromRegistry");
                    EXPECT_EQ(apprList.count, 1);
                    break;
                case kIniFile:
                    ExpectSlot(0, "FromIni");
                    EXPECT_EQ(apprList.count, 1);
                    break;
                case kNothing:
                    ExpectSlot(0, "");
                    EXPECT_EQ(apprList.count, 0);
                    break;
                default:
                    FAIL();
            }
        }
    }
}

// A database that cannot be read is the same as no "Software" key: the INI
// file is used, and the file itself is left exactly as it was.
TEST_F(LoadCfgTest, UnreadableDatabaseFallsBackAndIsLeftAlone) {
    // An ofstream does not create directories, so the folder has to exist before the file is
    // opened.
    std::filesystem::create_directories(dir_ / "zephine32");
    const std::string garbage = "this is not a database\n" + std::string(5000, '\x9c');
    {
        // The enclosing block closes the stream, which puts all the bytes on disk before LoadCfg
        // opens the file.
        std::ofstream out(dir_ / "zephine32" / "registry.db", std::ios::binary);
        out << garbage;
    }
    WriteIni(kIni);
    LoadCfg();
    EXPECT_EQ(cfg.timer, 250);
    ExpectSlot(0, "FromIni");
    // Closed before the comparison, so that anything written at closing time would show up in the
    // bytes read back.
    zp::reg::CloseStore();
    std::ifstream in(dir_ / "zephine32" / "registry.db", std::ios::binary);
    // The extra parentheses around the first argument keep this a variable; without them the line
    // would declare a function.
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, garbage);
}

}  // namespace
}  // namespace settings_test

namespace settings_test {
namespace {

// An import running in another process holds the store for its whole
// transaction; the program started meanwhile still gets what was stored
// before it, not defaults and not the import's half-done work.
TEST_F(LoadCfgTest, AStartDuringAnotherProcesssWriteReadsWhatWasStored) {
    trayPresent = 1;
    // The stored values differ from the registry defaults of 400 and 1, so a load that gave up on
    // the busy store would show.
    Put(kCfg, "timer", Number(250));
    Put(kCfg, "MDIActivate", BoolText("False"));
    Put(kCfg, "TaskM", PlainText("Switcher"));
    Put(kAppr, "ApprA", Stored{REG_SZ, WithNul("Editor")});
    // Makes LoadCfg open the store anew, as a program just starting does, and not go on with a
    // connection from before the other write began.
    zp::reg::CloseStore();
    // The write is held from before the load until after it, so LoadCfg has to finish while the
    // other side is still busy. Releasing it earlier would no longer test that.
    HeldWrite other(zp::reg::DatabasePath());
    LoadCfg();
    other.Release();
    EXPECT_EQ(cfg.timer, 250);
    EXPECT_EQ(cfg.MDIActivate, 0);
    EXPECT_STREQ(cfg.TaskM, "Switcher");
    // The list lies in a key of its own, so it is checked as well: both halves must be readable
    // during the write.
    EXPECT_EQ(apprList.count, 1);
    EXPECT_STREQ(apprList.slots[0].text, "Editor");
}

}  // namespace
}  // namespace settings_test
