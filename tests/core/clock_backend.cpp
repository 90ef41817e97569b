/*
 * Gives the core a clock and the tests a message log. Constructing the backend installs it in the
 * core and empties the log; destroying it takes it out again. Recorder windows append what they
 * are sent to the one log behind SeenLog(), so a test clears it before the step it checks, runs
 * Pump(), then reads the log, often through Only().
 */
#include "tests/core/clock_backend.h"

#include <algorithm>

namespace core_test {

ClockBackend::ClockBackend() {
    zp::Core::Get().Reset(this);
    SeenLog().clear();
}

ClockBackend::~ClockBackend() {
    zp::Core::Get().Reset(nullptr);
}

void ClockBackend::Wait(uint64_t deadline) {
    waits.push_back(deadline);
    if (onWait) {
        // The hook is taken out before it runs, so it may set onWait again for the next wait
        // without losing it.
        auto f = std::move(onWait);
        onWait = nullptr;
        f();
        return;
    }
    if (deadline == zp::kNoDeadline || deadline > end) throw TimeUp{};
    // A deadline already past leaves the clock alone: with now 50, a deadline of 30 keeps it at
    // 50.
    now = std::max(now, deadline);
}

zp::mci::Player& ClockBackend::SoundPlayer() {
    return silence_;
}

std::vector<Seen>& SeenLog() {
    static std::vector<Seen> log;
    return log;
}

void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.window << ":0x" << std::hex << s.msg << std::dec << "(" << s.wParam << ", " << s.lParam
        << ")";
}

static LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    zp::Window* w = zp::Core::Get().Find(h);
    SeenLog().push_back(Seen{w ? w->title : "?", msg, wp, lp});
    return DefWindowProcA(h, msg, wp, lp);
}

const char* RecordingClass(bool dblclks) {
    const char* name = dblclks ? "RecorderDbl" : "Recorder";
    WNDCLASSA wc{};
    wc.style = dblclks ? CS_DBLCLKS : 0;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);  // fails harmlessly once registered
    return name;
}

HWND MakeRecorder(const char* name, RECT r, HWND parent, DWORD style, bool dblclks) {
    if (parent) style |= WS_CHILD;
    return CreateWindowExA(0, RecordingClass(dblclks), name, style, int(r.left), int(r.top),
                           int(r.right - r.left), int(r.bottom - r.top), parent, nullptr, nullptr,
                           nullptr);
}

std::vector<Seen> Only(const std::vector<UINT>& which) {
    std::vector<Seen> out;
    for (const Seen& s : SeenLog())
        if (std::find(which.begin(), which.end(), s.msg) != which.end()) out.push_back(s);
    return out;
}

std::string Title(HWND h) {
    zp::Window* w = zp::Core::Get().Find(h);
    return w ? w->title : "(none)";
}

void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Fetching WM_QUIT removed it, so it is posted again for an outer loop; looping on
            // here would fetch it without end.
            PostQuitMessage(int(m.wParam));
            return;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

}  // namespace core_test
