// The setup dialogs' procedures, named after their templates.
#ifndef ZEPHINE32_DIALOGS_DIALOGS_H
#define ZEPHINE32_DIALOGS_DIALOGS_H

#include "platform/win32.h"
#include "res/resource.h"

// Declares the callbacks that the dialog manager runs for the setup windows; SetupDlgProc hands
// DousaDlgProc and ApprDlgProc to modal children, so both run while the launcher is still open.
INT_PTR CALLBACK SetupDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DousaDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ApprDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DanChangeDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

#endif  // ZEPHINE32_DIALOGS_DIALOGS_H
