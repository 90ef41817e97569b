// Interning, property reads and client messages, counted.
#include "platform/x11/connection.h"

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
};

}  // namespace

void Connection::InternAtoms() {
    std::string trayName = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    std::array<char*, kAtomLast> names{};
    for (size_t i = 0; i < kAtomNames.size(); ++i) names[i] = const_cast<char*>(kAtomNames[i]);
    names[kTraySelection] = trayName.data();
    ++stats.roundTrips;
    XInternAtoms(d, names.data(), kAtomLast, False, atom.data());
}

Property Connection::GetProperty(XWindow w, Atom prop, long maxLongs) {
    Property p;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ++stats.roundTrips;
    int r = XGetWindowProperty(d, w, prop, 0, maxLongs, False, AnyPropertyType, &type, &format,
                               &count, &after, &data);
    if (r != Success || type == 0 || data == nullptr) {
        if (data) XFree(data);
        return p;
    }
    p.ok = true;
    p.type = type;
    p.format = format;
    if (format == 8) {
        p.bytes.assign(data, data + count);
    } else if (format == 32) {
        const long* l = reinterpret_cast<const long*>(data);
        p.longs.assign(l, l + count);
    }
    XFree(data);
    return p;
}

XWindow Connection::ParentOf(XWindow w) {
    XWindow r = 0, parent = 0;
    XWindow* kids = nullptr;
    unsigned n = 0;
    ++stats.roundTrips;
    if (!XQueryTree(d, w, &r, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    return parent;
}

void Connection::SendClientMessage(XWindow destination, long mask, XWindow window, Atom type,
                                   const std::array<long, 5>& data) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) ev.xclient.data.l[i] = data[i];
    XSendEvent(d, destination, False, mask, &ev);
}

}  // namespace zp::x11
