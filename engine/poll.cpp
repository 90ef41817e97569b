// The poll tick: from the pointer's position, decide whether keyboard focus
// moves and to which top-level window.
#include <string.h>

#include "app/app.h"
#include "app/appstate.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "settings/cfg.h"

POINT lastPt = {0, 0};
HWND lastUnder = NULL;

static BOOL LeftButtonDown(void) {
    // Both states: the thread's view lags behind a press that is still in
    // the queue, the physical one does not.
    return GetKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_LBUTTON) < 0;
}

static BOOL TaskSwitcherInFront(HWND fg) {
    char title[ENGINE_TEXT_SIZE];
    title[0] = '\0';
    GetWindowTextA(fg, title, sizeof title);
    title[sizeof title - 1] = '\0';
    // Bounded by TaskM's buffer, so a setting without its NUL is still safe;
    // an empty TaskM matches an untitled window.
    return strncmp(title, cfg.TaskM, sizeof cfg.TaskM) == 0;
}

// The desktop: the one list view as wide or as tall as the screen. It lies
// under every other window, so taking it as a target would put in front a
// window whose rectangle holds every point, and the margin would then keep
// focus on it until the user clicked somewhere.
static BOOL IsDesktop(HWND w) {
    RECT r;
    if (!GetWindowRect(w, &r)) return FALSE;
    // Widths of a rectangle at the ends of the range need 33 bits. The size
    // is tested first: it is the cheaper question, and most windows fail it.
    if ((long long)r.right - r.left != screenW && (long long)r.bottom - r.top != screenH)
        return FALSE;
    return ClassIs(w, "SysListView32");
}

// Windows under the pointer that must never pull focus: an icon title, a
// menu, a drop-down list, or the desktop.
static BOOL UnderIsLeftAlone(HWND under) {
    char name[ENGINE_TEXT_SIZE];
    name[0] = '\0';
    if (GetClassNameA(under, name, sizeof name) <= 0) return FALSE;
    name[sizeof name - 1] = '\0';
    if (strcmp(name, "#32772") == 0) return TRUE;
    if (strcmp(name, "#32768") == 0) return TRUE;
    if (strcmp(name, "ComboLBox") == 0) return TRUE;
    return IsDesktop(under);
}

static BOOL UnownedDialogInFront(HWND fg) {
    return GetParent(fg) == NULL && (GetWindowLongA(fg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) != 0;
}

// A rectangle that cannot be read holds nothing.
enum MarginPlace PlaceAgainstMargin(HWND fg, POINT pt) {
    RECT r;
    if (fg == NULL || !GetWindowRect(fg, &r)) return OUTSIDE_M;
    long long m = cfg.EsSize;
    if (!((long long)r.left - m <= pt.x && pt.x <= (long long)r.right + m &&
          (long long)r.top - m <= pt.y && pt.y <= (long long)r.bottom + m)) {
        return OUTSIDE_M;
    }
    return RectHoldsPoint(&r, pt) ? INSIDE_R : IN_MARGIN;
}

// When the pointer is in M, does what the tick does there (forgets the
// window under it in the margin, drops a pending activation inside R, runs
// the MDI step) and returns TRUE: the tick ends.
static BOOL StopInEdgeMargin(HWND fg, HWND under, POINT pt) {
    enum MarginPlace place = PlaceAgainstMargin(fg, pt);
    if (place == OUTSIDE_M) return FALSE;
    if (place == IN_MARGIN) {
        // Forget the window so that it is evaluated afresh once the pointer
        // leaves the margin, even if it is still over the same window.
        lastUnder = NULL;
    } else {
        CancelDelay();
    }
    TryMdiChild(under);
    return TRUE;
}

static BOOL Acceptable(HWND w, HWND fgParent, POINT pt) {
    return WindowHoldsPoint(w, pt) && w != fgParent && IsWindowEnabled(w) && IsWindowVisible(w) &&
           !IsDesktop(w);
}

static void HandleAtOnce(HWND w) {
    if (IsIconic(w)) {
        ApplyIconMode(w);
    } else {
        ActivateTarget(w);
    }
}

static void HandleOrArm(HWND w) {
    // A delay of 0 (or less) means no delay: arming a countdown that is
    // already run out would leave the target waiting for ever.
    if (cfg.chienflag && cfg.chientime > 0) {
        ArmDelay(w);
    } else {
        HandleAtOnce(w);
    }
}

// The target is chosen by geometry alone: the first acceptable window below
// fg, and only when there is none, the first above it.
static void WalkToTarget(HWND fg, HWND fgParent, POINT pt) {
    HWND w;
    for (w = GetWindow(fg, GW_HWNDNEXT); w != NULL; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!Acceptable(w, fgParent, pt)) continue;
        HandleOrArm(w);
        return;
    }
    // Windows above fg are handled at once, never delayed.
    for (w = GetWindow(fg, GW_HWNDPREV); w != NULL; w = GetWindow(w, GW_HWNDPREV)) {
        if (!Acceptable(w, fgParent, pt)) continue;
        HandleAtOnce(w);
        return;
    }
}

// With no window in front, or only the desktop, there is no place in the
// z-order to walk from and no window whose margin the pointer could be in:
// the target is the topmost acceptable window holding the pointer, chosen
// and handled as the downward walk would.
static void TakeTopmostTarget(HWND fg, POINT pt) {
    HWND fgParent = fg != NULL ? GetParent(fg) : NULL;
    HWND w;
    // The main window is always a top-level window, so it names the top of
    // the z-order whatever is in front.
    for (w = GetWindow(hwndMain, GW_HWNDFIRST); w != NULL; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!Acceptable(w, fgParent, pt)) continue;
        HandleOrArm(w);
        return;
    }
}

// Everything of the tick after the countdown and the Caps Lock step: the
// gates, the pointer test and the choice of a target. `arrived` is where a
// move the pointer hook heard of took it; null for a tick, which reads the
// pointer once past the gates.
static void EvaluatePointer(const POINT* arrived) {
    POINT pt;
    RECT taskbar;
    HWND under, fg, fgParent;

    if (!running) return;
    if (setupOpen) return;
    if (LeftButtonDown()) return;

    // A pointer position that cannot be read counts as no movement.
    pt = lastPt;
    if (arrived != NULL) {
        pt = *arrived;
    } else {
        GetCursorPos(&pt);
    }
    if (pt.x == lastPt.x && pt.y == lastPt.y) return;
    lastPt = pt;
    under = WindowFromPoint(pt);

    if (trayPresent && GetWindowRect(hwndTaskbar, &taskbar) && RectHoldsPoint(&taskbar, pt)) {
        TryStartButton(under);
        return;
    }

    EndTaskbarVisit();
    fg = GetForegroundWindow();
    if (under == lastUnder) return;
    lastUnder = under;

    // The filters on the window in front have nothing to look at when no
    // window is in front.
    if (fg != NULL && TaskSwitcherInFront(fg)) return;
    if (fg != NULL && cfg.taskbarflag && ClassIs(fg, "Shell_TrayWnd")) return;
    if (UnderIsLeftAlone(under)) return;
    if (fg != NULL && UnownedDialogInFront(fg)) return;

    if (fg == NULL || IsDesktop(fg)) {
        TakeTopmostTarget(fg, pt);
        return;
    }

    if (StopInEdgeMargin(fg, under, pt)) return;

    // For a top-level fg this is its owner: moving onto it must not take
    // focus from the window it owns.
    fgParent = GetParent(fg);
    if (fgParent != NULL && WindowHoldsPoint(fgParent, pt)) return;

    // Activated in place, the window in front need not be on top: a walk
    // down from it could find a window that others above it cover. The
    // window the user sees under the pointer is the topmost.
    if (cfg.NoRaise) {
        TakeTopmostTarget(fg, pt);
        return;
    }
    WalkToTarget(fg, fgParent, pt);
}

LRESULT PollTick(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // While the hold key is down time stands still for the tick: not even a
    // pending activation counts down, so none can land while it is held.
    if (HoldKeyHeld()) return 0;

    // A pending activation runs out even while paused or in the setup
    // dialogs, so the countdown comes before every gate.
    AdvanceDelay();
    AdvanceRaise();

    if (!TrackCapsLock(hwnd)) return DefWindowProcA(hwnd, WM_TIMER, wParam, lParam);

    EvaluatePointer(NULL);
    return 0;
}

void EvaluateArrival(POINT pt) {
    // A change of the Caps Lock key that no tick has taken in yet may pause
    // the program or end the tick: the next tick decides, and evaluates the
    // move itself.
    if (cfg.StopMode > 1 && (LONG)GetKeyState(VK_CAPITAL) != lastCaps) return;
    if (HoldKeyHeld()) return;
    EvaluatePointer(&pt);
}
