// LoadCfg over whatever the store and the legacy INI file hold: values of
// any type and size under the current and the old keys, and any INI text.
//
// Input: a flags byte (taskbar present, INI file present), up to 48 stored
// values (which key, which name, type, bytes), then the INI file.
// Oracles: every setting is within the range its readers rely on, every text
// ends within its buffer, the list's lengths and count agree with its texts;
// and the move from the old location loses nothing: once the old key is gone,
// every value it held that the move carries is at the new location, exactly.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "fuzz/fuzz_support.h"
#include "platform/registry/names.h"
#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "settings/cfg.h"
#include "settings/settings.h"

namespace {

const char* const kKeys[] = {
    "Software\\Zephine32\\CFG",
    "Software\\Zephine32\\Appr",
    "Software\\Velmora\\Zephine32\\CFG",
    "Software\\Velmora\\Zephine32\\Appr",
};

// Carried by the move, with the most bytes it carries of each.
const std::map<std::string, size_t> kCarriedCfg = {
    {"timer", 4},         {"EsSize", 4},        {"chientime", 4},   {"IconMode", 4},
    {"MDIIconMode", 4},   {"StopMode", 4},      {"MouseRunPos", 4}, {"waveflag", 256},
    {"beep", 256},        {"MDIActivate", 256}, {"MouseRun", 256},  {"chienflag", 256},
    {"taskbarflag", 256}, {"TaskM", 256},       {"wave", 256},
};

const char* const kOtherNames[] = {"startbuttonflag", "programmenuflag", "TIMER", "Wave", ""};

std::string PickName(zpfuzz::Reader& in, int key) {
    uint8_t c = in.Byte();
    if (key % 2 == 1) {
        // The list's names are "appra" to "appry".
        if (c < 200) return std::string("appr") + char('a' + c % 26);
    } else if (c < 200) {
        auto it = kCarriedCfg.begin();
        std::advance(it, c % kCarriedCfg.size());
        return it->first;
    }
    if (c < 230) return kOtherNames[c % 5];
    return in.Bytes(12);
}

DWORD PickType(zpfuzz::Reader& in) {
    switch (in.Byte() % 5) {
        case 0:
        case 1:
            return REG_SZ;
        case 2:
            return REG_DWORD;
        case 3:
            return REG_BINARY;
        default:
            return in.U32();
    }
}

using Values = std::map<std::string, zp::reg::Value>;

// The values of a key; false when the key is not there.
bool ReadKey(const char* path, Values& out) {
    out.clear();
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    std::vector<zp::reg::Value> values;
    zp::reg::ListValues(k, values);
    RegCloseKey(k);
    // By folded name: the store matches names without regard to ASCII case,
    // and the move writes into a value of the same name in any case.
    for (zp::reg::Value& v : values) out[zp::names::Fold(v.name)] = v;
    return true;
}

void CheckText(const char* buf, size_t size, const char* what) {
    if (!std::memchr(buf, '\0', size)) zpfuzz::Violation("a text runs past its buffer", what);
}

void CheckFlag(LONG v, const char* what) {
    if (v != 0 && v != 1) zpfuzz::Violation("a flag is neither 0 nor 1", what);
}

void CheckMoved(const Values& before, const char* oldPath, const char* newPath,
                const std::map<std::string, size_t>& carried) {
    Values now;
    if (ReadKey(oldPath, now)) return;  // still there: nothing was given up
    Values moved;
    ReadKey(newPath, moved);
    for (const auto& [name, room] : carried) {
        auto was = before.find(zp::names::Fold(name));
        if (was == before.end()) continue;
        const zp::reg::Value& v = was->second;
        if (v.data.size() > room) continue;  // too large to carry, by design
        auto it = moved.find(zp::names::Fold(name));
        if (it == moved.end() || it->second.type != v.type || it->second.data != v.data)
            zpfuzz::Violation("the old key was deleted before this value arrived", name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zpfuzz::Reader in(data, size);
    zpfuzz::ClearConfig();
    uint8_t flags = in.Byte();
    int count = in.Byte() % 49;
    // One commit for the whole setup, not one per value.
    zp::reg::Transaction setup;
    for (int i = 0; i < count && !in.Empty(); ++i) {
        int key = int(in.Below(4));
        std::string name = PickName(in, key);
        DWORD type = PickType(in);
        std::string bytes = in.Bytes(300);
        HKEY k = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKeys[key], 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
            zpfuzz::Violation("cannot set up the store");
        RegSetValueExA(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       DWORD(bytes.size()));
        RegCloseKey(k);
    }
    if (setup.Commit() != ERROR_SUCCESS) zpfuzz::Violation("cannot set up the store");
    if (flags & 2) zpfuzz::WriteFile(zpfuzz::ConfigDir() + "/zephine.ini", in.Rest());

    Values oldCfg, oldAppr;
    bool hadOldCfg = ReadKey(kKeys[0], oldCfg);
    ReadKey(kKeys[1], oldAppr);

    // As at process start.
    std::memset(&cfg, 0, sizeof cfg);
    std::memset(&apprList, 0, sizeof apprList);
    trayPresent = flags & 1;
    LoadCfg();

    if (cfg.timer < 100) zpfuzz::Violation("timer below 100");
    if (cfg.EsSize < 0) zpfuzz::Violation("EsSize below 0");
    if (cfg.chientime < 0) zpfuzz::Violation("chientime below 0");
    CheckFlag(cfg.waveflag, "waveflag");
    CheckFlag(cfg.beep, "beep");
    CheckFlag(cfg.MDIActivate, "MDIActivate");
    CheckFlag(cfg.MouseRun, "MouseRun");
    CheckFlag(cfg.chienflag, "chienflag");
    CheckFlag(cfg.taskbarflag, "taskbarflag");
    CheckFlag(cfg.startbuttonflag, "startbuttonflag");
    CheckFlag(cfg.programmenuflag, "programmenuflag");
    CheckText(cfg.wave, sizeof cfg.wave, "wave");
    CheckText(cfg.TaskM, sizeof cfg.TaskM, "TaskM");
    if (apprList.count < 0 || apprList.count > APPR_SLOTS) zpfuzz::Violation("list count");
    LONG used = 0;
    for (const ApprEntry& e : apprList.slots) {
        CheckText(e.text, sizeof e.text, "list entry");
        if (e.len != LONG(std::strlen(e.text))) zpfuzz::Violation("list entry length");
        used += e.len > 0;
    }
    if (used != apprList.count) zpfuzz::Violation("list count against its entries");

    if (hadOldCfg) {
        std::map<std::string, size_t> list;
        for (char c = 'a'; c <= 'y'; ++c) list[std::string("appr") + c] = 256;
        CheckMoved(oldCfg, kKeys[0], kKeys[2], kCarriedCfg);
        CheckMoved(oldAppr, kKeys[1], kKeys[3], list);
    }
    return 0;
}
