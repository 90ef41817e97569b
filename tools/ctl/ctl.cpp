// zephine32-ctl identify|state|pause|resume
//
// Finds the running program by its main window's class and talks to it with
// the control messages, on our own platform over the X11 backend, as any
// other program on the desktop would. Exit code 0 with the answer on
// standard output; 1 when no program answers; 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/control.h"
#include "platform/core/core.h"
#include "platform/win32.h"
#include "platform/x11/x11_backend.h"

namespace {

int Usage() {
    std::fputs("usage: zephine32-ctl identify|state|pause|resume\n", stderr);
    return 2;
}

int NoAnswer() {
    std::fputs("zephine32-ctl: no running Zephine32 answers on this display.\n", stderr);
    return 1;
}

const char* StateName(LRESULT state) {
    return state ? "active" : "paused";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Usage();
    std::string verb = argv[1];
    if (verb != "identify" && verb != "state" && verb != "pause" && verb != "resume")
        return Usage();

    std::string error;
    auto backend = zp::x11::X11Backend::Open(nullptr, "zephine32-ctl", &error);
    if (!backend) {
        std::fprintf(stderr, "zephine32-ctl: %s.\n", error.c_str());
        return 1;
    }
    zp::Core::Get().Reset(backend.get());
    backend->Publish();

    HWND main = FindWindowA(ZEPHINE_CLASS, nullptr);
    // Only our program answers CM_IDENTIFY this way; any other window with
    // the same class, or none, does not count as the program.
    if (main == nullptr || SendMessageA(main, CM_IDENTIFY, 0, 0) != CM_IDENT_REPLY) {
        zp::Core::Get().Reset(nullptr);
        return NoAnswer();
    }
    int code = 0;
    if (verb == "identify") {
        std::printf("Zephine32 is running (identity 0x%X)\n", unsigned(CM_IDENT_REPLY));
    } else {
        if (verb == "pause" || verb == "resume")
            SendMessageA(main, CM_SETSTATE, verb == "resume" ? 1 : 0, CM_SETSTATE_GUARD);
        // Read back, so the answer is the state the program is in now.
        if (SendMessageA(main, CM_IDENTIFY, 0, 0) != CM_IDENT_REPLY) {
            code = NoAnswer();
        } else {
            std::printf("%s\n", StateName(SendMessageA(main, CM_GETSTATE, 0, 0)));
        }
    }
    zp::Core::Get().Reset(nullptr);
    return code;
}
