// Sound output on the default ALSA device, for the X11 backend.
#ifndef ZEPHINE32_PLATFORM_MCI_ALSA_PLAYER_H
#define ZEPHINE32_PLATFORM_MCI_ALSA_PLAYER_H

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/mci/player.h"

namespace zp::mci {

// Plays on a worker thread of its own, started at the first Play. The PCM
// device is open only while a sound plays: it is opened when a sound starts
// and closed when the sound ends or is stopped with nothing queued after it,
// so an idle program holds no sound device. ALSA's own error messages are
// silenced: a missing sound device is not the user's concern.
class AlsaPlayer final : public Player {
  public:
    // `device` is an ALSA PCM name; "default" follows the user's ALSA setup.
    explicit AlsaPlayer(std::string device = "default");
    // Stops and joins the worker. The worker only ever waits on the device
    // in slices of a few tens of milliseconds, so this returns promptly
    // unless the device's own driver hangs inside a write.
    ~AlsaPlayer() override;
    AlsaPlayer(const AlsaPlayer&) = delete;
    AlsaPlayer& operator=(const AlsaPlayer&) = delete;

    // Hands the sound to the worker, which stops what plays and starts this
    // from its first sample; never touches the device itself, so it returns
    // in microseconds. Returns false for a null sound, or when the worker's
    // latest attempt to open the device failed; the sound is tried all the
    // same, so output that comes back (a headset plugged in) plays again.
    // An empty sound (no frames) plays nothing and opens nothing.
    bool Play(std::shared_ptr<const Sound> sound) override;
    // Asks the worker to stop at once; returns without waiting for it.
    void Stop() override;

    // Whether a sound is queued or playing, i.e. the worker may hold the device.
    bool Busy() const;
    // Waits until not Busy(), at most `timeout`; returns !Busy().
    bool WaitIdle(std::chrono::milliseconds timeout) const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace zp::mci

#endif  // ZEPHINE32_PLATFORM_MCI_ALSA_PLAYER_H
