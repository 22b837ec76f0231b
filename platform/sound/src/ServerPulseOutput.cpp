// The tone through a sound server (PulseAudio, or PipeWire's pulse service).
// The converter only learns from a tone at full swing, so the stream asks for
// its own full volume, unmuted, when it connects. The master volume (the
// sink's) is the user's and is never touched: the stream's volume is taken
// relative to it, which also keeps a server with flat volumes from raising
// the master to the stream's level.

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "platform/PulseOutput.h"

namespace tq {

namespace {

constexpr pa_usec_t kLatencyUs = 100000;  // a stop is heard within this

class ServerPulseOutput : public PulseOutput {
public:
    explicit ServerPulseOutput(std::string server) : m_server(std::move(server)) {}
    ~ServerPulseOutput() override { Stop(); }

    bool Open() override {
        if (m_context) return true;
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return false;
        // No name: the server shows the program's own.
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), nullptr);
        if (!m_context) {
            Stop();
            return false;
        }
        pa_context_set_state_callback(m_context, &ServerPulseOutput::Signal, this);
        // A machine without a running server plays through ALSA instead: never start one.
        if (pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0 ||
            pa_threaded_mainloop_start(m_loop) < 0) {
            Stop();
            return false;
        }
        pa_threaded_mainloop_lock(m_loop);
        pa_context_state_t state;
        while ((state = pa_context_get_state(m_context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa_threaded_mainloop_wait(m_loop);
        pa_threaded_mainloop_unlock(m_loop);
        if (state != PA_CONTEXT_READY) {
            Stop();
            return false;
        }
        return true;
    }

    bool PlayLoop(const std::vector<uint8_t>& samples) override {
        if (!m_context || samples.empty()) return false;
        pa_threaded_mainloop_lock(m_loop);
        DropStream();
        m_samples = samples;
        m_at = 0;
        const bool playing = ConnectStream();
        if (!playing) DropStream();
        pa_threaded_mainloop_unlock(m_loop);
        return playing;
    }

    void Stop() override {
        if (!m_loop) return;
        pa_threaded_mainloop_lock(m_loop);
        DropStream();
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

private:
    static void Signal(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<ServerPulseOutput*>(self)->m_loop, 0);
    }
    static void SignalStream(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<ServerPulseOutput*>(self)->m_loop, 0);
    }
    static void Feed(pa_stream*, size_t bytes, void* self) { static_cast<ServerPulseOutput*>(self)->Write(bytes); }

    // With the loop locked.
    bool ConnectStream() {
        const pa_sample_spec spec{PA_SAMPLE_U8, uint32_t(kPulseSampleRate), 1};
        m_stream = pa_stream_new(m_context, "RPM converter tone", &spec, nullptr);
        if (!m_stream) return false;
        pa_stream_set_state_callback(m_stream, &ServerPulseOutput::SignalStream, this);
        pa_stream_set_write_callback(m_stream, &ServerPulseOutput::Feed, this);
        pa_cvolume full;
        pa_cvolume_set(&full, spec.channels, PA_VOLUME_NORM);
        pa_buffer_attr buffer;
        buffer.maxlength = uint32_t(-1);
        buffer.tlength = uint32_t(pa_usec_to_bytes(kLatencyUs, &spec));
        buffer.prebuf = uint32_t(-1);
        buffer.minreq = uint32_t(-1);
        buffer.fragsize = uint32_t(-1);
        const auto flags =
            pa_stream_flags_t(PA_STREAM_START_UNMUTED | PA_STREAM_RELATIVE_VOLUME | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(m_stream, nullptr, &buffer, flags, &full, nullptr) < 0) return false;
        pa_stream_state_t state;
        while ((state = pa_stream_get_state(m_stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state))
            pa_threaded_mainloop_wait(m_loop);
        return state == PA_STREAM_READY;
    }

    // With the loop locked.
    void DropStream() {
        if (!m_stream) return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    // Called by the loop's thread, which holds the lock: the buffer again and again.
    void Write(size_t bytes) {
        while (bytes > 0) {
            const size_t n = std::min(bytes, m_samples.size() - m_at);
            if (pa_stream_write(m_stream, m_samples.data() + m_at, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            m_at = (m_at + n) % m_samples.size();
            bytes -= n;
        }
    }

    std::string m_server;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // Written with the loop locked, read by its thread.
    std::vector<uint8_t> m_samples;
    size_t m_at = 0;
};

} // namespace

std::unique_ptr<PulseOutput> CreateServerPulseOutput(const std::string& server) {
    return std::make_unique<ServerPulseOutput>(server);
}

} // namespace tq
