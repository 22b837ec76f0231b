/*
 * Picks and drives the output that plays a looping unsigned 8-bit mono tone.
 * CreateDefaultPulseOutput returns a WAV writer when TRAKMERE_PULSE_WAV names a file. Otherwise it
 * returns a wrapper that tries the sound-server output, then the ALSA output, and sends PlayLoop
 * and Stop to whichever opened first. On each PlayLoop the WAV writer writes one copy of the loop,
 * behind a 44-byte header, to its file. ReadPulseWav reads such a file back and returns its
 * samples, or an empty vector if the header does not match.
 */
#include "platform/PulseOutput.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/ByteCodec.h"

namespace tq {

namespace {

constexpr size_t kWavHeader = 44;

// The first of its outputs that opens plays.
class FirstOpenPulseOutput : public PulseOutput {
public:
    explicit FirstOpenPulseOutput(std::vector<std::unique_ptr<PulseOutput>> outputs)
        : m_outputs(std::move(outputs)) {}

    bool Open() override {
        // Once one output has opened, later calls keep it and try no other.
        if (m_open) return true;
        for (auto& output : m_outputs)
            if (output->Open()) {
                // m_open is both the open flag and the target of PlayLoop and Stop.
                m_open = output.get();
                return true;
            }
        return false;
    }
    // Fails without touching any output until Open has succeeded.
    bool PlayLoop(const std::vector<uint8_t>& samples) override { return m_open && m_open->PlayLoop(samples); }
    void Stop() override {
        if (m_open) m_open->Stop();
        // Clearing it lets the next Open try the outputs again in order, so a different one may be
        // chosen.
        m_open = nullptr;
    }

private:
    std::vector<std::unique_ptr<PulseOutput>> m_outputs;
    PulseOutput* m_open = nullptr;
};

} // namespace

bool WavPulseOutput::Open() {
    // Only checks that the file can be created; it stays empty until PlayLoop writes.
    std::ofstream probe(m_file, std::ios::binary | std::ios::trunc);
    m_open = bool(probe);
    return m_open;
}

bool WavPulseOutput::PlayLoop(const std::vector<uint8_t>& samples) {
    if (!m_open) return false;
    uint8_t h[kWavHeader] = {};
    // With 1000 samples, the RIFF size at offset 4 is 36 + 1000 = 1036: the header after its first
    // 8 bytes, plus the data.
    const uint32_t bytes = uint32_t(samples.size());
    std::memcpy(h, "RIFF", 4);
    StoreLE32(h + 4, 36 + bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    StoreLE32(h + 16, 16);
    StoreLE16(h + 20, 1);                 // PCM
    StoreLE16(h + 22, 1);                 // mono
    StoreLE32(h + 24, kPulseSampleRate);
    // One byte per frame for 8-bit mono, so the byte rate equals the sample rate and block
    // alignment is 1.
    StoreLE32(h + 28, kPulseSampleRate);  // bytes per second
    StoreLE16(h + 32, 1);                 // block alignment
    StoreLE16(h + 34, 8);
    std::memcpy(h + 36, "data", 4);
    StoreLE32(h + 40, bytes);
    // The file is rewritten whole on each call, so it holds only the latest loop.
    std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(h), sizeof h);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
    return bool(out);
}

void WavPulseOutput::Stop() { m_open = false; }

std::vector<uint8_t> ReadPulseWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Accepts only 8-bit (offset 34) mono (offset 22) files whose data chunk starts at byte 36;
    // any other layout, or a missing or short file, gives an empty vector.
    if (all.size() < kWavHeader || std::memcmp(all.data(), "RIFF", 4) != 0 ||
        std::memcmp(all.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(all.data() + 36, "data", 4) != 0 ||
        LoadLE16(all.data() + 34) != 8 || LoadLE16(all.data() + 22) != 1)
        return {};
    const uint32_t bytes = LoadLE32(all.data() + 40);
    // A data size larger than the bytes after the header is refused rather than clipped; bytes
    // after the data are ignored.
    if (bytes > all.size() - kWavHeader) return {};
    return std::vector<uint8_t>(all.begin() + kWavHeader, all.begin() + long(kWavHeader + bytes));
}

std::unique_ptr<PulseOutput> CreateDefaultPulseOutput() {
    const char* wav = std::getenv("TRAKMERE_PULSE_WAV");
    // An empty variable counts as unset.
    if (wav && *wav) return std::make_unique<WavPulseOutput>(wav);
    std::vector<std::unique_ptr<PulseOutput>> outputs;
    // The order of pushes is the order Open tries them: the sound server first, ALSA second.
    outputs.push_back(CreateServerPulseOutput());
    outputs.push_back(CreateAlsaPulseOutput());
    return std::make_unique<FirstOpenPulseOutput>(std::move(outputs));
}

} // namespace tq
