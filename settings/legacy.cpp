// The two older forms of the settings: the registry key without the maker
// level, moved to the current layout at every start, and the INI file, read
// where the current keys are missing and never written.
#include <string.h>

#include "platform/win32.h"
#include "settings/cfg.h"
#include "settings/layout.h"
#include "settings/settings.h"

#define COPY_NUMBER_SIZE 4
#define COPY_TEXT_SIZE 256

// Copied in this order. "startbuttonflag" and "programmenuflag" are not
// carried: they came with the current location.
static const LPCSTR kOldNumbers[] = {
    "timer", "EsSize", "chientime", "IconMode", "MDIIconMode", "StopMode", "MouseRunPos",
};
static const LPCSTR kOldTexts[] = {
    "waveflag", "beep", "MDIActivate", "MouseRun", "chienflag", "taskbarflag", "TaskM", "wave",
};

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
    for (LPCSTR name : kOldNumbers) {
        if (!CopyDwordValue(oldCfg, newCfg, name)) moved = FALSE;
    }
    for (LPCSTR name : kOldTexts) {
        if (!CopyStringValue(oldCfg, newCfg, name)) moved = FALSE;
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

// The file carries only these settings; the others keep the values they had
// before loading, whether or not there is a taskbar.
void LoadIniCfg(void) {
    cfg.timer = ReadIniNumber("timer", 400);
    if (cfg.timer == 0) cfg.timer = 400;  // no poll can run at 0; it stands for the default
    if (cfg.timer < 100) cfg.timer = 100;
    cfg.EsSize = ReadIniNumber("EsSize", 10);
    if (cfg.EsSize < 0) cfg.EsSize = 0;
    cfg.beep = ReadIniFlag("beep");
    cfg.MDIActivate = ReadIniFlag("MDIActivate");
    GetPrivateProfileStringA(INI_SECTION, "TaskM", DEFAULT_TASKM, cfg.TaskM, sizeof cfg.TaskM,
                             INI_FILE);
    cfg.IconMode = ReadIniNumber("IconMode", 1);
    cfg.MDIIconMode = ReadIniNumber("MDIIconMode", 1);
    cfg.StopMode = ReadIniNumber("StopMode", 1);
    cfg.MouseRun = ReadIniFlag("MouseRun");
    cfg.MouseRunPos = ReadIniNumber("MouseRunPos", 1);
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
