// What the tick does with the window it has chosen: bring it forward, act on
// it while minimised, or hold it back for the activation delay.
#include <string.h>

#include "app/app.h"
#include "app/appstate.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "settings/cfg.h"

HWND pendingTarget = NULL;
LONG countdown = 0;
LONG pendingNotIconic = 0;
HWND raiseTarget = NULL;
LONG raiseCountdown = 0;

// An entry that names an application rather than a title begins so; no
// title a user would exclude by its beginning starts with two colons.
#define APP_RULE "::"
#define APP_RULE_LEN 2

// Names read of the target once, when the first rule wants one.
struct AppNames {
    HWND w;
    BOOL read;
    char cls[ENGINE_TEXT_SIZE];
    char instance[ENGINE_TEXT_SIZE];
};

// "NAME" is the whole name, "NAME*" any name beginning with NAME.
static BOOL NameMatches(const char* name, const char* pattern, size_t n) {
    if (n > 0 && pattern[n - 1] == '*') return strncmp(name, pattern, n - 1) == 0;
    return strlen(name) == n && strncmp(name, pattern, n) == 0;
}

// rule is what follows APP_RULE, n bytes: "class=NAME" or "instance=NAME".
// A rule of any other kind matches nothing.
static BOOL AppRuleMatches(AppNames* names, const char* rule, size_t n) {
    static const char kClass[] = "class=";
    static const char kInstance[] = "instance=";
    if (!names->read) {
        names->read = TRUE;
        GetClassNameA(names->w, names->cls, sizeof names->cls);
        GetWindowModuleFileNameA(names->w, names->instance, sizeof names->instance);
    }
    if (n >= sizeof kClass - 1 && strncmp(rule, kClass, sizeof kClass - 1) == 0)
        return NameMatches(names->cls, rule + (sizeof kClass - 1), n - (sizeof kClass - 1));
    if (n >= sizeof kInstance - 1 && strncmp(rule, kInstance, sizeof kInstance - 1) == 0)
        return NameMatches(names->instance, rule + (sizeof kInstance - 1),
                           n - (sizeof kInstance - 1));
    return FALSE;
}

static BOOL IsExcluded(HWND w, const char* title) {
    AppNames names;
    names.w = w;
    names.read = FALSE;
    LONG count = apprList.count;
    // A count beyond the slots (a damaged store) cannot reach past them.
    if (count > APPR_SLOTS) count = APPR_SLOTS;
    for (LONG i = 0; i < count; i++) {
        const ApprEntry* e = &apprList.slots[i];
        if (e->text[0] == '\0') continue;
        size_t n = (size_t)e->len;
        // A length that cannot belong to the slot's text is not trusted.
        if (e->len < 0 || e->len >= APPR_TEXT_SIZE) n = strnlen(e->text, APPR_TEXT_SIZE);
        if (cfg.ApprByApp && n >= APP_RULE_LEN && strncmp(e->text, APP_RULE, APP_RULE_LEN) == 0) {
            if (AppRuleMatches(&names, e->text + APP_RULE_LEN, n - APP_RULE_LEN)) return TRUE;
            continue;
        }
        if (strncmp(title, e->text, n) == 0) return TRUE;
    }
    return FALSE;
}

// Where the window manager cannot leave the stacking order alone, the
// platform raises the window as an ordinary activation would.
static void ActivateInPlace(HWND w) {
    if (!SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER)) {
        SetForegroundWindow(w);
        return;
    }
    raiseTarget = w;
    raiseCountdown = cfg.RaiseDelay;
}

// The pointer is over w itself or one of its controls, not over a window
// that overlaps it. A position that cannot be read counts as no movement.
static BOOL PointerOn(HWND w) {
    POINT pt;
    HWND under;
    if (!GetCursorPos(&pt)) return TRUE;
    under = WindowFromPoint(pt);
    while (under != NULL && under != w && (GetWindowLongA(under, GWL_STYLE) & WS_CHILD))
        under = GetParent(under);
    return under == w;
}

// Counts down like the activation delay, one poll interval a tick, and is
// given up as soon as the pointer is off the window.
void AdvanceRaise(void) {
    if (raiseCountdown <= 0) return;
    if (!cfg.NoRaise || !IsWindow(raiseTarget) || !PointerOn(raiseTarget)) {
        raiseCountdown = 0;
        return;
    }
    raiseCountdown = ClampToLong((long long)raiseCountdown - cfg.timer);
    if (raiseCountdown > 0) return;
    SetForegroundWindow(raiseTarget);
}

void ActivateTarget(HWND w) {
    char title[ENGINE_TEXT_SIZE];
    lastUnder = NULL;
    title[0] = '\0';
    if (apprList.count != 0) {
        GetWindowTextA(w, title, sizeof title);
        title[sizeof title - 1] = '\0';
        if (IsExcluded(w, title)) return;
    }
    // The title buffer doubles as the return buffer; nothing reads it back.
    if (cfg.waveflag && cfg.wave[0] != '\0')
        mciSendStringA("play wa from 0", title, sizeof title, hwndMain);
    if (cfg.beep) MessageBeep(MB_OK);
    if (cfg.NoRaise) {
        ActivateInPlace(w);
    } else {
        SetForegroundWindow(w);
    }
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
    // Nothing lands while the hold key is down; the first tick after its
    // release starts the wait again.
    if (HoldKeyHeld()) return;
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
