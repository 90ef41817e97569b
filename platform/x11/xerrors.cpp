#include "platform/x11/xerrors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <set>
#include <string>
#include <utility>

namespace zp::x11 {

bool ExpectedXError(int errorCode, int requestCode) {
    switch (errorCode) {
        case BadWindow:
        case BadDrawable:
            return true;
        case BadMatch:
            return requestCode == X_SetInputFocus || requestCode == X_ConfigureWindow ||
                   requestCode == X_GetImage;
        default:
            return false;
    }
}

void ReportXError(Display* d, const XErrorReport& e, const char* programName, FILE* report) {
    if (ExpectedXError(e.errorCode, e.requestCode)) return;
    // A fault repeats at every tick; the first of each kind says enough.
    static std::set<std::pair<int, int>> reported;
    constexpr size_t kMostKinds = 32;
    if (reported.size() >= kMostKinds || !reported.insert({e.errorCode, e.requestCode}).second)
        return;
    char text[160] = "";
    if (d) XGetErrorText(d, e.errorCode, text, sizeof text);
    std::fprintf(report, "%s: unexpected X error %d (%s) from request %d.%d; carrying on.\n",
                 programName, e.errorCode, text, e.requestCode, e.minorCode);
    std::fflush(report);
}

}  // namespace zp::x11
