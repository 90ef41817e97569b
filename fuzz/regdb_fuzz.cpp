// The registry database file itself, damaged: any bytes as registry.db.
// Seeds are real stores; the mutations tear pages, headers and records.
//
// Input: a choice word for the writes, then the file. Oracle beyond no
// crash: a file the store refuses from the start (not a database, or not
// one of ours), or finds damaged on opening it, is left exactly as it was.
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/registry_exercise.h"
#include "platform/registry/registry.h"
#include "platform/win32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zpfuzz::Reader in(data, size);
    zpfuzz::ClearConfig();
    uint32_t choice = in.U32();
    std::string file = in.Rest();
    std::string path = zp::reg::DatabasePath();
    zpfuzz::WriteFile(path, file);

    HKEY k = nullptr;
    LSTATUS first = RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &k);
    if (first == ERROR_SUCCESS) RegCloseKey(k);
    bool damaged = zp::reg::WritesRefused() == ERROR_BADDB;
    zpfuzz::ExerciseRegistry(choice);
    zp::reg::CloseStore();
    if (first == ERROR_BADDB && zpfuzz::ReadFile(path) != file)
        zpfuzz::Violation("a database the store refused was changed");
    if (damaged && zpfuzz::ReadFile(path) != file)
        zpfuzz::Violation("a database found damaged was written into");
    return 0;
}
