#pragma once
// A sound output that plays one short buffer of 8-bit unsigned mono samples
// at 22050 per second over and over until stopped: the tone that sets up the
// RPM converter. A sound server or ALSA plays it on the machine; the WAV
// backend writes what would be played to a file, for tests and for machines
// without sound.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tq {

constexpr int kPulseSampleRate = 22050;

class PulseOutput {
public:
    virtual ~PulseOutput() = default;
    // Opens the device; false when there is none.
    virtual bool Open() = 0;
    // Starts playing the buffer in a loop (replacing what played before).
    virtual bool PlayLoop(const std::vector<uint8_t>& samples) = 0;
    // Stops the loop and closes the device; harmless when nothing plays.
    virtual void Stop() = 0;
};

// The default PCM device of ALSA ("default" unless named).
std::unique_ptr<PulseOutput> CreateAlsaPulseOutput(const std::string& device = "default");

// A stream of the sound server (PulseAudio or PipeWire) at its own full
// volume, unmuted, leaving the master volume as it is. The server is named as
// libpulse names it ("unix:/path/native"); empty means the user's own. Open
// fails when no server answers; it never starts one.
std::unique_ptr<PulseOutput> CreateServerPulseOutput(const std::string& server = {});

// Writes each buffer it is asked to play, once, as a WAV file (RIFF, PCM,
// mono, 8 bits, 22050 Hz). Open fails when the file cannot be created.
class WavPulseOutput : public PulseOutput {
public:
    explicit WavPulseOutput(std::filesystem::path file) : m_file(std::move(file)) {}
    bool Open() override;
    bool PlayLoop(const std::vector<uint8_t>& samples) override;
    void Stop() override;
    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_file;
    bool m_open = false;
};

// The samples of a WAV file written as above; empty when it is not one.
std::vector<uint8_t> ReadPulseWav(const std::filesystem::path& file);

// $TRAKMERE_PULSE_WAV names a file: the WAV backend. Else the user's sound
// server when one answers, and ALSA when none does. Plain ALSA has no volume
// of its own for a stream (its only gain is the card's mixer, the master):
// there the samples' full swing is the tone's full volume.
std::unique_ptr<PulseOutput> CreateDefaultPulseOutput();

} // namespace tq
