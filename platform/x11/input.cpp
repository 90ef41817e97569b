// Input state from raw events, with a query only where an answer is stale.
#include "platform/x11/input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <initializer_list>

#include "platform/x11/keys.h"

namespace zp::x11 {

namespace {

// Raw events come from every master device, whatever window has the focus
// or a grab.
void SelectRawEvents(Display* d, ::Window root, std::initializer_list<int> kinds) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    for (int kind : kinds) XISetMask(bits, kind);
    XISelectEvents(d, root, &mask, 1);
}

}  // namespace

void InputState::Open() {
    Display* d = c_.d;
    int event = 0, err = 0;
    if (XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &err)) {
        int major = 2, minor = 2;
        ++c_.stats.roundTrips;
        if (XIQueryVersion(d, &major, &minor) == Success) {
            SelectRawEvents(d, c_.root,
                            {XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease, XI_RawKeyPress,
                             XI_RawKeyRelease});
        } else {
            xiOpcode_ = -1;
        }
    } else {
        xiOpcode_ = -1;
    }
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(d, &xkbOpcode, &xkbEventBase_, &xkbError, &xkbMajor, &xkbMinor)) {
        XkbSelectEventDetails(d, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                              XkbAllIndicatorsMask);
    } else {
        xkbEventBase_ = -1;
    }
}

void InputState::Load() {
    QueryPointer();
    QueryKeys();
    QueryIndicators();
}

// Example: with the last query at 0xFFFFFFFE, serial 3 gives a difference of 5 and marks the
// pointer stale, while serial 0xFFFFFFF0 gives -14 and is ignored. An equal serial counts as
// stale, since the event may have come after the answer.
void InputState::MayHaveMoved(unsigned long serial) {
    // An event names the last request the server had handled when it made
    // the event: one made before our last query is in that query's answer.
    // Sequence numbers wrap; what counts is whether it comes before.
    if (queried_ && int(unsigned(serial) - querySequence_) < 0) return;
    pointerDirty_ = true;
}

// One reply refreshes both position and buttons, so a stale button costs the same query as a stale
// pointer.
void InputState::QueryPointer() {
    int rx = 0, ry = 0;
    unsigned mask = 0;
    ++c_.stats.pointerQueries;
    queried_ = true;
    if (c_.QueryPointer(&rx, &ry, &mask, &querySequence_)) {
        pointer_ = POINT{rx, ry};
        pointerKnown_ = true;
        // X numbers the middle button 2 and the right one 3; left and right held together give 5.
        buttons_ = ((mask & Button1Mask) ? 1u : 0u) | ((mask & Button2Mask) ? 2u : 0u) |
                   ((mask & Button3Mask) ? 4u : 0u);
    }
    // The marks are cleared even if the query failed; the previous position and buttons then
    // stand.
    pointerDirty_ = false;
    pointerAsked_ = true;
    buttonsDirty_ = false;
}

void InputState::QueryKeys() {
    char keys[32] = {};
    ++c_.stats.roundTrips;
    XQueryKeymap(c_.d, keys);
    // The server sends one bit per keycode, lowest bit first: keycode 38 is bit 6 of byte 4.
    for (int i = 0; i < 256; ++i) keysDown_[i] = (keys[i / 8] >> (i % 8)) & 1;
    keysDirty_ = false;
}

void InputState::QueryIndicators() {
    unsigned state = 0;
    ++c_.stats.roundTrips;
    // On failure the previous indicators are kept.
    if (XkbGetIndicatorState(c_.d, XkbUseCoreKbd, &state) == Success) indicators_ = state;
    indicatorsDirty_ = false;
}

// A KeyCode is one byte, so it always fits the 256 bits of keysDown_; code 0 means no key on this
// keyboard gives the symbol.
bool InputState::KeyDown(KeySym sym) {
    if (sym == NoSymbol) return false;
    if (keysDirty_) QueryKeys();
    KeyCode code = XKeysymToKeycode(c_.d, sym);
    return code != 0 && keysDown_[code];
}

// CurrentTime is a placeholder, not a time, and must not overwrite the last real one.
void InputState::NoteTime(Time t) {
    if (t != CurrentTime) lastTime = t;
}

void InputState::OnGeneric(XEvent& ev) {
    XGenericEventCookie* cookie = &ev.xcookie;
    if (cookie->extension != xiOpcode_) return;
    // The event itself carries only a cookie. Its data is fetched here and must be freed at the
    // end, so the cases below break out of the switch and do not return.
    if (!XGetEventData(c_.d, cookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    NoteTime(raw->time);
    switch (cookie->evtype) {
        case XI_RawMotion:
            // A raw event has no root position, so motion only marks the pointer stale, while
            // buttons and keys are updated in place.
            MayHaveMoved(ev.xany.serial);
            break;
        case XI_RawButtonPress:
        case XI_RawButtonRelease: {
            // Other buttons, such as the wheel's 4 and 5, give 0 and change nothing.
            unsigned bit = raw->detail == 1   ? 1u
                           : raw->detail == 2 ? 2u
                           : raw->detail == 3 ? 4u
                                              : 0u;
            if (cookie->evtype == XI_RawButtonPress) {
                buttons_ |= bit;
            } else {
                buttons_ &= ~bit;
            }
            break;
        }
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
            // detail is a plain int, and the bitset's index is not checked.
            if (raw->detail >= 0 && raw->detail < 256)
                keysDown_[size_t(raw->detail)] = cookie->evtype == XI_RawKeyPress;
            break;
        default:
            break;
    }
    XFreeEventData(c_.d, cookie);
}

bool InputState::Handle(XEvent& ev) {
    ++c_.stats.eventsHandled;
    switch (ev.type) {
        case MapNotify:
        case UnmapNotify:
            MayHaveMoved(ev.xany.serial);
            return false;
        case PropertyNotify:
            NoteTime(ev.xproperty.time);
            return false;
        case EnterNotify:
        case LeaveNotify:
            // Warps by other programs make no raw motion; crossing into
            // another top-level window still says the pointer moved.
            NoteTime(ev.xcrossing.time);
            MayHaveMoved(ev.xany.serial);
            return true;
        case GenericEvent:
            OnGeneric(ev);
            return true;
        case MappingNotify:
            XRefreshKeyboardMapping(&ev.xmapping);
            return true;
        default:
            if (xkbEventBase_ >= 0 && ev.type == xkbEventBase_) {
                const auto* xkb = reinterpret_cast<const XkbAnyEvent*>(&ev);
                if (xkb->xkb_type == XkbIndicatorStateNotify) {
                    indicators_ = reinterpret_cast<const XkbIndicatorNotifyEvent*>(&ev)->state;
                    indicatorsDirty_ = false;
                }
                return true;
            }
            return false;
    }
}

// Looks through the events that have arrived without taking them, so a
// question in the middle of a tick knows whether its remembered answer is
// still good. Sends no request.
Bool InputState::NotePending(Display*, XEvent* ev, XPointer arg) {
    auto* self = reinterpret_cast<InputState*>(arg);
    ++self->c_.stats.eventsSeenWaiting;
    switch (ev->type) {
        case EnterNotify:
        case LeaveNotify:
        case MapNotify:
        case UnmapNotify:
            self->MayHaveMoved(ev->xany.serial);
            break;
        case GenericEvent:
            if (ev->xcookie.extension == self->xiOpcode_) {
                switch (ev->xcookie.evtype) {
                    case XI_RawMotion:
                        self->MayHaveMoved(ev->xany.serial);
                        break;
                    case XI_RawButtonPress:
                    case XI_RawButtonRelease:
                        self->buttonsDirty_ = true;
                        break;
                    case XI_RawKeyPress:
                    case XI_RawKeyRelease:
                        self->keysDirty_ = true;
                        break;
                    default:
                        break;
                }
            }
            break;
        default:
            if (self->xkbEventBase_ >= 0 && ev->type == self->xkbEventBase_)
                self->indicatorsDirty_ = true;
            break;
    }
    return False;
}

// One look per tick is enough: a tick asks for the pointer and the keys
// several times within microseconds, and each look costs a read on the
// connection.
void InputState::Peek() {
    auto now = std::chrono::steady_clock::now();
    if (peeked_ && now - lastPeek_ < std::chrono::milliseconds(2)) return;
    peeked_ = true;
    lastPeek_ = now;
    if (drained_) {
        drained_ = false;
        // Nothing was read since; only what another look took in waits.
        if (QLength(c_.d) == 0) return;
    } else if (XEventsQueued(c_.d, QueuedAfterReading) == 0) {
        // Events held by Xlib, or one read of the socket when none are.
        return;
    }
    XEvent unused;
    XCheckIfEvent(c_.d, &unused, NotePending, reinterpret_cast<XPointer>(this));
}

POINT InputState::Pointer() {
    if (xiOpcode_ < 0) {
        QueryPointer();
        return pointer_;
    }
    Peek();
    if (pointerDirty_ || !pointerKnown_ || !pointerAsked_) {
        if (pointerKnown_ && pointerAsked_) ++c_.stats.pointerRequeries;
        QueryPointer();
    }
    return pointer_;
}

bool InputState::MovedSinceAsked() {
    if (xiOpcode_ < 0) return false;
    Peek();
    return pointerDirty_ && pointerKnown_;
}

// pointerDirty_ is left alone, so a stale mark set earlier still leads to a query.
void InputState::Warped(int x, int y) {
    pointer_ = POINT{x, y};
    pointerKnown_ = true;
    pointerAsked_ = true;
}

SHORT InputState::KeyState(int vk) {
    if (xiOpcode_ < 0) {
        // No raw events arrive to mark these stale, so each question must query.
        buttonsDirty_ = keysDirty_ = true;
    } else {
        Peek();
    }
    bool down = false, toggled = false;
    // The same bits as in buttons_; 0 means the key is looked up on the keyboard.
    unsigned button = vk == VK_LBUTTON ? 1u : vk == VK_MBUTTON ? 2u : vk == VK_RBUTTON ? 4u : 0u;
    if (button != 0) {
        if (buttonsDirty_) QueryPointer();
        down = (buttons_ & button) != 0;
    } else {
        KeySyms syms = KeySymsOf(vk);
        // The first KeyDown clears keysDirty_, so checking the right-hand key costs no second
        // query. A missing key is NoSymbol and answers false.
        down = KeyDown(syms.left) || KeyDown(syms.right);
        if (vk == VK_CAPITAL) {
            if (indicatorsDirty_) QueryIndicators();
            toggled = (indicators_ & 1u) != 0;
        }
    }
    // 0x8000 is the sign bit of a SHORT, so a key that is down reads as negative; Caps Lock held
    // and lit gives 0x8001.
    return SHORT((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

bool MotionWatch::Open(Display* main) {
    if (d_) return true;
    std::unique_ptr<Display, Closer> d(XOpenDisplay(DisplayString(main)));
    if (!d) return false;
    int opcode = 0, event = 0, err = 0, major = 2, minor = 2;
    if (!XQueryExtension(d.get(), "XInputExtension", &opcode, &event, &err) ||
        XIQueryVersion(d.get(), &major, &minor) != Success)
        return false;
    SelectRawEvents(d.get(), DefaultRootWindow(d.get()), {XI_RawMotion});
    // Once the hook is in, every move after it is heard: the server has
    // taken the selection before this returns, not at some later flush.
    XSync(d.get(), False);
    d_ = std::move(d);
    return true;
}

int MotionWatch::Fd() const {
    return d_ ? ConnectionNumber(d_.get()) : -1;
}

bool MotionWatch::Drain() {
    if (!d_) return false;
    bool moved = false;
    // Only raw motion was asked for, so any event is one.
    while (XPending(d_.get()) > 0) {
        XEvent ev;
        XNextEvent(d_.get(), &ev);
        moved = true;
    }
    return moved;
}

}  // namespace zp::x11
