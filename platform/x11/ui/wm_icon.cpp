#include "platform/x11/ui/wm_icon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "platform/core/core.h"
#include "platform/x11/ui/icon_set.h"

namespace zp::x11::ui {

namespace {

// Asked through the window API, as any program would ask: the records
// are the core's.
HICON IconFor(HWND h) {
    // Owner chains are loop-free (the core refuses cycles); the bound is a
    // second guard.
    for (int depth = 0; h != nullptr && depth < 64; ++depth) {
        if (DWORD icon = GetClassLongA(h, GCL_HICON)) return MakeHandle<HICON>(icon);
        h = GetWindow(h, GW_OWNER);
    }
    return nullptr;
}

}  // namespace

void SetWindowIcon(Display* d, unsigned long x, HWND h, unsigned long netWmIcon) {
    HICON icon = IconFor(h);
    const IconImage* img = icon ? FindIconImage(icon) : nullptr;
    if (!img) return;
    // Resampled once: every window of the program shows the same icon.
    static std::vector<uint32_t> lastPixels;
    static int lastWidth = 0;
    static std::vector<long> data;
    if (data.empty() || lastWidth != img->width || lastPixels != img->argb) {
        data = NetWmIconData(MakeIconSet(img->width, img->height, img->argb));
        lastWidth = img->width;
        lastPixels = img->argb;
    }
    if (data.empty()) return;
    XChangeProperty(d, x, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
}

}  // namespace zp::x11::ui
