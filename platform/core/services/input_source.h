// The pointer and the keys as the desktop has them.
#ifndef ZEPHINE32_PLATFORM_CORE_SERVICES_INPUT_SOURCE_H
#define ZEPHINE32_PLATFORM_CORE_SERVICES_INPUT_SOURCE_H

#include "platform/win32.h"

namespace zp {

class InputSource {
  public:
    virtual ~InputSource() = default;
    virtual POINT CursorPos() = 0;
    // False when the pointer cannot be moved.
    virtual bool SetCursorPos(int x, int y) = 0;
    // async false is the state as of the last message taken from the queue,
    // async true the state now; SHORT as GetKeyState returns.
    virtual SHORT KeyState(int vk, bool async) = 0;
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_SERVICES_INPUT_SOURCE_H
