// Shared between the core's own files; nothing outside platform/ includes it.
#ifndef ZEPHINE32_PLATFORM_CORE_INTERNAL_H
#define ZEPHINE32_PLATFORM_CORE_INTERNAL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/input.h"

namespace zp {

inline Core& core() {
    return Core::Get();
}

// Registers "Button", "Edit", "Static", "ListBox", "#32770" and "#32768".
void RegisterBuiltinClasses();
void ResetGdi();

// Activation of our own top-level windows, without logging it as the
// program's SetForegroundWindow: what the window system does by itself when a
// window is shown, a dialog opens, or the active window goes away.
void ActivateOwn(HWND h);
// After `leaving` stops being active: its owner if visible, else our topmost
// visible enabled window, else nothing of ours. A window that is already
// gone names its owner in `owner`.
void ActivateNextOwn(HWND leaving, HWND owner = nullptr);

bool HasCaption(const Window& w);
// Forgets the input routing's memory of the last click.
void ResetInput();

// Text metrics and drawing through the backend's font support.
struct FontSpec {
    std::string face;  // CP932
    int height = 16;   // pixels
};
FontSpec FontOf(HFONT font);
HFONT CreateFontHandle(const FontSpec& desc);
SIZE MeasureText(const FontSpec& font, std::string_view text);
// Text laid out as a Windows static text or message box lays it out: a
// line for every line break (CR LF, LF or CR), and a line longer than
// maxWidth pixels broken at its last space that fits, or between two
// double-byte characters (Japanese has no spaces); a word wider than the
// whole line is broken where it must. The breaking spaces are dropped.
std::vector<std::string> WrapText(const FontSpec& font, std::string_view text, int maxWidth);

// Painting helpers for the core's own drawing (frames, controls).
void FillSurfaceRect(Surface& s, RECT r, uint32_t rgb);
void DrawSurfaceText(Surface& s, int x, int y, const RECT& clip, const FontSpec& font,
                     std::string_view text, uint32_t rgb);
void DrawSurfaceImage(Surface& s, int x, int y, const struct IconImage& icon);
// Marks the window for WM_PAINT (and WM_NCPAINT for its frame).
void Invalidate(HWND h, bool erase);
// Paints the frame and caption of an own top-level window into its surface.
void PaintNonClient(Window& w);
// Tells the backend that a window's surface has changed.
void SurfaceChanged(Window& w);

// Dialog manager internals.
LRESULT CALLBACK DialogWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MenuWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxWndProc(HWND, UINT, WPARAM, LPARAM);
// Runs the system menu of h as a modal menu loop; sends the chosen command.
void TrackSystemMenu(HWND h);
// The font a control of this dialog draws with.
FontSpec DialogFontOf(HWND h);

// Coordinates are summed wide and brought back into range: other programs'
// rectangles may lie anywhere in the 32-bit plane.
inline LONG ClampLong(int64_t v) {
    return LONG(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
inline void OffsetRectWide(RECT& r, int64_t dx, int64_t dy) {
    r.left = ClampLong(r.left + dx);
    r.right = ClampLong(r.right + dx);
    r.top = ClampLong(r.top + dy);
    r.bottom = ClampLong(r.bottom + dy);
}

// Lower-case ASCII copy, for case-insensitive names.
std::string LowerAscii(std::string_view s);
// Whether byte c starts a double-byte CP932 character.
inline bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_INTERNAL_H
