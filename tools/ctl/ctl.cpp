// zephine32-ctl: asks the running program for its identity and run state,
// and pauses, resumes or toggles it, through the control messages, on our
// own platform over the X11 backend, as any other program on the desktop
// would. Nothing stops a second copy of the program from running, so every
// copy on the display is found and each is acted on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/control.h"
#include "platform/core/core.h"
#include "platform/win32.h"
#include "platform/x11/x11_backend.h"
#include "tools/cli/options.h"

#ifndef ZP_VERSION
#define ZP_VERSION "unknown"
#endif

namespace {

// Exit statuses, as --help and the manual page give them.
constexpr int kOk = 0;
constexpr int kNoProgram = 1;
constexpr int kUsage = 2;
constexpr int kPaused = 3;
constexpr int kMixed = 4;
constexpr int kRefused = 5;

const char kHelp[] =
    "Usage: zephine32-ctl [OPTION] COMMAND [WINDOW]\n"
    "Talks to the Zephine32 running on this X display ($DISPLAY).\n"
    "\n"
    "Commands:\n"
    "  identify   say whether Zephine32 is running\n"
    "  state      print \"active\" or \"paused\"\n"
    "  pause      stop moving the focus (as a right-click on the tray icon)\n"
    "  resume     move the focus again\n"
    "  toggle     pause when active, resume when paused\n"
    "  quit       close the program, as its Close does\n"
    "  reload     read the settings again (after zephine32-reg, say)\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version and licence\n"
    "\n"
    "pause, resume and toggle print the state they leave. When more than one\n"
    "copy is running, each is named and acted on; WINDOW (as named, 0x...)\n"
    "acts on that copy alone. quit and reload are taken only where the\n"
    "setting CtlCommands is 1.\n"
    "\n"
    "Exit status: 0 done (for state: active); 3 state: paused; 4 state: the\n"
    "copies differ; 1 no Zephine32 answers on this display, or no display;\n"
    "2 a usage error; 5 quit or reload refused.\n";

enum class Verb { Identify, State, Pause, Resume, Toggle, Quit, Reload };

struct Copy {
    HWND hwnd;
    unsigned long xid;
};

bool Answers(HWND h) {
    return SendMessageA(h, CM_IDENTIFY, 0, 0) == CM_IDENT_REPLY;
}

// Every window of the program's class that answers as the program does;
// another program's window with the same class name does not count. All
// are asked at once, so windows that only pretend to be the program cost
// one wait in all; those that did not answer are named.
std::vector<Copy> FindCopies(zp::x11::X11Backend& backend) {
    zp::Core& c = zp::Core::Get();
    std::vector<HWND> candidates;
    std::vector<zp::Window*> windows;
    for (HWND h : c.ZOrder()) {
        zp::Window* w = c.Find(h);
        if (!w || w->own || w->cls != ZEPHINE_CLASS) continue;
        candidates.push_back(h);
        windows.push_back(w);
    }
    std::vector<std::optional<LRESULT>> answers =
        backend.SendForeignToAll(windows, CM_IDENTIFY, 0, 0);
    std::vector<Copy> copies;
    for (size_t i = 0; i < candidates.size(); ++i) {
        unsigned long xid = (unsigned long)windows[i]->backendId;
        if (!answers[i])
            std::fprintf(stderr, "zephine32-ctl: window 0x%lx did not answer; left alone.\n", xid);
        else if (*answers[i] == CM_IDENT_REPLY)
            copies.push_back({candidates[i], xid});
    }
    return copies;
}

const char* StateName(LRESULT state) {
    return state ? "active" : "paused";
}

// quit and reload: one message each, answered 1 when taken.
int Command(const std::vector<Copy>& copies, Verb verb, bool several) {
    int refused = 0;
    for (const Copy& copy : copies) {
        char who[64] = "";
        if (several) std::snprintf(who, sizeof who, "window 0x%lx: ", copy.xid);
        UINT msg = verb == Verb::Quit ? CM_QUIT : CM_RELOAD;
        if (SendMessageA(copy.hwnd, msg, 0, CM_SETSTATE_GUARD) == 1) {
            std::printf("%s%s\n", who, verb == Verb::Quit ? "closing" : "settings read again");
        } else {
            std::printf("%srefused (its setting CtlCommands is not 1)\n", who);
            ++refused;
        }
    }
    return refused == 0 ? kOk : kRefused;
}

int Run(zp::x11::X11Backend& backend, Verb verb, unsigned long only) {
    std::vector<Copy> copies = FindCopies(backend);
    if (only != 0) {
        std::vector<Copy> named;
        for (const Copy& copy : copies)
            if (copy.xid == only) named.push_back(copy);
        if (named.empty()) {
            std::fprintf(stderr, "zephine32-ctl: no Zephine32 answers as window 0x%lx.\n", only);
            return kNoProgram;
        }
        copies = named;
    }
    if (copies.empty()) {
        std::fputs("zephine32-ctl: no running Zephine32 answers on this display.\n", stderr);
        return kNoProgram;
    }
    bool several = copies.size() > 1;
    if (several)
        std::fprintf(stderr, "zephine32-ctl: %zu copies of Zephine32 are running here; %s each.\n",
                     copies.size(),
                     verb == Verb::Identify || verb == Verb::State ? "asking" : "telling");
    if (verb == Verb::Quit || verb == Verb::Reload) return Command(copies, verb, several);
    int active = 0, paused = 0, gone = 0;
    for (const Copy& copy : copies) {
        char who[64] = "";
        if (several) std::snprintf(who, sizeof who, "window 0x%lx: ", copy.xid);
        if (verb == Verb::Identify) {
            std::printf("%sZephine32 is running (identity 0x%X)\n", who, unsigned(CM_IDENT_REPLY));
            continue;
        }
        LRESULT now = SendMessageA(copy.hwnd, CM_GETSTATE, 0, 0);
        if (verb != Verb::State) {
            WPARAM want = verb == Verb::Resume ? 1 : verb == Verb::Pause ? 0 : (now ? 0 : 1);
            SendMessageA(copy.hwnd, CM_SETSTATE, want, CM_SETSTATE_GUARD);
            // Read back, so the answer is the state the program is in now.
            now = SendMessageA(copy.hwnd, CM_GETSTATE, 0, 0);
        }
        if (!Answers(copy.hwnd)) {
            std::printf("%sgone\n", who);
            ++gone;
            continue;
        }
        std::printf("%s%s\n", who, StateName(now));
        ++(now ? active : paused);
    }
    if (gone == int(copies.size())) return kNoProgram;
    if (verb != Verb::State) return kOk;
    if (paused == 0) return kOk;
    return active == 0 ? kPaused : kMixed;
}

}  // namespace

int main(int argc, char** argv) {
    const zp::cli::Program program{"zephine32-ctl", kHelp, ZP_VERSION};
    int first = 0;
    int status = zp::cli::ParseOptions(program, argc, argv, &first, stdout, stderr);
    if (status >= 0) return status;
    static const std::pair<const char*, Verb> kVerbs[] = {
        {"identify", Verb::Identify}, {"state", Verb::State},   {"pause", Verb::Pause},
        {"resume", Verb::Resume},     {"toggle", Verb::Toggle}, {"quit", Verb::Quit},
        {"reload", Verb::Reload}};
    if (first >= argc) return zp::cli::UsageError(program, "no command given", stderr);
    if (argc - first > 2) return zp::cli::UsageError(program, "one command at a time", stderr);
    const Verb* verb = nullptr;
    for (const auto& [name, v] : kVerbs)
        if (std::strcmp(argv[first], name) == 0) verb = &v;
    if (verb == nullptr)
        return zp::cli::UsageError(
            program, "unknown command '" + std::string(argv[first]).substr(0, 80) + "'", stderr);
    // A window names one copy, as the output names them: 0x and its id.
    unsigned long only = 0;
    if (argc - first == 2) {
        const char* named = argv[first + 1];
        char* end = nullptr;
        only = std::strtoul(named, &end, 16);
        if (std::strncmp(named, "0x", 2) != 0 || named[2] == '\0' || *end != '\0' || only == 0)
            return zp::cli::UsageError(
                program,
                "'" + std::string(named).substr(0, 80) + "' is not a window as 0x... names one",
                stderr);
    }

    std::string error;
    auto backend = zp::x11::X11Backend::Open(nullptr, "zephine32-ctl", &error);
    if (!backend) {
        std::fprintf(stderr, "zephine32-ctl: %s.\n", error.c_str());
        return kNoProgram;
    }
    zp::Core::Get().Reset(backend.get());
    backend->Publish();
    int code = Run(*backend, *verb, only);
    zp::Core::Get().Reset(nullptr);
    return code;
}
