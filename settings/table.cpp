// The rows of the stored settings, in the order the loader reads them.
#include "settings/table.h"

#include "res/resource.h"
#include "settings/cfg.h"
#include "settings/layout.h"

#define NUMBER(name, absent, lower, paths, control) \
    { #name, SETTING_NUMBER, &cfg.name, NULL, 0, absent, NULL, lower, 0, paths, control, 0 }
#define MODE(name, absent, paths, control, buttons)                                               \
    {                                                                                             \
#name, SETTING_MODE, &cfg.name, NULL, 0, absent, NULL, NO_LOWER_BOUND, 0, paths, control, \
            buttons                                                                               \
    }
#define FLAG(name, absent, paths, control) \
    { #name, SETTING_FLAG, &cfg.name, NULL, 0, absent, NULL, 0, 0, paths, control, 0 }
#define OPTION(name, upper) \
    { #name, SETTING_OPTION, &cfg.name, NULL, 0, 0, NULL, 0, upper, 0, 0, 0 }
#define TEXT(name, absentText, paths, control) \
    { #name, SETTING_TEXT, NULL, cfg.name, sizeof cfg.name, 0, absentText, 0, 0, paths, control, 0 }

const SettingRow kSettings[] = {
    NUMBER(timer, 400, 100, SETTING_OLD | SETTING_INI, IDC_TIMER),
    NUMBER(EsSize, 10, 0, SETTING_OLD | SETTING_INI, IDC_ESSIZE),
    NUMBER(chientime, 0, 0, SETTING_OLD, IDC_CHIENTIME),
    MODE(IconMode, 1, SETTING_OLD | SETTING_INI, IDC_ICONMODE1, 4),
    MODE(MDIIconMode, 1, SETTING_OLD | SETTING_INI, IDC_MDIICONMODE1, 4),
    MODE(StopMode, 1, SETTING_OLD | SETTING_INI, IDC_STOPMODE1, 3),
    MODE(MouseRunPos, 1, SETTING_OLD | SETTING_INI, IDC_RUNCENTRE, 2),
    // Which of these two is read depends on whether "waveflag" exists; "beep"
    // is never stored, and shows through the sound's box.
    FLAG(waveflag, 0, SETTING_OLD | SETTING_OWN_RULE, IDC_WAVEFLAG),
    FLAG(beep, 0, SETTING_OLD | SETTING_INI | SETTING_OWN_RULE, 0),
    FLAG(MDIActivate, 1, SETTING_OLD | SETTING_INI, IDC_MDIACTIVATE),
    FLAG(MouseRun, 0, SETTING_OLD | SETTING_INI, IDC_MOUSERUN),
    FLAG(chienflag, 0, SETTING_OLD, IDC_CHIENFLAG),
    FLAG(taskbarflag, 1, SETTING_OLD | SETTING_TASKBAR, IDC_TASKBARFLAG),
    // These two came with the current location, so there is nothing to move.
    FLAG(startbuttonflag, 1, SETTING_TASKBAR, IDC_STARTBUTTON),
    FLAG(programmenuflag, 1, SETTING_TASKBAR, IDC_PROGRAMMENU),
    TEXT(wave, NULL, SETTING_OLD, IDC_WAVE),  // a failed read leaves no sound file
    // A stored empty title is a choice (never treat any window as the task
    // switcher), so only a failed read brings back the default.
    TEXT(TaskM, DEFAULT_TASKM, SETTING_OLD | SETTING_INI, IDC_TASKM),
    // Newer than the dialog and the older stores: 0, off, unless the
    // registry holds a value in range.
    OPTION(HoldKey, HOLD_SUPER),
    OPTION(ApprByApp, 1),
    OPTION(CtlCommands, 1),
    OPTION(NoRaise, 1),
    OPTION(RaiseDelay, MAX_RAISE_DELAY),
    OPTION(sokuji, 1),
};

const int kSettingCount = sizeof kSettings / sizeof kSettings[0];
