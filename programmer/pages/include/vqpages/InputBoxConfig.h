#pragma once
// What the programmer keeps of an input box (the five-input boxes of types 2,
// 9 and 10 and the four-input sensor interface of type 12): the 148-byte
// image, the 64-byte extension with one 24-bit sensor entry per input, the
// decoded sensor records, the type-12 form and its translation, and the
// logger channel each input function describes. No widgets.

#include <array>
#include <cstdint>
#include <string>

#include "vqchain/ChainRecords.h"

namespace vq {

constexpr int kInputBoxInputs = 5;
constexpr size_t kInputBoxImageLength = 148;
constexpr size_t kInputBoxExtensionLength = 64;
constexpr size_t kSensorInterfaceLength = 69;

// Offsets into the 148-byte image.
namespace ibox {
constexpr size_t kSelection = 60;    // entry index per input
constexpr size_t kOrientation = 105;
constexpr size_t kFrequency = 106;   // five words
constexpr size_t kAdvanceEdge = 110;
constexpr size_t kTeeth = 116;
constexpr size_t kMissingTeeth = 118;
constexpr size_t kTriggerOffset = 120;
constexpr size_t kMask = 122;        // offered entries per input
constexpr size_t kUseVrInput = 131;
}

// The decoded sensor entry of one input (16 bytes, little-endian). Kind 0:
// measured frequency; 1: speed sensor; 2: custom RPM range.
struct SensorRecord {
    uint8_t bytes[16] = {};

    int Kind() const { return int8_t(bytes[0]); }
    void SetKind(int kind) { bytes[0] = uint8_t(kind); }
    uint16_t Word() const;            // kind 0 value, kind 2 max RPM (offset 4)
    void SetWord(uint16_t v);
    float Pulses() const;             // kind 1 (offset 4)
    void SetPulses(float p);
    uint8_t Row() const { return bytes[6]; }   // kind 2 cylinder row
    void SetRow(uint8_t r) { bytes[6] = r; }
    int32_t Flag8() const;            // kind 0/2 positive edge (offset 8)
    void SetFlag8(int32_t v);
    uint8_t Step() const { return bytes[8]; }  // kind 1 max-speed step
    void SetStep(uint8_t s) { bytes[8] = s; }
    int32_t Flag12() const;           // kind 0 option, kind 1 metric (offset 12)
    void SetFlag12(int32_t v);

    bool operator==(const SensorRecord& o) const;
    bool operator!=(const SensorRecord& o) const { return !(*this == o); }
};
static_assert(sizeof(SensorRecord) == 16, "SensorRecord is 16 bytes");

using SensorRecords = std::array<SensorRecord, kInputBoxInputs>;

// The image followed by the five records: a chain record's device bytes.
struct InputBoxConfig {
    uint8_t image[kInputBoxImageLength] = {};
    SensorRecord records[kInputBoxInputs];
};
static_assert(sizeof(InputBoxConfig) == 228, "InputBoxConfig is 228 bytes");

// Function code of an entry (0..7) of an input's row; 0 for no function and
// for anything out of range. Type 12 has its four-input rows.
int InputFunctionCode(int type, int input, int entry);
// The first entry of the input's row with that code, -1 when there is none.
int InputFunctionEntry(int type, int input, int code);

// 18-bit mantissa/shift form of a speed sensor's pulses.
uint32_t EncodeScaledValue(float x);
float DecodeScaledValue(uint32_t w);

// Entry i (bytes 3i..3i+2, high byte first) of the extension into record i;
// a record of another kind is left as it is. index < 0 decodes all five.
void DecodeSensorEntries(const uint8_t* extension, int index, SensorRecords& records);
void EncodeSensorEntries(const SensorRecords& records, uint8_t* extension);

// The frequency word input i uses (offset into the image).
size_t FrequencyWordOffset(int type, int input);

// Cylinder rows 0..8 stand for 1, 2, 3, 4, 5, 6, 8, 10, 12 cylinders.
int CylinderCountToRow(int count);   // counts above 12 → the last row
int CylinderRowToCount(int row);     // rows above 8 → 0

// Type 12: the 69-byte form into the 148-byte image and records (and the
// defaults when the read was short), and back from them.
void SetSensorInterfaceDefaults(uint8_t* image);
void TranslateSensorInterface(const uint8_t* form, uint8_t* image, SensorRecords& records);
// Rewrites `form` (the device's current 69 bytes) from the image and records.
void BuildSensorInterface(const uint8_t* image, const SensorRecords& records, uint8_t* form);

// The logger channel of input i as the configuration describes it. Codes
// without a set-up (0, 15 and unknown) leave the channel as it is.
void SetupInputBoxChannel(ChainChannel& channel, int input, const InputBoxConfig& config);

// The process-wide working state of the input pages.
struct InputBoxState {
    SensorRecords records{};
    uint8_t orientation = 0;     // byte 105 when the sheet was built
    std::string nameAsRead;
};
InputBoxState& InputBoxWorking();

// After identification: the images into the stores (type 12 translated),
// the records decoded, the name read. Installed as the device layer's reader.
void ReadInputBoxConfig();
// 'C' (and 'E') with the stores, or the type-12 form; 1 when every write was
// acknowledged, else 0 (message 1175 is the caller's).
int WriteInputBoxConfig();
// The image store and the five records decoded from the extension store.
InputBoxConfig CurrentInputBoxConfig();

} // namespace vq
