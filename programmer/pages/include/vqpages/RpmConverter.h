#pragma once
// The RPM converter learns its scale from a pulse train played through the
// sound output while it is in its setup mode; the RPM input of an input box
// is set up with a full-scale frequency word. Both computed here, without
// widgets.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/PulseOutput.h"

namespace vq {

// Pulses per two crank revolutions, by setting index 0..9.
extern const int PulsesPerCamRotation[10];
constexpr int kSettingCount = 10;
constexpr size_t kPulseBufferLength = 8820;  // 0.4 s

// Rows of the cylinder list ("1", "2", "4", "5", "6", "8", "12") and the
// setting index they stand for; a 2-stroke fires every revolution, so its
// index is that of twice the cylinders.
int CylinderRowToIndex(bool twoStroke, int row);
// The row of an index, -1 when the list has none for it.
int IndexToCylinderRow(bool twoStroke, int index);

// Setup plays the rate at 2000 rpm (twice that for a doubled converter), the
// test the rate at 4400 rpm.
bool SetupRateTooHigh(int index);
double SetupFrequency(int index, bool doubled);
double TestFrequency(int index);

// One buffer of the pulse train: periods of 10 samples at 255 and the rest at 0,
// as many whole periods as fit in 8820 samples. Empty when the rate is too
// high for a period to hold its pulse.
std::vector<uint8_t> PulseTrainSamples(double frequency);

// The one process-wide pulse output, made by the factory (the sound server or
// ALSA unless a test or $TRAKMERE_PULSE_WAV says otherwise).
void SetPulseOutputFactory(std::function<std::unique_ptr<tq::PulseOutput>()> factory);
bool OpenPulseOutput();
bool PlayPulseTrain(double frequency);
void StopPulseOutput();

// "RPM sensing" of an input-box input.
extern const int kPulsesPerTwoRevolutions[9];  // by cylinder row 1, 2, 3, 4, 5, 6, 8, 10, 12
constexpr int kCylinderRows = 9;

// What an input's sensor record keeps of a custom RPM range.
struct RpmSensorRecord {
    uint8_t kind = 0;     // 2 for a custom RPM range
    uint16_t maxRpm = 0;
    uint8_t row = 0;      // cylinder row 0..8
    uint8_t edge = 1;     // 1 positive, 0 negative
};

// Where the sensing of one input writes: the page's copy of the 148-byte
// input-box image and the input's sensor record.
struct RpmSensingTarget {
    int input = 0;
    int deviceType = 2;
    bool customRange = false;   // the input's function is the custom RPM range
    uint8_t* image = nullptr;
    RpmSensorRecord* record = nullptr;
    std::function<void()> markChanged;
};

enum class RpmSensingResult { Ok, TooLow, TooHigh };
// Writes the cylinder row and edge, and for a custom range the full-scale
// frequency word and the record. Nothing of the range is written when the
// frequency at max RPM is below 10 Hz or above 15 kHz.
RpmSensingResult StoreRpmSensing(const RpmSensingTarget& target, int maxRpm, int row, bool positiveEdge);

} // namespace vq
