// The program's resident size on a bare Xvfb (its banner shows), read from
// /proc: at rest, after the launcher, the operating-environment dialog, the
// exclusion dialog and the About box have each been opened and closed once,
// and after a second such round. Several sessions; medians printed. Given
// the paths of other builds of zephine32, it measures each of them too, the
// sessions taking turns, so that the figures are side by side:
//   build/bench/x11ui/dialog_memory /tmp/old/build/platform/x11/zephine32
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/session.h"

namespace {

constexpr int kCaption = 19;

long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Waits until the size has stopped changing: the program draws, then rests.
long SettledKb(xt::Session& s) {
    long last = -1, now = ResidentKb(s.program().pid());
    for (int i = 0; i < 40 && now != last; ++i) {
        xt::PollUntil([] { return false; }, 100);
        last = now;
        now = ResidentKb(s.program().pid());
    }
    return now;
}

bool OpenAndClose(xt::Session& s, unsigned long key, const std::string& title) {
    s.Key(key, {XK_Alt_L});
    if (!s.WaitFor(title)) return false;
    s.Key(XK_Escape);
    return s.WaitGone(title);
}

// Every dialog once; false when one did not open.
bool Round(xt::Session& s) {
    xt::Box banner;
    if (!s.Rect(s.Find("Zephine"), &banner)) return false;
    s.Click(1, banner.x + banner.w / 2, banner.y + kCaption + 50);
    if (!s.WaitFor("SETUP")) return false;
    if (!OpenAndClose(s, XK_d, "動作環境") || !OpenAndClose(s, XK_a, "対象外アプリの登録"))
        return false;
    s.Key(XK_Escape);
    if (!s.WaitGone("SETUP")) return false;
    // The About box, from the banner's system menu: its last item.
    s.Click(3, banner.x + 100, banner.y + 1 + kCaption / 2);
    ::Window menu = 0;
    if (!xt::PollUntil([&] { return (menu = s.FindPopup("")) != 0; }, 3000)) return false;
    xt::Box m;
    if (!s.Rect(menu, &m)) return false;
    s.Click(1, m.x + 30, m.y + m.h - 2 - 9);
    if (!s.WaitFor("About Zephine32")) return false;
    s.Key(XK_Escape);
    return s.WaitGone("About Zephine32");
}

long Median(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Figures {
    std::vector<long> rest, once, twice;
};

bool Measure(const std::string& program, Figures* f) {
    xt::Session s("");
    if (!s.ok() || !s.StartProgram(xt::Session::Ready::Banner, program)) {
        std::fprintf(stderr, "%s: no session: %s\n", program.c_str(), s.error().c_str());
        return false;
    }
    f->rest.push_back(SettledKb(s));
    if (!Round(s)) return false;
    f->once.push_back(SettledKb(s));
    if (!Round(s)) return false;
    f->twice.push_back(SettledKb(s));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    if (const char* r = std::getenv("ZP_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(r));
    std::vector<std::string> programs = {ZP_ZEPHINE32_PATH};
    for (int i = 1; i < argc; ++i) programs.push_back(argv[i]);
    std::vector<Figures> figures(programs.size());
    for (int i = 0; i < rounds; ++i)
        for (size_t p = 0; p < programs.size(); ++p)
            if (!Measure(programs[p], &figures[p])) {
                std::fprintf(stderr, "%s: a dialog did not open\n", programs[p].c_str());
                return 1;
            }
    std::printf(
        "resident size, median of %d sessions each (kB): at rest / every dialog opened "
        "and closed once / after a second round\n",
        rounds);
    for (size_t p = 0; p < programs.size(); ++p)
        std::printf("  %ld / %ld / %ld  %s\n", Median(figures[p].rest), Median(figures[p].once),
                    Median(figures[p].twice), programs[p].c_str());
    return 0;
}
