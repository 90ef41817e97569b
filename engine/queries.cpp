// Questions about windows and numbers that the engine's steps share. They
// only read: nothing here changes a window or the program's state.
#include <stdint.h>
#include <string.h>

#include "engine/internal.h"

BOOL RectHoldsPoint(const RECT* r, POINT pt) {
    return r->left <= pt.x && pt.x <= r->right && r->top <= pt.y && pt.y <= r->bottom;
}

BOOL WindowHoldsPoint(HWND w, POINT pt) {
    RECT r;
    if (!GetWindowRect(w, &r)) return FALSE;
    return RectHoldsPoint(&r, pt);
}

BOOL ClassIs(HWND w, const char* cls) {
    char name[ENGINE_TEXT_SIZE];
    name[0] = '\0';
    if (GetClassNameA(w, name, sizeof name) <= 0) return FALSE;
    name[sizeof name - 1] = '\0';
    return strcmp(name, cls) == 0;
}

LONG ClampToLong(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (LONG)v;
}
