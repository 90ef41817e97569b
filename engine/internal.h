// Pieces the engine's own files share; nothing outside engine/ includes this.
#ifndef ZEPHINE32_ENGINE_INTERNAL_H
#define ZEPHINE32_ENGINE_INTERNAL_H

#include "platform/win32.h"

// Titles and class names are read into buffers of this size in the tick.
#define ENGINE_TEXT_SIZE 100

// The activation delay's own timer on the main window, with sokuji set. It
// has a timer procedure, so the main window's WM_TIMER (the tick) never
// sees it.
#define DELAY_TIMER 2

// A click posted on the caption at (1, 1) opens a window's system menu.
#define CAPTION_POINT 0x10001

// ---- engine/queries.cpp: they read, and change nothing ----

// All four edges count as inside. A rectangle that cannot be read holds no
// point, so a vanished window never stops or attracts the pointer.
BOOL WindowHoldsPoint(HWND w, POINT pt);
BOOL RectHoldsPoint(const RECT* r, POINT pt);

// TRUE when w's class name is exactly cls, over the whole name. A name that
// cannot be read matches nothing.
BOOL ClassIs(HWND w, const char* cls);

// Coordinates are summed in 64 bits and brought back into a LONG here, so a
// rectangle at the edge of the coordinate range cannot overflow.
LONG ClampToLong(long long v);

// ---- engine/poll.cpp ----

// Where a point lies against the foreground window's rectangle R and R
// grown by EsSize on every side (M), as the tick's edge-margin step sees it.
enum MarginPlace { OUTSIDE_M, IN_MARGIN, INSIDE_R };
// OUTSIDE_M when fg is null or its rectangle cannot be read.
enum MarginPlace PlaceAgainstMargin(HWND fg, POINT pt);

// ---- engine/glide.cpp ----

// The glide after a restore: pos 1 to the centre of w's rectangle, 2 to its
// top-left corner plus 8; any other pos, or a rectangle that cannot be read,
// means no glide.
void GlideOntoWindow(HWND w, LONG pos);

// ---- engine/startbutton.cpp ----

// The pointer has moved and is outside the taskbar: the next visit to the
// taskbar may press the Start button again.
void EndTaskbarVisit(void);

#endif  // ZEPHINE32_ENGINE_INTERNAL_H
