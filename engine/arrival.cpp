// The pointer hook: with sokuji set, the pointer's arrival on another
// top-level window is evaluated as the move happens, not at the next tick.
#include "app/appstate.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "settings/cfg.h"

HHOOK arrivalHook = NULL;
// Where the pointer was at the last move the hook saw: over which top-level
// window, which window was in front, and where the pointer lay against its
// margin. A move that changes none of it is left to the ticks, which go on
// as before: a sweep across many windows evaluates once per window entered,
// and a window already armed for the delay is not evaluated again.
HWND hookTop = NULL;
HWND hookFg = NULL;
LONG hookPlace = OUTSIDE_M;

static BOOL IsArrival(HWND top, HWND fg, enum MarginPlace place) {
    // Another window came to the front while the pointer stayed over one
    // window (an activation that took a moment to show, or the user's
    // click): the pointer arrived nowhere.
    if (top == hookTop && fg != hookFg) return FALSE;
    // Within the margin or the window in front a tick's evaluation ends at
    // the margin step whatever lies under the pointer, so there only
    // crossing one of the two edges counts; outside them, another window.
    if (place != hookPlace) return TRUE;
    return place == OUTSIDE_M && top != hookTop;
}

static LRESULT CALLBACK ArrivalHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HC_ACTION && wParam == WM_MOUSEMOVE) {
        const MSLLHOOKSTRUCT* move = (const MSLLHOOKSTRUCT*)lParam;
        HWND top = GetAncestor(WindowFromPoint(move->pt), GA_ROOT);
        HWND fg = GetForegroundWindow();
        enum MarginPlace place = PlaceAgainstMargin(fg, move->pt);
        // Merely in the margin, the tick would only forget the window under
        // the pointer: leaving the margin is the arrival.
        if (IsArrival(top, fg, place) && place != IN_MARGIN) {
            EvaluateArrival(move->pt);
            // An activation puts the pointer inside the new window in front;
            // that is no further arrival.
            fg = GetForegroundWindow();
            place = PlaceAgainstMargin(fg, move->pt);
        }
        hookTop = top;
        hookFg = fg;
        hookPlace = place;
    }
    return CallNextHookEx(arrivalHook, nCode, wParam, lParam);
}

void StartArrivalHook(void) {
    if (!cfg.sokuji || arrivalHook != NULL) return;
    arrivalHook = SetWindowsHookExA(WH_MOUSE_LL, ArrivalHookProc, NULL, 0);
}

void StopArrivalHook(void) {
    if (arrivalHook == NULL) return;
    UnhookWindowsHookEx(arrivalHook);
    arrivalHook = NULL;
    hookTop = NULL;
    hookFg = NULL;
    hookPlace = OUTSIDE_M;
}
