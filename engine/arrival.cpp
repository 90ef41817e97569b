// The pointer hook: with sokuji set, the pointer's arrival on another
// top-level window is evaluated as the move happens, not at the next tick.
#include "app/appstate.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "settings/cfg.h"

HHOOK arrivalHook = NULL;
// Where the pointer was at the last move the hook saw: over which top-level
// window, and where against the foreground window's margin. A move that
// changes neither is left to the ticks, which go on as before: a sweep
// across many windows evaluates once per window entered, and a window
// already armed for the delay is not evaluated again.
HWND hookTop = NULL;
LONG hookPlace = OUTSIDE_M;

// Within the margin or the foreground window a tick's evaluation ends at
// the margin step whatever lies under the pointer, so there only crossing
// one of the two edges counts; outside them, reaching another window.
static BOOL IsArrival(HWND top, enum MarginPlace place) {
    if (place != hookPlace) return TRUE;
    return place == OUTSIDE_M && top != hookTop;
}

static LRESULT CALLBACK ArrivalHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HC_ACTION && wParam == WM_MOUSEMOVE) {
        const MSLLHOOKSTRUCT* move = (const MSLLHOOKSTRUCT*)lParam;
        HWND top = GetAncestor(WindowFromPoint(move->pt), GA_ROOT);
        enum MarginPlace place = PlaceOfPointer(move->pt);
        if (IsArrival(top, place)) {
            // Merely in the margin, the tick would only forget the window
            // under the pointer: leaving the margin is the arrival.
            if (place != IN_MARGIN) {
                EvaluateArrival(move->pt);
                // An activation puts the pointer inside the new foreground
                // window; that is no further arrival.
                place = PlaceOfPointer(move->pt);
            }
            hookTop = top;
            hookPlace = place;
        }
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
    hookPlace = OUTSIDE_M;
}
