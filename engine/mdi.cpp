// MDI child activation: focus following the mouse between the children of a
// multiple-document window, which the top-level walk never sees.
#include "app/appstate.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "settings/cfg.h"

HWND lastMdi = NULL;

// Posted, never sent: the child's own thread acts on them when it gets to
// them, and the tick does not wait for another program.
static void ActOnMdiChild(HWND child) {
    if (!IsIconic(child)) {
        PostMessageA(child, WM_CHILDACTIVATE, 0, 0);
        return;
    }
    switch (cfg.MDIIconMode) {
        case 2:
            PostMessageA(child, WM_NCLBUTTONDOWN, HTCAPTION, CAPTION_POINT);
            PostMessageA(child, WM_LBUTTONUP, 0, CAPTION_POINT);
            break;
        case 3:
            PostMessageA(child, WM_CHILDACTIVATE, 0, 0);
            break;
        case 4:
            PostMessageA(child, WM_SYSCOMMAND, SC_RESTORE, 0);
            // The restore has not happened yet: the glide aims at the rectangle
            // the child has now.
            if (cfg.MouseRun) GlideOntoWindow(child, cfg.MouseRunPos);
            break;
        default:
            break;
    }
}

void TryMdiChild(HWND under) {
    HWND w, p;
    if (!cfg.MDIActivate) return;
    if (under == lastMdi) return;
    if (GetParent(under) == NULL) return;
    lastMdi = under;
    // Every window in the chain whose parent is an MDI client is a child to
    // activate, so nested MDI frames are all brought to the same child.
    for (w = under; (p = GetParent(w)) != NULL; w = p) {
        if (ClassIs(p, "MDIClient")) ActOnMdiChild(w);
    }
}
