// The platform core: window records, z-order, the message queue, timers.
// Internal to the platform; the program sees only platform/win32.h.
#ifndef ZEPHINE32_PLATFORM_CORE_CORE_H
#define ZEPHINE32_PLATFORM_CORE_CORE_H

#include <cassert>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/backend.h"
#include "platform/win32.h"

namespace zp {

// A pixel buffer, 0x00RRGGBB, top row first.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    void Resize(int w, int h, uint32_t fill = 0xFFFFFF);
    uint32_t* At(int x, int y) {
        return (x >= 0 && y >= 0 && x < width && y < height) ? &pixels[size_t(y) * width + x]
                                                             : nullptr;
    }
};

// An icon as 0xAARRGGBB pixels, top row first.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};
// The pixels of an icon that LoadIconA gave out, or null for any other
// handle (a stale one, null, another kind of object): for a backend that
// shows our icons itself, as a tray icon.
const IconImage* FindIconImage(HICON icon);

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
};

// State kept by the dialog manager for a dialog window; defined there.
struct DialogState;
// State kept by a built-in control (button, edit, static, list box).
struct ControlState {
    virtual ~ControlState() = default;
};

struct Window {
    Window();
    ~Window();  // out of line: DialogState is complete only there
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    DWORD style = 0;  // WS_VISIBLE, WS_DISABLED and WS_MINIMIZE are the live state
    DWORD exStyle = 0;
    RECT rect{};            // screen coordinates, frame included
    HWND parent = nullptr;  // child windows only
    HWND handle = nullptr;
    bool own = false;               // ours (has a window procedure) or another program's
    std::string cls;                // class name, CP932
    std::string app;                // another program's name for itself, CP932
    std::string title;              // CP932
    RECT restored{};                // the rectangle to restore to while minimised
    HWND owner = nullptr;           // top-level windows only
    std::vector<HWND> children;     // topmost first
    int id = 0;                     // control identifier (GWL_ID)
    LONG_PTR userData = 0;          // GWL_USERDATA
    WNDPROC proc = nullptr;         // own windows
    WindowClass* wclass = nullptr;  // own windows
    HINSTANCE instance = nullptr;
    HMENU sysMenu = nullptr;
    bool menuArmed = false;  // Alt was pressed and released: the next arrow drops the system menu
    bool needsPaint = false;
    bool needsErase = false;
    Surface surface;  // own windows: the whole window, frame included
    std::unique_ptr<DialogState> dialog;
    std::unique_ptr<ControlState> control;
    uint64_t backendId = 0;  // the backend's own name for the window (an X id, say)
    bool destroying = false;
    // Some window names this one as its owner, or once did: only then does
    // destroying it look for owned windows among all the others.
    bool owns = false;
    mutable size_t zSlot = 0;  // where it was put in the z-order's array; a hint

    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool Enabled() const { return (style & WS_DISABLED) == 0; }
    bool Minimized() const { return (style & WS_MINIMIZE) != 0; }
    bool TopLevel() const { return parent == nullptr; }
};

// A top-level window's place in the z-order's array, with a copy of what
// the tick's walks read of it (its rectangle): a walk past thousands of
// windows then reads one array from one end, never the records
// themselves, which lie all over the heap. The copy, and the hit test's
// below, are rewritten whenever the record's rectangle or state changes
// (Core::Restated).
struct ZEntry {
    Window* window = nullptr;
    HWND handle = nullptr;
    RECT rect{};
};

// Where a top-level window is hit, kept beside its entry for the hit test
// alone, a little of the memory of an entry, so that a test that misses
// thousands of windows reads little and compares each in one step. The
// lanes are left, top, 1 - right and 1 - bottom, clamped to 32 bits: the
// window holds a point (x, y) when no lane is greater than the same lane
// of (x, y, -x, -y). A hidden window's lanes are all the greatest value.
struct alignas(16) ZHit {
    int32_t lane[4];
};

// What a backend or the simulated desktop passes to create another
// program's window.
struct ForeignSpec {
    std::string cls;
    std::string app;
    std::string title;
    DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    RECT rect{};
    HWND parent = nullptr;  // makes a child window, topmost among its siblings
    HWND owner = nullptr;   // for a top-level window
    int id = 0;
    uint64_t backendId = 0;
};

class Core {
  public:
    // Every call that names a window starts here, thousands of times in a
    // walk down a busy desktop: inline, a load and a test. (A local static
    // here would be made where first asked for, but its guard keeps the
    // compiler from inlining the call.)
    static Core& Get() {
        if (__builtin_expect(instance_ == nullptr, 0)) return Make();
        return *instance_;
    }

    // Replaces the whole state with an empty desktop driven by `backend`.
    // Handles issued before stay dead: they are never reused.
    void Reset(Backend* backend);
    Backend& backend() { return *backend_; }
    // The backend's services, each through its own interface: what the core
    // asks of the outside world goes through these.
    Clock& clock() { return *backend_; }
    InputSource& inputSource() { return *backend_; }
    WindowSystem& windowSystem() { return *backend_; }
    TrayHost& trayHost() { return *backend_; }
    TextService& textService() { return *backend_; }
    SoundOutput& soundOutput() { return *backend_; }
    bool HasBackend() const { return backend_ != nullptr; }

    // Handles. Every handle kind shares one counter, so no two objects ever
    // get the same number within a run.
    uint32_t NextHandleValue() { return ++handleCounter_; }

    Window* Find(HWND h) {
        // A walk asks for each window's neighbour and then its rectangle:
        // the same handle twice in a row. Handles are never reused, so the
        // one remembered goes stale only when its window is destroyed.
        if (h != nullptr && h == lastFound_.first) return lastFound_.second;
        return FindElsewhere(h);
    }
    // A window's rectangle or state was written: the z-order's copy of them
    // follows. Every write of either calls it before anything else can look.
    void Restated(Window& w);
    Window& Create(std::unique_ptr<Window> w);  // assigns the handle and links it
    // Destroys a window and its children, with WM_DESTROY/WM_NCDESTROY for own ones.
    void Destroy(HWND h);

    // Z-order of top-level windows, topmost first, rebuilt only after a
    // change.
    const std::vector<HWND>& ZOrder() const;
    // The same order as the array it is kept in, bottom first.
    const std::vector<ZEntry>& ZStack() const { return zStack_; }
    // The topmost visible top-level window whose rectangle holds p, as a
    // place in ZStack(); SIZE_MAX when there is none.
    size_t ZTopmostHolding(POINT p) const;
    // A walk steps along the array: the entry it stepped to last, when that
    // is h's, so the next step and the rectangle asked for on the way need
    // no record. Null otherwise.
    const ZEntry* WalkedTo(HWND h) const {
        if (walkAt_ >= zStack_.size() || zStack_[walkAt_].handle != h) return nullptr;
        assert(Current(zStack_[walkAt_]));
        return &zStack_[walkAt_];
    }
    // Whether an entry's copy is what its record says.
    static bool Current(const ZEntry& e) {
        return e.handle == e.window->handle &&
               std::memcmp(&e.rect, &e.window->rect, sizeof e.rect) == 0;
    }
    // Where a window is hit, as the hit test keeps it.
    static ZHit HitOf(const Window& w);
    // Whether every copy in the z-order's arrays is what its record says:
    // a write that forgot Restated shows here, in the builds that check.
    bool ZCopiesCurrent() const;
    // Steps a walk along the array, from the entry `at` (as WalkedTo gave
    // it) or from w's, `step` places up (+1) or down (-1); or to the top or
    // the bottom. Where it lands is remembered as where the walk stands, and
    // as the window Find answers next. Null past either end.
    HWND Step(const ZEntry& at, int step) {
        return WalkTo(size_t(&at - zStack_.data()) + size_t(ptrdiff_t(step)));
    }
    HWND Step(const Window& w, int step);
    HWND StepToEnd(bool top) { return WalkTo(top ? zStack_.size() - 1 : 0); }
    void SetZOrder(std::vector<HWND> topFirst);
    void Raise(HWND h);  // to the top
    void Lower(HWND h);  // to the bottom
    void PlaceBelow(HWND h, HWND above);

    HWND foreground = nullptr;
    HWND active = nullptr;  // our active window, when ours is in front
    HWND focus = nullptr;   // our keyboard focus
    HWND capture = nullptr;

    // Other programs' windows, as the backend reports them.
    HWND ForeignCreate(const ForeignSpec& desc);
    void ForeignDestroy(HWND h);
    void ForeignSetRect(HWND h, const RECT& r);
    void ForeignSetTitle(HWND h, std::string title);
    void ForeignSetStyle(HWND h, DWORD style, DWORD exStyle);
    // Minimising keeps the rectangle to restore to; restoring moves the
    // window back there. Visibility is left as it is.
    void ForeignSetMinimized(HWND h, bool minimized);
    // An owner whose own chain of owners leads back to h is refused and h is
    // left unowned, so GetParent never walks in a loop.
    void ForeignSetOwner(HWND h, HWND owner);
    void SetForeground(HWND h);  // what the backend says is in front now
    // The backend's own name for a window, ours or another program's.
    void SetBackendId(HWND h, uint64_t id);

    // Queue.
    void Post(const MSG& m);
    bool TakeMessage(MSG* out, HWND filter, UINT minMsg, UINT maxMsg, bool remove);
    void DropMessagesFor(HWND h);
    bool quitPosted = false;
    int quitCode = 0;

    // Timers.
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT interval;
        uint64_t due;
        TIMERPROC proc;  // null: WM_TIMER goes to the window procedure
    };
    std::vector<Timer> timers;
    uint64_t NextTimerDue() const;
    // Called once a WM_TIMER has been through its window procedure; tests
    // count the program's ticks with it. It outlives Reset.
    std::function<void(HWND, UINT_PTR)> timerHandled;

    // Classes, menus, tray records.
    std::map<std::string, std::unique_ptr<WindowClass>> classes;  // key: lower-case name
    std::map<uint32_t, std::vector<MenuItem>> menus;              // HMENU value -> items
    struct TrayIcon {
        HWND hwnd;
        UINT id;
        NOTIFYICONDATAA data;
    };
    std::vector<TrayIcon> trayIcons;

    // Low-level mouse hooks, newest first, and the latest move they have
    // not been told of yet.
    struct MouseHook {
        HHOOK handle;
        HOOKPROC proc;
    };
    std::vector<MouseHook> mouseHooks;
    bool movePending = false;
    MSLLHOOKSTRUCT pendingMove{};

    // Windows waiting for WM_PAINT, in the order they were invalidated.
    std::vector<HWND> paintQueue;

    // Nesting of modal loops, for the record and for the simulated desktop.
    int modalDepth = 0;

  private:
    static Core& Make();
    static inline Core* instance_ = nullptr;
    Backend* backend_ = nullptr;
    uint32_t handleCounter_ = 0x100;
    // Looked up on every call that names a window, thousands of times in a
    // walk down a busy desktop: hashed, not ordered.
    std::unordered_map<uint32_t, std::unique_ptr<Window>> windows_;
    std::pair<HWND, Window*> lastFound_{};
    Window* FindElsewhere(HWND h);
    void ZInsertBelow(Window& w, Window* above);  // above null: at the top
    void ZRemove(Window& w);
    std::vector<ZEntry>::iterator ZSlot(const Window* w);
    Window* ZBottomWindow() const;
    HWND WalkTo(size_t at);
    std::vector<ZEntry> zStack_;  // the same order, bottom first
    std::vector<ZHit> zHits_;     // one for each entry of zStack_
    size_t walkAt_ = SIZE_MAX;    // where the last step of a walk landed
    mutable std::vector<HWND> zorder_;
    mutable bool zorderStale_ = false;
    std::deque<MSG> queue_;
};

// Whether r holds p: the left and top edges are inside, the right and
// bottom ones outside.
inline bool RectHolds(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

inline uint32_t HandleValue(const void* h) {
    return uint32_t(uintptr_t(h));
}
template <class H>
H MakeHandle(uint32_t v) {
    return reinterpret_cast<H>(uintptr_t(v));
}

// Frame metrics of our own windows.
inline constexpr int kCaptionHeight = 19;
inline constexpr int kBorder = 1;
inline constexpr int kDialogFrame = 3;

// The client rectangle of an own window, relative to the window's top-left.
RECT ClientArea(const Window& w);

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_CORE_H
