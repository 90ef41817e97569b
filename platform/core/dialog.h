// The dialog manager's state for one dialog window.
#ifndef ZEPHINE32_PLATFORM_CORE_DIALOG_H
#define ZEPHINE32_PLATFORM_CORE_DIALOG_H

#include "platform/core/internal.h"

namespace zp {

namespace res {
struct DialogTemplate;
}

struct DialogState {
    DLGPROC proc = nullptr;
    INT_PTR result = 0;
    bool ended = false;
    bool initializing = false;
    LRESULT msgResult = 0;  // DWL_MSGRESULT
    int defId = 0;          // set by DM_SETDEFID; 0: the template's default button
    FontSpec font;
    HFONT fontHandle = nullptr;
    int baseX = 8;  // dialog base units: pixels = units * base / 4 (x) or / 8 (y)
    int baseY = 16;
    HWND lastFocus = nullptr;  // the control that had the focus when the dialog lost it
    // The owner this dialog's modal loop disabled: only that one is enabled
    // again at the end, so an owner that was disabled before stays so.
    HWND disabledOwner = nullptr;
};

DialogState* DialogOf(HWND h);
FontSpec DialogFontFor(const std::string& face, int pointSize);
void DialogBaseUnits(const FontSpec& font, int* baseX, int* baseY);
// Dialog units to pixels for the given base units, rounded to the nearest
// pixel as Windows' MulDiv rounds: x * baseX / 4 and y * baseY / 8.
int DialogUnitsToPixelsX(int du, int baseX);
int DialogUnitsToPixelsY(int du, int baseY);
void FocusControl(HWND dlg, HWND ctl);
// Creates a dialog and its controls from a template and sends WM_INITDIALOG;
// the dialog is still hidden unless its template says visible.
HWND CreateDialogFromTemplate(const res::DialogTemplate& t, HINSTANCE instance, HWND owner,
                              DLGPROC proc, LPARAM param);
// Runs the modal loop of a created dialog until EndDialog; returns its result.
INT_PTR RunModal(HWND dlg, HWND owner, bool visible);

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_DIALOG_H
