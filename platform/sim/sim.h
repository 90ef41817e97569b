// The simulated desktop: every window, key and clock under test control.
//
// A Desktop replaces the platform's whole state for its lifetime: an empty
// screen, a virtual clock at 0, a private configuration directory (so the
// registry database and INI files are the test's own), and logs of what the
// program did. Create one per test.
#ifndef ZEPHINE32_PLATFORM_SIM_SIM_H
#define ZEPHINE32_PLATFORM_SIM_SIM_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/win32.h"

namespace sim {

// Another program's window.
struct WindowSpec {
    std::string cls = "Notepad";
    std::string app;  // what GetWindowModuleFileNameA answers
    std::string title;
    RECT rect{0, 0, 100, 100};
    DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // a child window (control, MDI client, MDI child)
    HWND owner = nullptr;   // an owned top-level window
    int id = 0;             // control identifier of a child
};

// One thing the program did to the outside world, in order.
struct Event {
    enum Kind {
        Posted,      // PostMessageA to another program's window
        Sent,        // SendMessageA to another program's window
        Foreground,  // SetForegroundWindow (any window); a = 1: activated in place
        Show,        // ShowWindow on another program's window: a = nCmdShow
        CursorSet,   // SetCursorPos: x, y
        Beep,        // MessageBeep: a = type
        Mci,         // mciSendStringA: text = command, a = result
        Play,        // a sound started: text = the file it plays
        Tray,        // Shell_NotifyIconA: a = NIM_ code, text = tip, icon
        MessageBox,  // MessageBoxA: text, caption, a = style
    };
    explicit Event(Kind k = Posted) : kind(k) {}
    Kind kind;
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LONG x = 0, y = 0;
    uint32_t a = 0;
    std::string text;
    std::string caption;
    HICON icon = nullptr;
};

struct Options {
    int screenW = 1024;
    int screenH = 768;
    // Off: like a window manager that cannot activate without raising.
    bool activatesInPlace = true;
};

class Desktop {
  public:
    explicit Desktop(Options options = {});
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    static Desktop& Current();  // the live Desktop; fails the test if none
    // Starts over with an empty desktop, as if this one were destroyed and a
    // new one made: for tables whose rows each want a fresh desktop.
    void Reset(Options options = {});

    // --- other programs' windows ---
    // A new top-level window goes on top of the z-order; a child on top of
    // its siblings. Minimised: pass WS_MINIMIZE in the style.
    HWND Add(const WindowSpec& desc);
    void Close(HWND w);
    void Move(HWND w, RECT r);
    void SetTitle(HWND w, const std::string& title);
    void SetStyle(HWND w, DWORD style);
    void SetExStyle(HWND w, DWORD exStyle);
    void Minimize(HWND w, bool minimized);
    void Raise(HWND w);
    void Lower(HWND w);
    void PlaceBelow(HWND w, HWND above);
    void SetForeground(HWND w);  // as if the user clicked it, without logging
    // Answers SendMessageA to another program's window; default returns 0.
    void OnSend(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> handler);

    // --- input ---
    // The user moves the pointer: the program's low-level mouse hooks hear
    // of it at its next look at the queue (Advance looks first).
    void SetCursor(int x, int y);
    POINT Cursor() const;
    // Both key states at once, or each on its own.
    void SetKey(int vk, bool down, bool toggled = false);
    void SetThreadKey(int vk, bool down, bool toggled = false);
    void SetAsyncKey(int vk, bool down, bool toggled = false);

    // --- the user at our own windows (delivered through the queue) ---
    // Routed by the core as the mouse would be at w's top-level window: the
    // press activates it, the capture takes it, and two clicks at one place
    // without the clock moving on make a double-click where the class asks
    // for them.
    void Click(HWND w, int clientX, int clientY);  // left press and release
    void DoubleClick(HWND w, int clientX, int clientY);
    void RightClickCaption(HWND w);       // right press and release on the title bar
    void ClickControl(HWND dlg, int id);  // a click in the middle of a control
    void DoubleClickControl(HWND dlg, int id);
    void ClickListItem(HWND dlg, int listId, int index, bool doubleClick = false);
    void Key(HWND w, int vk);             // key press and release at w
    void Key(int vk);                     // at the keyboard focus
    void AltKey(int vk);                  // with Alt held
    void Type(const std::string& cp932);  // WM_CHAR for each byte, at the focus
    void CloseBox(HWND w);                // the close box of a caption
    void TrayMouse(UINT mouseMessage);    // an event on our tray icon

    // --- the clock and the script ---
    uint64_t Now() const;
    // Moves the clock on by ms, delivering every timer tick due meanwhile
    // (and first, at the time it stands at, the pointer's move to the hooks);
    // only outside a message loop (to drive ticks directly).
    void Advance(uint64_t ms);
    // Steps for a message loop to take when it would otherwise wait, in
    // order. A loop that waits with no step left fails the test.
    void Then(std::function<void()> step);
    void ThenAdvance(uint64_t ms);
    size_t PendingSteps() const;
    // The topmost of our own visible dialogs, or null.
    HWND ActiveDialog() const;
    // Runs WinMain to its end and returns its exit code.
    int RunWinMain(int nCmdShow = SW_SHOWNORMAL);

    // --- what the program did ---
    const std::vector<Event>& Log() const;
    std::vector<Event> Log(Event::Kind kind) const;
    void ClearLog();
    // Sounds started through the MCI device, by file.
    std::vector<std::string> Plays() const;
    // Our tray icon as it stands, if one is shown.
    const NOTIFYICONDATAA* TrayIcon() const;
    std::string ConfigDir() const;

    struct Impl;

  private:
    void SetUp(Options options);
    void TearDown();
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim

#endif  // ZEPHINE32_PLATFORM_SIM_SIM_H
