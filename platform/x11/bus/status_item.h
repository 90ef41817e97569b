// The program's tray icon as a StatusNotifierItem: the icon panels show
// when they host items over the session bus rather than embed windows.
// It is offered whenever a StatusNotifierWatcher is on the bus, and follows
// a watcher that comes, goes or is replaced; what the host asks (Activate,
// ContextMenu, SecondaryActivate) reaches the program as the tray callback
// of the same clicks on an embedded icon.
#ifndef ZEPHINE32_PLATFORM_X11_BUS_STATUS_ITEM_H
#define ZEPHINE32_PLATFORM_X11_BUS_STATUS_ITEM_H

#include <functional>
#include <memory>

#include "platform/win32.h"

namespace zp::x11::bus {

class SessionBus;

class StatusItem {
  public:
    // Watches for the watcher on `bus` (asking once whether one is there);
    // `onWatcher` is told whenever that changes.
    StatusItem(SessionBus& bus, std::function<void(bool present)> onWatcher);
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    bool watcherPresent() const;
    // The core's record after NIM_ADD, NIM_MODIFY or NIM_DELETE. The item is
    // registered while there is a record and a watcher; a change of icon or
    // tip is signalled to the hosts.
    void Apply(DWORD message, const NOTIFYICONDATAA& data);
    // The bus name the item is registered under (empty before it has one).
    const char* serviceName() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zp::x11::bus

#endif  // ZEPHINE32_PLATFORM_X11_BUS_STATUS_ITEM_H
