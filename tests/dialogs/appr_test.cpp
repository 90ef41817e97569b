// The excluded-applications dialog and its edit box, opened from the
// launcher and worked by clicks, double-clicks, typing and keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/appstate.h"
#include "platform/registry/registry.h"
#include "settings/cfg.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/registry/held_write.h"

namespace dialogs_test {
namespace {

using Strings = std::vector<std::string>;

// The message says that at most 25 excluded applications can be registered; the caption below
// means "Add".
const char kFullText[] = "対象外アプリは最大２５個までです。";
const char kFullCaption[] = "追加";

// The helpers named Then... and Step queue what the simulated user will do; RunLauncher then plays
// it. Anything a step captures by reference must therefore live until RunLauncher returns.
class ApprTest : public DialogTest {
  protected:
    // Stores the list as the dialog would have, before the program starts.
    void StoreList(const Strings& entries) {
        // Writes just the entries given. The slots after them stay absent from the store, so an
        // empty list stands for a store that was never saved.
        for (size_t i = 0; i < entries.size(); ++i)
            Put(kApprKey, SlotName(i).c_str(), ListText(entries[i]));
    }
    // Slot 0 is "ApprA" and slot 24, the last, is "ApprY".
    static std::string SlotName(size_t i) { return std::string("Appr") + char('A' + i); }
    // The number always has two digits for the counts used here, so no entry is the beginning of
    // another. Without the zero, "Entry 1" would begin "Entry 10" and could cover it.
    static Strings Numbered(int n) {
        Strings out;
        for (int i = 1; i <= n; ++i)
            out.push_back("Entry " + std::string(i < 10 ? "0" : "") + std::to_string(i));
        return out;
    }
    // Opens APPR from the launcher, runs `script` inside it, and notes what
    // IDC_EXCLUDED holds just before the script's last step closes it.
    void RunAppr(const std::function<void()>& script) {
        // `script` runs right here but merely queues its steps between the opening and the closing
        // of the launcher. Nothing happens on the desktop until RunLauncher.
        ThenOpenAppr();
        // Kept so that later steps can check that a box opened on top is owned by this dialog and
        // has disabled it.
        Step([this](HWND d) { appr = d; });
        script();
        ThenCloseLauncher();
        RunLauncher();
    }
    // Has to be queued before the step that closes the dialog, since it reads the list box of the
    // dialog then open.
    void ThenNoteExcluded() {
        Step([this](HWND d) { excluded = Items(d, IDC_EXCLUDED); });
    }
    // Reads the list the running program uses, as opposed to the dialog's list box or the store.
    // Slots past `count` are left out.
    Strings MemoryList() {
        Strings out;
        for (LONG i = 0; i < apprList.count; ++i) out.push_back(apprList.slots[i].text);
        return out;
    }
    size_t Count(sim::Event::Kind kind) { return desk.Log(kind).size(); }

    HWND appr = nullptr;
    Strings excluded;
};

// The expected order starts at the main window, goes down to the bottom one, then goes up from the
// main window to the top. That is why "Above" comes before "SETUP". Windows without a title or not
// visible are left out, while equal titles are both listed.
TEST_F(ApprTest, RunningTitlesInTheOrderOfTheWalkAroundTheMainWindow) {
    AddWindow("Below far", RECT{0, 0, 50, 50});
    sim::WindowSpec hidden;
    hidden.title = "Hidden";
    // This style does not include WS_VISIBLE, which is what keeps the window out of the list.
    hidden.style = WS_OVERLAPPEDWINDOW;
    desk.Add(hidden);
    AddWindow("", RECT{0, 0, 50, 50});
    AddWindow("Twin", RECT{0, 0, 50, 50});
    AddWindow("Twin", RECT{0, 0, 50, 50});
    // A title of 100 characters is expected to come out cut to its first 79.
    std::string longTitle(100, 'L');
    AddWindow(longTitle, RECT{0, 0, 50, 50});
    HWND minimised = AddWindow("Minimised", RECT{0, 0, 50, 50});
    desk.Minimize(minimised, true);
    AddWindow("Below near", RECT{0, 0, 50, 50});
    // The windows added so far end up below the main window and the one added next lies above it,
    // so this call has to stay between them.
    StartProgram();
    AddWindow("Above", RECT{0, 0, 50, 50});
    Strings running;
    RunAppr([&] {
        Step([&](HWND d) {
            running = Items(d, IDC_RUNNING);
            desk.ClickControl(d, IDCANCEL);
        });
    });
    // Our own visible windows count like any other: the banner, and the
    // launcher above everything; the APPR dialog is not shown yet.
    EXPECT_EQ(running, (Strings{"Zephine", "Below near", "Minimised", std::string(79, 'L'), "Twin",
                                "Twin", "Below far", "Above", "SETUP"}));
}

// `title` is picked in the list of running windows, `after` is the whole excluded list once the
// row's action is done.
struct AddRow {
    const char* name;
    Strings stored;
    const char* title;  // null: nothing selected
    bool doubleClick;
    Strings after;
};

TEST_F(ApprTest, AddCopiesATitleUnlessAnEntryAlreadyCoversIt) {
    const AddRow rows[] = {
        {"covered by a shorter entry", {"ABC"}, "ABC - 1", false, {"ABC"}},
        {"an exact match covers", {"ABC"}, "ABC", false, {"ABC"}},
        {"a longer entry covers no shorter title", {"ABC - 1"}, "ABC", false, {"ABC - 1", "ABC"}},
        {"letter case counts", {"abc"}, "ABC", false, {"abc", "ABC"}},
        {"a double-click adds", {}, "ABC - 1", true, {"ABC - 1"}},
        {"appended at the end, unsorted",
         {"Zeta", "Alpha"},
         "ABC",
         false,
         {"Zeta", "Alpha", "ABC"}},
        {"an empty entry covers everything", {"", "Later"}, "ABC", false, {""}},
        {"nothing selected", {"Zeta"}, nullptr, false, {"Zeta"}},
    };
    for (const AddRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts over. The stored list and the windows are set up before StartProgram, so
        // the program meets them already in place.
        Restart();
        StoreList(r.stored);
        AddWindow("ABC - 1", RECT{0, 0, 50, 50});
        AddWindow("ABC", RECT{0, 0, 50, 50});
        StartProgram();
        RunAppr([&] {
            if (r.title) ThenSelectItem(IDC_RUNNING, r.title, r.doubleClick);
            // The double-click is itself the adding action, so clicking Add as well would hide a
            // double-click that did nothing.
            if (!r.doubleClick) ThenClick(IDC_ADD);
            ThenNoteExcluded();
            ThenClick(IDCANCEL);
        });
        EXPECT_EQ(excluded, r.after);
        // A title that is already covered is dropped silently, and so is Add with nothing
        // selected: no box and no beep in any row.
        EXPECT_EQ(Count(sim::Event::MessageBox), 0u);
        EXPECT_EQ(Count(sim::Event::Beep), 0u);
    }
}

TEST_F(ApprTest, DeleteTakesTheSelectedEntryByButtonOrDoubleClick) {
    StoreList({"A", "B", "C", "D"});
    StartProgram();
    std::vector<Strings> seen;
    // Takes a snapshot after each action, so a wrong deletion shows up at the step where it
    // happened and not just in the final list.
    auto note = [&](HWND d) { seen.push_back(Items(d, IDC_EXCLUDED)); };
    RunAppr([&] {
        ThenClick(IDC_DELETE);  // nothing selected
        Step(note);
        ThenSelectItem(IDC_EXCLUDED, "B");
        ThenClick(IDC_DELETE);
        Step(note);
        // If the selection moved on to the next entry, this second click would delete "C". The
        // third snapshot must equal the second.
        ThenClick(IDC_DELETE);  // the selection went with the entry
        Step(note);
        ThenSelectItem(IDC_EXCLUDED, "A", true);
        Step(note);
        ThenClick(IDCANCEL);
    });
    EXPECT_EQ(seen, (std::vector<Strings>{
                        {"A", "B", "C", "D"}, {"A", "C", "D"}, {"A", "C", "D"}, {"C", "D"}}));
}

TEST_F(ApprTest, AnEmptyEntryStopsAddingUntilItIsDeleted) {
    // The empty first value counts as an entry, and what follows it is not read: the first
    // snapshot is one empty string, without the text stored in ApprB.
    Put(kApprKey, "ApprA", ListText(""));
    Put(kApprKey, "ApprB", ListText("Hidden by the gap"));
    AddWindow("ABC", RECT{0, 0, 50, 50});
    StartProgram();
    std::vector<Strings> seen;
    auto note = [&](HWND d) { seen.push_back(Items(d, IDC_EXCLUDED)); };
    RunAppr([&] {
        Step(note);
        ThenSelectItem(IDC_RUNNING, "ABC");
        ThenClick(IDC_ADD);
        // Edit asks for the text first and only then finds it covered.
        ThenClick(IDC_EDIT);
        ThenExpectDialog("加工");
        // Accepts the unchanged "ABC". The empty entry covers it, so the list must look the same
        // afterwards.
        ThenKey(VK_RETURN);
        Step(note);
        ThenSelectItem(IDC_EXCLUDED, "");
        ThenClick(IDC_DELETE);
        ThenSelectItem(IDC_RUNNING, "ABC");
        ThenClick(IDC_ADD);
        Step(note);
        ThenClick(IDOK);
    });
    EXPECT_EQ(seen, (std::vector<Strings>{{""}, {""}, {"ABC"}}));
    EXPECT_EQ(MemoryList(), Strings{"ABC"});
    // OK writes the slots beyond the list as empty too, so the text that was stored behind the gap
    // is gone from the store.
    EXPECT_EQ(Get(kApprKey, "ApprB"), ListText(""));
}

// `refused` means that the message is expected. A covered title can also leave the count unchanged
// without being refused.
struct LimitRow {
    const char* name;
    int stored;
    const char* title;
    int how;  // 0 Add button, 1 double-click, 2 Edit
    bool refused;
    size_t countAfter;
};

// The order of the checks differs by action. Add looks for a covering entry first and then for
// room, so a covered title stays silent even with 25 entries. Edit looks for room first and
// refuses the same title with the message.
TEST_F(ApprTest, TheTwentySixthEntryIsRefusedWithABeepAndAMessage) {
    const LimitRow rows[] = {
        {"the 25th still goes in", 24, "Fresh title", 0, false, 25},
        {"Add of a 26th", 25, "Fresh title", 0, true, 25},
        {"double-click of a 26th", 25, "Fresh title", 1, true, 25},
        {"a covered title with a full list: nothing, not even the message", 25, "Entry 07 - notes",
         0, false, 25},
        {"Edit with a full list, before its box opens", 25, "Fresh title", 2, true, 25},
        {"Edit with a full list, even for a covered title", 25, "Entry 07 - notes", 2, true, 25},
    };
    for (const LimitRow& r : rows) {
        SCOPED_TRACE(r.name);
        Restart();
        // With 25 entries "Entry 07" is among them and covers "Entry 07 - notes"; "Fresh title" is
        // covered by none.
        StoreList(Numbered(r.stored));
        AddWindow("Fresh title", RECT{0, 0, 50, 50});
        AddWindow("Entry 07 - notes", RECT{0, 0, 50, 50});
        StartProgram();
        std::string boxCaption, boxText;
        HWND boxOwner = nullptr;
        bool ownerEnabled = true;
        std::string afterBox;
        RunAppr([&] {
            ThenSelectItem(IDC_RUNNING, r.title, r.how == 1);
            if (r.how == 0) ThenClick(IDC_ADD);
            if (r.how == 2) ThenClick(IDC_EDIT);
            if (r.refused) {
                // Queued just for rows that expect the message box, because this step runs in
                // whatever dialog is open. Without a box the Return would go to the APPR dialog
                // itself.
                Step([&](HWND d) {
                    boxCaption = Text(d);
                    boxOwner = GetParent(d);
                    ownerEnabled = IsWindowEnabled(appr) != 0;
                    desk.Key(VK_RETURN);
                });
            }
            // Reads the title of the dialog that is open after the action. Had DANCHANGE or
            // another box opened, its title would appear here instead.
            Step([&](HWND d) { afterBox = Text(d); });
            ThenNoteExcluded();
            ThenClick(IDCANCEL);
        });
        EXPECT_EQ(excluded.size(), r.countAfter);
        // Nothing else opened: neither DANCHANGE nor a second box.
        EXPECT_EQ(afterBox, "対象外アプリの登録");
        if (!r.refused) {
            EXPECT_EQ(Count(sim::Event::MessageBox), 0u);
            EXPECT_EQ(Count(sim::Event::Beep), 0u);
            continue;
        }
        EXPECT_EQ(boxCaption, kFullCaption);
        EXPECT_EQ(boxOwner, appr);
        EXPECT_FALSE(ownerEnabled);
        std::vector<sim::Event> log;
        // Goes through the whole log and picks two kinds, which keeps their order relative to each
        // other. Asking for each kind separately would not show that the beep comes before the
        // box.
        for (const sim::Event& e : desk.Log())
            if (e.kind == sim::Event::Beep || e.kind == sim::Event::MessageBox) log.push_back(e);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].kind, sim::Event::Beep);
        EXPECT_EQ(log[0].a, uint32_t(MB_OK));
        EXPECT_EQ(log[1].kind, sim::Event::MessageBox);
        EXPECT_EQ(log[1].text, kFullText);
        EXPECT_EQ(log[1].caption, kFullCaption);
        EXPECT_EQ(log[1].a, uint32_t(MB_ICONHAND));
    }
}

// `after` is the excluded list when the edit box has closed again. A row without `inBox` expects
// the edit button to do nothing.
struct EditRow {
    const char* name;
    Strings stored;
    bool select;
    // What the user does inside DANCHANGE, whose field starts focused with
    // its text selected; it closes the box. Null: no box is expected.
    std::function<void()> inBox;
    Strings after;
};

TEST_F(ApprTest, EditAddsTheTextAsDanchangeGivesItBack) {
    const char* title = "Editor - file1.txt";
    // The field starts with all its text selected, so End comes first to drop the selection.
    // Otherwise the first Backspace would erase the whole title.
    auto shorten = [this](int by) {
        desk.Then([this, by] {
            desk.Key(VK_END);
            for (int i = 0; i < by; ++i) desk.Key(VK_BACK);
        });
    };
    // The active dialog is looked up when the step runs. DANCHANGE does not exist yet while the
    // steps are being queued.
    auto click = [this](int id) {
        desk.Then([this, id] { desk.ClickControl(desk.ActiveDialog(), id); });
    };
    auto key = [this](int vk) { desk.Then([this, vk] { desk.Key(vk); }); };
    const EditRow rows[] = {
        {"shortened, OK",
         {},
         true,
         [&] {
             // The 9 characters removed are "file1.txt", which leaves "Editor - " with its
             // trailing space; the space is kept in the list.
             shorten(9);
             click(IDOK);
         },
         {"Editor - "}},
        {"unchanged, Enter", {}, true, [&] { key(VK_RETURN); }, {"Editor - file1.txt"}},
        {"typed over the selection",
         {},
         true,
         [&] {
             // Typed without pressing End first, so the text replaces the selected title instead
             // of being added to it.
             desk.Then([this] { desk.Type("Edi"); });
             click(IDOK);
         },
         {"Edi"}},
        {"shortened, then Cancel",
         {},
         true,
         [&] {
             shorten(9);
             click(IDCANCEL);
         },
         {}},
        {"Escape", {}, true, [&] { key(VK_ESCAPE); }, {}},
        {"the close box",
         {},
         true,
         [&] { desk.Then([this] { desk.CloseBox(desk.ActiveDialog()); }); },
         {}},
        {"erased to nothing, OK",
         {},
         true,
         [&] {
             // "Editor - file1.txt" has 18 characters, so this empties the field. OK then adds
             // nothing, not even an empty entry, which would cover every later title.
             shorten(18);
             click(IDOK);
         },
         {}},
        {"the edited text is covered",
         {"Edit"},
         true,
         [&] {
             // What remains, "Editor - ", begins with the stored "Edit" and is not added.
             shorten(9);
             click(IDOK);
         },
         {"Edit"}},
        {"an edited text that covers an entry still goes in",
         {"Editor - file1"},
         true,
         [&] {
             // Covering is checked in one direction: the new "Editor - " would cover the stored
             // "Editor - file1", but not the other way round, so both stay in the list.
             shorten(9);
             click(IDOK);
         },
         {"Editor - file1", "Editor - "}},
        {"nothing selected: no box", {}, false, nullptr, {}},
    };
    for (const EditRow& r : rows) {
        SCOPED_TRACE(r.name);
        Restart();
        StoreList(r.stored);
        AddWindow(title, RECT{0, 0, 50, 50});
        StartProgram();
        std::string boxCaption, boxField;
        HWND boxOwner = nullptr;
        bool ownerEnabled = true, fieldFocused = false;
        RunAppr([&] {
            if (r.select) ThenSelectItem(IDC_RUNNING, title);
            ThenClick(IDC_EDIT);
            if (r.inBox) {
                // Looks at the box before the row's own keys and clicks change its text or close
                // it.
                Step([&](HWND d) {
                    boxCaption = Text(d);
                    boxOwner = GetParent(d);
                    ownerEnabled = IsWindowEnabled(appr) != 0;
                    boxField = Text(GetDlgItem(d, IDC_PATTERN));
                    fieldFocused = GetFocus() == GetDlgItem(d, IDC_PATTERN);
                });
                r.inBox();
            }
            // Makes sure the APPR dialog is back in front before its list is read, whichever way
            // the box was closed, or if it never opened.
            ThenExpectDialog("対象外アプリの登録");
            ThenNoteExcluded();
            ThenClick(IDCANCEL);
        });
        EXPECT_EQ(excluded, r.after);
        if (!r.inBox) continue;
        EXPECT_EQ(boxCaption, "加工");
        EXPECT_EQ(boxOwner, appr);
        EXPECT_FALSE(ownerEnabled);
        EXPECT_EQ(boxField, title);
        EXPECT_TRUE(fieldFocused);
    }
}

TEST_F(ApprTest, OkStoresAll25ValuesAndReplacesTheListInMemory) {
    struct Row {
        const char* name;
        Strings stored;
        std::function<void()> change;
        Strings after;
    };
    // 24 numbered entries and the one added in the last row make exactly 25, so every slot is
    // used.
    Strings full = Numbered(24);
    full.push_back("Target window");
    const Row rows[] = {
        {"a fresh store, nothing changed", {}, [] {}, {}},
        {"every entry deleted",
         {"One", "Two", "Three"},
         [&] {
             // Selects again before each deletion, because deleting an entry leaves nothing
             // selected.
             for (const char* entry : {"One", "Two", "Three"}) {
                 ThenSelectItem(IDC_EXCLUDED, entry);
                 ThenClick(IDC_DELETE);
             }
         },
         {}},
        {"one added, one deleted",
         {"One", "Two"},
         [&] {
             ThenSelectItem(IDC_EXCLUDED, "One");
             ThenClick(IDC_DELETE);
             ThenSelectItem(IDC_RUNNING, "Target window");
             ThenClick(IDC_ADD);
         },
         {"Two", "Target window"}},
        {"a full list", Numbered(24),
         [&] {
             ThenSelectItem(IDC_RUNNING, "Target window");
             ThenClick(IDC_ADD);
         },
         full},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Restart();
        StoreList(r.stored);
        AddWindow("Target window", RECT{0, 0, 50, 50});
        StartProgram();
        RunAppr([&] {
            r.change();
            ThenClick(IDOK);
        });
        // Built with all 25 names and compared as a whole, so a slot that was not written fails as
        // surely as a wrong value. With "Two" and "Target window" left, ApprA and ApprB hold them
        // and ApprC to ApprY hold the empty text.
        KeyValues expected;
        for (size_t i = 0; i < 25; ++i)
            expected[SlotName(i)] = ListText(i < r.after.size() ? r.after[i] : "");
        EXPECT_EQ(All(kApprKey), expected);
        EXPECT_EQ(apprList.count, LONG(r.after.size()));
        // Goes past `count` on purpose: the unused slots must be empty as well, with no text left
        // from entries that were deleted.
        for (size_t i = 0; i < 25; ++i) {
            SCOPED_TRACE(i);
            std::string want = i < r.after.size() ? r.after[i] : "";
            EXPECT_EQ(std::string(apprList.slots[i].text), want);
            // `len` counts the bytes of the text without its terminating zero.
            EXPECT_EQ(apprList.slots[i].len, LONG(want.size()));
        }
    }
}

TEST_F(ApprTest, TheNextFocusChangeAlreadyUsesTheSavedList) {
    // The two windows lie one above the other without touching: the cursor at (700, 200) is inside
    // this one, at (700, 500) inside the other.
    HWND target = AddWindow("Target window", RECT{600, 100, 900, 300});
    HWND other = AddWindow("Other window", RECT{600, 400, 900, 600});
    StartProgram();
    desk.SetForeground(hwndMain);
    RunAppr([&] {
        ThenSelectItem(IDC_RUNNING, "Target window");
        ThenClick(IDC_ADD);
        ThenClick(IDOK);
    });
    // Drops what the dialogs logged, so that the foreground events read below come from the cursor
    // moves alone.
    desk.ClearLog();
    desk.SetCursor(700, 200);
    // Lets one timer period pass at each position. Without it the program would get no chance to
    // react to the first window before the cursor leaves it.
    desk.Advance(cfg.timer);
    desk.SetCursor(700, 500);
    desk.Advance(cfg.timer);
    std::vector<HWND> brought;
    for (const sim::Event& e : desk.Log(sim::Event::Foreground)) brought.push_back(e.hwnd);
    // The excluded window is not brought forward, though the cursor rested on it just as long. The
    // other one shows that the program was reacting at all.
    EXPECT_EQ(brought, std::vector<HWND>{other});
    (void)target;
}

TEST_F(ApprTest, AltKOnlyMovesTheFocusBetweenOkAndEditWhichShareIt) {
    // "O&k" and the edit button share K: the key takes the focus to the next
    // of them and presses neither, so nothing is stored and DANCHANGE,
    // which a press of the edit button would open, stays shut.
    AddWindow("Gamma", RECT{0, 0, 50, 50});
    StartProgram();
    std::vector<int> focused;
    std::vector<std::string> captions;
    // Runs at the start of each step, before that step's key, so each entry shows the result of
    // the key in the step before.
    auto note = [&](HWND d) {
        focused.push_back(GetDlgCtrlID(GetFocus()));
        captions.push_back(Text(d));
    };
    RunAppr([&] {
        ThenSelectItem(IDC_RUNNING, "Gamma");
        Step([&](HWND d) {
            note(d);
            desk.AltKey('K');
        });
        Step([&](HWND d) {
            note(d);
            desk.AltKey('K');
        });
        Step([&](HWND d) {
            note(d);
            desk.Type("k");  // without Alt, where the focus takes no characters
        });
        Step([&](HWND d) {
            note(d);
            desk.Key(VK_ESCAPE);
        });
    });
    // From the list Alt+K goes to the edit button, from there to OK. The plain "k" then goes from
    // OK back to the edit button, since a button takes no characters and the letter works as it
    // does with Alt.
    EXPECT_EQ(focused, (std::vector<int>{IDC_RUNNING, IDC_EDIT, IDOK, IDC_EDIT}));
    for (const std::string& c : captions) EXPECT_EQ(c, "対象外アプリの登録");
    EXPECT_TRUE(All(kApprKey).empty());
}

TEST_F(ApprTest, CancelAfterChangesLeavesTheListAndTheStoreAlone) {
    const CancelWay ways[] = {
        {"its button", [](sim::Desktop& d, HWND dlg) { d.ClickControl(dlg, IDCANCEL); }},
        {"Escape", [](sim::Desktop& d, HWND) { d.Key(VK_ESCAPE); }},
        {"the close box", [](sim::Desktop& d, HWND dlg) { d.CloseBox(dlg); }},
    };
    for (const CancelWay& way : ways) {
        SCOPED_TRACE(way.name);
        Restart();
        Strings stored = {"Alpha", "Beta"};
        // Fills all 25 values, as a saved store has them, so a Cancel that wrote anything
        // different would show in the comparison.
        for (size_t i = 0; i < 25; ++i)
            Put(kApprKey, SlotName(i).c_str(), ListText(i < 2 ? stored[i] : ""));
        AddWindow("Gamma", RECT{0, 0, 50, 50});
        StartProgram();
        // A full copy taken after the start, when the program has loaded the list, and compared
        // byte for byte below. Changes in slots beyond `count` are noticed too.
        ApprList before = apprList;
        KeyValues storedBefore = All(kApprKey);
        RunAppr([&] {
            ThenSelectItem(IDC_EXCLUDED, "Alpha");
            ThenClick(IDC_DELETE);
            ThenSelectItem(IDC_RUNNING, "Gamma");
            ThenClick(IDC_ADD);
            ThenNoteExcluded();
            Step([&](HWND d) { way.cancel(desk, d); });
        });
        // Shows that the dialog's own list really had changed before it was cancelled; otherwise
        // the two checks below would prove nothing.
        EXPECT_EQ(excluded, (Strings{"Beta", "Gamma"}));
        EXPECT_EQ(std::memcmp(&before, &apprList, sizeof apprList), 0);
        EXPECT_EQ(All(kApprKey), storedBefore);
    }
}

TEST_F(ApprTest, EachOpeningStartsFromTheSavedList) {
    AddWindow("Gamma", RECT{0, 0, 50, 50});
    StartProgram();
    Strings second, third;
    // Queued by hand instead of through RunAppr, because the dialog is opened three times within
    // one run of the launcher.
    ThenOpenAppr();
    ThenSelectItem(IDC_RUNNING, "Gamma");
    ThenClick(IDC_ADD);
    ThenClick(IDOK);
    ThenOpenAppr();
    Step([&](HWND d) { second = Items(d, IDC_EXCLUDED); });
    // This deletion is cancelled, so the third opening must show "Gamma" again. A dialog that kept
    // its old contents would come up empty.
    ThenSelectItem(IDC_EXCLUDED, "Gamma");
    ThenClick(IDC_DELETE);
    ThenClick(IDCANCEL);
    ThenOpenAppr();
    Step([&](HWND d) {
        third = Items(d, IDC_EXCLUDED);
        desk.Key(VK_ESCAPE);
    });
    ThenCloseLauncher();
    RunLauncher();
    EXPECT_EQ(second, Strings{"Gamma"});
    EXPECT_EQ(third, Strings{"Gamma"});
}

// While another process holds the store, OK says the list was not stored
// and stays open with it; the list works already, and OK once the store is
// free stores all 25 values.
TEST_F(ApprTest, OkThatCannotStoreSaysSoAndStaysOpenForAnotherOk) {
    StoreList({"Editor"});
    AddWindow("Terminal", RECT{0, 0, 50, 50});
    StartProgram();
    zp::reg::CloseStore();
    BusyTimeout shortWait(50);
    HeldWrite other(zp::reg::DatabasePath());
    std::string afterBox;
    Strings memoryAfterFirstOk;
    desk.ClearLog();
    RunAppr([&] {
        ThenSelectItem(101, "Terminal", true);
        ThenClick(IDOK);
        // Runs in the message box that reports the failure, while the store is still held. The
        // list in memory already has "Terminal" at this point.
        Step([&](HWND d) {
            EXPECT_EQ(GetParent(d), appr);
            memoryAfterFirstOk = MemoryList();
            desk.Key(VK_RETURN);
        });
        Step([&](HWND d) {
            afterBox = Text(d);
            // Released after the failed OK and before the second one. Any earlier and the first OK
            // would succeed without a message.
            other.Release();
        });
        // The entries must still be in the open dialog after the failure, for the second OK to
        // store them.
        ThenNoteExcluded();
        ThenClick(IDOK);
    });
    std::vector<sim::Event> boxes = desk.Log(sim::Event::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "対象外アプリの登録");
    EXPECT_NE(boxes[0].text.find("保存できませんでした"), std::string::npos);
    EXPECT_EQ(afterBox, "対象外アプリの登録") << "the dialog closed after the failed OK";
    EXPECT_EQ(excluded, (Strings{"Editor", "Terminal"}));
    EXPECT_EQ(memoryAfterFirstOk, (Strings{"Editor", "Terminal"}));

    zp::reg::CloseStore();
    KeyValues stored = All(kApprKey);
    // Two entries still mean 25 stored values. ApprB holds the added one and ApprC, the first
    // unused slot, is empty.
    EXPECT_EQ(stored.size(), 25u);
    EXPECT_EQ(stored["ApprB"], ListText("Terminal"));
    EXPECT_EQ(stored["ApprC"], ListText(""));
}

}  // namespace
}  // namespace dialogs_test
