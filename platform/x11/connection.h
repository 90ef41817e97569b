// The request layer under the X11 backend: the connection, the atoms it
// interns once, and the few requests whose replies are waited for, each
// counted in Stats so the benchmarks can say what a tick costs the server.
// Reads can be asked first and taken later, so that many are answered in
// one round trip: a new window's dozen properties cost one wait, not a
// dozen.
#ifndef ZEPHINE32_PLATFORM_X11_CONNECTION_H
#define ZEPHINE32_PLATFORM_X11_CONNECTION_H

#include <X11/Xlib.h>

#include <array>
#include <vector>

#include "platform/x11/stats.h"

namespace zp::x11 {

using XWindow = ::Window;

// Interned once at start, for the whole backend (its cache, our windows,
// the tray icon); indexed by this enum.
enum AtomId {
    kWmState,
    kWmProtocols,
    kWmDeleteWindow,
    kUtf8String,
    kNetSupported,
    kNetSupportingWmCheck,
    kNetActiveWindow,
    kNetClientList,
    kNetWmName,
    kNetWmWindowType,
    kTypeDesktop,
    kTypeDock,
    kTypeDialog,
    kTypeMenu,
    kTypePopupMenu,
    kTypeDropdownMenu,
    kTypeCombo,
    kTypeNormal,
    kNetWmState,
    kStateHidden,
    kStateModal,
    kGtkShowWindowMenu,
    kNetWmIconGeometry,
    kNetWmPid,
    kNetWmStrut,
    kNetWmStrutPartial,
    kNetFrameExtents,
    kGtkFrameExtents,
    kManager,
    kPeer,
    kPeerMessage,
    kPeerReply,
    kRunning,  // the selection the first copy on a display holds
    kMotifHints,
    kStateSkipTaskbar,
    kNetMoveResize,
    kNetWmIcon,
    kTypeTooltip,
    kTrayOpcode,
    kTrayVisual,
    kXembedInfo,
    kTraySelection,  // named per screen, filled in at start
    kAtomLast
};

using AtomTable = std::array<Atom, kAtomLast>;
// Interns every atom of the enum on `d` in one round trip, the tray
// selection named for `screen`.
void InternAtomTable(Display* d, int screen, AtomTable* atoms);

// Titles and class names longer than this are cut when read: the program
// reads at most 99 bytes of either.
inline constexpr long kMaxPropertyLongs = 1024;

struct Property {
    Atom type = 0;
    int format = 0;
    std::vector<unsigned char> bytes;  // format 8
    std::vector<long> longs;           // format 32
    bool ok = false;
};

// A read asked of the server whose answer is not taken yet. Every one must
// be taken once, or the connection keeps its answer for good.
struct Asked {
    unsigned int sequence = 0;
};

// Where a window lies relative to its parent, as asked.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Connection {
    Display* d = nullptr;
    int screen = 0;
    XWindow root = 0;
    AtomTable atom{};
    Stats stats;

    // Interns every atom in one round trip.
    void InternAtoms();
    Property GetProperty(XWindow w, Atom prop, long maxLongs = kMaxPropertyLongs);
    // Reads sent now and waited for at the first Take: whatever was asked
    // before that comes back with it. A window that has gone answers
    // nothing (not ok, false), with no error to handle.
    Asked AskProperty(XWindow w, Atom prop, long maxLongs = kMaxPropertyLongs);
    Asked AskGeometry(XWindow w);
    // Where w's origin lies in `to`.
    Asked AskTranslate(XWindow w, XWindow to);
    Property TakeProperty(Asked p);
    bool TakeGeometry(Asked p, Geometry* out);
    bool TakeTranslate(Asked p, int* x, int* y);
    // w's parent, or 0 when w has gone.
    XWindow ParentOf(XWindow w);
    // Where the pointer is on the root, and the buttons held (Xlib's mask),
    // waited for at once. Through XCB: Xlib's own query reads the
    // connection twice more after the answer, for events that the next
    // batch takes in anyway.
    // `sequence` is the query's own, for telling the events made before it.
    bool QueryPointer(int* x, int* y, unsigned* mask, unsigned* sequence);
    // A format-32 client message about `window`, sent to `destination` with
    // `mask`; the one way this backend speaks to other clients.
    void SendClientMessage(XWindow destination, long mask, XWindow window, Atom type,
                           const std::array<long, 5>& data);
    // Sends a client message at once, and whatever Xlib held before it,
    // without the read of waiting events that XFlush does as well; what
    // Xlib is asked after the message still needs XFlush.
    void Flush();

  private:
    // The read just sent, as the next wait will answer it.
    Asked Noted(unsigned int sequence);
    // Counts a wait when the answer taken was asked after the last wait.
    void Waited(unsigned int sequence);
    unsigned int lastAsked_ = 0;
    unsigned int answeredTo_ = 0;
};

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_CONNECTION_H
