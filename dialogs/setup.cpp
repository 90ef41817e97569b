// The setup launcher and the About box.
#include "app/appstate.h"
#include "dialogs/dialogs.h"

// Runs the launcher, which opens its child dialogs modally, and a separate About box. While
// setupOpen is nonzero PollTick picks no new target, though a countdown already pending still runs
// out.
LONG setupOpen;

static void RunChild(HWND hDlg, LPCSTR name, DLGPROC proc) {
    // Returns only once the child has closed, so setupOpen stays 1 for the child's whole life.
    DialogBoxParamA(hInstance, name, hDlg, proc, 0);
}

INT_PTR CALLBACK SetupDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            setupOpen = 1;
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:
                    // Left at 1 after closing, the flag would keep the tick from choosing windows.
                    setupOpen = 0;
                    EndDialog(hDlg, LOWORD(wParam));
                    return TRUE;
                case IDC_OPEN_DOUSA:
                    RunChild(hDlg, "DOUSA", DousaDlgProc);
                    return FALSE;
                case IDC_OPEN_APPR:
                    RunChild(hDlg, "APPR", ApprDlgProc);
                    return FALSE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

// Leaves setupOpen alone, so this box by itself does not pause the tick.
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(hDlg, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}
