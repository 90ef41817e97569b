// The program's runtime state: globals that live for the whole process.
// Each is written only by the module named above it, and by the other
// writers named beside it; everyone else only reads it.
#ifndef ZEPHINE32_APP_APPSTATE_H
#define ZEPHINE32_APP_APPSTATE_H

#include "platform/win32.h"

#define POLL_TIMER 1

// app/main.cpp
extern HINSTANCE hInstance;
extern HWND hwndMain;
extern HWND hwndTaskbar;
extern LONG trayPresent;
extern NOTIFYICONDATAA trayData;  // hIcon rewritten by SetRunIcon (app/runstate.cpp)
extern HICON hIconActive;
extern HICON hIconPaused;
extern HICON hIconCurrent;  // changed by SetRunIcon (app/runstate.cpp)
extern LONG screenW;
extern LONG screenH;

// app/runstate.cpp
extern LONG running;
extern LONG lastCaps;  // also set to 2 by the DOUSA dialog's OK

// dialogs/setup.cpp
extern LONG setupOpen;  // also cleared by StartUp before the poll timer starts

// engine/poll.cpp
extern POINT lastPt;
extern HWND lastUnder;  // also cleared by ActivateTarget and ApplyIconMode (engine/activate.cpp)

// engine/activate.cpp
extern HWND pendingTarget;
extern LONG countdown;
extern LONG pendingNotIconic;
extern HWND raiseTarget;  // activated in place, to be raised after RaiseDelay
extern LONG raiseCountdown;
extern UINT_PTR delayTimer;  // the delay's own timer while one runs (sokuji set), else 0

// engine/arrival.cpp
extern HHOOK arrivalHook;
// At the hook's last move: the top-level window under the pointer, the
// window in front, and where the pointer lay against its edge margin.
extern HWND hookTop;
extern HWND hookFg;
extern LONG hookPlace;

// engine/mdi.cpp
extern HWND lastMdi;

// engine/startbutton.cpp
extern LONG startLatch;

// dialogs/appr.cpp
extern char editBuf[80];

#endif  // ZEPHINE32_APP_APPSTATE_H
