// The RPM converter's tone on a real sound server: a private PulseAudio daemon
// with a null sink, its own socket and state in a temp folder. The tone's
// stream must be at its own full volume and unmuted, whatever the mixer
// remembers for the program, while the master (the sink) stays where the
// user put it.

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/PulseOutput.h"
#include "testsupport/Deadline.h"
#include "testsupport/TempDir.h"
#include "vqpages/RpmConverter.h"

namespace {

using namespace vq;

constexpr pa_volume_t kMaster = PA_VOLUME_NORM * 3 / 10;

// The daemon: started ready to serve (--daemonize returns once it is), gone
// when the object goes, and gone by itself seconds after its last client
// should the test die.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(bool flatVolumes) {
        const std::string d = m_dir.path();
        std::ofstream(d + "/daemon.conf") << "flat-volumes = " << (flatVolumes ? "yes" : "no") << "\n";
        const std::string command = "env HOME=" + d + " XDG_CONFIG_HOME=" + d + "/cfg XDG_RUNTIME_DIR=" + d +
                                    " PULSE_CONFIG=" + d + "/daemon.conf" +
                                    " PULSE_RUNTIME_PATH=" + d + "/rt PULSE_STATE_PATH=" + d +
                                    "/state pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=10"
                                    " --disable-shm=yes --realtime=no --high-priority=no --log-target=file:" +
                                    d + "/log -L 'module-native-protocol-unix socket=" + d +
                                    "/native auth-anonymous=1' -L 'module-null-sink sink_name=tone'"
                                    " -L 'module-stream-restore restore_device=false'";
        m_started = std::system(command.c_str()) == 0;
        std::ifstream(d + "/rt/pid") >> m_pid;
    }
    // The daemon writes its state as it goes: the folder goes once it has.
    ~PrivateSoundServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        for (int tries = 0; tries < 500 && kill(m_pid, 0) == 0; ++tries) usleep(10000);
    }
    bool Started() const { return m_started && m_pid > 0; }
    std::string Address() const { return "unix:" + m_dir / "native"; }
    std::string Log() const { return tqtest::FileBytes(m_dir / "log"); }
    const std::string& Dir() const { return m_dir.path(); }

private:
    tqtest::TempDir m_dir{"soundserver"};
    bool m_started = false;
    pid_t m_pid = 0;
};

struct Stream {
    uint32_t index;
    pa_volume_t volume;
    bool muted, corked;
};

// What a mixer sees and does: the sink's volume and the program's streams.
class Mixer {
public:
    explicit Mixer(const std::string& server) {
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "mixer");
        pa_context_connect(m_context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
        pa_context_state_t state;
        while ((state = pa_context_get_state(m_context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa_mainloop_iterate(m_loop, 1, nullptr);
    }
    ~Mixer() {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    bool Ready() { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }

    void SetMaster(pa_volume_t volume) {
        pa_cvolume v;
        pa_cvolume_set(&v, 2, volume);
        Run(pa_context_set_sink_volume_by_name(m_context, "tone", &v, nullptr, nullptr));
    }
    pa_volume_t Master() {
        pa_volume_t volume = PA_VOLUME_INVALID;
        Run(pa_context_get_sink_info_by_name(
            m_context, "tone",
            [](pa_context*, const pa_sink_info* i, int eol, void* out) {
                if (!eol && i) *static_cast<pa_volume_t*>(out) = pa_cvolume_max(&i->volume);
            },
            &volume));
        return volume;
    }
    std::vector<Stream> Streams() {
        std::vector<Stream> streams;
        Run(pa_context_get_sink_input_info_list(
            m_context,
            [](pa_context*, const pa_sink_input_info* i, int eol, void* out) {
                if (!eol && i)
                    static_cast<std::vector<Stream>*>(out)->push_back(
                        {i->index, pa_cvolume_max(&i->volume), i->mute != 0, i->corked != 0});
            },
            &streams));
        return streams;
    }
    // As a user would in the mixer: the program's slider down, and muted.
    void TurnDown(uint32_t stream, pa_volume_t volume) {
        pa_cvolume v;
        pa_cvolume_set(&v, 1, volume);
        Run(pa_context_set_sink_input_volume(m_context, stream, &v, nullptr, nullptr));
        Run(pa_context_set_sink_input_mute(m_context, stream, 1, nullptr, nullptr));
    }
    // The server drops a stream when its client has gone; the mixer asks until it has.
    bool NoStreamsLeft() {
        return tqtest::WaitUntil([this] { return Streams().empty(); });
    }

private:
    void Run(pa_operation* op) {
        if (!op) return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && Ready()) pa_mainloop_iterate(m_loop, 1, nullptr);
        pa_operation_unref(op);
    }

    pa_mainloop* m_loop = pa_mainloop_new();
    pa_context* m_context = nullptr;
};

class RpmToneVolume : public ::testing::Test {
protected:
    // A server with the master at 30%, and a mixer on it. Our own client
    // files (the cookie libpulse may create) stay in the server's folder too.
    void StartServer(bool flatVolumes) {
        m_server = std::make_unique<PrivateSoundServer>(flatVolumes);
        ASSERT_TRUE(m_server->Started()) << "pulseaudio did not start:\n" << m_server->Log();
        setenv("HOME", m_server->Dir().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_server->Dir() + "/cfg").c_str(), 1);
        setenv("PULSE_SERVER", m_server->Address().c_str(), 1);
        unsetenv("TRAKMERE_PULSE_WAV");
        m_mixer = std::make_unique<Mixer>(m_server->Address());
        ASSERT_TRUE(m_mixer->Ready());
        m_mixer->SetMaster(kMaster);
    }
    void TearDown() override {
        SetPulseOutputFactory(nullptr);
        m_mixer.reset();
        m_server.reset();
    }

    std::unique_ptr<PrivateSoundServer> m_server;
    std::unique_ptr<Mixer> m_mixer;
};

TEST_F(RpmToneVolume, SetupPlaysAtTheStreamsFullVolumeWhateverTheMixerRemembers) {
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    Mixer& mixer = *m_mixer;

    // The default output: the user's sound server is preferred to ALSA.
    SetPulseOutputFactory(nullptr);
    ASSERT_TRUE(OpenPulseOutput());
    ASSERT_TRUE(PlayPulseTrain(SetupFrequency(2, false)));
    std::vector<Stream> streams = mixer.Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].volume, PA_VOLUME_NORM);
    EXPECT_FALSE(streams[0].muted);
    EXPECT_EQ(mixer.Master(), kMaster);

    // The user turns the program down and mutes it; the server remembers that
    // for the program's next stream. The next tone still plays at full volume.
    mixer.TurnDown(streams[0].index, PA_VOLUME_NORM * 4 / 10);
    StopPulseOutput();
    ASSERT_TRUE(mixer.NoStreamsLeft());
    ASSERT_TRUE(OpenPulseOutput());
    ASSERT_TRUE(PlayPulseTrain(TestFrequency(2)));
    ASSERT_TRUE(PlayPulseTrain(SetupFrequency(2, false)));  // a new tone replaces the old one
    streams = mixer.Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].volume, PA_VOLUME_NORM);
    EXPECT_FALSE(streams[0].muted);
    EXPECT_FALSE(streams[0].corked);
    EXPECT_EQ(mixer.Master(), kMaster);

    StopPulseOutput();
    EXPECT_TRUE(mixer.NoStreamsLeft());
    EXPECT_EQ(mixer.Master(), kMaster);
}

// With flat volumes a stream's volume is the sink's: a stream that asked for
// full volume outright would pull the master up to full with it.
TEST_F(RpmToneVolume, FlatVolumesLeaveTheMasterAlone) {
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    Mixer& mixer = *m_mixer;
    auto output = tq::CreateServerPulseOutput(m_server->Address());
    ASSERT_TRUE(output->Open());
    ASSERT_TRUE(output->PlayLoop(PulseTrainSamples(SetupFrequency(2, false))));
    const std::vector<Stream> streams = mixer.Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].volume, kMaster);  // full, relative to the master
    EXPECT_FALSE(streams[0].muted);
    EXPECT_EQ(mixer.Master(), kMaster);
    output->Stop();
}

} // namespace
