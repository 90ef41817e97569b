// Decoding wave files of every encoding old Windows programs shipped, and
// refusing damaged ones.
#include "platform/mci/wave_file.h"

#include <gtest/gtest.h>

#include <random>

#include "mci_test_util.h"

namespace {

using zp::mci::DecodeLimits;
using zp::mci::DecodeWaveFile;
using zp::mci::Sound;

// One way of writing a test file: a libsndfile subtype with its channels and rate. The container
// is plain WAV unless a row gives another.
struct Encoding {
    const char* name;
    int subtype;
    int channels;
    int rate;
    int major = SF_FORMAT_WAV;
};

// Shared by the decoding test and the corruption test, so a row added here is covered by both.
const Encoding kEncodings[] = {
    {"unsigned 8-bit PCM", SF_FORMAT_PCM_U8, 1, 11025},
    {"16-bit PCM stereo", SF_FORMAT_PCM_16, 2, 22050},
    {"24-bit PCM", SF_FORMAT_PCM_24, 1, 44100},
    {"32-bit PCM", SF_FORMAT_PCM_32, 2, 48000},
    {"32-bit float", SF_FORMAT_FLOAT, 1, 44100},
    {"64-bit float", SF_FORMAT_DOUBLE, 2, 8000},
    {"mu-law", SF_FORMAT_ULAW, 1, 8000},
    {"A-law", SF_FORMAT_ALAW, 1, 8000},
    {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 1, 22050},
    {"IMA ADPCM stereo", SF_FORMAT_IMA_ADPCM, 2, 11025},
    {"MS ADPCM", SF_FORMAT_MS_ADPCM, 1, 22050},
    {"MS ADPCM stereo", SF_FORMAT_MS_ADPCM, 2, 44100},
    {"GSM 6.10", SF_FORMAT_GSM610, 1, 8000},
    {"16-bit PCM, extensible header, 6 channels", SF_FORMAT_PCM_16, 6, 48000, SF_FORMAT_WAVEX},
};

TEST(WaveFile, EveryEncodingDecodesToWhatLibsndfileReads) {
    mcitest::TempDir dir;
    for (const Encoding& e : kEncodings) {
        SCOPED_TRACE(e.name);
        std::string path = dir / (std::string(e.name) + ".wav");
        // The count of 3001 is prime and so no multiple of a codec's block length, which leaves
        // the last block of the ADPCM and GSM files partly filled.
        ASSERT_TRUE(mcitest::WriteWave(path, e.subtype, e.channels, e.rate,
                                       mcitest::TestSignal(e.channels, e.rate, 3001), e.major));
        // Several of these encodings lose detail, so the expected samples are what libsndfile
        // reads back from the file, not the signal that was written.
        mcitest::Decoded want = mcitest::ReadWave(path);
        // Without this check, a file that libsndfile failed to read would match an equally empty
        // decode.
        ASSERT_FALSE(want.samples.empty());
        Sound sound;
        ASSERT_EQ(DecodeWaveFile(path, sound), 0u);
        EXPECT_EQ(sound.channels, e.channels);
        EXPECT_EQ(sound.rate, e.rate);
        EXPECT_EQ(sound.samples, want.samples);
    }
}

TEST(WaveFile, TheAlsaUtilsSamplesDecode) {
    int seen = 0;
    // With an error code the iterator does not throw when the folder is missing. The loop then
    // runs zero times, and the count check at the end fails with a message saying what to install.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/sounds/alsa", ec)) {
        if (entry.path().extension() != ".wav") continue;
        SCOPED_TRACE(entry.path().string());
        Sound sound;
        ASSERT_EQ(DecodeWaveFile(entry.path().string(), sound), 0u);
        EXPECT_EQ(sound.samples, mcitest::ReadWave(entry.path().string()).samples);
        ++seen;
    }
    EXPECT_GT(seen, 0) << "alsa-utils installs its samples in /usr/share/sounds/alsa";
}

TEST(WaveFile, SamplesOutsideTheRangeAreClamped) {
    mcitest::TempDir dir;
    std::string path = dir / "loud.wav";
    // A float file can hold any value. Here 1.5 becomes 1, -3 becomes -1 and NaN becomes 0, while
    // 0.5 and the limit -1 stay as they are. A NaN left in place would also fail the comparison,
    // since it equals nothing.
    std::vector<float> loud = {0.5f, 1.5f, -3.0f, std::nanf(""), -1.0f};
    ASSERT_TRUE(mcitest::WriteWave(path, SF_FORMAT_FLOAT, 1, 8000, loud));
    Sound sound;
    ASSERT_EQ(DecodeWaveFile(path, sound), 0u);
    EXPECT_EQ(sound.samples, (std::vector<float>{0.5f, 1.0f, -1.0f, 0.0f, -1.0f}));
}

TEST(WaveFile, AWaveFileWithNoSamplesOpens) {
    mcitest::TempDir dir;
    std::string path = dir / "silent.wav";
    // A valid header with no data is a success that still reports the rate, unlike the file of
    // zero bytes that the next test expects to be refused.
    ASSERT_TRUE(mcitest::WriteWave(path, SF_FORMAT_PCM_16, 1, 8000, {}));
    Sound sound;
    EXPECT_EQ(DecodeWaveFile(path, sound), 0u);
    EXPECT_TRUE(sound.samples.empty());
    EXPECT_EQ(sound.rate, 8000);
}

TEST(WaveFile, DamagedAndForeignFilesAreRefused) {
    mcitest::TempDir dir;
    std::string good = dir / "good.wav";
    ASSERT_TRUE(mcitest::WriteTone(good));
    // The cut cases below are prefixes of these bytes: 12 bytes is the RIFF header alone, and 30
    // ends inside the format chunk's body, which starts at byte 20. The last two keep the header
    // but lack the end of the data it promises.
    const std::string whole = mcitest::ReadBytes(good);
    std::string aiff = dir / "tone.aiff";
    ASSERT_TRUE(mcitest::WriteWave(aiff, SF_FORMAT_PCM_16, 1, 8000,
                                   mcitest::TestSignal(1, 8000, 100), SF_FORMAT_AIFF));
    std::string badFormat = whole;
    badFormat[20] = '\x55';  // format tag 0x55 (MPEG layer 3) with PCM's block layout
    // The tag is two bytes, low byte first, so together with the line above it reads 0x7F55.
    badFormat[21] = '\x7f';

    struct Case {
        const char* what;
        std::string bytes;  // written as the file, unless `path` is given
        std::string path;
        MCIERROR want;
    } cases[] = {
        {"missing", "", dir / "absent.wav", MCIERR_FILE_NOT_FOUND},
        {"empty name", "", "", MCIERR_FILE_NOT_FOUND},
        {"a folder", "", dir.path().string(), MCIERR_INVALID_FILE},
        {"empty", "", {}, MCIERR_INVALID_FILE},
        {"text", "RIFF? No, just a text file.\n", {}, MCIERR_INVALID_FILE},
        {"only the RIFF header", whole.substr(0, 12), {}, MCIERR_INVALID_FILE},
        {"cut inside the format chunk", whole.substr(0, 30), {}, MCIERR_INVALID_FILE},
        {"cut inside the data", whole.substr(0, whole.size() - 100), {}, MCIERR_INVALID_FILE},
        {"cut by one byte", whole.substr(0, whole.size() - 1), {}, MCIERR_INVALID_FILE},
        {"not a wave file (AIFF)", "", aiff, MCIERR_INVALID_FILE},
        {"an unknown format tag", badFormat, {}, MCIERR_INVALID_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.path;
        // A case without a path gets its bytes written to a file. The "empty name" case has no
        // path either and is told apart by its label alone, so changing that label here or in the
        // table would break it.
        if (c.path.empty() && std::string(c.what) != "empty name") {
            path = dir / "case.wav";
            mcitest::WriteBytes(path, c.bytes);
        }
        Sound sound;
        // A value set beforehand that must survive, which shows that a refusal leaves the caller's
        // sound as it was.
        sound.rate = 123;
        EXPECT_EQ(DecodeWaveFile(path, sound), c.want);
        EXPECT_EQ(sound.rate, 123) << "a refused file leaves the sound alone";
    }
}

TEST(WaveFile, FilesOverTheLimitsAreRefused) {
    mcitest::TempDir dir;
    std::string path = dir / "tone.wav";
    ASSERT_TRUE(mcitest::WriteTone(path, SF_FORMAT_PCM_16, 2, 8000, 1000));
    Sound sound;
    DecodeLimits bytes;
    // The samples alone take 1000 frames x 2 channels x 2 bytes = 4000 bytes, well over this
    // limit.
    bytes.maxFileBytes = 1000;
    EXPECT_EQ(DecodeWaveFile(path, sound, bytes), MCIERROR(MCIERR_OUT_OF_MEMORY));
    DecodeLimits samples;
    // The limit counts samples over all channels, 1000 x 2 = 2000 here. So 1999 is refused and
    // 2000, exactly the limit, is accepted.
    samples.maxSamples = 1999;
    EXPECT_EQ(DecodeWaveFile(path, sound, samples), MCIERROR(MCIERR_OUT_OF_MEMORY));
    samples.maxSamples = 2000;
    EXPECT_EQ(DecodeWaveFile(path, sound, samples), 0u);
}

// A header that claims billions of frames in a small file must be refused
// by the limits or the size check, never by trying to allocate them.
TEST(WaveFile, AHeaderClaimingHugeDataIsRefused) {
    mcitest::TempDir dir;
    std::string path = dir / "tone.wav";
    ASSERT_TRUE(mcitest::WriteTone(path));
    std::string bytes = mcitest::ReadBytes(path);
    size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // The chunk's size follows its four-letter id, low byte first, so it now claims 0x7FFFFFF0
    // bytes, about 2 GB. None of the four bytes is zero, so the literal is passed whole as a C
    // string.
    bytes.replace(data + 4, 4, "\xf0\xff\xff\x7f");
    mcitest::WriteBytes(path, bytes);
    Sound sound;
    EXPECT_EQ(DecodeWaveFile(path, sound), MCIERROR(MCIERR_INVALID_FILE));
}

// Flipped bytes across valid files of several encodings: the decoder may
// accept or refuse each one, but must never crash, hang or return garbage
// sizes. Under the sanitizer build this also checks every read stays in bounds.
TEST(WaveFile, CorruptedFilesNeverCrashTheDecoder) {
    mcitest::TempDir dir;
    // The fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 rng(99);
    for (const Encoding& e : kEncodings) {
        std::string path = dir / "src.wav";
        ASSERT_TRUE(mcitest::WriteWave(path, e.subtype, e.channels, e.rate,
                                       mcitest::TestSignal(e.channels, e.rate, 600), e.major));
        const std::string whole = mcitest::ReadBytes(path);
        for (int round = 0; round < 60; ++round) {
            std::string bytes = whole;
            int flips = 1 + int(rng() % 8);
            for (int f = 0; f < flips; ++f) {
                // Mostly the headers, where the parser's decisions are made.
                size_t at =
                    rng() % 4 ? rng() % std::min<size_t>(bytes.size(), 80) : rng() % bytes.size();
                // Three times out of four the position falls in the first 80 bytes. The new byte
                // may equal the old one, so a round can leave the file valid.
                bytes[at] = char(rng());
            }
            // One round in five also cuts the file to a random shorter length, which may be zero.
            if (rng() % 5 == 0) bytes.resize(rng() % bytes.size());
            std::string mutated = dir / "mutated.wav";
            mcitest::WriteBytes(mutated, bytes);
            Sound sound;
            MCIERROR r = DecodeWaveFile(mutated, sound);
            if (r == 0) {
                EXPECT_GE(sound.channels, 1);
                EXPECT_GE(sound.rate, 1);
                // Samples are interleaved, so their number must be a whole number of frames.
                EXPECT_EQ(sound.samples.size() % size_t(sound.channels), 0u);
                // NaN fails both comparisons, so it is caught here too. The assertion stops at the
                // first bad sample instead of reporting thousands.
                for (float s : sound.samples) ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
            } else {
                // Any other code is wrong here; the file was just written, so "not found" would
                // not do.
                EXPECT_TRUE(r == MCIERR_INVALID_FILE || r == MCIERR_OUT_OF_MEMORY) << r;
            }
        }
    }
}

}  // namespace
