/*
 * Describes two desktop panels as data (command line, window instance, pause button, config text)
 * and brings either one up inside a test session. StartStatusHost makes sure of the session bus,
 * writes the config, starts the panel, then polls the bus and the screen until both show it is
 * ready. The bus is asked by running dbus-send and searching its printed reply, and the panel
 * window is found through the session's own window search.
 */
#include "tests/support/status_hosts.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <fstream>

namespace xt {

namespace {

// The numbers tie the parts together: panel 1 is described by panel-1, and its plugin id 1 by
// plugin-1, the systray.
const char kXfceConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// Names link the sections here: panels=panel1 points to [panel1], and plugins=sni to [sni].
const char kLxqtConfig[] =
    "[General]\npanels=panel1\n\n[panel1]\nplugins=sni\nposition=Top\n\n"
    "[sni]\ntype=statusnotifier\n";

}  // namespace

const StatusHost& XfcePanel() {
    // Without --disable-wm-check it waits for a manager a while first.
    static const StatusHost h{"xfce4_panel",
                              {"/usr/bin/xfce4-panel", "--disable-wm-check"},
                              "xfce4-panel",
                              2,
                              "xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
                              kXfceConfig};
    return h;
}

const StatusHost& LxqtPanel() {
    static const StatusHost h{
        "lxqt_panel", {"/usr/bin/lxqt-panel"}, "lxqt-panel", 3, "lxqt/panel.conf", kLxqtConfig};
    return h;
}

std::string BusSend(Session& s, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/dbus-send", "--session", "--print-reply"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    return Run(argv, s.Env(), &out, 5000) == 0 ? out : std::string();
}

bool BusHasOwner(Session& s, const std::string& name) {
    // A failed call gives an empty reply, which reads as no owner.
    return BusSend(s, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.NameHasOwner", "string:" + name})
               .find("boolean true") != std::string::npos;
}

::Window StatusHostPanel(Session& s, const StatusHost& h) {
    return s.FindIn(DefaultRootWindow(s.x()), [&](::Window w) {
        std::string cls = s.Property(w, "WM_CLASS");
        // Compares only the instance, the part of WM_CLASS before the first NUL. The width test
        // below passes over small windows of the same instance.
        if (cls.compare(0, cls.find('\0'), h.instance) != 0) return false;
        XWindowAttributes a;
        return XGetWindowAttributes(s.x(), w, &a) && a.map_state == IsViewable && a.width > 100;
    });
}

bool StartStatusHost(Session& s, const StatusHost& h, Child* host) {
    if (!s.StartBus()) return false;
    // Qt and GLib want the runtime directory private.
    chmod((s.dir() + "/run").c_str(), 0700);
    std::string path = s.dir() + "/config/" + h.configFile;
    // An ofstream creates no directories, so the path up to the last slash is made first. The file
    // has to be complete before the panel starts and reads it; the temporary stream closes it at
    // the end of its statement.
    Run({"/bin/mkdir", "-p", path.substr(0, path.rfind('/'))}, {});
    std::ofstream(path) << h.config;
    *host = Child::StartLogged(h.argv, s.Env(), s.dir() + "/" + h.name + ".log");
    return PollUntil(
        [&] {
            return BusHasOwner(s, "org.kde.StatusNotifierWatcher") && StatusHostPanel(s, h) != 0;
        },
        20000);
}

}  // namespace xt
