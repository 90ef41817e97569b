// The five dialog templates, as the dialog manager receives them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/res/resources.h"
#include "res/resource.h"

namespace {

using zp::res::ControlTemplate;
using zp::res::DialogTemplate;
using zp::res::FindDialog;

// The full style of each kind of control: what rc gives the statement, plus
// what the dialogs add (tab stops on radio buttons, groups, scrolling).
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// BS_PUSHBUTTON is zero, so this comes to 0x50010000: child and visible give 0x50000000 and the
// tab stop adds 0x00010000. A plain button is told from kDefPush by the lack of a type bit.
constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefPush = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
// WS_GROUP opens a new group, so this style goes on the first button of a set and kRadio on those
// after it.
constexpr DWORD kRadioFirst = kRadio | WS_GROUP;
// Each label carries WS_GROUP, so a label also ends any radio group before it. The first radio
// group of DOUSA depends on this, as none of its buttons has the flag.
constexpr DWORD kText = kChild | WS_GROUP | SS_LEFT;
constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_BORDER | ES_LEFT;
constexpr DWORD kEditScroll = kEdit | ES_AUTOHSCROLL;
constexpr DWORD kFrame = kChild | BS_GROUPBOX;
constexpr DWORD kList = kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY;
constexpr DWORD kIcon = kChild | SS_ICON;

// DS_SETFONT is left out here because only some dialogs name a font. A row that adds it gives a
// face and a size; the others keep an empty font and size 0.
constexpr DWORD kDialog = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr WORD kJapanese = 0x0411;

// One expected control. Rows are matched to the template by position, not by id, because -1 is
// shared by many labels and frames.
struct Control {
    const char* cls;
    DWORD style;
    int id;
    // A null pointer means the text is not compared in the table test, while an empty string
    // demands that the control has no text.
    const char* text;
    int x, y, cx, cy;
};

struct Dialog {
    // Either a real string or an integer packed into a pointer by MAKEINTRESOURCEA. The second
    // kind must not be read as text, which is why label exists beside it.
    LPCSTR lookup;
    const char* label;
    DWORD style;
    const char* caption;
    const char* font;
    int pointSize;
    int x, y, cx, cy;
    std::vector<Control> controls;
};

// The table is built on the first call and lives until the program ends, so callers may hold
// references into it. Control order within a row is part of the expectation: moving an entry
// changes the index it is compared with.
const std::vector<Dialog>& Expected() {
    static const std::vector<Dialog> dialogs = {
        {"SETUP",
         "SETUP",
         kDialog,
         "SETUP",
         "",
         0,
         22,
         37,
         97,
         42,
         {
             {"Button", kPush, 101, "動作環境(&D)", 0, 0, 96, 14},
             {"Button", kPush, 102, "対象外アプリ登録(&A)", 0, 14, 96, 14},
             {"Button", kDefPush, IDOK, "閉じる(&C)", 0, 28, 96, 14},
         }},
        {MAKEINTRESOURCEA(IDD_ABOUT),
         "104",
         kDialog | WS_VISIBLE | DS_SETFONT,
         "About Zephine32",
         "ＭＳ 明朝",
         12,
         20,
         20,
         107,
         93,
         {
             {"Button", kDefPush, IDOK, "OK", 26, 77, 50, 14},
             {"Static", kText, -1, "Zephine32 ver1.30", 25, 7, 82, 8},
             {"Static", kIcon, -1, "", 4, 2, 18, 20},
             {"Static", kText, -1, nullptr, 5, 24, 98, 10},
             {"Static", kText, -1, nullptr, 33, 45, 61, 9},
             {"Static", kText, -1, nullptr, 13, 54, 84, 10},
         }},
        {"DOUSA",
         "DOUSA",
         kDialog | DS_SETFONT,
         "動作環境",
         "System",
         8,
         10,
         21,
         256,
         210,
         {
             {"Button", kDefPush, 1, "O&k", 46, 195, 58, 14},
             {"Button", kPush, 2, "Can&cel", 147, 195, 54, 14},
             {"Button", kCheck, 101, "ﾌｫｰｶｽ変更時WAVEを鳴らす(&B)", 6, 0, 118, 12},
             {"Static", kText, -1, "→ﾌｧｲﾙ名", 124, 2, 35, 10},
             {"Edit", kEditScroll, 201, "", 163, 1, 87, 12},
             {"Static", kText, -1, "マウス位置チェック間隔", 5, 15, 95, 8},
             {"Edit", kEdit, 103, "", 103, 13, 27, 12},
             {"Static", kText, -1, "ミリ秒", 134, 15, 30, 8},
             {"Button", kCheck, 180, "遅延アクティベイト", 7, 27, 86, 11},
             {"Edit", kEditScroll, 181, "", 103, 26, 27, 13},
             {"Static", kText, -1, "ミリ秒後にアクティベイトする", 134, 28, 115, 8},
             {"Static", kText, -1, "→", 90, 28, 12, 9},
             {"Static", kText, 1777, "タスクマネージャー名", 6, 42, 95, 8},
             {"Edit", kEdit, 104, "", 103, 40, 146, 12},
             {"Button", kFrame, -1, "一時停止の方法", 5, 51, 244, 19},
             {"Button", kRadio, 1001, "アイコン右クリック", 7, 59, 83, 10},
             {"Button", kRadio, 1002, "Caps Lock ON", 100, 59, 64, 10},
             {"Button", kRadio, 1003, "Caps Lock OFF", 176, 58, 69, 11},
             {"Static", kText, -1, "ウインドウ縁のはみ出し", 4, 74, 89, 8},
             {"Edit", kEdit, 111, "", 93, 72, 26, 12},
             {"Static", kText, -1, "ﾄﾞｯﾄ", 120, 74, 17, 8},
             {"Button", kCheck, 112, "MDI子ｳｲﾝﾄﾞｳもｱｸﾃｨﾌﾞ(&D)", 141, 72, 106, 12},
             {"Button", kFrame, 102, "通常アイコンの制御", 5, 84, 118, 56},
             {"Button", kRadioFirst, 113, "なにもしない", 10, 94, 106, 12},
             {"Button", kRadio, 114, "システムメニューを出す", 10, 105, 106, 12},
             {"Button", kRadio, 115, "アクティブ化", 10, 116, 74, 12},
             {"Button", kRadio, 116, "ウインドウに戻す", 10, 127, 78, 12},
             {"Button", kFrame, 117, "ＭＤＩアイコンの制御", 129, 84, 118, 56},
             {"Button", kRadioFirst, 118, "なにもしない", 134, 94, 99, 12},
             {"Button", kRadio, 119, "システムメニューを出す", 134, 105, 101, 12},
             {"Button", kRadio, 120, "アクティブ化", 134, 116, 73, 12},
             {"Button", kRadio, 121, "ウインドウに戻す", 134, 127, 79, 12},
             {"Button", kCheck, 105, "ウインドウ表示に戻すときマウスを走らせる(&M)", 5, 140, 246,
              12},
             {"Button", kRadioFirst, 106, "ウインドウの真ん中", 14, 161, 91, 12},
             {"Button", kRadio, 107, "ウインドウの左上", 138, 160, 94, 12},
             {"Button", kFrame, 108, "走らせる位置", 5, 152, 242, 21},
             {"Button", kCheck, 1234, "タスクバーがアクティブの時はフォーカス変更をしない", 5, 173,
              246, 12},
             {"Button", kCheck, 1005, "スタートボタンを自動的に押す", 5, 184, 125, 10},
             {"Button", kCheck, 1006, "ﾌﾟﾛｸﾞﾗﾑﾒﾆｭｰも同時に出す", 131, 184, 113, 10},
         }},
        {"APPR",
         "APPR",
         kDialog | DS_SETFONT,
         "対象外アプリの登録",
         "System",
         8,
         17,
         29,
         203,
         134,
         {
             {"Button", kDefPush, 1, "O&k", 28, 118, 62, 15},
             {"Button", kPush, 2, "Can&cel", 110, 118, 66, 15},
             {"ListBox", kList, 101, "", 12, 15, 182, 41},
             {"ListBox", kList, 102, "", 12, 74, 183, 42},
             {"Static", kText, -1, "現在稼動中のアプリ", 11, 5, 78, 8},
             {"Static", kText, -1, "対象外アプリ", 10, 62, 51, 8},
             {"Button", kPush, 103, "追加(&A)", 151, 58, 46, 14},
             {"Button", kPush, 104, "削除(&D)", 106, 58, 45, 14},
             {"Button", kPush, 105, "加工(&K)", 62, 58, 44, 14},
         }},
        {"DANCHANGE",
         "DANCHANGE",
         kDialog,
         "加工",
         "",
         0,
         18,
         35,
         150,
         68,
         {
             {"Static", kText, -1, "不変な部分を残して、変化する部分を", 8, 6, 154, 8},
             {"Static", kText, -1, "消してください。", 8, 16, 104, 8},
             {"Edit", kEdit, 101, "", 12, 31, 126, 12},
             {"Button", kDefPush, 1, "O&k", 13, 51, 44, 14},
             {"Button", kPush, 2, "Can&cel", 90, 51, 48, 14},
         }},
    };
    return dialogs;
}

// Formats styles so that a failed comparison shows flag digits instead of a decimal number. The
// result is ten characters plus the terminator, which fits the 16 bytes; kPush gives 0x50010000.
std::string Hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

// Walks the expected table and compares each field of the found template. A failed ASSERT returns
// from the whole test, so the dialogs after it are then not checked, whereas a failed EXPECT lets
// the walk go on.
TEST(Templates, EachDialogMatchesItsTable) {
    for (const Dialog& want : Expected()) {
        SCOPED_TRACE(want.label);
        const DialogTemplate* d = FindDialog(want.lookup);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Hex(d->style), Hex(want.style));
        EXPECT_EQ(d->exStyle, 0u);
        EXPECT_EQ(d->caption, want.caption);
        EXPECT_EQ(d->font, want.font);
        EXPECT_EQ(d->pointSize, want.pointSize);
        // The table has no language column, because one value is demanded of all the dialogs.
        EXPECT_EQ(d->language, kJapanese);
        EXPECT_EQ(d->x, want.x);
        EXPECT_EQ(d->y, want.y);
        EXPECT_EQ(d->cx, want.cx);
        EXPECT_EQ(d->cy, want.cy);
        // The sizes must agree before the loop, which indexes both lists with the same i. This
        // also catches a surplus control at the end of the template, which the loop would never
        // reach.
        ASSERT_EQ(d->controls.size(), want.controls.size());
        for (size_t i = 0; i < want.controls.size(); ++i) {
            const Control& w = want.controls[i];
            const ControlTemplate& c = d->controls[i];
            // The index is in the trace because the id alone is ambiguous: the About box has five
            // controls with id -1.
            SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(w.id));
            EXPECT_EQ(c.cls, w.cls);
            EXPECT_EQ(Hex(c.style), Hex(w.style));
            EXPECT_EQ(c.exStyle, 0u);
            // The expected id is a signed int, so -1 has to come back as -1 and not as its 16-bit
            // form 65535.
            EXPECT_EQ(c.id, w.id);
            // Skips the three About lines whose wording is not fixed here. The guard is also
            // needed because a null pointer cannot be compared as a C string.
            if (w.text) {
                EXPECT_EQ(c.text, w.text);
            }
            EXPECT_EQ(c.x, w.x);
            EXPECT_EQ(c.y, w.y);
            EXPECT_EQ(c.cx, w.cx);
            EXPECT_EQ(c.cy, w.cy);
        }
    }
}

TEST(Templates, TextsAreShiftJisBytes) {
    // "動作環境" in CP932, spelled out so the test does not lean on the
    // compiler's own conversion of the literals above.
    const DialogTemplate* d = FindDialog("DOUSA");
    ASSERT_NE(d, nullptr);
    // Four characters at two bytes each, eight bytes in all. The same caption held as UTF-8 would
    // take twelve and fail here.
    EXPECT_EQ(d->caption, std::string("\x93\xae\x8d\xec\x8a\xc2\x8b\xab"));
    // Half-width katakana are single bytes: "ﾄﾞｯﾄ" is four of them.
    EXPECT_EQ(d->controls[20].text, std::string("\xc4\xde\xaf\xc4"));
    const DialogTemplate* about = FindDialog(MAKEINTRESOURCEA(IDD_ABOUT));
    ASSERT_NE(about, nullptr);
    // Nine bytes: two full-width letters, a one-byte space (0x20) and two kanji. The second bytes
    // 0x6c and 0x72 lie in the ASCII range, so code that scans such names byte by byte can mistake
    // them for letters.
    EXPECT_EQ(about->font, std::string("\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9"));
}

TEST(Templates, AboutBoxShowsTheBrightIconAndCreditsTheProject) {
    const DialogTemplate* d = FindDialog(MAKEINTRESOURCEA(IDD_ABOUT));
    ASSERT_NE(d, nullptr);
    // Index 2 is the SS_ICON static of the table. Its picture is held as a number in iconId, so
    // the text has to stay empty.
    EXPECT_EQ(d->controls[2].iconId, IDI_ACTIVE);
    EXPECT_TRUE(d->controls[2].text.empty());
    std::string credits;
    // Indexes 3 to 5 are the rows with null text in the table, which are otherwise checked only
    // for style, id and place.
    for (int i = 3; i < 6; ++i) {
        EXPECT_FALSE(d->controls[i].text.empty());
        // The line break keeps a name from being found across the seam of two controls. Joining
        // the texts lets each name stand in whichever line the dialog puts it.
        credits += d->controls[i].text + "\n";
    }
    EXPECT_NE(credits.find("Zephine32"), std::string::npos) << credits;
    EXPECT_NE(credits.find("Velmora"), std::string::npos) << credits;
}

// The dialog manager walks WS_GROUP in template order to decide which auto
// radio buttons clear each other; the groups must come out as the dialog
// means them.
TEST(Templates, RadioButtonsFormTheIntendedGroups) {
    const DialogTemplate* d = FindDialog("DOUSA");
    ASSERT_NE(d, nullptr);
    std::vector<std::set<int>> groups;
    std::set<int> current;
    for (const ControlTemplate& c : d->controls) {
        // The flag counts on any control, not only on radio buttons. The open set is closed before
        // the control itself is looked at, so a radio button with WS_GROUP lands in the new set.
        if (c.style & WS_GROUP) {
            // Most flagged controls are labels with no radio button since the last flag, and those
            // empty runs are dropped.
            if (!current.empty()) groups.push_back(current);
            current.clear();
        }
        // The button type is a number in the low bits, not a set of flags, so it has to be masked
        // out and compared whole. Check boxes and group boxes, which are also of class Button,
        // fall out here.
        if (c.cls == "Button" && (c.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            current.insert(c.id);
    }
    // No control after 107 carries WS_GROUP, so the set {106, 107} is still open when the loop
    // ends and is added only here.
    if (!current.empty()) groups.push_back(current);
    // The sets come in template order. The first one starts at label 1777, since 1001 has no
    // WS_GROUP of its own, and the label after 1003 ends it.
    const std::vector<std::set<int>> want = {
        {1001, 1002, 1003}, {113, 114, 115, 116}, {118, 119, 120, 121}, {106, 107}};
    EXPECT_EQ(groups, want);
}

TEST(Templates, LookupByNameOrNumber) {
    const DialogTemplate* setup = FindDialog("SETUP");
    ASSERT_NE(setup, nullptr);
    // A template has either a name or a number: a named one has id 0, and the numbered one below
    // has an empty name.
    EXPECT_EQ(setup->name, "SETUP");
    EXPECT_EQ(setup->id, 0);

    struct Case {
        LPCSTR name;
        const DialogTemplate* want;
    };
    const DialogTemplate* about = FindDialog(MAKEINTRESOURCEA(104));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->id, 104);
    EXPECT_EQ(about->name, "");
    // Names match whole and without regard to case. A leading # makes the rest a decimal number,
    // so "#104" finds the About box while "104" is just an unknown name. A bare #, trailing
    // letters and a number beyond 16 bits find nothing. MAKEINTRESOURCEA(0) is a null pointer, so
    // null has to be answered with null too.
    const Case cases[] = {
        {"setup", setup},
        {"SeTuP", setup},
        {"#104", about},
        {"104", nullptr},
        {"SETUPX", nullptr},
        {"SETU", nullptr},
        {"", nullptr},
        {"#", nullptr},
        {"#10x", nullptr},
        {"#99999999", nullptr},
        {MAKEINTRESOURCEA(105), nullptr},
        {MAKEINTRESOURCEA(0), nullptr},
    };
    for (const Case& c : cases) {
        // Building a std::string from an integer resource would read memory at an address such as
        // 105, so those are printed as a number instead.
        SCOPED_TRACE(IS_INTRESOURCE(c.name)
                         ? "#" + std::to_string(LOWORD(reinterpret_cast<ULONG_PTR>(c.name)))
                         : std::string(c.name));
        // Compares addresses, not contents: repeated lookups have to return the same template
        // object, however the name is spelled.
        EXPECT_EQ(FindDialog(c.name), c.want);
    }
    EXPECT_NE(FindDialog("dousa"), nullptr);
    EXPECT_NE(FindDialog("Appr"), nullptr);
    EXPECT_NE(FindDialog("danchange"), nullptr);
}

}  // namespace
