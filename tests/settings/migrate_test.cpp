// The move from the old location (without the maker level) to the current
// one, and the two copiers it is built from.
#include <string.h>

#include <string>

#include "app/appstate.h"
#include "platform/registry/registry.h"
#include "settings/cfg.h"
#include "settings/settings.h"
#include "tests/settings/store_fixture.h"

namespace settings_test {
namespace {

class MigrateTest : public StoreTest {};

// Every value the move carries, each stored with bytes of its own (some
// oddly), all to arrive exactly as they were.
const std::pair<const char*, Stored> kOldSettings[] = {
    {"timer", Number(200)},
    {"EsSize", Number(-1)},
    {"chientime", Stored{REG_BINARY, std::string("\x10\x27\0\0", 4)}},
    {"IconMode", Number(4)},
    {"MDIIconMode", Stored{REG_DWORD, std::string("\x03\0", 2)}},
    {"StopMode", Number(3)},
    {"MouseRunPos", Number(2)},
    {"waveflag", BoolText("True")},
    {"beep", BoolText("True")},
    {"MDIActivate", BoolText("False")},
    {"MouseRun", PlainText("True")},
    {"chienflag", BoolText("true")},
    {"taskbarflag", BoolText("False")},
    {"TaskM", PlainText("古いタイトル")},
    {"wave", PlainText("C:\\old.wav")},
};

TEST_F(MigrateTest, OldValuesReplaceCurrentOnesAndTheOldKeysGo) {
    for (const auto& [name, stored] : kOldSettings) Put(kOldCfg, name, stored);
    // Newer than the old location: left behind, and deleted with it.
    Put(kOldCfg, "startbuttonflag", BoolText("True"));
    Put(kOldCfg, "programmenuflag", BoolText("True"));
    Put(kOldCfg, "unknown", BoolText("True"));
    Put(kOldAppr, "ApprA", BoolText("OldA"));
    Put(kOldAppr, "ApprC", BoolText("旧いC"));
    Put(kOldAppr, "ApprY", PlainText("OldY"));
    Put(kOldAppr, "ApprZ", BoolText("not a slot"));

    Put(kCfg, "timer", Number(500));
    Put(kCfg, "waveflag", BoolText("False"));
    Put(kCfg, "startbuttonflag", BoolText("False"));
    Put(kCfg, "current only", Number(7));
    Put(kAppr, "ApprA", BoolText("CurA"));
    Put(kAppr, "ApprB", BoolText("CurB"));

    LoadCfg();

    for (const auto& [name, stored] : kOldSettings) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Get(kCfg, name), stored);
    }
    EXPECT_EQ(Get(kCfg, "startbuttonflag"), BoolText("False"));
    EXPECT_EQ(Get(kCfg, "programmenuflag"), std::nullopt);
    EXPECT_EQ(Get(kCfg, "unknown"), std::nullopt);
    EXPECT_EQ(Get(kCfg, "current only"), Number(7));
    EXPECT_EQ(Get(kAppr, "ApprA"), BoolText("OldA"));
    EXPECT_EQ(Get(kAppr, "ApprB"), BoolText("CurB"));
    EXPECT_EQ(Get(kAppr, "ApprC"), BoolText("旧いC"));
    EXPECT_EQ(Get(kAppr, "ApprY"), PlainText("OldY"));
    EXPECT_EQ(Get(kAppr, "ApprZ"), std::nullopt);
    EXPECT_FALSE(HasKey(kOldProduct));

    // And the record was read after the move.
    EXPECT_EQ(cfg.timer, 200);
    EXPECT_EQ(cfg.EsSize, 0);
    EXPECT_EQ(cfg.chientime, 10000);
    EXPECT_EQ(cfg.MDIIconMode, 1);  // 2 bytes: absent
    EXPECT_EQ(cfg.waveflag, 1);
    EXPECT_EQ(cfg.beep, 0);
    EXPECT_EQ(cfg.MouseRun, 1);
    EXPECT_EQ(cfg.chienflag, 0);
    EXPECT_EQ(cfg.startbuttonflag, 0);
    EXPECT_EQ(cfg.programmenuflag, 1);
    EXPECT_STREQ(cfg.TaskM, "古いタイトル");
    EXPECT_STREQ(apprList.slots[0].text, "OldA");
    EXPECT_STREQ(apprList.slots[1].text, "CurB");
    EXPECT_STREQ(apprList.slots[2].text, "旧いC");
    EXPECT_STREQ(apprList.slots[24].text, "OldY");
    EXPECT_EQ(apprList.count, 4);
}

TEST_F(MigrateTest, MovesIntoAStoreWithoutCurrentKeys) {
    Put(kOldCfg, "timer", Number(300));
    Put(kOldAppr, "ApprA", BoolText("OldA"));
    LoadCfg();
    EXPECT_EQ(Get(kCfg, "timer"), Number(300));
    EXPECT_EQ(Get(kAppr, "ApprA"), BoolText("OldA"));
    EXPECT_FALSE(HasKey(kOldProduct));
    EXPECT_EQ(cfg.timer, 300);
    EXPECT_EQ(cfg.MDIActivate, 1);  // from the registry, not the INI file
    EXPECT_EQ(apprList.count, 1);

    // The next start has nothing left to move, so what the dialogs store
    // afterwards is what it reads.
    Put(kCfg, "timer", Number(900));
    memset(&cfg, 0, sizeof cfg);
    LoadCfg();
    EXPECT_EQ(cfg.timer, 900);
}

TEST_F(MigrateTest, OldListKeyMissingMovesAnEmptyList) {
    Put(kOldCfg, "EsSize", Number(4));
    WriteIni("[ZEPHINE]\r\nApprA=FromIni\r\n");
    LoadCfg();
    EXPECT_FALSE(HasKey(kOldProduct));
    KeyContents list = Contents(kAppr);
    EXPECT_TRUE(list.exists);
    EXPECT_TRUE(list.values.empty());
    EXPECT_EQ(cfg.EsSize, 4);
    // The list key now exists, so the list comes from it, empty.
    EXPECT_EQ(apprList.count, 0);
    EXPECT_STREQ(apprList.slots[0].text, "");
}

TEST_F(MigrateTest, OldProductKeyWithoutSettingsIsLeftAlone) {
    Put(kOldAppr, "ApprA", BoolText("OldA"));
    Put(kOldProduct, "stray", Number(1));
    LoadCfg();
    EXPECT_EQ(Get(kOldAppr, "ApprA"), BoolText("OldA"));
    EXPECT_EQ(Get(kOldProduct, "stray"), Number(1));
    EXPECT_FALSE(HasKey(kMaker));
    EXPECT_EQ(apprList.count, 0);  // no list key: the INI path, and no file
    EXPECT_EQ(cfg.timer, 400);
}

// Values the copiers have no room for are not carried; the program could not
// have read them at their old place either.
TEST_F(MigrateTest, ValuesTooLargeForTheCopiersStayBehind) {
    Put(kOldCfg, "EsSize", Stored{REG_SZ, WithNul("1234")});  // 5 bytes
    Put(kOldCfg, "TaskM", PlainText(std::string(257, 't')));
    Put(kOldCfg, "wave", PlainText(std::string(256, 'w')));  // exactly fits the copier
    Put(kOldAppr, "ApprB", BoolText(std::string(300, 'b')));
    Put(kCfg, "EsSize", Number(6));
    Put(kCfg, "TaskM", PlainText("Current"));
    LoadCfg();
    EXPECT_EQ(Get(kCfg, "EsSize"), Number(6));
    EXPECT_EQ(Get(kCfg, "TaskM"), PlainText("Current"));
    EXPECT_EQ(Get(kCfg, "wave"), PlainText(std::string(256, 'w')));
    EXPECT_EQ(Get(kAppr, "ApprB"), std::nullopt);
    EXPECT_FALSE(HasKey(kOldProduct));
}

// When the current keys cannot be created, the old ones are all that holds
// the user's settings: they must survive, and the move must succeed at a
// later start once the store accepts it.
TEST_F(MigrateTest, RefusedCreateKeepsTheOldKeys) {
    for (bool currentExists : {false, true}) {
        SCOPED_TRACE(currentExists ? "current keys exist" : "no current keys");
        Reset();
        Put(kOldCfg, "timer", Number(200));
        Put(kOldCfg, "waveflag", BoolText("True"));
        Put(kOldCfg, "TaskM", PlainText("Old title"));
        Put(kOldAppr, "ApprA", BoolText("OldA"));
        Put(kOldAppr, "ApprY", BoolText("OldY"));
        if (currentExists) {
            Put(kCfg, "timer", Number(500));
            Put(kAppr, "ApprA", BoolText("CurA"));
        }
        const KeyContents oldCfgBefore = Contents(kOldCfg);
        const KeyContents oldApprBefore = Contents(kOldAppr);
        const KeyContents cfgBefore = Contents(kCfg);
        const KeyContents apprBefore = Contents(kAppr);

        zp::reg::RefuseCreates(true);
        LoadCfg();
        zp::reg::RefuseCreates(false);

        EXPECT_EQ(Contents(kOldCfg).values, oldCfgBefore.values);
        EXPECT_EQ(Contents(kOldAppr).values, oldApprBefore.values);
        EXPECT_TRUE(HasKey(kOldCfg));
        EXPECT_TRUE(HasKey(kOldAppr));
        EXPECT_EQ(Contents(kCfg).exists, cfgBefore.exists);
        EXPECT_EQ(Contents(kCfg).values, cfgBefore.values);
        EXPECT_EQ(Contents(kAppr).values, apprBefore.values);
        EXPECT_EQ(cfg.timer, currentExists ? 500 : 400);

        // Next start, with a store that accepts the keys.
        zp::reg::CloseStore();
        memset(&cfg, 0, sizeof cfg);
        memset(&apprList, 0, sizeof apprList);
        LoadCfg();
        EXPECT_FALSE(HasKey(kOldProduct));
        EXPECT_EQ(Get(kCfg, "timer"), Number(200));
        EXPECT_EQ(Get(kCfg, "waveflag"), BoolText("True"));
        EXPECT_EQ(Get(kAppr, "appry"), BoolText("OldY"));
        EXPECT_EQ(cfg.timer, 200);
        EXPECT_STREQ(cfg.TaskM, "Old title");
        EXPECT_STREQ(apprList.slots[0].text, "OldA");
        EXPECT_STREQ(apprList.slots[24].text, "OldY");
    }
}

// ---- The copiers ----

struct CopyCase {
    const char* what;
    BOOL (*copier)(HKEY, HKEY, LPCSTR);
    std::optional<Stored> source;
    bool arrives;
};

const CopyCase kCopyCases[] = {
    {"number", CopyDwordValue, Number(-2), true},
    {"3 bytes of binary", CopyDwordValue, Stored{REG_BINARY, "abc"}, true},
    {"0 bytes", CopyDwordValue, Stored{REG_DWORD, ""}, true},
    {"number copier, 5 bytes", CopyDwordValue, BoolText("True"), false},
    {"number copier, missing", CopyDwordValue, std::nullopt, false},
    {"text", CopyStringValue, BoolText("False"), true},
    {"text without NUL", CopyStringValue, PlainText("x"), true},
    {"text of 256 bytes", CopyStringValue, PlainText(std::string(256, 's')), true},
    {"text of 257 bytes", CopyStringValue, PlainText(std::string(257, 's')), false},
    {"text copier, missing", CopyStringValue, std::nullopt, false},
    {"text copier, a number", CopyStringValue, Number(7), true},
};

TEST_F(MigrateTest, CopiersCarryTypeAndBytesOfWhatFits) {
    for (const CopyCase& c : kCopyCases) {
        SCOPED_TRACE(c.what);
        Reset();
        MakeKey("Software\\From");
        if (c.source) Put("Software\\From", "v", *c.source);
        Put("Software\\To", "v", Stored{REG_BINARY, "before"});
        HKEY from, to;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\From", 0, KEY_ALL_ACCESS, &from),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\To", 0, KEY_ALL_ACCESS, &to),
                  ERROR_SUCCESS);
        EXPECT_TRUE(c.copier(from, to, "v"));
        RegCloseKey(from);
        RegCloseKey(to);
        const Stored before{REG_BINARY, "before"};
        EXPECT_EQ(Get("Software\\To", "v"), c.arrives ? *c.source : before);
    }
}

// A value that was read but could not be written is reported, so that the
// move keeps the old keys.
TEST_F(MigrateTest, CopiersReportAValueThatDidNotArrive) {
    for (auto copier : {CopyDwordValue, CopyStringValue}) {
        Reset();
        Put("Software\\From", "v", Number(1));
        MakeKey("Software\\To");
        HKEY from, to;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\From", 0, KEY_ALL_ACCESS, &from),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\To", 0, KEY_ALL_ACCESS, &to),
                  ERROR_SUCCESS);
        RegCloseKey(to);  // the target handle is gone
        EXPECT_FALSE(copier(from, to, "v"));
        // A source that cannot be read is not taken for a missing value.
        EXPECT_FALSE(copier(to, from, "v"));
        RegCloseKey(from);
    }
}

}  // namespace
}  // namespace settings_test
