/*
 * Seeds and reads the registry byte for byte and plays scripted user input into the program's
 * dialogs. The step helpers do nothing at once: they queue work on `desk`, and RunLauncher then
 * clicks the main window and pumps messages, which opens the launcher, whose modal loop takes the
 * steps in the order queued. So a test calls Put first, starts the program, queues its whole
 * script and calls RunLauncher last. The static readers look at live controls, so they belong
 * inside a step, while the dialog is still open.
 */
#include "tests/dialogs/dialog_fixture.h"

#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "platform/core/core.h"
#include "platform/core/internal.h"

namespace dialogs_test {

Stored Number(LONG value) {
    std::string bytes(4, '\0');
    // Copied in the machine's own byte order: on a little-endian machine 250 becomes fa 00 00 00.
    std::memcpy(bytes.data(), &value, 4);
    return Stored{REG_DWORD, bytes};
}

Stored Flag(bool on) {
    // The explicit lengths 5 and 6 take in the literal's closing NUL, which a string built from
    // the pointer alone would drop.
    return Stored{REG_SZ, on ? std::string("True", 5) : std::string("False", 6)};
}

Stored PlainText(const std::string& s) {
    return Stored{REG_SZ, s};
}

Stored ListText(const std::string& s) {
    return Stored{REG_SZ, s + '\0'};
}

std::string Printable(const Stored& s) {
    std::string out =
        "type " + std::to_string(s.type) + ", " + std::to_string(s.data.size()) + " bytes:";
    for (unsigned char c : s.data) {
        // A space, two digits and the NUL fill the four bytes exactly. The loop variable is
        // unsigned because a negative char would be widened and print as ffffff83 instead of 83.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", c);
        out += hex;
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so a failed comparison of Stored values
// shows their bytes.
void PrintTo(const Stored& s, std::ostream* os) {
    *os << Printable(s);
}

void DialogTest::Put(const char* key, const char* name, const Stored& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExA(k, name, 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                       DWORD(value.data.size())),
        ERROR_SUCCESS);
    RegCloseKey(k);
}

// A missing key and a missing value both give nullopt. The data is built from pointer and size, so
// a stored NUL counts and Flag(true) does not equal PlainText("True").
std::optional<Stored> DialogTest::Get(const char* key, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return std::nullopt;
    BYTE data[512];
    DWORD size = sizeof data, type = 0;
    LSTATUS rc = RegQueryValueExA(k, name, nullptr, &type, data, &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return Stored{type, std::string(reinterpret_cast<char*>(data), size)};
}

KeyValues DialogTest::All(const char* key) {
    KeyValues out;
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Both lengths go in as buffer sizes and come back as lengths used, so they are set anew
        // on every pass.
        DWORD nameLen = sizeof name, type = 0;
        BYTE data[512];
        DWORD size = sizeof data;
        if (RegEnumValueA(k, i, name, &nameLen, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        out[std::string(name, nameLen)] =
            Stored{type, std::string(reinterpret_cast<char*>(data), size)};
    }
    RegCloseKey(k);
    return out;
}

void DialogTest::Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void DialogTest::RunLauncher() {
    if (!IsWindowVisible(hwndMain)) {
        desk.TrayMouse(WM_LBUTTONUP);
        Pump();
    }
    ASSERT_TRUE(IsWindowVisible(hwndMain));
    desk.Click(hwndMain, 10, 10);
    Pump();
    EXPECT_EQ(desk.PendingSteps(), 0u) << "the launcher closed before the script ended";
}

void DialogTest::Step(std::function<void(HWND)> action) {
    // The action is copied because it runs after Step has returned. The dialog is looked up at
    // that time too, since it may not exist yet when the step is queued.
    desk.Then([this, action] {
        HWND d = desk.ActiveDialog();
        ASSERT_NE(d, nullptr) << "no dialog is open";
        action(d);
    });
}

void DialogTest::ThenClick(int id) {
    Step([this, id](HWND d) { desk.ClickControl(d, id); });
}

void DialogTest::ThenDoubleClick(int id) {
    Step([this, id](HWND d) { desk.DoubleClickControl(d, id); });
}

void DialogTest::ThenReplaceText(int id, const std::string& text) {
    ThenClick(id);
    Step([this, id](HWND d) {
        HWND field = GetDlgItem(d, id);
        ASSERT_EQ(GetFocus(), field);
        desk.Key(VK_END);
        // The length is read once, because the text does not shrink while the loop runs: a field
        // holding 400 gets three Backspaces.
        for (int n = GetWindowTextLengthA(field); n > 0; --n) desk.Key(VK_BACK);
    });
    // Backspace reaches the field as the character its key press makes, so
    // the typing waits until those are taken.
    Step([this, id, text](HWND d) {
        ASSERT_EQ(GetWindowTextLengthA(GetDlgItem(d, id)), 0);
        desk.Type(text);
    });
}

void DialogTest::ThenKey(int vk) {
    desk.Then([this, vk] { desk.Key(vk); });
}

void DialogTest::ThenExpectDialog(const std::string& caption) {
    Step([caption](HWND d) { ASSERT_EQ(Text(d), caption); });
}

void DialogTest::ThenOpenDousa() {
    ThenExpectDialog("SETUP");
    ThenClick(IDC_OPEN_DOUSA);
    ThenExpectDialog("動作環境");
}

void DialogTest::ThenOpenAppr() {
    ThenExpectDialog("SETUP");
    ThenClick(IDC_OPEN_APPR);
    ThenExpectDialog("対象外アプリの登録");
}

void DialogTest::ThenCloseLauncher() {
    ThenExpectDialog("SETUP");
    ThenClick(IDOK);
}

int DialogTest::FindItem(HWND dialog, int listId, const std::string& text) {
    std::vector<std::string> items = Items(dialog, listId);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return int(i);
    return -1;
}

std::vector<std::string> DialogTest::Items(HWND dialog, int listId) {
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, listId);
    int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        std::string s(size_t(SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0)), '\0');
        // LB_GETTEXTLEN leaves out the NUL that LB_GETTEXT writes; it lands on the string's own
        // terminator.
        SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(s.data()));
        out.push_back(s);
    }
    return out;
}

std::string DialogTest::Text(HWND window) {
    char buf[512] = "";
    GetWindowTextA(window, buf, sizeof buf);
    return buf;
}

bool DialogTest::Checked(HWND dialog, int id) {
    return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool DialogTest::Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

void DialogTest::ThenSelectItem(int listId, const std::string& text, bool doubleClick) {
    Step([this, listId, text, doubleClick](HWND d) {
        int index = FindItem(d, listId, text);
        ASSERT_GE(index, 0) << "no item " << text;
        HWND list = GetDlgItem(d, listId);
        int top = int(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
        RECT r;
        GetClientRect(list, &r);
        // Counts whole rows: a client height of 100 with rows of 16 gives 6, so with top 2 the
        // items 2 to 7 can be clicked where they stand.
        int rows = int(r.bottom) / zp::DialogFontOf(list).height;
        if (index >= top && index < top + rows) {
            desk.ClickListItem(d, listId, index, doubleClick);
            return;
        }
        // Out of view: click the top row, then walk down with the arrow key.
        ASSERT_FALSE(doubleClick) << "double-click on an item out of view";
        desk.ClickListItem(d, listId, top);
        for (int i = top; i < index; ++i) desk.Key(list, VK_DOWN);
    });
}

// The pointer leads into the core's own timer list, so copy what must be compared later and call
// again after the dialogs have run.
const zp::Core::Timer* DialogTest::PollTimer() {
    for (const zp::Core::Timer& t : zp::Core::Get().timers)
        if (t.hwnd == hwndMain && t.id == POLL_TIMER) return &t;
    return nullptr;
}

}  // namespace dialogs_test
