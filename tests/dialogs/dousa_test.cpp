// The operating-environment dialog, opened from the launcher and worked by
// clicks, typing and keys; each result is checked in memory and in the
// registry database.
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

const char kDefaultTaskM[] = "アプリケーションの切り替え";

class DousaTest : public DialogTest {
  protected:
    // Opens DOUSA from the launcher, runs `script` inside it (which must
    // close it), then closes the launcher.
    void RunDousa(const std::function<void()>& script) {
        // These calls and the script only queue steps; RunLauncher plays them and returns once the
        // launcher is closed. Locals that a test's steps capture by reference are therefore filled
        // in, and still alive, when RunDousa returns.
        ThenOpenDousa();
        script();
        ThenCloseLauncher();
        RunLauncher();
    }
    // Takes in what was logged before the dialog opened as well, so a test whose program start may
    // send commands clears the log first.
    std::vector<std::string> MciCommands() {
        std::vector<std::string> out;
        for (const sim::Event& e : desk.Log(sim::Event::Mci)) out.push_back(e.text);
        return out;
    }
};

// Runs once without and once with a taskbar, because OK leaves the three taskbar values out of the
// store when there is none: 13 values against 16. The maps are compared whole, so a value too
// many, such as beep, fails just as a missing one does.
TEST_F(DousaTest, OkOnAFreshStoreWritesEveryValueInItsEncoding) {
    for (bool taskbar : {false, true}) {
        SCOPED_TRACE(taskbar ? "with a taskbar" : "without a taskbar");
        Restart();
        if (taskbar) AddTaskbar();
        StartProgram();
        // Taken after StartProgram, so it holds the loaded defaults that OK has to hand back byte
        // for byte.
        CfgRecord before = cfg;
        RunDousa([&] { ThenClick(IDOK); });

        // Three encodings meet here: flags are REG_SZ with the NUL, texts are REG_SZ without it,
        // and numbers are four-byte REG_DWORD values.
        KeyValues expected = {
            {"waveflag", Flag(false)},  {"MDIActivate", Flag(false)},
            {"MouseRun", Flag(false)},  {"chienflag", Flag(false)},
            {"wave", PlainText("")},    {"TaskM", PlainText(kDefaultTaskM)},
            {"timer", Number(400)},     {"chientime", Number(0)},
            {"EsSize", Number(10)},     {"IconMode", Number(1)},
            {"MDIIconMode", Number(1)}, {"StopMode", Number(1)},
            {"MouseRunPos", Number(1)},
        };
        if (taskbar) {
            expected["taskbarflag"] = Flag(false);
            expected["startbuttonflag"] = Flag(false);
            expected["programmenuflag"] = Flag(false);
        }
        EXPECT_EQ(All(kCfgKey), expected);
        // Thirteen characters at two bytes each and no NUL; in UTF-8 the same text would take 39
        // bytes.
        EXPECT_EQ(Get(kCfgKey, "TaskM")->data.size(), 26u);
        EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0)
            << "OK without changes changed the record";
    }
}

// One control changed by the user, and where its value must land.
struct FieldRow {
    const char* name;
    const LONG* field;
    LONG value;
    const char* stored;
    Stored bytes;
};

TEST_F(DousaTest, EveryControlReachesItsFieldAndItsValue) {
    StartProgram();
    // Set after the start, to a value other than the 2 expected at the end, so the last check
    // shows that the dialog run assigned it.
    lastCaps = 1;
    // Both start false, so the test also fails if the step that sets them never runs.
    bool stopGroupExclusive = false, iconGroupUntouched = false;
    RunDousa([&] {
        // IDC_MDIICONMODE3 is clicked after IDC_ICONMODE4, so a look at both afterwards shows
        // whether the two radio groups are kept apart.
        for (int id : {IDC_WAVEFLAG, IDC_MDIACTIVATE, IDC_MOUSERUN, IDC_CHIENFLAG, IDC_STOPMODE2,
                       IDC_ICONMODE4, IDC_MDIICONMODE3, IDC_RUNTOPLEFT})
            ThenClick(id);
        Step([&](HWND d) {
            stopGroupExclusive = !Checked(d, IDC_STOPMODE1) && Checked(d, IDC_STOPMODE2) &&
                                 !Checked(d, IDC_STOPMODE3);
            iconGroupUntouched = Checked(d, IDC_ICONMODE4) && !Checked(d, IDC_ICONMODE1) &&
                                 Checked(d, IDC_MDIICONMODE3) && !Checked(d, IDC_MDIICONMODE1);
        });
        ThenReplaceText(IDC_WAVE, "/tmp/sounds/ding.wav");
        ThenReplaceText(IDC_TASKM, "タスク一覧");
        ThenReplaceText(IDC_TIMER, "250");
        ThenReplaceText(IDC_ESSIZE, "5");
        ThenReplaceText(IDC_CHIENTIME, "1500");
        // Enter in an edit field presses the default button, OK.
        ThenKey(VK_RETURN);
    });
    EXPECT_TRUE(stopGroupExclusive);
    EXPECT_TRUE(iconGroupUntouched);

    // Every value here differs from the one a fresh start gives, such as 250 against 400 for the
    // timer or 2 against 1 for StopMode, so a control that never reached its field cannot pass.
    const FieldRow rows[] = {
        {"IDC_WAVEFLAG", &cfg.waveflag, 1, "waveflag", Flag(true)},
        {"IDC_MDIACTIVATE", &cfg.MDIActivate, 1, "MDIActivate", Flag(true)},
        {"IDC_MOUSERUN", &cfg.MouseRun, 1, "MouseRun", Flag(true)},
        {"IDC_CHIENFLAG", &cfg.chienflag, 1, "chienflag", Flag(true)},
        {"IDC_STOPMODE2", &cfg.StopMode, 2, "StopMode", Number(2)},
        {"IDC_ICONMODE4", &cfg.IconMode, 4, "IconMode", Number(4)},
        {"IDC_MDIICONMODE3", &cfg.MDIIconMode, 3, "MDIIconMode", Number(3)},
        {"IDC_RUNTOPLEFT", &cfg.MouseRunPos, 2, "MouseRunPos", Number(2)},
        {"IDC_TIMER", &cfg.timer, 250, "timer", Number(250)},
        {"IDC_ESSIZE", &cfg.EsSize, 5, "EsSize", Number(5)},
        {"IDC_CHIENTIME", &cfg.chientime, 1500, "chientime", Number(1500)},
    };
    for (const FieldRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(*r.field, r.value);
        EXPECT_EQ(Get(kCfgKey, r.stored), r.bytes);
    }
    EXPECT_STREQ(cfg.wave, "/tmp/sounds/ding.wav");
    EXPECT_EQ(Get(kCfgKey, "wave"), PlainText("/tmp/sounds/ding.wav"));
    EXPECT_STREQ(cfg.TaskM, "タスク一覧");
    EXPECT_EQ(Get(kCfgKey, "TaskM"), PlainText("タスク一覧"));
    // The sound box sets waveflag; the separate beep flag keeps its 0 and is not written to the
    // store at all.
    EXPECT_EQ(cfg.beep, 0);
    EXPECT_FALSE(Get(kCfgKey, "beep").has_value());
    EXPECT_EQ(lastCaps, 2);
    // The sound is reopened on the new path.
    EXPECT_EQ(MciCommands(),
              (std::vector<std::string>{"close wa", "open /tmp/sounds/ding.wav alias wa"}));
}

struct IntervalRow {
    const char* name;
    LONG stored;        // 0: nothing stored, the first-run 400
    const char* typed;  // null: left as filled
    LONG timer;
};

// Pins how the text becomes a number: take seven characters, skip leading blanks, accept a sign,
// stop at the first character that is no digit, then raise a result below 100 to 100. So " 250ms"
// gives 250, while "abc" and "-300" both end at 100.
TEST_F(DousaTest, IntervalFromTheFirstSevenCharactersAtLeast100) {
    const IntervalRow rows[] = {
        {"50 is raised", 0, "50", 100},
        {"empty", 0, "", 100},
        {"no digits", 0, "abc", 100},
        {"leading blank and a unit", 0, " 250ms", 250},
        {"a plus sign", 0, "+700", 700},
        {"negative", 0, "-300", 100},
        {"unchanged", 0, "400", 400},
        // Typing stops at the field's width: six cells fit.
        {"eight digits typed", 0, "12345678", 123456},
        {"eight digits held: the first seven count", 12345678, nullptr, 1234567},
        {"seven digits held", 9999999, nullptr, 9999999},
    };
    for (const IntervalRow& r : rows) {
        SCOPED_TRACE(r.name);
        Restart();
        if (r.stored) Put(kCfgKey, "timer", Number(r.stored));
        StartProgram();
        LONG start = cfg.timer;
        desk.Advance(150);  // so that a restart is told apart from the first start
        // With 150 ms gone, an interval of 400 has 250 ms left to run; a restart would push the
        // due time out to a full 400 again and so be noticed.
        uint64_t dueBefore = PollTimer()->due;
        uint64_t okAt = 0;
        RunDousa([&] {
            // Typing cannot get a seventh digit into this field, so the rows about the
            // seven-character cut leave it as the program filled it.
            if (r.typed) ThenReplaceText(IDC_TIMER, r.typed);
            Step([&](HWND d) {
                // Read right before the click, because the new period counts from OK and not from
                // the opening of the dialog: "50" must give a tick at okAt + 100.
                okAt = desk.Now();
                desk.ClickControl(d, IDOK);
            });
        });
        EXPECT_EQ(cfg.timer, r.timer);
        EXPECT_EQ(Get(kCfgKey, "timer"), Number(r.timer));
        const zp::Core::Timer* t = PollTimer();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->interval, UINT(r.timer));
        // Typing 400 over 400 is no change, so the running timer must keep its due time; a
        // different interval has to begin a new period.
        if (r.timer == start)
            EXPECT_EQ(t->due, dueBefore) << "the timer was restarted though its interval stayed";
        else
            EXPECT_EQ(t->due, okAt + uint64_t(r.timer))
                << "the next tick must come one new interval after OK";
    }
}

struct NumberRow {
    const char* name;
    int id;
    const char* typed;
    // Points into cfg, so the table is built once and still reads the value that each pass leaves
    // there.
    const LONG* field;
    const char* stored;
    LONG value;
};

// These fields are read like the interval but have 0 as their floor: "-20" gives 0 and " +35"
// gives 35. The delay field scrolls and takes all nine digits typed, of which the first seven
// count, giving 1234567.
TEST_F(DousaTest, MarginAndDelayAreClampedAtZero) {
    const NumberRow rows[] = {
        {"margin -20", IDC_ESSIZE, "-20", &cfg.EsSize, "EsSize", 0},
        {"delay -20", IDC_CHIENTIME, "-20", &cfg.chientime, "chientime", 0},
        {"margin with blanks and a sign", IDC_ESSIZE, " +35", &cfg.EsSize, "EsSize", 35},
        {"delay without digits", IDC_CHIENTIME, "ms", &cfg.chientime, "chientime", 0},
        {"delay, scrolling field takes all", IDC_CHIENTIME, "123456789", &cfg.chientime,
         "chientime", 1234567},
    };
    for (const NumberRow& r : rows) {
        SCOPED_TRACE(r.name);
        Restart();
        StartProgram();
        RunDousa([&] {
            ThenReplaceText(r.id, r.typed);
            ThenClick(IDOK);
        });
        EXPECT_EQ(*r.field, r.value);
        EXPECT_EQ(Get(kCfgKey, r.stored), Number(r.value));
    }
}

// The store says True for all three, yet the record loads them as 0 when there is no taskbar. OK
// has to skip these values: writing the record's 0 would turn the stored True into False.
TEST_F(DousaTest, WithoutATaskbarItsThreeBoxesAreGreyedAndTheirValuesKept) {
    Put(kCfgKey, "taskbarflag", Flag(true));
    Put(kCfgKey, "startbuttonflag", Flag(true));
    Put(kCfgKey, "programmenuflag", Flag(true));
    StartProgram();
    ASSERT_EQ(cfg.taskbarflag, 0);
    // Each flag starts at the value that fails its check, so a step that was never taken shows up.
    bool greyed = false, restEnabled = false, checkedAfterClicks = true;
    RunDousa([&] {
        Step([&](HWND d) {
            greyed = !Enabled(d, IDC_TASKBARFLAG) && !Enabled(d, IDC_STARTBUTTON) &&
                     !Enabled(d, IDC_PROGRAMMENU);
            // The other side of the rule: the icon and MDI groups, their labels included, must
            // stay usable. One greyed control turns the result false for good.
            restEnabled = true;
            for (int id :
                 {IDC_ICONGROUP, IDC_ICONMODE1, IDC_ICONMODE2, IDC_ICONMODE3, IDC_ICONMODE4,
                  IDC_TASKM, IDC_TASKMLABEL, IDC_MDIICONGROUP, IDC_MDIICONMODE1, IDC_MDIICONMODE4})
                restEnabled = restEnabled && Enabled(d, id);
        });
        // Clicks on greyed boxes do nothing.
        ThenClick(IDC_TASKBARFLAG);
        ThenClick(IDC_STARTBUTTON);
        // The boxes are read before OK in the same step, as the dialog is gone afterwards.
        Step([&](HWND d) {
            checkedAfterClicks = Checked(d, IDC_TASKBARFLAG) || Checked(d, IDC_STARTBUTTON);
            desk.ClickControl(d, IDOK);
        });
    });
    EXPECT_TRUE(greyed);
    EXPECT_TRUE(restEnabled);
    EXPECT_FALSE(checkedAfterClicks);
    EXPECT_EQ(cfg.taskbarflag, 0);
    EXPECT_EQ(cfg.startbuttonflag, 0);
    EXPECT_EQ(cfg.programmenuflag, 0);
    for (const char* name : {"taskbarflag", "startbuttonflag", "programmenuflag"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Get(kCfgKey, name), Flag(true));
    }
}

struct StartButtonRow {
    const char* name;
    std::vector<int> clicks;  // after the check of the initial state
    bool programMenu;         // saved
};

// In the third row the start button goes on and enables the programs box, the next click unchecks
// it, the start button goes off and greys it again, and OK saves false. In the first two rows the
// box is never unchecked, so its True is saved although it ends up greyed.
TEST_F(DousaTest, WithATaskbarTheIconGroupIsGreyedYetSavedAndTheStartButtonGovernsTheProgramsMenu) {
    const StartButtonRow rows[] = {
        {"IDC_PROGRAMMENU untouched while greyed", {}, true},
        {"IDC_STARTBUTTON on and off again", {IDC_STARTBUTTON, IDC_STARTBUTTON}, true},
        {"IDC_PROGRAMMENU unchecked while enabled, then greyed again",
         {IDC_STARTBUTTON, IDC_PROGRAMMENU, IDC_STARTBUTTON},
         false},
    };
    for (const StartButtonRow& r : rows) {
        SCOPED_TRACE(r.name);
        Restart();
        // 3 differs from the default 1, so a greyed group that was saved by falling back to its
        // default would be noticed.
        Put(kCfgKey, "IconMode", Number(3));
        Put(kCfgKey, "TaskM", PlainText("Task List"));
        Put(kCfgKey, "taskbarflag", Flag(true));
        Put(kCfgKey, "startbuttonflag", Flag(false));
        Put(kCfgKey, "programmenuflag", Flag(true));
        AddTaskbar();
        StartProgram();
        bool iconGroupGreyed = false, mdiGroupEnabled = false, startProgramMenu = true;
        std::vector<bool> programMenuEnabled;
        RunDousa([&] {
            Step([&](HWND d) {
                iconGroupGreyed = true;
                for (int id : {IDC_ICONGROUP, IDC_ICONMODE1, IDC_ICONMODE2, IDC_ICONMODE3,
                               IDC_ICONMODE4, IDC_TASKM, IDC_TASKMLABEL})
                    iconGroupGreyed = iconGroupGreyed && !Enabled(d, id);
                mdiGroupEnabled = Enabled(d, IDC_MDIICONGROUP) && Enabled(d, IDC_MDIICONMODE1) &&
                                  Enabled(d, IDC_MDIICONMODE4) && Enabled(d, IDC_TASKBARFLAG) &&
                                  Enabled(d, IDC_STARTBUTTON);
                // Expected to be false, because startbuttonflag was stored as off and the programs
                // box follows the start button from the moment the dialog opens.
                startProgramMenu = Enabled(d, IDC_PROGRAMMENU);
                EXPECT_TRUE(Checked(d, IDC_ICONMODE3));
                EXPECT_TRUE(Checked(d, IDC_PROGRAMMENU));
            });
            // Greyed controls take neither clicks nor typing.
            ThenClick(IDC_ICONMODE2);
            ThenClick(IDC_TASKM);
            // The x goes wherever the focus is: had the click on the greyed text field moved the
            // focus there, TaskM would no longer equal "Task List" below.
            Step([&](HWND d) {
                desk.Type("x");
                EXPECT_TRUE(Checked(d, IDC_ICONMODE3));
                EXPECT_FALSE(Checked(d, IDC_ICONMODE2));
            });
            // This loop runs while the script is being queued, so the state after a click is read
            // by a step of its own, queued right behind that click.
            for (int id : r.clicks) {
                ThenClick(id);
                if (id == IDC_STARTBUTTON)
                    Step(
                        [&](HWND d) { programMenuEnabled.push_back(Enabled(d, IDC_PROGRAMMENU)); });
            }
            ThenClick(IDOK);
        });
        EXPECT_TRUE(iconGroupGreyed);
        EXPECT_TRUE(mdiGroupEnabled);
        EXPECT_FALSE(startProgramMenu);
        // Holds one entry per click on the start button, not per click in the row. The button
        // starts off, so entry 0 follows a switch to on and the programs box must be enabled;
        // entry 1 follows a switch to off and it must be greyed.
        for (size_t i = 0; i < programMenuEnabled.size(); ++i)
            EXPECT_EQ(programMenuEnabled[i], i % 2 == 0) << "click " << i;
        // Unlike the taskbar boxes on a desktop without a taskbar, the greyed icon group still
        // goes through the record and must come out with its loaded values.
        EXPECT_EQ(cfg.IconMode, 3);
        EXPECT_EQ(Get(kCfgKey, "IconMode"), Number(3));
        EXPECT_STREQ(cfg.TaskM, "Task List");
        EXPECT_EQ(Get(kCfgKey, "TaskM"), PlainText("Task List"));
        EXPECT_EQ(cfg.startbuttonflag, 0);
        EXPECT_EQ(Get(kCfgKey, "startbuttonflag"), Flag(false));
        EXPECT_EQ(cfg.programmenuflag, r.programMenu ? 1 : 0);
        EXPECT_EQ(Get(kCfgKey, "programmenuflag"), Flag(r.programMenu));
        EXPECT_EQ(cfg.taskbarflag, 1);
        EXPECT_EQ(Get(kCfgKey, "taskbarflag"), Flag(true));
    }
}

// Each stored mode lies outside its group: IconMode 7 and MDIIconMode 0 of 1 to 4, StopMode 9 of 1
// to 3, MouseRunPos 3 of 1 to 2. With no button checked, OK has no choice to read and must keep
// the number instead of falling back to a default.
TEST_F(DousaTest, ModesOutsideTheirGroupsCheckNothingAndAreWrittenBack) {
    Put(kCfgKey, "IconMode", Number(7));
    Put(kCfgKey, "MDIIconMode", Number(0));
    Put(kCfgKey, "StopMode", Number(9));
    Put(kCfgKey, "MouseRunPos", Number(3));
    StartProgram();
    bool noneChecked = false;
    RunDousa([&] {
        Step([&](HWND d) {
            noneChecked = true;
            for (int id :
                 {IDC_ICONMODE1, IDC_ICONMODE2, IDC_ICONMODE3, IDC_ICONMODE4, IDC_MDIICONMODE1,
                  IDC_MDIICONMODE2, IDC_MDIICONMODE3, IDC_MDIICONMODE4, IDC_STOPMODE1,
                  IDC_STOPMODE2, IDC_STOPMODE3, IDC_RUNCENTRE, IDC_RUNTOPLEFT})
                noneChecked = noneChecked && !Checked(d, id);
            desk.ClickControl(d, IDOK);
        });
    });
    EXPECT_TRUE(noneChecked);
    EXPECT_EQ(cfg.IconMode, 7);
    EXPECT_EQ(cfg.MDIIconMode, 0);
    EXPECT_EQ(cfg.StopMode, 9);
    EXPECT_EQ(cfg.MouseRunPos, 3);
    EXPECT_EQ(Get(kCfgKey, "IconMode"), Number(7));
    EXPECT_EQ(Get(kCfgKey, "MDIIconMode"), Number(0));
    EXPECT_EQ(Get(kCfgKey, "StopMode"), Number(9));
    EXPECT_EQ(Get(kCfgKey, "MouseRunPos"), Number(3));
}

// The box shows checked when beep is set even though waveflag is 0, and OK puts the box's state
// into waveflag: 1 if left checked, 0 if unchecked. In both passes beep keeps its 1 in the record
// and its True in the store.
TEST_F(DousaTest, BeepFromAnOlderLayoutShowsAsTheSoundBoxAndStaysUntilTheNextStart) {
    for (bool uncheck : {true, false}) {
        SCOPED_TRACE(uncheck ? "unchecked before OK" : "left checked");
        Restart();
        Put(kCfgKey, "beep", Flag(true));
        StartProgram();
        ASSERT_EQ(cfg.beep, 1);
        ASSERT_EQ(cfg.waveflag, 0);
        bool shown = false;
        RunDousa([&] {
            Step([&](HWND d) { shown = Checked(d, IDC_WAVEFLAG); });
            if (uncheck) ThenClick(IDC_WAVEFLAG);
            ThenClick(IDOK);
        });
        EXPECT_TRUE(shown);
        EXPECT_EQ(cfg.waveflag, uncheck ? 0 : 1);
        EXPECT_EQ(Get(kCfgKey, "waveflag"), Flag(!uncheck));
        EXPECT_EQ(cfg.beep, 1);
        EXPECT_EQ(Get(kCfgKey, "beep"), Flag(true));
    }
}

TEST_F(DousaTest, AWavePathLongerThan143IsStoredAsItsFirst143) {
    StartProgram();
    // One slash, 139 letters and four characters of extension make 144, one more than is kept, so
    // the stored path ends in ".wa".
    std::string path = "/" + std::string(139, 'w') + ".wav";
    ASSERT_EQ(path.size(), 144u);
    RunDousa([&] {
        ThenClick(IDC_WAVEFLAG);
        ThenReplaceText(IDC_WAVE, path);
        ThenClick(IDOK);
    });
    std::string kept = path.substr(0, 143);
    EXPECT_EQ(std::string(cfg.wave), kept);
    EXPECT_EQ(Get(kCfgKey, "wave"), PlainText(kept));
    // The sound is opened with the shortened path too, so the device and the store agree.
    EXPECT_EQ(MciCommands(), (std::vector<std::string>{"close wa", "open " + kept + " alias wa"}));
}

TEST_F(DousaTest, CancelAfterChangesLeavesRecordStoreAndTimerAlone) {
    const CancelWay ways[] = {
        {"its button", [](sim::Desktop& d, HWND dlg) { d.ClickControl(dlg, IDCANCEL); }},
        {"its access key", [](sim::Desktop& d, HWND) { d.AltKey('C'); }},
        {"Escape", [](sim::Desktop& d, HWND) { d.Key(VK_ESCAPE); }},
        {"the close box", [](sim::Desktop& d, HWND dlg) { d.CloseBox(dlg); }},
    };
    for (const CancelWay& way : ways) {
        SCOPED_TRACE(way.name);
        Restart();
        Put(kCfgKey, "timer", Number(300));
        Put(kCfgKey, "wave", PlainText("/tmp/a.wav"));
        Put(kCfgKey, "waveflag", Flag(true));
        StartProgram();
        lastCaps = 0;
        CfgRecord before = cfg;
        // Taken after the start, so anything the program writes while starting is not counted as a
        // change made by the dialog.
        KeyValues storedBefore = All(kCfgKey);
        uint64_t dueBefore = PollTimer()->due;
        // The stored sound may already have been opened at the start; clearing the log leaves the
        // dialog's own commands for the empty check below.
        desk.ClearLog();
        RunDousa([&] {
            // waveflag is stored as True here, so its click turns it off; the other clicks move
            // their controls away from the defaults. Without real changes a Cancel that saved
            // would go unnoticed.
            for (int id : {IDC_WAVEFLAG, IDC_MDIACTIVATE, IDC_MOUSERUN, IDC_CHIENFLAG,
                           IDC_STOPMODE3, IDC_ICONMODE2, IDC_MDIICONMODE4, IDC_RUNTOPLEFT})
                ThenClick(id);
            ThenReplaceText(IDC_TIMER, "900");
            ThenReplaceText(IDC_WAVE, "/tmp/b.wav");
            ThenReplaceText(IDC_ESSIZE, "33");
            Step([&](HWND d) { way.cancel(desk, d); });
        });
        EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0);
        EXPECT_EQ(All(kCfgKey), storedBefore);
        EXPECT_EQ(PollTimer()->due, dueBefore);
        EXPECT_EQ(PollTimer()->interval, 300u);
        EXPECT_EQ(lastCaps, 0);
        EXPECT_TRUE(MciCommands().empty());
    }
}

// While another process holds the store (an import), OK cannot store the
// values: the dialog says so and stays open with them, they work already,
// and OK once the store is free stores them all.
TEST_F(DousaTest, OkThatCannotStoreSaysSoAndStaysOpenForAnotherOk) {
    Put(kCfgKey, "timer", Number(300));
    StartProgram();
    // Read while the store is still free: `other` holds it from its construction until the step
    // that calls Release.
    KeyValues storedBefore = All(kCfgKey);
    zp::reg::CloseStore();
    BusyTimeout shortWait(50);
    HeldWrite other(zp::reg::DatabasePath());
    std::string boxCaption, afterBox, fieldAfterBox;
    HWND boxOwner = nullptr, dousa = nullptr;
    LONG timerAfterFirstOk = 0;
    desk.ClearLog();
    RunDousa([&] {
        // Kept to compare with the parent of the message box, which must belong to this dialog and
        // not to the launcher.
        Step([&](HWND d) { dousa = d; });
        ThenReplaceText(103, "250");
        ThenClick(112);
        ThenClick(IDOK);
        // The message box is now the dialog in front, so `d` is the box. The record must already
        // have the new timer although nothing could be stored; Enter then closes the box.
        Step([&](HWND d) {
            boxCaption = Text(d);
            boxOwner = GetParent(d);
            timerAfterFirstOk = cfg.timer;
            desk.Key(VK_RETURN);
        });
        // With the box gone the dialog must be in front again and still show the typed text. The
        // store is released here, between the two OKs, so that the first fails and the second can
        // succeed.
        Step([&](HWND d) {
            afterBox = Text(d);
            fieldAfterBox = Text(GetDlgItem(d, 103));
            other.Release();
        });
        ThenClick(IDOK);
    });
    std::vector<sim::Event> boxes = desk.Log(sim::Event::MessageBox);
    // One box for two OKs: the second one must store its values without a message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "動作環境");
    EXPECT_NE(boxes[0].text.find("保存できませんでした"), std::string::npos);
    EXPECT_EQ(boxes[0].a, uint32_t(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxCaption, "動作環境");
    EXPECT_EQ(boxOwner, dousa);
    EXPECT_EQ(afterBox, "動作環境") << "the dialog closed after the failed OK";
    EXPECT_EQ(fieldAfterBox, "250");
    EXPECT_EQ(timerAfterFirstOk, 250) << "the values did not take effect at once";

    zp::reg::CloseStore();
    KeyValues stored = All(kCfgKey);
    // The same 13 values that the first test lists for a desktop without a taskbar; a store
    // written in part would hold fewer.
    EXPECT_EQ(stored.size(), 13u);
    EXPECT_EQ(stored["timer"], Number(250));
    EXPECT_EQ(stored["MDIActivate"], Flag(false));
    EXPECT_NE(stored, storedBefore);
}

}  // namespace
}  // namespace dialogs_test
