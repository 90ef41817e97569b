// The program's tray icon in the desktop's system tray, over XEmbed.
#ifndef ZEPHINE32_PLATFORM_X11_UI_TRAY_H
#define ZEPHINE32_PLATFORM_X11_UI_TRAY_H

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/core/core.h"
#include "platform/x11/connection.h"
#include "platform/x11/ui/fonts.h"
#include "platform/x11/ui/pixels.h"

namespace zp::x11::ui {

// New trays are announced on the root window: the connection must have
// StructureNotify selected there (the backend selects it) for the icon to
// dock again after its tray is replaced.
class TrayIcon {
  public:
    // `atoms` is the backend's table (the tray selection named for `screen`),
    // which outlives the icon.
    TrayIcon(Display* d, int screen, Fonts& fonts, const AtomTable& atoms);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The core's record after NIM_ADD, NIM_MODIFY or NIM_DELETE. An added
    // icon docks now if a tray is there, or as soon as one appears, and
    // docks again whenever the tray is replaced. Always true: a missing
    // tray is not a failure, the icon waits for one.
    bool Apply(DWORD message, const NOTIFYICONDATAA& data);
    // True when the event concerned only the icon or its tip.
    bool Handle(XEvent& ev);
    // While standing by (the icon is shown over the session bus instead),
    // the icon leaves its tray and docks in none; after, it docks again
    // where a tray is.
    void StandBy(bool standBy);
    // Asks again when a tray has not taken the icon a while after it was
    // asked (a tray still starting up may drop the request). Cheap; call
    // often.
    void Tick();
    // The icon's X window while docked, 0 otherwise.
    ::Window window() const { return icon_; }

  private:
    void Dock();
    void RequestDock();
    void Undock();
    void Draw();
    void ShowTip(int rootX, int rootY);
    void HideTip();
    void DrawTip();
    void Callback(UINT mouseMessage, Time time, int rootX, int rootY);
    bool Mine(::Window w) const { return w != 0 && (w == icon_ || w == tip_); }

    Display* d_;
    int screen_;
    ::Window root_;
    Fonts& fonts_;
    const AtomTable& atom_;
    std::optional<NOTIFYICONDATAA> record_;
    ::Window owner_ = 0;
    ::Window icon_ = 0;
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    std::unique_ptr<Blitter> blitter_;
    bool argb_ = false;
    int width_ = 22, height_ = 22;
    bool docked_ = false;
    bool standBy_ = false;
    int requests_ = 0;
    std::chrono::steady_clock::time_point requested_{};
    // The last press, to tell double-clicks.
    unsigned lastButton_ = 0;
    Time lastPress_ = 0;
    ::Window tip_ = 0;
    Surface tipSurface_;
    std::unique_ptr<Blitter> tipBlitter_;
};

}  // namespace zp::x11::ui

#endif  // ZEPHINE32_PLATFORM_X11_UI_TRAY_H
