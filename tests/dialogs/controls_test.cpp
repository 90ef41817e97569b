// The dialog manager's controls on a dialog of our own, run modally on the
// simulated desktop and worked by clicks and keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/dialog.h"
#include "platform/core/internal.h"
#include "platform/res/resources.h"
#include "platform/sim/sim.h"

namespace {

using zp::res::ControlTemplate;
using zp::res::DialogTemplate;

// What the dialog procedure saw: WM_COMMAND as (id, notification).
std::vector<std::pair<int, int>> commands;

// Every WM_COMMAND is recorded before its id is looked at, so the ones that close the dialog are
// in the list too. TRUE for WM_INITDIALOG lets the dialog manager put the focus on the first tab
// stop, which the Tab test counts on. Commands other than IDOK and IDCANCEL leave the dialog open,
// and a test must then end it from one of its steps.
INT_PTR CALLBACK RecordingProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            // LOWORD makes the id an unsigned 16-bit number: a command from the label, id -1,
            // would be recorded as 65535.
            commands.emplace_back(LOWORD(wp), HIWORD(wp));
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                // The id becomes the modal result, 1 for OK and 2 for Cancel. Neither is 0, which
                // leaves 0 free for tests that close the dialog themselves.
                EndDialog(dlg, LOWORD(wp));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// Positions and sizes are in dialog units, not pixels. At the desktop's base units of 8 and 16 a
// unit comes to two pixels both ways, so an edit field of 20 by 12 is 40 by 24 pixels on the
// screen.
ControlTemplate Control(const char* cls, int id, const char* text, DWORD style, int x, int y,
                        int cx, int cy) {
    ControlTemplate c;
    c.cls = cls;
    c.id = id;
    c.text = text;
    // Callers pass only the styles that set a control apart; without these two it would not be a
    // visible child of the dialog.
    c.style = WS_CHILD | WS_VISIBLE | style;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

// Tab order: 1, 10, 11, 12, 20, 21, 30, 31 (13, 14, 15, 16 have no tab
// stop, 40 is disabled, the label and the frame take no focus).
DialogTemplate TestTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = "Controls";
    t.x = 10;
    t.y = 10;
    t.cx = 240;
    t.cy = 170;
    // The order of this list is the tab order and also sets the groups: each runs from a WS_GROUP
    // control up to the next one. So 12, 13 and 14 are one radio group, and 15 and 16 another,
    // closed by the label's WS_GROUP. The label has to stay right before field 20 for its access
    // key to lead there. Moving or inserting an entry changes what the Tab, arrow and radio tests
    // expect.
    t.controls = {
        Control("Button", IDOK, "&OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 10, 150, 40, 14),
        Control("Button", 10, "&Push", BS_PUSHBUTTON | WS_TABSTOP, 60, 150, 40, 14),
        Control("Button", 11, "&Check", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 60, 10),
        Control("Button", 50, "Frame", BS_GROUPBOX, 5, 22, 100, 50),
        Control("Button", 12, "R1", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 10, 30, 40, 10),
        Control("Button", 13, "R2", BS_AUTORADIOBUTTON, 10, 40, 40, 10),
        Control("Button", 14, "R3", BS_AUTORADIOBUTTON, 10, 50, 40, 10),
        Control("Button", 15, "S1", BS_AUTORADIOBUTTON | WS_GROUP, 120, 30, 60, 10),
        Control("Button", 16, "S2", BS_AUTORADIOBUTTON, 120, 40, 60, 10),
        Control("Static", -1, "&Name", SS_LEFT | WS_GROUP, 10, 80, 30, 8),
        Control("Edit", 20, "", ES_LEFT | WS_BORDER | WS_TABSTOP, 45, 78, 20, 12),
        Control("Edit", 21, "", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 70, 78, 20, 12),
        Control("ListBox", 30, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 10, 95, 100,
                40),
        Control("ListBox", 31, "", WS_BORDER | WS_TABSTOP, 120, 95, 100, 40),
        Control("Button", 40, "&Dim", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 110, 150, 40, 14),
    };
    return t;
}

// Gives each test a desktop of its own and an empty command list. A test hands Run a list of
// steps; they work the dialog while its modal loop runs, RecordingProc fills the command list
// meanwhile, and the test checks it once Run is back.
class ControlsTest : public ::testing::Test {
  protected:
    // The list is a global because a dialog procedure is a plain function with no object to reach.
    // It outlives the fixture, so it is emptied here for every test; a test that compares commands
    // over several dialogs has to clear it again for each.
    ControlsTest() { commands.clear(); }

    // A top-level window of ours to own the dialog.
    HWND MakeOwner() {
        WNDCLASSA wc{};
        // Default handling is enough, as the tests only ask whether this window is enabled and
        // whether it is the dialog's parent.
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ControlsTestOwner";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "ControlsTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                               0, 600, 500, nullptr, nullptr, nullptr, nullptr);
    }
    // Runs the dialog; each step gets it. Returns the EndDialog result.
    INT_PTR Run(std::vector<std::function<void(HWND)>> steps, HWND owner = nullptr) {
        // The dialog is created before anything is queued, so that its handle can be given to the
        // steps.
        HWND dlg = zp::CreateDialogFromTemplate(TestTemplate(), nullptr, owner, RecordingProc, 0);
        EXPECT_NE(dlg, nullptr);
        // Each queued function holds its own copy of the step. What a step captures by reference
        // belongs to the test and is still alive, as Run returns only after the modal loop. Tests
        // give input in one step and look at its effect in a later one, which lets the loop handle
        // the input in between.
        for (auto& s : steps) desk.Then([dlg, s] { s(dlg); });
        INT_PTR r = zp::RunModal(dlg, owner, false);
        // A step left over means that the dialog closed too early, so only the last step, or the
        // input it gives, may end the dialog.
        EXPECT_EQ(desk.PendingSteps(), 0u);
        return r;
    }
    // An id that is not in the dialog answers 0, so a missing control reads as unchecked and not
    // as an error.
    static bool Checked(HWND dlg, int id) {
        return SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // Text beyond 255 bytes is cut off. The buffer starts empty, so a call that writes nothing
    // gives an empty string.
    static std::string Text(HWND w) {
        char buf[256] = "";
        GetWindowTextA(w, buf, sizeof buf);
        return buf;
    }

    sim::Desktop desk;
};

using Commands = std::vector<std::pair<int, int>>;

// One run of the dialog: the ids clicked in order, the exact commands expected, and the buttons
// left checked. The last list must be in ascending order, as the test collects it by counting up.
struct ClickRow {
    const char* name;
    std::vector<int> clicks;
    Commands sent;
    std::vector<int> checked;  // of 11 to 16
};

TEST_F(ControlsTest, ButtonsReportClicksAndAutoButtonsKeepTheirGroups) {
    // In the row with 12, 15 and 14, the click on 15 leaves 12 checked because 15 starts another
    // group; the click on 14 then clears 12, and 14 and 15 remain. The frame, 50, covers the area
    // of 12 to 14 and comes before them in the template, so the click on 12 also shows that it
    // does not swallow input.
    const ClickRow rows[] = {
        {"push button", {10}, {{10, BN_CLICKED}}, {}},
        {"check box on", {11}, {{11, BN_CLICKED}}, {11}},
        {"check box on and off", {11, 11}, {{11, BN_CLICKED}, {11, BN_CLICKED}}, {}},
        {"a radio click clears its own group only",
         {12, 15, 14},
         {{12, BN_CLICKED}, {15, BN_CLICKED}, {14, BN_CLICKED}},
         {14, 15}},
        {"a checked radio clicked again stays checked",
         {13, 13},
         {{13, BN_CLICKED}, {13, BN_CLICKED}},
         {13}},
        {"a click inside the frame reaches the radio button", {12}, {{12, BN_CLICKED}}, {12}},
        {"a disabled button takes no click", {40}, {}, {}},
        {"the frame takes no click", {50}, {}, {}},
        {"nor does the label", {-1}, {}, {}},
    };
    for (const ClickRow& r : rows) {
        SCOPED_TRACE(r.name);
        commands.clear();
        std::vector<int> checked;
        std::vector<std::function<void(HWND)>> steps;
        // The id is captured by value because the step runs in the modal loop, when this loop
        // variable is long gone.
        for (int id : r.clicks) steps.push_back([this, id](HWND d) { desk.ClickControl(d, id); });
        // The check states are read before EndDialog, while the controls are still there. Calling
        // EndDialog directly sends no WM_COMMAND, so the recorded list holds only what the clicks
        // caused.
        steps.push_back([&](HWND d) {
            for (int id = 11; id <= 16; ++id)
                if (Checked(d, id)) checked.push_back(id);
            EndDialog(d, IDCANCEL);
        });
        Run(steps);
        EXPECT_EQ(commands, r.sent);
        EXPECT_EQ(checked, r.checked);
    }
}

// A push button and a group box go on reading as unchecked after BM_SETCHECK, while a check box
// and a radio button take the state.
TEST_F(ControlsTest, CheckStateIsKeptOnlyByButtonsThatHaveOne) {
    Run({[&](HWND d) {
        SendDlgItemMessageA(d, 10, BM_SETCHECK, BST_CHECKED, 0);
        SendDlgItemMessageA(d, 50, BM_SETCHECK, BST_CHECKED, 0);
        SendDlgItemMessageA(d, 11, BM_SETCHECK, BST_CHECKED, 0);
        SendDlgItemMessageA(d, 13, BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_FALSE(Checked(d, 10));
        EXPECT_FALSE(Checked(d, 50));
        EXPECT_TRUE(Checked(d, 11));
        // BM_SETCHECK is the program's word: it leaves the group alone.
        SendDlgItemMessageA(d, 12, BM_SETCHECK, BST_CHECKED, 0);
        // 12 and 13 share a group and are both checked now; a click on 12 would have cleared 13.
        EXPECT_TRUE(Checked(d, 12));
        EXPECT_TRUE(Checked(d, 13));
        EXPECT_TRUE(commands.empty()) << "BM_SETCHECK notified the dialog";
        // No control has the id 99: the lookup gives null and the message gives 0, which is also
        // the value of BST_UNCHECKED.
        EXPECT_EQ(GetDlgItem(d, 99), nullptr);
        EXPECT_EQ(SendDlgItemMessageA(d, 99, BM_GETCHECK, 0, 0), 0);
        EndDialog(d, IDCANCEL);
    }});
}

struct KeyRow {
    const char* name;
    // The whole input of a row, including any move of the focus before it, is given in a single
    // step.
    std::function<void(sim::Desktop&, HWND)> keys;
    INT_PTR result;  // 0: the dialog is still open afterwards
    Commands sent;
};

TEST_F(ControlsTest, KeysReachTheDefaultButtonCancelAndAccessKeys) {
    // Setting the focus directly avoids the BN_CLICKED that a click on a button would add to the
    // row's commands.
    auto focus = [](HWND d, int id) { SetFocus(GetDlgItem(d, id)); };
    const KeyRow rows[] = {
        {"Enter with the focus on a check box presses the default button",
         [&](sim::Desktop& k, HWND d) {
             focus(d, 11);
             k.Key(VK_RETURN);
         },
         IDOK,
         {{IDOK, BN_CLICKED}}},
        {"Enter in an edit field presses the default button",
         [&](sim::Desktop& k, HWND d) {
             focus(d, 20);
             k.Key(VK_RETURN);
         },
         IDOK,
         {{IDOK, BN_CLICKED}}},
        {"Enter on a focused push button presses that one",
         [&](sim::Desktop& k, HWND d) {
             focus(d, 10);
             k.Key(VK_RETURN);
         },
         0,
         {{10, BN_CLICKED}}},
        {"Space presses the focused button",
         [&](sim::Desktop& k, HWND d) {
             focus(d, 11);
             k.Key(VK_SPACE);
         },
         0,
         {{11, BN_CLICKED}}},
        {"Escape gives IDCANCEL without a Cancel button",
         [](sim::Desktop& k, HWND) { k.Key(VK_ESCAPE); },
         IDCANCEL,
         {{IDCANCEL, BN_CLICKED}}},
        {"the close box gives IDCANCEL",
         [](sim::Desktop& k, HWND d) { k.CloseBox(d); },
         IDCANCEL,
         {{IDCANCEL, BN_CLICKED}}},
        {"Alt and an access key clicks the button",
         [](sim::Desktop& k, HWND) { k.AltKey('P'); },
         0,
         {{10, BN_CLICKED}}},
        {"an access key alone works where the focus takes no characters",
         [&](sim::Desktop& k, HWND d) {
             focus(d, 10);
             k.Type("c");
         },
         0,
         {{11, BN_CLICKED}}},
        {"in an edit field the same letter is typed",
         [&](sim::Desktop& k, HWND d) {
             focus(d, 21);
             k.Type("c");
         },
         0,
         {{21, EN_UPDATE}, {21, EN_CHANGE}}},
        {"a disabled button's access key does nothing",
         [](sim::Desktop& k, HWND) { k.AltKey('D'); },
         0,
         {}},
    };
    for (const KeyRow& r : rows) {
        SCOPED_TRACE(r.name);
        commands.clear();
        INT_PTR result = 0;
        std::vector<std::function<void(HWND)>> steps = {[&](HWND d) { r.keys(desk, d); }};
        // Rows with result 0 leave the dialog open, so a second step has to close it. In the
        // others the keys themselves close it; the extra step would then be left pending, which
        // Run reports as a failure.
        if (!r.result) steps.push_back([&](HWND d) { EndDialog(d, 0); });
        result = Run(steps);
        EXPECT_EQ(result, r.result);
        Commands sent;
        // Of the edit fields' notifications only EN_UPDATE and EN_CHANGE are compared. Others,
        // such as EN_SETFOCUS when a row puts the focus on field 20, say nothing about the keys
        // and are dropped. Commands from all other controls are kept.
        for (auto c : commands)
            if (!(c.first == 20 || c.first == 21) || c.second == EN_UPDATE || c.second == EN_CHANGE)
                sent.push_back(c);
        EXPECT_EQ(sent, r.sent);
    }
}

TEST_F(ControlsTest, TabWalksTheTabStopsAndArrowsMoveWithinARadioGroup) {
    std::vector<int> forward, backward;
    std::vector<int> radios;
    Run({
        [&](HWND) {
            // Eight Tabs follow from the first stop, one for each of the eight stops, so the next
            // step should find the focus on IDOK again.
            forward.push_back(GetDlgCtrlID(GetFocus()));
            for (int i = 0; i < 8; ++i) desk.Key(VK_TAB);
        },
        [&](HWND) {
            forward.push_back(GetDlgCtrlID(GetFocus()));
            // SetKey holds Shift down across steps until it is released. The release waits for a
            // later step, as the Tabs given before it must still be handled with Shift down: back
            // from IDOK to 31, then to 30.
            desk.SetKey(VK_SHIFT, true);
            desk.Key(VK_TAB);
        },
        [&](HWND) {
            backward.push_back(GetDlgCtrlID(GetFocus()));
            desk.Key(VK_TAB);
        },
        [&](HWND) {
            backward.push_back(GetDlgCtrlID(GetFocus()));
            desk.SetKey(VK_SHIFT, false);
        },
        // An access key of a label moves the focus to the field after it.
        [&](HWND) { desk.AltKey('N'); },
        [&](HWND) {
            forward.push_back(GetDlgCtrlID(GetFocus()));
            // The click both focuses and checks 12, which is where the arrow keys start from.
            desk.ClickControl(desk.ActiveDialog(), 12);
        },
        [&](HWND) {
            // Two steps down the group, from 12 to 13 and on to 14. The check moves along with the
            // focus, so afterwards 14 should be the only one checked.
            desk.Key(VK_DOWN);
            desk.Key(VK_DOWN);
        },
        [&](HWND d) {
            radios.push_back(GetDlgCtrlID(GetFocus()));
            // The range takes in 15 and 16 too, to show that the arrows leave the neighbouring
            // group alone.
            for (int id = 12; id <= 16; ++id)
                if (Checked(d, id)) radios.push_back(id);
            // Down from the last of the group comes round to the first.
            desk.Key(VK_DOWN);
        },
        [&](HWND d) {
            radios.push_back(GetDlgCtrlID(GetFocus()));
            EndDialog(d, 0);
        },
    });
    // The focus starts on the first tab stop and comes round after eight.
    EXPECT_EQ(forward, (std::vector<int>{IDOK, IDOK, 20}));
    EXPECT_EQ(backward, (std::vector<int>{31, 30}));
    // In order: the focus after two Downs, the one checked button, and the focus after the Down
    // that wraps.
    EXPECT_EQ(radios, (std::vector<int>{14, 14, 12}));
}

// The size is the whole buffer with room for the NUL, while the result counts the bytes copied
// without it. A size of 5 for "hello" therefore gives "hell" and 4.
struct GetTextRow {
    const char* name;
    WPARAM size;
    LRESULT result;
    const char* text;
};

TEST_F(ControlsTest, EditTextComesBackCutToTheBufferWithItsLength) {
    const GetTextRow rows[] = {
        {"room to spare", 20, 5, "hello"},     {"exactly enough", 6, 5, "hello"},
        {"one byte short", 5, 4, "hell"},      {"room for the NUL only", 1, 0, ""},
        {"no room at all", 0, 0, "untouched"},
    };
    Run({[&](HWND d) {
        EXPECT_TRUE(SendDlgItemMessageA(d, 21, WM_SETTEXT, 0, LPARAM("hello")));
        EXPECT_EQ(SendDlgItemMessageA(d, 21, WM_GETTEXTLENGTH, 0, 0), 5);
        for (const GetTextRow& r : rows) {
            SCOPED_TRACE(r.name);
            // Filled afresh for each row, so that a size of 0, which must write nothing, can be
            // told from a size of 1, which writes just the NUL.
            char buf[32] = "untouched";
            EXPECT_EQ(SendDlgItemMessageA(d, 21, WM_GETTEXT, r.size, LPARAM(buf)), r.result);
            EXPECT_STREQ(buf, r.text);
        }
        // GetWindowTextA asks the control the same way.
        char buf[4];
        // Four bytes hold three characters and the NUL, so the result is 3 although the text has
        // five.
        EXPECT_EQ(GetWindowTextA(GetDlgItem(d, 21), buf, sizeof buf), 3);
        EXPECT_STREQ(buf, "hel");
        EndDialog(d, 0);
    }});
}

struct TypeRow {
    const char* name;
    int id;
    std::string typed;
    std::string kept;
};

// Of the 40 pixels, 2 go to the borders and 4 to the margins, and the 34 left hold four cells of
// 8. "abc" with a double-byte character would need five cells, or 40 pixels, so that character is
// refused whole and "abc" stays.
TEST_F(ControlsTest, TypingStopsAtTheFieldsWidthUnlessItScrolls) {
    // Field 20 is 40 pixels wide: a one-pixel border and two-pixel margins
    // leave room for four cells of the desktop's 8-pixel font.
    const TypeRow rows[] = {
        {"fits", 20, "abcd", "abcd"},
        {"stops at the width", 20, "abcdefgh", "abcd"},
        {"a double-byte character that does not fit is not split", 20, "abc漢", "abc"},
        {"scrolls and takes it all", 21, "abcdefghijklmnop", "abcdefghijklmnop"},
    };
    for (const TypeRow& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text;
        // The click gives the field the focus, as typed characters go to the focused control. The
        // text is read a step later, when the typing has been handled.
        Run({[&](HWND d) { desk.ClickControl(d, r.id); }, [&](HWND) { desk.Type(r.typed); },
             [&](HWND d) {
                 text = Text(GetDlgItem(d, r.id));
                 EndDialog(d, 0);
             }});
        EXPECT_EQ(text, r.kept);
    }
}

TEST_F(ControlsTest, EditingKeysWorkOnWholeCharacters) {
    std::vector<std::string> seen;
    // Each call adds the field's current text to the list, one entry after each edit, to be
    // compared in order at the end.
    auto note = [&](HWND d) { seen.push_back(Text(GetDlgItem(d, 21))); };
    Run({
        [&](HWND d) { desk.ClickControl(d, 21); },
        [&](HWND) { desk.Type("ab漢字cd"); },
        [&](HWND d) {
            note(d);
            // Typing left the caret at the end. Two moves back over "d" and "c" put it right
            // behind the second double-byte character.
            desk.Key(VK_LEFT);
            desk.Key(VK_LEFT);
            desk.Key(VK_BACK);  // the character before the caret: 字, both bytes
        },
        [&](HWND d) {
            note(d);
            // Delete takes the character after the caret, here the "a", and the caret stays at the
            // start.
            desk.Key(VK_HOME);
            desk.Key(VK_DELETE);
        },
        [&](HWND d) {
            note(d);
            // Shift with End selects to the end; typing replaces the selection.
            desk.SetKey(VK_SHIFT, true);
            desk.Key(VK_END);
        },
        [&](HWND) {
            // Shift is released only after End has been handled with it down. The caret was at the
            // start, so the selection covers the whole text and "Z" is all that remains.
            desk.SetKey(VK_SHIFT, false);
            desk.Type("Z");
        },
        [&](HWND d) {
            note(d);
            EndDialog(d, 0);
        },
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"ab漢字cd", "ab漢cd", "b漢cd", "Z"}));
}

// With 8-pixel cells the boundaries between characters lie at 3, 11, 19, 27 and 35 pixels. The
// click at 19 falls on the third, 3 + 2 * 8, so the "X" goes between "b" and "c".
TEST_F(ControlsTest, AClickPutsTheCaretAtTheNearestCharacter) {
    std::string text;
    Run({
        [&](HWND d) { SendDlgItemMessageA(d, 21, WM_SETTEXT, 0, LPARAM("abcd")); },
        // Text starts 3 pixels into the client area; 19 is nearest to the
        // boundary after "ab".
        [&](HWND d) { desk.Click(GetDlgItem(d, 21), 19, 5); },
        [&](HWND) { desk.Type("X"); },
        [&](HWND d) {
            text = Text(GetDlgItem(d, 21));
            EndDialog(d, 0);
        },
    });
    EXPECT_EQ(text, "abXcd");
}

// The colours a control shows inside its border, counted over the pixels
// of the dialog's surface, on the highlight (the box the navy pixels span)
// and off it.
struct Inks {
    // All four are pixel counts. Only exact navy, white and black are counted; pixels of other
    // colours are left out.
    int navy = 0, whiteOnNavy = 0, darkOnNavy = 0, darkElsewhere = 0;
};

// Works in two passes over the control: the first finds the navy pixels and the box around them,
// the second sorts white and black pixels by whether they lie in that box. The box has to be
// complete first, or text pixels met early would be put on the wrong side. If the dialog is not
// found, all counts stay 0.
Inks InksOf(HWND dlg, HWND control) {
    Inks k;
    zp::Window* top = zp::core().Find(dlg);
    if (!top) return k;
    RECT d{}, c{};
    GetWindowRect(dlg, &d);
    GetWindowRect(control, &c);
    // The surface belongs to the dialog's window, so screen positions are taken relative to the
    // window's top left corner, not that of its client area.
    auto at = [&](LONG x, LONG y) { return top->surface.At(int(x - d.left), int(y - d.top)); };
    // Starts inside out, with the left edge at the control's right and so on, so that the first
    // navy pixel sets all four sides. With no navy at all it stays that way and no pixel counts as
    // inside.
    RECT box{c.right, c.bottom, c.left, c.top};
    // Two pixels are left out on every side to keep the border's own colours out of the counts.
    for (LONG y = c.top + 2; y < c.bottom - 2; ++y)
        for (LONG x = c.left + 2; x < c.right - 2; ++x)
            if (uint32_t* p = at(x, y); p && *p == 0x000080) {
                ++k.navy;
                // Right and bottom are exclusive, hence the + 1: a single pixel at x = 5 gives a
                // box from 5 to 6.
                box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
            }
    for (LONG y = c.top + 2; y < c.bottom - 2; ++y)
        for (LONG x = c.left + 2; x < c.right - 2; ++x) {
            uint32_t* p = at(x, y);
            if (!p) continue;
            bool on = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            if (on && *p == 0xFFFFFF) ++k.whiteOnNavy;
            if (on && *p == 0x000000) ++k.darkOnNavy;
            if (!on && *p == 0x000000) ++k.darkElsewhere;
        }
    return k;
}

// Selected text shows in the highlight text colour on the highlight, as
// dark ink there would barely be seen; the rest stays dark on white.
TEST_F(ControlsTest, SelectedTextIsDrawnInTheHighlightTextColour) {
    Inks edit, list;
    Run({
        [&](HWND d) {
            SendDlgItemMessageA(d, 20, WM_SETTEXT, 0, LPARAM("abc"));
            // An edit field normally hides its selection while it lacks the focus, so without this
            // there might be no highlight to count.
            SetFocus(GetDlgItem(d, 20));
            // Selects just the "b". The "a" and "c" on either side give the dark pixels expected
            // off the highlight, as "one" does in the list.
            SendDlgItemMessageA(d, 20, EM_SETSEL, 1, 2);
            for (const char* s : {"one", "two"})
                SendDlgItemMessageA(d, 31, LB_ADDSTRING, 0, LPARAM(s));
            SendDlgItemMessageA(d, 31, LB_SETCURSEL, 1, 0);
        },
        [&](HWND d) {
            // The colours are read a step after the changes, as these reach the surface only when
            // the controls have been painted.
            edit = InksOf(d, GetDlgItem(d, 20));
            list = InksOf(d, GetDlgItem(d, 31));
            EndDialog(d, 0);
        },
    });
    for (const auto& [what, k] : {std::pair{"edit", edit}, std::pair{"list", list}}) {
        SCOPED_TRACE(what);
        EXPECT_GT(k.navy, 0) << "the selection is highlighted";
        EXPECT_GT(k.whiteOnNavy, 0) << "its text is in the highlight text colour";
        EXPECT_EQ(k.darkOnNavy, 0) << "no dark ink on the highlight";
        EXPECT_GT(k.darkElsewhere, 0) << "the unselected text stays dark";
    }
}

TEST_F(ControlsTest, ListBoxesAnswerInOrderWithLbErrForWhatIsNotThere) {
    Run({[&](HWND d) {
        HWND list = GetDlgItem(d, 30);
        EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
        // Unsorted: each goes at the end, and the result is its index.
        const char* items[] = {"zeta", "Alpha", "", "mid"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, LPARAM(items[i])), i);
        EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 4);
        for (int i = 0; i < 4; ++i) {
            // Starts as "x" so that the empty item is really tested: its NUL must be written, or
            // the "x" would still be there.
            char buf[16] = "x";
            EXPECT_EQ(SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(buf)),
                      LRESULT(strlen(items[i])));
            EXPECT_STREQ(buf, items[i]);
            EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0), LRESULT(strlen(items[i])));
        }
        // Just below the range, the first index past the four items, and one far beyond. WPARAM is
        // unsigned, so -1 arrives as a huge number and must be refused as well.
        for (WPARAM bad : {WPARAM(-1), WPARAM(4), WPARAM(100)}) {
            char buf[16] = "kept";
            EXPECT_EQ(SendMessageA(list, LB_GETTEXT, bad, LPARAM(buf)), LB_ERR);
            EXPECT_STREQ(buf, "kept");
            EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, bad, 0), LB_ERR);
            EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, bad, 0), LB_ERR);
        }
        // With "Alpha" gone the later items move up by one, so index 1 is now the empty string.
        EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 1, 0), 3);  // the count left
        char buf[16];
        SendMessageA(list, LB_GETTEXT, 1, LPARAM(buf));
        EXPECT_STREQ(buf, "");
        EndDialog(d, 0);
    }});
}

TEST_F(ControlsTest, ListClicksSelectOneItemAndNotifyOnlyWithTheNotifyStyle) {
    std::vector<LRESULT> selections;
    Run({
        [&](HWND d) {
            for (int id : {30, 31})
                for (const char* s : {"one", "two", "three"})
                    SendDlgItemMessageA(d, id, LB_ADDSTRING, 0, LPARAM(s));
            // List 30 has LBS_NOTIFY and 31 does not. This click makes 30 send LBN_SETFOCUS and
            // LBN_SELCHANGE; the double click on item 2 adds LBN_SELCHANGE and LBN_DBLCLK. The
            // double click in 31 then selects its item 0 but brings only the two focus
            // notifications.
            desk.ClickListItem(d, 30, 1);
        },
        [&](HWND d) {
            selections.push_back(SendDlgItemMessageA(d, 30, LB_GETCURSEL, 0, 0));
            desk.ClickListItem(d, 30, 2, true);
        },
        [&](HWND d) {
            selections.push_back(SendDlgItemMessageA(d, 30, LB_GETCURSEL, 0, 0));
            desk.ClickListItem(d, 31, 0, true);
        },
        [&](HWND d) {
            selections.push_back(SendDlgItemMessageA(d, 31, LB_GETCURSEL, 0, 0));
            // Deleting the selected item leaves nothing selected.
            SendDlgItemMessageA(d, 30, LB_DELETESTRING, 2, 0);
            selections.push_back(SendDlgItemMessageA(d, 30, LB_GETCURSEL, 0, 0));
            EndDialog(d, 0);
        },
    });
    EXPECT_EQ(selections, (std::vector<LRESULT>{1, 2, 0, LB_ERR}));
    Commands lists;
    for (auto c : commands)
        if (c.first == 30 || c.first == 31) lists.push_back(c);
    // The focus notifications come from every list box, the others only
    // from one with the notify style.
    EXPECT_EQ(lists, (Commands{{30, LBN_SETFOCUS},
                               {30, LBN_SELCHANGE},
                               {30, LBN_SELCHANGE},
                               {30, LBN_DBLCLK},
                               {30, LBN_KILLFOCUS},
                               {31, LBN_SETFOCUS}}));
}

TEST_F(ControlsTest, AListLongerThanItsRowsScrollsByItsBarAndItsKeys) {
    std::vector<LRESULT> tops;
    HWND list = nullptr;
    // Reads the handle through a reference, so it may be called only once the first step has set
    // it.
    auto top = [&] { tops.push_back(SendMessageA(list, LB_GETTOPINDEX, 0, 0)); };
    Run({
        [&](HWND d) {
            list = GetDlgItem(d, 30);
            for (int i = 0; i < 10; ++i)
                SendMessageA(list, LB_ADDSTRING, 0, LPARAM(("item " + std::to_string(i)).c_str()));
            RECT r;
            GetClientRect(list, &r);
            // The down arrow at the bottom of the bar.
            desk.Click(list, int(r.right) - 8, int(r.bottom) - 6);
        },
        [&](HWND) {
            top();
            RECT r;
            GetClientRect(list, &r);
            desk.Click(list, int(r.right) - 8, 6);  // the up arrow
        },
        [&](HWND) {
            top();
            // End selects the last item, 9, and scrolls it into view. With rows for four items
            // that shows 6 to 9, so the top index is 6.
            desk.Key(list, VK_END);
        },
        [&](HWND d) {
            top();
            tops.push_back(SendDlgItemMessageA(d, 30, LB_GETCURSEL, 0, 0));
            // Clicks on the bar select nothing.
            EXPECT_EQ(SendMessageA(list, LB_SETTOPINDEX, 9, 0), 0);
            top();
            EndDialog(d, 0);
        },
    });
    // Four rows show; the last page keeps them full.
    EXPECT_EQ(tops, (std::vector<LRESULT>{1, 0, 6, 9, 6}));
}

TEST_F(ControlsTest, DialogUnitsFollowTheFontsBaseUnitsRoundedAsMulDiv) {
    // A face's height is its points at 96 pixels an inch, rounded; "System"
    // comes in one size.
    const std::pair<int, int> heights[] = {{8, 11}, {9, 12}, {10, 13}, {12, 16}};
    for (auto [points, pixels] : heights)
        EXPECT_EQ(zp::DialogFontFor("Face", points).height, pixels) << points;
    EXPECT_EQ(zp::DialogFontFor("System", 10).height, 16);
    int bx = 0, by = 0;
    zp::DialogBaseUnits(zp::DialogFontFor("", 0), &bx, &by);
    // The desktop's cell font: 8 pixels a byte, 16 high.
    EXPECT_EQ(bx, 8);
    EXPECT_EQ(by, 16);
    struct Row {
        int du, base, x, y;
    };
    // Across, a unit is a quarter of the base, and down an eighth, rounded to the nearest with
    // halves going up. For 3 units at base 6 that is 18 / 4 = 4.5, so 5, and 18 / 8 = 2.25, so 2.
    const Row rows[] = {{10, 8, 20, 10}, {3, 6, 5, 2}, {5, 13, 16, 8}, {1, 7, 2, 1}, {0, 9, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.du) + " at " + std::to_string(r.base));
        EXPECT_EQ(zp::DialogUnitsToPixelsX(r.du, r.base), r.x);
        EXPECT_EQ(zp::DialogUnitsToPixelsY(r.du, r.base), r.y);
    }
    Run({[&](HWND d) {
        // With base units of 8 and 16 the factors are 8 / 4 and 16 / 8, so all four values double.
        RECT r{10, 20, 30, 40};
        EXPECT_TRUE(MapDialogRect(d, &r));
        EXPECT_EQ(r.left, 20);
        EXPECT_EQ(r.top, 40);
        EXPECT_EQ(r.right, 60);
        EXPECT_EQ(r.bottom, 80);
        RECT field;
        GetWindowRect(GetDlgItem(d, 20), &field);
        POINT origin{0, 0};
        // The template places controls from the client area's corner, while GetWindowRect answers
        // in screen coordinates. Field 20 at 45, 78 should thus be 90 and 156 pixels from this
        // origin.
        ClientToScreen(d, &origin);
        EXPECT_EQ(field.left - origin.x, 90);
        EXPECT_EQ(field.top - origin.y, 156);
        EXPECT_EQ(field.right - field.left, 40);
        EXPECT_EQ(field.bottom - field.top, 24);
        EndDialog(d, 0);
    }});
}

TEST_F(ControlsTest, TheOwnerIsDisabledWhileTheDialogRunsAndOnlyThen) {
    HWND owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    // Both states are tried because ending the dialog must put back what was there before: an
    // owner that was already disabled has to stay so.
    for (bool disabledBefore : {false, true}) {
        SCOPED_TRACE(disabledBefore ? "owner disabled before" : "owner enabled before");
        EnableWindow(owner, disabledBefore ? FALSE : TRUE);
        // Starts as true so that the check after Run fails if the step never ran.
        bool enabledDuring = true;
        Run({[&](HWND d) {
                enabledDuring = IsWindowEnabled(owner) != 0;
                EXPECT_EQ(GetParent(d), owner);
                // Escape reaches RecordingProc as IDCANCEL, and that ends the dialog.
                desk.Key(VK_ESCAPE);
            }},
            owner);
        EXPECT_FALSE(enabledDuring);
        EXPECT_EQ(IsWindowEnabled(owner) != 0, !disabledBefore);
    }
}

// A way to dismiss the box. Each has to close it, as the MessageBoxA call returns only then.
struct BoxRow {
    const char* name;
    std::function<void(sim::Desktop&, HWND)> answer;
};

TEST_F(ControlsTest, AHandMessageBoxHasItsIconOneOkButtonAndBlocksItsOwner) {
    HWND owner = MakeOwner();
    const BoxRow rows[] = {
        {"OK", [](sim::Desktop& k, HWND box) { k.ClickControl(box, IDOK); }},
        {"Enter", [](sim::Desktop& k, HWND) { k.Key(VK_RETURN); }},
        {"Escape", [](sim::Desktop& k, HWND) { k.Key(VK_ESCAPE); }},
        {"the close box", [](sim::Desktop& k, HWND box) { k.CloseBox(box); }},
    };
    for (const BoxRow& r : rows) {
        SCOPED_TRACE(r.name);
        // The desktop serves all rows, so its log is emptied for each; otherwise the count of one
        // message box would fail from the second row on.
        desk.ClearLog();
        std::string caption;
        int buttons = 0, icons = 0;
        bool ownerEnabled = true;
        // Queued before MessageBoxA because that call blocks; the step runs while the box is up
        // and looks at it before answering.
        desk.Then([&] {
            HWND box = desk.ActiveDialog();
            // Inside a lambda a failed ASSERT leaves only the lambda, not the test.
            ASSERT_NE(box, nullptr);
            caption = Text(box);
            ownerEnabled = IsWindowEnabled(owner) != 0;
            for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                char cls[16];
                GetClassNameA(c, cls, sizeof cls);
                if (std::string(cls) == "Button") ++buttons;
                // The low style bits mean different things in different classes: SS_ICON has the
                // same value as BS_AUTOCHECKBOX. So the class name is checked as well, and the
                // control must really hold an icon.
                if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                    std::string(cls) == "Static" && SendMessageA(c, STM_GETICON, 0, 0))
                    ++icons;
            }
            r.answer(desk, box);
        });
        // Escape and the close box give IDOK too, as OK is the only button the box has.
        EXPECT_EQ(MessageBoxA(owner, "Something went wrong.", "Trouble", MB_ICONHAND), IDOK);
        EXPECT_EQ(caption, "Trouble");
        EXPECT_EQ(buttons, 1);
        EXPECT_EQ(icons, 1);
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
        auto boxes = desk.Log(sim::Event::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Something went wrong.");
        EXPECT_EQ(boxes[0].a, uint32_t(MB_ICONHAND));
    }
}

}  // namespace
