/*
 * Runs a series of registry calls over whatever tree the open store presents and reports a
 * violation when a result breaks the rules of the API. ExerciseRegistry first walks
 * HKEY_CURRENT_USER depth first, reading values on the upper levels through small buffers, then
 * looks up one configuration value. Bits of the choice word then turn on the writes and deletes in
 * a fixed order, so a later step works on what the earlier ones left. A call that merely fails is
 * tolerated and the run goes on.
 */
#include "fuzz/registry_exercise.h"

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/registry/registry.h"
#include "platform/win32.h"

namespace zpfuzz {

namespace {

// The inputs hold at most a few hundred rows, so a walk this deep has gone
// round a loop: the tree the store reports is not a tree.
constexpr int kLoopDepth = 300;
// Counted over a whole walk through the shared seen, not per level, so a wide tree cannot make one
// run long.
constexpr int kMaxKeys = 400;

void QueryAll(HKEY k) {
    for (DWORD i = 0; i < 40; ++i) {
        char name[32];
        DWORD nameLen = sizeof name, type = 0;
        // Four bytes hold a REG_DWORD; longer data takes the ERROR_MORE_DATA path, after which the
        // loop goes on with the next index.
        BYTE small[4];
        DWORD size = sizeof small;
        LSTATUS rc = RegEnumValueA(k, i, name, &nameLen, nullptr, &type, small, &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_SUCCESS && (nameLen >= sizeof name || name[nameLen] != '\0'))
            Violation("RegEnumValueA: name not ended at its length");
        if (rc == ERROR_SUCCESS && size > sizeof small)
            Violation("RegEnumValueA: size over buffer");
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
    }
    std::vector<zp::reg::Value> values;
    zp::reg::ListValues(k, values);
    for (const zp::reg::Value& v : values) {
        BYTE buf[80];
        DWORD size = sizeof buf, type = 0;
        LSTATUS rc = RegQueryValueExA(k, v.name.c_str(), nullptr, &type, buf, &size);
        if (rc == ERROR_SUCCESS && size > sizeof buf)
            Violation("RegQueryValueExA: size over buffer");
        size = 0;
        RegQueryValueExA(k, v.name.c_str(), nullptr, nullptr, nullptr, &size);
    }
}

void Walk(HKEY k, int depth, int& seen) {
    if (depth < 8) QueryAll(k);
    if (depth >= kLoopDepth) Violation("the store reports a key below itself");
    // seen is tested before each call, so once it reaches 400 the loops on the levels above end
    // too as the recursion unwinds.
    for (DWORD i = 0; seen < kMaxKeys; ++i) {
        char name[256];
        DWORD len = sizeof name;
        LSTATUS rc = RegEnumKeyExA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        if (len >= sizeof name || name[len] != '\0') Violation("RegEnumKeyExA: name not ended");
        ++seen;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(k, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        Walk(sub, depth + 1, seen);
        RegCloseKey(sub);
    }
    std::vector<std::string> names;
    zp::reg::ListSubkeys(k, names);
}

const char* const kPaths[] = {
    "Software", "Software\\Velmora\\Zephine32\\CFG", "Software\\Zephine32\\CFG", "a", "A\\b",
};

}  // namespace

void ExerciseRegistry(uint32_t choice) {
    int seen = 0;
    Walk(HKEY_CURRENT_USER, 0, seen);

    HKEY cfgKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPaths[1], 0, KEY_ALL_ACCESS, &cfgKey) == ERROR_SUCCESS) {
        char text[80];
        DWORD size = sizeof text, type = 0;
        RegQueryValueExA(cfgKey, "TaskM", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(cfgKey);
    }

    // The low bits also feed the remainder: 0x101 is 257, which picks kPaths[2] and turns on the
    // first write block.
    const char* path = kPaths[choice % 5];
    HKEY k = nullptr;
    DWORD disposition = 0;
    if (choice & 0x100) {
        zp::reg::Transaction t;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disposition) == ERROR_SUCCESS) {
            const BYTE four[4] = {1, 2, 3, 4};
            // Value names ignore case, so the three calls meet one value: set as a number,
            // replaced by two bytes of text without a NUL, then deleted.
            RegSetValueExA(k, "timer", 0, REG_DWORD, four, 4);
            RegSetValueExA(k, "TIMER", 0, REG_SZ, four, 2);
            RegDeleteValueA(k, "Timer");
            RegCloseKey(k);
        }
        if (choice & 0x200) t.Commit();
    }
    if (choice & 0x400) {
        HKEY parent = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &parent) ==
            ERROR_SUCCESS) {
            HKEY child = nullptr;
            // Opened before the delete, so that a handle to a key that is gone can be tried below.
            bool open =
                RegOpenKeyExA(parent, "Zephine32", 0, KEY_ALL_ACCESS, &child) == ERROR_SUCCESS;
            if (RegDeleteKeyA(parent, "Zephine32") == ERROR_SUCCESS && open) {
                const BYTE b = 0;
                if (RegSetValueExA(child, "x", 0, REG_BINARY, &b, 1) == ERROR_SUCCESS)
                    Violation("a value was written into a deleted key");
            }
            if (open) RegCloseKey(child);
            RegCloseKey(parent);
        }
    }
    if (choice & 0x800) {
        // The import's [-key] and the export's walk over what remains.
        std::vector<std::string> top;
        zp::reg::ListSubkeys(HKEY_CURRENT_USER, top);
        for (size_t i = 0; i < top.size() && i < 4; ++i)
            if (!top[i].empty() && top[i].find('\0') == std::string::npos)
                zp::reg::DeleteTree(HKEY_CURRENT_USER, top[i].c_str());
        // Walk adds to seen, so without the reset the second walk would start from the first one's
        // count and could stop at once.
        seen = 0;
        Walk(HKEY_CURRENT_USER, 0, seen);
    }
    if (choice & 0x1000) zp::reg::DeleteTree(HKEY_CURRENT_USER, path);
}

}  // namespace zpfuzz
