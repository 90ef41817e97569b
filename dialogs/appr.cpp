// Placeholder until the excluded-applications dialog lands: it closes.
#include "app/appstate.h"
#include "dialogs/dialogs.h"

char editBuf[80];

INT_PTR CALLBACK ApprDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK DanChangeDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    return ApprDlgProc(hDlg, message, wParam, lParam);
}
