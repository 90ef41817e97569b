// Resource and command identifiers shared by the resource script and the program.
#ifndef ZEPHINE32_RES_RESOURCE_H
#define ZEPHINE32_RES_RESOURCE_H

#define IDI_ACTIVE 102
#define IDI_PAUSED 103
#define IDD_ABOUT 104
#define IDB_BANNER 106

#define IDM_SEP 197
#define IDM_ABOUT 199

#endif  // ZEPHINE32_RES_RESOURCE_H
