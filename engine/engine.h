// The activation engine: the poll tick and the actions it takes.
#ifndef ZEPHINE32_ENGINE_ENGINE_H
#define ZEPHINE32_ENGINE_ENGINE_H

#include "platform/win32.h"

// The body of WM_TIMER: returns 0, or DefWindowProcA's result for the timer
// message when the Caps Lock step ends the tick.
LRESULT PollTick(HWND hwnd, WPARAM wParam, LPARAM lParam);

void ActivateTarget(HWND w);
void ApplyIconMode(HWND w);
void ArmDelay(HWND w);
void AdvanceDelay(void);
void CancelDelay(void);
void AdvanceRaise(void);

void GlidePointer(LONG x, LONG y);

void TryMdiChild(HWND under);
void TryStartButton(HWND under);

#endif  // ZEPHINE32_ENGINE_ENGINE_H
