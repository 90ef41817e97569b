// The tray host on X11: the program's icon as a status item while a host of
// them is on the session bus, docked in the XEmbed system tray otherwise
// (and always, without a bus). Either kind counts as the taskbar's tray.
#ifndef ZEPHINE32_PLATFORM_X11_TRAY_HOST_H
#define ZEPHINE32_PLATFORM_X11_TRAY_HOST_H

#include <functional>
#include <memory>

#include "platform/core/services/tray_host.h"

namespace zp::x11 {

namespace bus {
class SessionBus;
class StatusItem;
}  // namespace bus
namespace ui {
class Presenter;
}

class X11TrayHost final : public TrayHost {
  public:
    // `embedded` docks the icon over XEmbed and outlives the host;
    // `onStatusHost` is told whenever a host of status items comes or goes.
    X11TrayHost(ui::Presenter& embedded, std::function<void(bool present)> onStatusHost);
    ~X11TrayHost() override;
    X11TrayHost(const X11TrayHost&) = delete;
    X11TrayHost& operator=(const X11TrayHost&) = delete;

    // Offers the icon on `bus` from now on (which outlives the host), and
    // falls back to the embedded icon for good when the bus closes.
    void UseBus(bus::SessionBus& bus);
    bool Tray(DWORD message, const NOTIFYICONDATAA& data) override;

  private:
    void StatusHost(bool present);
    ui::Presenter& embedded_;
    std::function<void(bool)> onStatusHost_;
    std::unique_ptr<bus::StatusItem> item_;
};

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_TRAY_HOST_H
