// The loader: LoadCfg reads the settings key and the list key back
// into cfg and apprList once at start.
#include <stdint.h>
#include <string.h>

#include "app/appstate.h"
#include "platform/win32.h"
#include "settings/cfg.h"
#include "settings/layout.h"
#include "settings/settings.h"

CfgRecord cfg;
ApprList apprList;

// Modes keep whatever was stored: their readers give out-of-range values a
// meaning of their own, so raising them here would change behaviour.
#define NO_LOWER_BOUND INT32_MIN

struct NumberSetting {
    LPCSTR name;
    LONG* field;
    LONG absent;  // when the read fails
    LONG lower;   // smaller stored values are raised to this
};

// Read in this order.
static const NumberSetting kNumbers[] = {
    {"timer", &cfg.timer, 400, 100},
    {"EsSize", &cfg.EsSize, 10, 0},
    {"chientime", &cfg.chientime, 0, 0},
    {"IconMode", &cfg.IconMode, 1, NO_LOWER_BOUND},
    {"MDIIconMode", &cfg.MDIIconMode, 1, NO_LOWER_BOUND},
    {"StopMode", &cfg.StopMode, 1, NO_LOWER_BOUND},
    {"MouseRunPos", &cfg.MouseRunPos, 1, NO_LOWER_BOUND},
};

struct FlagSetting {
    LPCSTR name;
    LONG* field;
    LONG absent;
};

// "waveflag" and "beep" are not here: which of the two is read depends on
// whether "waveflag" exists.
static const FlagSetting kFlags[] = {
    {"MDIActivate", &cfg.MDIActivate, 1},
    {"MouseRun", &cfg.MouseRun, 0},
    {"chienflag", &cfg.chienflag, 0},
};

// Only meaningful when there is a taskbar; without one they are not read.
static const FlagSetting kTaskbarFlags[] = {
    {"taskbarflag", &cfg.taskbarflag, 1},
    {"startbuttonflag", &cfg.startbuttonflag, 1},
    {"programmenuflag", &cfg.programmenuflag, 1},
};

#define FLAG_TEXT_SIZE 80

// A number is the first 4 bytes whatever type it was stored with. Fewer bytes
// say nothing reliable about the value, so they count as absent, as more do.
static BOOL ReadNumber(HKEY key, LPCSTR name, LONG* value) {
    BYTE data[4];
    DWORD type;
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, NULL, &type, data, &size) != ERROR_SUCCESS) return FALSE;
    if (size != sizeof data) return FALSE;
    *value = (LONG)((DWORD)data[0] | ((DWORD)data[1] << 8) | ((DWORD)data[2] << 16) |
                    ((DWORD)data[3] << 24));
    return TRUE;
}

// Reads a text value straight into buf. The text is the bytes returned, up to
// the first NUL among them; the plain texts are stored without a NUL, so one is
// added, and a value that leaves no room for it does not fit. On failure buf
// holds the empty text, since a failed read may have written into it.
static BOOL ReadText(HKEY key, LPCSTR name, char* buf, DWORD size) {
    DWORD type;
    DWORD got = size;
    if (RegQueryValueExA(key, name, NULL, &type, (LPBYTE)buf, &got) == ERROR_SUCCESS &&
        got <= size) {
        if (memchr(buf, '\0', got) != NULL) return TRUE;
        if (got < size) {
            buf[got] = '\0';
            return TRUE;
        }
    }
    buf[0] = '\0';
    return FALSE;
}

// On exactly for "True" as written; any other text that was read is off.
static BOOL ReadFlag(HKEY key, LPCSTR name, LONG* value) {
    char text[FLAG_TEXT_SIZE];
    if (!ReadText(key, name, text, sizeof text)) return FALSE;
    *value = strcmp(text, "True") == 0;
    return TRUE;
}

static void ReadFlags(HKEY key, const FlagSetting* table, int rows) {
    for (int i = 0; i < rows; i++) {
        if (!ReadFlag(key, table[i].name, table[i].field)) *table[i].field = table[i].absent;
    }
}

static void LoadRegCfg(HKEY settings) {
    for (const NumberSetting& n : kNumbers) {
        LONG value;
        if (!ReadNumber(settings, n.name, &value)) value = n.absent;
        if (value < n.lower) value = n.lower;
        *n.field = value;
    }

    // "beep" is what versions before the wave sound stored; once "waveflag"
    // exists the user has chosen under the newer scheme and the beep is off.
    if (ReadFlag(settings, "waveflag", &cfg.waveflag)) {
        cfg.beep = 0;
    } else {
        cfg.waveflag = 0;
        if (!ReadFlag(settings, "beep", &cfg.beep)) cfg.beep = 0;
    }

    ReadFlags(settings, kFlags, sizeof kFlags / sizeof kFlags[0]);
    if (trayPresent) {
        ReadFlags(settings, kTaskbarFlags, sizeof kTaskbarFlags / sizeof kTaskbarFlags[0]);
    } else {
        cfg.taskbarflag = 0;
    }

    ReadText(settings, "wave", cfg.wave, sizeof cfg.wave);  // failing leaves no sound file
    // A stored empty title is a choice (never treat any window as the task
    // switcher), so only a failed read brings back the default.
    if (!ReadText(settings, "TaskM", cfg.TaskM, sizeof cfg.TaskM)) {
        memcpy(cfg.TaskM, DEFAULT_TASKM, sizeof DEFAULT_TASKM);
    }
}

// Slots are filled from their own stored entry, gaps and all, so a compact
// store gives a compact list and a damaged one is not silently rearranged.
static void LoadRegAppr(HKEY list) {
    char name[] = "appra";
    apprList.count = 0;
    for (int i = 0; i < APPR_SLOTS; i++) {
        ApprEntry* slot = &apprList.slots[i];
        name[4] = (char)('a' + i);
        ReadText(list, name, slot->text, sizeof slot->text);  // failing leaves the slot free
        slot->len = (LONG)strlen(slot->text);
        if (slot->len > 0) apprList.count++;
    }
}

void LoadCfg(void) {
    HKEY software;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, KEY_SOFTWARE, 0, KEY_READ, &software) != ERROR_SUCCESS) {
        LoadIniCfg();
        LoadIniAppr();
        return;
    }
    // Before anything is read, so that settings still at the old place count.
    MigrateOldKey(software);

    HKEY maker;
    LSTATUS opened = RegOpenKeyExA(software, KEY_MAKER, 0, KEY_ALL_ACCESS, &maker);
    RegCloseKey(software);
    if (opened != ERROR_SUCCESS) {
        LoadIniCfg();
        LoadIniAppr();
        return;
    }

    // The settings and the list fall back to the INI file each on their own.
    HKEY settings;
    if (RegOpenKeyExA(maker, KEY_CFG, 0, KEY_ALL_ACCESS, &settings) == ERROR_SUCCESS) {
        LoadRegCfg(settings);
        RegCloseKey(settings);
    } else {
        LoadIniCfg();
    }

    HKEY list;
    opened = RegOpenKeyExA(maker, KEY_APPR, 0, KEY_READ, &list);
    RegCloseKey(maker);
    if (opened != ERROR_SUCCESS) {
        LoadIniAppr();
        return;
    }
    LoadRegAppr(list);
    RegCloseKey(list);
}
