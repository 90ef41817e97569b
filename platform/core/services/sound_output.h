// Sound: the beep, and the player behind the MCI device.
#ifndef ZEPHINE32_PLATFORM_CORE_SERVICES_SOUND_OUTPUT_H
#define ZEPHINE32_PLATFORM_CORE_SERVICES_SOUND_OUTPUT_H

#include <string_view>

#include "platform/win32.h"

namespace zp {

namespace mci {
class Player;
}

class SoundOutput {
  public:
    virtual ~SoundOutput() = default;
    virtual void Beep(UINT type) = 0;
    // Every MCI command string with its result, for the record.
    virtual void NoteMci(std::string_view command, MCIERROR result) {
        (void)command;
        (void)result;
    }
    virtual mci::Player& SoundPlayer() = 0;
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_SERVICES_SOUND_OUTPUT_H
