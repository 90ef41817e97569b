// The dialog manager's keyboard interface: Tab and Shift+Tab, arrows in a
// group, the default button, Escape, and access keys, shared ones included.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/core/dialog.h"
#include "platform/res/resources.h"
#include "platform/sim/sim.h"

namespace core_test {
namespace {

using zp::res::ControlTemplate;

// A global because KeysProc is a plain callback with no context of its own; the test empties it
// before each row.
std::vector<int> clicked;  // BN_CLICKED as the dialog procedure saw them

INT_PTR CALLBACK KeysProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND || HIWORD(wp) != BN_CLICKED) return FALSE;
    clicked.push_back(LOWORD(wp));
    if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp));
    return TRUE;
}

// Callers pick only y for the position. Controls are 10 high and placed 12 apart, so no two
// overlap. WS_VISIBLE is added to them all, which is why 16 has to be hidden after creation.
ControlTemplate Control(const char* cls, int id, const char* text, DWORD style, int y) {
    ControlTemplate c;
    c.cls = cls;
    c.id = id;
    c.text = text;
    c.style = WS_CHILD | WS_VISIBLE | style;
    c.x = 10;
    c.y = y;
    c.cx = 60;
    c.cy = 10;
    return c;
}

// Tab order: 1, 2, 10, 20, 11, 12, 15 (41 is disabled, 16 hidden, 13 and
// 14 have no tab stop). K is shared by OK, Keep and the label of field 20;
// G by Go and the disabled Gone.
zp::res::DialogTemplate KeysTemplate() {
    zp::res::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = "Keys";
    t.cx = 200;
    t.cy = 200;
    const DWORD tab = WS_TABSTOP;
    // WS_GROUP starts a group that runs up to the next one: 1, 2 and 10; the label, 20, 11 and 41;
    // 12 to 14; 15 and 16. The arrow rows rest on these groups. Array order is the tab order and
    // also makes 20 the control after the label, so moving an entry changes what the rows expect.
    t.controls = {
        Control("Button", IDOK, "O&k", BS_DEFPUSHBUTTON | tab | WS_GROUP, 0),
        Control("Button", IDCANCEL, "&Cancel", BS_PUSHBUTTON | tab, 12),
        Control("Button", 10, "&Keep", BS_PUSHBUTTON | tab, 24),
        Control("Static", -1, "&Kind", SS_LEFT | WS_GROUP, 36),
        Control("Edit", 20, "", ES_LEFT | WS_BORDER | tab, 48),
        Control("Button", 11, "&Go", BS_PUSHBUTTON | tab, 60),
        Control("Button", 41, "&Gone", BS_PUSHBUTTON | tab | WS_DISABLED, 72),
        Control("Button", 12, "&Red", BS_AUTORADIOBUTTON | tab | WS_GROUP, 84),
        Control("Button", 13, "G&reen", BS_AUTORADIOBUTTON, 96),
        Control("Button", 14, "&Blue", BS_AUTORADIOBUTTON, 108),
        Control("Button", 15, "&Apply", BS_PUSHBUTTON | tab | WS_GROUP, 120),
        Control("Button", 16, "&Hidden", BS_PUSHBUTTON | tab, 132),
    };
    return t;
}

// The keys run while the dialog is up; the focus, the clicks and the checked buttons are then
// compared with the last three fields.
struct KeyRow {
    const char* name;
    int focus;  // the control focused before the keys
    std::function<void(sim::Desktop&, HWND)> keys;
    int after;  // the focus afterwards; 0 when the dialog has ended
    std::vector<int> clicks;
    std::vector<int> checked = {};  // radio buttons 12 to 14
};

TEST(DialogKeys, KeysMoveTheFocusPressTheDefaultAndShareAccessKeys) {
    // These helpers return closures that run later, so they capture their arguments by value; type
    // keeps only the pointer, which is fine for string literals.
    auto alt = [](int vk) { return [vk](sim::Desktop& k, HWND) { k.AltKey(vk); }; };
    auto key = [](int vk) { return [vk](sim::Desktop& k, HWND) { k.Key(vk); }; };
    auto type = [](const char* s) { return [s](sim::Desktop& k, HWND) { k.Type(s); }; };
    // The key with control `id` disabled first.
    auto keyWithout = [](int id, int vk) {
        return [id, vk](sim::Desktop& k, HWND d) {
            EnableWindow(GetDlgItem(d, id), FALSE);
            k.Key(vk);
        };
    };
    // K goes round 1, 10 and the label, whose turn lands on 20, and 20 leads back to 1. G has only
    // 11 left to take it, since 41 is disabled, and a key with a single taker presses it instead
    // of just moving the focus.
    const KeyRow rows[] = {
        {"a shared key moves on to the next control with it, pressing nothing",
         IDOK,
         alt('K'),
         10,
         {}},
        {"a label's turn moves to the control after the label", 10, alt('K'), 20, {}},
        {"after the last it comes round to the first", 20, alt('K'), IDOK, {}},
        {"from outside the group that shares it, the next after the focus", 12, alt('K'), IDOK, {}},
        {"typed alone where the focus takes no characters, the same", 11, type("k"), IDOK, {}},
        {"in an edit field the letter is text", 20, type("k"), 20, {}},
        {"a disabled control's share does not count: its partner is pressed",
         IDOK,
         alt('G'),
         11,
         {11}},
        {"a key of one radio button checks it", IDOK, alt('B'), 14, {14}, {14}},
        {"Tab skips disabled and hidden controls", 11, key(VK_TAB), 12, {}},
        {"Tab from the last tab stop comes round to the first", 15, key(VK_TAB), IDOK, {}},
        {"Shift+Tab from the first goes to the last",
         IDOK,
         [](sim::Desktop& k, HWND) {
             // Shift stays down after this step; the step that reads the focus lets it up.
             k.SetKey(VK_SHIFT, true);
             k.Key(VK_TAB);
         },
         15,
         {}},
        {"Up from the first of a radio group comes round to its last and checks it",
         12,
         key(VK_UP),
         14,
         {14},
         {14}},
        {"Right moves along a group of push buttons without pressing",
         IDOK,
         key(VK_RIGHT),
         IDCANCEL,
         {}},
        {"Left from the first of that group comes round to its last", IDOK, key(VK_LEFT), 10, {}},
        {"Enter presses the default button", 20, key(VK_RETURN), 0, {IDOK}},
        {"Enter presses the button DM_SETDEFID named",
         20,
         [](sim::Desktop& k, HWND d) {
             // KeysProc does not end the dialog for 15, so the focus is still 20 and can be
             // checked.
             SendMessageA(d, DM_SETDEFID, 15, 0);
             k.Key(VK_RETURN);
         },
         20,
         {15}},
        {"Enter does nothing while the default button is disabled",
         20,
         keyWithout(IDOK, VK_RETURN),
         20,
         {}},
        {"Escape presses Cancel", 20, key(VK_ESCAPE), 0, {IDCANCEL}},
        {"Escape does nothing while Cancel is disabled",
         20,
         keyWithout(IDCANCEL, VK_ESCAPE),
         20,
         {}},
    };
    sim::Desktop desk;
    for (const KeyRow& r : rows) {
        SCOPED_TRACE(r.name);
        desk.Reset();
        clicked.clear();
        HWND dlg = zp::CreateDialogFromTemplate(KeysTemplate(), nullptr, nullptr, KeysProc, 0);
        ASSERT_NE(dlg, nullptr);
        ShowWindow(GetDlgItem(dlg, 16), SW_HIDE);
        int after = 0;
        std::vector<int> checked;
        // Both steps are handed over before RunModal, which returns only once the dialog has
        // ended; after it there would be no dialog left to send keys to.
        desk.Then([&] {
            SetFocus(GetDlgItem(dlg, r.focus));
            r.keys(desk, dlg);
        });
        // Reads the state while the dialog still exists, then ends it. Without this EndDialog, a
        // row whose keys leave the dialog up would not come back from RunModal.
        desk.Then([&] {
            desk.SetKey(VK_SHIFT, false);
            after = GetDlgCtrlID(GetFocus());
            for (int id = 12; id <= 14; ++id)
                if (IsDlgButtonChecked(dlg, id)) checked.push_back(id);
            EndDialog(dlg, 0);
        });
        zp::RunModal(dlg, nullptr, false);
        EXPECT_EQ(after, r.after);
        EXPECT_EQ(clicked, r.clicks);
        // A dialog the keys ended has no buttons left to ask, so the checks are compared only
        // where it stayed up.
        if (r.after) {
            EXPECT_EQ(checked, r.checked);
        }
    }
}

}  // namespace
}  // namespace core_test
