#include "platform/mci/alsa_player.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace zp::mci {

struct AlsaPlayer::Shared {
    std::string device;
    std::mutex m;
    std::condition_variable wake;  // a request arrived, or what plays was superseded
    std::condition_variable idle;  // Busy() may have turned false
    std::shared_ptr<const Sound> pending;
    bool havePending = false;
    bool active = false;  // the worker is playing or still holds the device
    bool quit = false;
    bool started = false;
    // Bumped by every Play, Stop and the destructor: a sound being played
    // stops as soon as the number it started under is no longer current.
    std::atomic<uint64_t> generation{0};
    std::atomic<bool> failed{false};

    bool Superseded(uint64_t gen) const { return generation.load() != gen; }
};

namespace {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct Output {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned channels = 0;
    unsigned rate = 0;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
};

// Short enough that a restart or a stop is heard at once, long enough that
// a busy desktop does not starve the sound.
constexpr unsigned kLatencyMicros = 100000;
constexpr int kSliceMillis = 20;
constexpr std::chrono::milliseconds kStall{2000};

void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

Pcm OpenPcm(const std::string& device, unsigned channels, unsigned rate, Output& out) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(SilentAlsaErrors); });
    snd_pcm_t* raw = nullptr;
    // Non-blocking: a device held by another program fails at once instead
    // of stalling the worker, and writes never wait longer than a slice.
    if (snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    Pcm pcm(raw);
    // Float first, so the samples reach the device exactly as decoded; 16-bit
    // for a device without a converter in front of it.
    for (snd_pcm_format_t format : {SND_PCM_FORMAT_FLOAT, SND_PCM_FORMAT_S16}) {
        if (snd_pcm_set_params(raw, format, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1,
                               kLatencyMicros) < 0)
            continue;
        if (snd_pcm_get_params(raw, &out.buffer, &out.period) < 0 || out.buffer == 0 ||
            out.period == 0)
            continue;
        out.format = format;
        out.channels = channels;
        out.rate = rate;
        return pcm;
    }
    return nullptr;
}

void Nap(AlsaPlayer::Shared& s, uint64_t gen, int millis) {
    std::unique_lock lock(s.m);
    s.wake.wait_for(lock, std::chrono::milliseconds(millis), [&] { return s.Superseded(gen); });
}

// Plays one sound to its end or until superseded. Leaves `pcm` open (and
// dropped) for the next sound, or reset when the device failed.
void PlayOne(AlsaPlayer::Shared& s, Pcm& pcm, Output& out, const Sound& sound, uint64_t gen) {
    if (sound.channels < 1 || sound.rate < 1) return;
    const unsigned channels = unsigned(sound.channels);
    const unsigned rate = unsigned(sound.rate);
    const size_t total = sound.samples.size() / channels;
    if (total == 0) return;

    if (pcm && (out.channels != channels || out.rate != rate)) pcm.reset();
    if (pcm && snd_pcm_prepare(pcm.get()) < 0) pcm.reset();
    if (!pcm) pcm = OpenPcm(s.device, channels, rate, out);
    if (!pcm) {
        s.failed = true;
        return;
    }
    s.failed = false;

    std::vector<int16_t> converted;
    size_t pos = 0;
    auto progress = std::chrono::steady_clock::now();
    while (pos < total) {
        if (s.Superseded(gen)) {
            snd_pcm_drop(pcm.get());
            return;
        }
        size_t n = std::min<size_t>(total - pos, out.period);
        const float* from = sound.samples.data() + pos * channels;
        const void* data = from;
        if (out.format == SND_PCM_FORMAT_S16) {
            converted.resize(n * channels);
            for (size_t i = 0; i < converted.size(); ++i)
                converted[i] = int16_t(std::lrint(from[i] * 32767.0f));
            data = converted.data();
        }
        snd_pcm_sframes_t written = snd_pcm_writei(pcm.get(), data, n);
        if (written == 0 || written == -EAGAIN) {
            // A device that takes nothing for this long has stalled (a
            // sound server gone away); give it back rather than hold it.
            if (std::chrono::steady_clock::now() - progress > kStall) {
                pcm.reset();
                s.failed = true;
                return;
            }
            snd_pcm_wait(pcm.get(), kSliceMillis);
            continue;
        }
        // snd_pcm_recover would wait out a suspended device a second at a
        // time; this sound is not worth that.
        if (written == -ESTRPIPE) {
            pcm.reset();
            return;
        }
        if (written < 0) written = snd_pcm_recover(pcm.get(), int(written), 1);
        if (written < 0) {
            pcm.reset();
            s.failed = true;
            return;
        }
        pos += size_t(written);
        progress = std::chrono::steady_clock::now();
    }

    // A sound shorter than the buffer never reached the start threshold.
    if (snd_pcm_state(pcm.get()) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm.get());
    // Waits out what is still in the buffer, a slice at a time, so that a new
    // request is not held up by the tail of this one; a device whose clock
    // does not move gets the buffer's length and a little more.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(out.buffer * 1000 / rate) + kStall;
    while (std::chrono::steady_clock::now() < deadline) {
        if (s.Superseded(gen)) break;
        snd_pcm_state_t state = snd_pcm_state(pcm.get());
        if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_DRAINING) break;
        snd_pcm_sframes_t avail = snd_pcm_avail(pcm.get());
        if (avail < 0 || snd_pcm_uframes_t(avail) >= out.buffer) break;
        auto left = (out.buffer - snd_pcm_uframes_t(avail)) * 1000 / rate + 1;
        Nap(s, gen, int(std::min<snd_pcm_uframes_t>(left, kSliceMillis)));
    }
    snd_pcm_drop(pcm.get());
}

void Work(std::shared_ptr<AlsaPlayer::Shared> s) {
    Pcm pcm;
    Output out;
    std::unique_lock lock(s->m);
    for (;;) {
        if (!s->havePending && !s->quit && pcm) {
            lock.unlock();
            pcm.reset();  // nothing more to play: give the device back
            lock.lock();
            continue;
        }
        if (!s->havePending) {
            s->active = false;
            s->idle.notify_all();
        }
        s->wake.wait(lock, [&] { return s->quit || s->havePending; });
        if (s->quit) break;
        std::shared_ptr<const Sound> sound = std::move(s->pending);
        s->pending.reset();
        s->havePending = false;
        s->active = true;
        uint64_t gen = s->generation.load();
        lock.unlock();
        PlayOne(*s, pcm, out, *sound, gen);
        sound.reset();
        lock.lock();
    }
    lock.unlock();
    pcm.reset();
    lock.lock();
    s->active = false;
    s->idle.notify_all();
}

}  // namespace

AlsaPlayer::AlsaPlayer(std::string device) : shared_(std::make_shared<Shared>()) {
    shared_->device = std::move(device);
}

AlsaPlayer::~AlsaPlayer() {
    {
        std::lock_guard lock(shared_->m);
        shared_->quit = true;
        shared_->pending.reset();
        shared_->havePending = false;
        ++shared_->generation;
    }
    shared_->wake.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool AlsaPlayer::Play(std::shared_ptr<const Sound> sound) {
    if (!sound) {
        Stop();
        return false;
    }
    {
        std::lock_guard lock(shared_->m);
        shared_->pending = std::move(sound);
        shared_->havePending = true;
        ++shared_->generation;
        if (!shared_->started) {
            try {
                worker_ = std::thread(Work, shared_);
            } catch (const std::system_error&) {
                shared_->pending.reset();
                shared_->havePending = false;
                return false;
            }
            shared_->started = true;
        }
    }
    shared_->wake.notify_all();
    return !shared_->failed.load();
}

void AlsaPlayer::Stop() {
    {
        std::lock_guard lock(shared_->m);
        shared_->pending.reset();
        shared_->havePending = false;
        ++shared_->generation;
    }
    shared_->wake.notify_all();
    shared_->idle.notify_all();
}

bool AlsaPlayer::Busy() const {
    std::lock_guard lock(shared_->m);
    return shared_->havePending || shared_->active;
}

bool AlsaPlayer::WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(shared_->m);
    return shared_->idle.wait_for(lock, timeout,
                                  [&] { return !shared_->havePending && !shared_->active; });
}

}  // namespace zp::mci
