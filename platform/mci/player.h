// What the MCI device needs from a sound output: the seam between the
// command-string interpreter (platform/mci) and the backends.
#ifndef ZEPHINE32_PLATFORM_MCI_PLAYER_H
#define ZEPHINE32_PLATFORM_MCI_PLAYER_H

#include <memory>
#include <string>
#include <vector>

namespace zp::mci {

// A wave file decoded at open: interleaved samples scaled to [-1, 1].
struct Sound {
    std::string path;  // as given in the open command
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
};

class Player {
  public:
    virtual ~Player() = default;
    // Starts the sound from its beginning, replacing whatever plays now.
    // Returns at once; false when there is no usable output.
    virtual bool Play(std::shared_ptr<const Sound> sound) = 0;
    // Stops what plays now, if anything; never blocks on the device.
    virtual void Stop() = 0;
};

}  // namespace zp::mci

#endif  // ZEPHINE32_PLATFORM_MCI_PLAYER_H
