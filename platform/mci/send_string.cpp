// mciSendStringA: the one device of the process, speaking through whatever
// backend the core has now.
#include "platform/core/core.h"
#include "platform/mci/device.h"

namespace zp::mci {
namespace {

// The backend can be replaced (a new simulated desktop per test), so the
// device's player looks it up at each call instead of holding one.
class BackendPlayer final : public Player {
  public:
    bool Play(std::shared_ptr<const Sound> sound) override {
        Core& core = Core::Get();
        return core.HasBackend() && core.soundOutput().SoundPlayer().Play(std::move(sound));
    }
    void Stop() override {
        Core& core = Core::Get();
        if (core.HasBackend()) core.soundOutput().SoundPlayer().Stop();
    }
};

void NoteToBackend(std::string_view command, MCIERROR result) {
    Core& core = Core::Get();
    if (core.HasBackend()) core.soundOutput().NoteMci(command, result);
}

}  // namespace

Device& SystemDevice() {
    static BackendPlayer player;
    static Device device(player, NoteToBackend);
    return device;
}

void ResetSystemDevice() {
    SystemDevice().CloseAll(false);
}

}  // namespace zp::mci

MCIERROR WINAPI mciSendStringA(LPCSTR lpstrCommand, LPSTR lpstrReturnString, UINT uReturnLength,
                               HWND hwndCallback) {
    // The callback window only matters with "notify", which no command here takes.
    (void)hwndCallback;
    return zp::mci::SystemDevice().Send(lpstrCommand, lpstrReturnString, uReturnLength);
}
