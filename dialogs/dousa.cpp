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
#include "settings/table.h"

// A number field is read into 8 bytes, so only its first 7 characters count
// and no text can overflow the conversion.
#define NUMBER_TEXT_SIZE 8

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
    // An older layout's "beep" shows through the same box as the wave.
    CheckIf(hDlg, IDC_WAVEFLAG, cfg.beep == 1);
    for (int i = 0; i < kSettingCount; i++) {
        const SettingRow* row = &kSettings[i];
        if (row->control == 0) continue;
        switch (row->kind) {
            case SETTING_NUMBER:
                SetNumberText(hDlg, row->control, *row->number);
                break;
            case SETTING_MODE:
                CheckMode(hDlg, row->control, row->buttons, *row->number);
                break;
            case SETTING_FLAG:
                CheckIf(hDlg, row->control, *row->number != 0);
                break;
            case SETTING_TEXT:
                SendDlgItemMessageA(hDlg, row->control, WM_SETTEXT, 0, (LPARAM)row->text);
                break;
            case SETTING_OPTION:  // the template has no control for one
                break;
        }
    }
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

    if (size > (int)sizeof text) size = sizeof text;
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

static void SaveRow(HWND hDlg, StoreSave* settings, const SettingRow* row) {
    switch (row->kind) {
        case SETTING_NUMBER:
            *row->number = ClampAtLeast(ReadNumber(hDlg, row->control), row->lower);
            SaveNumber(settings, row->name, *row->number);
            break;
        case SETTING_MODE:
            *row->number = CheckedMode(hDlg, row->control, row->buttons, *row->number);
            SaveNumber(settings, row->name, *row->number);
            break;
        case SETTING_FLAG:
            *row->number = IsChecked(hDlg, row->control);
            SaveFlag(settings, row->name, *row->number);
            break;
        case SETTING_TEXT:
            ReadText(hDlg, row->control, row->text, row->size);
            SavePlainText(settings, row->name, row->text);
            break;
        case SETTING_OPTION:
            break;
    }
}

// Applies the dialog in memory in any case; returns FALSE when not every
// value could be stored.
static BOOL SaveDousa(HWND hDlg) {
    StoreSave save;
    LONG interval = cfg.timer;

    BeginSave(&save, KEY_CFG);
    for (int i = 0; i < kSettingCount; i++) {
        const SettingRow* row = &kSettings[i];
        if (row->control == 0) continue;
        // Without a taskbar these stay as loaded, and so do their stored values.
        if ((row->paths & SETTING_TASKBAR) && !trayPresent) continue;
        SaveRow(hDlg, &save, row);
    }

    OpenWave();
    // Restarting the timer only on a change keeps the tick's rhythm when the
    // user saved something else.
    if (interval != cfg.timer) {
        KillTimer(hwndMain, POLL_TIMER);
        SetTimer(hwndMain, POLL_TIMER, (UINT)cfg.timer, NULL);
    }
    // No key state equals 2, so the next tick reads Caps Lock afresh under
    // the new StopMode.
    lastCaps = 2;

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
