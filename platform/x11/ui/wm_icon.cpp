/*
 * Looks for an icon on a window's class, then along its owners, converts it to _NET_WM_ICON data
 * and stores that on the X window, keeping the last conversion and the atom in statics between
 * calls.
 */
#include "platform/x11/ui/wm_icon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "platform/core/core.h"
#include "platform/core/internal.h"
#include "platform/x11/ui/icon_set.h"

namespace zp::x11::ui {

namespace {

HICON IconFor(const Window& w) {
    Core& c = Core::Get();
    const Window* at = &w;
    // Owner chains are loop-free (the core refuses cycles); the bound is a
    // second guard.
    for (int depth = 0; at != nullptr && depth < 64; ++depth) {
        if (at->wclass && at->wclass->icon) return at->wclass->icon;
        // An owner handle the core does not find ends the walk with no icon.
        at = at->owner ? c.Find(at->owner) : nullptr;
    }
    return nullptr;
}

}  // namespace

void SetWindowIcon(Display* d, unsigned long x, const Window& w) {
    HICON icon = IconFor(w);
    const IconImage* img = icon ? FindIconImage(icon) : nullptr;
    if (!img) return;
    // Resampled once: every window of the program shows the same icon.
    static std::vector<uint32_t> lastPixels;
    static int lastWidth = 0;
    static std::vector<long> data;
    // Compared by content, not by handle; the width counts too, as 16x32 and 32x16 images both
    // hold 512 pixels.
    if (data.empty() || lastWidth != img->width || lastPixels != img->argb) {
        data = NetWmIconData(MakeIconSet(img->width, img->height, img->argb));
        lastWidth = img->width;
        lastPixels = img->argb;
    }
    if (data.empty()) return;
    static Display* internedFor = nullptr;
    static Atom netWmIcon = 0;
    // Atoms belong to a server, so another connection asks again.
    if (internedFor != d) {
        netWmIcon = XInternAtom(d, "_NET_WM_ICON", False);
        internedFor = d;
    }
    // Format 32 makes Xlib read an array of long, even where long has 64 bits.
    XChangeProperty(d, x, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
}

}  // namespace zp::x11::ui
