// The operating-environment dialog (template DOUSA): it shows the settings,
// and on OK applies them at once and stores them under the settings key.
// Nothing changes before OK; Cancel leaves memory and registry untouched.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/appstate.h"
#include "dialogs/dialogs.h"
#include "settings/cfg.h"
#include "settings/layout.h"
#include "settings/settings.h"

// A number field is read into 8 bytes, so only its first 7 characters count
// and no text can overflow the conversion.
#define NUMBER_TEXT_SIZE 8
#define MIN_TIMER 100

static const char kDousaCaption[] = "動作環境";
static const char kNotStoredText[] =
    "設定の一部を保存できませんでした。\n"
    "変更は有効ですが、保存されなかった設定は次回の起動時に元に戻ります。\n"
    "しばらくしてから、もう一度OKを押してください。";

static BOOL IsChecked(HWND hDlg, int id) {
    return SendDlgItemMessageA(hDlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

static void CheckIf(HWND hDlg, int id, BOOL on) {
    if (on) SendDlgItemMessageA(hDlg, id, BM_SETCHECK, BST_CHECKED, 0);
}

static void Disable(HWND hDlg, int id) {
    EnableWindow(GetDlgItem(hDlg, id), FALSE);
}

static void SetNumberText(HWND hDlg, int id, LONG value) {
    char text[12];  // "-2147483648" and the NUL
    sprintf(text, "%d", (int)value);
    SendDlgItemMessageA(hDlg, id, WM_SETTEXT, 0, (LPARAM)text);
}

// Checks the button of a group that stands for mode (1 is the first button);
// a mode outside the group checks none, so OK without a choice keeps it.
static void CheckMode(HWND hDlg, int firstId, int buttons, LONG mode) {
    if (mode >= 1 && mode <= buttons) CheckIf(hDlg, firstId + (int)mode - 1, TRUE);
}

static void FillDousa(HWND hDlg) {
    CheckIf(hDlg, IDC_WAVEFLAG, cfg.beep == 1);
    SetNumberText(hDlg, IDC_TIMER, cfg.timer);
    SetNumberText(hDlg, IDC_ESSIZE, cfg.EsSize);
    SetNumberText(hDlg, IDC_CHIENTIME, cfg.chientime);
    CheckMode(hDlg, IDC_ICONMODE1, 4, cfg.IconMode);
    CheckMode(hDlg, IDC_MDIICONMODE1, 4, cfg.MDIIconMode);
    CheckMode(hDlg, IDC_STOPMODE1, 3, cfg.StopMode);
    // An older layout's "beep" shows through the same box as the wave.
    CheckIf(hDlg, IDC_WAVEFLAG, cfg.waveflag == 1);
    SendDlgItemMessageA(hDlg, IDC_WAVE, WM_SETTEXT, 0, (LPARAM)cfg.wave);
    CheckIf(hDlg, IDC_MDIACTIVATE, cfg.MDIActivate != 0);
    CheckIf(hDlg, IDC_CHIENFLAG, cfg.chienflag != 0);
    SendDlgItemMessageA(hDlg, IDC_TASKM, WM_SETTEXT, 0, (LPARAM)cfg.TaskM);
    CheckIf(hDlg, IDC_MOUSERUN, cfg.MouseRun != 0);
    CheckIf(hDlg, IDC_RUNCENTRE, cfg.MouseRunPos == 1);
    CheckIf(hDlg, IDC_RUNTOPLEFT, cfg.MouseRunPos == 2);
    CheckIf(hDlg, IDC_TASKBARFLAG, cfg.taskbarflag != 0);
    CheckIf(hDlg, IDC_STARTBUTTON, cfg.startbuttonflag != 0);
    CheckIf(hDlg, IDC_PROGRAMMENU, cfg.programmenuflag != 0);
}

// Disabled controls are only greyed: OK still reads and stores them.
static void ApplyEnabling(HWND hDlg) {
    int id;

    if (!trayPresent) {
        Disable(hDlg, IDC_TASKBARFLAG);
        Disable(hDlg, IDC_STARTBUTTON);
        Disable(hDlg, IDC_PROGRAMMENU);
        return;
    }
    if (cfg.startbuttonflag == 0) Disable(hDlg, IDC_PROGRAMMENU);
    // The shell's taskbar handles minimised windows and task switching.
    Disable(hDlg, IDC_ICONGROUP);
    for (id = IDC_ICONMODE1; id < IDC_ICONMODE1 + 4; ++id) Disable(hDlg, id);
    Disable(hDlg, IDC_TASKM);
    Disable(hDlg, IDC_TASKMLABEL);
}

// ---- Saving ----------------------------------------------------------------

static BOOL IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks, one optional sign, then digits up to the first non-digit; no
// digits give 0.
static LONG ReadNumber(HWND hDlg, int id) {
    char text[NUMBER_TEXT_SIZE];
    const char* p = text;
    LONG value = 0;
    BOOL negative = FALSE;

    text[0] = '\0';
    SendDlgItemMessageA(hDlg, id, WM_GETTEXT, sizeof text, (LPARAM)text);
    text[sizeof text - 1] = '\0';
    while (IsBlank(*p)) ++p;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        ++p;
    }
    return negative ? -value : value;
}

static void ReadText(HWND hDlg, int id, char* field, int size) {
    char text[WAVE_SIZE];  // the larger of the two text fields

    text[0] = '\0';
    SendDlgItemMessageA(hDlg, id, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
    text[size - 1] = '\0';
    strcpy(field, text);
}

// The button of a group that is checked gives the mode (the last one wins);
// with none checked the mode stays as it was.
static LONG CheckedMode(HWND hDlg, int firstId, int buttons, LONG mode) {
    int i;

    for (i = 0; i < buttons; ++i)
        if (IsChecked(hDlg, firstId + i)) mode = i + 1;
    return mode;
}

static LONG ClampAtLeast(LONG value, LONG least) {
    return value < least ? least : value;
}

// Applies the dialog in memory in any case; returns FALSE when not every
// value could be stored.
static BOOL SaveDousa(HWND hDlg) {
    StoreSave save;
    StoreSave* settings = &save;
    LONG interval;

    BeginSave(&save, KEY_CFG);

    cfg.waveflag = IsChecked(hDlg, IDC_WAVEFLAG);
    SaveFlag(settings, "waveflag", cfg.waveflag);
    cfg.MDIActivate = IsChecked(hDlg, IDC_MDIACTIVATE);
    SaveFlag(settings, "MDIActivate", cfg.MDIActivate);
    cfg.MouseRun = IsChecked(hDlg, IDC_MOUSERUN);
    SaveFlag(settings, "MouseRun", cfg.MouseRun);
    cfg.chienflag = IsChecked(hDlg, IDC_CHIENFLAG);
    SaveFlag(settings, "chienflag", cfg.chienflag);
    // Without a taskbar these stay as loaded, and so do their stored values.
    if (trayPresent) {
        cfg.taskbarflag = IsChecked(hDlg, IDC_TASKBARFLAG);
        SaveFlag(settings, "taskbarflag", cfg.taskbarflag);
        cfg.startbuttonflag = IsChecked(hDlg, IDC_STARTBUTTON);
        SaveFlag(settings, "startbuttonflag", cfg.startbuttonflag);
        cfg.programmenuflag = IsChecked(hDlg, IDC_PROGRAMMENU);
        SaveFlag(settings, "programmenuflag", cfg.programmenuflag);
    }

    ReadText(hDlg, IDC_WAVE, cfg.wave, WAVE_SIZE);
    SavePlainText(settings, "wave", cfg.wave);
    OpenWave();
    ReadText(hDlg, IDC_TASKM, cfg.TaskM, TASKM_SIZE);
    SavePlainText(settings, "TaskM", cfg.TaskM);

    // Restarting the timer only on a change keeps the tick's rhythm when the
    // user saved something else.
    interval = ClampAtLeast(ReadNumber(hDlg, IDC_TIMER), MIN_TIMER);
    if (interval != cfg.timer) {
        cfg.timer = interval;
        KillTimer(hwndMain, POLL_TIMER);
        SetTimer(hwndMain, POLL_TIMER, (UINT)cfg.timer, NULL);
    }
    SaveNumber(settings, "timer", cfg.timer);
    cfg.chientime = ClampAtLeast(ReadNumber(hDlg, IDC_CHIENTIME), 0);
    SaveNumber(settings, "chientime", cfg.chientime);
    cfg.EsSize = ClampAtLeast(ReadNumber(hDlg, IDC_ESSIZE), 0);
    SaveNumber(settings, "EsSize", cfg.EsSize);

    cfg.IconMode = CheckedMode(hDlg, IDC_ICONMODE1, 4, cfg.IconMode);
    SaveNumber(settings, "IconMode", cfg.IconMode);
    cfg.MDIIconMode = CheckedMode(hDlg, IDC_MDIICONMODE1, 4, cfg.MDIIconMode);
    SaveNumber(settings, "MDIIconMode", cfg.MDIIconMode);
    cfg.StopMode = CheckedMode(hDlg, IDC_STOPMODE1, 3, cfg.StopMode);
    SaveNumber(settings, "StopMode", cfg.StopMode);
    // No key state equals 2, so the next tick reads Caps Lock afresh under
    // the new StopMode.
    lastCaps = 2;
    cfg.MouseRunPos = CheckedMode(hDlg, IDC_RUNCENTRE, 2, cfg.MouseRunPos);
    SaveNumber(settings, "MouseRunPos", cfg.MouseRunPos);

    return EndSave(&save);
}

INT_PTR CALLBACK DousaDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            FillDousa(hDlg);
            ApplyEnabling(hDlg);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    // The values already work; kept open so that OK can store
                    // them once the store is free again.
                    if (!SaveDousa(hDlg)) {
                        MessageBoxA(hDlg, kNotStoredText, kDousaCaption,
                                    MB_OK | MB_ICONEXCLAMATION);
                        return TRUE;
                    }
                    EndDialog(hDlg, IDOK);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(hDlg, IDCANCEL);
                    return TRUE;
                case IDC_STARTBUTTON:
                    // The Programs menu only opens after the Start button is pressed.
                    EnableWindow(GetDlgItem(hDlg, IDC_PROGRAMMENU),
                                 IsChecked(hDlg, IDC_STARTBUTTON));
                    return FALSE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}
