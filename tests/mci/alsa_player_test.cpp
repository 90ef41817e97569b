// The ALSA player, through an ALSA setup private to the test: the default
// device writes the raw samples it receives to a file, and a second device
// writes them into a FIFO that the test drains at its own pace, so that a
// sound can be caught while it plays.
#include "platform/mci/alsa_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "mci_test_util.h"
#include "platform/mci/device.h"

namespace {

using namespace std::chrono_literals;
using zp::mci::AlsaPlayer;
using zp::mci::Device;
using zp::mci::Sound;

// Set by SetUpTestSuite and deleted by TearDownTestSuite. OutPath and FifoPath dereference it
// without a check, so they may be called only between the two.
mcitest::TempDir* gDir = nullptr;
std::string OutPath() {
    return *gDir / "out.raw";
}
std::string FifoPath() {
    return *gDir / "paced.fifo";
}

// PacedTest is a second name for this fixture. GoogleTest runs the suite setup once per suite
// name, so each of the two suites gets its own folder, configuration and FIFO. Within a suite the
// tests share out.raw, which SetUp removes before each test.
class AlsaPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gDir = new mcitest::TempDir;
        std::string config = *gDir / "asoundrc";
        // Only this file is read: no card, no user or system setup.
        mcitest::WriteBytes(
            config,
            "pcm.zp_sink { type null }\n"
            "pcm.!default { type file slave.pcm \"zp_sink\" format \"raw\" file \"" +
                OutPath() +
                "\" }\n"
                "pcm.paced { type file slave.pcm \"zp_sink\" format \"raw\" file \"" +
                FifoPath() +
                "\" }\n"
                // Integer input only, like a sound card with no converter in front.
                "pcm.s16only { type file format \"raw\" file \"" +
                OutPath() +
                "\" slave.pcm { type linear slave { pcm \"zp_sink\" format S16_LE } } }\n");
        // The 1 lets the second suite replace the path of the first, whose folder is gone by then.
        // The variable must be set before a player opens a device, since ALSA finds its
        // configuration through it.
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        ASSERT_EQ(mkfifo(FifoPath().c_str(), 0600), 0);
    }
    static void TearDownTestSuite() {
        delete gDir;
        gDir = nullptr;
    }
    void SetUp() override { std::filesystem::remove(OutPath()); }

    // Takes the bytes as floats in host order, so it suits devices that were given float samples;
    // the 16-bit test reads the bytes itself. A missing file gives an empty result, and the
    // division drops an incomplete last sample: 10 bytes give 2 floats.
    static std::vector<float> Written() {
        std::string bytes = mcitest::ReadBytes(OutPath());
        std::vector<float> f(bytes.size() / sizeof(float));
        std::memcpy(f.data(), bytes.data(), f.size() * sizeof(float));
        return f;
    }

    // Whether this process has `path` open for writing, as a playing
    // device does (the test's own FIFO reader does not count).
    static bool HoldsOpen(const std::string& path) {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code e2;
            // The player's thread may close a descriptor during the walk. read_symlink then
            // reports through e2 and returns an empty path, which does not match, instead of
            // throwing.
            if (std::filesystem::read_symlink(fd.path(), e2) != path) continue;
            std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
            std::string key;
            unsigned long flags = 0;
            // fdinfo holds the word "flags:" followed by an octal number. For 02001 the mask below
            // leaves 1, O_WRONLY, and the answer is true; for a reader it leaves 0, O_RDONLY, and
            // the walk goes on. If the entry cannot be read, flags stays 0 and counts as a reader.
            while (info >> key)
                if (key == "flags:" && info >> std::oct >> flags) break;
            if ((flags & O_ACCMODE) != O_RDONLY) return true;
        }
        return false;
    }

    static std::shared_ptr<Sound> Tone(int channels, int rate, int frames) {
        auto s = std::make_shared<Sound>();
        s->path = "tone";
        s->channels = channels;
        s->rate = rate;
        s->samples = mcitest::TestSignal(channels, rate, frames);
        return s;
    }
};

// Reads the paced device's FIFO; the test decides when.
class FifoReader {
  public:
    // O_NONBLOCK lets the open return with no writer present. Make the reader before the player
    // starts: a blocking open of a FIFO for writing waits until there is a reader.
    FifoReader() : fd_(open(FifoPath().c_str(), O_RDONLY | O_NONBLOCK)) {}
    // The tests declare the reader before the player, so it is destroyed after it. The pipe thus
    // keeps a reader while the player may still write; a write with none raises SIGPIPE.
    ~FifoReader() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Reads until at least `bytes` have arrived in all, or `timeout` passes.
    void ReadAtLeast(size_t bytes, std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (data_.size() < bytes && std::chrono::steady_clock::now() < end) ReadSome(10);
    }
    // Reads until the player is idle and the writer has gone.
    void ReadToEnd(const AlsaPlayer& player, std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            // Busy must be asked before the read. In the other order the player could write its
            // last bytes and go idle between the two, and the loop would end with those bytes
            // still in the pipe.
            bool idle = !player.Busy();
            if (ReadSome(10) == 0 && idle) return;
        }
        ADD_FAILURE() << "the player did not finish";
    }
    std::vector<float> Floats() const {
        std::vector<float> f(data_.size() / sizeof(float));
        std::memcpy(f.data(), data_.data(), f.size() * sizeof(float));
        return f;
    }

  private:
    // Returns the bytes read; 0 at end of data or when nothing came in time.
    size_t ReadSome(int waitMillis) {
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, waitMillis);
        char buf[65536];
        ssize_t n = read(fd_, buf, sizeof buf);
        // read gives 0 when no writer has the pipe open, and -1 with EAGAIN when one has it open
        // but nothing is there to read. Both become 0, so ReadToEnd also needs the player's own
        // word that it is idle.
        if (n <= 0) return 0;
        data_.append(buf, size_t(n));
        return size_t(n);
    }

    int fd_;
    std::string data_;
};
using PacedTest = AlsaPlayerTest;

TEST_F(AlsaPlayerTest, TheAlsaUtilsSamplesReachTheDeviceAsDecoded) {
    AlsaPlayer player;
    Device device(player);
    int seen = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/sounds/alsa", ec)) {
        if (entry.path().extension() != ".wav") continue;
        std::string path = entry.path().string();
        SCOPED_TRACE(path);
        ASSERT_EQ(device.Send(("open " + path + " alias wa").c_str(), nullptr, 0), 0u);
        ASSERT_EQ(device.Send("play wa from 0", nullptr, 0), 0u);
        // Send returns while the sound may still be playing, so the file is complete only after
        // this wait. It is not removed between rounds; the comparison holds because each play
        // starts it afresh.
        ASSERT_TRUE(player.WaitIdle(10s));
        EXPECT_EQ(Written(), mcitest::ReadWave(path).samples);
        EXPECT_EQ(device.Send("close wa", nullptr, 0), 0u);
        ++seen;
    }
    // With ec, the iterator of a missing folder is simply at its end, and the loop would pass
    // without testing anything; this makes that case fail.
    EXPECT_GT(seen, 0);
}

TEST_F(AlsaPlayerTest, EveryEncodingReachesTheDeviceAsDecoded) {
    const struct {
        const char* name;
        int subtype;
        int channels;
        int rate;
    } encodings[] = {
        {"u8", SF_FORMAT_PCM_U8, 1, 11025},     {"s16", SF_FORMAT_PCM_16, 2, 22050},
        {"s24", SF_FORMAT_PCM_24, 1, 44100},    {"s32", SF_FORMAT_PCM_32, 2, 48000},
        {"float", SF_FORMAT_FLOAT, 1, 44100},   {"double", SF_FORMAT_DOUBLE, 2, 8000},
        {"ulaw", SF_FORMAT_ULAW, 1, 8000},      {"alaw", SF_FORMAT_ALAW, 1, 8000},
        {"ima", SF_FORMAT_IMA_ADPCM, 2, 22050}, {"ms", SF_FORMAT_MS_ADPCM, 1, 22050},
        {"gsm", SF_FORMAT_GSM610, 1, 8000},
    };
    AlsaPlayer player;
    Device device(player);
    for (const auto& e : encodings) {
        SCOPED_TRACE(e.name);
        std::string path = *gDir / (std::string(e.name) + ".wav");
        ASSERT_TRUE(mcitest::WriteTone(path, e.subtype, e.channels, e.rate, 4000));
        ASSERT_EQ(device.Send(("open " + path + " alias wa").c_str(), nullptr, 0), 0u);
        ASSERT_EQ(device.Send("play wa from 0", nullptr, 0), 0u);
        ASSERT_TRUE(player.WaitIdle(10s));
        // The reference is what libsndfile decodes from the file, not the tone that was encoded:
        // lossy formats such as ulaw and gsm change the samples.
        EXPECT_EQ(Written(), mcitest::ReadWave(path).samples);
        EXPECT_EQ(device.Send("close wa", nullptr, 0), 0u);
    }
}

TEST_F(AlsaPlayerTest, ADeviceWithoutFloatInputGets16BitSamples) {
    const char* path = "/usr/share/sounds/alsa/Front_Left.wav";
    AlsaPlayer player("s16only");
    Device device(player);
    ASSERT_EQ(device.Send((std::string("open ") + path + " alias wa").c_str(), nullptr, 0), 0u);
    ASSERT_EQ(device.Send("play wa from 0", nullptr, 0), 0u);
    ASSERT_TRUE(player.WaitIdle(10s));
    std::string bytes = mcitest::ReadBytes(OutPath());
    std::vector<int16_t> got(bytes.size() / 2);
    std::memcpy(got.data(), bytes.data(), got.size() * 2);
    std::vector<int16_t> want;
    // A full-scale 1.0 becomes 32767 and -1.0 becomes -32767. lrint rounds halves to even by
    // default, so 0.5 gives 16383.5 and then 16384, where truncation would give 16383.
    for (float x : mcitest::ReadWave(path).samples)
        want.push_back(int16_t(std::lrint(x * 32767.0f)));
    EXPECT_EQ(got, want);
}

TEST_F(AlsaPlayerTest, AnIdlePlayerHoldsNoDevice) {
    AlsaPlayer player;
    EXPECT_FALSE(player.Busy());
    EXPECT_TRUE(player.Play(Tone(1, 8000, 2000)));
    ASSERT_TRUE(player.WaitIdle(10s));
    EXPECT_TRUE(std::filesystem::exists(OutPath())) << "the sound was played";
    EXPECT_FALSE(HoldsOpen(OutPath())) << "and the device closed after it";

    // A sound without frames opens nothing.
    std::filesystem::remove(OutPath());
    EXPECT_TRUE(player.Play(Tone(1, 8000, 0)));
    ASSERT_TRUE(player.WaitIdle(10s));
    EXPECT_FALSE(std::filesystem::exists(OutPath()));
}

TEST_F(AlsaPlayerTest, NoSoundDeviceMakesPlayFail) {
    auto sound = Tone(1, 8000, 800);
    AlsaPlayer player("zp_no_such_device");
    player.Play(sound);  // unknown yet: the worker finds out
    ASSERT_TRUE(player.WaitIdle(10s));
    // After the wait the failure is known, so this answer is certain where the first one was not.
    // Device turns the same false into MCIERR_HARDWARE below.
    EXPECT_FALSE(player.Play(sound));
    ASSERT_TRUE(player.WaitIdle(10s));

    std::string path = *gDir / "tone.wav";
    ASSERT_TRUE(mcitest::WriteTone(path));
    Device device(player);
    ASSERT_EQ(device.Send(("open " + path + " alias wa").c_str(), nullptr, 0), 0u);
    EXPECT_EQ(device.Send("play wa from 0", nullptr, 0), MCIERROR(MCIERR_HARDWARE));
    EXPECT_EQ(device.Send("close wa", nullptr, 0), 0u);
}

TEST_F(AlsaPlayerTest, AStoppedOrUnusedPlayerGoesAwayCleanly) {
    { AlsaPlayer never; }
    AlsaPlayer player;
    player.Stop();
    EXPECT_FALSE(player.Play(nullptr));
    EXPECT_TRUE(player.WaitIdle(1s));
    {
        AlsaPlayer leaving;
        // No expectation follows: the test is that the destructor returns and the process
        // survives.
        leaving.Play(Tone(2, 48000, 48000 * 5));  // destroyed while it plays
    }
}

TEST_F(PacedTest, PlayTwiceInARowRestartsFromTheBeginning) {
    FifoReader reader;
    ASSERT_TRUE(reader.ok());
    auto sound = Tone(1, 48000, 96000);  // 384 KB, far more than a FIFO holds
    AlsaPlayer player("paced");
    ASSERT_TRUE(player.Play(sound));
    reader.ReadAtLeast(4096, 10s);
    EXPECT_TRUE(HoldsOpen(FifoPath())) << "the device is open while the sound plays";
    // The worker is stuck writing into the full FIFO; this must not wait on it.
    ASSERT_TRUE(player.Play(sound));
    reader.ReadToEnd(player, 30s);
    EXPECT_FALSE(HoldsOpen(FifoPath()));

    std::vector<float> got = reader.Floats();
    const std::vector<float>& s = sound->samples;
    ASSERT_GT(got.size(), s.size()) << "the second play reached the device";
    ASSERT_LT(got.size(), 2 * s.size()) << "the first play was cut short";
    // The output is a cut first play followed by a full second one. Had 20000 samples of the first
    // gone out, got would hold 116000 floats and head would be 20000, the index where the second
    // play starts.
    size_t head = got.size() - s.size();
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(head), s.begin()))
        << "the first play wrote the sound's beginning";
    EXPECT_TRUE(std::equal(got.begin() + long(head), got.end(), s.begin()))
        << "the second play wrote the whole sound from its first sample";
}

TEST_F(PacedTest, CloseStopsThePlayingSound) {
    std::string path = *gDir / "long.wav";
    ASSERT_TRUE(mcitest::WriteTone(path, SF_FORMAT_PCM_16, 2, 44100, 44100 * 3));
    FifoReader reader;
    ASSERT_TRUE(reader.ok());
    AlsaPlayer player("paced");
    Device device(player);
    ASSERT_EQ(device.Send(("open " + path + " alias wa").c_str(), nullptr, 0), 0u);
    ASSERT_EQ(device.Send("play wa from 0", nullptr, 0), 0u);
    reader.ReadAtLeast(4096, 10s);
    ASSERT_EQ(device.Send("close wa", nullptr, 0), 0u);
    // Bytes already in the pipe still arrive after the close, and draining them frees a worker
    // blocked in its write. The exact length therefore varies, so the test asks for a nonempty,
    // shorter beginning of the sound.
    reader.ReadToEnd(player, 30s);
    EXPECT_FALSE(HoldsOpen(FifoPath()));

    std::vector<float> got = reader.Floats();
    std::vector<float> want = mcitest::ReadWave(path).samples;
    ASSERT_GT(got.size(), 0u);
    ASSERT_LT(got.size(), want.size()) << "close cut the sound short";
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
}

}  // namespace
