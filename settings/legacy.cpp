// The two older forms of the settings: the registry key without the maker
// level, moved to the current layout at every start, and the INI file, read
// where the current keys are missing and never written.
#include <string.h>

#include "platform/win32.h"
#include "settings/cfg.h"
#include "settings/layout.h"
#include "settings/settings.h"
#include "settings/table.h"

#define COPY_NUMBER_SIZE 4
#define COPY_TEXT_SIZE 256

static char emptyClass[] = "";

static BOOL CreateKey(HKEY parent, LPCSTR path, HKEY* key) {
    DWORD disposition;
    return RegCreateKeyExA(parent, path, 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           NULL, key, &disposition) == ERROR_SUCCESS;
}

// Missing and too large are the two answers that mean "nothing to carry";
// any other failed read may hide a value, so it counts as not copied.
static BOOL CopyValue(HKEY from, HKEY to, LPCSTR name, DWORD room) {
    BYTE data[COPY_TEXT_SIZE];
    DWORD type;
    DWORD size = room;
    LSTATUS read = RegQueryValueExA(from, name, NULL, &type, data, &size);
    if (read == ERROR_FILE_NOT_FOUND || read == ERROR_MORE_DATA) return TRUE;
    if (read != ERROR_SUCCESS || size > room) return FALSE;
    return RegSetValueExA(to, name, 0, type, data, size) == ERROR_SUCCESS;
}

BOOL CopyDwordValue(HKEY from, HKEY to, LPCSTR name) {
    return CopyValue(from, to, name, COPY_NUMBER_SIZE);
}

BOOL CopyStringValue(HKEY from, HKEY to, LPCSTR name) {
    return CopyValue(from, to, name, COPY_TEXT_SIZE);
}

// The old keys are deleted only once everything in them has arrived at the
// current location. Otherwise they stay, and the next start tries again:
// deleting them would lose settings that exist nowhere else.
void MigrateOldKey(HKEY software) {
    HKEY oldCfg;
    if (RegOpenKeyExA(software, KEY_OLD_CFG, 0, KEY_ALL_ACCESS, &oldCfg) != ERROR_SUCCESS) return;
    HKEY newCfg;
    if (!CreateKey(software, KEY_NEW_CFG, &newCfg)) {
        RegCloseKey(oldCfg);
        return;
    }
    BOOL moved = TRUE;
    for (int i = 0; i < kSettingCount; i++) {
        const SettingRow* row = &kSettings[i];
        if (!(row->paths & SETTING_OLD)) continue;
        BOOL copied = row->kind == SETTING_FLAG || row->kind == SETTING_TEXT
                          ? CopyStringValue(oldCfg, newCfg, row->name)
                          : CopyDwordValue(oldCfg, newCfg, row->name);
        if (!copied) moved = FALSE;
    }
    RegCloseKey(oldCfg);
    RegCloseKey(newCfg);

    HKEY newAppr;
    if (!CreateKey(software, KEY_NEW_APPR, &newAppr)) return;
    // Created when missing, so that an old store without a list moves as an
    // empty list and is deleted with the rest.
    HKEY oldAppr;
    if (!CreateKey(software, KEY_OLD_APPR, &oldAppr)) {
        RegCloseKey(newAppr);
        return;
    }
    char name[] = "appra";
    for (int i = 0; i < APPR_SLOTS; i++) {
        name[4] = (char)('a' + i);
        if (!CopyStringValue(oldAppr, newAppr, name)) moved = FALSE;
    }
    RegCloseKey(oldAppr);
    RegCloseKey(newAppr);
    if (!moved) return;

    HKEY oldProduct;
    if (RegOpenKeyExA(software, KEY_OLD_PRODUCT, 0, KEY_ALL_ACCESS, &oldProduct) == ERROR_SUCCESS) {
        RegDeleteKeyA(oldProduct, "CFG");
        RegDeleteKeyA(oldProduct, "Appr");
        RegCloseKey(oldProduct);
    }
    RegDeleteKeyA(software, KEY_OLD_PRODUCT);
}

#define INI_FLAG_SIZE 10

// The file holds the same "True" and "False" texts as the registry.
static LONG ReadIniFlag(LPCSTR key) {
    char text[INI_FLAG_SIZE];
    GetPrivateProfileStringA(INI_SECTION, key, "False", text, sizeof text, INI_FILE);
    return strcmp(text, "True") == 0;
}

static LONG ReadIniNumber(LPCSTR key, INT absent) {
    return (LONG)(INT)GetPrivateProfileIntA(INI_SECTION, key, absent, INI_FILE);
}

// The file carries only the rows marked for it; the others keep the values
// they had before loading, whether or not there is a taskbar. A flag missing
// from the file is off, whatever the registry's default.
void LoadIniCfg(void) {
    for (int i = 0; i < kSettingCount; i++) {
        const SettingRow* row = &kSettings[i];
        if (!(row->paths & SETTING_INI)) continue;
        LONG value;
        switch (row->kind) {
            case SETTING_NUMBER:
            case SETTING_MODE:
                value = ReadIniNumber(row->name, (INT)row->absent);
                // No poll can run at 0, so where 0 is below the bound it
                // stands for the default.
                if (value == 0 && row->lower > 0) value = row->absent;
                if (value < row->lower) value = row->lower;
                *row->number = value;
                break;
            case SETTING_OPTION:
                value = ReadIniNumber(row->name, (INT)row->absent);
                if (value < row->lower || value > row->upper) value = row->absent;
                *row->number = value;
                break;
            case SETTING_FLAG:
                *row->number = ReadIniFlag(row->name);
                break;
            case SETTING_TEXT:
                GetPrivateProfileStringA(INI_SECTION, row->name,
                                         row->absentText != NULL ? row->absentText : "", row->text,
                                         (DWORD)row->size, INI_FILE);
                break;
        }
    }
}

void LoadIniAppr(void) {
    char key[] = "ApprA";
    apprList.count = 0;
    for (int i = 0; i < APPR_SLOTS; i++) {
        ApprEntry* slot = &apprList.slots[i];
        key[4] = (char)('A' + i);
        GetPrivateProfileStringA(INI_SECTION, key, "", slot->text, sizeof slot->text, INI_FILE);
        slot->len = (LONG)strlen(slot->text);
        if (slot->len > 0) apprList.count++;
    }
}
