// The pointer glide: the pointer is seen to run toward a point instead of
// jumping there.
#include <limits.h>

#include "engine/engine.h"
#include "engine/internal.h"

#define GLIDE_STEPS 99

// Truncation toward zero, as a cast does; out-of-range values would make the
// cast undefined, so they are pinned to the edge first.
static int TruncateToInt(double v) {
    if (v >= (double)INT_MAX) return INT_MAX;
    if (v <= (double)INT_MIN) return INT_MIN;
    return (int)v;
}

void GlidePointer(LONG x, LONG y) {
    POINT from;
    // Without a starting point there is nowhere to glide from.
    if (!GetCursorPos(&from)) return;

    double cx = from.x;
    double cy = from.y;
    // The differences need 33 bits; double holds them exactly.
    double sx = (double)((long long)x - from.x) * 0.01;
    double sy = (double)((long long)y - from.y) * 0.01;

    // 99 steps and no final one: the glide stops a hundredth short. The
    // position is accumulated rather than recomputed from the start, and the
    // points visited depend on that rounding (toward x+10, the tenth step
    // still lands on x+0).
    for (int i = 0; i < GLIDE_STEPS; i++) {
        cx += sx;
        cy += sy;
        SetCursorPos(TruncateToInt(cx), TruncateToInt(cy));
    }
}

void GlideOntoWindow(HWND w, LONG pos) {
    RECT r;
    if (pos != 1 && pos != 2) return;
    if (!GetWindowRect(w, &r)) return;
    if (pos == 1) {
        // Halved after summing in 64 bits; division truncates toward zero.
        GlidePointer(ClampToLong(((long long)r.left + r.right) / 2),
                     ClampToLong(((long long)r.top + r.bottom) / 2));
    } else {
        GlidePointer(ClampToLong((long long)r.left + 8), ClampToLong((long long)r.top + 8));
    }
}
