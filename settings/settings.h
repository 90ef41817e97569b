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

#endif  // ZEPHINE32_SETTINGS_SETTINGS_H
