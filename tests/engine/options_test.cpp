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

}  // namespace
