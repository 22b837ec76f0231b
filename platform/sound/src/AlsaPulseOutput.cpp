// The tone through ALSA: a writer thread feeds the buffer again and again in
// small pieces, so a stop is heard within a piece.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/PulseOutput.h"

namespace tq {

namespace {

constexpr snd_pcm_uframes_t kPiece = kPulseSampleRate / 20;  // 50 ms
constexpr unsigned kLatencyUs = 100000;

class AlsaPulseOutput : public PulseOutput {
public:
    explicit AlsaPulseOutput(std::string device) : m_device(std::move(device)) {}
    ~AlsaPulseOutput() override { Stop(); }

    bool Open() override {
        if (m_pcm) return true;
        if (snd_pcm_open(&m_pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            m_pcm = nullptr;
            return false;
        }
        if (snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kPulseSampleRate,
                               1, kLatencyUs) < 0) {
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
            return false;
        }
        return true;
    }

    bool PlayLoop(const std::vector<uint8_t>& samples) override {
        if (!m_pcm || samples.empty()) return false;
        // The writer thread reads m_samples and m_pcm, so it is joined before the buffer is
        // replaced; m_stop is cleared only after that join.
        StopThread();
        m_samples = samples;
        m_stop = false;
        m_thread = std::thread([this] { WriteLoop(); });
        return true;
    }

    // The thread is joined before the PCM is dropped and closed, because WriteLoop writes to
    // m_pcm; snd_pcm_drop discards queued frames instead of playing them out.
    void Stop() override {
        StopThread();
        if (m_pcm) {
            snd_pcm_drop(m_pcm);
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
        }
    }

private:
    void StopThread() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    void WriteLoop() {
        size_t at = 0;
        while (!m_stop) {
            // Each piece stops at the buffer's end, so the loop wraps cleanly: a 3000-sample
            // buffer goes out as 1102, 1102 and 796 frames, then starts again at 0.
            const snd_pcm_uframes_t n = std::min<snd_pcm_uframes_t>(kPiece, m_samples.size() - at);
            snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, m_samples.data() + at, n);
            // With silent set, snd_pcm_recover restarts after an underrun and returns 0; the piece
            // is then written again.
            if (written < 0) written = snd_pcm_recover(m_pcm, int(written), 1);
            if (written < 0) break;  // the device is gone: nothing more to play
            // A short write advances only by the frames taken, so no sample is skipped.
            at = (at + size_t(written)) % m_samples.size();
        }
    }

    std::string m_device;
    snd_pcm_t* m_pcm = nullptr;
    std::vector<uint8_t> m_samples;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<PulseOutput> CreateAlsaPulseOutput(const std::string& device) {
    return std::make_unique<AlsaPulseOutput>(device);
}

} // namespace tq
