// The mapping from an X client to a window record: class, style and rectangle.
#include "platform/x11/describe.h"

namespace zp::x11 {

Description Describe(const ClientFacts& c, const Surroundings& around) {
    Description s;
    const Top* t = around.top;
    bool visible = t != nullptr && t->mapped;
    bool minimized = c.hidden || c.iconic;
    if (t) {
        s.rect =
            RECT{t->x, t->y, t->x + t->width + 2 * t->border, t->y + t->height + 2 * t->border};
        // The rectangle a user sees: the client with the decorations the
        // manager says it draws, not the frame window, which may hold
        // invisible borders to grab for resizing (metacity's 26 px), and
        // without the shadow a client-decorated window draws around itself.
        bool framed = t->client != 0;
        const RECT& f = c.frameExtents;
        const RECT& g = c.gtkExtents;
        bool shadow = g.left || g.top || g.right || g.bottom;
        if ((framed && c.hasPlace && c.hasFrameExtents) ||
            (!framed && (c.hasFrameExtents || shadow))) {
            LONG x = t->x + t->border, y = t->y + t->border;
            RECT client = framed ? RECT{x + c.placeX, y + c.placeY, x + c.placeX + c.placeW,
                                        y + c.placeY + c.placeH}
                                 : RECT{x, y, x + t->width, y + t->height};
            RECT seen{client.left - f.left + g.left, client.top - f.top + g.top,
                      client.right + f.right - g.right, client.bottom + f.bottom - g.bottom};
            if (seen.right > seen.left && seen.bottom > seen.top) s.rect = seen;
        }
    } else {
        s.rect = around.lastRect;
    }
    // An iconified window is off the screen unless a panel shows it as an
    // icon; there the icon is the window, as a minimised window's icon is on
    // a desktop without a taskbar.
    if (minimized && !visible && c.hasIconGeometry) {
        visible = true;
        s.rect = c.iconGeometry;
    } else if (minimized && !visible && around.icon && around.icon->mapped) {
        const Top& i = *around.icon;
        visible = true;
        s.rect = RECT{i.x, i.y, i.x + i.width + 2 * i.border, i.y + i.height + 2 * i.border};
    }
    if (around.isIcon) visible = false;
    // A helper nobody sees is not shown: neither listed nor walked to.
    if (around.wmCheck || OutOfSight(s.rect, around.screenW, around.screenH)) visible = false;
    s.untitled = around.holdsTray || (c.kinds & (kKindDock | kKindDesktop)) != 0;
    bool overrideRedirect = t != nullptr && t->overrideRedirect && t->client == 0;
    // Every kind of menu EWMH names is an open menu while it stands
    // override-redirect: then it holds the keyboard, and activating another
    // window does not close it as it would on Windows, so it stands over the
    // whole screen, under the pointer wherever that goes, and the tick
    // leaves focus where it is. (While its client holds a grab the tick
    // sees no movement at all.) A torn-off menu (MENU) that the manager
    // handles like any window is an ordinary window.
    constexpr unsigned kMenuKinds = kKindMenu | kKindPopupMenu | kKindDropdownMenu | kKindCombo;
    bool openMenu = overrideRedirect && (c.kinds & kMenuKinds) != 0 && !around.holdsTray;
    bool tornOff = !overrideRedirect && (c.kinds & kMenuKinds) == kKindMenu;
    bool menu = !tornOff && (c.kinds & (kKindPopupMenu | kKindDropdownMenu | kKindMenu)) != 0;
    if (openMenu && visible) s.rect = RECT{0, 0, around.screenW, around.screenH};
    if (around.holdsTray) {
        s.cls = "Shell_TrayWnd";
    } else if (menu) {
        s.cls = "#32768";
    } else if (c.kinds & kKindCombo) {
        s.cls = "ComboLBox";
    } else if (c.kinds & kKindDesktop) {
        s.cls = "SysListView32";
        s.rect = RECT{0, 0, around.screenW, around.screenH};
    } else {
        s.cls = c.wmClass;
        s.app = c.wmInstance;
    }
    s.style = (overrideRedirect ? DWORD(WS_POPUP) : DWORD(WS_OVERLAPPEDWINDOW)) |
              (visible ? DWORD(WS_VISIBLE) : 0u) | (minimized ? DWORD(WS_MINIMIZE) : 0u);
    if ((c.kinds & kKindDialog) && c.transientFor == 0) s.exStyle |= WS_EX_DLGMODALFRAME;
    // Window managers frame and activate a panel that calls itself a dock
    // like any other window; a panel takes no focus on Windows, so it answers
    // as disabled and the pointer passing over it moves nothing.
    if (c.kinds & kKindDock) s.style |= WS_DISABLED;
    // No manager gives the focus to an override-redirect window: a tooltip
    // or a widget is never a target, only something the pointer passes.
    if (overrideRedirect && !openMenu && !around.holdsTray) s.style |= WS_DISABLED;
    s.ownerX = c.transientFor;
    return s;
}

bool OutOfSight(const RECT& r, LONG screenW, LONG screenH) {
    return r.right - r.left <= 2 || r.bottom - r.top <= 2 || r.right <= 0 || r.bottom <= 0 ||
           r.left >= screenW || r.top >= screenH;
}

}  // namespace zp::x11
