// The excluded-applications dialog (template APPR) and its pattern edit box
// (template DANCHANGE). The list IDC_RUNNING shows the titles of the windows
// there are now; IDC_EXCLUDED is the working copy of the exclusion list,
// which replaces apprList and the stored list only on OK.
#include <cstring>

#include "app/appstate.h"
#include "dialogs/dialogs.h"
#include "settings/cfg.h"
#include "settings/layout.h"
#include "settings/settings.h"

char editBuf[80];

// Titles and entries are at most 79 bytes: titles are read into 80 bytes,
// and entries come from 80-byte slots, from titles or from editBuf.
#define TEXT_SIZE 80

static const char kListFullText[] = "対象外アプリは最大２５個までです。";
static const char kListFullCaption[] = "追加";

static void AddTitleIfShown(HWND list, HWND hwnd) {
    char title[TEXT_SIZE];

    title[0] = '\0';
    GetWindowTextA(hwnd, title, sizeof title);
    if (title[0] != '\0' && IsWindowVisible(hwnd))
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)title);
}

// Our own window first, then every window below it from the top down, then
// those above it from the nearest up.
static void FillRunning(HWND hDlg) {
    HWND list = GetDlgItem(hDlg, IDC_RUNNING);
    HWND hwnd;

    AddTitleIfShown(list, hwndMain);
    for (hwnd = GetWindow(hwndMain, GW_HWNDNEXT); hwnd != NULL; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
        AddTitleIfShown(list, hwnd);
    for (hwnd = GetWindow(hwndMain, GW_HWNDPREV); hwnd != NULL; hwnd = GetWindow(hwnd, GW_HWNDPREV))
        AddTitleIfShown(list, hwnd);
}

static void FillExcluded(HWND hDlg) {
    LONG i;

    for (i = 0; i < apprList.count && i < APPR_SLOTS; ++i)
        SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_ADDSTRING, 0, (LPARAM)apprList.slots[i].text);
}

// The prefix rule of the exclusion check: the entry covers a text that
// begins with it, byte for byte. A text shorter than the entry is never
// covered, since its NUL differs from the entry's next byte.
static BOOL Covers(const char* entry, const char* text) {
    return strncmp(text, entry, strlen(entry)) == 0;
}

static BOOL IsCovered(HWND hDlg, const char* candidate) {
    char entry[TEXT_SIZE];
    int i;

    for (i = 0;
         SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_GETTEXT, (WPARAM)i, (LPARAM)entry) != LB_ERR;
         ++i)
        if (Covers(entry, candidate)) return TRUE;
    return FALSE;
}

// The list holds at most as many entries as apprList has slots. A full list
// beeps and says so.
static BOOL RefuseWhenFull(HWND hDlg) {
    if (SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_GETCOUNT, 0, 0) < APPR_SLOTS) return FALSE;
    MessageBeep(MB_OK);
    MessageBoxA(hDlg, kListFullText, kListFullCaption, MB_ICONHAND);
    return TRUE;
}

// Reads the title selected in IDC_RUNNING; FALSE when none is.
static BOOL GetSelectedTitle(HWND hDlg, char* title) {
    LRESULT sel = SendDlgItemMessageA(hDlg, IDC_RUNNING, LB_GETCURSEL, 0, 0);

    title[0] = '\0';
    if (sel == LB_ERR) return FALSE;
    return SendDlgItemMessageA(hDlg, IDC_RUNNING, LB_GETTEXT, (WPARAM)sel, (LPARAM)title) != LB_ERR;
}

static void AddSelected(HWND hDlg) {
    char title[TEXT_SIZE];

    if (!GetSelectedTitle(hDlg, title)) return;
    // A covered title would add nothing to the exclusion, so it is not even
    // worth the limit message.
    if (IsCovered(hDlg, title)) return;
    if (RefuseWhenFull(hDlg)) return;
    SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_ADDSTRING, 0, (LPARAM)title);
}

static void DeleteSelected(HWND hDlg) {
    LRESULT sel = SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_GETCURSEL, 0, 0);

    if (sel != LB_ERR) SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_DELETESTRING, (WPARAM)sel, 0);
}

static void EditSelected(HWND hDlg) {
    if (!GetSelectedTitle(hDlg, editBuf)) return;
    // Tested before the user edits: whatever would be typed could not go in.
    if (RefuseWhenFull(hDlg)) return;
    // Only OK brings an edited text back; a box that could not even be
    // shown adds nothing either.
    if (DialogBoxParamA(hInstance, "DANCHANGE", hDlg, DanChangeDlgProc, 0) != IDOK) return;
    if (editBuf[0] == '\0') return;
    if (IsCovered(hDlg, editBuf)) return;
    SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_ADDSTRING, 0, (LPARAM)editBuf);
}

// All 25 values are written every time, the free ones as a lone NUL, so the
// stored list is always compact and never keeps an entry that was deleted.
static void SaveAppr(HWND hDlg) {
    HKEY software;
    HKEY maker;
    HKEY list;
    LRESULT count;
    char name[6];  // "Appr" and one letter
    char text[TEXT_SIZE];
    int i;

    OpenStoreKeys(KEY_APPR, &software, &maker, &list);

    count = SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_GETCOUNT, 0, 0);
    if (count == LB_ERR) count = 0;
    apprList.count = (LONG)count;

    strcpy(name, "ApprA");
    for (i = 0; i < APPR_SLOTS; ++i) {
        name[4] = (char)('A' + i);
        text[0] = '\0';
        if (SendDlgItemMessageA(hDlg, IDC_EXCLUDED, LB_GETTEXT, (WPARAM)i, (LPARAM)text) == LB_ERR)
            text[0] = '\0';
        if (list != NULL)
            RegSetValueExA(list, name, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
        strcpy(apprList.slots[i].text, text);
        apprList.slots[i].len = (LONG)strlen(text);
    }

    CloseStoreKeys(software, maker, list);
}

INT_PTR CALLBACK ApprDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            FillRunning(hDlg);
            FillExcluded(hDlg);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    SaveAppr(hDlg);
                    EndDialog(hDlg, IDOK);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(hDlg, IDCANCEL);
                    return TRUE;
                case IDC_ADD:
                    AddSelected(hDlg);
                    return FALSE;
                case IDC_RUNNING:
                    if (HIWORD(wParam) == LBN_DBLCLK) AddSelected(hDlg);
                    return FALSE;
                case IDC_DELETE:
                    DeleteSelected(hDlg);
                    return FALSE;
                case IDC_EXCLUDED:
                    if (HIWORD(wParam) == LBN_DBLCLK) DeleteSelected(hDlg);
                    return FALSE;
                case IDC_EDIT:
                    EditSelected(hDlg);
                    return FALSE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK DanChangeDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            SendDlgItemMessageA(hDlg, IDC_PATTERN, WM_SETTEXT, 0, (LPARAM)editBuf);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    SendDlgItemMessageA(hDlg, IDC_PATTERN, WM_GETTEXT, sizeof editBuf,
                                        (LPARAM)editBuf);
                    EndDialog(hDlg, IDOK);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(hDlg, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}
