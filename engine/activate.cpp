// What the tick does with the window it has chosen: bring it forward, act on
// it while minimised, or hold it back for the activation delay.
#include <string.h>

#include "app/appstate.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "settings/cfg.h"

HWND pendingTarget = NULL;
LONG countdown = 0;
LONG pendingNotIconic = 0;

static BOOL TitleIsExcluded(const char* title) {
    LONG count = apprList.count;
    // A count beyond the slots (a damaged store) cannot reach past them.
    if (count > APPR_SLOTS) count = APPR_SLOTS;
    for (LONG i = 0; i < count; i++) {
        const ApprEntry* e = &apprList.slots[i];
        if (e->text[0] == '\0') continue;
        size_t n = (size_t)e->len;
        // A length that cannot belong to the slot's text is not trusted.
        if (e->len < 0 || e->len >= APPR_TEXT_SIZE) n = strnlen(e->text, APPR_TEXT_SIZE);
        if (strncmp(title, e->text, n) == 0) return TRUE;
    }
    return FALSE;
}

void ActivateTarget(HWND w) {
    char title[ENGINE_TEXT_SIZE];
    lastUnder = NULL;
    title[0] = '\0';
    if (apprList.count != 0) {
        GetWindowTextA(w, title, sizeof title);
        title[sizeof title - 1] = '\0';
        if (TitleIsExcluded(title)) return;
    }
    // The title buffer doubles as the return buffer; nothing reads it back.
    if (cfg.waveflag && cfg.wave[0] != '\0')
        mciSendStringA("play wa from 0", title, sizeof title, hwndMain);
    if (cfg.beep) MessageBeep(MB_OK);
    SetForegroundWindow(w);
}

void ApplyIconMode(HWND w) {
    lastUnder = NULL;
    switch (cfg.IconMode) {
        case 2:
            SetForegroundWindow(w);
            PostMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, CAPTION_POINT);
            PostMessageA(w, WM_LBUTTONUP, 0, CAPTION_POINT);
            break;
        case 3:
            SetForegroundWindow(w);
            break;
        case 4:
            // ShowWindow returns after the restore, so the rectangle read for
            // the glide is the restored one.
            ShowWindow(w, SW_SHOWNORMAL);
            if (cfg.MouseRun) GlideOntoWindow(w, cfg.MouseRunPos);
            break;
        default:
            break;
    }
}

static void HandlePending(void) {
    if (pendingNotIconic) {
        ActivateTarget(pendingTarget);
    } else {
        ApplyIconMode(pendingTarget);
    }
}

// With sokuji set the delay has a one-shot timer of its own, so that it runs
// out chientime milliseconds after the arming instead of at a tick.
UINT_PTR delayTimer = 0;

static void StopDelayTimer(void) {
    if (delayTimer == 0) return;
    KillTimer(hwndMain, delayTimer);
    delayTimer = 0;
}

static void CALLBACK DelayTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
    (void)hwnd;
    (void)msg;
    (void)id;
    (void)time;
    StopDelayTimer();
    // Clearing the flag meanwhile freezes the countdown, as it does at a
    // tick; the next tick with the flag set starts the timer again.
    if (!cfg.chienflag || countdown <= 0) return;
    countdown = 0;
    HandlePending();
}

static void StartDelayTimer(void) {
    delayTimer = SetTimer(hwndMain, DELAY_TIMER, (UINT)countdown, DelayTimerProc);
}

void ArmDelay(HWND w) {
    pendingTarget = w;
    countdown = cfg.chientime;
    // The window is handled by the state it had when chosen, even if it is
    // restored or minimised while the countdown runs.
    pendingNotIconic = IsIconic(w) ? 0 : 1;
    if (cfg.sokuji && countdown > 0) StartDelayTimer();
}

void AdvanceDelay(void) {
    if (!cfg.chienflag || countdown <= 0) return;
    if (cfg.sokuji) {
        if (delayTimer == 0) StartDelayTimer();
        return;
    }
    // The countdown counts ticks: each one takes off one poll interval.
    countdown = ClampToLong((long long)countdown - cfg.timer);
    if (countdown > 0) return;
    HandlePending();
}

void CancelDelay(void) {
    if (cfg.chienflag && countdown > 0) {
        countdown = 0;
        StopDelayTimer();
    }
}
