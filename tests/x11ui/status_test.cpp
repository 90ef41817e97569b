// The tray icon as a status item, with real hosts from the desktops
// (xfce4-panel's status tray, lxqt-panel's status notifier) on a session
// bus the test starts, and the notices through a real notification server.
// Hosts are driven as a user drives them (a click on the icon they draw)
// and as a host calls the item (dbus-send).
// gtest before Xlib, whose None and Bool macros would break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/status_hosts.h"
#include "tests/x11ui/image.h"
#include "tests/x11ui/session.h"

namespace x11ui {
namespace {

using xt::StatusHost;

class StatusSession : public Session {
  public:
    explicit StatusSession(Desktop d) : Session(d) {
        if (ok()) StartBus();
    }

    // The program, up once it answers: neither an embedded icon nor the
    // banner shows beside a status tray.
    bool StartItemProgram() { return xt::Session::StartProgram(Ready::Answers); }

    std::string Bus(const std::vector<std::string>& args) { return xt::BusSend(*this, args); }
    bool HasOwner(const std::string& name) { return xt::BusHasOwner(*this, name); }
    std::string Registered() {
        return Bus({"--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                    "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                    "string:RegisteredStatusNotifierItems"});
    }
    std::string ItemName() {
        return "org.kde.StatusNotifierItem-" + std::to_string(program().pid()) + "-1";
    }
    bool ItemRegistered() { return Registered().find(ItemName()) != std::string::npos; }
    // Calls the item as a host does.
    bool CallItem(const std::string& method) {
        return !Bus({"--dest=" + ItemName(), "/StatusNotifierItem",
                     "org.kde.StatusNotifierItem." + method, "int32:0", "int32:0"})
                    .empty();
    }

    bool StartHost(const StatusHost& h) { return xt::StartStatusHost(*this, h, &host_); }
    void StopHost() { host_.Stop(); }

    Greens HostShows(const StatusHost& h) {
        ::Window panel = xt::StatusHostPanel(*this, h);
        return panel ? CountGreens(Capture(panel)) : Greens{};
    }
    // The middle of the bright icon the host draws, in root coordinates.
    bool IconSpot(const StatusHost& h, int* x, int* y) {
        ::Window panel = xt::StatusHostPanel(*this, h);
        Box g;
        if (!panel || !Rect(panel, &g)) return false;
        Image img = Capture(panel);
        long sx = 0, sy = 0, n = 0;
        for (int py = 0; py < img.height; ++py)
            for (int px = 0; px < img.width; ++px) {
                uint32_t p = img.At(px, py);
                int r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
                if (r < 90 && b < 90 && gr > 200) sx += px, sy += py, ++n;
            }
        if (n == 0) return false;
        *x = g.x + int(sx / n);
        *y = g.y + int(sy / n);
        return true;
    }

  private:
    xt::Child host_;
};

bool Bright(const Greens& g) {
    return g.bright > 20 && g.bright > 4 * g.dark;
}
bool Dark(const Greens& g) {
    return g.dark > 20 && g.dark > 4 * g.bright;
}

class HostTest : public ::testing::TestWithParam<const StatusHost*> {};

TEST_P(HostTest, ShowsTheIconFollowsPauseAndTakesTheClicksOfTheTray) {
    const StatusHost& h = *GetParam();
    StatusSession s(Desktop::Openbox);
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartHost(h)) << h.name << " never hosted status items";
    ASSERT_TRUE(s.StartItemProgram()) << s.error();
    ASSERT_TRUE(PollUntil([&] { return s.ItemRegistered(); }, 10000))
        << "not registered: " << s.Registered();
    EXPECT_EQ(s.Find("Zephine"), 0ul) << "a status tray counts as the taskbar's tray";
    EXPECT_EQ(s.TrayIcon(), 0ul) << "the embedded icon stands by beside a status tray";
    ASSERT_TRUE(PollUntil([&] { return Bright(s.HostShows(h)); }, 10000))
        << h.name << " shows no bright icon";

    // A click on what the host draws pauses; the host redraws dark.
    int x = 0, y = 0;
    ASSERT_TRUE(s.IconSpot(h, &x, &y));
    s.Click(h.pauseButton, x, y);
    EXPECT_TRUE(PollUntil([&] { return s.State() == "paused"; }, xt::kGiveUpMs));
    EXPECT_TRUE(PollUntil([&] { return Dark(s.HostShows(h)); }, xt::kGiveUpMs))
        << "the host kept the icon";
    // As a host asks for the context menu: resumes.
    ASSERT_TRUE(s.CallItem("ContextMenu"));
    EXPECT_TRUE(PollUntil([&] { return s.State() == "active"; }, xt::kGiveUpMs));
    EXPECT_TRUE(PollUntil([&] { return Bright(s.HostShows(h)); }, xt::kGiveUpMs));
    // A left click shows the banner.
    s.Click(1, x, y);
    EXPECT_NE(s.WaitFor("Zephine", xt::kGiveUpMs), 0ul)
        << "a click on the icon did not show the banner";
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostTest, ::testing::Values(&xt::XfcePanel(), &xt::LxqtPanel()),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(StatusItem, RefusesCallsThatDoNotFitAndFollowsItsHostAwayAndBack) {
    // icewm's own tray holds embedded icons; lxqt-panel hosts status items.
    StatusSession s(Desktop::IceWm);
    X11UI_REQUIRE(s);
    ASSERT_TRUE(s.StartHost(xt::LxqtPanel()));
    ASSERT_TRUE(s.StartItemProgram()) << s.error();
    ASSERT_TRUE(PollUntil([&] { return s.ItemRegistered(); }, 10000)) << s.Registered();
    EXPECT_EQ(s.TrayIcon(), 0ul);
    std::string item = "--dest=" + s.ItemName();
    // Wrong arguments, a method it has not, a property it cannot set.
    EXPECT_EQ(
        s.Bus({item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "string:x"}),
        "");
    EXPECT_EQ(s.Bus({item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate"}), "");
    EXPECT_EQ(s.Bus({item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Explode"}), "");
    EXPECT_EQ(s.Bus({item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Set",
                     "string:org.kde.StatusNotifierItem", "string:Title", "variant:string:x"}),
              "");
    // What hosts read is there, and the program still runs and answers.
    EXPECT_NE(s.Bus({item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.GetAll",
                     "string:org.kde.StatusNotifierItem"})
                  .find("ZEPHINE32"),
              std::string::npos);
    EXPECT_EQ(s.State(), "active");

    s.StopHost();
    EXPECT_TRUE(PollUntil([&] { return s.TrayIcon() != 0; }, 10000))
        << "without a status host the icon did not dock in the embedded tray";

    ASSERT_TRUE(s.StartHost(xt::LxqtPanel()));
    EXPECT_TRUE(PollUntil([&] { return s.ItemRegistered() && s.TrayIcon() == 0; }, 10000))
        << "a restarted host did not get the item back: " << s.Registered();
    EXPECT_TRUE(PollUntil([&] { return Bright(s.HostShows(xt::LxqtPanel())); }, 10000));
    EXPECT_TRUE(s.CallItem("SecondaryActivate"));
    EXPECT_TRUE(PollUntil([&] { return s.State() == "paused"; }, xt::kGiveUpMs));
}

TEST(Notices, ReachTheNotificationServerAsWellAsStderr) {
    StatusSession s(Desktop::Bare);
    X11UI_REQUIRE(s);
    std::string log = s.dir() + "/dunst.log";
    xt::Child dunst = xt::Child::StartLogged({"/usr/bin/dunst", "-print"}, s.Env(), log);
    ASSERT_TRUE(PollUntil([&] { return s.HasOwner("org.freedesktop.Notifications"); }, 10000));
    // A store its owner made read-only is said as well: the program keeps
    // running on what it holds, and the user should know nothing is saved.
    xt::Settings settings;
    settings.excluded = {"nothing here"};
    ASSERT_TRUE(s.WriteSettings(settings));
    ASSERT_EQ(chmod((s.dir() + "/config/zephine32/registry.db").c_str(), 0400), 0);
    ASSERT_TRUE(s.StartProgram(false));
    // A second copy, started on a Wayland session's Xwayland.
    std::vector<std::string> env = s.Env();
    env.push_back("WAYLAND_DISPLAY=wayland-0");
    xt::Child second = xt::Child::StartLogged({ZP_ZEPHINE32_PATH}, env, s.dir() + "/second.log");
    auto said = [&](const std::string& path, const std::string& what) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(PollUntil(
        [&] {
            // dunst prints each notice's body once as such.
            return said(log, "body: 'another copy is already running") == 1 &&
                   said(log, "body: 'this is a Wayland session") == 1 &&
                   said(log, "changes cannot be saved") >= 1;
        },
        10000))
        << "the notification server got no notices";
    EXPECT_EQ(said(s.dir() + "/second.log", "another copy is already running"), 1u);
    EXPECT_EQ(said(s.dir() + "/second.log", "Wayland session"), 1u);
    EXPECT_TRUE(second.Running()) << "the second copy runs as well";
    EXPECT_EQ(s.program().ReadAll(100).find("another copy"), std::string::npos)
        << "the first copy said it was the second";
}

}  // namespace
}  // namespace x11ui
