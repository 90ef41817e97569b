// The activation engine: the poll tick and the actions it takes.
#ifndef ZEPHINE32_ENGINE_ENGINE_H
#define ZEPHINE32_ENGINE_ENGINE_H

#include "platform/win32.h"

// The body of WM_TIMER: returns 0, or DefWindowProcA's result for the timer
// message when the Caps Lock step ends the tick.
LRESULT PollTick(HWND hwnd, WPARAM wParam, LPARAM lParam);

// What a tick does after its countdown and Caps Lock step, for a pointer
// the hook saw arrive at pt: the gates, the pointer test against the last
// position, and the choice of a target, exactly as at a tick. Nothing while
// a change of the Caps Lock key waits for the tick's Caps Lock step.
void EvaluateArrival(POINT pt);

// With sokuji set: hooks the pointer's moves so that an arrival on another
// top-level window is evaluated at once. StopArrivalHook undoes it.
void StartArrivalHook(void);
void StopArrivalHook(void);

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
