// Where the settings live: key paths, the legacy file, and the title the
// task-switching window has on a Japanese system. The dialogs that store the
// settings use the same names.
#ifndef ZEPHINE32_SETTINGS_LAYOUT_H
#define ZEPHINE32_SETTINGS_LAYOUT_H

// Below HKEY_CURRENT_USER.
#define KEY_SOFTWARE "Software"
// Below "Software": the maker key, then the product's two keys below it.
#define KEY_MAKER "Velmora"
#define KEY_CFG "Zephine32\\CFG"
#define KEY_APPR "Zephine32\\Appr"
// Below "Software": the same two keys as they were named before the maker
// level existed, and their parent.
#define KEY_OLD_PRODUCT "Zephine32"
#define KEY_OLD_CFG "Zephine32\\CFG"
#define KEY_OLD_APPR "Zephine32\\Appr"
// Below "Software" as well, for the move, which creates them in one call.
#define KEY_NEW_CFG "Velmora\\Zephine32\\CFG"
#define KEY_NEW_APPR "Velmora\\Zephine32\\Appr"

#define INI_FILE "ZEPHINE.INI"
#define INI_SECTION "ZEPHINE"

// 26 bytes of CP932 and the NUL.
#define DEFAULT_TASKM "アプリケーションの切り替え"

#endif  // ZEPHINE32_SETTINGS_LAYOUT_H
