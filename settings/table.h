// The one table of the stored settings: what each is called in the store,
// where it lives in cfg, how it is read and bounded, and which dialog control
// shows it. The loader, the old-location move, the INI reader and the
// operating-environment dialog all walk it, so a new setting is one row.
#ifndef ZEPHINE32_SETTINGS_TABLE_H
#define ZEPHINE32_SETTINGS_TABLE_H

#include <stdint.h>

#include "platform/win32.h"

// Modes keep whatever was stored: their readers give out-of-range values a
// meaning of their own, so raising them when loaded would change behaviour.
#define NO_LOWER_BOUND INT32_MIN

enum SettingKind {
    SETTING_NUMBER,  // 4 bytes; an edit field in the dialog
    SETTING_MODE,    // 4 bytes; a group of radio buttons, 1 for the first
    SETTING_FLAG,    // "True" or "False"; a check box
    SETTING_TEXT,    // a text of at most size - 1 bytes; an edit field
    // 4 bytes for a choice that is off unless stored: a value outside lower
    // to upper reads as absent, so a damaged value leaves it off.
    SETTING_OPTION,
};

// Which paths carry a row.
#define SETTING_TASKBAR 0x1   // read and stored only when a taskbar was found
#define SETTING_OLD 0x2       // carried by the move from the old location
#define SETTING_INI 0x4       // read from the legacy INI file
#define SETTING_OWN_RULE 0x8  // read from the registry by a rule of its own, never stored

struct SettingRow {
    LPCSTR name;  // the registry value, and the INI key spelled the same
    int kind;
    LONG* number;       // numbers, modes and flags
    char* text;         // texts
    int size;           // bytes of text
    LONG absent;        // a missing number or mode; a missing flag in the registry
    LPCSTR absentText;  // a missing text; NULL leaves it empty
    LONG lower;         // numbers: smaller values are raised to this, loaded or entered
    LONG upper;         // options: the largest value that counts
    int paths;          // SETTING_ bits
    int control;        // dialog control, or the first of its group; 0 for none
    int buttons;        // radio buttons in a mode's group
};

extern const SettingRow kSettings[];
extern const int kSettingCount;

#endif  // ZEPHINE32_SETTINGS_TABLE_H
