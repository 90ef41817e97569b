// Interning, property reads and client messages, counted.
#include "platform/x11/connection.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace zp::x11 {
namespace {

// In the order of AtomId; the tray selection's name depends on the screen.
constexpr std::array<const char*, kTraySelection> kAtomNames = {
    "WM_STATE",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "UTF8_STRING",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_ACTIVE_WINDOW",
    "_NET_CLIENT_LIST",
    "_NET_WM_NAME",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_MODAL",
    "_GTK_SHOW_WINDOW_MENU",
    "_NET_WM_ICON_GEOMETRY",
    "_NET_WM_PID",
    "_NET_WM_STRUT",
    "_NET_WM_STRUT_PARTIAL",
    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",
    "MANAGER",
    "_ZEPHINE32_PEER",
    "_ZEPHINE32_MESSAGE",
    "_ZEPHINE32_REPLY",
    "_ZEPHINE32_RUNNING",
    "_MOTIF_WM_HINTS",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_MOVERESIZE",
    "_NET_WM_ICON",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_SYSTEM_TRAY_OPCODE",
    "_NET_SYSTEM_TRAY_VISUAL",
    "_XEMBED_INFO",
};

// XCB allocates each reply with malloc, so it must go back through free; the default deleter of
// unique_ptr would call delete on it.
struct FreeAnswer {
    void operator()(void* p) const { std::free(p); }
};
template <class R>
using Answer = std::unique_ptr<R, FreeAnswer>;

// XCB's answer to a read, waited for if it has not come; null when the
// server answered with an error (the window had gone), which is dropped.
template <class R, class Cookie>
Answer<R> TakeAnswer(Display* d, R* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                     unsigned int sequence) {
    xcb_generic_error_t* error = nullptr;
    // An Ask method hands on just the sequence number, and the typed cookie is rebuilt from it
    // here. XCB gives a reply out once, so each Asked may be taken a single time.
    Answer<R> r(reply(XGetXCBConnection(d), Cookie{sequence}, &error));
    std::free(error);
    return r;
}

}  // namespace

void InternAtomTable(Display* d, int screen, AtomTable* atoms) {
    std::string trayName = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    std::array<char*, kAtomLast> names{};
    for (size_t i = 0; i < kAtomNames.size(); ++i) names[i] = const_cast<char*>(kAtomNames[i]);
    names[kTraySelection] = trayName.data();
    XInternAtoms(d, names.data(), kAtomLast, False, atoms->data());
}

void Connection::InternAtoms() {
    ++stats.roundTrips;
    InternAtomTable(d, screen, &atom);
}

// Every request sent through XCB whose reply is awaited passes through here, because Waited needs
// to know the latest one sent.
Asked Connection::Noted(unsigned int sequence) {
    lastAsked_ = sequence;
    return Asked{sequence};
}

// The length is in 32-bit units, also for text: 4 allows up to 16 bytes. A negative limit becomes
// 0, which still brings back type and format. Any type is accepted, so the caller has to check the
// one it gets.
Asked Connection::AskProperty(XWindow w, Atom prop, long maxLongs) {
    return Noted(xcb_get_property(XGetXCBConnection(d), 0, xcb_window_t(w), xcb_atom_t(prop),
                                  XCB_GET_PROPERTY_TYPE_ANY, 0, uint32_t(std::max(0L, maxLongs)))
                     .sequence);
}

Asked Connection::AskGeometry(XWindow w) {
    return Noted(xcb_get_geometry(XGetXCBConnection(d), xcb_drawable_t(w)).sequence);
}

Asked Connection::AskTranslate(XWindow w, XWindow to) {
    return Noted(
        xcb_translate_coordinates(XGetXCBConnection(d), xcb_window_t(w), xcb_window_t(to), 0, 0)
            .sequence);
}

// Counts one round trip for a whole batch of questions. With 10, 11 and 12 asked, taking 10 counts
// one and moves answeredTo_ to 12, so taking 11 and 12 adds nothing. This is why callers should
// ask everything first and take afterwards.
void Connection::Waited(unsigned int sequence) {
    // Sequence numbers wrap; what counts is whether it comes after.
    if (int(sequence - answeredTo_) <= 0) return;
    ++stats.roundTrips;
    answeredTo_ = lastAsked_;
}

Property Connection::TakeProperty(Asked asked) {
    Waited(asked.sequence);
    Property p;
    auto r = TakeAnswer(d, xcb_get_property_reply, asked.sequence);
    if (!r) return p;
    int length = xcb_get_property_value_length(r.get());
    const auto* value = static_cast<const unsigned char*>(xcb_get_property_value(r.get()));
    // A window that lacks the property still gets a reply, with type none, and p.ok stays false as
    // it does for a window that has gone. A property that exists but is empty gives ok with no
    // data.
    if (r->type != XCB_NONE && length >= 0) {
        p.ok = true;
        p.type = Atom(r->type);
        p.format = r->format;
        if (r->format == 8) {
            p.bytes.assign(value, value + length);
        } else if (r->format == 32) {
            // As Xlib gives them: each 32-bit value sign-extended.
            const auto* l = reinterpret_cast<const int32_t*>(value);
            // The length is in bytes, so 12 bytes make 3 values, and 0xFFFFFFFF arrives as -1.
            p.longs.assign(l, l + length / 4);
        }
    }
    return p;
}

bool Connection::TakeGeometry(Asked asked, Geometry* out) {
    Waited(asked.sequence);
    auto r = TakeAnswer(d, xcb_get_geometry_reply, asked.sequence);
    // On failure the caller's output is left as it was.
    if (!r) return false;
    *out = Geometry{r->x, r->y, r->width, r->height};
    return true;
}

bool Connection::TakeTranslate(Asked asked, int* x, int* y) {
    Waited(asked.sequence);
    auto r = TakeAnswer(d, xcb_translate_coordinates_reply, asked.sequence);
    if (!r) return false;
    *x = r->dst_x;
    *y = r->dst_y;
    return true;
}

// Waits at once, so several reads in a row cost a round trip each.
Property Connection::GetProperty(XWindow w, Atom prop, long maxLongs) {
    return TakeProperty(AskProperty(w, prop, maxLongs));
}

XWindow Connection::ParentOf(XWindow w) {
    XWindow r = 0, parent = 0;
    XWindow* kids = nullptr;
    unsigned n = 0;
    // This goes through Xlib and not through Noted, so it is counted by hand.
    ++stats.roundTrips;
    if (!XQueryTree(d, w, &r, &parent, &kids, &n)) return 0;
    // The list of children is allocated even though just the parent is wanted. The root has no
    // parent and gives 0, the same as a failed query.
    if (kids) XFree(kids);
    return parent;
}

bool Connection::QueryPointer(int* x, int* y, unsigned* mask, unsigned* sequence) {
    Asked asked = Noted(xcb_query_pointer(XGetXCBConnection(d), xcb_window_t(root)).sequence);
    *sequence = asked.sequence;
    Waited(asked.sequence);
    auto r = TakeAnswer(d, xcb_query_pointer_reply, asked.sequence);
    if (!r) return false;
    *x = r->root_x;
    *y = r->root_y;
    *mask = r->mask;
    return true;
}

void Connection::SendClientMessage(XWindow destination, long mask, XWindow window, Atom type,
                                   const std::array<long, 5>& data) {
    // Through XCB, which first hands over what Xlib holds, so the order of
    // requests is kept; Flush then sends it without reading the events
    // that came meanwhile, which the next batch takes in with the rest.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(window);
    ev.type = xcb_atom_t(type);
    // Each value keeps its low 32 bits, so -1 is sent as 0xFFFFFFFF.
    for (size_t i = 0; i < data.size(); ++i) ev.data.data32[i] = uint32_t(data[i]);
    xcb_send_event(XGetXCBConnection(d), 0, xcb_window_t(destination), uint32_t(mask),
                   reinterpret_cast<const char*>(&ev));
}

// Waits for no reply, so it doesn't count as a round trip.
void Connection::Flush() {
    xcb_flush(XGetXCBConnection(d));
}

}  // namespace zp::x11
