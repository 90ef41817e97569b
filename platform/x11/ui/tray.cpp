/*
 * Keeps one notification icon docked in the X system tray, paints it, shows its tooltip and posts
 * its mouse events to the window named in the tray record. The record says what is wanted and the
 * icon window id says what exists, so docking can be tried at any time and does nothing while an
 * icon is there, a record is lacking or the icon stands by. For that reason a move to another tray
 * must undock first. Incoming events drive the rest: a tray appearing or dying, a new slot size,
 * exposure and the pointer each lead back to docking, drawing or the callback.
 */
#include "platform/x11/ui/tray.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/x11/text.h"
#include "platform/x11/ui/icon_set.h"

namespace zp::x11::ui {
namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;
constexpr Time kDoubleClickMs = 500;
constexpr int kTipHeight = 12;
constexpr uint32_t kTipBack = 0xFFFFE1;
// Counts the first request too, so at most nine repeats follow it.
constexpr int kDockRequests = 10;
// Bounds the pixel buffer of one drawing to 256 x 256, whatever size the tray reports.
constexpr int kLargestIcon = 256;
constexpr auto kDockPatience = std::chrono::milliseconds(1000);

// The icon at the slot's size: a square as large as the slot's shorter side,
// resampled as the icon set is (never stretched), centred, premultiplied;
// what the square leaves of the slot is transparent.
std::vector<uint32_t> FitToSlot(const IconImage& img, int w, int h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
    int side = std::max(1, std::min(w, h));
    SizedIcon icon = MakeIcon(img.width, img.height, img.argb, side);
    int left = (w - side) / 2, top = (h - side) / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint32_t p = icon.argb[size_t(y) * size_t(side) + size_t(x)];
            uint32_t a = p >> 24;
            // Adding 127 rounds the division by 255 to the nearest value: a channel of 200 at
            // alpha 128 becomes 25727 / 255 = 100.
            auto pre = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255; };
            out[size_t(y + top) * size_t(w) + size_t(x + left)] =
                a << 24 | pre(16) << 16 | pre(8) << 8 | pre(0);
        }
    return out;
}

}  // namespace

TrayIcon::TrayIcon(Display* d, int screen, Fonts& fonts, const AtomTable& atoms)
    : d_(d), screen_(screen), root_(RootWindow(d, screen)), fonts_(fonts), atom_(atoms) {}

TrayIcon::~TrayIcon() {
    HideTip();
    Undock();
}

// The record is kept even when no tray is running, and a later Dock picks it up. The answer is
// true for every message, and unknown ones change nothing.
bool TrayIcon::Apply(DWORD message, const NOTIFYICONDATAA& data) {
    switch (message) {
        case NIM_ADD:
            record_ = data;
            Dock();
            break;
        case NIM_MODIFY:
            record_ = data;
            // Without an icon window this returns at once; the new record is then used at the next
            // Dock.
            Draw();
            if (tip_) DrawTip();
            break;
        case NIM_DELETE:
            record_.reset();
            HideTip();
            Undock();
            break;
        default:
            break;
    }
    XFlush(d_);
    return true;
}

// The record survives standing by, so changes applied meanwhile show when the icon returns. A
// repeated call with the same value does nothing.
void TrayIcon::StandBy(bool standBy) {
    if (standBy == standBy_) return;
    standBy_ = standBy;
    if (standBy_) {
        HideTip();
        Undock();
    } else {
        Dock();
    }
    XFlush(d_);
}

// Creates the icon window under the root and asks the tray to adopt it. Nothing is painted here:
// the first picture comes with the Expose or the size change that follows.
void TrayIcon::Dock() {
    if (!record_ || icon_ != 0 || standBy_) return;
    ::Window owner = XGetSelectionOwner(d_, atom_[kTraySelection]);
    if (owner == 0) return;  // MANAGER on the root tells us when a tray comes
    owner_ = owner;
    // The same selection the backend makes on the owner, so neither
    // replaces the other's: its destruction is how a tray's end shows.
    XSelectInput(d_, owner_, StructureNotifyMask);

    // The default visual stands unless the tray names one of depth 32 that the server knows.
    Visual* visual = DefaultVisual(d_, screen_);
    int depth = DefaultDepth(d_, screen_);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, owner_, atom_[kTrayVisual], 0, 1, False, XA_VISUALID, &type, &format,
                           &n, &after, &data) == Success &&
        data && n == 1 && format == 32) {
        XVisualInfo want{};
        // Xlib returns format 32 items as longs, even where a long has 64 bits, so the id is read
        // through unsigned long.
        want.visualid = VisualID(*reinterpret_cast<unsigned long*>(data));
        int count = 0;
        if (XVisualInfo* info = XGetVisualInfo(d_, VisualIDMask, &want, &count); info) {
            if (count > 0 && info[0].depth == 32) {
                visual = info[0].visual;
                depth = 32;
            }
            XFree(info);
        }
    }
    // Freed outside the test above, since a property of the wrong format or length can still have
    // returned a buffer.
    if (data) XFree(data);
    argb_ = depth == 32;

    XSetWindowAttributes a{};
    unsigned long mask = CWEventMask | CWBorderPixel;
    a.event_mask = StructureNotifyMask | ExposureMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    // A window whose depth differs from its parent's cannot inherit the parent's border, and the
    // server would refuse it with BadMatch; the same holds for the colormap set below.
    a.border_pixel = 0;
    if (argb_) {
        colormap_ = XCreateColormap(d_, root_, visual, AllocNone);
        a.colormap = colormap_;
        a.background_pixel = 0;
        mask |= CWColormap | CWBackPixel;
    } else {
        // The tray's own background shows through the transparent corners.
        a.background_pixmap = ParentRelative;
        mask |= CWBackPixmap;
    }
    // A provisional size until ConfigureNotify tells the slot's real one.
    width_ = height_ = 22;
    icon_ = XCreateWindow(d_, root_, 0, 0, unsigned(width_), unsigned(height_), 0, depth,
                          InputOutput, visual, mask, &a);
    if (icon_ == 0) return;
    gc_ = XCreateGC(d_, icon_, 0, nullptr);
    blitter_ = std::make_unique<Blitter>(d_, visual, depth);

    std::string tip =
        Cp932ToUtf8(std::string(record_->szTip, strnlen(record_->szTip, sizeof record_->szTip)));
    XClassHint hint;
    std::string instance = "zephine32", cls = "Zephine32";
    hint.res_name = instance.data();
    hint.res_class = cls.data();
    XSetClassHint(d_, icon_, &hint);
    XStoreName(d_, icon_, tip.c_str());
    // Without a minimum size trayer hands the icon a 1-pixel-wide slot.
    XSizeHints size{};
    size.flags = PMinSize | PBaseSize;
    size.min_width = size.min_height = 16;
    size.base_width = width_;
    size.base_height = height_;
    XSetWMNormalHints(d_, icon_, &size);
    // Format 32 properties are passed as an array of longs. The pair is the XEMBED version and the
    // flags, where the mapped flag asks the tray to show the window.
    long info[2] = {0, kXembedMapped};
    XChangeProperty(d_, icon_, atom_[kXembedInfo], atom_[kXembedInfo], 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(info), 2);

    // Both are reset for each new icon window, so a new tray gets the full number of requests.
    docked_ = false;
    requests_ = 0;
    RequestDock();
}

void TrayIcon::RequestDock() {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = owner_;
    ev.xclient.message_type = atom_[kTrayOpcode];
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = kRequestDock;
    ev.xclient.data.l[2] = long(icon_);
    XSendEvent(d_, owner_, False, NoEventMask, &ev);
    // Sends the request now, so the waiting time measured from here is the tray's.
    XFlush(d_);
    ++requests_;
    requested_ = std::chrono::steady_clock::now();
}

// Repeats the dock request while the tray has not taken the window. With a limit of 10 requests at
// least 1000 ms apart, it gives up after nine seconds or more; a later Dock with a new window
// starts the count again.
void TrayIcon::Tick() {
    if (!icon_ || docked_ || !owner_ || requests_ >= kDockRequests) return;
    if (std::chrono::steady_clock::now() - requested_ < kDockPatience) return;
    RequestDock();
}

// Can be called when nothing is docked, as each resource is tested and then zeroed. Clearing the
// icon id is what lets Dock run again; the record stays.
void TrayIcon::Undock() {
    blitter_.reset();
    if (gc_) XFreeGC(d_, gc_);
    gc_ = nullptr;
    if (icon_) XDestroyWindow(d_, icon_);
    icon_ = 0;
    if (colormap_) XFreeColormap(d_, colormap_);
    colormap_ = 0;
    owner_ = 0;
}

// Paints the record's icon at the current slot size, and clears the window when the icon handle
// has no image.
void TrayIcon::Draw() {
    if (!icon_ || !record_ || !blitter_) return;
    const IconImage* img = FindIconImage(record_->hIcon);
    if (!img) {
        XClearWindow(d_, icon_);
        return;
    }
    std::vector<uint32_t> px = FitToSlot(*img, width_, height_);
    RECT all{0, 0, width_, height_};
    if (argb_) {
        blitter_->Put(icon_, gc_, px.data(), width_, height_, all);
        return;
    }
    // Without alpha, the corners are cut out with a clip mask instead.
    int stride = (width_ + 7) / 8;
    std::vector<char> bits(size_t(stride) * size_t(height_), 0);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if ((px[size_t(y) * size_t(width_) + size_t(x)] >> 24) >= 128)
                bits[size_t(y) * size_t(stride) + size_t(x / 8)] |= char(1 << (x % 8));
    Pixmap clip =
        XCreateBitmapFromData(d_, icon_, bits.data(), unsigned(width_), unsigned(height_));
    // Pixels outside the mask are not written below, so the previous picture would remain there
    // without this.
    XClearWindow(d_, icon_);
    XSetClipMask(d_, gc_, clip);
    blitter_->Put(icon_, gc_, px.data(), width_, height_, all);
    // The GC is used again for the next drawing, so the mask must not stay in it.
    XSetClipMask(d_, gc_, None);
    XFreePixmap(d_, clip);
}

// Posts the callback message with the icon's id in wParam and the mouse message in lParam. Nothing
// is posted if the record asks for no messages or its window no longer exists.
void TrayIcon::Callback(UINT mouseMessage, Time time, int rootX, int rootY) {
    if (!record_ || !(record_->uFlags & NIF_MESSAGE)) return;
    Core& c = Core::Get();
    if (!c.Find(record_->hWnd)) return;
    c.Post(MSG{record_->hWnd, record_->uCallbackMessage, WPARAM(record_->uID), LPARAM(mouseMessage),
               DWORD(time), POINT{rootX, rootY}});
}

void TrayIcon::ShowTip(int rootX, int rootY) {
    if (!record_ || !(record_->uFlags & NIF_TIP)) return;
    std::string text(record_->szTip, strnlen(record_->szTip, sizeof record_->szTip));
    if (text.empty()) return;
    // A width of 8 pixels per byte to start from, since the result of Extent is not checked.
    SIZE sz{LONG(text.size() * 8), kTipHeight};
    fonts_.Extent("", kTipHeight, text, &sz);
    int w = int(sz.cx) + 8, h = kTipHeight + 6;
    int sw = DisplayWidth(d_, screen_), sh = DisplayHeight(d_, screen_);
    int x = std::clamp(rootX - w / 2, 0, std::max(0, sw - w));
    // Below the pointer if it fits, otherwise above. On a screen 1080 high with h = 18, a pointer
    // at 1070 would need 1108, so the tip goes to 1048.
    int y = rootY + 20 + h <= sh ? rootY + 20 : std::max(0, rootY - h - 4);
    if (!tip_) {
        XSetWindowAttributes a{};
        // Keeps the window manager from placing, framing or focusing the tip.
        a.override_redirect = True;
        // With no background the server does not clear the window before DrawTip fills it, which
        // avoids a flash.
        a.background_pixmap = None;
        a.event_mask = ExposureMask;
        tip_ =
            XCreateWindow(d_, root_, x, y, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &a);
        XStoreName(d_, tip_, Cp932ToUtf8(text).c_str());
        XClassHint hint;
        std::string instance = "zephine32", cls = "Zephine32Tip";
        hint.res_name = instance.data();
        hint.res_class = cls.data();
        XSetClassHint(d_, tip_, &hint);
        long type = long(atom_[kTypeTooltip]);
        XChangeProperty(d_, tip_, atom_[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
        tipBlitter_ =
            std::make_unique<Blitter>(d_, DefaultVisual(d_, screen_), DefaultDepth(d_, screen_));
    } else {
        XMoveResizeWindow(d_, tip_, x, y, unsigned(w), unsigned(h));
    }
    // Must match the window's size, because DrawTip takes its border and the copied area from the
    // surface.
    tipSurface_.Resize(w, h, kTipBack);
    XMapRaised(d_, tip_);
    DrawTip();
}

void TrayIcon::DrawTip() {
    if (!tip_ || !record_) return;
    Surface& s = tipSurface_;
    std::fill(s.pixels.begin(), s.pixels.end(), kTipBack);
    for (int x = 0; x < s.width; ++x) {
        s.pixels[size_t(x)] = 0;
        s.pixels[size_t(s.height - 1) * size_t(s.width) + size_t(x)] = 0;
    }
    for (int y = 0; y < s.height; ++y) {
        s.pixels[size_t(y) * size_t(s.width)] = 0;
        s.pixels[size_t(y) * size_t(s.width) + size_t(s.width - 1)] = 0;
    }
    std::string text(record_->szTip, strnlen(record_->szTip, sizeof record_->szTip));
    // One pixel in from each side, so long text cannot overwrite the border.
    RECT clip{1, 1, s.width - 1, s.height - 1};
    if (!fonts_.Draw(s, 4, 3, clip, "", kTipHeight, text, 0x000000))
        Core::Get().textService().TextService::DrawText(s, 4, 3, clip, "", kTipHeight, text,
                                                        0x000000);
    // The default GC fits because the tip takes its depth from the root window.
    GC gc = DefaultGC(d_, screen_);
    tipBlitter_->Put(tip_, gc, s.pixels.data(), s.width, s.height, RECT{0, 0, s.width, s.height});
}

void TrayIcon::HideTip() {
    if (tip_) XDestroyWindow(d_, tip_);
    tip_ = 0;
    tipBlitter_.reset();
}

// True means the event is used up here. Events that may concern others too, such as a tray's
// announcement or its owner's destruction, are acted on and still passed on with false.
bool TrayIcon::Handle(XEvent& ev) {
    switch (ev.type) {
        case ClientMessage:
            if (ev.xclient.window == root_ && ev.xclient.message_type == atom_[kManager] &&
                Atom(ev.xclient.data.l[1]) == atom_[kTraySelection]) {
                // A new tray: dock into it (after our old one, if any, is gone).
                if (icon_ && owner_ != XGetSelectionOwner(d_, atom_[kTraySelection])) Undock();
                // Has no effect if the icon is still docked with the same owner.
                Dock();
            }
            return false;
        case DestroyNotify: {
            ::Window w = ev.xdestroywindow.window;
            if (w == icon_) {
                // The tray took our window down with it.
                blitter_.reset();
                if (gc_) XFreeGC(d_, gc_);
                gc_ = nullptr;
                icon_ = 0;
                owner_ = 0;
                HideTip();
                Dock();
                return true;
            }
            if (w == tip_) {
                tip_ = 0;
                return true;
            }
            if (w != 0 && w == owner_) {
                HideTip();
                Undock();
                Dock();  // another tray may own the selection already
            }
            return false;
        }
        case CreateNotify:
            return Mine(ev.xcreatewindow.window);
        case MapNotify:
            return Mine(ev.xmap.window);
        case UnmapNotify:
            return Mine(ev.xunmap.window);
        case ReparentNotify:
            // Any parent but the root counts as docked and stops the repeated requests; being put
            // back under the root lets Tick resume them.
            if (ev.xreparent.window == icon_ && icon_ != 0) docked_ = ev.xreparent.parent != root_;
            return Mine(ev.xreparent.window);
        case GravityNotify:
            return Mine(ev.xgravity.window);
        case ConfigureNotify:
            if (ev.xconfigure.window == icon_ && icon_ != 0) {
                if (ev.xconfigure.width != width_ || ev.xconfigure.height != height_) {
                    // Whatever slot the tray gives, the picture is drawn at
                    // a sane size; a huge slot shows the icon's corner.
                    width_ = std::clamp(ev.xconfigure.width, 1, kLargestIcon);
                    height_ = std::clamp(ev.xconfigure.height, 1, kLargestIcon);
                    Draw();
                }
                return true;
            }
            return Mine(ev.xconfigure.window);
        case Expose:
            if (ev.xexpose.window == icon_ && icon_ != 0) {
                // The count tells how many exposures still follow, so a series is answered with
                // one full drawing.
                if (ev.xexpose.count == 0) Draw();
                return true;
            }
            if (ev.xexpose.window == tip_ && tip_ != 0) {
                if (ev.xexpose.count == 0) DrawTip();
                return true;
            }
            return false;
        case EnterNotify:
            if (ev.xcrossing.window != icon_ || icon_ == 0) return Mine(ev.xcrossing.window);
            ShowTip(ev.xcrossing.x_root, ev.xcrossing.y_root);
            return true;
        case LeaveNotify:
            if (ev.xcrossing.window != icon_ || icon_ == 0) return Mine(ev.xcrossing.window);
            HideTip();
            return true;
        case MotionNotify:
            if (ev.xmotion.window != icon_ || icon_ == 0) return Mine(ev.xmotion.window);
            // Skips to the newest waiting motion, leaving its data in ev, so a slow program gets
            // one WM_MOUSEMOVE instead of a backlog.
            while (XCheckTypedWindowEvent(d_, icon_, MotionNotify, &ev)) {
            }
            Callback(WM_MOUSEMOVE, ev.xmotion.time, ev.xmotion.x_root, ev.xmotion.y_root);
            return true;
        case ButtonPress:
        case ButtonRelease: {
            const XButtonEvent& b = ev.xbutton;
            if (b.window != icon_ || icon_ == 0) return Mine(b.window);
            bool press = ev.type == ButtonPress;
            if (press) HideTip();
            UINT msg = 0;
            if (b.button == Button1) {
                msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            } else if (b.button == Button3) {
                msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            } else if (b.button == Button2) {
                msg = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            } else {
                return true;  // the wheel has no tray message
            }
            if (press) {
                // The second press soon after the first is the double-click,
                // in place of its press, as the shell reports it.
                bool twice = lastButton_ == b.button && b.time - lastPress_ <= kDoubleClickMs;
                if (twice)
                    msg = msg == WM_LBUTTONDOWN   ? WM_LBUTTONDBLCLK
                          : msg == WM_RBUTTONDOWN ? WM_RBUTTONDBLCLK
                                                  : WM_MBUTTONDBLCLK;
                // Forgetting the button after a double-click makes a third press a first one
                // again: left presses at 1000, 1300 and 1500 ms give down, double-click, down.
                lastButton_ = twice ? 0 : b.button;
                lastPress_ = b.time;
            }
            // Releases skip the block above, so a double-click is still followed by an ordinary
            // button-up message.
            Callback(msg, b.time, b.x_root, b.y_root);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace zp::x11::ui
