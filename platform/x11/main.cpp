// The zephine32 executable: the program over the real desktop.
#include <cstdio>
#include <string>

#include "app/control.h"
#include "platform/core/core.h"
#include "platform/win32.h"
#include "platform/x11/x11_backend.h"

int main() {
    std::string error;
    auto backend = zp::x11::X11Backend::Open(nullptr, "zephine32", &error);
    if (!backend) {
        std::fprintf(stderr, "zephine32: %s. It needs an X desktop to run on.\n", error.c_str());
        return 1;
    }
    // What other programs may send: the control messages, and the restore
    // and minimise requests; nothing that drives the program from inside.
    backend->AcceptFromPeers({
        {WM_NULL, 0, 0},
        {CM_IDENTIFY, 0, 0},
        {CM_GETSTATE, 0, 0},
        {CM_SETSTATE, 0, 0},
        {WM_SYSCOMMAND, 0xFFF0, SC_RESTORE},
        {WM_SYSCOMMAND, 0xFFF0, SC_MINIMIZE},
    });
    zp::Core::Get().Reset(backend.get());
    // Started with the session, the program may come up a moment before the
    // panel that holds the tray; it decides on tray mode only once.
    backend->AwaitTaskbar(3000);
    backend->Publish();
    int result = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    zp::Core::Get().Reset(nullptr);
    return result;
}
