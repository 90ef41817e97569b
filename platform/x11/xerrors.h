// What the backend makes of an X error. Windows vanish and change between
// an event and the next request about them; the errors that explains are
// expected and absorbed, as the cache catches up from the events that
// follow. Any other error is a fault of ours or of the server, and is
// reported, once for each kind, rather than swallowed.
#ifndef ZEPHINE32_PLATFORM_X11_XERRORS_H
#define ZEPHINE32_PLATFORM_X11_XERRORS_H

#include <cstdio>

typedef struct _XDisplay Display;

namespace zp::x11 {

// True for the errors a vanished or changing window explains: BadWindow
// and BadDrawable from any request; BadMatch from a focus given to a
// window no longer viewable, a restack against a sibling that moved, or an
// image read from a window no longer on screen.
bool ExpectedXError(int errorCode, int requestCode);

// The error handler's work: absorbs what ExpectedXError expects; writes
// one line to `report` for the first error of each other kind (error code
// and request), naming `programName`, and carries on.
struct XErrorReport {
    int errorCode = 0;
    int requestCode = 0;
    int minorCode = 0;
};
void ReportXError(Display* d, const XErrorReport& e, const char* programName, FILE* report);

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_XERRORS_H
