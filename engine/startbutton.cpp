// Start button automation: pointing at the Start button presses it.
#include "app/appstate.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "settings/cfg.h"

LONG startLatch = 0;

#define START_BUTTON_ID 304
// (4, 4) in the button's client area, and the P key of the Programs menu
// with its scan code.
#define START_PRESS_POINT 0x40004
#define PROGRAMS_KEY 0x50
#define PROGRAMS_KEY_DATA 0x500000

static void SendToStartButton(UINT msg) {
    // Looked up again for each message: the press may re-create the button.
    HWND button = GetDlgItem(hwndTaskbar, START_BUTTON_ID);
    if (button != NULL) SendMessageA(button, msg, 0, START_PRESS_POINT);
}

void EndTaskbarVisit(void) {
    startLatch = 0;
}

void TryStartButton(HWND under) {
    HWND menu;
    RECT r;
    if (!cfg.startbuttonflag || startLatch) return;
    if (!ClassIs(under, "Button")) return;

    SetForegroundWindow(hwndTaskbar);
    SendToStartButton(WM_LBUTTONDOWN);
    SendToStartButton(WM_LBUTTONUP);
    if (cfg.programmenuflag) {
        // The key goes to the taskbar itself, which opens the submenu later;
        // the menu found now is the Start menu that the press opened.
        PostMessageA(hwndTaskbar, WM_KEYDOWN, PROGRAMS_KEY, PROGRAMS_KEY_DATA);
        menu = FindWindowA("#32768", NULL);
        if (menu != NULL && GetWindowRect(menu, &r)) {
            GlidePointer(ClampToLong((long long)r.right + 16), ClampToLong((long long)r.top + 16));
        }
    }
    // Set even when the button or the menu was missing: one try per visit.
    startLatch = 1;
}
