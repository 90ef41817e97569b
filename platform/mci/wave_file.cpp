/*
 * Turns a wave file into clamped float samples in three passes over one memory copy. The file is
 * first read whole under a size limit, then its chunk list is checked for truncation, and only
 * then does libsndfile parse the same bytes through callbacks that treat the buffer as a seekable
 * file. Each pass relies on the one before it, and the caller's Sound is written only after the
 * last check has passed.
 */
#include "platform/mci/wave_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace zp::mci {
namespace {

// Owns one descriptor, so every early return in ReadWhole closes it; copying is deleted because
// two owners would close it twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The whole file, read once: libsndfile then parses memory, so nothing can
// change under it between the checks below and the decoding.
MCIERROR ReadWhole(const std::string& path, const DecodeLimits& limits,
                   std::vector<unsigned char>& bytes) {
    // O_NONBLOCK so that a FIFO or a device node named as the sound cannot
    // hang the program's thread in open(); regular files ignore the flag.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return MCIERR_FILE_NOT_FOUND;
    struct stat st {};
    // Checked on the open descriptor rather than the path, so the file tested is the file read.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return MCIERR_INVALID_FILE;
    if (st.st_size <= 0) return MCIERR_INVALID_FILE;
    if (uint64_t(st.st_size) > limits.maxFileBytes) return MCIERR_OUT_OF_MEMORY;
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        return MCIERR_OUT_OF_MEMORY;
    }
    size_t got = 0;
    // A read may return less than asked, so it repeats until the size seen by fstat is reached;
    // bytes appended later are ignored.
    while (got < bytes.size()) {
        ssize_t n = read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return MCIERR_INVALID_FILE;
        if (n == 0) break;  // shrank since fstat: judge what is there
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes.empty() ? MCIERR_INVALID_FILE : 0;
}

uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// libsndfile quietly shortens a data chunk that runs past the end of the
// file and plays what is there; the sound device refuses such a file as
// damaged, so the chunk list is walked here first.
bool IsWholeRiffWave(const std::vector<unsigned char>& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    size_t off = 12;
    // The subtraction cannot wrap, because off never exceeds the size here: it starts at 12 after
    // the length check, and the loop's last test keeps it in range.
    while (b.size() - off >= 8) {
        const unsigned char* id = b.data() + off;
        uint64_t len = Le32(id + 4);
        size_t body = off + 8;
        if (len > b.size() - body) return false;
        if (std::memcmp(id, "data", 4) == 0) return true;
        // Chunks are padded to even length: a 3-byte body at offset 20 puts the next header at 24.
        // If the file ends at 23, the pad is missing and the file is refused.
        off = body + size_t(len) + (len & 1);
        if (off > b.size()) return false;
    }
    return false;
}

struct Memory {
    const std::vector<unsigned char>* bytes;
    sf_count_t pos = 0;
    sf_count_t size() const { return sf_count_t(bytes->size()); }
};

sf_count_t MemLength(void* user) {
    return static_cast<Memory*>(user)->size();
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size() : 0;
    // Keeps pos within 0..size, which MemRead needs for its subtraction and copy. Comparing
    // against the bounds avoids overflow in base + offset.
    if (offset < -base || offset > m->size() - base) return -1;
    m->pos = base + offset;
    return m->pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (count <= 0) return 0;
    sf_count_t n = std::min(count, m->size() - m->pos);
    std::memcpy(ptr, m->bytes->data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}

// Present only to fill the callback table; the file is opened with SFM_READ.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemTell(void* user) {
    return static_cast<Memory*>(user)->pos;
}

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

float Clamp(float x) {
    // std::clamp would return a NaN unchanged, since its comparisons are all false.
    if (std::isnan(x)) return 0.0f;
    return std::clamp(x, -1.0f, 1.0f);
}

}  // namespace

MCIERROR DecodeWaveFile(const std::string& nativePath, Sound& out, const DecodeLimits& limits) {
    std::vector<unsigned char> bytes;
    if (MCIERROR e = ReadWhole(nativePath, limits, bytes)) return e;
    if (!IsWholeRiffWave(bytes)) return MCIERR_INVALID_FILE;

    // Declared before the SNDFILE handle, so the handle is closed while the buffer and position it
    // uses still exist.
    Memory mem{&bytes};
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &mem));
    if (!file) return MCIERR_INVALID_FILE;
    int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return MCIERR_INVALID_FILE;
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) return MCIERR_INVALID_FILE;
    // Dividing the limit avoids overflow in frames * channels: with the default 16777216 samples,
    // stereo may have 8388608 frames.
    if (uint64_t(info.frames) > limits.maxSamples / uint64_t(info.channels))
        return MCIERR_OUT_OF_MEMORY;

    std::vector<float> samples;
    try {
        samples.resize(size_t(info.frames) * size_t(info.channels));
    } catch (const std::bad_alloc&) {
        return MCIERR_OUT_OF_MEMORY;
    }
    if (info.frames > 0 && sf_readf_float(file.get(), samples.data(), info.frames) != info.frames)
        return MCIERR_INVALID_FILE;
    std::transform(samples.begin(), samples.end(), samples.begin(), Clamp);

    out.channels = info.channels;
    out.rate = info.samplerate;
    out.samples = std::move(samples);
    return 0;
}

}  // namespace zp::mci
