// The built-in controls: buttons, edit fields, static texts and list boxes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/dialog.h"
#include "platform/core/internal.h"

using namespace zp;

namespace {

// Draws and runs the child controls of dialogs in pixels, with no help from the backend's own
// widgets. A message reaches a control's window procedure, which finds the window record, takes
// the state object kept there, changes it and redraws the control into the surface it shares with
// its top-level window. Buttons, edit fields and list boxes then report to the parent through
// WM_COMMAND. Painting a hidden control draws nothing but its state still changes, so a later
// WM_PAINT shows the current state. The classes have to be registered before a window can be
// created from them.
constexpr uint32_t kFace = 0xC0C0C0, kShadow = 0x808080, kLight = 0xFFFFFF, kDark = 0x000000;
constexpr uint32_t kWindow = 0xFFFFFF, kGray = 0x808080, kHighlight = 0x000080;
constexpr uint32_t kHighlightText = 0xFFFFFF;

// The state is made on first use, so whichever message comes first finds one. The window record
// owns it, and the pointer is good only while the window lives. The cast gives null when the
// record already holds another kind of state, which is why callers test the result.
template <class T>
T* State(HWND h) {
    Window* w = core().Find(h);
    if (!w) return nullptr;
    if (!w->control) w->control = std::make_unique<T>();
    return dynamic_cast<T*>(w->control.get());
}

// The message is sent, not posted: the parent's handler runs to its end before this returns, and
// may itself send messages to the control. Text, check and selection changes are therefore stored
// and painted before their notification goes out.
void Notify(HWND h, WORD code) {
    Window* w = core().Find(h);
    if (!w || !w->parent) return;
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), LPARAM(h));
}

// The control's area inside its top-level surface.
struct Area {
    Surface* s = nullptr;
    RECT r{};  // the control's window rectangle in surface coordinates
};

// Controls have no surface of their own, so screen rectangles are shifted by the top-level
// window's corner. A control at (110, 220) in a window at (100, 200) draws at (10, 20). When
// either window is gone, s stays null, and the paint functions test for that.
Area AreaOf(HWND h) {
    Area a;
    Window* w = core().Find(h);
    Window* top = core().Find(TopLevelOf(h));
    if (!w || !top) return a;
    a.s = &top->surface;
    a.r = RECT{w->rect.left - top->rect.left, w->rect.top - top->rect.top,
               w->rect.right - top->rect.left, w->rect.bottom - top->rect.top};
    return a;
}

// The lines lie inside r, whose right and bottom edges are exclusive. The br sides are drawn last,
// so the top-right and bottom-left corner pixels take that colour.
void Frame(Surface& s, RECT r, uint32_t tl, uint32_t br) {
    FillSurfaceRect(s, RECT{r.left, r.top, r.right, r.top + 1}, tl);
    FillSurfaceRect(s, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
    FillSurfaceRect(s, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    FillSurfaceRect(s, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
}

RECT Inset(RECT r, int d) {
    return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d};
}

// The text a control shows: "&x" marks the access key and is shown as x,
// "&&" is a plain ampersand. *access, when asked for, is where the access
// key's character starts in the result (npos without one).
std::string StripAmpersands(const std::string& t, size_t* access = nullptr) {
    std::string out;
    if (access) *access = std::string::npos;
    for (size_t i = 0; i < t.size(); ++i) {
        // Both bytes of a double-byte character are copied in one step, which keeps the scan on
        // character boundaries. A lead byte at the very end has no partner and is copied alone
        // further down.
        if (IsLeadByte((unsigned char)t[i]) && i + 1 < t.size()) {
            out += t[i];
            out += t[++i];
            continue;
        }
        // "A&&B &Cut" becomes "A&B Cut" with *access 4, the offset of C in the result. Only the
        // first single ampersand sets the access key; later ones, and one at the end of the text,
        // are just dropped.
        if (t[i] == '&') {
            if (i + 1 < t.size() && t[i + 1] == '&') {
                out += '&', ++i;
            } else if (i + 1 < t.size() && access && *access == std::string::npos) {
                *access = out.size();
            }
            continue;
        }
        out += t[i];
    }
    return out;
}

// A label as Windows draws it: the text, and a line under its access key.
void DrawLabel(Surface& s, int x, int y, const RECT& clip, const FontSpec& font,
               const std::string& title, uint32_t rgb) {
    size_t access;
    std::string label = StripAmpersands(title, &access);
    DrawSurfaceText(s, x, y, clip, font, label, rgb);
    if (access == std::string::npos || access >= label.size()) return;
    // The access key may be a double-byte character, and then the line has to run under both
    // bytes.
    size_t n = (IsLeadByte((unsigned char)label[access]) && access + 1 < label.size()) ? 2 : 1;
    int x0 = x + int(MeasureText(font, std::string_view(label).substr(0, access)).cx);
    int x1 = x0 + int(MeasureText(font, std::string_view(label).substr(access, n)).cx);
    // The line takes the last pixel row of the text: y 10 with a font 13 high gives row 22.
    // FillSurfaceRect is given no clip rectangle, so the line is cut to the clip by hand here.
    int uy = y + font.height - 1;
    RECT line{std::max<LONG>(x0, clip.left), uy, std::min<LONG>(x1, clip.right), uy + 1};
    if (uy >= clip.top && uy < clip.bottom) FillSurfaceRect(s, line, rgb);
}

void Painted(HWND h) {
    if (Window* w = core().Find(h)) SurfaceChanged(*w);
}

// A control draws itself whole whenever its state changes, so WM_PAINT only
// brackets that drawing.
void PaintMessage(HWND h, void (*paint)(HWND)) {
    // Under the Win32 contract this pair is what settles the pending paint request. The drawing
    // goes straight to the surface and makes no use of ps.
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    paint(h);
    EndPaint(h, &ps);
}

// ---- Buttons -----------------------------------------------------------------

struct ButtonState : ControlState {
    // One of the BST_ check values: 0 unchecked, 1 checked, 2 indeterminate.
    UINT check = BST_UNCHECKED;
    // Whether the button looks pressed, be it by the mouse, the space bar or BM_SETSTATE.
    bool pushed = false;
    // True from a mouse press on the button to its release. It tells a mouse press from one by
    // key, which sets pushed alone.
    bool tracking = false;
};

// The type is one number in the low bits of the style and not a set of flags, so it must be
// compared for equality rather than tested bit by bit.
DWORD ButtonType(Window* w) {
    return w->style & BS_TYPEMASK;
}

void PaintButton(HWND h) {
    Window* w = core().Find(h);
    ButtonState* st = State<ButtonState>(h);
    Area a = AreaOf(h);
    if (!w || !st || !a.s || !IsWindowVisible(h)) return;
    FontSpec font = DialogFontOf(h);
    // The stripped label serves only for measuring. DrawLabel gets the raw title, because it needs
    // the ampersand to place the underline.
    std::string label = StripAmpersands(w->title);
    SIZE ts = MeasureText(font, label);
    uint32_t text = w->Enabled() ? kDark : kGray;
    RECT r = a.r;
    bool focused = core().focus == h;
    switch (ButtonType(w)) {
        case BS_GROUPBOX: {
            // The top line of the frame runs through the middle of the label's height.
            int mid = r.top + int(ts.cy) / 2;
            // Only the frame and the label: the controls it frames may lie
            // under it in the z-order, and its inside is the dialog's.
            Frame(*a.s, RECT{r.left, mid, r.right - 1, r.bottom - 1}, kShadow, kShadow);
            // The same frame again in the light colour, one pixel down and right, makes the line
            // look engraved.
            Frame(*a.s, RECT{r.left + 1, mid + 1, r.right, r.bottom}, kLight, kLight);
            if (!label.empty()) {
                // Clears the frame line behind the label with two pixels to spare on each side:
                // the text starts at 10, the gap runs from 8 to 12 plus the text width.
                RECT tr{r.left + 8, r.top, r.left + 12 + ts.cx, r.top + ts.cy};
                FillSurfaceRect(*a.s, tr, kFace);
                DrawLabel(*a.s, r.left + 10, r.top, r, font, w->title, text);
            }
            break;
        }
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            FillSurfaceRect(*a.s, r, kFace);
            int box = 13;
            int by = r.top + (r.bottom - r.top - box) / 2;
            RECT b{r.left, by, r.left + box, by + box};
            bool radio = ButtonType(w) == BS_RADIOBUTTON || ButtonType(w) == BS_AUTORADIOBUTTON;
            // A pressed or disabled box shows the face colour in its well instead of white.
            uint32_t well = w->Enabled() && !st->pushed ? kWindow : kFace;
            if (radio) {
                // A sunken ring: its upper-left half in shadow, its lower-right
                // half lit, the well inside, and a dot when checked.
                double c = (box - 1) / 2.0;
                for (int yy = 0; yy < box; ++yy)
                    for (int xx = 0; xx < box; ++xx) {
                        // Squared distances from the centre (6, 6) pick the ring without a square
                        // root. Pixel (6, 0) has d2 36, between 5.5 and 6.5 squared, and dy is
                        // negative, so it is outer ring in shadow. Corner (0, 0) has 72 and keeps
                        // the background.
                        double dx = xx - c, dy = yy - c, d2 = dx * dx + dy * dy;
                        uint32_t* p = a.s->At(int(b.left) + xx, int(b.top) + yy);
                        if (!p || d2 > (c + 0.5) * (c + 0.5)) continue;
                        bool upperLeft = dx + dy < 0;
                        if (d2 > (c - 0.5) * (c - 0.5))
                            *p = upperLeft ? kShadow : kLight;
                        else if (d2 > (c - 1.5) * (c - 1.5))
                            *p = upperLeft ? kDark : kFace;
                        else
                            *p = (st->check == BST_CHECKED && d2 <= 2.6 * 2.6) ? text : well;
                    }
            } else {
                FillSurfaceRect(*a.s, Inset(b, 2), well);
                Frame(*a.s, b, kShadow, kLight);
                Frame(*a.s, Inset(b, 1), kDark, kFace);
            }
            if (st->check == BST_CHECKED && !radio) {
                for (int i = 0; i < 7; ++i) {
                    // The tick is seven columns, each three pixels tall, whose tops lie at rows 5,
                    // 6, 7, 8, 7, 6, 5 of the box.
                    int x = b.left + 3 + i, y = b.top + (i < 3 ? 5 + i : 9 - (i - 2));
                    FillSurfaceRect(*a.s, RECT{x, y, x + 1, y + 3}, text);
                }
            }
            int tx = r.left + box + 4, ty = r.top + (r.bottom - r.top - int(ts.cy)) / 2;
            DrawLabel(*a.s, tx, ty, r, font, w->title, text);
            if (focused)
                Frame(*a.s, RECT{tx - 1, ty, std::min<LONG>(r.right, tx + ts.cx + 1), ty + ts.cy},
                      kShadow, kShadow);
            break;
        }
        default: {
            // Push buttons come here, as does any type value without a case of its own.
            FillSurfaceRect(*a.s, r, kFace);
            bool def = ButtonType(w) == BS_DEFPUSHBUTTON;
            RECT f = r;
            if (def) {
                Frame(*a.s, f, kDark, kDark);
                // The dark outline of a default button takes one pixel, so the raised edge moves
                // inside it.
                f = Inset(f, 1);
            }
            if (st->pushed) {
                Frame(*a.s, f, kShadow, kShadow);
            } else {
                Frame(*a.s, f, kLight, kDark);
                Frame(*a.s, Inset(f, 1), kFace, kShadow);
            }
            // A pressed button shifts its label one pixel down and right, as if the face had
            // moved.
            int off = st->pushed ? 1 : 0;
            int tx = r.left + (r.right - r.left - int(ts.cx)) / 2 + off;
            int ty = r.top + (r.bottom - r.top - int(ts.cy)) / 2 + off;
            DrawLabel(*a.s, tx, ty, Inset(r, 2), font, w->title, text);
            if (focused) {
                RECT fr = Inset(r, 4);
                // Every second pixel is set, which gives the dotted focus rectangle four pixels
                // inside the edge.
                for (LONG x = fr.left; x < fr.right; x += 2) {
                    if (uint32_t* p = a.s->At(int(x), int(fr.top))) *p = kDark;
                    if (uint32_t* p = a.s->At(int(x), int(fr.bottom - 1))) *p = kDark;
                }
                for (LONG y = fr.top; y < fr.bottom; y += 2) {
                    if (uint32_t* p = a.s->At(int(fr.left), int(y))) *p = kDark;
                    if (uint32_t* p = a.s->At(int(fr.right - 1), int(y))) *p = kDark;
                }
            }
            break;
        }
    }
    Painted(h);
}

// Checks h and clears every other auto radio button of its group.
void CheckRadioInGroup(HWND h) {
    Window* w = core().Find(h);
    if (!w || !w->parent) return;
    Window* d = core().Find(w->parent);
    const auto& kids = d->children;
    auto it = std::find(kids.begin(), kids.end(), h);
    size_t at = size_t(it - kids.begin());
    // A group starts at the nearest child at or before h that has WS_GROUP, and ends before the
    // next one that has it. With the flag on children 0 and 3 and h at 1, the range is 0 to 2.
    // This rests on the order of the parent's child list.
    size_t first = at;
    while (first > 0 && !(core().Find(kids[first])->style & WS_GROUP)) --first;
    size_t last = at + 1;
    while (last < kids.size() && !(core().Find(kids[last])->style & WS_GROUP)) ++last;
    for (size_t i = first; i < last; ++i) {
        Window* c = core().Find(kids[i]);
        // The class is tested before the type, since the low style bits mean something else to
        // other classes. Other controls within the group are passed over.
        if (c && c->cls == "Button" && ButtonType(c) == BS_AUTORADIOBUTTON)
            SendMessageA(kids[i], BM_SETCHECK, kids[i] == h ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// Shared by the mouse, the space bar and BM_CLICK. Only the auto types change their own check; for
// the others the parent decides. BN_CLICKED goes out last, so a handler that asks for the check
// gets the new value.
void Click(HWND h) {
    Window* w = core().Find(h);
    ButtonState* st = State<ButtonState>(h);
    if (!w || !st) return;
    switch (ButtonType(w)) {
        case BS_AUTOCHECKBOX:
            SendMessageA(h, BM_SETCHECK, st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
            break;
        case BS_AUTO3STATE:
            // Cycles unchecked, checked, indeterminate: 0, 1, 2 and back to 0.
            SendMessageA(h, BM_SETCHECK, (st->check + 1) % 3, 0);
            break;
        case BS_AUTORADIOBUTTON:
            CheckRadioInGroup(h);
            break;
        default:
            break;
    }
    Notify(h, BN_CLICKED);
}

}  // namespace

namespace zp {

LRESULT CALLBACK ButtonWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = core().Find(h);
    ButtonState* st = State<ButtonState>(h);
    if (!w || !st) return 0;
    bool group = ButtonType(w) == BS_GROUPBOX;
    switch (msg) {
        case WM_GETDLGCODE:
            // The dialog code tells a dialog's keyboard handling what kind of control this is, for
            // instance which push button is the default one now.
            switch (ButtonType(w)) {
                case BS_DEFPUSHBUTTON:
                    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                case BS_PUSHBUTTON:
                    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON:
                    return DLGC_BUTTON | DLGC_RADIOBUTTON;
                case BS_GROUPBOX:
                    return DLGC_STATIC;
                default:
                    return DLGC_BUTTON;
            }
        // A group box frames other controls; clicks inside it belong to them.
        case WM_NCHITTEST:
            return group ? HTTRANSPARENT : DefWindowProcA(h, msg, wp, lp);
        case BM_GETCHECK:
            return st->check;
        case BM_SETCHECK:
            // Push buttons and group boxes have no check mark, so for them the message changes
            // nothing.
            if (ButtonType(w) != BS_PUSHBUTTON && ButtonType(w) != BS_DEFPUSHBUTTON && !group) {
                st->check = UINT(wp) & 3;
                PaintButton(h);
            }
            return 0;
        case BM_GETSTATE:
            // The check value sits in the lowest two bits, with the pushed and focus bits above
            // it. Focus is read from the core each time, so no copy here can go stale.
            return st->check | (st->pushed ? BST_PUSHED : 0) | (core().focus == h ? BST_FOCUS : 0);
        case BM_SETSTATE:
            // Changes the look only; no click follows from it.
            st->pushed = wp != 0;
            PaintButton(h);
            return 0;
        case BM_SETSTYLE:
            // Replaces the type bits alone, so WS_GROUP, WS_TABSTOP and the rest survive when a
            // button gains or loses the default outline.
            w->style = (w->style & ~BS_TYPEMASK) | (DWORD(wp) & BS_TYPEMASK);
            PaintButton(h);
            return 0;
        case BM_CLICK:
            if (!w->Enabled() || group) return 0;
            Click(h);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (group) return 0;
            SetFocus(h);
            if (Window* p = core().Find(w->parent); p && p->dialog) p->dialog->lastFocus = h;
            st->pushed = true;
            st->tracking = true;
            // With the mouse captured, the release arrives here even when the pointer has left the
            // button, so the button cannot stay pressed.
            SetCapture(h);
            PaintButton(h);
            return 0;
        case WM_LBUTTONUP: {
            // A release whose press did not begin on this button is ignored.
            if (!st->tracking) return 0;
            st->tracking = false;
            // The press is remembered, then cleared before anything else runs. The click handler
            // of the parent may take long or open a dialog of its own, and the button must already
            // be up, in state and on screen.
            bool was = st->pushed;
            st->pushed = false;
            ReleaseCapture();
            RECT cr;
            GetClientRect(h, &cr);
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // Captured coordinates can lie outside the control and even be negative. Letting go
            // outside cancels the click.
            bool inside = p.x >= 0 && p.y >= 0 && p.x < cr.right && p.y < cr.bottom;
            PaintButton(h);
            if (was && inside) Click(h);
            return 0;
        }
        case WM_KEYDOWN:
            // The space bar mirrors the mouse: down shows the button pressed, up clicks it. A
            // release without a press seen here does nothing.
            if (wp == VK_SPACE && !group) {
                st->pushed = true;
                PaintButton(h);
            }
            return 0;
        case WM_KEYUP:
            if (wp == VK_SPACE && st->pushed) {
                st->pushed = false;
                PaintButton(h);
                Click(h);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            // The focus mark and the ink colour depend on these states, so each change needs a
            // redraw.
            PaintButton(h);
            return 0;
        case WM_SETTEXT:
            DefWindowProcA(h, msg, wp, lp);
            PaintButton(h);
            return TRUE;
        case WM_SETFONT:
            // The font is looked up anew at every paint through DialogFontOf, so there is nothing
            // to store.
            return 0;
        case WM_PAINT:
            PaintMessage(h, PaintButton);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcA(h, msg, wp, lp);
    }
}

}  // namespace zp

// ---- Edit fields ---------------------------------------------------------------

namespace {

struct EditState : ControlState {
    std::string text;
    // This and the other positions are byte offsets into text, not character counts; a double-byte
    // character takes two.
    size_t caret = 0;
    // The start can lie after the end when a selection was extended to the left, so readers take
    // the smaller and the larger of the two.
    size_t selStart = 0, selEnd = 0;
    size_t limit = 32767;  // what Windows lets a user type before EM_LIMITTEXT
    size_t scroll = 0;     // first byte shown
    char pendingLead = 0;  // first byte of a double-byte character typed in two WM_CHARs
};

constexpr int kEditMargin = 2;

// The character boundary before `at` in CP932 text.
size_t PrevChar(const std::string& s, size_t at) {
    // The scan has to begin at the start of the text: in CP932 a trail byte can have the value of
    // a lead byte, so stepping back from `at` could not tell them apart. For a one-byte and then a
    // two-byte character, `at` 3 gives 1.
    size_t i = 0, last = 0;
    while (i < at) {
        last = i;
        i += (IsLeadByte((unsigned char)s[i]) && i + 1 < s.size()) ? 2 : 1;
    }
    return last;
}

size_t NextChar(const std::string& s, size_t at) {
    if (at >= s.size()) return s.size();
    return at + ((IsLeadByte((unsigned char)s[at]) && at + 1 < s.size()) ? 2 : 1);
}

// The width left for text after a margin on both sides, never below zero. A client area 100 wide
// leaves 96.
int TextRoom(HWND h) {
    RECT cr;
    GetClientRect(h, &cr);
    return std::max<int>(0, cr.right - 2 * kEditMargin);
}

// Where the text starts, in client coordinates: the 3-D border paints one
// pixel inside the client area, then comes the margin.
int TextLeft(const Window& w) {
    return kEditMargin + ((w.style & WS_BORDER) ? 1 : 0);
}

// The character boundary nearest to client x, among those in view.
size_t CaretAtX(HWND h, const EditState& st, int x) {
    Window* w = core().Find(h);
    if (!w) return st.caret;
    FontSpec font = DialogFontOf(h);
    // Distances are taken from the start of the visible text. With characters 8 wide and want 13,
    // the ends at 0, 8 and 16 are 13, 5 and 3 away, so offset 2 wins. A click exactly halfway
    // stays at the left boundary, since only a smaller distance replaces the best.
    int want = x - TextLeft(*w);
    size_t from = std::min(st.scroll, st.text.size());
    size_t best = from;
    int bestDistance = std::abs(want);
    for (size_t i = from; i < st.text.size();) {
        i = NextChar(st.text, i);
        // The whole run up to i is measured each time, as PaintEdit does to place the caret.
        int cx = int(MeasureText(font, std::string_view(st.text).substr(from, i - from)).cx);
        if (std::abs(want - cx) < bestDistance) {
            best = i;
            bestDistance = std::abs(want - cx);
        } else if (cx > want) {
            break;
        }
    }
    return best;
}

// The end of the selection that stays put while the caret moves.
size_t Anchor(const EditState& st) {
    // Without a selection both ends equal the caret, so its present place becomes the anchor.
    return st.caret == st.selEnd ? st.selStart : st.selEnd;
}

void PaintEdit(HWND h) {
    Window* w = core().Find(h);
    EditState* st = State<EditState>(h);
    Area a = AreaOf(h);
    if (!w || !st || !a.s || !IsWindowVisible(h)) return;
    RECT r = a.r;
    FillSurfaceRect(*a.s, r, w->Enabled() ? kWindow : kFace);
    if (w->style & WS_BORDER || w->exStyle & WS_EX_CLIENTEDGE) {
        Frame(*a.s, r, kShadow, kLight);
        Frame(*a.s, Inset(r, 1), kDark, kFace);
    }
    RECT inner = Inset(r, w->style & WS_BORDER ? 2 : 0);
    FontSpec font = DialogFontOf(h);
    // Drawing starts at the first byte in view. The cap matters because substr throws for a start
    // beyond the end of the text.
    std::string shown = st->text.substr(std::min(st->scroll, st->text.size()));
    int ty = inner.top + (inner.bottom - inner.top - font.height) / 2;
    size_t s0 = std::min(st->selStart, st->selEnd), s1 = std::max(st->selStart, st->selEnd);
    bool focused = core().focus == h;
    int tx = inner.left + kEditMargin;
    uint32_t ink = w->Enabled() ? kDark : kGray;
    if (focused && s1 > s0 && s1 > st->scroll) {
        // Selection offsets are turned into offsets within the shown part: 2 to 6 with scroll 4
        // becomes 0 to 2. The test that s1 lies beyond scroll keeps the unsigned subtraction from
        // wrapping.
        size_t a0 = std::max(s0, st->scroll) - st->scroll, a1 = s1 - st->scroll;
        LONG x0 = std::max<LONG>(inner.left, tx + LONG(MeasureText(font, shown.substr(0, a0)).cx));
        LONG x1 = std::min<LONG>(inner.right, tx + LONG(MeasureText(font, shown.substr(0, a1)).cx));
        FillSurfaceRect(*a.s, RECT{x0, ty, x1, ty + font.height}, kHighlight);
        // The text is laid out once and drawn in three strips, each clipped
        // to its part: the selection in the highlight text colour, as the
        // dark ink would barely show on the highlight.
        DrawSurfaceText(*a.s, tx, ty, RECT{inner.left, inner.top, x0, inner.bottom}, font, shown,
                        ink);
        DrawSurfaceText(*a.s, tx, ty, RECT{x0, inner.top, x1, inner.bottom}, font, shown,
                        kHighlightText);
        DrawSurfaceText(*a.s, tx, ty, RECT{x1, inner.top, inner.right, inner.bottom}, font, shown,
                        ink);
    } else {
        DrawSurfaceText(*a.s, tx, ty, inner, font, shown, ink);
    }
    // The caret is drawn only when nothing is selected and it is not scrolled out on the left.
    if (focused && s1 == s0 && st->caret >= st->scroll) {
        int cx = inner.left + kEditMargin +
                 int(MeasureText(font, st->text.substr(st->scroll, st->caret - st->scroll)).cx);
        FillSurfaceRect(*a.s, RECT{cx, ty, cx + 1, ty + font.height}, kDark);
    }
    Painted(h);
}

// Scrolls by whole characters and no further than needed. With characters 8 wide, room for 96
// pixels, scroll 0 and the caret at 15, scroll ends at 3. If nothing fits, the loop stops once
// scroll reaches the caret.
void KeepCaretVisible(HWND h, EditState& st) {
    FontSpec font = DialogFontOf(h);
    int room = TextRoom(h);
    if (st.caret < st.scroll) st.scroll = st.caret;
    while (st.scroll < st.caret &&
           MeasureText(font, std::string_view(st.text).substr(st.scroll, st.caret - st.scroll)).cx >
               room)
        st.scroll = NextChar(st.text, st.scroll);
}

// Typing and deleting both pass through here; an empty `with` deletes. Replacing offsets 1 to 3 of
// "abcdef" by "X" gives "aXdef" with the caret at 2. A refused edit leaves text and selection as
// they were and sends only EN_MAXTEXT.
void ReplaceSelection(HWND h, EditState& st, const std::string& with) {
    Window* w = core().Find(h);
    size_t s0 = std::min(st.selStart, st.selEnd), s1 = std::max(st.selStart, st.selEnd);
    std::string next = st.text.substr(0, s0) + with + st.text.substr(s1);
    if (next.size() > st.limit) {
        Notify(h, EN_MAXTEXT);
        return;
    }
    // Without horizontal scrolling a field takes no more than fits its width.
    if (!with.empty() && w && !(w->style & ES_AUTOHSCROLL) && !(w->style & ES_MULTILINE) &&
        MeasureText(DialogFontOf(h), next).cx > TextRoom(h)) {
        // Deletions never get here, so a field whose text is already too wide, as WM_SETTEXT can
        // leave it, can still be shortened.
        Notify(h, EN_MAXTEXT);
        return;
    }
    st.text = std::move(next);
    // The window record keeps its own copy of the text, which must follow each edit.
    if (w) w->title = st.text;
    st.caret = s0 + with.size();
    st.selStart = st.selEnd = st.caret;
    KeepCaretVisible(h, st);
    PaintEdit(h);
    // The notifications come last, when text, title, caret and scroll agree, because the parent
    // may read or set the field from its handler.
    Notify(h, EN_UPDATE);
    Notify(h, EN_CHANGE);
}

}  // namespace

namespace zp {

LRESULT CALLBACK EditWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = core().Find(h);
    EditState* st = State<EditState>(h);
    if (!w || !st) return 0;
    switch (msg) {
        case WM_CREATE:
            // The initial text arrives as the window's title; from here on the edit state holds
            // the working copy.
            st->text = w->title;
            st->caret = st->selStart = st->selEnd = 0;
            return 0;
        case WM_GETDLGCODE:
            // Asks for characters and arrow keys, which a dialog would otherwise use to move the
            // focus, and says that EM_SETSEL is understood.
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_SETTEXT:
            st->text = lp ? reinterpret_cast<LPCSTR>(lp) : "";
            w->title = st->text;
            // The old offsets may lie beyond the end of the new text, so they all go back to zero.
            st->caret = st->selStart = st->selEnd = 0;
            st->scroll = 0;
            PaintEdit(h);
            Notify(h, EN_CHANGE);
            return TRUE;
        case WM_GETTEXT: {
            // A size of zero has to be turned away first, because wp - 1 would wrap. The size
            // counts the terminator: with room for 4, "hello" yields "hel" and the result 3.
            if (!lp || wp == 0) return 0;
            size_t n = std::min(st->text.size(), size_t(wp) - 1);
            std::memcpy(reinterpret_cast<char*>(lp), st->text.data(), n);
            reinterpret_cast<char*>(lp)[n] = '\0';
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(st->text.size());
        case EM_SETSEL: {
            size_t n = st->text.size();
            long a = long(wp), b = long(lp);
            // A negative start drops the selection and leaves the caret in place. A negative end
            // means the end of the text, so 0 and -1 select everything. Larger offsets are cut to
            // the text length.
            if (a < 0) {
                st->selStart = st->selEnd = st->caret;
            } else {
                st->selStart = std::min<size_t>(size_t(a), n);
                st->selEnd = b < 0 ? n : std::min<size_t>(size_t(b), n);
                st->caret = st->selEnd;
            }
            PaintEdit(h);
            return 0;
        }
        case EM_GETSEL: {
            DWORD s0 = DWORD(std::min(st->selStart, st->selEnd)),
                  s1 = DWORD(std::max(st->selStart, st->selEnd));
            if (wp) *reinterpret_cast<DWORD*>(wp) = s0;
            if (lp) *reinterpret_cast<DWORD*>(lp) = s1;
            // The packed result has only 16 bits for each offset; the two optional pointers
            // receive the full values.
            return MAKELRESULT(s0, s1);
        }
        case EM_LIMITTEXT:
            // Zero stands for the largest limit. The limit is applied when the user edits: text
            // already present is not cut, and WM_SETTEXT does not look at it.
            st->limit = wp ? size_t(wp) : 0x7FFFFFFE;
            return 0;
        case EM_GETLIMITTEXT:
            return LRESULT(st->limit);
        case WM_CHAR: {
            unsigned char c = (unsigned char)wp;
            if (w->style & ES_READONLY) return 0;
            // This test comes before those for backspace and control characters, so the byte after
            // a lead byte is always taken as its second half. Both go in as one edit, with one
            // change notification.
            if (st->pendingLead) {
                std::string pair{st->pendingLead, char(c)};
                st->pendingLead = 0;
                ReplaceSelection(h, *st, pair);
                return 0;
            }
            if (c == 0x08) {
                // Backspace without a selection first selects the character before the caret, then
                // deletes it like any selection, so a double-byte character goes as a whole.
                if (st->selStart == st->selEnd && st->caret > 0)
                    st->selStart = PrevChar(st->text, st->caret);
                ReplaceSelection(h, *st, "");
                return 0;
            }
            if (c < 0x20 || c == 0x7F) return 0;
            if (IsLeadByte(c)) {
                // Nothing is inserted or drawn until the second byte arrives.
                st->pendingLead = char(c);
                return 0;
            }
            ReplaceSelection(h, *st, std::string(1, char(c)));
            return 0;
        }
        case WM_KEYDOWN: {
            // A read-only field refuses Delete but still lets the other keys move the caret and
            // select.
            if (w->style & ES_READONLY && wp == VK_DELETE) return 0;
            // Has to be taken before the caret moves, since Anchor finds the fixed end by
            // comparing the caret with selEnd.
            size_t anchor = Anchor(*st);
            switch (wp) {
                case VK_LEFT:
                    st->caret = PrevChar(st->text, st->caret);
                    break;
                case VK_RIGHT:
                    st->caret = NextChar(st->text, st->caret);
                    break;
                case VK_HOME:
                    st->caret = 0;
                    break;
                case VK_END:
                    st->caret = st->text.size();
                    break;
                case VK_DELETE:
                    // At the end of the text NextChar returns the same offset, so nothing is
                    // removed.
                    if (st->selStart == st->selEnd) st->selEnd = NextChar(st->text, st->caret);
                    ReplaceSelection(h, *st, "");
                    return 0;
                default:
                    return 0;
            }
            // With Shift held the caret drags the selection along.
            if (GetKeyState(VK_SHIFT) < 0) {
                // From caret 3, Shift and Left pressed twice leave selStart at 3 and selEnd at 1;
                // the start stays fixed while the end follows the caret.
                st->selStart = anchor;
                st->selEnd = st->caret;
            } else {
                st->selStart = st->selEnd = st->caret;
            }
            KeepCaretVisible(h, *st);
            PaintEdit(h);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(h);
            if (Window* p = core().Find(w->parent); p && p->dialog) p->dialog->lastFocus = h;
            st->caret = CaretAtX(h, *st, GET_X_LPARAM(lp));
            st->selStart = st->selEnd = st->caret;
            KeepCaretVisible(h, *st);
            PaintEdit(h);
            return 0;
        case WM_SETFOCUS:
            Notify(h, EN_SETFOCUS);
            PaintEdit(h);
            return 0;
        case WM_KILLFOCUS:
            Notify(h, EN_KILLFOCUS);
            // The redraw takes away the caret and the highlight, but the selection stays stored
            // and shows again when the focus returns.
            PaintEdit(h);
            return 0;
        case WM_ENABLE:
            PaintEdit(h);
            return 0;
        case WM_SETFONT:
            return 0;
        case WM_PAINT:
            PaintMessage(h, PaintEdit);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcA(h, msg, wp, lp);
    }
}

}  // namespace zp

// ---- Static texts -------------------------------------------------------------

namespace {

struct StaticState : ControlState {
    // Only the handle is kept. Nothing here destroys the icon, and STM_SETICON hands the former
    // one back to the sender.
    HICON icon = nullptr;
};

void PaintStatic(HWND h) {
    Window* w = core().Find(h);
    StaticState* st = State<StaticState>(h);
    Area a = AreaOf(h);
    if (!w || !st || !a.s || !IsWindowVisible(h)) return;
    FillSurfaceRect(*a.s, a.r, kFace);
    if ((w->style & SS_TYPEMASK) == SS_ICON) {
        // With no image for the handle, a null one for instance, only the background is drawn.
        if (const IconImage* img = FindIconImage(st->icon))
            DrawSurfaceImage(*a.s, a.r.left, a.r.top, *img);
    } else {
        // Line breaks start new lines and long lines wrap at the control's
        // width, as the static texts of Windows do.
        FontSpec font = DialogFontOf(h);
        bool prefix = !(w->style & SS_NOPREFIX);
        std::vector<std::string> lines = WrapText(font, w->title, a.r.right - a.r.left);
        DWORD kind = w->style & SS_TYPEMASK;
        uint32_t ink = w->Enabled() ? kDark : kGray;
        int y = a.r.top;
        for (const std::string& line : lines) {
            // Measures what will really be drawn, so a hidden ampersand does not push centred or
            // right-aligned lines aside. A 40 pixel line centred in 100 starts at 30.
            SIZE ts = MeasureText(font, prefix ? StripAmpersands(line) : line);
            int x = a.r.left;
            if (kind == SS_CENTER) x = a.r.left + (a.r.right - a.r.left - int(ts.cx)) / 2;
            if (kind == SS_RIGHT) x = a.r.right - int(ts.cx);
            if (prefix)
                DrawLabel(*a.s, x, y, a.r, font, line, ink);
            else
                DrawSurfaceText(*a.s, x, y, a.r, font, line, ink);
            // Lines that run past the bottom are cut by the clip rectangle a.r.
            y += font.height;
        }
    }
    Painted(h);
}

}  // namespace

namespace zp {

LRESULT CALLBACK StaticWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    StaticState* st = State<StaticState>(h);
    if (!st) return 0;
    switch (msg) {
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case STM_SETICON: {
            HICON old = st->icon;
            st->icon = HICON(wp);
            PaintStatic(h);
            return LRESULT(old);
        }
        case STM_GETICON:
            return LRESULT(st->icon);
        case WM_NCHITTEST:
            // Hit tests pass through a static text to whatever lies beneath it.
            return HTTRANSPARENT;
        case WM_SETTEXT:
            DefWindowProcA(h, msg, wp, lp);
            PaintStatic(h);
            return TRUE;
        case WM_ENABLE:
            PaintStatic(h);
            return 0;
        case WM_SETFONT:
            return 0;
        case WM_PAINT:
            PaintMessage(h, PaintStatic);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcA(h, msg, wp, lp);
    }
}

}  // namespace zp

// ---- List boxes -----------------------------------------------------------------

namespace {

struct ListState : ControlState {
    std::vector<std::string> items;
    // Index into items, or -1 for no selection. Inserting and deleting adjust it so that it keeps
    // naming the same item.
    int cursel = -1;
    // Index of the item in the first row shown.
    int top = 0;
};

int ItemHeight(HWND h) {
    return DialogFontOf(h).height;
}

// Counts whole rows only: 100 pixels with items 13 high give 7. It is never less than one, so
// paging and scrolling work even in a very low box.
int VisibleRows(HWND h) {
    RECT cr;
    GetClientRect(h, &cr);
    return std::max(1, int(cr.bottom) / std::max(1, ItemHeight(h)));
}

// The vertical scroll bar shows only while there are more items than rows.
bool ScrollBarShown(HWND h, const ListState& st) {
    Window* w = core().Find(h);
    return w && (w->style & WS_VSCROLL) && int(st.items.size()) > VisibleRows(h);
}

constexpr int kScrollBarWidth = 16;  // also the height of its arrow buttons

// Where the scroll bar and its thumb are, in client coordinates (the 3-D
// border paints one pixel inside the client area).
struct ScrollBarPlace {
    RECT bar{};
    int thumbTop = 0, thumbBottom = 0;
};

ScrollBarPlace PlaceScrollBar(HWND h, const ListState& st) {
    ScrollBarPlace p;
    Window* w = core().Find(h);
    RECT cr;
    GetClientRect(h, &cr);
    int in = (w && (w->style & WS_BORDER)) ? 1 : 0;
    p.bar = RECT{cr.right - in - kScrollBarWidth, in, cr.right - in, cr.bottom - in};
    int rows = VisibleRows(h), n = int(st.items.size());
    // The track is what remains between the two arrow buttons. The thumb takes the share of it
    // that the visible rows have among all items, at least 8 pixels but never more than the track.
    int track = std::max(0, int(p.bar.bottom - p.bar.top) - 2 * kScrollBarWidth);
    int thumb = std::min(track, std::max(8, track * rows / std::max(1, n)));
    // Maps the first row linearly onto the free part of the track. With a track of 100, 5 rows and
    // 20 items the thumb is 25 high; at the last position, top 15, it sits 75 down and touches the
    // lower arrow.
    p.thumbTop =
        int(p.bar.top) + kScrollBarWidth + (track - thumb) * st.top / std::max(1, n - rows);
    p.thumbBottom = p.thumbTop + thumb;
    return p;
}

// Keeps the last page full: 20 items in 5 rows allow a top of 0 to 15, and a list that fits stays
// at 0. It does not paint; that is left to the caller.
void ScrollTo(HWND h, ListState& st, int top) {
    st.top = std::clamp(top, 0, std::max(0, int(st.items.size()) - VisibleRows(h)));
}

void PaintList(HWND h) {
    Window* w = core().Find(h);
    ListState* st = State<ListState>(h);
    Area a = AreaOf(h);
    if (!w || !st || !a.s || !IsWindowVisible(h)) return;
    RECT r = a.r;
    FillSurfaceRect(*a.s, r, kWindow);
    if (w->style & WS_BORDER) {
        Frame(*a.s, r, kShadow, kLight);
        Frame(*a.s, Inset(r, 1), kDark, kFace);
    }
    RECT inner = Inset(r, w->style & WS_BORDER ? 2 : 0);
    if (ScrollBarShown(h, *st)) {
        // The classic scroll bar: arrows at both ends, the thumb between.
        ScrollBarPlace place = PlaceScrollBar(h, *st);
        // PlaceScrollBar answers in client coordinates, while drawing needs surface coordinates,
        // so both the control's corner and its client offset are added.
        RECT cr = ClientArea(*w);
        LONG dx = r.left + cr.left, dy = r.top + cr.top;
        RECT bar{place.bar.left + dx, place.bar.top + dy, place.bar.right + dx,
                 place.bar.bottom + dy};
        FillSurfaceRect(*a.s, bar, 0xE0E0E0);
        RECT up{bar.left, bar.top, bar.right, bar.top + 16};
        RECT down{bar.left, bar.bottom - 16, bar.right, bar.bottom};
        for (RECT b : {up, down}) {
            FillSurfaceRect(*a.s, b, kFace);
            Frame(*a.s, b, kLight, kDark);
        }
        int cx = (bar.left + bar.right) / 2;
        // Each arrow is four rows, 1, 3, 5 and 7 pixels wide; the lower one is the mirror image of
        // the upper.
        for (int i = 0; i < 4; ++i) {
            FillSurfaceRect(*a.s, RECT{cx - i, up.top + 6 + i, cx + i + 1, up.top + 7 + i}, kDark);
            FillSurfaceRect(
                *a.s, RECT{cx - i, down.bottom - 7 - i, cx + i + 1, down.bottom - 6 - i}, kDark);
        }
        RECT t{bar.left, place.thumbTop + dy, bar.right, place.thumbBottom + dy};
        FillSurfaceRect(*a.s, t, kFace);
        Frame(*a.s, t, kLight, kDark);
        // Narrows the rows so that neither text nor highlight runs under the bar.
        inner.right -= kScrollBarWidth;
    }
    FontSpec font = DialogFontOf(h);
    int ih = ItemHeight(h);
    for (int i = st->top, row = 0; i < int(st->items.size()); ++i, ++row) {
        int y = inner.top + row * ih;
        // Stops at the first row that would begin below the box. A last row that fits only in part
        // is still drawn, cut at the inner edge.
        if (y >= inner.bottom) break;
        bool sel = i == st->cursel;
        RECT ir{inner.left, y, inner.right, std::min<LONG>(inner.bottom, y + ih)};
        if (sel) FillSurfaceRect(*a.s, ir, kHighlight);
        DrawSurfaceText(*a.s, inner.left + 2, y, ir, font, st->items[size_t(i)],
                        sel ? kHighlightText : kDark);
    }
    Painted(h);
}

// Scrolls no more than needed: with 5 rows and top 0, selecting item 7 makes the top 3, so items 3
// to 7 show. Without a selection nothing moves.
void EnsureVisible(HWND h, ListState& st) {
    int rows = VisibleRows(h);
    if (st.cursel < 0) return;
    if (st.cursel < st.top) st.top = st.cursel;
    if (st.cursel >= st.top + rows) st.top = st.cursel - rows + 1;
}

// A click on the scroll bar: the arrows move by a row, the track beside
// the thumb by a page. True when the point was on the bar.
bool ClickScrollBar(HWND h, ListState& st, LPARAM lp) {
    if (!ScrollBarShown(h, st)) return false;
    ScrollBarPlace p = PlaceScrollBar(h, st);
    int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    if (x < p.bar.left || x >= p.bar.right || y < p.bar.top || y >= p.bar.bottom) return false;
    int rows = VisibleRows(h);
    if (y < p.bar.top + kScrollBarWidth)
        ScrollTo(h, st, st.top - 1);
    else if (y >= p.bar.bottom - kScrollBarWidth)
        ScrollTo(h, st, st.top + 1);
    else if (y < p.thumbTop)
        ScrollTo(h, st, st.top - rows);
    else if (y >= p.thumbBottom)
        ScrollTo(h, st, st.top + rows);
    // A click on the thumb itself, or on an arrow at the end of the range, moves nothing but still
    // counts as the bar's, so it cannot select the item in that row.
    return true;
}

int ItemAtPoint(HWND h, ListState& st, LPARAM lp) {
    int y = GET_Y_LPARAM(lp);
    // Has to be tested before dividing, because -3 / 13 rounds to 0 and would name the first row.
    // With top 4 and items 13 high, y 30 gives item 6; the empty space below the last item gives
    // -1.
    if (y < 0) return -1;
    int i = st.top + y / std::max(1, ItemHeight(h));
    return i < int(st.items.size()) ? i : -1;
}

}  // namespace

namespace zp {

LRESULT CALLBACK ListBoxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = core().Find(h);
    ListState* st = State<ListState>(h);
    if (!w || !st) return 0;
    bool notify = (w->style & LBS_NOTIFY) != 0;
    // The count before the message is handled; cases that add or remove items must not use it as
    // the new count.
    int n = int(st->items.size());
    switch (msg) {
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            std::string s = lp ? reinterpret_cast<LPCSTR>(lp) : "";
            int at = n;
            if (msg == LB_INSERTSTRING) {
                // -1 appends and 0 to n insert at that place; other values are refused before
                // anything changes. LB_INSERTSTRING ignores LBS_SORT.
                int want = int(WPARAM(wp));
                if (want >= 0 && want <= n)
                    at = want;
                else if (want != -1)
                    return LB_ERR;
            } else if (w->style & LBS_SORT) {
                // Finds the place after any equal items, ignoring ASCII case, so equal strings
                // keep the order in which they were added. The search relies on the items being in
                // that order already.
                at = int(std::upper_bound(st->items.begin(), st->items.end(), s,
                                          [](const std::string& a, const std::string& b) {
                                              return LowerAscii(a) < LowerAscii(b);
                                          }) -
                         st->items.begin());
            }
            st->items.insert(st->items.begin() + at, std::move(s));
            // An insertion at or before the selected item moves it down one, so the index moves
            // too.
            if (st->cursel >= at) ++st->cursel;
            PaintList(h);
            return at;
        }
        case LB_DELETESTRING: {
            int i = int(wp);
            if (i < 0 || i >= n) return LB_ERR;
            st->items.erase(st->items.begin() + i);
            if (st->cursel == i)
                st->cursel = -1;
            else if (st->cursel > i)
                --st->cursel;
            // Pulls the view back when the list has become too short for it: 10 items in 5 rows
            // with top 5 become 9, and top becomes 4.
            st->top = std::max(0, std::min(st->top, int(st->items.size()) - VisibleRows(h)));
            PaintList(h);
            return LRESULT(st->items.size());
        }
        case LB_RESETCONTENT:
            st->items.clear();
            st->cursel = -1;
            st->top = 0;
            PaintList(h);
            return 0;
        case LB_GETCOUNT:
            return n;
        case LB_GETCURSEL:
            return st->cursel < 0 ? LB_ERR : st->cursel;
        case LB_SETCURSEL: {
            int i = int(wp);
            // An index out of range clears the selection. -1 is the proper way to clear it and
            // goes on below, though it also returns LB_ERR.
            if (i < -1 || i >= n) {
                st->cursel = -1;
                PaintList(h);
                return LB_ERR;
            }
            // A selection made by message sends no LBN_SELCHANGE; only the user's clicks and keys
            // do.
            st->cursel = i;
            EnsureVisible(h, *st);
            PaintList(h);
            return i < 0 ? LB_ERR : i;
        }
        case LB_GETTEXT: {
            int i = int(wp);
            if (i < 0 || i >= n || !lp) return LB_ERR;
            const std::string& s = st->items[size_t(i)];
            // Copies the terminator as well, so the sender's buffer needs one byte more than
            // LB_GETTEXTLEN reports.
            std::memcpy(reinterpret_cast<char*>(lp), s.c_str(), s.size() + 1);
            return LRESULT(s.size());
        }
        case LB_GETTEXTLEN: {
            int i = int(wp);
            if (i < 0 || i >= n) return LB_ERR;
            return LRESULT(st->items[size_t(i)].size());
        }
        case LB_GETTOPINDEX:
            return st->top;
        case LB_GETITEMHEIGHT:
            return ItemHeight(h);
        case LB_SETTOPINDEX:
            // Index 0 is accepted even for an empty list.
            if (int(wp) < 0 || int(wp) >= std::max(1, n)) return LB_ERR;
            // As near the item as the scroll range goes: the last page stays full.
            ScrollTo(h, *st, int(wp));
            PaintList(h);
            return 0;
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT: {
            std::string want = LowerAscii(lp ? reinterpret_cast<LPCSTR>(lp) : "");
            for (int k = 0; k < n; ++k) {
                // The search begins after item wp, wraps round and ends with wp itself: with 5
                // items and wp 3 the order is 4, 0, 1, 2, 3. A wp of -1 starts at the first item.
                int i = (int(wp) + 1 + k) % std::max(1, n);
                std::string item = LowerAscii(st->items[size_t(i)]);
                if (msg == LB_FINDSTRINGEXACT ? item == want
                                              : item.compare(0, want.size(), want) == 0)
                    return i;
            }
            return LB_ERR;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            SetFocus(h);
            if (Window* p = core().Find(w->parent); p && p->dialog) p->dialog->lastFocus = h;
            // The bar is tried first because it covers the right end of the rows. Scrolling leaves
            // the selection alone.
            if (ClickScrollBar(h, *st, lp)) {
                PaintList(h);
                return 0;
            }
            int i = ItemAtPoint(h, *st, lp);
            // Clicking the selected item again, or below the last one, changes nothing and reports
            // no selection change.
            if (i >= 0 && i != st->cursel) {
                st->cursel = i;
                PaintList(h);
                if (notify) Notify(h, LBN_SELCHANGE);
            }
            // Comes after the selection change, so a parent that asks for the current item on a
            // double click gets the one clicked.
            if (msg == WM_LBUTTONDBLCLK && i >= 0 && notify) Notify(h, LBN_DBLCLK);
            return 0;
        }
        case WM_KEYDOWN: {
            int i = st->cursel;
            switch (wp) {
                case VK_DOWN:
                    i = std::min(n - 1, i + 1);
                    break;
                case VK_UP:
                    i = std::max(0, i < 0 ? 0 : i - 1);
                    break;
                case VK_HOME:
                    i = 0;
                    break;
                case VK_END:
                    i = n - 1;
                    break;
                case VK_NEXT:
                    // A page moves one row less than is visible, so a row of the old page stays in
                    // view: from item 2 with 5 rows it goes to 6.
                    i = std::min(n - 1, std::max(0, i) + VisibleRows(h) - 1);
                    break;
                case VK_PRIOR:
                    i = std::max(0, i - VisibleRows(h) + 1);
                    break;
                default:
                    return 0;
            }
            // In an empty list the keys would produce indexes with no item, such as 0 for Home, so
            // n is tested as well. A key that leaves the selection where it was sends nothing.
            if (n > 0 && i != st->cursel) {
                st->cursel = i;
                EnsureVisible(h, *st);
                PaintList(h);
                if (notify) Notify(h, LBN_SELCHANGE);
            }
            return 0;
        }
        // Only the selection and double-click notifications need LBS_NOTIFY.
        case WM_SETFOCUS:
            Notify(h, LBN_SETFOCUS);
            PaintList(h);
            return 0;
        case WM_KILLFOCUS:
            Notify(h, LBN_KILLFOCUS);
            PaintList(h);
            return 0;
        case WM_ENABLE:
        case WM_SETFONT:
            PaintList(h);
            return 0;
        case WM_PAINT:
            PaintMessage(h, PaintList);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcA(h, msg, wp, lp);
    }
}

// Ties the window procedures to their class names. The two numbered names are the ones Win32 uses
// for dialogs and menus, whose procedures are declared in the included headers.
void RegisterBuiltinClasses() {
    struct Builtin {
        const char* name;
        WNDPROC proc;
    };
    const Builtin builtins[] = {
        {"Button", ButtonWndProc},   {"Edit", EditWndProc},     {"Static", StaticWndProc},
        {"ListBox", ListBoxWndProc}, {"#32770", DialogWndProc}, {"#32768", MenuWndProc},
    };
    for (const Builtin& b : builtins) {
        WNDCLASSA wc{};
        // In Win32 only classes with this style receive double-click messages; without it the list
        // box could not send LBN_DBLCLK.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = b.proc;
        wc.lpszClassName = b.name;
        wc.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
        RegisterClassA(&wc);
    }
}

}  // namespace zp
