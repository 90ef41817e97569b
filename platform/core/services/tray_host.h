// Where the program's tray icon is shown: the shell's tray.
#ifndef ZEPHINE32_PLATFORM_CORE_SERVICES_TRAY_HOST_H
#define ZEPHINE32_PLATFORM_CORE_SERVICES_TRAY_HOST_H

#include "platform/win32.h"

namespace zp {

class TrayHost {
  public:
    virtual ~TrayHost() = default;
    // NIM_ADD, NIM_MODIFY or NIM_DELETE with the record as the program
    // passed it. False on failure. Clicks come back as the record's
    // callback message, posted to its window, as the shell sends them.
    virtual bool Tray(DWORD message, const NOTIFYICONDATAA& data) = 0;
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_SERVICES_TRAY_HOST_H
