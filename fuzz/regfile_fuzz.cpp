// .reg files: the import parser of zephine32-reg over any bytes.
//
// Oracles: a refused file yields no steps and an error on a real line; an
// accepted one yields steps whose key paths and value names can pass through
// the C-string Reg* calls the import makes; and what the steps build,
// written out by the exporter and read back, builds the same keys and values.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/registry/names.h"
#include "tools/reg/regfile.h"

namespace {

struct ModelValue {
    std::string name;
    DWORD type;
    std::string data;
};

struct ModelKey {
    std::string path;                // as first created
    std::vector<std::string> parts;  // folded
    std::vector<ModelValue> values;  // in the order first set
};

// The keys an import would leave below HKEY_CURRENT_USER, the root first.
struct Model {
    std::vector<ModelKey> keys{ModelKey{}};

    static std::vector<std::string> Parts(const std::string& path) {
        std::vector<std::string> parts;
        zp::names::SplitPath(path, parts);
        for (std::string& p : parts) p = zp::names::Fold(p);
        return parts;
    }
    ModelKey* Find(const std::vector<std::string>& parts) {
        for (ModelKey& k : keys)
            if (k.parts == parts) return &k;
        return nullptr;
    }
    void Create(const std::string& path) {
        std::vector<std::string> raw;
        zp::names::SplitPath(path, raw);
        std::string sofar;
        std::vector<std::string> folded;
        for (const std::string& part : raw) {
            sofar += (sofar.empty() ? "" : "\\") + part;
            folded.push_back(zp::names::Fold(part));
            if (!Find(folded)) keys.push_back(ModelKey{sofar, folded, {}});
        }
    }
    void Delete(const std::string& path) {
        std::vector<std::string> parts = Parts(path);
        std::erase_if(keys, [&](const ModelKey& k) {
            return k.parts.size() >= parts.size() && !parts.empty() &&
                   std::equal(parts.begin(), parts.end(), k.parts.begin());
        });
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
        ModelKey* k = Find(Parts(op.key));
        if (!k) zpfuzz::Violation("a value step for a key that is not there", op.key);
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (!zp::names::SameName(it->name, op.name)) continue;
            if (op.kind == zpreg::RegOp::DeleteValue) {
                k->values.erase(it);
            } else {
                it->type = op.type;
                it->data = op.data;
            }
            return;
        }
        if (op.kind == zpreg::RegOp::SetValue) k->values.push_back(ModelValue{op.name, op.type, op.data});
    }
};

bool Same(const Model& a, const Model& b, std::string& why) {
    if (a.keys.size() != b.keys.size()) {
        why = "key count " + std::to_string(a.keys.size()) + " vs " + std::to_string(b.keys.size());
        return false;
    }
    for (size_t i = 0; i < a.keys.size(); ++i) {
        const ModelKey &x = a.keys[i], &y = b.keys[i];
        if (x.path != y.path) {
            why = "key [" + x.path + "] vs [" + y.path + "]";
            return false;
        }
        if (x.values.size() != y.values.size()) {
            why = "value count in [" + x.path + "]";
            return false;
        }
        for (size_t j = 0; j < x.values.size(); ++j) {
            const ModelValue &v = x.values[j], &w = y.values[j];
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

    std::vector<zpreg::ExportKey> keys;
    for (const ModelKey& k : first.keys) {
        zpreg::ExportKey e;
        e.path = k.path;
        for (const ModelValue& v : k.values) e.values.push_back(zp::reg::Value{v.name, v.type, v.data});
        keys.push_back(std::move(e));
    }
    std::string exported, why;
    if (!zpreg::FormatRegFile(keys, exported, why)) return 0;  // a line break in a name
    std::vector<zpreg::RegOp> again;
    if (!zpreg::ParseRegFile(exported, again, error))
        zpfuzz::Violation("the exported file is refused", std::to_string(error.line) + ": " + error.message);
    Model second;
    for (const zpreg::RegOp& op : again) second.Apply(op);
    if (!Same(first, second, why)) zpfuzz::Violation("export and import changed the store", why);
    return 0;
}
