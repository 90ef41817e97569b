// The pointer, buttons, keys and keyboard indicators as the program asks
// about them. XInput2's raw events and XKB's indicator events say when a
// remembered answer has gone stale, so a tick asks the server for none of
// them but the pointer. Another program's warp makes no raw motion and,
// within one window, no crossing either, so the pointer is asked for once
// per tick (per wait), and not again within it unless events say it moved;
// after our own warp its place is known. Without XInput2 every question is
// a query.
#ifndef ZEPHINE32_PLATFORM_X11_INPUT_H
#define ZEPHINE32_PLATFORM_X11_INPUT_H

#include <X11/Xlib.h>

#include <bitset>
#include <chrono>
#include <memory>

#include "platform/win32.h"
#include "platform/x11/connection.h"

namespace zp::x11 {

class InputState {
  public:
    explicit InputState(Connection& c) : c_(c) {}

    // Asks for the raw input and indicator events.
    void Open();
    // Reads the state once, at start.
    void Load();
    // Takes what an event says about input or the server's time. True when
    // the event concerns input alone and nothing else needs to see it.
    bool Handle(XEvent& ev);
    // A wait has begun: the next question looks at the connection afresh,
    // and the next question about the pointer asks the server.
    void Rewind() {
        peeked_ = false;
        drained_ = false;
        pointerAsked_ = false;
    }
    // Every event that had arrived was just handled: the next look finds
    // what one would, with no read of the connection.
    void Drained() { drained_ = true; }

    POINT Pointer();
    // Whether events that have arrived already say the pointer moved since
    // it was last asked for, so that a question about it goes to the server.
    bool MovedSinceAsked();
    void Warped(int x, int y);
    // Down and toggled, as GetKeyState answers, for a virtual key.
    SHORT KeyState(int vk);
    // The latest server time seen, for requests a window manager may refuse
    // as older than the focus it gave meanwhile.
    Time lastTime = CurrentTime;

  private:
    void QueryPointer();
    void QueryKeys();
    void QueryIndicators();
    bool KeyDown(KeySym sym);
    void NoteTime(Time t);
    // An event (with its serial) says the pointer may be elsewhere, unless
    // the last query was answered after it.
    void MayHaveMoved(unsigned long serial);
    void OnGeneric(XEvent& ev);
    void Peek();
    static Bool NotePending(Display*, XEvent* ev, XPointer arg);

    Connection& c_;
    int xiOpcode_ = -1;
    int xkbEventBase_ = -1;
    POINT pointer_{};
    bool pointerKnown_ = false;
    bool pointerDirty_ = true;
    bool pointerAsked_ = false;  // since the last wait
    bool queried_ = false;
    unsigned querySequence_ = 0;  // of the last query
    unsigned buttons_ = 0;        // bit 0 left, 1 middle, 2 right
    bool buttonsDirty_ = true;
    std::bitset<256> keysDown_;
    bool keysDirty_ = true;
    unsigned indicators_ = 0;
    bool indicatorsDirty_ = true;
    bool peeked_ = false;   // since the last wait
    bool drained_ = false;  // since the last wait or look
    std::chrono::steady_clock::time_point lastPeek_;
};

// A connection of its own that hears of nothing but the pointer's raw
// motion, open while the program watches the pointer. The main connection
// carries a busy desktop's stream of changes and is read in batches; a move
// must not wait behind them, and on this one nothing else ever arrives.
class MotionWatch {
  public:
    // Connects to the same server as `d` and asks for raw motion. False
    // (and nothing open) without XInput2 or a second connection.
    bool Open(Display* d);
    void Close() { d_.reset(); }
    // The descriptor to poll, -1 while closed.
    int Fd() const;
    // Takes what has arrived; true when the pointer moved.
    bool Drain();

  private:
    struct Closer {
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    std::unique_ptr<Display, Closer> d_;
};

}  // namespace zp::x11

#endif  // ZEPHINE32_PLATFORM_X11_INPUT_H
