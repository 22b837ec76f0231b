/*
 * Turns an RPM-pickup setting index into pulse rates, looped audio pulse trains and sensing words
 * in a device image. The index selects an entry of PulsesPerCamRotation, and cylinder-list rows
 * map onto it by engine type. A module-wide output comes from an optional factory or the default
 * one. OpenPulseOutput must succeed before PlayPulseTrain plays anything, and StopPulseOutput
 * releases the output.
 */
#include "vqpages/RpmConverter.h"

#include "platform/ByteCodec.h"

namespace vq {

const int PulsesPerCamRotation[10] = {1, 2, 4, 5, 6, 8, 10, 12, 16, 24};
const int kPulsesPerTwoRevolutions[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};

namespace {

// A four-stroke cylinder fires once per cam rotation and a two-stroke one twice. So four-stroke
// row 6 (12 cylinders) maps to index 7 (12 pulses), and two-stroke row 0 (1 cylinder) maps to
// index 1 (2 pulses).
constexpr int kRowToIndex[2][7] = {{0, 1, 2, 3, 4, 5, 7}, {1, 2, 5, 6, 7, 8, 9}};
// Inverse of kRowToIndex, where -1 marks an index that no cylinder row yields, e.g. four-stroke
// index 6 (10 pulses).
constexpr int kIndexToRow[2][10] = {{0, 1, 2, 3, 4, 5, -1, 6, -1, -1}, {-1, 0, 1, -1, -1, 2, 3, 4, 5, 6}};
constexpr int kPulseSamples = 10;

std::function<std::unique_ptr<tq::PulseOutput>()> g_factory;
std::unique_ptr<tq::PulseOutput> g_output;

// An out-of-range index falls back to index 0, one pulse per cam rotation.
int Pulses(int index) { return PulsesPerCamRotation[index >= 0 && index < kSettingCount ? index : 0]; }

} // namespace

int CylinderRowToIndex(bool twoStroke, int row) {
    if (row < 0) row = 0;
    if (row > 6) row = 6;
    return kRowToIndex[twoStroke ? 1 : 0][row];
}

int IndexToCylinderRow(bool twoStroke, int index) {
    return index >= 0 && index < kSettingCount ? kIndexToRow[twoStroke ? 1 : 0][index] : -1;
}

// The converter counts up to 1023 Hz: the rate at 10230 rpm must stay below.
bool SetupRateTooHigh(int index) { return Pulses(index) * 10230 / 120 >= 1024; }
// Index 7 (12 pulses) gives 12 × 10230 / 120 = 1023 and passes the check above, while index 8 (16
// pulses) gives 1364 and fails. Here index 2 gives 4 × 2000 / 120 ≈ 66.7 Hz, or 133.3 Hz doubled.
double SetupFrequency(int index, bool doubled) { return Pulses(index) * 2000.0 / 120 * (doubled ? 2 : 1); }
double TestFrequency(int index) { return Pulses(index) * 4400.0 / 120; }

std::vector<uint8_t> PulseTrainSamples(double frequency) {
    if (!(frequency > 0)) return {};
    const size_t period = size_t(tq::kPulseSampleRate / frequency);
    // The period must leave room after the 10-sample high pulse and must fit the buffer at least
    // once, otherwise nothing is returned.
    if (period <= size_t(kPulseSamples) || period > kPulseBufferLength) return {};
    // Only whole periods are kept, so the looped buffer repeats evenly, e.g. 100-sample periods in
    // a 1050-sample buffer give 1000 samples.
    const size_t periods = kPulseBufferLength / period;
    std::vector<uint8_t> samples(periods * period, 0);
    for (size_t p = 0; p < periods; ++p)
        for (size_t i = 0; i < size_t(kPulseSamples); ++i) samples[p * period + i] = 255;
    return samples;
}

void SetPulseOutputFactory(std::function<std::unique_ptr<tq::PulseOutput>()> factory) {
    // The open output came from the previous factory, so it is stopped first.
    StopPulseOutput();
    g_factory = std::move(factory);
}

bool OpenPulseOutput() {
    StopPulseOutput();
    g_output = g_factory ? g_factory() : tq::CreateDefaultPulseOutput();
    if (g_output && g_output->Open()) return true;
    // On a failed open the output is discarded, so PlayPulseTrain then returns false.
    g_output.reset();
    return false;
}

bool PlayPulseTrain(double frequency) {
    const std::vector<uint8_t> samples = PulseTrainSamples(frequency);
    return g_output && !samples.empty() && g_output->PlayLoop(samples);
}

void StopPulseOutput() {
    if (g_output) g_output->Stop();
    g_output.reset();
}

RpmSensingResult StoreRpmSensing(const RpmSensingTarget& t, int maxRpm, int row, bool positiveEdge) {
    // An out-of-range row, including -1 from an unselected list, falls back to row 0.
    if (row < 0 || row >= kCylinderRows) row = 0;
    uint8_t* image = t.image;
    // The row is stored 1-based, and CRPMSensing reads it back from the low nibble of byte 106.
    if (t.deviceType != 12) tq::StoreLE16(image + 106, uint16_t(row + 1));
    if (!t.customRange) {
        const uint16_t word = tq::LoadLE16(image + 108);
        tq::StoreLE16(image + 108, uint16_t(positiveEdge ? word & 0x7FFF : word | 0x8000));
        return RpmSensingResult::Ok;
    }
    // For example, 6000 rpm on row 3 (4 pulses) gives 6000 / 120 × 4 = 200.
    const double f = maxRpm / 120.0 * kPulsesPerTwoRevolutions[row];
    // The row word at 106 is already written when these limits reject the value.
    if (f < 10) return RpmSensingResult::TooLow;
    if (f > 15000) return RpmSensingResult::TooHigh;
    // Input 0 uses word 108 except on type 12, where each input n uses word 106 + 2n.
    const int offset = (t.input == 0 && t.deviceType != 12) ? 108 : 106 + 2 * t.input;
    tq::StoreLE16(image + offset, uint16_t(uint16_t(f) | (positiveEdge ? 0 : 0x8000)));
    if (t.record) {
        // Kind 2 marks a record from which CRPMSensing::OnInitDialog reloads max RPM, row and
        // edge.
        t.record->kind = 2;
        t.record->maxRpm = uint16_t(maxRpm);
        t.record->row = uint8_t(row);
        t.record->edge = positiveEdge ? 1 : 0;
    }
    return RpmSensingResult::Ok;
}

} // namespace vq
