// Run state: active or paused, the icons that show it, and the control
// messages other programs send.
#include "app/app.h"
#include "app/appstate.h"
#include "app/control.h"
#include "settings/cfg.h"
#include "settings/settings.h"

LONG running;
LONG lastCaps;

void StartRunState(void) {
    running = 1;
    // No Caps Lock state seen yet: the first tick with a Caps Lock mode reads
    // the key and sets the state from it.
    lastCaps = 2;
}

void SetRunIcon(HWND hwnd) {
    hIconCurrent = running ? hIconActive : hIconPaused;
    SetClassLongA(hwnd, GCL_HICON, (LONG)(LONG_PTR)hIconCurrent);
    if (IsIconic(hwnd) && IsWindowVisible(hwnd)) {
        // Hiding and minimising again shows the new class icon.
        ShowWindow(hwnd, SW_HIDE);
        ShowWindow(hwnd, SW_MINIMIZE);
    }
    if (trayPresent) {
        trayData.hIcon = hIconCurrent;
        Shell_NotifyIconA(NIM_MODIFY, &trayData);
    }
}

void TogglePause(HWND hwnd) {
    MessageBeep(0);
    running = running == 0 ? 1 : 0;
    SetRunIcon(hwnd);
}

BOOL TrackCapsLock(HWND hwnd) {
    LONG value;

    if (cfg.StopMode <= 1) return TRUE;
    if ((LONG)GetKeyState(VK_CAPITAL) == lastCaps) return TRUE;
    // The second reading decides: the key may have moved since the first.
    value = (LONG)GetKeyState(VK_CAPITAL);
    if (value < 0) return FALSE;  // held down: wait for the release
    lastCaps = value;
    if (cfg.StopMode == 2)
        running = value - 1 < 0 ? -(value - 1) : value - 1;
    else
        running = value;
    SetRunIcon(hwnd);
    return TRUE;
}

static BOOL KeyDown(int vk) {
    return GetAsyncKeyState(vk) < 0;
}

BOOL HoldKeyHeld(void) {
    switch (cfg.HoldKey) {
        case HOLD_SHIFT:
            return KeyDown(VK_SHIFT);
        case HOLD_CONTROL:
            return KeyDown(VK_CONTROL);
        case HOLD_ALT:
            return KeyDown(VK_MENU);
        case HOLD_SUPER:
            return KeyDown(VK_LWIN) || KeyDown(VK_RWIN);
        default:
            return FALSE;
    }
}

LRESULT OnIdentify(void) {
    return CM_IDENT_REPLY;
}

LRESULT OnGetState(void) {
    return running != 0 ? 1 : 0;
}

LRESULT OnSetState(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (lParam != (LPARAM)CM_SETSTATE_GUARD) return 0;
    running = wParam != 0 ? 1 : 0;
    SetRunIcon(hwnd);
    return 1;
}

LRESULT OnQuit(HWND hwnd, LPARAM lParam) {
    if (lParam != (LPARAM)CM_SETSTATE_GUARD || !cfg.CtlCommands) return 0;
    // Posted, so that the sender has its answer before the window goes.
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    return 1;
}

// What start-up does with the settings, and what the operating-environment
// dialog's OK does once they have changed.
LRESULT OnReload(HWND hwnd, LPARAM lParam) {
    if (lParam != (LPARAM)CM_SETSTATE_GUARD || !cfg.CtlCommands) return 0;
    LoadCfg();
    KillTimer(hwnd, POLL_TIMER);
    SetTimer(hwnd, POLL_TIMER, (UINT)cfg.timer, NULL);
    OpenWave();
    lastCaps = 2;
    return 1;
}

void OnTrayIcon(HWND hwnd, LPARAM lParam) {
    if (lParam == WM_MOUSEMOVE) return;
    // Clicks on the icon are ignored while the banner is shown.
    if (IsWindowVisible(hwnd)) return;
    if (lParam == WM_LBUTTONUP)
        ShowWindow(hwnd, SW_SHOWNORMAL);
    else if (lParam == WM_RBUTTONUP)
        TogglePause(hwnd);
}
