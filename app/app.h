// The application shell: start-up, the main window, run state and sound.
#ifndef ZEPHINE32_APP_APP_H
#define ZEPHINE32_APP_APP_H

#include "platform/win32.h"

// Everything WinMain does before its message loop: the tests start the
// program this way when they drive its window procedure directly.
void StartUp(HINSTANCE hInst, HINSTANCE hPrevInstance, int nCmdShow);
LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Run state (app/runstate.cpp)
// Active, with no Caps Lock state seen: how every run begins.
void StartRunState(void);
void SetRunIcon(HWND hwnd);
void TogglePause(HWND hwnd);
// True when the poll tick may go on, false when it must end at once.
BOOL TrackCapsLock(HWND hwnd);
// The modifier chosen by HoldKey is down now; FALSE when none is chosen.
BOOL HoldKeyHeld(void);
// CM_ message handlers; hwnd is the main window.
LRESULT OnIdentify(void);
LRESULT OnGetState(void);
LRESULT OnSetState(HWND hwnd, WPARAM wParam, LPARAM lParam);
void OnTrayIcon(HWND hwnd, LPARAM lParam);
LRESULT OnQuit(HWND hwnd, LPARAM lParam);
LRESULT OnReload(HWND hwnd, LPARAM lParam);

// Focus-change sound (app/sound.cpp)
void OpenWave(void);

#endif  // ZEPHINE32_APP_APP_H
