// The loader: LoadCfg reads the settings key and the list key back
// into cfg and apprList once at start.
#include <string.h>

#include "app/appstate.h"
#include "platform/win32.h"
#include "settings/cfg.h"
#include "settings/layout.h"
#include "settings/settings.h"
#include "settings/table.h"

CfgRecord cfg;
ApprList apprList;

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

// A value outside an option's range is as good as missing.
static BOOL ReadOption(HKEY key, const SettingRow* row, LONG* value) {
    if (!ReadNumber(key, row->name, value)) return FALSE;
    return *value >= row->lower && *value <= row->upper;
}

static void ReadRow(HKEY key, const SettingRow* row) {
    LONG value;
    switch (row->kind) {
        case SETTING_NUMBER:
        case SETTING_MODE:
            if (!ReadNumber(key, row->name, &value)) value = row->absent;
            if (value < row->lower) value = row->lower;
            *row->number = value;
            break;
        case SETTING_OPTION:
            if (!ReadOption(key, row, &value)) value = row->absent;
            *row->number = value;
            break;
        case SETTING_FLAG:
            if (!ReadFlag(key, row->name, row->number)) *row->number = row->absent;
            break;
        case SETTING_TEXT:
            if (!ReadText(key, row->name, row->text, (DWORD)row->size) && row->absentText != NULL)
                strcpy(row->text, row->absentText);
            break;
    }
}

static void LoadRegCfg(HKEY settings) {
    for (int i = 0; i < kSettingCount; i++) {
        const SettingRow* row = &kSettings[i];
        if (row->paths & SETTING_OWN_RULE) continue;
        if ((row->paths & SETTING_TASKBAR) && !trayPresent) continue;
        ReadRow(settings, row);
    }
    if (!trayPresent) cfg.taskbarflag = 0;

    // "beep" is what versions before the wave sound stored; once "waveflag"
    // exists the user has chosen under the newer scheme and the beep is off.
    if (ReadFlag(settings, "waveflag", &cfg.waveflag)) {
        cfg.beep = 0;
    } else {
        cfg.waveflag = 0;
        if (!ReadFlag(settings, "beep", &cfg.beep)) cfg.beep = 0;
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
