// The zephine32 executable: the program over the real desktop.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/control.h"
#include "platform/core/core.h"
#include "platform/registry/registry.h"
#include "platform/win32.h"
#include "platform/x11/autostart.h"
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
// wait for ticks instead of guessing a time; the three counts after them say,
// as of the last tick, how many activations were asked of the manager, how
// many were withheld while another client held a grab, and how many pointer
// moves were not shown for one, so that a test that saw nothing happen can
// say which side let it down. Shared memory: the counts cost the program no
// request and the test no question.
class TestCounts {
  public:
    enum Slot { kTicks, kActivations, kWithheld, kHidden, kSlots };

    explicit TestCounts(const char* path) {
        if (path == nullptr || *path == '\0') return;
        int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        if (ftruncate(fd, kBytes) == 0) {
            void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) slots_ = static_cast<uint64_t*>(p);
        }
        close(fd);
    }
    ~TestCounts() {
        if (slots_) munmap(slots_, kBytes);
    }
    TestCounts(const TestCounts&) = delete;
    TestCounts& operator=(const TestCounts&) = delete;

    explicit operator bool() const { return slots_ != nullptr; }
    // The counts first: a test that sees the tick sees them as of it.
    void Tick(const zp::x11::Stats& st) {
        __atomic_store_n(&slots_[kActivations], st.activations, __ATOMIC_RELAXED);
        __atomic_store_n(&slots_[kWithheld], st.activationsWithheld, __ATOMIC_RELAXED);
        __atomic_store_n(&slots_[kHidden], st.movesHidden, __ATOMIC_RELAXED);
        __atomic_add_fetch(&slots_[kTicks], 1, __ATOMIC_RELEASE);
    }

  private:
    static constexpr size_t kBytes = kSlots * sizeof(uint64_t);
    uint64_t* slots_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    zp::x11::Options options;
    int status = zp::x11::ParseCommandLine(argc, argv, &options, stdout, stderr);
    if (status >= 0) return status;
    if (options.autostart != zp::x11::Options::Autostart::Leave) {
        std::error_code ec;
        std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        auto dirs = zp::x11::FindAutostartDirs(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                                               std::getenv("XDG_CONFIG_DIRS"));
        return zp::x11::SetAutostart(options.autostart == zp::x11::Options::Autostart::On, dirs,
                                     self, stdout, stderr);
    }

    // Before anything can be interrupted half-way: from here a signal is
    // only a byte in a pipe until the message loop takes it.
    zp::x11::EndSignals endSignals;
    endSignals.Install();

    bool wayland =
        zp::x11::IsWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
    const char kWaylandNotice[] =
        "this is a Wayland session; an X11 program sees only the windows of other X11 programs "
        "(through Xwayland), so focus follows the mouse only among those.";
    if (wayland) std::fprintf(stderr, "zephine32: %s\n", kWaylandNotice);

    std::string error;
    auto backend = zp::x11::X11Backend::Open(nullptr, "zephine32", &error);
    if (!backend) {
        std::fprintf(stderr, "zephine32: %s. It needs an X desktop to run on.\n", error.c_str());
        return 1;
    }
    // Started from a menu or with the session, nobody reads stderr: what the
    // user should know is shown on the desktop too.
    backend->UseSessionBus();
    zp::reg::ShowProblemsWith(
        [&backend](const std::string& line) { backend->ShowNotice("Zephine32", line); });
    if (wayland) backend->ShowNotice("Zephine32", kWaylandNotice);
    if (!backend->ClaimDisplay()) {
        const char kSecondCopy[] =
            "another copy is already running on this display; this one runs as well, and both "
            "move the focus.";
        std::fprintf(stderr, "zephine32: %s\n", kSecondCopy);
        backend->ShowNotice("Zephine32", kSecondCopy);
    }
    // What other programs may send: the control messages, and the restore
    // and minimise requests; nothing that drives the program from inside.
    backend->AcceptFromPeers({
        {WM_NULL, 0, 0},
        {CM_IDENTIFY, 0, 0},
        {CM_GETSTATE, 0, 0},
        {CM_SETSTATE, 0, 0},
        {CM_QUIT, 0, 0},
        {CM_RELOAD, 0, 0},
        {WM_SYSCOMMAND, 0xFFF0, SC_RESTORE},
        {WM_SYSCOMMAND, 0xFFF0, SC_MINIMIZE},
    });
    zp::Core::Get().Reset(backend.get());
    TestCounts counts(std::getenv("ZP_TEST_TICKS"));
    if (counts)
        zp::Core::Get().timerHandled = [&counts, &backend](HWND h, UINT_PTR) {
            // The main window's only timer is the tick.
            zp::Window* w = zp::Core::Get().Find(h);
            if (w && w->cls == ZEPHINE_CLASS) counts.Tick(backend->stats());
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
    zp::reg::ShowProblemsWith(nullptr);
    return result;
}
