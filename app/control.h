// The messages another program may send to Zephine32's main window (class
// "Zephine"), with the two protocol constants a controller must hold.
// This header depends on nothing but the message numbers, so a controlling
// program can include it as it stands.
#ifndef ZEPHINE32_APP_CONTROL_H
#define ZEPHINE32_APP_CONTROL_H

#define CM_IDENTIFY (0x0400 + 0)  // reply: CM_IDENT_REPLY
#define CM_GETSTATE (0x0400 + 1)  // reply: 1 active, 0 paused
#define CM_SETSTATE (0x0400 + 2)  // wParam non-zero activates; lParam must be CM_SETSTATE_GUARD
#define CM_TRAYICON (0x0400 + 3)  // the tray icon's callback message
// lParam must be CM_SETSTATE_GUARD for these two; reply 1 when done, 0 when
// refused (the guard, or CtlCommands off in the settings).
#define CM_QUIT (0x0400 + 4)    // closes the program as its Close does
#define CM_RELOAD (0x0400 + 5)  // reads the settings again

#define CM_IDENT_REPLY 0x5A32          // "Z2": answers CM_IDENTIFY
#define CM_SETSTATE_GUARD 0x5A455048L  // "ZEPH": required in CM_SETSTATE's lParam

#define ZEPHINE_CLASS "Zephine"

#endif  // ZEPHINE32_APP_CONTROL_H
