// Storing the settings key and the list key for the setup dialogs, in the
// encodings the loader reads back, with word of whether all of it landed.
#include <string.h>

#include "settings/layout.h"
#include "settings/settings.h"

static void OpenStoreKeys(LPCSTR productKey, HKEY* software, HKEY* maker, HKEY* key) {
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

void BeginSave(StoreSave* save, LPCSTR productKey) {
    OpenStoreKeys(productKey, &save->software, &save->maker, &save->key);
    save->ok = save->key != NULL;
}

// After one failure the rest is not tried: what fails one write here (the
// store held by another process, a full disk) fails the next as well, and
// each try could wait out the store's timeout again.
static void SaveBytes(StoreSave* save, LPCSTR name, DWORD type, const void* data, DWORD size) {
    if (!save->ok) return;
    if (RegSetValueExA(save->key, name, 0, type, (const BYTE*)data, size) != ERROR_SUCCESS)
        save->ok = FALSE;
}

void SaveFlag(StoreSave* save, LPCSTR name, LONG on) {
    // Stored with their NUL: 5 and 6 bytes.
    if (on)
        SaveBytes(save, name, REG_SZ, "True", 5);
    else
        SaveBytes(save, name, REG_SZ, "False", 6);
}

void SaveNumber(StoreSave* save, LPCSTR name, LONG value) {
    SaveBytes(save, name, REG_DWORD, &value, sizeof value);
}

void SavePlainText(StoreSave* save, LPCSTR name, const char* text) {
    SaveBytes(save, name, REG_SZ, text, (DWORD)strlen(text));
}

void SaveListText(StoreSave* save, LPCSTR name, const char* text) {
    SaveBytes(save, name, REG_SZ, text, (DWORD)strlen(text) + 1);
}

BOOL EndSave(StoreSave* save) {
    if (save->key != NULL) RegCloseKey(save->key);
    if (save->maker != NULL) RegCloseKey(save->maker);
    if (save->software != NULL) RegCloseKey(save->software);
    save->software = save->maker = save->key = NULL;
    return save->ok;
}
