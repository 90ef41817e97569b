// The seam between the platform core and the outside world, one interface
// per service (platform/core/services/): the clock and the wait, input, the
// window system, the tray host, text and sound. The core owns every window
// record, the message queue, timers, the dialog manager and GDI, and
// reaches the outside only through these.
//
// Two backends implement them all: sim/ (everything in memory, under test
// control) and x11/ (an X server with an EWMH window manager, and the
// session bus for the tray and notices).
#ifndef ZEPHINE32_PLATFORM_CORE_BACKEND_H
#define ZEPHINE32_PLATFORM_CORE_BACKEND_H

#include "platform/core/services/clock.h"
#include "platform/core/services/input_source.h"
#include "platform/core/services/sound_output.h"
#include "platform/core/services/text_service.h"
#include "platform/core/services/tray_host.h"
#include "platform/core/services/window_system.h"

namespace zp {

class Backend : public Clock,
                public InputSource,
                public WindowSystem,
                public TrayHost,
                public TextService,
                public SoundOutput {};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_BACKEND_H
