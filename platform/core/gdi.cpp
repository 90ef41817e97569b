// GDI: device contexts, bitmaps, brushes, fonts, icons and painting.
#include <algorithm>
#include <cstring>
#include <map>
#include <variant>

#include "platform/core/internal.h"
#include "platform/res/resources.h"

using namespace zp;

namespace {

// Pixels are held as 0x00RRGGBB; the loaders and image drawing in this file mask off alpha before
// storing a colour.
struct Bitmap {
    Surface surface;
};
struct Brush {
    // Kept as 0x00RRGGBB, the surface's pixel order, so FillRect can pass it on unconverted.
    uint32_t rgb = 0;
    // A hollow brush paints nothing; FillRect still reports success for it.
    bool hollow = false;
};
struct Font {
    FontSpec desc;
};
struct Pen {
    uint32_t rgb = 0;
};
using GdiObject = std::variant<Bitmap, Brush, Font, Pen>;

// One drawing context. The four object fields hold handles, not pointers, and are looked up again
// at each use. DeleteObject refuses any object named here, so a selected object cannot vanish
// under its context.
struct Dc {
    HWND window = nullptr;  // null: a memory context
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ pen = nullptr;
    uint32_t text = 0x000000;
    uint32_t bk = 0xFFFFFF;
    int bkMode = OPAQUE;
};

// All GDI state. Each map but the cache and the stock is keyed by handle value, drawn from the
// core's one counter. std::map never moves its nodes, so a pointer found in one stays good while
// other entries come and go, until its own entry is erased.
struct Gdi {
    std::map<uint32_t, GdiObject> objects;
    std::map<uint32_t, Dc> dcs;
    // Cursors are stored here too, since LoadCursorA registers an image for each handle it makes.
    std::map<uint32_t, IconImage> icons;
    std::map<std::string, HICON> iconCache;  // resource key -> shared handle
    std::map<int, HGDIOBJ> stock;
    HGDIOBJ defaultBitmap = nullptr;
};

Gdi& gdi() {
    static Gdi g;
    return g;
}

// COLORREF keeps red in the lowest byte, surfaces keep it in the highest of the three. RGB(255,
// 128, 0) is 0x0080FF as a COLORREF and becomes 0xFF8000 here.
uint32_t ToRgb(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
COLORREF ToColorRef(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

HGDIOBJ NewObject(GdiObject obj) {
    uint32_t v = core().NextHandleValue();
    gdi().objects.emplace(v, std::move(obj));
    return MakeHandle<HGDIOBJ>(v);
}

// Null when the handle is unknown and also when it names another kind of object, so passing a font
// where a brush is wanted is caught by the caller's null test.
template <class T>
T* ObjectAs(HGDIOBJ h) {
    auto it = gdi().objects.find(HandleValue(h));
    return it == gdi().objects.end() ? nullptr : std::get_if<T>(&it->second);
}

Dc* FindDc(HDC h) {
    auto it = gdi().dcs.find(HandleValue(h));
    return it == gdi().dcs.end() ? nullptr : &it->second;
}

// The default bitmap counts as stock although it is not in the stock map: new contexts share it,
// so DeleteObject must not remove it.
bool IsStock(HGDIOBJ h) {
    for (auto& [k, v] : gdi().stock)
        if (v == h) return true;
    return h == gdi().defaultBitmap;
}

// Where a context draws: its surface, the origin of its coordinates inside
// that surface, and the clip rectangle in surface coordinates.
struct Target {
    // Null when there is nothing to draw on; the drawing calls test this before anything else.
    Surface* surface = nullptr;
    POINT origin{};
    RECT clip{};
};

// Worked out afresh for each drawing call, so a window that has moved or resized since GetDC is
// drawn in its new place. A window has no separate surface when it is a child: it draws into its
// top-level window's surface at an offset.
Target TargetOf(HDC h) {
    Target t;
    Dc* dc = FindDc(h);
    if (!dc) return t;
    if (!dc->window) {
        if (Bitmap* b = ObjectAs<Bitmap>(dc->bitmap)) {
            t.surface = &b->surface;
            t.clip = RECT{0, 0, b->surface.width, b->surface.height};
        }
        return t;
    }
    Window* w = core().Find(dc->window);
    if (!w) return t;
    Window* top = core().Find(TopLevelOf(dc->window));
    if (!top) return t;
    t.surface = &top->surface;
    RECT cr = ClientArea(*w);
    // Both rects share one coordinate system, so their difference is the place inside the top
    // window. With the top window at (100, 50), a child at (130, 90) and a client area inset by
    // (2, 2), the origin is (32, 42).
    t.origin = POINT{w->rect.left - top->rect.left + cr.left, w->rect.top - top->rect.top + cr.top};
    t.clip = RECT{t.origin.x, t.origin.y, t.origin.x + (cr.right - cr.left),
                  t.origin.y + (cr.bottom - cr.top)};
    // A child draws only inside its parents' client areas.
    for (Window* p = core().Find(w->parent); p; p = core().Find(p->parent)) {
        RECT pc = ClientArea(*p);
        LONG ox = p->rect.left - top->rect.left + pc.left,
             oy = p->rect.top - top->rect.top + pc.top;
        // Each ancestor can only shrink the clip. If a parent's client area ends at 200 and the
        // child spans 180 to 260, the right edge becomes 200. The result may be empty, and then
        // the per-pixel tests reject everything.
        t.clip.left = std::max(t.clip.left, ox);
        t.clip.top = std::max(t.clip.top, oy);
        t.clip.right = std::min(t.clip.right, ox + (pc.right - pc.left));
        t.clip.bottom = std::min(t.clip.bottom, oy + (pc.bottom - pc.top));
    }
    // The clip is finally held within the surface, as a window may reach past the top window's
    // edges.
    t.clip.left = std::max<LONG>(t.clip.left, 0);
    t.clip.top = std::max<LONG>(t.clip.top, 0);
    t.clip.right = std::min<LONG>(t.clip.right, t.surface->width);
    t.clip.bottom = std::min<LONG>(t.clip.bottom, t.surface->height);
    return t;
}

// Reports that a window's surface has changed. Memory contexts have no window to tell, so nothing
// happens for them. It looks the context up, so callers must run it before erasing the context.
void Touch(HDC h) {
    if (Dc* dc = FindDc(h); dc && dc->window)
        if (Window* w = core().Find(dc->window)) SurfaceChanged(*w);
}

// The defaults come from the stock map, so ResetGdi must have filled it before; operator[] would
// otherwise add null entries. The handle must be given back through ReleaseDC, EndPaint or
// DeleteDC, as an entry left behind keeps its selected objects from being deleted.
HDC NewDc(HWND window) {
    uint32_t v = core().NextHandleValue();
    Dc dc;
    dc.window = window;
    dc.bitmap = gdi().defaultBitmap;
    dc.brush = gdi().stock[WHITE_BRUSH];
    dc.font = gdi().stock[SYSTEM_FONT];
    dc.pen = gdi().stock[BLACK_PEN];
    gdi().dcs[v] = dc;
    return MakeHandle<HDC>(v);
}

IconImage SystemIcon(int id) {
    // Plain shapes for the system's own icons: a red disc with a white cross
    // for the stop sign, a blue disc otherwise.
    IconImage img;
    img.width = img.height = 32;
    // Alpha 0 everywhere at first, so whatever the shapes leave untouched stays transparent.
    img.argb.assign(32 * 32, 0);
    uint32_t fill = id == 32513 ? 0xFFFF0000 : 0xFF0000C0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int dx = x - 15, dy = y - 15;
            // The disc has its centre at (15, 15) and radius 15, so it covers 0 to 30 and leaves
            // row and column 31 transparent.
            if (dx * dx + dy * dy <= 15 * 15) img.argb[size_t(y) * 32 + x] = fill;
            // The cross is two diagonal bands, each three pixels wide across a row, cut off at
            // seven pixels either side of the centre. It is tested after the disc so that white
            // replaces red.
            if (id == 32513 && (std::abs(dx - dy) <= 1 || std::abs(dx + dy) <= 1) &&
                std::abs(dx) < 8)
                img.argb[size_t(y) * 32 + x] = 0xFFFFFFFF;
        }
    return img;
}

// The "#" keeps numbers and names in one key space: id 101 gives "#101". Names are lowered so that
// spellings differing only in case share one cache entry.
std::string ResourceKey(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(unsigned(uintptr_t(name)));
    return LowerAscii(name);
}

}  // namespace

namespace zp {

// Makes every handle given out earlier stale, then builds the stock anew. The clearing comes first
// because NewObject puts the new stock objects into the same objects map.
void ResetGdi() {
    Gdi& g = gdi();
    g.objects.clear();
    g.dcs.clear();
    g.icons.clear();
    g.iconCache.clear();
    g.stock.clear();
    g.stock[WHITE_BRUSH] = NewObject(Brush{0xFFFFFF, false});
    g.stock[LTGRAY_BRUSH] = NewObject(Brush{0xC0C0C0, false});
    g.stock[GRAY_BRUSH] = NewObject(Brush{0x808080, false});
    g.stock[DKGRAY_BRUSH] = NewObject(Brush{0x404040, false});
    g.stock[BLACK_BRUSH] = NewObject(Brush{0x000000, false});
    // Only the hollow flag matters here; the colour is never painted.
    g.stock[NULL_BRUSH] = NewObject(Brush{0, true});
    g.stock[WHITE_PEN] = NewObject(Pen{0xFFFFFF});
    g.stock[BLACK_PEN] = NewObject(Pen{0x000000});
    g.stock[NULL_PEN] = NewObject(Pen{0});
    g.stock[SYSTEM_FONT] = NewObject(Font{FontSpec{"", 16}});
    g.stock[DEFAULT_GUI_FONT] = NewObject(Font{FontSpec{"", 12}});
    // A memory context starts with this one-pixel bitmap, so a program must select its own before
    // its drawing has room. Selecting one hands this back as the old bitmap.
    Bitmap one;
    one.surface.Resize(1, 1, 0);
    g.defaultBitmap = NewObject(std::move(one));
}

// Falls back to the same description as SYSTEM_FONT for a null, stale or non-font handle, so
// measuring and drawing text need no error path.
FontSpec FontOf(HFONT font) {
    if (Font* f = ObjectAs<Font>(HGDIOBJ(font))) return f->desc;
    return FontSpec{"", 16};
}

HFONT CreateFontHandle(const FontSpec& desc) {
    return HFONT(NewObject(Font{desc}));
}

// Without a backend, each byte counts 8 pixels, so "ABC" is 24 wide and a two-byte character 16.
// This equals the default TextService measure, and layout works with nothing to draw on.
SIZE MeasureText(const FontSpec& font, std::string_view text) {
    if (!core().HasBackend()) return SIZE{LONG(text.size() * 8), font.height};
    return core().textService().TextExtent(font.face, font.height, text);
}

namespace {

// Punctuation that Japanese never starts a line with.
bool NeverStartsALine(std::string_view ch) {
    // Compared as whole two-byte characters; a single-byte character matches none of these.
    static const char* const kClosing[] = {"\x81\x41", "\x81\x42", "\x81\x43", "\x81\x44",
                                           "\x81\x76", "\x81\x78", "\x81\x6A", "\x81\x5B"};
    for (const char* c : kClosing)
        if (ch == c) return true;
    return false;
}

// Appends at least one line for a non-empty paragraph, and each round consumes at least one byte.
// With 8 pixels per character and a limit of 40, "one two three" gives "one", "two" and "three":
// five characters fit in the first round, and the last break among them is the space at 3.
void WrapParagraph(const FontSpec& font, std::string_view text, int maxWidth,
                   std::vector<std::string>& lines) {
    while (!text.empty()) {
        if (MeasureText(font, text).cx <= maxWidth) {
            lines.emplace_back(text);
            return;
        }
        // The longest start of the text that fits, ended at a break.
        size_t fits = 0;       // bytes of the longest start that fits at all
        size_t lastBreak = 0;  // where the line may end, 0 for nowhere yet
        size_t resume = 0;     // where the next line starts after that break
        for (size_t i = 0; i < text.size();) {
            size_t n = IsLeadByte((unsigned char)text[i]) && i + 1 < text.size() ? 2 : 1;
            // The first character is taken even when it is wider than the limit; otherwise a very
            // narrow width would never advance.
            if (i > 0 && MeasureText(font, text.substr(0, i + n)).cx > maxWidth) break;
            if (text[i] == ' ') {
                // A space is consumed by the break: the line ends before it and the next starts
                // after it.
                lastBreak = i;
                resume = i + 1;
            } else if (n == 2 && i > 0 && !NeverStartsALine(text.substr(i, 2))) {
                // A break before a two-byte character consumes nothing, so both positions are the
                // same. Closing punctuation is excluded and stays with the character before it.
                lastBreak = i;
                resume = i;
            }
            i += n;
            fits = i;
        }
        // Reached when a single overwide character is all that remains. It also guards the reads
        // of text[fits] below against running past the end.
        if (fits >= text.size()) {
            lines.emplace_back(text);
            return;
        }
        // A break right after the last character that fits is one too.
        if (text[fits] == ' ') {
            // Covers a line that fits exactly. At 56 pixels "one two" fits, and the space at 7
            // ends the line there rather than at the earlier break at 3.
            lastBreak = fits;
            resume = fits + 1;
        } else if (IsLeadByte((unsigned char)text[fits]) &&
                   !NeverStartsALine(text.substr(fits, 2))) {
            lastBreak = resume = fits;
        }
        // With no usable break, the word is cut where it stops fitting: "abcdefgh" at 40 pixels
        // becomes "abcde" and "fgh". A break at 0, from a leading space, also ends here, since it
        // would yield an empty line.
        if (lastBreak == 0) lastBreak = resume = std::max<size_t>(fits, 1);
        std::string_view line = text.substr(0, lastBreak);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.emplace_back(line);
        // Further spaces at the break are dropped as well, so the next line does not start
        // indented and trailing spaces make no line of their own.
        text.remove_prefix(resume);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
}

}  // namespace

// Splits at CR, LF or CRLF and wraps each paragraph by itself. Empty paragraphs are kept as empty
// lines: "a\r\n" gives "a" and "", and empty text gives one empty line.
std::vector<std::string> WrapText(const FontSpec& font, std::string_view text, int maxWidth) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Running to i == text.size() lets the end of the text close the last paragraph like a line
    // end would.
    for (size_t i = 0; i <= text.size();) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') {
            i += IsLeadByte((unsigned char)text[i]) && i + 1 < text.size() ? 2 : 1;
            continue;
        }
        std::string_view paragraph = text.substr(start, i - start);
        if (paragraph.empty())
            lines.emplace_back();
        else
            WrapParagraph(font, paragraph, maxWidth, lines);
        // Steps onto the LF of a CRLF pair so that the pair counts as one line end; the next line
        // then steps past it.
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = ++i;
    }
    return lines;
}

// Draws nothing without a backend, although MeasureText still gives sizes then. Coordinates and
// clip are in surface pixels.
void DrawSurfaceText(Surface& s, int x, int y, const RECT& clip, const FontSpec& font,
                     std::string_view text, uint32_t rgb) {
    if (core().HasBackend())
        core().textService().DrawText(s, x, y, clip, font.face, font.height, text, rgb);
}

void DrawSurfaceImage(Surface& s, int x, int y, const IconImage& icon) {
    for (int yy = 0; yy < icon.height; ++yy)
        for (int xx = 0; xx < icon.width; ++xx) {
            uint32_t p = icon.argb[size_t(yy) * icon.width + xx];
            // Alpha is on or off: any value but 0 draws the pixel solid, with no blending. At
            // gives null outside the surface, so an image hanging over the edge is simply cut.
            if (p >> 24)
                if (uint32_t* d = s.At(x + xx, y + yy)) *d = p & 0xFFFFFF;
        }
}

const IconImage* FindIconImage(HICON icon) {
    auto it = gdi().icons.find(HandleValue(icon));
    return it == gdi().icons.end() ? nullptr : &it->second;
}

// Must agree with the cell widths in DrawText below: one byte is 8 pixels, so a two-byte character
// takes 16.
SIZE TextService::TextExtent(std::string_view, int height, std::string_view cp932) {
    return SIZE{LONG(cp932.size() * 8), height};
}

void TextService::DrawText(Surface& s, int x, int y, const RECT& clip, std::string_view, int height,
                           std::string_view cp932, uint32_t rgb) {
    // A cell font: each character an outlined box, so text shows where it is.
    int cx = x;
    for (size_t i = 0; i < cp932.size(); ++i) {
        // A lead byte at the very end has no partner and is drawn as a single narrow cell.
        int w = IsLeadByte((unsigned char)cp932[i]) && i + 1 < cp932.size() ? 16 : 8;
        // Skips the trail byte, so the pair makes one box and the loop goes on at the next
        // character.
        if (w == 16) ++i;
        if (cp932[i] != ' ')
            for (int yy = y + 2; yy < y + height - 2; ++yy)
                for (int xx = cx + 1; xx < cx + w - 1; ++xx) {
                    // The box is inset by one pixel at the sides and two at top and bottom. At
                    // height 16 a wide cell outlines rows y + 2 to y + 13 and columns cx + 1 to cx
                    // + 14, so neighbouring boxes do not touch.
                    bool edge =
                        yy == y + 2 || yy == y + height - 3 || xx == cx + 1 || xx == cx + w - 2;
                    if (!edge || xx < clip.left || xx >= clip.right || yy < clip.top ||
                        yy >= clip.bottom)
                        continue;
                    if (uint32_t* p = s.At(xx, yy)) *p = rgb;
                }
        cx += w;
    }
}

}  // namespace zp

HGDIOBJ WINAPI GetStockObject(int i) {
    auto it = gdi().stock.find(i);
    return it == gdi().stock.end() ? nullptr : it->second;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    // The prefix keeps a program's icon 101 apart from the system's icon 101 in the shared cache;
    // cursors use "c".
    std::string key = (instance ? "r" : "s") + ResourceKey(name);
    Gdi& g = gdi();
    // Loading the same icon again returns the same handle. Failed loads are not cached, so they
    // are looked up anew each time.
    if (auto it = g.iconCache.find(key); it != g.iconCache.end()) return it->second;
    IconImage img;
    if (!instance) {
        // System icons are known by number only. Any number is accepted and gets at least the
        // plain disc.
        if (!IS_INTRESOURCE(name)) return nullptr;
        img = SystemIcon(int(uintptr_t(name)));
    } else {
        const res::Image* r = res::FindIcon(name);
        if (!r) return nullptr;
        img.width = r->width;
        img.height = r->height;
        img.argb = r->argb;
    }
    HICON h = MakeHandle<HICON>(core().NextHandleValue());
    g.icons[HandleValue(h)] = std::move(img);
    g.iconCache[key] = h;
    return h;
}

// Any numbered system cursor gets a handle of its own with a wholly transparent image, stored
// beside the icons so that FindIconImage finds it. Program cursors and named ones give null.
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance || !name || !IS_INTRESOURCE(name)) return nullptr;
    std::string key = "c" + ResourceKey(name);
    Gdi& g = gdi();
    if (auto it = g.iconCache.find(key); it != g.iconCache.end()) return it->second;
    HCURSOR h = MakeHandle<HCURSOR>(core().NextHandleValue());
    IconImage arrow;
    arrow.width = arrow.height = 32;
    arrow.argb.assign(32 * 32, 0);
    g.icons[HandleValue(h)] = std::move(arrow);
    g.iconCache[key] = h;
    return h;
}

// Makes a new bitmap on each call, unlike the icons, so each handle is the caller's to pass to
// DeleteObject.
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    if (!instance || !name) return nullptr;
    const res::Image* r = res::FindBitmap(name);
    if (!r) return nullptr;
    Bitmap b;
    b.surface.Resize(r->width, r->height);
    // Bounded by both sizes, so image data shorter than width times height leaves the remaining
    // pixels as Resize set them.
    for (size_t i = 0; i < b.surface.pixels.size() && i < r->argb.size(); ++i)
        b.surface.pixels[i] = r->argb[i] & 0xFFFFFF;
    return HBITMAP(NewObject(std::move(b)));
}

// Each call makes a fresh context with default objects and colours; nothing selected into an
// earlier one carries over.
HDC WINAPI GetDC(HWND h) {
    Window* w = core().Find(h);
    if (!w || !w->own) return nullptr;
    return NewDc(h);
}

// The window argument is ignored, since the context knows its window. Memory contexts are refused
// and belong to DeleteDC.
int WINAPI ReleaseDC(HWND, HDC h) {
    Dc* dc = FindDc(h);
    if (!dc || !dc->window) return 0;
    Touch(h);
    gdi().dcs.erase(HandleValue(h));
    return 1;
}

HDC WINAPI BeginPaint(HWND h, LPPAINTSTRUCT ps) {
    Window* w = core().Find(h);
    if (!w || !w->own || !ps) return nullptr;
    HDC dc = NewDc(h);
    std::memset(ps, 0, sizeof *ps);
    ps->hdc = dc;
    RECT cr;
    GetClientRect(h, &cr);
    ps->rcPaint = cr;
    // Read and cleared before the erase handler runs, so an invalidation made inside that handler
    // is kept for the next paint rather than wiped out here.
    bool erase = w->needsErase;
    w->needsPaint = false;
    w->needsErase = false;
    ps->fErase = TRUE;
    // The handler may destroy the window, so w must not be used after this call. A nonzero answer
    // means the background is done, which clears fErase.
    if (erase && w->proc) ps->fErase = w->proc(h, WM_ERASEBKGND, WPARAM(dc), 0) ? FALSE : TRUE;
    return dc;
}

// The context must belong to this very window, so a wrong pairing fails and leaves the context
// alive.
BOOL WINAPI EndPaint(HWND h, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    Dc* dc = FindDc(ps->hdc);
    if (!dc || dc->window != h) return FALSE;
    Touch(ps->hdc);
    gdi().dcs.erase(HandleValue(ps->hdc));
    return TRUE;
}

// The rectangle is ignored: the whole window is marked, and BeginPaint likewise reports the full
// client area.
BOOL WINAPI InvalidateRect(HWND h, const RECT*, BOOL erase) {
    if (!core().Find(h)) return FALSE;
    Invalidate(h, erase != FALSE);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND h, const RECT*) {
    Window* w = core().Find(h);
    if (!w) return FALSE;
    w->needsPaint = false;
    w->needsErase = false;
    return TRUE;
}

// Paints at once instead of waiting for the message loop. Children are visited only when this
// window was itself due and visible.
BOOL WINAPI UpdateWindow(HWND h) {
    Window* w = core().Find(h);
    if (!w || !w->own) return FALSE;
    if (w->needsPaint && w->Visible()) {
        // Taken off the queue first, so that the window is not painted a second time for the same
        // request.
        std::erase(core().paintQueue, h);
        MSG m{h, WM_PAINT, 0, 0, 0, {}};
        DispatchMessageA(&m);
        // Children waiting for paint follow, as Windows sends them theirs.
        w = core().Find(h);
        // Looked up again because the paint handler may have destroyed the window. The child list
        // is copied, as painting one child may change it.
        if (w)
            for (HWND k : std::vector<HWND>(w->children)) UpdateWindow(k);
    }
    return TRUE;
}

// The reference context is ignored, since all surfaces here share one pixel format.
HDC WINAPI CreateCompatibleDC(HDC) {
    return NewDc(nullptr);
}

BOOL WINAPI DeleteDC(HDC h) {
    Dc* dc = FindDc(h);
    if (!dc || dc->window) return FALSE;
    gdi().dcs.erase(HandleValue(h));
    return TRUE;
}

// The object's own kind decides which slot it goes into. The old handle is returned so the caller
// can put it back; null means that nothing was changed.
HGDIOBJ WINAPI SelectObject(HDC h, HGDIOBJ obj) {
    Dc* dc = FindDc(h);
    if (!dc) return nullptr;
    auto it = gdi().objects.find(HandleValue(obj));
    if (it == gdi().objects.end()) return nullptr;
    HGDIOBJ old = nullptr;
    std::visit(
        [&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, Bitmap>) {
                if (dc->window) return;  // only memory contexts take bitmaps
                old = dc->bitmap;
                dc->bitmap = obj;
            } else if constexpr (std::is_same_v<T, Brush>) {
                old = dc->brush;
                dc->brush = obj;
            } else if constexpr (std::is_same_v<T, Font>) {
                old = dc->font;
                dc->font = obj;
            } else {
                // Pens take the final branch without a test, so a new kind added to GdiObject
                // would land in the pen slot unless it gets a branch of its own above.
                old = dc->pen;
                dc->pen = obj;
            }
        },
        it->second);
    return old;
}

BOOL WINAPI DeleteObject(HGDIOBJ obj) {
    // Stock objects report success but stay, because other contexts use them. Null is a failure.
    if (!obj || IsStock(obj)) return obj ? TRUE : FALSE;
    auto it = gdi().objects.find(HandleValue(obj));
    if (it == gdi().objects.end()) return FALSE;
    // An object selected into a context stays until it is selected out.
    for (auto& [k, dc] : gdi().dcs)
        if (dc.bitmap == obj || dc.brush == obj || dc.font == obj || dc.pen == obj) return FALSE;
    gdi().objects.erase(it);
    return TRUE;
}

// Copies pixel by pixel. The destination is held to its clip, the source only to its surface's
// bounds.
BOOL WINAPI BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
    Target d = TargetOf(dst);
    if (!d.surface) return FALSE;
    Target s = src ? TargetOf(src) : Target{};
    for (int yy = 0; yy < cy; ++yy)
        for (int xx = 0; xx < cx; ++xx) {
            LONG dx = d.origin.x + x + xx, dy = d.origin.y + y + yy;
            if (dx < d.clip.left || dx >= d.clip.right || dy < d.clip.top || dy >= d.clip.bottom)
                continue;
            uint32_t* out = d.surface->At(int(dx), int(dy));
            if (!out) continue;
            // Without a source the input is black, which serves BLACKNESS and WHITENESS, as they
            // ignore it.
            uint32_t in = 0;
            if (s.surface) {
                LONG sx = s.origin.x + x1 + xx, sy = s.origin.y + y1 + yy;
                uint32_t* p = s.surface->At(int(sx), int(sy));
                if (!p) continue;
                in = *p;
            }
            switch (rop) {
                case SRCCOPY:
                    *out = in;
                    break;
                case SRCPAINT:
                    *out |= in;
                    break;
                // SRCAND and then SRCPAINT draw a masked picture: AND with 0xFFFFFF keeps a pixel
                // and with 0 clears it, and OR then fills the cleared ones.
                case SRCAND:
                    *out &= in;
                    break;
                case SRCINVERT:
                    *out ^= in;
                    break;
                case BLACKNESS:
                    *out = 0;
                    break;
                case WHITENESS:
                    *out = 0xFFFFFF;
                    break;
                // Any other raster operation is treated as a plain copy.
                default:
                    *out = in;
                    break;
            }
        }
    Touch(dst);
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC h, int x, int y, HICON icon) {
    Target t = TargetOf(h);
    const IconImage* img = FindIconImage(icon);
    if (!t.surface || !img) return FALSE;
    for (int yy = 0; yy < img->height; ++yy)
        for (int xx = 0; xx < img->width; ++xx) {
            uint32_t p = img->argb[size_t(yy) * img->width + xx];
            LONG dx = t.origin.x + x + xx, dy = t.origin.y + y + yy;
            // A zero alpha leaves the background showing through; the coordinates are then tested
            // against the half-open clip.
            if (!(p >> 24) || dx < t.clip.left || dx >= t.clip.right || dy < t.clip.top ||
                dy >= t.clip.bottom)
                continue;
            if (uint32_t* out = t.surface->At(int(dx), int(dy))) *out = p & 0xFFFFFF;
        }
    Touch(h);
    return TRUE;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    return HBRUSH(NewObject(Brush{ToRgb(color), false}));
}

int WINAPI FillRect(HDC h, const RECT* r, HBRUSH br) {
    Target t = TargetOf(h);
    Brush* b = ObjectAs<Brush>(HGDIOBJ(br));
    if (!t.surface || !r || !b) return 0;
    if (b->hollow) return 1;
    // Intersects the rectangle with the clip. With origin and clip both starting at 32, a left of
    // -5 gives 27 and is raised to 32.
    RECT s{std::max(t.clip.left, t.origin.x + r->left), std::max(t.clip.top, t.origin.y + r->top),
           std::min(t.clip.right, t.origin.x + r->right),
           std::min(t.clip.bottom, t.origin.y + r->bottom)};
    FillSurfaceRect(*t.surface, s, b->rgb);
    Touch(h);
    return 1;
}

COLORREF WINAPI SetPixel(HDC h, int x, int y, COLORREF color) {
    Target t = TargetOf(h);
    if (!t.surface) return COLORREF(-1);
    LONG dx = t.origin.x + x, dy = t.origin.y + y;
    // A pixel outside the clip reports the failure value, which no real colour equals because its
    // high byte is set.
    if (dx < t.clip.left || dx >= t.clip.right || dy < t.clip.top || dy >= t.clip.bottom)
        return COLORREF(-1);
    // The window is not notified for each pixel; ReleaseDC or EndPaint does that once for them
    // all.
    if (uint32_t* p = t.surface->At(int(dx), int(dy))) *p = ToRgb(color);
    return color;
}

COLORREF WINAPI GetPixel(HDC h, int x, int y) {
    Target t = TargetOf(h);
    if (!t.surface) return COLORREF(-1);
    uint32_t* p = t.surface->At(int(t.origin.x + x), int(t.origin.y + y));
    return p ? ToColorRef(*p) : COLORREF(-1);
}

COLORREF WINAPI SetTextColor(HDC h, COLORREF color) {
    Dc* dc = FindDc(h);
    if (!dc) return COLORREF(-1);
    // Converted back to the caller's byte order, so that passing the result in again restores the
    // old colour.
    COLORREF old = ToColorRef(dc->text);
    dc->text = ToRgb(color);
    return old;
}

COLORREF WINAPI SetBkColor(HDC h, COLORREF color) {
    Dc* dc = FindDc(h);
    if (!dc) return COLORREF(-1);
    COLORREF old = ToColorRef(dc->bk);
    dc->bk = ToRgb(color);
    return old;
}

int WINAPI SetBkMode(HDC h, int mode) {
    Dc* dc = FindDc(h);
    if (!dc) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

static FontSpec DcFont(Dc* dc) {
    return dc ? FontOf(HFONT(dc->font)) : FontSpec{};
}

BOOL WINAPI GetTextExtentPoint32A(HDC h, LPCSTR text, int c, LPSIZE size) {
    Dc* dc = FindDc(h);
    // Null text is allowed with a count of 0. A negative count must be refused here, as size_t
    // would turn it into a huge length.
    if (!dc || !size || (!text && c > 0) || c < 0) return FALSE;
    *size = MeasureText(DcFont(dc), std::string_view(text ? text : "", size_t(c)));
    return TRUE;
}

BOOL WINAPI TextOutA(HDC h, int x, int y, LPCSTR text, int c) {
    Dc* dc = FindDc(h);
    Target t = TargetOf(h);
    if (!dc || !t.surface || !text || c < 0) return FALSE;
    std::string_view s(text, size_t(c));
    FontSpec f = DcFont(dc);
    // The background box goes down first, or it would cover the text. It is as large as the
    // measured text and uses the context's background colour.
    if (dc->bkMode == OPAQUE) {
        SIZE sz = MeasureText(f, s);
        RECT r{std::max(t.clip.left, t.origin.x + x), std::max(t.clip.top, t.origin.y + y),
               std::min(t.clip.right, t.origin.x + x + sz.cx),
               std::min(t.clip.bottom, t.origin.y + y + sz.cy)};
        FillSurfaceRect(*t.surface, r, dc->bk);
    }
    DrawSurfaceText(*t.surface, int(t.origin.x + x), int(t.origin.y + y), t.clip, f, s, dc->text);
    Touch(h);
    return TRUE;
}

// Draws one line and returns the text's height, or 0 on failure. A negative count means the text
// ends at its null byte.
int WINAPI DrawTextA(HDC h, LPCSTR text, int c, LPRECT r, UINT format) {
    Dc* dc = FindDc(h);
    if (!dc || !text || !r) return 0;
    std::string_view raw(text, c < 0 ? std::strlen(text) : size_t(c));
    std::string s;
    // The & before a letter marks the access key; "&&" is a plain ampersand.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (!(format & DT_NOPREFIX) && raw[i] == '&') {
            // "&File && Exit" becomes "File & Exit": a pair adds one ampersand and skips the
            // second, while a single one is dropped. Scanning by bytes works because no trail byte
            // in cp932 has the value of '&'.
            if (i + 1 < raw.size() && raw[i + 1] == '&') s += '&', ++i;
            continue;
        }
        s += raw[i];
    }
    FontSpec f = DcFont(dc);
    SIZE sz = MeasureText(f, s);
    // Only measures: it moves the right and bottom edges and returns before a surface is needed.
    if (format & DT_CALCRECT) {
        r->right = r->left + sz.cx;
        r->bottom = r->top + sz.cy;
        return sz.cy;
    }
    int x = r->left, y = r->top;
    // A 40-pixel text in a rectangle from 100 to 200 starts at 130. Text wider than the rectangle
    // starts left of it, and the clip trims both ends.
    if (format & DT_CENTER) x = r->left + (r->right - r->left - sz.cx) / 2;
    // Tested after DT_CENTER, so right alignment wins when both flags are set.
    if (format & DT_RIGHT) x = r->right - sz.cx;
    if (format & DT_VCENTER) y = r->top + (r->bottom - r->top - sz.cy) / 2;
    Target t = TargetOf(h);
    if (!t.surface) return 0;
    // The caller's rectangle narrows the clip as well, so text that is too long is cut at its
    // edges.
    RECT clip{std::max(t.clip.left, t.origin.x + r->left),
              std::max(t.clip.top, t.origin.y + r->top),
              std::min(t.clip.right, t.origin.x + r->right),
              std::min(t.clip.bottom, t.origin.y + r->bottom)};
    DrawSurfaceText(*t.surface, int(t.origin.x + x), int(t.origin.y + y), clip, f, s, dc->text);
    Touch(h);
    return sz.cy;
}
