// Wave files: DecodeWaveFile over any bytes.
//
// Oracles: a file is refused with one of the listed codes, or decoded into a
// sound with channels and a rate, whole frames, and every sample a number in
// [-1, 1].
#include <cmath>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/mci/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = zpfuzz::ConfigDir() + "/fuzz.wav";
    zpfuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    zp::mci::DecodeLimits limits;
    limits.maxFileBytes = 1 << 20;
    limits.maxSamples = 1 << 20;
    zp::mci::Sound sound;
    MCIERROR e = zp::mci::DecodeWaveFile(path, sound, limits);
    if (e != 0) {
        if (e != MCIERR_FILE_NOT_FOUND && e != MCIERR_INVALID_FILE && e != MCIERR_OUT_OF_MEMORY)
            zpfuzz::Violation("an unlisted result", std::to_string(e));
        if (sound.channels != 0 || sound.rate != 0 || !sound.samples.empty())
            zpfuzz::Violation("a refused file changed the sound");
        return 0;
    }
    if (sound.channels <= 0 || sound.rate <= 0)
        zpfuzz::Violation("a sound without channels or rate");
    if (sound.samples.size() % size_t(sound.channels) != 0) zpfuzz::Violation("a partial frame");
    if (sound.samples.size() > limits.maxSamples) zpfuzz::Violation("over the sample limit");
    for (float s : sound.samples)
        if (!(s >= -1.0f && s <= 1.0f)) zpfuzz::Violation("a sample outside [-1, 1]");
    return 0;
}
