// The settings store: loading the registry layout, the old-location move
// and the legacy INI file; and storing for the setup dialogs.
#ifndef ZEPHINE32_SETTINGS_SETTINGS_H
#define ZEPHINE32_SETTINGS_SETTINGS_H

#include "platform/win32.h"

void LoadCfg(void);
void MigrateOldKey(HKEY software);
// Copy one value, its type and bytes unchanged, of at most 4 (numbers) or 256
// (texts) bytes. A value that is missing or larger is left alone and counts
// as done. FALSE only when a value was there and did not arrive, so that the
// move knows the old copy is still needed.
BOOL CopyDwordValue(HKEY from, HKEY to, LPCSTR name);
BOOL CopyStringValue(HKEY from, HKEY to, LPCSTR name);
void LoadIniCfg(void);
void LoadIniAppr(void);

// For the dialogs that store. BeginSave opens "Software" below
// HKEY_CURRENT_USER and creates or opens the maker key and productKey
// (KEY_CFG or KEY_APPR) below it; the Save functions write one value each in
// the encoding the loader reads (flags as "True"/"False" with the NUL,
// numbers as 4 bytes, plain texts without their NUL, list texts with it).
// Once a key could not be had or a write failed, the later writes are not
// tried. EndSave closes the keys and returns TRUE only when every value was
// stored.
struct StoreSave {
    HKEY software;
    HKEY maker;
    HKEY key;
    BOOL ok;
};
void BeginSave(StoreSave* save, LPCSTR productKey);
void SaveFlag(StoreSave* save, LPCSTR name, LONG on);
void SaveNumber(StoreSave* save, LPCSTR name, LONG value);
void SavePlainText(StoreSave* save, LPCSTR name, const char* text);
void SaveListText(StoreSave* save, LPCSTR name, const char* text);
BOOL EndSave(StoreSave* save);

#endif  // ZEPHINE32_SETTINGS_SETTINGS_H
