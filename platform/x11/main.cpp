// The zephine32 executable: the program over the real desktop.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/control.h"
#include "platform/core/core.h"
#include "platform/win32.h"
#include "platform/x11/session.h"
#include "platform/x11/x11_backend.h"

namespace {

// The session is ending: close our main windows as the Close command
// would, so the program stops its timer and deletes its tray icon on its
// own road out. Dialogs are owned and go with their owner.
void CloseMainWindows() {
    zp::Core& c = zp::Core::Get();
    std::vector<HWND> mains;
    for (HWND h : c.ZOrder()) {
        zp::Window* w = c.Find(h);
        if (w && w->own && w->owner == nullptr && !w->destroying && w->cls != "#32768")
            mains.push_back(h);
    }
    for (HWND h : mains) PostMessageA(h, WM_CLOSE, 0, 0);
}

// For the tests only: with ZP_TEST_TICKS naming a file, the first eight
// bytes of that file count the ticks the program has run, so that a test can
// wait for ticks instead of guessing a time. Shared memory: the count costs
// the program no request and the test no question.
class TickCount {
  public:
    explicit TickCount(const char* path) {
        if (path == nullptr || *path == '\0') return;
        int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        if (ftruncate(fd, sizeof(uint64_t)) == 0) {
            void* p = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) count_ = static_cast<uint64_t*>(p);
        }
        close(fd);
    }
    ~TickCount() {
        if (count_) munmap(count_, sizeof *count_);
    }
    TickCount(const TickCount&) = delete;
    TickCount& operator=(const TickCount&) = delete;

    explicit operator bool() const { return count_ != nullptr; }
    void Add() { __atomic_add_fetch(count_, 1, __ATOMIC_RELEASE); }

  private:
    uint64_t* count_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    zp::x11::Options options;
    int status = zp::x11::ParseCommandLine(argc, argv, &options, stdout, stderr);
    if (status >= 0) return status;

    // Before anything can be interrupted half-way: from here a signal is
    // only a byte in a pipe until the message loop takes it.
    zp::x11::EndSignals endSignals;
    endSignals.Install();

    if (zp::x11::IsWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")))
        std::fputs(
            "zephine32: this is a Wayland session; an X11 program sees only the windows of "
            "other X11 programs (through Xwayland), so focus follows the mouse only among "
            "those.\n",
            stderr);

    std::string error;
    auto backend = zp::x11::X11Backend::Open(nullptr, "zephine32", &error);
    if (!backend) {
        std::fprintf(stderr, "zephine32: %s. It needs an X desktop to run on.\n", error.c_str());
        return 1;
    }
    // What other programs may send: the control messages, and the restore
    // and minimise requests; nothing that drives the program from inside.
    backend->AcceptFromPeers({
        {WM_NULL, 0, 0},
        {CM_IDENTIFY, 0, 0},
        {CM_GETSTATE, 0, 0},
        {CM_SETSTATE, 0, 0},
        {WM_SYSCOMMAND, 0xFFF0, SC_RESTORE},
        {WM_SYSCOMMAND, 0xFFF0, SC_MINIMIZE},
    });
    zp::Core::Get().Reset(backend.get());
    TickCount ticks(std::getenv("ZP_TEST_TICKS"));
    if (ticks)
        zp::Core::Get().timerHandled = [&ticks](HWND h, UINT_PTR) {
            // The main window's only timer is the tick.
            zp::Window* w = zp::Core::Get().Find(h);
            if (w && w->cls == ZEPHINE_CLASS) ticks.Add();
        };
    backend->SetWakeFd(endSignals.fd(), [&endSignals] {
        if (endSignals.Take()) CloseMainWindows();
    });
    // Started with the session, the program may come up a moment before the
    // panel that holds the tray; it decides on tray mode only once.
    backend->AwaitTaskbar(options.panelWaitMs);
    backend->Publish();
    int result = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    backend->SetWakeFd(-1, nullptr);
    zp::Core::Get().timerHandled = nullptr;
    zp::Core::Get().Reset(nullptr);
    return result;
}
