// What a focus change pays for its sound: the time "play wa from 0" takes to
// return from mciSendStringA, with the alias open as the program leaves it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/mci/alsa_player.h"
#include "platform/mci/device.h"
#include "platform/win32.h"

namespace {

// Only what the MCI device reaches: the sound player.
class SoundOnlyBackend final : public zp::Backend {
  public:
    explicit SoundOnlyBackend(zp::mci::Player& player) : player_(player) {}
    uint64_t Now() override { return 0; }
    void Wait(uint64_t) override {}
    POINT CursorPos() override { return {}; }
    bool SetCursorPos(int, int) override { return false; }
    SHORT KeyState(int, bool) override { return 0; }
    SIZE ScreenSize() override { return {640, 480}; }
    bool Activate(zp::Window&) override { return false; }
    bool ShowForeign(zp::Window&, int) override { return false; }
    bool PostForeign(zp::Window&, UINT, WPARAM, LPARAM) override { return true; }
    LRESULT SendForeign(zp::Window&, UINT, WPARAM, LPARAM) override { return 0; }
    void Beep(UINT) override {}
    bool Tray(DWORD, const NOTIFYICONDATAA&) override { return false; }
    zp::mci::Player& SoundPlayer() override { return player_; }

  private:
    zp::mci::Player& player_;
};

class NullPlayer final : public zp::mci::Player {
  public:
    bool Play(std::shared_ptr<const zp::mci::Sound>) override { return true; }
    void Stop() override {}
};

// The default ALSA device of this process becomes one that accepts samples
// as fast as they come and throws them away, so the worker really opens,
// writes and restarts, as on a sound card, without one.
void UseDiscardingAlsaDevice() {
    static bool done = false;
    if (done) return;
    done = true;
    auto path = std::filesystem::temp_directory_path() /
                ("zp-mci-bench-" + std::to_string(getpid()) + ".asoundrc");
    std::ofstream(path) << "pcm.zp_sink { type null }\n"
                           "pcm.!default { type file slave.pcm \"zp_sink\" format \"raw\" "
                           "file \"/dev/null\" }\n";
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

const char* kSample = "/usr/share/sounds/alsa/Front_Center.wav";

void PlayLoop(benchmark::State& state, zp::mci::Player& player) {
    SoundOnlyBackend backend(player);
    zp::Core::Get().Reset(&backend);
    zp::mci::ResetSystemDevice();
    char ret[100];
    std::string open = std::string("open ") + kSample + " alias wa";
    if (mciSendStringA(open.c_str(), ret, sizeof ret, nullptr) != 0) {
        state.SkipWithError("the alsa-utils sample did not open");
        return;
    }
    MCIERROR last = 0;
    for (auto _ : state) {
        last = mciSendStringA("play wa from 0", ret, sizeof ret, nullptr);
        benchmark::DoNotOptimize(last);
    }
    if (last != 0) state.SkipWithError("play failed");
    mciSendStringA("close wa", ret, sizeof ret, nullptr);
    zp::Core::Get().Reset(nullptr);
}

// The real thing: each play hands the sound to the ALSA worker, which drops
// what it was writing and starts again.
void BM_PlayOnAlsa(benchmark::State& state) {
    UseDiscardingAlsaDevice();
    zp::mci::AlsaPlayer player;
    PlayLoop(state, player);
    player.Stop();
}
BENCHMARK(BM_PlayOnAlsa)->Unit(benchmark::kMicrosecond);

// The interpreter alone, for comparison: parsing and the alias lookup.
void BM_PlayInterpreterOnly(benchmark::State& state) {
    NullPlayer player;
    PlayLoop(state, player);
}
BENCHMARK(BM_PlayInterpreterOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
