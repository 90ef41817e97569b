// .reg files: the import parser of zephine32-reg over any bytes.
//
// Oracles: a refused file yields no steps and an error on a real line; an
// accepted one yields steps whose key paths and value names can pass through
// the C-string Reg* calls the import makes; and what the steps build,
// written out by the exporter and read back, builds the same keys and values.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/registry/names.h"
#include "tools/reg/regfile.h"

namespace {

struct ModelValue {
    std::string name;
    DWORD type;
    std::string data;
    bool gone = false;  // deleted; a later set appends it anew
};

struct ModelKey {
    std::string path;                // as first created
    uint64_t order;                  // when it was created: the order an export writes keys in
    std::vector<ModelValue> values;  // in the order first set
    std::unordered_map<std::string, size_t> valueIndex;  // folded name to values[]
};

// The keys an import would leave below HKEY_CURRENT_USER. Keyed by the
// folded parts joined with NULs, which no key name holds: a key's subtree is
// then the run of keys that follow it and begin with it and a NUL. Every
// step costs the length of its path (times at most the 512 levels a key may
// have), so a file of any size replays in time proportional to it.
struct Model {
    std::map<std::string, ModelKey> keys{{"", ModelKey{"", 0, {}, {}}}};
    uint64_t created = 1;

    static std::string Folded(const std::string& path) {
        std::vector<std::string> parts;
        zp::names::SplitPath(path, parts);
        std::string folded;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i) folded += '\0';
            folded += zp::names::Fold(parts[i]);
        }
        return folded;
    }
    void Create(const std::string& path) {
        if (keys.count(Folded(path))) return;
        std::vector<std::string> raw;
        zp::names::SplitPath(path, raw);
        std::string sofar, folded;
        for (size_t i = 0; i < raw.size(); ++i) {
            sofar += (i ? "\\" : "") + raw[i];
            if (i) folded += '\0';
            folded += zp::names::Fold(raw[i]);
            if (!keys.count(folded)) keys.emplace(folded, ModelKey{sofar, created++, {}, {}});
        }
    }
    void Delete(const std::string& path) {
        std::string folded = Folded(path);
        if (folded.empty()) return;
        keys.erase(folded);
        std::string below = folded + '\0';
        auto it = keys.lower_bound(below);
        auto end = it;
        while (end != keys.end() && end->first.compare(0, below.size(), below) == 0) ++end;
        keys.erase(it, end);
    }
    void Apply(const zpreg::RegOp& op) {
        switch (op.kind) {
            case zpreg::RegOp::CreateKey:
                Create(op.key);
                return;
            case zpreg::RegOp::DeleteKey:
                Delete(op.key);
                return;
            case zpreg::RegOp::SetValue:
            case zpreg::RegOp::DeleteValue:
                break;
        }
        auto found = keys.find(Folded(op.key));
        if (found == keys.end())
            zpfuzz::Violation("a value step for a key that is not there", op.key);
        ModelKey& k = found->second;
        std::string name = zp::names::Fold(op.name);
        auto at = k.valueIndex.find(name);
        if (op.kind == zpreg::RegOp::DeleteValue) {
            if (at == k.valueIndex.end()) return;
            k.values[at->second].gone = true;
            k.valueIndex.erase(at);
            return;
        }
        if (at != k.valueIndex.end()) {
            k.values[at->second].type = op.type;
            k.values[at->second].data = op.data;
            return;
        }
        k.valueIndex.emplace(name, k.values.size());
        k.values.push_back(ModelValue{op.name, op.type, op.data});
    }
    // The keys in the order they were created, each with its live values.
    std::vector<zpreg::ExportKey> InOrder() const {
        std::vector<const ModelKey*> sorted;
        for (const auto& [folded, k] : keys) sorted.push_back(&k);
        std::sort(sorted.begin(), sorted.end(),
                  [](const ModelKey* a, const ModelKey* b) { return a->order < b->order; });
        std::vector<zpreg::ExportKey> out;
        for (const ModelKey* k : sorted) {
            zpreg::ExportKey e;
            e.path = k->path;
            for (const ModelValue& v : k->values)
                if (!v.gone) e.values.push_back(zp::reg::Value{v.name, v.type, v.data});
            out.push_back(std::move(e));
        }
        return out;
    }
};

bool Same(const std::vector<zpreg::ExportKey>& a, const std::vector<zpreg::ExportKey>& b,
          std::string& why) {
    if (a.size() != b.size()) {
        why = "key count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const zpreg::ExportKey &x = a[i], &y = b[i];
        if (x.path != y.path) {
            why = "key [" + x.path + "] vs [" + y.path + "]";
            return false;
        }
        if (x.values.size() != y.values.size()) {
            why = "value count in [" + x.path + "]";
            return false;
        }
        for (size_t j = 0; j < x.values.size(); ++j) {
            const zp::reg::Value &v = x.values[j], &w = y.values[j];
            if (v.name != w.name || v.type != w.type || v.data != w.data) {
                why = "value \"" + v.name + "\" in [" + x.path + "]";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    std::vector<zpreg::RegOp> ops;
    zpreg::ParseError error;
    if (!zpreg::ParseRegFile(file, ops, error)) {
        if (!ops.empty()) zpfuzz::Violation("a refused file left steps behind");
        if (error.line < 1 || error.message.empty()) zpfuzz::Violation("an error without a line");
        return 0;
    }
    Model first;
    for (const zpreg::RegOp& op : ops) {
        // The import hands these to RegCreateKeyExA and RegSetValueExA as C
        // strings: a NUL would silently store under a shorter name.
        if (op.key.find('\0') != std::string::npos || op.name.find('\0') != std::string::npos)
            zpfuzz::Violation("a step names a key or value with a NUL in it");
        first.Apply(op);
    }

    std::vector<zpreg::ExportKey> keys = first.InOrder();
    std::string exported, why;
    if (!zpreg::FormatRegFile(keys, exported, why)) return 0;  // a line break in a name
    std::vector<zpreg::RegOp> again;
    if (!zpreg::ParseRegFile(exported, again, error))
        zpfuzz::Violation("the exported file is refused",
                          std::to_string(error.line) + ": " + error.message);
    Model second;
    for (const zpreg::RegOp& op : again) second.Apply(op);
    if (!Same(keys, second.InOrder(), why))
        zpfuzz::Violation("export and import changed the store", why);
    return 0;
}
