// Opening the keys the setup dialogs store into.
#include "settings/layout.h"
#include "settings/settings.h"

void OpenStoreKeys(LPCSTR productKey, HKEY* software, HKEY* maker, HKEY* key) {
    static char noClass[] = "";
    DWORD disposition;

    *software = *maker = *key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, KEY_SOFTWARE, 0, KEY_ALL_ACCESS, software) !=
        ERROR_SUCCESS) {
        // Windows always has "Software"; a store that starts empty does not,
        // and the first save must not be lost for that.
        *software = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, KEY_SOFTWARE, 0, noClass, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, NULL, software, &disposition) != ERROR_SUCCESS) {
            *software = NULL;
            return;
        }
    }
    if (RegCreateKeyExA(*software, KEY_MAKER, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        NULL, maker, &disposition) != ERROR_SUCCESS) {
        *maker = NULL;
        return;
    }
    if (RegCreateKeyExA(*maker, productKey, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        NULL, key, &disposition) != ERROR_SUCCESS)
        *key = NULL;
}

void CloseStoreKeys(HKEY software, HKEY maker, HKEY key) {
    if (key != NULL) RegCloseKey(key);
    if (maker != NULL) RegCloseKey(maker);
    if (software != NULL) RegCloseKey(software);
}
