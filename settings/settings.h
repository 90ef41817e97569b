// Loading the settings: the registry layout, the old-location move and the
// legacy INI file.
#ifndef ZEPHINE32_SETTINGS_SETTINGS_H
#define ZEPHINE32_SETTINGS_SETTINGS_H

#include "platform/win32.h"

void LoadCfg(void);
void MigrateOldKey(HKEY software);
void CopyDwordValue(HKEY from, HKEY to, LPCSTR name);
void CopyStringValue(HKEY from, HKEY to, LPCSTR name);
void LoadIniCfg(void);
void LoadIniAppr(void);

#endif  // ZEPHINE32_SETTINGS_SETTINGS_H
