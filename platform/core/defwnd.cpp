// DefWindowProcA, the system menu and the frames of our own windows.
#include <algorithm>
#include <cstring>

#include "platform/core/internal.h"

using namespace zp;

namespace zp {

// Marks an own window and its whole subtree for painting. Another program's window is ignored,
// since its surface is not kept here. With the queue at [child, parent], invalidating the parent
// first gives [child, parent] again, then the recursion moves the child and leaves [parent,
// child].
void Invalidate(HWND h, bool erase) {
    Core& c = core();
    Window* w = c.Find(h);
    if (!w || !w->own) return;
    w->needsPaint = true;
    // A pending erase is kept: a later call with erase false must not cancel one that was asked
    // for before the window got to paint.
    w->needsErase = w->needsErase || erase;
    // To the end of the queue, even when already waiting: its children,
    // queued again below, must paint after it or its erase covers them.
    if (auto at = std::find(c.paintQueue.begin(), c.paintQueue.end(), h); at != c.paintQueue.end())
        c.paintQueue.erase(at);
    c.paintQueue.push_back(h);
    // Children paint after their parent, as separate windows do.
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) Invalidate(k, erase);
}

void SurfaceChanged(Window& w) {
    HWND top = TopLevelOf(w.handle);
    if (Window* t = core().Find(top); t && t->own) core().windowSystem().OwnPainted(*t);
}

// Right and bottom are exclusive, so RECT{0, 0, W, 1} is one row. The rectangle is clipped to the
// surface first, so callers may pass one that sticks out past an edge; r is a copy and the
// caller's stays as it was.
void FillSurfaceRect(Surface& s, RECT r, uint32_t rgb) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, s.width);
    r.bottom = std::min<LONG>(r.bottom, s.height);
    for (LONG y = r.top; y < r.bottom; ++y)
        std::fill_n(&s.pixels[size_t(y) * s.width + r.left], std::max<LONG>(0, r.right - r.left),
                    rgb);
}

// Draws a ring one pixel wide just inside r. The dark edges come last, so the top-right and
// bottom-left corners end up dark.
static void Bevel(Surface& s, RECT r, uint32_t light, uint32_t dark) {
    FillSurfaceRect(s, RECT{r.left, r.top, r.right, r.top + 1}, light);
    FillSurfaceRect(s, RECT{r.left, r.top, r.left + 1, r.bottom}, light);
    FillSurfaceRect(s, RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
    FillSurfaceRect(s, RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
}

// Draws the frame and title bar into the window's surface and nothing more: the caller follows
// with SurfaceChanged to show the result. Menu windows (#32768) are left out because PaintMenu
// draws their whole surface, border included.
void PaintNonClient(Window& w) {
    if (!w.own || !w.TopLevel() || w.cls == "#32768") return;
    Surface& s = w.surface;
    int W = s.width, H = s.height;
    if (W <= 0 || H <= 0) return;
    // ClientArea counts from the window's top-left corner and the surface holds the frame too, so
    // its coordinates can be used on the surface as they are.
    RECT client = ClientArea(w);
    const uint32_t face = 0xC0C0C0, shadow = 0x808080, light = 0xFFFFFF, black = 0x000000;
    // Frame: everything outside the client area.
    FillSurfaceRect(s, RECT{0, 0, W, client.top}, face);
    // The side strips run only between the top and bottom ones. No strip touches the client area,
    // so the title or activation can be redrawn without repainting the contents.
    FillSurfaceRect(s, RECT{0, client.bottom, W, H}, face);
    FillSurfaceRect(s, RECT{0, client.top, client.left, client.bottom}, face);
    FillSurfaceRect(s, RECT{client.right, client.top, W, client.bottom}, face);
    // client.left is the frame's thickness: 3 or 4 leaves room for two bevel rings, 1 gets a plain
    // black line, and 0 gets nothing.
    if (client.left >= kDialogFrame) {
        Bevel(s, RECT{0, 0, W, H}, face, black);
        Bevel(s, RECT{1, 1, W - 1, H - 1}, light, shadow);
    } else if (client.left > 0) {
        Bevel(s, RECT{0, 0, W, H}, black, black);
    }
    if (!HasCaption(w)) return;
    bool active = core().active == w.handle || core().foreground == w.handle;
    int f = client.left;
    // The bar is one row shorter than the caption. With a frame of 3 it covers rows 3 to 20 and
    // the client area starts at 22, so row 21 stays in the face colour as a dividing line.
    RECT bar{f, f, W - f, f + kCaptionHeight - 1};
    FillSurfaceRect(s, bar, active ? 0x000080 : 0x808080);
    int x = bar.left + 2;
    // Dialogs (#32770) have no system-menu box. WM_NCHITTEST makes the same exception, and the two
    // must stay in step.
    if ((w.style & WS_SYSMENU) && w.cls != "#32770") {
        // The system-menu box shows the class icon, shrunk to the bar.
        HICON icon = w.wclass ? w.wclass->icon : nullptr;
        if (const IconImage* img = FindIconImage(icon)) {
            // The box is 16 pixels square and each pixel takes the nearest source pixel: for an
            // icon 32 high, row 5 reads row 10. As yy and xx stay below size, the scaled index
            // stays inside the image.
            int size = kCaptionHeight - 3;
            for (int yy = 0; yy < size; ++yy)
                for (int xx = 0; xx < size; ++xx) {
                    uint32_t p = img->argb[size_t(yy * img->height / size) * img->width +
                                           size_t(xx * img->width / size)];
                    // There is no blending: a pixel with zero alpha leaves the bar showing and any
                    // other is drawn solid, with the alpha masked off because a surface holds
                    // 0x00RRGGBB.
                    if (p >> 24)
                        if (uint32_t* d = s.At(x + xx, bar.top + 1 + yy)) *d = p & 0xFFFFFF;
                }
        }
        // The room is taken even when no icon was found, as the hit test counts these
        // kCaptionHeight pixels as the system-menu box either way.
        x += kCaptionHeight;
    }
    FontSpec font{"", 12};
    // The offset is (19 - 1 - 12) / 2 = 3 rows, which centres a height of 12 in the 18 rows of the
    // bar.
    DrawSurfaceText(s, x, bar.top + (kCaptionHeight - 1 - 12) / 2, bar, font, w.title, light);
    int bx = bar.right - 2;
    // Buttons are laid out from the right: bx is the right edge of the next one, and each call
    // moves it by 18, the button's 16 and a gap of 2. The hit test repeats these numbers, so a
    // change here needs the same change there.
    auto button = [&](char glyph) {
        RECT b{bx - 16, bar.top + 2, bx, bar.bottom - 2};
        FillSurfaceRect(s, b, face);
        Bevel(s, b, light, black);
        int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        for (int d = -3; d <= 3; ++d) {
            if (glyph == 'x') {
                if (uint32_t* p = s.At(cx + d, cy + d)) *p = black;
                if (uint32_t* p = s.At(cx + d, cy - d)) *p = black;
            } else if (glyph == '_') {
                if (uint32_t* p = s.At(cx + d, cy + 3)) *p = black;
                if (uint32_t* p = s.At(cx + d, cy + 2)) *p = black;
            }
        }
        bx -= 18;
    };
    if (w.style & WS_SYSMENU) button('x');
    if (w.style & WS_MINIMIZEBOX) button('_');
}

}  // namespace zp

// ---- The system menu ---------------------------------------------------------

static std::vector<MenuItem>* Items(HMENU m) {
    // Gives null for a handle with no record. The pointer leads into the map and dies when
    // GetSystemMenu erases the record on a revert, so it should not be held across calls that may
    // do that.
    auto it = core().menus.find(HandleValue(m));
    return it == core().menus.end() ? nullptr : &it->second;
}

// The menu is built on first request and then kept, so items added with AppendMenuA are still
// there next time. A revert drops it and returns null; the next plain call builds a fresh one
// under a new handle, and the old handle finds nothing.
HMENU WINAPI GetSystemMenu(HWND h, BOOL revert) {
    Core& c = core();
    Window* w = c.Find(h);
    if (!w || !w->own) return nullptr;
    if (revert) {
        if (w->sysMenu) c.menus.erase(HandleValue(w->sysMenu));
        w->sysMenu = nullptr;
        return nullptr;
    }
    if (!w->sysMenu) {
        HMENU m = MakeHandle<HMENU>(c.NextHandleValue());
        c.menus[HandleValue(m)] = {
            {MF_STRING, SC_RESTORE, "&Restore"},     {MF_STRING, SC_MOVE, "&Move"},
            {MF_STRING, SC_SIZE, "&Size"},           {MF_STRING, SC_MINIMIZE, "Mi&nimize"},
            {MF_STRING, SC_MAXIMIZE, "Ma&ximize"},   {MF_SEPARATOR, 0, ""},
            {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"},
        };
        w->sysMenu = m;
    }
    return w->sysMenu;
}

BOOL WINAPI AppendMenuA(HMENU m, UINT flags, UINT_PTR id, LPCSTR text) {
    auto* items = Items(m);
    if (!items) return FALSE;
    // A null text becomes an empty string here, because a std::string must not be built from a
    // null pointer.
    std::string t = (flags & MF_SEPARATOR) || !text ? "" : text;
    items->push_back(MenuItem{flags, id, t});
    return TRUE;
}

int WINAPI GetMenuItemCount(HMENU m) {
    auto* items = Items(m);
    // -1 tells an unknown menu from an empty one, which gives 0.
    return items ? int(items->size()) : -1;
}

namespace {

// Painting, hit testing and the sizing in TrackSystemMenu each add up these heights from the top,
// so they must share them to agree on where an item lies.
constexpr int kMenuItemHeight = 18;
constexpr int kMenuSeparatorHeight = 8;

// Hangs on the menu window as its control while the menu is open. MenuWndProc writes the outcome
// here and the loop in TrackSystemMenu reads it.
struct MenuState : ControlState {
    HWND owner = nullptr;
    std::vector<MenuItem> items;
    // Runs parallel to items, separators included, and is worked out once as the menu opens.
    std::vector<bool> grayed;
    int selected = -1;
    // An index into items, not a command identifier; it stays -1 when the menu closes without a
    // choice.
    int chosen = -1;
    bool done = false;
};

// The cast gives null for a window with no control, or with one of another kind, so a null result
// also means that the menu's state is not attached yet.
MenuState* StateOf(HWND h) {
    Window* w = core().Find(h);
    return w ? dynamic_cast<MenuState*>(w->control.get()) : nullptr;
}

// Walks down from the same 2-pixel margin as PaintMenu. In the default system menu the six
// commands and the separator put Restore at 2 to 19, the separator at 92 to 99 and Close at 100 to
// 117. A separator's index is returned too, and Choosable turns it down.
int ItemAt(const MenuState& s, int y) {
    int top = 2;
    for (size_t i = 0; i < s.items.size(); ++i) {
        int hgt = (s.items[i].flags & MF_SEPARATOR) ? kMenuSeparatorHeight : kMenuItemHeight;
        if (y >= top && y < top + hgt) return int(i);
        top += hgt;
    }
    return -1;
}

// The range is tested first, so -1 from ItemAt or from an empty selection can be passed straight
// in.
bool Choosable(const MenuState& s, int i) {
    return i >= 0 && size_t(i) < s.items.size() && !(s.items[i].flags & MF_SEPARATOR) &&
           !s.grayed[size_t(i)];
}

// Goes round the menu in steps of dir, passing over separators and grayed items. After n steps it
// has tried each item once, so with nothing to choose the selection stays as it was; an empty menu
// never reaches the modulo.
void MoveSelection(MenuState& s, int dir) {
    int n = int(s.items.size());
    for (int step = 1; step <= n; ++step) {
        // With nothing selected, down starts from -1 and tries item 0 first, while up starts from
        // 0 and tries the last. Adding n * 2 keeps the left side positive: with 7 items, up from 0
        // is (0 - 1 + 14) % 7 = 6.
        int i = ((s.selected < 0 ? (dir > 0 ? -1 : 0) : s.selected) + dir * step + n * 2) % n;
        if (Choosable(s, i)) {
            s.selected = i;
            return;
        }
    }
}

// Redraws the whole menu straight into its surface and hands it to the backend, so key and mouse
// handlers can call it without waiting for a WM_PAINT.
void PaintMenu(HWND h) {
    Window* w = core().Find(h);
    MenuState* s = StateOf(h);
    if (!w || !s) return;
    Surface& surf = w->surface;
    FillSurfaceRect(surf, RECT{0, 0, surf.width, surf.height}, 0xC0C0C0);
    FillSurfaceRect(surf, RECT{0, 0, surf.width, 1}, 0xFFFFFF);
    FillSurfaceRect(surf, RECT{0, 0, 1, surf.height}, 0xFFFFFF);
    FillSurfaceRect(surf, RECT{0, surf.height - 1, surf.width, surf.height}, 0x000000);
    FillSurfaceRect(surf, RECT{surf.width - 1, 0, surf.width, surf.height}, 0x000000);
    int top = 2;
    FontSpec font{"", 12};
    for (size_t i = 0; i < s->items.size(); ++i) {
        const MenuItem& it = s->items[i];
        if (it.flags & MF_SEPARATOR) {
            // A dark row above a light one makes a groove in the middle of the separator's 8 rows.
            FillSurfaceRect(surf, RECT{2, top + 3, surf.width - 2, top + 4}, 0x808080);
            FillSurfaceRect(surf, RECT{2, top + 4, surf.width - 2, top + 5}, 0xFFFFFF);
            top += kMenuSeparatorHeight;
            continue;
        }
        bool sel = int(i) == s->selected;
        RECT r{2, top, surf.width - 2, top + kMenuItemHeight};
        if (sel) FillSurfaceRect(surf, r, 0x000080);
        std::string label;
        for (char ch : it.text) {
            // The shortcut after the tab is not drawn and the access-key mark is dropped:
            // "&Close\tAlt+F4" shows as "Close".
            if (ch == '\t') break;
            if (ch != '&') label += ch;
        }
        uint32_t color = s->grayed[i] ? 0x808080 : (sel ? 0xFFFFFF : 0x000000);
        DrawSurfaceText(surf, 20, top + 3, r, font, label, color);
        top += kMenuItemHeight;
    }
    SurfaceChanged(*w);
}

}  // namespace

namespace zp {

// Handles input for the open menu but does not close it: it sets chosen and done, and
// TrackSystemMenu acts on them before it fetches another message. Messages that come while the
// window is being created find no state and get the default handling.
LRESULT CALLBACK MenuWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    MenuState* s = StateOf(h);
    if (!s) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
        case WM_KEYDOWN:
            switch (wp) {
                case VK_DOWN:
                    MoveSelection(*s, +1);
                    break;
                case VK_UP:
                    MoveSelection(*s, -1);
                    break;
                case VK_RETURN:
                    // Return closes the menu even when the selection cannot be chosen; chosen then
                    // stays -1 and no command follows.
                    if (Choosable(*s, s->selected)) s->chosen = s->selected;
                    s->done = true;
                    break;
                case VK_ESCAPE:
                case VK_MENU:
                    s->done = true;
                    break;
                default:
                    break;
            }
            PaintMenu(h);
            return 0;
        case WM_CHAR: {
            // An item's access key chooses it at once.
            char key = char(wp);
            if (key >= 'A' && key <= 'Z') key = char(key - 'A' + 'a');
            for (size_t i = 0; i < s->items.size(); ++i) {
                const std::string& t = s->items[i].text;
                size_t amp = t.find('&');
                // An item without a mark, or with the mark as its last character, has no access
                // key.
                if (amp == std::string::npos || amp + 1 >= t.size()) continue;
                char k = t[amp + 1];
                if (k >= 'A' && k <= 'Z') k = char(k - 'A' + 'a');
                // A grayed item does not use up its key: the search goes on to a later item with
                // the same one.
                if (k == key && Choosable(*s, int(i))) {
                    s->chosen = int(i);
                    s->done = true;
                    break;
                }
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            // Over a separator, a grayed item or the margin the old highlight stays, and moving
            // within one item does not repaint.
            if (int i = ItemAt(*s, GET_Y_LPARAM(lp)); Choosable(*s, i) && i != s->selected) {
                s->selected = i;
                PaintMenu(h);
            }
            return 0;
        case WM_LBUTTONUP: {
            int i = ItemAt(*s, GET_Y_LPARAM(lp));
            // Releasing the button where nothing can be chosen leaves the menu open.
            if (Choosable(*s, i)) {
                s->chosen = i;
                s->done = true;
            }
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            PaintMenu(h);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as done, since PaintMenu fills the whole surface itself.
            return 1;
        default:
            return DefWindowProcA(h, msg, wp, lp);
    }
}

void TrackSystemMenu(HWND h) {
    Core& c = core();
    Window* w = c.Find(h);
    if (!w || !w->own || !(w->style & WS_SYSMENU)) return;
    HMENU menu = GetSystemMenu(h, FALSE);
    auto* items = Items(menu);
    if (!items) return;
    auto state = std::make_unique<MenuState>();
    state->owner = h;
    state->items = *items;
    for (const MenuItem& it : state->items) {
        bool gray = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        switch (it.id) {
            case SC_RESTORE:
                gray = gray || !w->Minimized();
                break;
            case SC_MINIMIZE:
                gray = gray || w->Minimized() || !(w->style & WS_MINIMIZEBOX);
                break;
            case SC_MAXIMIZE:
                gray = gray || !(w->style & WS_MAXIMIZEBOX);
                break;
            case SC_SIZE:
                gray = gray || !(w->style & WS_THICKFRAME) || w->Minimized();
                break;
            default:
                break;
        }
        state->grayed.push_back(gray);
    }
    int width = 120, height = 4;
    for (const MenuItem& it : state->items) {
        height += (it.flags & MF_SEPARATOR) ? kMenuSeparatorHeight : kMenuItemHeight;
        width = std::max<int>(width, int(MeasureText(FontSpec{"", 12}, it.text).cx) + 40);
    }
    RECT client = ClientArea(*w);
    int x = w->rect.left + client.left, y = w->rect.top + client.left + kCaptionHeight;
    HWND mw = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "#32768", "", WS_POPUP, x, y, width,
                              height, nullptr, nullptr, nullptr, nullptr);
    Window* menuWin = c.Find(mw);
    if (!menuWin) return;
    // The dropped-down menu starts with its first item highlighted, as the
    // keyboard opens it.
    MoveSelection(*state, +1);
    menuWin->control = std::move(state);
    HWND prevFocus = c.focus;
    ShowWindow(mw, SW_SHOWNA);
    c.Raise(mw);
    c.windowSystem().OwnRaised(*menuWin);
    c.focus = mw;
    PaintMenu(mw);
    ++c.modalDepth;
    MSG m;
    int chosenId = -1;
    for (;;) {
        MenuState* s = StateOf(mw);
        if (!s || s->done) {
            if (s && s->chosen >= 0) chosenId = int(s->items[size_t(s->chosen)].id);
            break;
        }
        BOOL r = GetMessageA(&m, nullptr, 0, 0);
        if (r == 0) {
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (r == -1) continue;
        bool mouseDown = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
                         m.message == WM_NCLBUTTONDOWN || m.message == WM_NCRBUTTONDOWN;
        if (mouseDown && m.hwnd != mw) {
            // A press anywhere else closes the menu and is not passed on.
            break;
        }
        bool key = m.message >= WM_KEYDOWN && m.message <= WM_SYSCHAR;
        if (key) m.hwnd = mw;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    --c.modalDepth;
    DestroyWindow(mw);
    if (c.Find(prevFocus)) c.focus = prevFocus;
    if (chosenId >= 0 && c.Find(h)) PostMessageA(h, WM_SYSCOMMAND, WPARAM(chosenId), 0);
}

}  // namespace zp

// ---- DefWindowProcA -------------------------------------------------------------

LRESULT WINAPI DefWindowProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Core& c = core();
    Window* w = c.Find(h);
    if (!w || !w->own) return 0;
    switch (msg) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(h);
            return 0;
        case WM_SYSCOMMAND:
            switch (wp & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageA(h, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE:
                    ShowWindow(h, SW_MINIMIZE);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(h, SW_RESTORE);
                    return 0;
                case SC_KEYMENU:
                    if (lp == ' ')
                        TrackSystemMenu(h);
                    else
                        w->menuArmed = true;
                    return 0;
                case SC_MOUSEMENU:
                    TrackSystemMenu(h);
                    return 0;
                default:
                    return 0;
            }
        case WM_SYSKEYDOWN:
            if (wp == VK_F4 && (lp & 0x20000000)) PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSKEYUP:
            // Alt pressed and released on its own arms the menu: the next arrow
            // key drops the system menu of a window without a menu bar.
            if (wp == VK_MENU && w->TopLevel()) w->menuArmed = true;
            return 0;
        case WM_SYSCHAR:
            if (wp == ' ' && w->TopLevel()) TrackSystemMenu(h);
            return 0;
        case WM_KEYDOWN:
            if (w->menuArmed) {
                w->menuArmed = false;
                if (wp == VK_DOWN || wp == VK_UP || wp == VK_RETURN || wp == VK_SPACE)
                    TrackSystemMenu(h);
            }
            return 0;
        case WM_NCLBUTTONDOWN:
            switch (wp) {
                case HTSYSMENU:
                    TrackSystemMenu(h);
                    return 0;
                case HTCLOSE:
                    SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, lp);
                    return 0;
                case HTMINBUTTON:
                    SendMessageA(h, WM_SYSCOMMAND, SC_MINIMIZE, lp);
                    return 0;
                case HTCAPTION:
                    if (w->TopLevel()) ActivateOwn(h);
                    return 0;
                default:
                    return 0;
            }
        case WM_NCLBUTTONDBLCLK:
            if (wp == HTSYSMENU) SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, lp);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH br = w->wclass ? w->wclass->background : nullptr;
            if (!br) return 0;
            RECT r;
            GetClientRect(h, &r);
            FillRect(HDC(wp), &r, br);
            return 1;
        }
        case WM_NCHITTEST: {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            RECT cr = ClientArea(*w);
            LONG x = p.x - w->rect.left, y = p.y - w->rect.top;
            if (x < 0 || y < 0 || x >= w->rect.right - w->rect.left ||
                y >= w->rect.bottom - w->rect.top)
                return HTNOWHERE;
            if (x >= cr.left && x < cr.right && y >= cr.top && y < cr.bottom) return HTCLIENT;
            if (HasCaption(*w) && y >= cr.left && y < cr.top) {
                LONG right = (w->rect.right - w->rect.left) - cr.left - 2;
                if ((w->style & WS_SYSMENU) && x < cr.left + kCaptionHeight && w->cls != "#32770")
                    return HTSYSMENU;
                if ((w->style & WS_SYSMENU) && x >= right - 16) return HTCLOSE;
                if ((w->style & WS_MINIMIZEBOX) && x >= right - 34 && x < right - 18)
                    return HTMINBUTTON;
                return HTCAPTION;
            }
            return HTBORDER;
        }
        case WM_SETTEXT:
            w->title = lp ? reinterpret_cast<LPCSTR>(lp) : "";
            c.windowSystem().OwnTextChanged(*w);
            if (w->TopLevel()) {
                PaintNonClient(*w);
                SurfaceChanged(*w);
            }
            return TRUE;
        case WM_GETTEXT: {
            if (!lp || wp == 0) return 0;
            size_t n = std::min(w->title.size(), size_t(wp) - 1);
            std::memcpy(reinterpret_cast<char*>(lp), w->title.data(), n);
            reinterpret_cast<char*>(lp)[n] = '\0';
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(w->title.size());
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp) && (!c.focus || TopLevelOf(c.focus) != h))
                c.focus = h;
            if (w->TopLevel()) {
                PaintNonClient(*w);
                SurfaceChanged(*w);
            }
            return 0;
        case WM_MOUSEACTIVATE:
            return 1;  // MA_ACTIVATE
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            return LRESULT(GetStockObject(LTGRAY_BRUSH));
        default:
            return 0;
    }
}
