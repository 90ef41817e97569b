// The user's font DPI (Xft.dpi, as xrdb loads it) sizes our dialogs' fonts,
// and dialog units follow the font.
// gtest before Xlib, whose None and Bool macros would break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include <X11/Xatom.h>

#include <string>

#include "platform/x11/ui/fonts.h"
#include "tests/x11ui/session.h"

namespace x11ui {
namespace {

constexpr int kFrame = 3;

// What xrdb -merge leaves on the root: the resources clients read at start.
void LoadResources(Session& s, const std::string& text) {
    XChangeProperty(s.x(), DefaultRootWindow(s.x()), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    int(text.size()));
    XSync(s.x(), False);
}

TEST(FontDpi, XftDpiIsReadAsXftReadsIt) {
    Session s(Desktop::Bare);
    X11UI_REQUIRE(s);
    const struct {
        const char* resources;
        int dpi;
    } rows[] = {
        {"Xft.dpi:\t144\n", 144}, {"Xft.antialias: 1\nXft.dpi: 96.4\n", 96},
        {"*dpi: 120\n", 120},  // a wildcard binds Xft too
        {"Xft.dpi: large\n", 0},  {"Xft.dpi: 0\n", 0},
        {"Xft.dpi: 5000\n", 0},   {"Xft.hinting: 1\n", 0},
    };
    for (const auto& row : rows) {
        LoadResources(s, row.resources);
        // Clients read the resources when they connect.
        Display* d = XOpenDisplay(s.display().c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(zp::x11::ui::XftDpi(d), row.dpi) << row.resources;
        XCloseDisplay(d);
    }
}

// The launcher's client area in pixels, with the program started under
// these resources.
bool LauncherSize(const std::string& resources, int* w, int* h, std::string* error) {
    Session s(Desktop::Bare);
    if (!s.ok()) return *error = s.error(), false;
    if (!resources.empty()) LoadResources(s, resources);
    if (!s.StartProgram(false)) return *error = s.error(), false;
    Box banner;
    if (!s.Rect(s.Find("Zephine"), &banner)) return *error = "no banner", false;
    s.Click(1, banner.x + banner.w / 2, banner.y + kCaption + 50);
    ::Window setup = s.WaitFor("SETUP");
    Box g;
    if (!setup || !s.Rect(setup, &g)) return *error = "no launcher", false;
    *w = g.w - 2 * kFrame;
    *h = g.h - 2 * kFrame - kCaption;
    return true;
}

TEST(FontDpi, DialogsGrowWithTheUsersDpi) {
    int w96 = 0, h96 = 0, w144 = 0, h144 = 0;
    std::string error;
    ASSERT_TRUE(LauncherSize("", &w96, &h96, &error)) << error;
    ASSERT_TRUE(LauncherSize("Xft.dpi:\t144\n", &w144, &h144, &error)) << error;
    // The font is half as tall again, and dialog units with it; rounding of
    // the base units keeps it from being exactly 1.5.
    EXPECT_NEAR(double(w144) / w96, 1.5, 0.15) << w96 << " -> " << w144;
    EXPECT_NEAR(double(h144) / h96, 1.5, 0.15) << h96 << " -> " << h144;
}

}  // namespace
}  // namespace x11ui
