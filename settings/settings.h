// Loading the settings: the registry layout, the old-location move and the
// legacy INI file.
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

// For the dialogs that store: opens "Software" below HKEY_CURRENT_USER and
// creates or opens the maker key and productKey (KEY_CFG or KEY_APPR) below
// it. A key that cannot be had is left NULL, and so are those below it.
void OpenStoreKeys(LPCSTR productKey, HKEY* software, HKEY* maker, HKEY* key);
// Closes whichever of the three were opened.
void CloseStoreKeys(HKEY software, HKEY maker, HKEY key);

#endif  // ZEPHINE32_SETTINGS_SETTINGS_H
