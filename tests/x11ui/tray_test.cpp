// The tray icon's side of XEmbed against a tray of the test's own, which
// shows what a tray sees: the dock request, the embedding info and size
// hints, and the clicks turned into the callback messages the shell sends.
// gtest before Xlib, whose None and Bool macros would break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include "platform/x11/ui/tray.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sim/sim.h"
#include "tests/x11ui/session.h"

namespace x11ui {
namespace {

constexpr UINT kCallback = WM_USER + 3;

// Closed after the icon that uses it, which is declared later.
using Connection = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

LRESULT CALLBACK Quiet(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// A system tray in miniature: owns the selection, takes dock requests,
// embeds at 24 by 24 pixels.
struct MiniTray {
    Display* d;
    ::Window panel = 0;
    Atom selection, opcode;
    explicit MiniTray(Display* display) : d(display) {
        selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
        opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
        panel = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 700, 200, 30, 0, 0, 0xC0C0C0);
        XMapWindow(d, panel);
        XSetSelectionOwner(d, selection, panel, CurrentTime);
        XSync(d, False);
    }
    // Tells every client a tray is there, as a new tray does.
    void Announce() {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = DefaultRootWindow(d);
        ev.xclient.message_type = XInternAtom(d, "MANAGER", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = long(selection);
        ev.xclient.data.l[2] = long(panel);
        XSendEvent(d, DefaultRootWindow(d), False, StructureNotifyMask, &ev);
        XSync(d, False);
    }
    // The window of the next dock request, 0 if none comes.
    ::Window WaitRequest() {
        ::Window icon = 0;
        PollUntil(
            [&] {
                while (XPending(d)) {
                    XEvent ev;
                    XNextEvent(d, &ev);
                    if (ev.type == ClientMessage && ev.xclient.message_type == opcode &&
                        ev.xclient.data.l[1] == 0)
                        icon = ::Window(ev.xclient.data.l[2]);
                }
                return icon != 0;
            },
            xt::kGiveUpMs);
        return icon;
    }
    void Embed(::Window icon, unsigned width = 24, unsigned height = 24) {
        XReparentWindow(d, icon, panel, 4, 3);
        XResizeWindow(d, icon, width, height);
        XMapWindow(d, icon);
        XSync(d, False);
    }
};

// Feeds the icon what its connection receives until `done` holds.
bool Pump(Display* d, zp::x11::ui::TrayIcon& icon, const std::function<bool()>& done) {
    return PollUntil(
        [&] {
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                icon.Handle(ev);
            }
            return done();
        },
        xt::kGiveUpMs);
}

uint32_t Pixel(Display* d, ::Window w, int x, int y) {
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    uint32_t p = uint32_t(XGetPixel(img, 0, 0));
    XDestroyImage(img);
    return p;
}

std::vector<unsigned long> Longs(Display* d, ::Window w, const char* name, Atom* type = nullptr) {
    Atom t;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 32, False, AnyPropertyType, &t,
                           &format, &n, &after, &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<unsigned long*>(data),
                   reinterpret_cast<unsigned long*>(data) + n);
    if (data) XFree(data);
    if (type) *type = t;
    return out;
}

}  // namespace

// A bare X desktop with a pretend tray's connection and ours, and the
// window the icon's callbacks go to.
class TrayProtocol : public testing::Test {
  protected:
    void SetUp() override {
        X11UI_REQUIRE(s);
        WNDCLASSA wc{};
        wc.lpfnWndProc = Quiet;
        wc.lpszClassName = "TrayOwner";
        ASSERT_NE(RegisterClassA(&wc), 0);
        owner = CreateWindowExA(0, "TrayOwner", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(owner, nullptr);
        trayX = trayConnection.get();
        ours = ourConnection.get();
        ASSERT_TRUE(trayX && ours);
    }

    // The tray says which visual its icons are to use, as a compositing
    // panel does.
    void NameVisual(const MiniTray& tray, const XVisualInfo& visual) {
        unsigned long id = visual.visualid;
        XChangeProperty(trayX, tray.panel, XInternAtom(trayX, "_NET_SYSTEM_TRAY_VISUAL", False),
                        XA_VISUALID, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&id), 1);
        XSync(trayX, False);
    }

    Session s{Desktop::Bare};
    sim::Desktop desk;  // the core, for the window the callbacks go to
    HWND owner = nullptr;
    Connection trayConnection{XOpenDisplay(s.display().c_str()), XCloseDisplay};
    Connection ourConnection{XOpenDisplay(s.display().c_str()), XCloseDisplay};
    Display* trayX = nullptr;
    Display* ours = nullptr;
};

TEST_F(TrayProtocol, DocksOverXEmbedAndReportsClicksAsTheShellDoes) {
    MiniTray tray(trayX);
    // As the backend does: a new tray announces itself on the root.
    XSelectInput(ours, DefaultRootWindow(ours), StructureNotifyMask);
    zp::x11::ui::Fonts fonts(ours, DefaultScreen(ours));
    zp::x11::AtomTable atoms{};
    zp::x11::InternAtomTable(ours, DefaultScreen(ours), &atoms);
    zp::x11::ui::TrayIcon icon(ours, DefaultScreen(ours), fonts, atoms);

    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = 7;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallback;
    data.hIcon = LoadIconA(nullptr, IDI_HAND);
    std::strcpy(data.szTip, "TIP");
    ASSERT_TRUE(icon.Apply(NIM_ADD, data));
    ::Window w = tray.WaitRequest();
    ASSERT_NE(w, 0ul) << "no dock request";
    EXPECT_EQ(w, icon.window());
    Atom type = 0;
    EXPECT_EQ(Longs(trayX, w, "_XEMBED_INFO", &type), (std::vector<unsigned long>{0, 1}))
        << "version 0, mapped";
    EXPECT_EQ(type, XInternAtom(trayX, "_XEMBED_INFO", False));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(trayX, w, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_GE(hints.min_width, 16) << "a tray that sizes by the hints needs a minimum";

    tray.Embed(w);
    // Drawn: the white of the cross in the middle, not the panel's grey.
    ASSERT_TRUE(Pump(ours, icon, [&] { return (Pixel(trayX, w, 12, 12) & 0xFFFFFF) == 0xFFFFFF; }));
    XImage* before = XGetImage(trayX, w, 0, 0, 24, 24, AllPlanes, ZPixmap);
    ASSERT_NE(before, nullptr);

    // Into the icon, a double left click, a right click.
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(trayX, w, DefaultRootWindow(trayX), 12, 12, &x, &y, &child);
    XTestFakeMotionEvent(trayX, -1, x, y, 0);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(trayX, 1, True, 0);
        XTestFakeButtonEvent(trayX, 1, False, 0);
    }
    XTestFakeButtonEvent(trayX, 3, True, 0);
    XTestFakeButtonEvent(trayX, 3, False, 0);
    XSync(trayX, False);
    std::vector<LPARAM> got;
    Pump(ours, icon, [&] {
        MSG m;
        while (PeekMessageA(&m, owner, kCallback, kCallback, PM_REMOVE)) {
            EXPECT_EQ(m.wParam, 7u) << "the icon's uID";
            if (m.lParam != WM_MOUSEMOVE) got.push_back(m.lParam);
        }
        return got.size() >= 6;
    });
    EXPECT_EQ(got, (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                        WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));

    // A new picture shows at once.
    data.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    ASSERT_TRUE(icon.Apply(NIM_MODIFY, data));
    XSync(ours, False);
    XImage* after = XGetImage(trayX, w, 0, 0, 24, 24, AllPlanes, ZPixmap);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(std::memcmp(before->data, after->data, size_t(before->bytes_per_line) * 24), 0)
        << "NIM_MODIFY did not redraw";
    XDestroyImage(before);
    XDestroyImage(after);

    // A tray that goes and another that comes: the icon docks again.
    XDestroyWindow(trayX, tray.panel);
    XSync(trayX, False);
    EXPECT_TRUE(Pump(ours, icon, [&] { return icon.window() == 0; })) << "still docked in nothing";
    MiniTray next(trayX);
    next.Announce();
    EXPECT_TRUE(Pump(ours, icon, [&] { return icon.window() != 0; })) << "no new icon";
    ::Window again = next.WaitRequest();
    EXPECT_NE(again, 0ul) << "no dock request to the new tray";

    ASSERT_TRUE(icon.Apply(NIM_DELETE, data));
    XSync(ours, False);
    XWindowAttributes a;
    EXPECT_EQ(XGetWindowAttributes(trayX, again, &a), 0) << "NIM_DELETE left the icon window";
}

TEST_F(TrayProtocol, DrawsWithAlphaInTheVisualTheTrayNames) {
    XVisualInfo argb{};
    ASSERT_TRUE(XMatchVisualInfo(trayX, DefaultScreen(trayX), 32, TrueColor, &argb))
        << "the server has no visual with alpha";
    MiniTray tray(trayX);
    NameVisual(tray, argb);
    zp::x11::ui::Fonts fonts(ours, DefaultScreen(ours));
    zp::x11::AtomTable atoms{};
    zp::x11::InternAtomTable(ours, DefaultScreen(ours), &atoms);
    zp::x11::ui::TrayIcon icon(ours, DefaultScreen(ours), fonts, atoms);
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uFlags = NIF_ICON;
    data.hIcon = LoadIconA(nullptr, IDI_HAND);
    ASSERT_TRUE(icon.Apply(NIM_ADD, data));
    ::Window w = tray.WaitRequest();
    ASSERT_NE(w, 0ul);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(trayX, w, &a));
    EXPECT_EQ(a.depth, 32);
    EXPECT_EQ(XVisualIDFromVisual(a.visual), argb.visualid);
    tray.Embed(w);
    ASSERT_TRUE(Pump(ours, icon, [&] { return (Pixel(trayX, w, 12, 12) >> 24) == 0xFF; }));
    XImage* img = XGetImage(trayX, w, 0, 0, 24, 24, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    // Outside the round picture the icon is see-through; inside, opaque.
    EXPECT_EQ(XGetPixel(img, 0, 0) >> 24, 0u);
    EXPECT_EQ(XGetPixel(img, 12, 12) >> 24, 0xFFu);
    XDestroyImage(img);
}

// Panels give slots that are not square (mate-panel 16 by 25, trayer 16 by
// 22): the picture keeps its shape, as large as the shorter side, centred.
TEST_F(TrayProtocol, KeepsTheIconsShapeInASlotThatIsNotSquare) {
    // Through the alpha channel the test sees exactly what the icon covers.
    XVisualInfo argb{};
    ASSERT_TRUE(XMatchVisualInfo(trayX, DefaultScreen(trayX), 32, TrueColor, &argb));
    MiniTray tray(trayX);
    NameVisual(tray, argb);
    zp::x11::ui::Fonts fonts(ours, DefaultScreen(ours));
    zp::x11::AtomTable atoms{};
    zp::x11::InternAtomTable(ours, DefaultScreen(ours), &atoms);
    zp::x11::ui::TrayIcon icon(ours, DefaultScreen(ours), fonts, atoms);
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uFlags = NIF_ICON;
    data.hIcon = LoadIconA(nullptr, IDI_HAND);
    ASSERT_TRUE(icon.Apply(NIM_ADD, data));
    ::Window w = tray.WaitRequest();
    ASSERT_NE(w, 0ul);
    struct Slot {
        unsigned width, height;
    };
    for (Slot slot : {Slot{24, 24}, Slot{16, 25}, Slot{16, 22}, Slot{30, 18}}) {
        SCOPED_TRACE(testing::Message() << slot.width << "x" << slot.height);
        tray.Embed(w, slot.width, slot.height);
        int side = int(std::min(slot.width, slot.height));
        // Covered: the box of pixels with any alpha.
        int left = 0, top = 0, right = 0, bottom = 0;
        auto covered = [&] {
            XImage* img = XGetImage(trayX, w, 0, 0, slot.width, slot.height, AllPlanes, ZPixmap);
            if (!img) return false;
            left = top = 1000;
            right = bottom = -1;
            for (int y = 0; y < int(slot.height); ++y)
                for (int x = 0; x < int(slot.width); ++x)
                    if (XGetPixel(img, x, y) >> 24) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            XDestroyImage(img);
            // Drawn at this slot's size: the box has grown or shrunk to it.
            return right >= 0 && std::abs((right - left + 1) - side * 15 / 16) <= side / 8 &&
                   std::abs((bottom - top + 1) - side * 15 / 16) <= side / 8;
        };
        EXPECT_TRUE(Pump(ours, icon, covered))
            << "covered " << left << "," << top << " to " << right << "," << bottom;
        EXPECT_LE(std::abs((right - left) - (bottom - top)), 1) << "stretched out of shape";
        // Centred: the margins on either side differ by at most a pixel.
        EXPECT_LE(std::abs(left - (int(slot.width) - 1 - right)), 1);
        EXPECT_LE(std::abs(top - (int(slot.height) - 1 - bottom)), 1);
    }
}

}  // namespace x11ui
