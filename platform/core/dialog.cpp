// The dialog manager: templates, modal loops, keyboard navigation, message boxes.
#include "platform/core/dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/core/internal.h"
#include "platform/res/resources.h"

using namespace zp;

namespace zp {

// Returns null for an unknown handle, for a window that is not a dialog and for a dialog already
// destroyed. The Window owns the state, so a pointer from here goes stale when the dialog goes;
// code below calls this again after sending messages, since a handler may have ended the window.
DialogState* DialogOf(HWND h) {
    Window* w = core().Find(h);
    return w ? w->dialog.get() : nullptr;
}

// a * b / c rounded half away from zero, as MulDiv does.
static int MulDivRound(int a, int b, int c) {
    // The product is widened first so that a * b cannot overflow an int. Half the divisor is added
    // away from zero before the truncating division: 15 / 4 gives (15 + 2) / 4 = 4, and -15 / 4
    // gives (-15 - 2) / 4 = -4. The divisor must be positive.
    long long n = (long long)a * b;
    long long q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
    return int(q);
}

// The system font's height at 96 dots per inch.
constexpr int kSystemFontHeight = 16;

static int FontDpi() {
    int dpi = core().textService().FontDpi();
    // A reading outside 48 to 480 is taken as unusable and replaced by 96, so font heights derived
    // from it stay above zero and of a sensible size.
    return dpi >= 48 && dpi <= 480 ? dpi : 96;
}

FontSpec DialogFontFor(const std::string& face, int pointSize) {
    // "System" exists in one size only; a template that names it, or no font
    // at all, gets the system font whatever size it asks for, grown with the
    // user's DPI as the large-fonts setting grows it. Other faces get the
    // height Windows asks for: points at the user's DPI, rounded.
    int dpi = FontDpi();
    // At 120 dots per inch this gives 16 * 120 / 96 = 20 pixels, with pointSize ignored.
    if (face.empty() || LowerAscii(face) == "system")
        return FontSpec{"", MulDivRound(kSystemFontHeight, dpi, 96)};
    // A point is 1/72 inch, so 8 points at 96 dots per inch is 10.67, rounded to 11 pixels.
    return FontSpec{face, MulDivRound(pointSize, dpi, 72)};
}

void DialogBaseUnits(const FontSpec& font, int* baseX, int* baseY) {
    // The average width of the Latin letters, rounded as Windows rounds it,
    // and the font's height.
    SIZE sz = MeasureText(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    *baseX = std::max<int>(1, int((sz.cx / 26 + 1) / 2));
    *baseY = std::max<int>(1, int(sz.cy));
}

// A horizontal unit is a quarter of baseX: 50 units with a baseX of 7 is 87.5, rounded to 88
// pixels.
int DialogUnitsToPixelsX(int du, int baseX) {
    return MulDivRound(du, baseX, 4);
}
// A vertical unit is an eighth of baseY: 14 units with a baseY of 16 is 28 pixels.
int DialogUnitsToPixelsY(int du, int baseY) {
    return MulDivRound(du, baseY, 8);
}

// Works for a control at any depth, since it looks up the state on the top-level window. Under a
// window that is not a dialog the answer is the system font.
FontSpec DialogFontOf(HWND h) {
    HWND top = TopLevelOf(h);
    if (DialogState* d = DialogOf(top)) return d->font;
    return DialogFontFor("", 0);
}

// True for direct children only; IsDialogMessageA makes a second call with the parent to reach one
// level deeper.
static bool IsControlOf(HWND dlg, HWND h) {
    Window* w = core().Find(h);
    return w && w->parent == dlg;
}

static bool Tabbable(Window* w) {
    return w && w->Visible() && w->Enabled() && (w->style & WS_TABSTOP);
}

// The control a key press goes to: the focus, when it is inside the dialog.
static HWND FocusIn(HWND dlg) {
    HWND f = core().focus;
    // Climbs from the focused window until it meets a direct child of the dialog, so focus in a
    // window nested inside a control counts as that control. The result is null when the focus is
    // elsewhere or on the dialog itself.
    for (Window* w = core().Find(f); w; w = core().Find(w->parent))
        if (w->parent == dlg) return w->handle;
    return nullptr;
}

// A null control is ignored, so callers can pass the result of a tab search unchecked. The dialog
// state is looked up last, after the messages that could have destroyed it.
void FocusControl(HWND dlg, HWND ctl) {
    if (!ctl) return;
    SetFocus(ctl);
    // Moving into an edit field from the keyboard selects all its text, so
    // typing replaces it.
    if (SendMessageA(ctl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(ctl, EM_SETSEL, 0, -1);
    if (DialogState* d = DialogOf(dlg)) d->lastFocus = ctl;
}

static HWND FindDefaultButton(HWND dlg) {
    DialogState* d = DialogOf(dlg);
    Window* w = core().Find(dlg);
    if (!d || !w) return nullptr;
    // An id set through DM_SETDEFID overrides the button styles. If no control has that id the
    // result is null, and the styles are not searched.
    if (d->defId) return GetDlgItem(dlg, d->defId);
    for (HWND ch : w->children) {
        Window* c = core().Find(ch);
        if (c && c->cls == "Button" && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return ch;
    }
    return nullptr;
}

// Picks the id Enter sends, in this order: the focused control if it reports itself a push button,
// the default button, the stored default id even without a control behind it, and finally IDOK.
static int DefaultId(HWND dlg) {
    HWND f = FocusIn(dlg);
    if (f && (SendMessageA(f, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return GetDlgCtrlID(f);
    if (HWND b = FindDefaultButton(dlg)) return GetDlgCtrlID(b);
    DialogState* d = DialogOf(dlg);
    return d && d->defId ? d->defId : IDOK;
}

// A disabled control blocks its command, so Escape does nothing while Cancel is greyed out. An id
// with no control is still sent, with a null handle, which lets a dialog procedure answer Escape
// without having a Cancel button.
static void Command(HWND dlg, int id) {
    HWND ctl = GetDlgItem(dlg, id);
    if (ctl && !IsWindowEnabled(ctl)) return;
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(ctl));
}

// The character after a single '&' in a control's text, lower-cased.
static char AccessKey(const std::string& text) {
    // Stopping one short of the end keeps text[i + 1] in range and ignores a trailing '&'. "Save
    // && E&xit" skips the doubled pair and yields 'x'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        // The second byte of a double-byte character is stepped over so that it is never compared
        // with '&'.
        if (IsLeadByte((unsigned char)text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            char k = text[i + 1];
            return (k >= 'A' && k <= 'Z') ? char(k - 'A' + 'a') : k;
        }
    }
    return 0;
}

// Whether a control shows an access key: buttons and labels do; an edit
// field's or a list's text is the user's, and so is a label that shows '&'.
static bool HasAccessKeys(const Window& c) {
    if (c.cls == "Button") return true;
    return c.cls == "Static" && !(c.style & SS_NOPREFIX) && (c.style & SS_TYPEMASK) != SS_ICON;
}

static bool IsLabel(const Window& c) {
    return c.cls == "Static" || (c.cls == "Button" && (c.style & BS_TYPEMASK) == BS_GROUPBOX);
}

// The control a label's key moves to: the next one that takes the focus.
static HWND AfterLabel(const std::vector<HWND>& kids, size_t label) {
    // The search runs to the end of the list without wrapping, so a label after the last control
    // that can take focus leads nowhere.
    for (size_t j = label + 1; j < kids.size(); ++j)
        if (Tabbable(core().Find(kids[j]))) return kids[j];
    return nullptr;
}

// Returns true when the key is used up, even if the focus did not move; the caller then does not
// dispatch the character.
static bool ActivateAccessKey(HWND dlg, char key) {
    if (key >= 'A' && key <= 'Z') key = char(key - 'A' + 'a');
    Window* d = core().Find(dlg);
    // AccessKey returns 0 for text without a key, so a zero key has to be refused here or it would
    // match each such control.
    if (!d || !key) return false;
    // A copy, because the focus and click messages sent below can run handlers that change the
    // dialog's children.
    std::vector<HWND> kids = d->children;
    // Every visible control with the key, in tab order; a disabled button
    // has the key but takes no part.
    std::vector<size_t> found;
    bool disabledOnly = false;
    for (size_t i = 0; i < kids.size(); ++i) {
        Window* c = core().Find(kids[i]);
        if (!c || !c->Visible() || !HasAccessKeys(*c) || AccessKey(c->title) != key) continue;
        if (!IsLabel(*c) && !c->Enabled()) {
            // The flag matters only if nothing usable is found. Then the key of a disabled control
            // is still reported as used and goes no further.
            disabledOnly = found.empty();
            continue;
        }
        found.push_back(i);
    }
    if (found.empty()) return disabledOnly;
    if (found.size() > 1) {
        // Two controls on one key: the key only moves the focus on to the
        // next of them after the focused control, round to the first, so the
        // user can reach each and choose with Space or Enter.
        HWND f = FocusIn(dlg);
        auto at = std::find(kids.begin(), kids.end(), f);
        // With matches at positions 0, 3 and 5, focus at 3 moves to 5 and focus at 5 goes round to
        // 0. Without a focused control the first match is taken.
        size_t from = at == kids.end() ? kids.size() : size_t(at - kids.begin());
        size_t next = found.front();
        for (size_t i : found)
            if (at != kids.end() && i > from) {
                next = i;
                break;
            }
        HWND to = IsLabel(*core().Find(kids[next])) ? AfterLabel(kids, next) : kids[next];
        if (to) FocusControl(dlg, to);
        return true;
    }
    size_t i = found.front();
    if (IsLabel(*core().Find(kids[i]))) {
        if (HWND to = AfterLabel(kids, i)) FocusControl(dlg, to);
        return true;
    }
    // The focus moves before the click, so the button's handler already sees it as the focused
    // control.
    FocusControl(dlg, kids[i]);
    SendMessageA(kids[i], BM_CLICK, 0, 0);
    return true;
}

}  // namespace zp

// Walks the children in creation order and wraps at both ends. A control that is null or not a
// direct child means "start outside the list": forward then gives the first tab stop and backward
// the last.
HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    Window* d = core().Find(dlg);
    if (!d || d->children.empty()) return nullptr;
    const auto& kids = d->children;
    auto it = std::find(kids.begin(), kids.end(), ctl);
    long n = long(kids.size());
    // The start is placed so that the first step lands on an end: forward from n - 1 reaches 0,
    // backward from 0 reaches n - 1.
    long start = it == kids.end() ? (previous ? 0 : n - 1) : long(it - kids.begin());
    for (long step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, hence the added n: with 4
        // children, stepping back from 0 gives -1, then 3. The n-th step comes back to the start,
        // so a lone tab stop finds itself.
        long i = ((start + (previous ? -step : step)) % n + n) % n;
        if (Tabbable(core().Find(kids[size_t(i)]))) return kids[size_t(i)];
    }
    return nullptr;
}

// A group begins at a control with WS_GROUP and runs up to the next one that has it. Unlike the
// tab search, this does not ask for WS_TABSTOP, so arrows reach radio buttons that Tab passes
// over.
HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    Window* d = core().Find(dlg);
    if (!d) return nullptr;
    const auto& kids = d->children;
    auto it = std::find(kids.begin(), kids.end(), ctl);
    if (it == kids.end()) return nullptr;
    size_t at = size_t(it - kids.begin());
    size_t first = at;
    while (first > 0 && !(core().Find(kids[first])->style & WS_GROUP)) --first;
    size_t last = at + 1;
    while (last < kids.size() && !(core().Find(kids[last])->style & WS_GROUP)) ++last;
    long n = long(last - first);
    for (long step = 1; step <= n; ++step) {
        // Positions are counted from the start of the group, so the wrap stays inside it: in a
        // group at 2 to 4, going forward from 4 gives (2 + 1) % 3 = 0, which is child 2.
        long i = ((long(at - first) + (previous ? -step : step)) % n + n) % n;
        Window* c = core().Find(kids[first + size_t(i)]);
        if (c && c->Visible() && c->Enabled()) return c->handle;
    }
    return ctl;
}

// TRUE means the message is finished with, whether it was used for navigation or dispatched at the
// bottom, so the caller must not dispatch it again. FALSE means it belongs to some other window.
BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG msg) {
    if (!msg || !DialogOf(dlg)) return FALSE;
    // Accepts the dialog, its controls and the windows directly inside those controls.
    if (msg->hwnd != dlg && !IsControlOf(dlg, msg->hwnd) && !IsControlOf(dlg, GetParent(msg->hwnd)))
        return FALSE;
    HWND focus = FocusIn(dlg);
    // The focused control is asked which keys it wants for itself; each branch below gives way to
    // its answer. A break leads to normal translation and dispatch, a return keeps the key from
    // the control.
    UINT code = focus ? UINT(SendMessageA(focus, WM_GETDLGCODE, msg->wParam, LPARAM(msg))) : 0;
    switch (msg->message) {
        case WM_KEYDOWN:
            if (code & DLGC_WANTALLKEYS) break;
            switch (msg->wParam) {
                case VK_TAB:
                    if (code & DLGC_WANTTAB) break;
                    // A negative key state means Shift is held down, which reverses the direction.
                    FocusControl(dlg, GetNextDlgTabItem(dlg, focus, GetKeyState(VK_SHIFT) < 0));
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    if (!focus) return TRUE;
                    bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                    HWND next = GetNextDlgGroupItem(dlg, focus, back);
                    if (next && next != focus) {
                        FocusControl(dlg, next);
                        // Arrows in a group of auto radio buttons move the check too.
                        Window* n = core().Find(next);
                        if (n && n->cls == "Button" &&
                            (n->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                            SendMessageA(next, BM_CLICK, 0, 0);
                    }
                    return TRUE;
                }
                case VK_ESCAPE:
                    Command(dlg, IDCANCEL);
                    return TRUE;
                case VK_RETURN:
                    if (code & DLGC_WANTMESSAGE) break;
                    Command(dlg, DefaultId(dlg));
                    return TRUE;
                default:
                    break;
            }
            break;
        case WM_CHAR:
            // Escape's and Enter's characters were handled with their keys.
            if (msg->wParam == 0x1B || msg->wParam == '\r' || msg->wParam == '\t') {
                if (!(code & DLGC_WANTALLKEYS)) return TRUE;
            }
            // A bare letter works as an access key only when the focused control does not take
            // characters, so typing in such a field is left alone. With Alt held the character
            // arrives as WM_SYSCHAR and is tried whatever has the focus.
            if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) &&
                ActivateAccessKey(dlg, char(msg->wParam)))
                return TRUE;
            break;
        case WM_SYSCHAR:
            if (ActivateAccessKey(dlg, char(msg->wParam))) return TRUE;
            break;
        default:
            break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// The dialog procedure sees each message first, and the defaults below run only when it returns
// zero.
LRESULT WINAPI DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    DialogState* d = DialogOf(dlg);
    if (d && d->proc) {
        INT_PTR r = d->proc(dlg, msg, wp, lp);
        // The procedure may have destroyed the dialog, taking the state with it, so the pointer is
        // fetched again before use.
        if (!(d = DialogOf(dlg))) return r;
        if (r) {
            switch (msg) {
                case WM_INITDIALOG:
                case WM_CTLCOLORMSGBOX:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORLISTBOX:
                case WM_CTLCOLORBTN:
                case WM_CTLCOLORDLG:
                case WM_CTLCOLORSTATIC:
                    // For these messages the procedure's return value is itself the answer, such
                    // as a brush. For others it only says "handled", and the real result is read
                    // from msgResult.
                    return r;
                default:
                    return d->msgResult;
            }
        }
    }
    switch (msg) {
        case WM_CLOSE:
            // Closing is turned into the Cancel command and destroys nothing here; the dialog
            // procedure decides whether to end the dialog.
            Command(dlg, IDCANCEL);
            return 0;
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(dlg, &r);
            FillRect(HDC(wp), &r, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
            return 1;
        }
        case DM_GETDEFID: {
            HWND b = FindDefaultButton(dlg);
            // The stored id is reported even if no control has it. The low word of the answer
            // carries the id and the high word DC_HASDEFID; 0 means there is no default.
            int id = d && d->defId ? d->defId : (b ? GetDlgCtrlID(b) : 0);
            return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
        }
        case DM_SETDEFID:
            if (d) d->defId = int(wp);
            return TRUE;
        case WM_ACTIVATE:
            // The focus leaves with the activation and comes back to the same
            // control, as long as it can still take it.
            if (d && LOWORD(wp) == WA_INACTIVE) {
                if (HWND f = FocusIn(dlg)) d->lastFocus = f;
            } else if (d) {
                Window* last = core().Find(d->lastFocus);
                if (!last || !last->Visible() || !last->Enabled())
                    d->lastFocus = GetNextDlgTabItem(dlg, nullptr, FALSE);
                if (d->lastFocus) SetFocus(d->lastFocus);
            }
            return DefWindowProcA(dlg, msg, wp, lp);
        case WM_SETFOCUS:
            // When the dialog window itself receives the focus, it hands it on to the control that
            // last had it.
            if (d && d->lastFocus && core().Find(d->lastFocus)) SetFocus(d->lastFocus);
            return 0;
        default:
            return DefWindowProcA(dlg, msg, wp, lp);
    }
}

namespace zp {

LRESULT CALLBACK DialogWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return DefDlgProcA(h, msg, wp, lp);
}

// Builds the dialog hidden, creates its controls in template order, which is also the tab order,
// and then sends WM_INITDIALOG. The result is null if the window cannot be created or is destroyed
// during that message. Showing it and running its loop are left to RunModal.
HWND CreateDialogFromTemplate(const res::DialogTemplate& t, HINSTANCE instance, HWND owner,
                              DLGPROC proc, LPARAM param) {
    Core& c = core();
    auto state = std::make_unique<DialogState>();
    state->proc = proc;
    state->font = DialogFontFor(t.font, t.pointSize);
    DialogBaseUnits(state->font, &state->baseX, &state->baseY);
    int bx = state->baseX, by = state->baseY;
    auto px = [bx](int du) { return DialogUnitsToPixelsX(du, bx); };
    auto py = [by](int du) { return DialogUnitsToPixelsY(du, by); };

    // WS_VISIBLE is removed so that nothing shows before the controls exist and WM_INITDIALOG has
    // run.
    DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    int frame = ((t.style & DS_MODALFRAME) || (style & WS_DLGFRAME))
                    ? kDialogFrame
                    : ((style & WS_BORDER) ? kBorder : 0);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be tested; a border
    // alone does not make a caption.
    int caption = (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
    // The template gives the size of the client area, so the frame on both sides and the caption
    // are added around it.
    int width = px(t.cx) + 2 * frame, height = py(t.cy) + 2 * frame + caption;
    POINT at{px(t.x), py(t.y)};
    if (Window* o = c.Find(owner)) {
        RECT oc = ClientArea(*o);
        // Template coordinates count from the owner's client area, or from the screen corner
        // without an owner.
        at.x += o->rect.left + oc.left;
        at.y += o->rect.top + oc.top;
    }
    SIZE screen = c.windowSystem().ScreenSize();
    // The inner maximum keeps the upper limit from falling below 0 when the dialog is larger than
    // the screen; such a dialog is placed at 0.
    at.x = std::clamp<LONG>(at.x, 0, std::max<LONG>(0, screen.cx - width));
    at.y = std::clamp<LONG>(at.y, 0, std::max<LONG>(0, screen.cy - height));

    HWND dlg = CreateWindowExA(exStyle, "#32770", t.caption.c_str(), style, at.x, at.y, width,
                               height, owner, nullptr, instance, nullptr);
    Window* dw = c.Find(dlg);
    if (!dw) return nullptr;
    // The state is attached only once the window exists, so messages sent during CreateWindowExA
    // do not reach the dialog procedure.
    dw->dialog = std::move(state);
    HFONT font = CreateFontHandle(dw->dialog->font);
    dw->dialog->fontHandle = font;

    for (const res::ControlTemplate& ct : t.controls) {
        DWORD cs = ct.style | WS_CHILD;
        int cw = px(ct.cx), chgt = py(ct.cy);
        bool icon = ct.cls == "Static" && (ct.style & SS_TYPEMASK) == SS_ICON;
        // An icon control takes the system icon size and ignores the size in the template.
        if (icon) cw = chgt = GetSystemMetrics(SM_CXICON);
        HWND ctl = CreateWindowExA(ct.exStyle, ct.cls.c_str(), ct.text.c_str(), cs, px(ct.x),
                                   py(ct.y), cw, chgt, dlg,
                                   MakeHandle<HMENU>(uint32_t(ct.id & 0xFFFF)), instance, nullptr);
        if (!ctl) continue;
        // The handle passed at creation carries just the low 16 bits of the id, so the full value
        // is stored again here.
        if (Window* cwin = c.Find(ctl)) cwin->id = ct.id;
        SendMessageA(ctl, WM_SETFONT, WPARAM(font), FALSE);
        if (icon && ct.iconId)
            SendMessageA(ctl, STM_SETICON, WPARAM(LoadIconA(instance, MAKEINTRESOURCEA(ct.iconId))),
                         0);
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    DialogState* d = DialogOf(dlg);
    if (!d) return nullptr;
    // While this is set, EndDialog records the result but leaves the window and its owner alone.
    // RunModal then finds the dialog already ended, skips showing it and its loop, and destroys
    // it.
    d->initializing = true;
    LRESULT r = SendMessageA(dlg, WM_INITDIALOG, WPARAM(first), param);
    if (!(d = DialogOf(dlg))) return nullptr;
    d->initializing = false;
    // A non-zero answer accepts the first tab stop as the initial focus. Zero leaves lastFocus as
    // the procedure set it, for instance through its own call to SetFocus elsewhere.
    if (r && first) d->lastFocus = first;
    return dlg;
}

// Takes charge of a dialog from CreateDialogFromTemplate: disables the owner, pumps messages until
// EndDialog sets the flag, enables the owner again and destroys the window. Returns -1 when the
// handle is not a dialog.
INT_PTR RunModal(HWND dlg, HWND owner, bool visible) {
    Core& c = core();
    DialogState* d = DialogOf(dlg);
    if (!d) return -1;
    HWND ownerTop = TopLevelOf(owner);
    HWND disabled = nullptr;
    // An owner that was disabled beforehand is not recorded, so it stays disabled afterwards. With
    // nested dialogs, the inner one cannot enable a window the outer one still blocks.
    if (ownerTop && IsWindowEnabled(ownerTop)) {
        EnableWindow(ownerTop, FALSE);
        disabled = d->disabledOwner = ownerTop;
    }
    if (!d->ended) {
        if (!visible || !IsWindowVisible(dlg))
            ShowWindow(dlg, SW_SHOWNORMAL);
        else
            ActivateOwn(dlg);
        if ((d = DialogOf(dlg)) && d->lastFocus) FocusControl(dlg, d->lastFocus);
        Invalidate(dlg, true);
    }
    ++c.modalDepth;
    // The state is looked up on each pass because any dispatched message may destroy the dialog,
    // which also ends the loop.
    while ((d = DialogOf(dlg)) && !d->ended) {
        MSG m;
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT ends the dialog and goes on to the outer loop.
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (got == -1) continue;
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    --c.modalDepth;
    d = DialogOf(dlg);
    // A dialog destroyed without EndDialog has lost its state and counts as cancelled.
    INT_PTR result = d ? d->result : IDCANCEL;
    // The owner comes back before the dialog goes, so activation returns to
    // it. EndDialog has normally done this already.
    if (d) {
        // EndDialog clears this field when it has enabled the owner, so the call below is not made
        // twice. If the state is gone, the local copy still names the owner to enable.
        disabled = d->disabledOwner;
        d->disabledOwner = nullptr;
    }
    if (disabled && c.Find(disabled)) EnableWindow(disabled, TRUE);
    if (c.Find(dlg)) DestroyWindow(dlg);
    return result;
}

}  // namespace zp

// Returns -1 when there is no backend, no name, no such template, an owner handle that is not a
// window, or a failed creation; otherwise whatever was passed to EndDialog.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc,
                               LPARAM param) {
    if (!core().HasBackend() || !name) return -1;
    const res::DialogTemplate* t = res::FindDialog(name);
    if (!t) return -1;
    if (owner && !core().Find(owner)) return -1;
    HWND dlg = CreateDialogFromTemplate(*t, instance, owner, proc, param);
    if (!dlg) return -1;
    return RunModal(dlg, owner, (t->style & WS_VISIBLE) != 0);
}

// Only marks the dialog as ended and hides it; RunModal still needs the state to read the result,
// and destroys the window itself.
BOOL WINAPI EndDialog(HWND dlg, INT_PTR result) {
    DialogState* d = DialogOf(dlg);
    if (!d) return FALSE;
    d->ended = true;
    d->result = result;
    // The loop looks at the flag after each message; this one makes sure
    // there is a message, even when EndDialog came from outside a dispatch.
    PostMessageA(dlg, WM_NULL, 0, 0);
    // The dialog disappears at once; it is destroyed when its loop ends.
    if (IsWindowVisible(dlg) && !d->initializing) {
        // The owner is enabled before the dialog is hidden, so that it can take the activation the
        // dialog gives up.
        if (HWND owner = d->disabledOwner; owner && core().Find(owner)) {
            d->disabledOwner = nullptr;
            EnableWindow(owner, TRUE);
        }
        ShowWindow(dlg, SW_HIDE);
    }
    return TRUE;
}

// Returns 0 if the control does not exist, which looks the same as a control that answers 0.
LRESULT WINAPI SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND ctl = GetDlgItem(dlg, id);
    return ctl ? SendMessageA(ctl, msg, wp, lp) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
    HWND ctl = GetDlgItem(dlg, id);
    return ctl ? SetWindowTextA(ctl, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int max) {
    HWND ctl = GetDlgItem(dlg, id);
    if (!ctl) {
        // A missing control still leaves an empty, terminated string, so the caller does not read
        // an unfilled buffer.
        if (buf && max > 0) buf[0] = '\0';
        return 0;
    }
    return UINT(GetWindowTextA(ctl, buf, max));
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND ctl = GetDlgItem(dlg, id);
    if (!ctl) return FALSE;
    SendMessageA(ctl, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control reads as 0, the same as an unchecked one.
UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
    HWND ctl = GetDlgItem(dlg, id);
    return ctl ? UINT(SendMessageA(ctl, BM_GETCHECK, 0, 0)) : 0;
}

// Converts the rectangle in place. Edges are rounded separately, so a width can differ from
// converting it alone: with a baseX of 7, edges 1 and 3 become 2 and 5, a width of 3, while 2
// units alone become 4.
BOOL WINAPI MapDialogRect(HWND dlg, LPRECT r) {
    DialogState* d = DialogOf(dlg);
    if (!d || !r) return FALSE;
    r->left = DialogUnitsToPixelsX(int(r->left), d->baseX);
    r->right = DialogUnitsToPixelsX(int(r->right), d->baseX);
    r->top = DialogUnitsToPixelsY(int(r->top), d->baseY);
    r->bottom = DialogUnitsToPixelsY(int(r->bottom), d->baseY);
    return TRUE;
}

// ---- Message boxes ------------------------------------------------------------

static INT_PTR CALLBACK MessageBoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND: {
            int id = LOWORD(wp);
            if (id == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) {
                // Escape and the close box answer a box without Cancel with its
                // only button, as Windows does for a plain OK box.
                HWND ok = GetDlgItem(dlg, IDOK);
                // A Yes/No box has neither Cancel nor OK, so Escape and the close box are
                // swallowed here and the box stays open until a button is chosen.
                if (!ok) return TRUE;
                id = IDOK;
            }
            // The button's id is the result that MessageBoxA returns.
            EndDialog(dlg, id);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Over the middle of its owner (of the screen without one), and on screen.
static void CentreOverOwner(HWND box, HWND owner) {
    Core& c = core();
    Window* w = c.Find(box);
    if (!w) return;
    SIZE screen = c.backend().ScreenSize();
    RECT over{0, 0, screen.cx, screen.cy};
    if (Window* o = c.Find(owner)) over = o->rect;
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    // Half the sum of the edges less the box's size: an owner from 100 to 500 and a box 200 wide
    // give (600 - 200) / 2 = 200.
    LONG x = (over.left + over.right - width) / 2, y = (over.top + over.bottom - height) / 2;
    x = std::clamp<LONG>(x, 0, std::max<LONG>(0, screen.cx - width));
    y = std::clamp<LONG>(y, 0, std::max<LONG>(0, screen.cy - height));
    MoveWindow(box, int(x), int(y), width, height, FALSE);
}

// Builds a template in memory, sized to its text, and runs it like any other modal dialog. An
// owner handle that is not a window is dropped rather than refused, and 0 means the box could not
// be shown.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    Core& c = core();
    if (!c.HasBackend()) return 0;
    if (owner && !c.Find(owner)) owner = nullptr;
    std::string body = text ? text : "";
    std::string title = caption ? caption : "Error";
    c.windowSystem().NoteMessageBox(body, title, type);

    res::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = title;
    FontSpec font = DialogFontFor("", 0);
    int bx, by;
    DialogBaseUnits(font, &bx, &by);
    // These round up, so that converting back to pixels does not come out smaller than the text:
    // with a bx of 7, 10 pixels become 46 / 7 = 6 units, which is 11 pixels again.
    auto toDuX = [bx](int px) { return (px * 4 + bx - 1) / bx; };
    auto toDuY = [by](int px) { return (px * 8 + by - 1) / by; };
    // As on Windows: the text keeps its line breaks, and a line wider than
    // five eighths of the screen wraps; the box is as large as its text.
    SIZE screen = c.backend().ScreenSize();
    std::vector<std::string> lines = WrapText(font, body, std::max<int>(80, screen.cx * 5 / 8));
    int textPx = 0;
    for (const std::string& line : lines)
        textPx = std::max<int>(textPx, int(MeasureText(font, line).cx));
    int textDu = toDuX(textPx) + 2;
    int textHeightDu = toDuY(int(lines.size()) * font.height);
    bool hasIcon = (type & 0xF0) != 0;
    int iconDu = hasIcon ? toDuX(GetSystemMetrics(SM_CXICON)) + 8 : 0;
    int iconHeightDu = hasIcon ? toDuY(GetSystemMetrics(SM_CYICON)) : 0;
    struct Btn {
        int id;
        const char* label;
    };
    std::vector<Btn> buttons;
    switch (type & 0xF) {
        case MB_OKCANCEL:
            buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
            break;
        case MB_YESNO:
            buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}};
            break;
        default:
            buttons = {{IDOK, "OK"}};
            break;
    }
    int buttonsDu = int(buttons.size()) * 56;
    // The wider of the text row and the button row decides, each with margins of 7. Each button
    // takes 56 units, 50 for itself and 3 on either side, so two buttons need at least 112 + 14 =
    // 126.
    t.cx = std::max(7 + iconDu + textDu + 7, buttonsDu + 14);
    // One line of text sits level with the icon's middle; more start at its top.
    int textTop =
        hasIcon && textHeightDu < iconHeightDu ? 7 + (iconHeightDu - textHeightDu) / 2 : 7;
    int buttonTop = std::max(textTop + textHeightDu, 7 + iconHeightDu) + 8;
    t.cy = buttonTop + 14 + 7;
    // The icon must be the first control added, because the code that sets its picture after
    // creation uses the dialog's first child.
    if (hasIcon) {
        res::ControlTemplate icon;
        icon.cls = "Static";
        icon.style = WS_CHILD | WS_VISIBLE | SS_ICON;
        icon.x = 7;
        icon.y = 7;
        t.controls.push_back(icon);
    }
    res::ControlTemplate label;
    label.cls = "Static";
    // SS_NOPREFIX shows '&' in the message as it is and keeps it from acting as an access key.
    label.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    label.text = body;
    label.x = 7 + iconDu;
    label.y = textTop;
    label.cx = textDu;
    label.cy = textHeightDu;
    t.controls.push_back(label);
    int bxDu = (t.cx - buttonsDu) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        res::ControlTemplate b;
        b.cls = "Button";
        b.id = buttons[i].id;
        b.text = buttons[i].label;
        // The first button is the default and opens a group, so the arrow keys move among the
        // buttons without reaching the icon or label.
        b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                  (i == 0 ? WS_GROUP : 0);
        b.x = bxDu + int(i) * 56 + 3;
        b.y = buttonTop;
        b.cx = 50;
        b.cy = 14;
        t.controls.push_back(b);
    }
    HWND dlg = CreateDialogFromTemplate(t, nullptr, owner, MessageBoxProc, 0);
    if (!dlg) return 0;
    // The template sets no position of its own, so the box is moved here, while it is still
    // hidden.
    CentreOverOwner(dlg, owner);
    if (hasIcon) {
        LPCSTR which = IDI_HAND;
        switch (type & 0xF0) {
            case MB_ICONQUESTION:
                which = IDI_QUESTION;
                break;
            case MB_ICONEXCLAMATION:
                which = IDI_EXCLAMATION;
                break;
            case MB_ICONASTERISK:
                which = IDI_ASTERISK;
                break;
            default:
                break;
        }
        if (Window* d = c.Find(dlg); d && !d->children.empty())
            SendMessageA(d->children.front(), STM_SETICON, WPARAM(LoadIconA(nullptr, which)), 0);
    }
    return int(RunModal(dlg, owner, false));
}
