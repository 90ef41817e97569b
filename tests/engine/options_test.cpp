// The settings that are off unless stored, each played from the store
// through LoadCfg: on, off, out of range and missing, where only a value in
// range changes what the tick does.
#include <optional>

#include "app/app.h"
#include "engine_fixture.h"
#include "settings/settings.h"

namespace {

// Writes one number into the settings key (or deletes it) and loads again.
void StoreAndLoad(const char* name, std::optional<LONG> value) {
    HKEY key;
    DWORD disposition;
    char noClass[] = "";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\Zephine32\\CFG", 0, noClass,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key, &disposition),
              ERROR_SUCCESS);
    if (value)
        RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&*value, sizeof *value);
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
    LoadCfg();
}

class OptionTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        b = Add({500, 100, 800, 400}, "B");
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        Desk().SetCursor(200, 200);
        Tick();
        Desk().ClearLog();
    }
    HWND a = nullptr, b = nullptr;
};

// ---- the hold key ------------------------------------------------------------

struct HoldRow {
    const char* name;
    std::optional<LONG> stored;
    int held;  // the key down during the move; 0 none
    bool moves;
};

class HoldKeyTest : public OptionTest, public testing::WithParamInterface<HoldRow> {};

TEST_P(HoldKeyTest, WhileTheChosenModifierIsDownTheTickChangesNothing) {
    const HoldRow& row = GetParam();
    StoreAndLoad("HoldKey", row.stored);
    if (row.held != 0) Desk().SetAsyncKey(row.held, true);
    MoveTick(600, 200);
    EXPECT_EQ(Foregrounds().size(), row.moves ? 1u : 0u);
    // Released, the next tick takes the move up as if it had just been made.
    if (row.held != 0) Desk().SetAsyncKey(row.held, false);
    Desk().ClearLog();
    Tick();
    EXPECT_EQ(Foregrounds(), row.moves ? std::vector<HWND>{} : std::vector<HWND>{b});
}

INSTANTIATE_TEST_SUITE_P(Hold, HoldKeyTest,
                         testing::Values(HoldRow{"missing", std::nullopt, VK_SHIFT, true},
                                         HoldRow{"none chosen", 0, VK_SHIFT, true},
                                         HoldRow{"Shift held", 1, VK_SHIFT, false},
                                         HoldRow{"Shift chosen Control held", 1, VK_CONTROL, true},
                                         HoldRow{"Control held", 2, VK_CONTROL, false},
                                         HoldRow{"Alt held", 3, VK_MENU, false},
                                         HoldRow{"left Super held", 4, VK_LWIN, false},
                                         HoldRow{"right Super held", 4, VK_RWIN, false},
                                         HoldRow{"Super chosen nothing held", 4, 0, true},
                                         HoldRow{"above the range", 5, VK_SHIFT, true},
                                         HoldRow{"below the range", -1, VK_SHIFT, true}),
                         RowName<HoldRow>);

// Held, a pending delayed activation waits instead of landing; released, it
// goes on counting from where it stood.
TEST_F(OptionTest, HoldingTheKeyStopsADelayedActivationCountingDown) {
    StoreAndLoad("HoldKey", 1);
    cfg.chienflag = 1;
    cfg.chientime = cfg.timer * 2;
    MoveTick(600, 200);  // armed
    Desk().SetAsyncKey(VK_SHIFT, true);
    Ticks(5);
    EXPECT_TRUE(Foregrounds().empty());
    Desk().SetAsyncKey(VK_SHIFT, false);
    Tick();
    EXPECT_TRUE(Foregrounds().empty());
    Tick();
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{b});
}

// ---- entries that name an application --------------------------------------

// A terminal whose title shows what runs in it: its class and instance stay.
class AppRuleTest : public OptionTest {
  protected:
    void SetUp() override {
        OptionTest::SetUp();
        sim::WindowSpec s;
        s.cls = "XTerm";
        s.app = "xterm";
        s.title = "vi notes.txt";
        s.rect = {500, 450, 800, 700};
        term = Desk().Add(s);
        Desk().SetForeground(a);
        Desk().ClearLog();
    }
    bool Excluded(const std::vector<std::string>& entries) {
        SetPatterns(entries, LONG(entries.size()));
        Desk().ClearLog();
        lastUnder = nullptr;
        MoveTick(200, 200);
        Desk().SetForeground(a);
        Desk().ClearLog();
        MoveTick(600, 500);
        return Foregrounds().empty();
    }
    HWND term = nullptr;
};

struct AppSettingRow {
    const char* name;
    std::optional<LONG> stored;
    bool byApp;
};

class AppRuleSettingTest : public AppRuleTest, public testing::WithParamInterface<AppSettingRow> {};

// Off, an entry that begins as a rule is a title beginning like any other.
TEST_P(AppRuleSettingTest, OnlyWithTheSettingOnDoesAnEntryNameAnApplication) {
    const AppSettingRow& row = GetParam();
    StoreAndLoad("ApprByApp", row.stored);
    EXPECT_EQ(Excluded({"::class=XTerm"}), row.byApp);
    Desk().SetTitle(term, "::class=Emacs -- vi");
    EXPECT_EQ(Excluded({"::class=Emacs"}), !row.byApp) << "a title that begins as the rule";
}

INSTANTIATE_TEST_SUITE_P(App, AppRuleSettingTest,
                         testing::Values(AppSettingRow{"missing", std::nullopt, false},
                                         AppSettingRow{"off", 0, false},
                                         AppSettingRow{"on", 1, true},
                                         AppSettingRow{"above the range", 2, false},
                                         AppSettingRow{"below the range", -1, false}),
                         RowName<AppSettingRow>);

struct AppRuleRow {
    const char* name;
    const char* entry;
    bool excluded;
};

class AppRuleMatchTest : public AppRuleTest, public testing::WithParamInterface<AppRuleRow> {};

TEST_P(AppRuleMatchTest, ARuleMatchesTheClassOrInstanceWholeOrByItsBeginning) {
    const AppRuleRow& row = GetParam();
    StoreAndLoad("ApprByApp", 1);
    EXPECT_EQ(Excluded({"Another", row.entry}), row.excluded);
}

INSTANTIATE_TEST_SUITE_P(App, AppRuleMatchTest,
                         testing::Values(AppRuleRow{"class whole", "::class=XTerm", true},
                                         AppRuleRow{"class cut short", "::class=XTe", false},
                                         AppRuleRow{"class too long", "::class=XTerms", false},
                                         AppRuleRow{"class beginning", "::class=XTe*", true},
                                         AppRuleRow{"class case counts", "::class=xterm", false},
                                         AppRuleRow{"instance whole", "::instance=xterm", true},
                                         AppRuleRow{"instance beginning", "::instance=x*", true},
                                         AppRuleRow{"instance is not the class", "::instance=XTerm",
                                                    false},
                                         AppRuleRow{"any class", "::class=*", true},
                                         AppRuleRow{"unknown kind", "::name=xterm", false},
                                         AppRuleRow{"no kind", "::", false},
                                         AppRuleRow{"kind without its sign", "::classXTerm", false},
                                         AppRuleRow{"a title beginning still works", "vi ", true}),
                         RowName<AppRuleRow>);

}  // namespace
