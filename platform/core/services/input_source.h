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
    // Whether the program wants to hear of the user's pointer moves as they
    // happen (a low-level mouse hook is installed): while it does, the
    // backend passes each move it hears of to input::PointerMoved without
    // holding it back, waking Wait for it. Off at start.
    virtual void WatchPointer(bool on) { (void)on; }
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_SERVICES_INPUT_SOURCE_H
