// Reading a wave file whole into a Sound, for the MCI open command.
#ifndef ZEPHINE32_PLATFORM_MCI_WAVE_FILE_H
#define ZEPHINE32_PLATFORM_MCI_WAVE_FILE_H

#include <cstdint>
#include <string>

#include "platform/mci/player.h"
#include "platform/win32.h"

namespace zp::mci {

// A focus-change sound lasts a second or two; these bounds only keep a
// mistaken choice (a film's soundtrack, a disk image) from eating memory.
struct DecodeLimits {
    uint64_t maxFileBytes = uint64_t(64) << 20;
    uint64_t maxSamples = uint64_t(1) << 24;  // 64 MiB of floats, ~3 minutes of 48 kHz stereo
};

// Decodes the RIFF WAVE file at `nativePath` (a file-system path, UTF-8 on
// Linux) into out.channels, out.rate and out.samples; out.path is left alone.
// Every encoding libsndfile reads inside a wave file is accepted: PCM of any
// width, IEEE float, mu-law, A-law, IMA and MS ADPCM, GSM and the rest.
// Samples are clamped to [-1, 1]; a NaN becomes 0.
//
// Returns 0, or leaves `out` untouched and returns:
//   MCIERR_FILE_NOT_FOUND  the path cannot be opened (absent, unreadable, empty name)
//   MCIERR_INVALID_FILE    not a regular file; empty; not RIFF WAVE; a header or
//                          chunk that runs past the end of the file (truncated);
//                          an encoding libsndfile cannot decode; fewer samples
//                          than the header promises
//   MCIERR_OUT_OF_MEMORY   over `limits`, or memory ran out
// Never blocks on a FIFO or device node, never runs or interprets the path.
MCIERROR DecodeWaveFile(const std::string& nativePath, Sound& out, const DecodeLimits& limits = {});

}  // namespace zp::mci

#endif  // ZEPHINE32_PLATFORM_MCI_WAVE_FILE_H
