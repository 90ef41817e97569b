#include "platform/x11/tray_host.h"

#include <utility>

#include "platform/x11/bus/session_bus.h"
#include "platform/x11/bus/status_item.h"
#include "platform/x11/ui/presenter.h"

namespace zp::x11 {

X11TrayHost::X11TrayHost(ui::Presenter& embedded, std::function<void(bool)> onStatusHost)
    : embedded_(embedded), onStatusHost_(std::move(onStatusHost)) {}

X11TrayHost::~X11TrayHost() = default;

void X11TrayHost::UseBus(bus::SessionBus& bus) {
    if (item_) return;
    item_ = std::make_unique<bus::StatusItem>(bus, [this](bool on) { StatusHost(on); });
    bus.onClosed = [this] { StatusHost(false); };
    StatusHost(item_->watcherPresent());
}

bool X11TrayHost::Tray(DWORD message, const NOTIFYICONDATAA& data) {
    // Both keep the record: either may have to show it when the other's
    // host goes.
    if (item_) item_->Apply(message, data);
    return embedded_.Tray(message, data);
}

void X11TrayHost::StatusHost(bool present) {
    // While a host shows the item the embedded icon stands by, so that a
    // panel with both kinds of tray shows one icon.
    embedded_.TrayStandBy(present);
    if (onStatusHost_) onStatusHost_(present);
}

}  // namespace zp::x11
