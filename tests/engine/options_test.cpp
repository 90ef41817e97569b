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
    // RegCreateKeyExA takes the class name as a non-const char pointer, which a string literal
    // does not convert to in C++, hence this writable array.
    char noClass[] = "";
    // The key is created when missing and opened when present, so a first call works as later ones
    // do. A failed assertion returns from this helper alone; the calling test runs on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\Zephine32\\CFG", 0, noClass,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key, &disposition),
              ERROR_SUCCESS);
    // A negative row goes in as its bit pattern, -1 as FFFFFFFF, with the same REG_DWORD type as
    // the others. Without a value the entry is deleted, so that the load meets a key lacking it
    // and not what an earlier call stored; there may be nothing to delete, so that result is not
    // looked at.
    if (value)
        RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&*value, sizeof *value);
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
    LoadCfg();
}

// Starts with two windows side by side, a in front and the pointer inside it at (200, 200). A move
// to (600, 200) then lands on b, which spans x 500 to 800.
class OptionTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        b = Add({500, 100, 800, 400}, "B");
        a = Add({100, 100, 400, 400}, "A");
        Desk().SetForeground(a);
        Desk().SetCursor(200, 200);
        // This tick lets the engine take in the pointer resting on a. Clearing the log after it
        // leaves Foregrounds() with what the test itself causes.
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
    // True when the move onto b activates it in the very tick the move is made.
    bool moves;
};

class HoldKeyTest : public OptionTest, public testing::WithParamInterface<HoldRow> {};

// With 1 stored and Shift down, the first tick logs no foreground change and the tick after the
// release logs b. Where the key holds nothing back it is the reverse: b at once, then nothing
// more, since b is already in front.
TEST_P(HoldKeyTest, WhileTheChosenModifierIsDownTheTickChangesNothing) {
    const HoldRow& row = GetParam();
    StoreAndLoad("HoldKey", row.stored);
    if (row.held != 0) Desk().SetAsyncKey(row.held, true);
    MoveTick(600, 200);
    EXPECT_EQ(Foregrounds().size(), row.moves ? 1u : 0u);
    // Released, the next tick takes the move up as if it had just been made.
    if (row.held != 0) Desk().SetAsyncKey(row.held, false);
    // Drops the first tick's activation, so that the last expectation judges the tick after the
    // release alone.
    Desk().ClearLog();
    Tick();
    EXPECT_EQ(Foregrounds(), row.moves ? std::vector<HWND>{} : std::vector<HWND>{b});
}

// The missing, 0, 5 and -1 rows press Shift, the key of choice 1, so a setting wrongly taken as 1
// would block the move and fail the row. Choice 4 answers to either Super key.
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
    // A delay of two intervals. The five held ticks would run past it if they counted, so the
    // empty log after them shows that the count stood still. After the release the first tick
    // falls short of the delay and the second reaches it.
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
    // The terminal starts at y 450, below b, which ends at 400, so (600, 500) hits the terminal
    // and neither a nor b. The foreground goes back to a last, so that entering the terminal is a
    // change of window.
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
    // Installs the entries, moves the pointer from a onto the terminal and takes an empty log to
    // mean that they kept it from being activated.
    bool Excluded(const std::vector<std::string>& entries) {
        SetPatterns(entries, LONG(entries.size()));
        Desk().ClearLog();
        // A test may call this twice, the second time with the pointer already at (600, 500).
        // Resetting this, moving back over a and putting a in front make the next move an arrival
        // at the terminal again.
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
    // The title is still "vi notes.txt" here, so the entry can match by class alone, which takes
    // the setting.
    EXPECT_EQ(Excluded({"::class=XTerm"}), row.byApp);
    // Now the two readings disagree. As a title beginning the entry matches this title; as a rule
    // it asks for class Emacs while the class is still XTerm. So the terminal is excluded exactly
    // when the setting is off.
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
    // The first entry matches neither title, class nor instance, so the rule has to be found in
    // the second place of the list.
    EXPECT_EQ(Excluded({"Another", row.entry}), row.excluded);
}

// Without a star the name must be equal, letter case included: XTe and XTerms both fail against
// XTerm. With one, what stands before it must begin the name, and a bare star has nothing before
// it and so fits any class. Malformed rules match nothing here, as the title does not begin like
// them either.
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

// ---- activation without raising ---------------------------------------------

bool Above(HWND upper, HWND lower) {
    // Walks down the stacking order from the window just beneath upper. Reaching the bottom
    // without meeting lower gives false, which is also the answer for a window compared with
    // itself.
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower) return true;
    return false;
}

// The foreground changes logged since the last clear, each with whether it
// was made in place.
std::vector<std::pair<HWND, bool>> Activations(const sim::Desktop& d) {
    std::vector<std::pair<HWND, bool>> out;
    for (const sim::Event& e : d.Log(sim::Event::Foreground)) out.push_back({e.hwnd, e.a == 1});
    return out;
}

struct NoRaiseRow {
    const char* name;
    std::optional<LONG> stored;
    // Expected twice over: as the flag logged with the activation, and as a still lying above b
    // afterwards.
    bool inPlace;
};

class NoRaiseTest : public OptionTest, public testing::WithParamInterface<NoRaiseRow> {};

// B lies below A; the pointer moves onto the part of B that A leaves free.
TEST_P(NoRaiseTest, OnTheTargetIsActivatedAndKeepsItsPlace) {
    const NoRaiseRow& row = GetParam();
    StoreAndLoad("NoRaise", row.stored);
    MoveTick(600, 200);
    using Act = std::vector<std::pair<HWND, bool>>;
    // Comparing the whole list also demands that there was exactly one activation. The outer
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Activations(Desk()), (Act{{b, row.inPlace}}));
    // Holds for every row: keeping its place must not cost the target the foreground.
    EXPECT_EQ(GetForegroundWindow(), b);
    EXPECT_EQ(Above(a, b), row.inPlace);
}

INSTANTIATE_TEST_SUITE_P(NoRaise, NoRaiseTest,
                         testing::Values(NoRaiseRow{"missing", std::nullopt, false},
                                         NoRaiseRow{"off", 0, false}, NoRaiseRow{"on", 1, true},
                                         NoRaiseRow{"above the range", 2, false},
                                         NoRaiseRow{"below the range", -1, false}),
                         RowName<NoRaiseRow>);

// In front but not on top, the target is the window seen under the pointer,
// never one that lies below the one in front and is covered there.
TEST_F(OptionTest, TheTargetIsTheTopmostWindowUnderThePointerNotOneBelowTheWindowInFront) {
    StoreAndLoad("NoRaise", 1);
    Restart();
    AddTaskbar();
    StartProgram();
    cfg.EsSize = 0;
    StoreAndLoad("NoRaise", 1);
    // Both this window and high contain the point (200, 210), with high on top. From top to bottom
    // the stack is high, low, covered.
    HWND covered = Add({150, 150, 450, 450}, "covered");
    HWND low = Add({500, 100, 800, 400}, "low");
    HWND high = Add({100, 100, 400, 400}, "high");
    Desk().SetForeground(high);
    Desk().SetCursor(200, 200);
    Tick();
    MoveTick(600, 200);
    // The case needs low in front while high still lies above it; without that the next move would
    // prove nothing.
    ASSERT_EQ(GetForegroundWindow(), low);
    Desk().ClearLog();
    // A search that started at the foreground window and went down would pass low and find
    // covered. Starting from the top it finds high.
    MoveTick(200, 210);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{high});
    (void)covered;
}

// A desktop that cannot keep the place activates as it always did.
TEST_F(OptionTest, WhereThePlaceCannotBeKeptTheTargetIsRaisedAsBefore) {
    sim::Options cannot;
    cannot.activatesInPlace = false;
    // The desktop is set up anew without the ability, so the program's state is reset and the
    // program started again on it, and the test adds windows of its own in place of a and b.
    Desk().Reset(cannot);
    ResetProgramState();
    AddTaskbar();
    StartProgram();
    cfg.EsSize = 0;
    StoreAndLoad("NoRaise", 1);
    HWND low = Add({500, 100, 800, 400}, "low");
    HWND high = Add({100, 100, 400, 400}, "high");
    Desk().SetForeground(high);
    Desk().SetCursor(200, 200);
    Tick();
    Desk().ClearLog();
    MoveTick(600, 200);
    using Act = std::vector<std::pair<HWND, bool>>;
    // The setting is on, yet the activation is logged as not in place, and low ends up above high.
    EXPECT_EQ(Activations(Desk()), (Act{{low, false}}));
    EXPECT_TRUE(Above(low, high));
}

struct RaiseDelayRow {
    const char* name;
    std::optional<LONG> stored;
    int ticksToRaise;  // after the activation; 0: never raised
};

class RaiseDelayTest : public OptionTest, public testing::WithParamInterface<RaiseDelayRow> {};

TEST_P(RaiseDelayTest, TheTargetIsRaisedOnceThePointerHasStayedTheDelay) {
    const RaiseDelayRow& row = GetParam();
    StoreAndLoad("NoRaise", 1);
    // Each call writes one value and loads again, so after this one both settings stand.
    StoreAndLoad("RaiseDelay", row.stored);
    // This tick activates b in place and is not counted. Its log entry is cleared, so that the
    // raise is the one activation left to find.
    MoveTick(600, 200);
    Desk().ClearLog();
    for (int i = 1; i <= 6; i++) {
        Tick();
        // Once reached, the raise must last: with a wait of 3, ticks 1 and 2 find b below a and
        // ticks 3 to 6 find it above.
        bool raised = row.ticksToRaise != 0 && i >= row.ticksToRaise;
        EXPECT_EQ(Above(b, a), raised) << "tick " << i;
    }
    size_t wanted = row.ticksToRaise != 0 ? 1 : 0;
    EXPECT_EQ(Activations(Desk()).size(), wanted) << "raised once, not at every tick";
}

// The interval is 400 ms, so 900 takes 2.25 of them and the raise comes at the third tick. A
// minute is 150 intervals, far beyond the six ticks played, so that row too expects no raise.
INSTANTIATE_TEST_SUITE_P(NoRaise, RaiseDelayTest,
                         testing::Values(RaiseDelayRow{"missing", std::nullopt, 0},
                                         RaiseDelayRow{"never", 0, 0},
                                         RaiseDelayRow{"one interval", 400, 1},
                                         RaiseDelayRow{"two and a bit", 900, 3},
                                         RaiseDelayRow{"a minute at most", 60000, 0},
                                         RaiseDelayRow{"above the range", 60001, 0},
                                         RaiseDelayRow{"below the range", -400, 0}),
                         RowName<RaiseDelayRow>);

// Onto the target's own control it is still on the target; off it, onto
// nothing, and back, the raise has been given up.
TEST_F(OptionTest, ThePointerLeavingTheTargetCancelsTheRaise) {
    StoreAndLoad("NoRaise", 1);
    // Two intervals. The move onto the button at (660, 310) uses the first and the tick after it
    // the second, so b is raised on time only if the button counts as part of b.
    StoreAndLoad("RaiseDelay", 800);
    AddChild(b, {650, 300, 700, 330}, "Button");
    MoveTick(600, 200);
    MoveTick(660, 310);
    Tick();
    EXPECT_TRUE(Above(b, a)) << "its own control held the raise back";

    // The second half needs a fresh start with b below a again. Calling SetUp gives a and b new
    // handles, and the settings are stored once more.
    Restart();
    SetUp();
    StoreAndLoad("NoRaise", 1);
    StoreAndLoad("RaiseDelay", 800);
    MoveTick(600, 200);
    MoveTick(900, 600);
    MoveTick(600, 200);
    // Twice the delay. b kept the foreground while the pointer was away, so coming back is no new
    // activation that could start another wait.
    Ticks(4);
    EXPECT_TRUE(Above(a, b)) << "the raise outlived the pointer's leaving";
    EXPECT_EQ(GetForegroundWindow(), b);
}

}  // namespace
