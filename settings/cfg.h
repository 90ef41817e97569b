// The settings record and the exclusion list: one instance each, for the
// whole run. Filled by LoadCfg at start, changed only by the setup dialogs.
#ifndef ZEPHINE32_SETTINGS_CFG_H
#define ZEPHINE32_SETTINGS_CFG_H

#include "platform/win32.h"

#define WAVE_SIZE 144
#define TASKM_SIZE 80
#define APPR_TEXT_SIZE 80
#define APPR_SLOTS 25

// HoldKey's values.
#define HOLD_NONE 0
#define HOLD_SHIFT 1
#define HOLD_CONTROL 2
#define HOLD_ALT 3
#define HOLD_SUPER 4

// The longest RaiseDelay, ms; a longer one reads as 0.
#define MAX_RAISE_DELAY 60000

// Each field bears the name of the registry value that stores it.
struct CfgRecord {
    LONG timer;        // poll interval, ms, at least 100
    LONG EsSize;       // edge margin, pixels, at least 0
    LONG chientime;    // activation delay, ms, at least 0
    LONG IconMode;     // minimised top-level window: 1 nothing, 2 menu, 3 activate, 4 restore
    LONG MDIIconMode;  // the same for a minimised MDI child
    LONG StopMode;     // 1 icon right-click, 2 paused while Caps Lock on, 3 while off
    LONG MouseRunPos;  // glide after restore: 1 centre, 2 near top-left
    LONG waveflag;
    LONG beep;  // only from the legacy "beep" value; never stored
    LONG MDIActivate;
    LONG MouseRun;
    LONG chienflag;
    LONG taskbarflag;
    LONG startbuttonflag;
    LONG programmenuflag;
    // Beyond these, settings that are off unless stored (see settings/table.cpp).
    LONG HoldKey;      // held, the tick does nothing: 0 none, 1 Shift, 2 Control, 3 Alt, 4 Super
    LONG NoRaise;      // 1: the target is activated where it stands in the z-order
    LONG RaiseDelay;   // with NoRaise, ms the pointer must stay before it is raised; 0 never
    LONG CtlCommands;  // 1: CM_QUIT and CM_RELOAD are taken from other programs
    LONG ApprByApp;    // 1: a list entry beginning "::" names an application, not a title
    // 1: the pointer's arrival on another window is evaluated at once, and
    // the activation delay counted in milliseconds; 0 (and missing): both
    // wait for the timer's ticks.
    LONG sokuji;
    char wave[WAVE_SIZE];
    char TaskM[TASKM_SIZE];
};

struct ApprEntry {
    char text[APPR_TEXT_SIZE];  // title prefix; empty marks a free slot
    LONG len;                   // bytes of text before its NUL
};

struct ApprList {
    ApprEntry slots[APPR_SLOTS];
    LONG count;  // slots 0 to count-1 are the ones consulted
};

extern CfgRecord cfg;
extern ApprList apprList;

#endif  // ZEPHINE32_SETTINGS_CFG_H
