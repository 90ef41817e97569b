// Bringing the chosen window forward: the exclusion list, the sound and the
// beep, in that order, before the window comes to the foreground.
#include "engine_fixture.h"

namespace {

// Calls ActivateTarget and ApplyIconMode directly, without a tick, and judges them by the
// simulated desktop's event log. Each table row supplies the settings or patterns and the outcome
// expected from them, and the parameterised tests turn a row into cfg, the pattern list and a
// window before the call. Because the log keeps events in order, it shows both what happened and
// what came first. The rows include damaged counts, lengths and coordinates at the end of the
// integer range.
struct ExclusionRow {
    const char* name;
    std::vector<std::string> slots;
    // How many slots are consulted from the first on, which may differ from the number filled.
    // With slots "" and "abc", a count of 1 looks only at the empty one.
    LONG count;
    std::string title;
    bool excluded;
};

class ExclusionTest : public EngineTest, public testing::WithParamInterface<ExclusionRow> {};

TEST_P(ExclusionTest, ATitleBeginningWithAConsultedPatternIsLeftAlone) {
    const ExclusionRow& row = GetParam();
    SetPatterns(row.slots, row.count);
    // Wave and beep are both on, so an excluded window that still made a sound would show up in
    // the log.
    cfg.waveflag = 1;
    std::strcpy(cfg.wave, "/tmp/none.wav");
    cfg.beep = 1;
    HWND w = Add({100, 100, 400, 400}, row.title);
    // Set to the window itself, so that the check for null proves the call cleared it.
    lastUnder = w;
    ActivateTarget(w);
    EXPECT_EQ(lastUnder, nullptr) << "cleared either way, so the window is evaluated again";
    if (row.excluded) {
        EXPECT_TRUE(Desk().Log().empty()) << "no sound, no beep, no focus change";
    } else {
        EXPECT_EQ(Foregrounds(), std::vector<HWND>{w});
    }
}

// Tried against a title of 83 bytes and one of 300 cut to 99. Both still hold the full 79 bytes to
// compare, so both are excluded.
const std::string k79(79, 'x');

INSTANTIATE_TEST_SUITE_P(
    Activate, ExclusionTest,
    testing::Values(
        ExclusionRow{"the pattern itself", {"abc"}, 1, "abc", true},
        ExclusionRow{"a title beginning with the pattern", {"abc"}, 1, "abcdef", true},
        ExclusionRow{"a title shorter than the pattern", {"abc"}, 1, "ab", false},
        ExclusionRow{"the pattern later in the title", {"abc"}, 1, "xabc", false},
        ExclusionRow{"the pattern in another letter case", {"abc"}, 1, "ABC", false},
        ExclusionRow{"a Japanese pattern", {"メモ帳"}, 1, "メモ帳 - 無題", true},
        ExclusionRow{"a Japanese title sharing a first byte", {"メモ帳"}, 1, "メール", false},
        ExclusionRow{
            "an empty slot among the consulted ones is skipped", {"", "abc"}, 2, "abc", true},
        ExclusionRow{"a gap hides the slot beyond count", {"", "abc"}, 1, "abc", false},
        ExclusionRow{"an empty slot never matches", {""}, 1, "abc", false},
        ExclusionRow{"the last of many patterns", {"p", "q", "r", "abc"}, 4, "abc", true},
        ExclusionRow{"a count of 0 consults nothing", {"abc"}, 0, "abc", false},
        ExclusionRow{"the longest pattern", {k79}, 1, k79 + "tail", true},
        ExclusionRow{
            "a title cut to 99 bytes still begins with it", {k79}, 1, std::string(300, 'x'), true},
        ExclusionRow{"a damaged count beyond the slots", {"p", "abc"}, 1000, "abc", true},
        ExclusionRow{"a damaged negative count", {"abc"}, -5, "abc", false},
        ExclusionRow{"an untitled window", {"abc"}, 1, "", false}),
    RowName<ExclusionRow>);

// The title abx shares only its first two bytes with the pattern abc. Whatever length is stored,
// the comparison must still reach the third byte and find no match.
TEST_F(EngineTest, ALengthThatCannotBelongToItsSlotIsNotTrusted) {
    SetPatterns({"abc"}, 1);
    HWND w = Add({100, 100, 400, 400}, "abx");
    for (LONG len : {-1, APPR_TEXT_SIZE, INT32_MAX}) {
        SCOPED_TRACE(len);
        // Overwritten after SetPatterns has filled the slot, so the text stays good and only the
        // length is wrong.
        apprList.slots[0].len = len;
        Desk().ClearLog();
        ActivateTarget(w);
        EXPECT_EQ(Foregrounds(), std::vector<HWND>{w}) << "compared as the pattern abc";
    }
}

struct SoundRow {
    const char* name;
    LONG waveflag;
    // An empty path means no wave is played even with waveflag set, while the beep still follows
    // its own setting.
    const char* wave;
    LONG beep;
    std::vector<sim::Event::Kind> expected;  // in order
};

class SoundTest : public EngineTest, public testing::WithParamInterface<SoundRow> {};

TEST_P(SoundTest, TheWaveThenTheBeepThenTheFocusChange) {
    const SoundRow& row = GetParam();
    cfg.waveflag = row.waveflag;
    std::strcpy(cfg.wave, row.wave);
    cfg.beep = row.beep;
    HWND w = Add({100, 100, 400, 400}, "w");
    // Drops whatever creating the window logged, so that kinds holds only what the call below
    // caused.
    Desk().ClearLog();
    ActivateTarget(w);
    std::vector<sim::Event::Kind> kinds;
    for (const sim::Event& e : Desk().Log()) {
        if (e.kind == sim::Event::Play) continue;  // the device's own record of the play
        kinds.push_back(e.kind);
        if (e.kind == sim::Event::Mci) {
            EXPECT_EQ(e.text, "play wa from 0");
        }
        if (e.kind == sim::Event::Beep) {
            EXPECT_EQ(e.a, (uint32_t)MB_OK);
        }
        if (e.kind == sim::Event::Foreground) {
            EXPECT_EQ(e.hwnd, w);
        }
    }
    // Comparing the whole list catches a wrong order, a missing event and an extra one alike.
    EXPECT_EQ(kinds, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Activate, SoundTest,
    testing::Values(
        SoundRow{"silent", 0, "", 0, {sim::Event::Foreground}},
        SoundRow{"wave and beep",
                 1,
                 "/tmp/none.wav",
                 1,
                 {sim::Event::Mci, sim::Event::Beep, sim::Event::Foreground}},
        SoundRow{"wave only", 1, "/tmp/none.wav", 0, {sim::Event::Mci, sim::Event::Foreground}},
        SoundRow{"wave on without a file", 1, "", 1, {sim::Event::Beep, sim::Event::Foreground}},
        SoundRow{"wave off with a file", 0, "/tmp/none.wav", 0, {sim::Event::Foreground}}),
    RowName<SoundRow>);

// The title begins with a listed pattern, yet the window comes forward: the exclusion list does
// not hold back this icon action.
TEST_F(EngineTest, AMinimisedWindowOnTheListIsStillActedOn) {
    SetPatterns({"abc"}, 1);
    cfg.IconMode = 3;
    HWND w = Add({100, 100, 400, 400}, "abcdef", "Notepad",
                 WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    ApplyIconMode(w);
    EXPECT_EQ(Foregrounds(), std::vector<HWND>{w});
}

// The glide after a restore aims at the restored rectangle: its centre, each
// sum halved toward zero, or its top-left corner plus 8.
struct RestoreGlideRow {
    const char* name;
    RECT restored;
    // 1 aims at the centre of the restored rectangle, 2 at its top-left corner plus 8.
    LONG mouseRunPos;
    POINT from;
    POINT last;  // the 99th point set
};

class RestoreGlideTest : public EngineTest, public testing::WithParamInterface<RestoreGlideRow> {};

TEST_P(RestoreGlideTest, GlidesTowardTheRestoredWindow) {
    const RestoreGlideRow& row = GetParam();
    cfg.IconMode = 4;
    cfg.MouseRun = 1;
    cfg.MouseRunPos = row.mouseRunPos;
    HWND w = Add(row.restored, "w");
    // Minimised first and moved afterwards, so the window's current place differs from its
    // restored one and a glide toward the icon would end at the wrong point.
    Desk().Minimize(w, true);
    Desk().Move(w, {900, 700, 940, 730});  // where the icon sits: not the glide's aim
    Desk().SetCursor(row.from.x, row.from.y);
    ApplyIconMode(w);
    // The glide sets one point per hundredth of the way and stops one short of the target.
    // Asserted, since the last point means little if the count is off.
    ASSERT_EQ(Count(sim::Event::CursorSet), 99u);
    // For the first row the centre is 401 / 2 = 200 and 301 / 2 = 150. From 0,50 each hundredth is
    // 2,1, so the 99th point is 198,149. In the second row -101 / 2 gives -50, not -51, and the
    // glide from 50 ends at -49. In the last row the corner plus 8 would pass INT32_MAX, so the
    // aim is INT32_MAX itself, and the glide from 100 below it ends 1 below.
    EXPECT_EQ(LastCursorSet().x, row.last.x);
    EXPECT_EQ(LastCursorSet().y, row.last.y);
}

// Starting points a multiple of 100 away from the target make each hundredth
// a whole number, so the last point is the target less one hundredth.
INSTANTIATE_TEST_SUITE_P(
    Activate, RestoreGlideTest,
    testing::Values(RestoreGlideRow{"centre", {100, 100, 301, 201}, 1, {0, 50}, {198, 149}},
                    RestoreGlideRow{"centre of a window partly off the left edge",
                                    {-101, 0, 0, 51},
                                    1,
                                    {50, 125},
                                    {-49, 26}},
                    RestoreGlideRow{
                        "near the top left corner", {100, 100, 300, 300}, 2, {8, 8}, {107, 107}},
                    RestoreGlideRow{"centre at the end of the range",
                                    {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX},
                                    1,
                                    {INT32_MAX - 101, INT32_MAX - 101},
                                    {INT32_MAX - 2, INT32_MAX - 2}},
                    RestoreGlideRow{"corner past the end of the range",
                                    {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX},
                                    2,
                                    {INT32_MAX - 100, INT32_MAX - 100},
                                    {INT32_MAX - 1, INT32_MAX - 1}}),
    RowName<RestoreGlideRow>);

}  // namespace
