#pragma once
// The analog outputs of the meters, gauges and controllers: the two output
// settings the page edits, where each device type keeps them, and reading and
// programming them. No widgets.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

// Lambda × 1000; a voltage code is 0..4095 for 0..5 V.
constexpr int kLambdaCodeMin = 500;
constexpr int kLambdaCodeEarlyMax = 1523;
constexpr int kLambdaCodeMax = 8191;
constexpr int kVoltCodeMax = 4095;
constexpr uint16_t kHighImpedance = 0x8000;

struct AnalogOutSetting {
    uint8_t speed = 0;      // 0 "Instant", 1 "1/12 sec", 2 "1/6 sec", 3 "1/3 sec"
    uint8_t reserved = 0;
    int16_t lambdaLow = 0;  // lambda code of the lower limit
    int16_t lambdaHigh = 0;
    int16_t voltLow = 0;    // voltage code at the lower limit
    int16_t voltHigh = 0;
    uint16_t warmup = 0;    // bits 0-14 voltage code during warm-up, bit 15 high impedance
    uint16_t error = 0;     // bits 0-14 voltage code at an error condition, bit 15 high impedance
};
static_assert(sizeof(AnalogOutSetting) == 14, "the device's 14-byte output record");

struct AnalogOutputs {
    AnalogOutSetting out[2];
};

bool operator==(const AnalogOutSetting& a, const AnalogOutSetting& b);
inline bool operator!=(const AnalogOutSetting& a, const AnalogOutSetting& b) { return !(a == b); }

// Where a device keeps its output settings.
enum class AnalogStorage {
    Early,     // type 0 before firmware 0x1500: 'o' 16 bytes and 'q' 8 bytes, big-endian
    Image49,   // type 6
    Image40,   // types 7, 21, 27
    Image42,   // types 28 to 31, output 1 only, voltages in device units
    Image139,  // type 32, like the 42-byte image
    Reply28,   // everything else: 'o' / 'O' with the two 14-byte records
};
AnalogStorage AnalogStorageFor(int typeIndex, int firmwareVersion);
// The length of the configuration image of an image storage, else 0.
size_t AnalogImageLength(AnalogStorage storage);

// The early protocol's words: 16 bytes of 'o' and, when present, 8 of 'q'.
void OutputWordsToSetting(const uint8_t o[16], const uint8_t* q, AnalogOutputs& outputs);
// Lambda codes are clamped to 500..1523 and voltages divided by 4; both
// outputs' high-impedance bits come from output 0.
void SettingToOutputWords(const AnalogOutputs& outputs, uint8_t o[16], uint8_t q[8]);

// The 28-byte reply: both records, little-endian.
void DecodeAnalogReply(const uint8_t reply[28], AnalogOutputs& outputs);
void EncodeAnalogReply(const AnalogOutputs& outputs, uint8_t reply[28]);

// The output fields of a configuration image; the image's other bytes are
// left alone. sensorBits is the two-sensor selector byte of type 6.
void DecodeAnalogImage(AnalogStorage storage, const uint8_t* image, AnalogOutputs& outputs);
void EncodeAnalogImage(AnalogStorage storage, const AnalogOutputs& outputs, uint8_t* image);

// Voltage words of the controllers' images: device units of 4.0625 page codes.
int DeviceVoltToCode(int word);
int CodeToDeviceVolt(int code);

// The factory curve of an output: lambdaLow, lambdaHigh, voltLow, voltHigh.
struct FactoryCurve {
    int16_t lambdaLow, lambdaHigh, voltLow, voltHigh;
};
FactoryCurve FactoryCurveFor(int typeIndex, bool twoSensors, int output);
// The factory curve, warm-up and error voltages and speed an invalid output gets.
void ApplyFactoryOutput(int typeIndex, bool twoSensors, int output, AnalogOutSetting& setting);
// True when the curve of the setting can be drawn and programmed.
bool IsValidCurve(const AnalogOutSetting& setting, int maxLambdaCode);

// The type-6 image says the device has two sensors.
bool HasTwoSensors(const uint8_t* image49);
// Sensor of an output on a type-6 device: 0 sensor 1, 1 sensor 2.
int SensorOfOutput(const uint8_t* image49, int output);
void SetSensorOfOutput(uint8_t* image49, int output, int sensor);

// Result of the device side.
enum class AnalogIo {
    Ok,
    Failed,   // no or a short reply, or the image was never read completely
    BadAck,   // a reply other than 0x0D: the device took the data but complained
};

// Reads the settings of the connected device. Image storages decode the image
// store (filled after identification); the others ask the device.
AnalogIo ReadAnalogOutputs(AnalogStorage storage, AnalogOutputs& outputs);
// Programs both settings. Images are written whole from a copy of their store;
// the store takes the new bytes only when the device acknowledged them.
// sensorByte, for type 6, replaces image byte 23 (-1: leave it).
AnalogIo ProgramAnalogOutputs(AnalogStorage storage, const AnalogOutputs& outputs, int sensorByte = -1);

// Numbers typed into the analog output pages: digits before the separator
// build the integer part, digits after it the fraction, everything else (a
// minus sign too) is skipped; empty text is 0.
double ParseLocaleNumber(const std::string& text, char separator);
// The current locale's decimal separator ("%.1f" of 1.0, second character).
char LocaleDecimalSeparator();

// Voltage code of typed volts: the same rounding for typing and storing.
int VoltsToCode(double volts);
double CodeToVolts(int code);

} // namespace vq
