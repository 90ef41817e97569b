// Helpers shared by the MCI device's tests: a scratch folder, wave files
// written with libsndfile, and a player that only records.
#ifndef ZEPHINE32_TESTS_MCI_MCI_TEST_UTIL_H
#define ZEPHINE32_TESTS_MCI_MCI_TEST_UTIL_H

#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mci/player.h"

namespace mcitest {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zp-mci-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A tone that sweeps both ways across the whole range, so that every
// encoder sees loud and quiet samples and every channel differs.
inline std::vector<float> TestSignal(int channels, int rate, int frames) {
    std::vector<float> s(size_t(frames) * size_t(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[size_t(f) * channels + c] =
                0.9f * float(std::sin(2 * M_PI * (440.0 + 110.0 * c) * f / rate)) *
                float(f % 2000) / 2000.0f;
    return s;
}

// Writes a wave file in `subtype` (SF_FORMAT_PCM_16 and so on). False if
// libsndfile refuses.
inline bool WriteWave(const std::string& path, int subtype, int channels, int rate,
                      const std::vector<float>& samples, int major = SF_FORMAT_WAV) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = major | subtype;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_count_t frames = sf_count_t(samples.size() / size_t(channels));
    bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

inline bool WriteTone(const std::string& path, int subtype = SF_FORMAT_PCM_16, int channels = 1,
                      int rate = 8000, int frames = 800) {
    return WriteWave(path, subtype, channels, rate, TestSignal(channels, rate, frames));
}

// The samples as libsndfile reads them, the reference the device must match.
struct Decoded {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
};
inline Decoded ReadWave(const std::string& path) {
    Decoded d;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return d;
    d.channels = info.channels;
    d.rate = info.samplerate;
    d.samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, d.samples.data(), info.frames);
    sf_close(f);
    return d;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Records what the device asked of it: "play PATH" and "stop".
class FakePlayer final : public zp::mci::Player {
  public:
    bool Play(std::shared_ptr<const zp::mci::Sound> sound) override {
        log.push_back("play " + sound->path);
        last = std::move(sound);
        return output;
    }
    void Stop() override { log.push_back("stop"); }

    bool output = true;  // what Play answers
    std::vector<std::string> log;
    std::shared_ptr<const zp::mci::Sound> last;
};

}  // namespace mcitest

#endif  // ZEPHINE32_TESTS_MCI_MCI_TEST_UTIL_H
