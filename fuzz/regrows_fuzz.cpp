// A registry database that SQLite reads without complaint but whose rows no
// store of ours would have written: ids and parents that point anywhere
// (the root's own id included), folded names that do not match the names,
// duplicate names, columns of the wrong SQLite type, any value type and size.
//
// Input: a choice word for the writes, then rows: a kind byte (key or value)
// and its columns. The rows go straight into the store's tables; then the
// program's and the tool's calls run over them.
#include <sqlite3.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/registry_exercise.h"
#include "platform/registry/registry.h"
#include "platform/win32.h"

namespace {

// A column value of the type the input picks: mostly what the store writes,
// sometimes what only damage would leave.
void BindAny(sqlite3_stmt* s, int col, zpfuzz::Reader& in, bool number) {
    uint8_t how = in.Byte();
    if (number) {
        switch (how % 8) {
            case 0:
                sqlite3_bind_int64(s, col, 0);
                return;
            case 1:
                sqlite3_bind_int64(s, col, int64_t(int32_t(in.U32())));
                return;
            case 2:
                sqlite3_bind_text(s, col, "7", -1, SQLITE_TRANSIENT);
                return;
            case 3:
                sqlite3_bind_double(s, col, 1.5);
                return;
            case 4:
                sqlite3_bind_int64(s, col, int64_t(in.U32()) << 32 | in.U32());
                return;
            default:
                sqlite3_bind_int64(s, col, how % 8 - 4);
                return;
        }
    }
    std::string bytes = in.Bytes(300);
    switch (how % 6) {
        case 0:
            sqlite3_bind_text(s, col, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
            return;
        case 1:
            sqlite3_bind_int64(s, col, int64_t(bytes.size()));
            return;
        default:
            sqlite3_bind_blob(s, col, bytes.empty() ? "" : bytes.data(), int(bytes.size()),
                              SQLITE_TRANSIENT);
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zpfuzz::Reader in(data, size);
    zpfuzz::ClearConfig();
    uint32_t choice = in.U32();

    // Let the store make its own empty database, then empty its tables.
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        zpfuzz::Violation("cannot make the store");
    RegCloseKey(k);
    zp::reg::CloseStore();

    sqlite3* db = nullptr;
    std::string path = zp::reg::DatabasePath();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        zpfuzz::Violation("cannot open the store's database");
    sqlite3_exec(db, "BEGIN; DELETE FROM keys; DELETE FROM vals;", nullptr, nullptr, nullptr);
    sqlite3_stmt* key = nullptr;
    sqlite3_stmt* val = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(?1,?2,?3,?4)",
                       -1, &key, nullptr);
    sqlite3_prepare_v2(
        db, "INSERT OR IGNORE INTO vals(key, name, fold, type, data) VALUES(?1,?2,?3,?4,?5)", -1,
        &val, nullptr);
    for (int rows = 0; rows < 40 && !in.Empty(); ++rows) {
        if (in.Bool()) {
            BindAny(key, 1, in, true);
            BindAny(key, 2, in, true);
            std::string name = in.Bytes(20);
            sqlite3_bind_blob(key, 3, name.empty() ? "" : name.data(), int(name.size()),
                              SQLITE_TRANSIENT);
            // Usually the fold the store would write (ASCII lowered), else anything.
            if (in.Byte() < 200) {
                for (char& c : name)
                    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
                sqlite3_bind_blob(key, 4, name.empty() ? "" : name.data(), int(name.size()),
                                  SQLITE_TRANSIENT);
            } else {
                BindAny(key, 4, in, false);
            }
            sqlite3_step(key);
            sqlite3_reset(key);
        } else {
            BindAny(val, 1, in, true);
            std::string name = in.Bytes(20);
            sqlite3_bind_blob(val, 2, name.empty() ? "" : name.data(), int(name.size()),
                              SQLITE_TRANSIENT);
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            sqlite3_bind_blob(val, 3, name.empty() ? "" : name.data(), int(name.size()),
                              SQLITE_TRANSIENT);
            BindAny(val, 4, in, true);
            BindAny(val, 5, in, false);
            sqlite3_step(val);
            sqlite3_reset(val);
        }
    }
    sqlite3_finalize(key);
    sqlite3_finalize(val);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    zpfuzz::ExerciseRegistry(choice);
    return 0;
}
