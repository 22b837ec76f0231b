/*
 * Moves the settings of two analog outputs (speed, lambda range, voltage range, warm-up and error
 * words) between one AnalogOutputs value and the forms the meters keep them in. AnalogStorageFor
 * picks the form from the meter type and firmware: a cached image store of 49, 40, 42 or 139 bytes
 * with little-endian words at fixed offsets, the early 'o'/'q' replies in big-endian words, or a
 * 28-byte little-endian reply. ReadAnalogOutputs and ProgramAnalogOutputs dispatch on that form to
 * the matching decode or encode pair. The rest supplies factory curves, curve checks, the sensor
 * nibbles of the 49-byte image, and volt and locale number conversions.
 */
#include "vqpages/AnalogOutputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ByteCodec.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"

namespace vq {

namespace {

// Byte a meter must answer after a write for ProgramAnalogOutputs to report Ok; any other answer
// gives BadAck.
constexpr uint8_t kAckByte = 0x0D;

// Offsets of one output's words in an image: lambdaLow, lambdaHigh, voltLow,
// voltHigh, warm-up, error; -1 where the image has no such output.
struct OutputOffsets {
    int words[6];
};

// Where one image form keeps both outputs; out[i] is indexed by output number, and an output whose
// first offset is -1 is skipped on both decode and encode.
struct ImageLayout {
    OutputOffsets out[2];
    // Index of the byte holding both speed nibbles.
    int speedByte;
    bool deviceVolts;  // voltage words in device units
};

// Returns nullptr for Early, Reply28 and any other form, so the image decode and encode do nothing
// for them. The 42- and 139-byte layouts hold output 1 only.
const ImageLayout* LayoutOf(AnalogStorage storage) {
    static const ImageLayout k49 = {{{{25, 27, 29, 31, 41, 43}}, {{33, 35, 37, 39, 45, 47}}}, 22, false};
    static const ImageLayout k40 = {{{{16, 18, 20, 22, 32, 34}}, {{24, 26, 28, 30, 36, 38}}}, 3, false};
    static const ImageLayout k42 = {{{{-1, -1, -1, -1, -1, -1}}, {{8, 10, 12, 14, 16, 18}}}, 3, true};
    static const ImageLayout k139 = {{{{-1, -1, -1, -1, -1, -1}}, {{12, 14, 16, 18, 20, 22}}}, 10, true};
    switch (storage) {
    case AnalogStorage::Image49: return &k49;
    case AnalogStorage::Image40: return &k40;
    case AnalogStorage::Image42: return &k42;
    case AnalogStorage::Image139: return &k139;
    default: return nullptr;
    }
}

// The images keep speed − 1 in a nibble; "Instant" has no nibble of its own
// and is kept as the fastest speed they know instead of wrapping to 15.
uint8_t SpeedNibble(uint8_t speed) { return uint8_t(std::clamp(int(speed), 1, 3) - 1); }
// Any nibble of 2 or more reads as speed 3, so nibble 15 gives 3. Round trip: speed 0 or 1 writes
// nibble 0 and reads back as 1; speed 3 writes nibble 2 and reads back as 3.
uint8_t SpeedOfNibble(int nibble) { return uint8_t(std::min(nibble + 1, 3)); }

// A warm-up or error word in device units; bit 15 stays where it is.
uint16_t ToDeviceWord(uint16_t word) {
    // Only the low 15 bits are scaled. Example: for 0x8171 the low part 0x171 = 369 becomes
    // int(369 / 4.0625) = 90, and FromDeviceWord turns 90 back into int(90 * 4.0625) = 365, so a
    // round trip can lose a few codes.
    return uint16_t((word & kHighImpedance) | (CodeToDeviceVolt(word & 0x7FFF) & 0x7FFF));
}
uint16_t FromDeviceWord(uint16_t word) {
    return uint16_t((word & kHighImpedance) | (DeviceVoltToCode(word & 0x7FFF) & 0x7FFF));
}

} // namespace

// Leaves reserved out of the comparison; EncodeAnalogReply writes it as zero anyway.
bool operator==(const AnalogOutSetting& a, const AnalogOutSetting& b) {
    return a.speed == b.speed && a.lambdaLow == b.lambdaLow && a.lambdaHigh == b.lambdaHigh &&
           a.voltLow == b.voltLow && a.voltHigh == b.voltHigh && a.warmup == b.warmup && a.error == b.error;
}

// Type 0 depends on firmware: below 0x1500 the early 'o'/'q' form, from 0x1500 on the 28-byte
// reply. Any type not listed also gets the 28-byte reply.
AnalogStorage AnalogStorageFor(int type, int firmware) {
    switch (type) {
    case 0: return firmware < 0x1500 ? AnalogStorage::Early : AnalogStorage::Reply28;
    case 6: return AnalogStorage::Image49;
    case 7: case 21: case 27: return AnalogStorage::Image40;
    case 28: case 29: case 30: case 31: return AnalogStorage::Image42;
    case 32: return AnalogStorage::Image139;
    default: return AnalogStorage::Reply28;
    }
}

// Zero for every form that is not an image; the read and program paths use a nonzero length to
// choose the image store.
size_t AnalogImageLength(AnalogStorage storage) {
    switch (storage) {
    case AnalogStorage::Image49: return 49;
    case AnalogStorage::Image40: return 40;
    case AnalogStorage::Image42: return 42;
    case AnalogStorage::Image139: return 139;
    default: return 0;
    }
}

// Decodes the early form. o holds 8 big-endian bytes per output: lambda low and high as codes,
// then voltage low and high stored divided by 4 and multiplied back here. q is optional; when
// null, speed, warm-up and error keep whatever outputs already held.
void OutputWordsToSetting(const uint8_t o[16], const uint8_t* q, AnalogOutputs& outputs) {
    for (int i = 0; i < 2; ++i) {
        AnalogOutSetting& s = outputs.out[i];
        const uint8_t* w = o + 8 * i;
        s.lambdaLow = int16_t(tq::LoadBE16(w));
        s.lambdaHigh = int16_t(tq::LoadBE16(w + 2));
        s.voltLow = int16_t(tq::LoadBE16(w + 4) * 4);
        s.voltHigh = int16_t(tq::LoadBE16(w + 6) * 4);
    }
    if (!q) return;
    const uint16_t q0 = tq::LoadBE16(q), q1 = tq::LoadBE16(q + 2), q2 = tq::LoadBE16(q + 4),
                   q3 = tq::LoadBE16(q + 6);
    // q0 carries flags shared by both outputs: bit 15 puts both warm-up words in high impedance,
    // bit 14 both error words.
    const uint16_t warmHigh = (q0 & 0x8000) ? kHighImpedance : 0;
    const uint16_t errorHigh = (q0 & 0x4000) ? kHighImpedance : 0;
    // Bits 13–12 and 11–10 of q0 hold the two speeds; the low 10 bits of q0..q3 hold warm-up 0,
    // warm-up 1, error 0 and error 1, each divided by 4. Example: q1 = 0x005C gives output 1 a
    // warm-up of 92 * 4 = 368, plus kHighImpedance when q0 bit 15 is set.
    outputs.out[0].speed = uint8_t((q0 >> 12) & 3);
    outputs.out[1].speed = uint8_t((q0 >> 10) & 3);
    outputs.out[0].warmup = uint16_t(warmHigh | ((q0 & 0x3FF) * 4));
    outputs.out[1].warmup = uint16_t(warmHigh | ((q1 & 0x3FF) * 4));
    outputs.out[0].error = uint16_t(errorHigh | ((q2 & 0x3FF) * 4));
    outputs.out[1].error = uint16_t(errorHigh | ((q3 & 0x3FF) * 4));
}

// Inverse of OutputWordsToSetting. Lambda codes are clamped to kLambdaCodeMin..kLambdaCodeEarlyMax
// and voltages to 0..kVoltCodeMax before the division by 4, so out-of-range settings are written
// at the nearest limit.
void SettingToOutputWords(const AnalogOutputs& outputs, uint8_t o[16], uint8_t q[8]) {
    auto lambda = [](int code) { return uint16_t(std::clamp(code, kLambdaCodeMin, kLambdaCodeEarlyMax)); };
    auto volt = [](int code) { return uint16_t(std::clamp(code, 0, kVoltCodeMax) / 4); };
    for (int i = 0; i < 2; ++i) {
        const AnalogOutSetting& s = outputs.out[i];
        uint8_t* w = o + 8 * i;
        tq::StoreBE16(w, lambda(s.lambdaLow));
        tq::StoreBE16(w + 2, lambda(s.lambdaHigh));
        tq::StoreBE16(w + 4, volt(s.voltLow));
        tq::StoreBE16(w + 6, volt(s.voltHigh));
    }
    const AnalogOutSetting& a = outputs.out[0];
    const AnalogOutSetting& b = outputs.out[1];
    // Drops the high-impedance bit, scales like a voltage and keeps 10 bits; the two low bits of
    // the code are lost, so a warm-up of 369 is written as 92 and read back as 368.
    auto low = [&](uint16_t word) { return uint16_t(volt(word & 0x7FFF) & 0x3FF); };
    // Only output 0's high-impedance bits become the shared flags in q0; those of output 1 are not
    // written.
    const uint16_t q0 = uint16_t((a.warmup & kHighImpedance) | ((a.error & kHighImpedance) ? 0x4000 : 0) |
                                 ((a.speed & 3) << 12) | ((b.speed & 3) << 10) | low(a.warmup));
    tq::StoreBE16(q, q0);
    tq::StoreBE16(q + 2, low(b.warmup));
    tq::StoreBE16(q + 4, low(a.error));
    tq::StoreBE16(q + 6, low(b.error));
}

// Each output takes 14 bytes: speed, reserved, then six little-endian words in the order lambda
// low, lambda high, volt low, volt high, warm-up, error.
void DecodeAnalogReply(const uint8_t reply[28], AnalogOutputs& outputs) {
    for (int i = 0; i < 2; ++i) {
        const uint8_t* r = reply + 14 * i;
        AnalogOutSetting& s = outputs.out[i];
        s.speed = r[0];
        s.reserved = r[1];
        s.lambdaLow = int16_t(tq::LoadLE16(r + 2));
        s.lambdaHigh = int16_t(tq::LoadLE16(r + 4));
        s.voltLow = int16_t(tq::LoadLE16(r + 6));
        s.voltHigh = int16_t(tq::LoadLE16(r + 8));
        s.warmup = tq::LoadLE16(r + 10);
        s.error = tq::LoadLE16(r + 12);
    }
}

// Same layout as DecodeAnalogReply, with the reserved byte written as zero whatever the setting
// holds.
void EncodeAnalogReply(const AnalogOutputs& outputs, uint8_t reply[28]) {
    for (int i = 0; i < 2; ++i) {
        uint8_t* r = reply + 14 * i;
        const AnalogOutSetting& s = outputs.out[i];
        r[0] = s.speed;
        r[1] = 0;
        tq::StoreLE16(r + 2, uint16_t(s.lambdaLow));
        tq::StoreLE16(r + 4, uint16_t(s.lambdaHigh));
        tq::StoreLE16(r + 6, uint16_t(s.voltLow));
        tq::StoreLE16(r + 8, uint16_t(s.voltHigh));
        tq::StoreLE16(r + 10, s.warmup);
        tq::StoreLE16(r + 12, s.error);
    }
}

// Both directions truncate, so a value does not always survive a round trip: 1008 device units is
// code 4095 and back exactly, while code 369 becomes 90 and then 365.
int DeviceVoltToCode(int word) { return int(word * 4.0625); }
int CodeToDeviceVolt(int code) { return int(code / 4.0625); }

// Outputs the layout lacks stay untouched, and so does everything when the form has no layout;
// image must be at least as long as the form's image length.
void DecodeAnalogImage(AnalogStorage storage, const uint8_t* image, AnalogOutputs& outputs) {
    const ImageLayout* l = LayoutOf(storage);
    if (!l) return;
    for (int i = 0; i < 2; ++i) {
        const int* w = l->out[i].words;
        if (w[0] < 0) continue;
        AnalogOutSetting& s = outputs.out[i];
        s.lambdaLow = int16_t(tq::LoadLE16(image + w[0]));
        s.lambdaHigh = int16_t(tq::LoadLE16(image + w[1]));
        int voltLow = tq::LoadLE16(image + w[2]), voltHigh = tq::LoadLE16(image + w[3]);
        uint16_t warmup = tq::LoadLE16(image + w[4]), error = tq::LoadLE16(image + w[5]);
        if (l->deviceVolts) {
            voltLow = DeviceVoltToCode(voltLow);
            voltHigh = DeviceVoltToCode(voltHigh);
            warmup = FromDeviceWord(warmup);
            error = FromDeviceWord(error);
        }
        s.voltLow = int16_t(voltLow);
        s.voltHigh = int16_t(voltHigh);
        s.warmup = warmup;
        s.error = error;
        // Output 0 in the high nibble, output 1 in the low one; the
        // single-output images keep the same speed in both.
        const uint8_t speeds = image[l->speedByte];
        s.speed = SpeedOfNibble(i == 0 ? speeds >> 4 : speeds & 0x0F);
    }
}

// Writes into an image that already holds the rest of the device's bytes; only the mapped words
// and the speed byte change.
void EncodeAnalogImage(AnalogStorage storage, const AnalogOutputs& outputs, uint8_t* image) {
    const ImageLayout* l = LayoutOf(storage);
    if (!l) return;
    for (int i = 0; i < 2; ++i) {
        const int* w = l->out[i].words;
        if (w[0] < 0) continue;
        const AnalogOutSetting& s = outputs.out[i];
        tq::StoreLE16(image + w[0], uint16_t(s.lambdaLow));
        tq::StoreLE16(image + w[1], uint16_t(s.lambdaHigh));
        if (l->deviceVolts) {
            tq::StoreLE16(image + w[2], uint16_t(CodeToDeviceVolt(s.voltLow)));
            tq::StoreLE16(image + w[3], uint16_t(CodeToDeviceVolt(s.voltHigh)));
            tq::StoreLE16(image + w[4], ToDeviceWord(s.warmup));
            tq::StoreLE16(image + w[5], ToDeviceWord(s.error));
        } else {
            tq::StoreLE16(image + w[2], uint16_t(s.voltLow));
            tq::StoreLE16(image + w[3], uint16_t(s.voltHigh));
            tq::StoreLE16(image + w[4], s.warmup);
            tq::StoreLE16(image + w[5], s.error);
        }
    }
    uint8_t& speeds = image[l->speedByte];
    // Single-output image: output 1's speed goes into both nibbles, matching how DecodeAnalogImage
    // reads them.
    if (l->out[0].words[0] < 0) {
        const uint8_t n = SpeedNibble(outputs.out[1].speed);
        speeds = uint8_t(n << 4 | n);
    } else {
        speeds = uint8_t(SpeedNibble(outputs.out[0].speed) << 4 | SpeedNibble(outputs.out[1].speed));
    }
}

// The tests run in order, so type 6 with one sensor takes the second rule and with two sensors the
// third; types 28–31 get the wide curve on both outputs, and any type not named gets narrow on
// output 0 and kOneToTwo on output 1.
FactoryCurve FactoryCurveFor(int type, bool twoSensors, int output) {
    constexpr FactoryCurve kNarrow = {958, 1022, 900, 84};
    constexpr FactoryCurve kWide = {500, 1523, 0, 4095};
    constexpr FactoryCurve kOneToTwo = {680, 1360, 819, 1638};
    if (type == 3) return output == 0 ? kNarrow : kWide;
    if ((type == 6 && !twoSensors) || type == 7 || type == 21 || type == 27) return output == 0 ? kWide : kNarrow;
    if ((type == 6 && twoSensors) || (type >= 28 && type <= 31)) return kWide;
    return output == 0 ? kNarrow : kOneToTwo;
}

// Resets one output to its factory curve with speed 0.
void ApplyFactoryOutput(int type, bool twoSensors, int output, AnalogOutSetting& s) {
    const FactoryCurve c = FactoryCurveFor(type, twoSensors, output);
    s.lambdaLow = c.lambdaLow;
    s.lambdaHigh = c.lambdaHigh;
    s.voltLow = c.voltLow;
    s.voltHigh = c.voltHigh;
    // High impedance, with 0.45 V and 1.47 V behind it.
    s.warmup = s.error = output == 0 ? 0x8171 : 0x84B4;
    s.speed = 0;
}

// Lambda codes must lie in kLambdaCodeMin..maxLambdaCode and rise strictly, so equal ends fail;
// voltage codes only need to lie in 0..kVoltCodeMax and may fall as lambda rises.
bool IsValidCurve(const AnalogOutSetting& s, int maxLambdaCode) {
    auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    return inRange(s.lambdaLow, kLambdaCodeMin, maxLambdaCode) && inRange(s.lambdaHigh, kLambdaCodeMin, maxLambdaCode) &&
           s.lambdaLow < s.lambdaHigh && inRange(s.voltLow, 0, kVoltCodeMax) && inRange(s.voltHigh, 0, kVoltCodeMax);
}

// Bit 7 of byte 2 of the 49-byte image.
bool HasTwoSensors(const uint8_t* image49) { return (image49[2] & 0x80) != 0; }

// Any nonzero nibble of byte 23 counts as sensor 1.
int SensorOfOutput(const uint8_t* image49, int output) {
    const int nibble = output == 0 ? image49[23] >> 4 : image49[23] & 0x0F;
    return nibble == 0 ? 0 : 1;
}

// Writes 0 or 1 into the output's nibble of byte 23 and keeps the other nibble, so a nibble of,
// say, 3 becomes 1 when sensor 1 is set.
void SetSensorOfOutput(uint8_t* image49, int output, int sensor) {
    uint8_t& b = image49[23];
    if (output == 0) b = uint8_t((b & 0x0F) | (sensor ? 0x10 : 0));
    else b = uint8_t((b & 0xF0) | (sensor ? 0x01 : 0));
}

// Image forms are decoded from the cached store without asking the meter; the other forms query
// it. In the early form a short 'q' reply is not a failure: speed, warm-up and error then stay as
// they were.
AnalogIo ReadAnalogOutputs(AnalogStorage storage, AnalogOutputs& outputs) {
    if (const size_t length = AnalogImageLength(storage)) {
        const ImageStore* store = Stores().ForLength(length);
        if (!store || !store->valid()) return AnalogIo::Failed;
        DecodeAnalogImage(storage, store->data(), outputs);
        return AnalogIo::Ok;
    }
    if (storage == AnalogStorage::Early) {
        uint8_t o[16], q[8];
        if (DeviceCommand('o', nullptr, 0, o, sizeof o) != int(sizeof o)) return AnalogIo::Failed;
        const bool haveQ = DeviceCommand('q', nullptr, 0, q, sizeof q) == int(sizeof q);
        OutputWordsToSetting(o, haveQ ? q : nullptr, outputs);
        return AnalogIo::Ok;
    }
    uint8_t reply[28];
    if (DeviceCommand('o', nullptr, 0, reply, sizeof reply) != int(sizeof reply)) return AnalogIo::Failed;
    DecodeAnalogReply(reply, outputs);
    return AnalogIo::Ok;
}

// A sensorByte below zero leaves byte 23 as encoded; otherwise it replaces that byte, for the
// 49-byte image only.
AnalogIo ProgramAnalogOutputs(AnalogStorage storage, const AnalogOutputs& outputs, int sensorByte) {
    uint8_t ack = 0;
    if (const size_t length = AnalogImageLength(storage)) {
        ImageStore* store = Stores().ForLength(length);
        if (!store || !store->valid()) return AnalogIo::Failed;
        // The store keeps its bytes until the device has taken the new ones.
        ImageStore copy(length);
        std::memcpy(copy.data(), store->data(), length);
        copy.MarkValid();
        EncodeAnalogImage(storage, outputs, copy.data());
        if (sensorByte >= 0 && storage == AnalogStorage::Image49) copy[23] = uint8_t(sensorByte);
        // The cached store is updated only once the write succeeded, and also when the ack byte is
        // wrong, which is then reported as BadAck.
        if (!WriteImageStore('C', copy, &ack)) return AnalogIo::Failed;
        std::memcpy(store->data(), copy.data(), length);
        return ack == kAckByte ? AnalogIo::Ok : AnalogIo::BadAck;
    }
    if (storage == AnalogStorage::Early) {
        // The early meter's acknowledgements carry nothing to check, but a
        // missing one means the words did not arrive.
        uint8_t o[16], q[8];
        SettingToOutputWords(outputs, o, q);
        if (DeviceCommand('O', o, sizeof o, &ack, 1) != 1) return AnalogIo::Failed;
        if (DeviceCommand('Q', q, sizeof q, &ack, 1) != 1) return AnalogIo::Failed;
        return AnalogIo::Ok;
    }
    // Other forms send the 28-byte reply layout with 'O' and check the single ack byte.
    uint8_t reply[28];
    EncodeAnalogReply(outputs, reply);
    if (DeviceCommand('O', reply, sizeof reply, &ack, 1) != 1) return AnalogIo::Failed;
    return ack == kAckByte ? AnalogIo::Ok : AnalogIo::BadAck;
}

// Reads unsigned decimal text: digits before the first separator form the whole part, digits after
// it the fraction, and every other character, a sign or a second separator included, is skipped.
// With ',': "12,5" gives 12.5, "-1,5" gives 1.5, "1,2,3" gives 1.23, and empty text gives 0.
double ParseLocaleNumber(const std::string& text, char separator) {
    double whole = 0, fraction = 0, scale = 1;
    bool afterSeparator = false;
    for (char c : text) {
        if (c == separator && !afterSeparator) {
            afterSeparator = true;
        } else if (c >= '0' && c <= '9') {
            if (afterSeparator) {
                scale /= 10;
                fraction += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        }
    }
    return whole + fraction;
}

// Prints 1.0 with "%.1f" and takes the character after the 1, which is the decimal separator of
// the C library's current locale.
char LocaleDecimalSeparator() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.0);
    return text[1];
}

// Maps 0..5 V linearly onto 0..kVoltCodeMax, rounding to nearest for non-negative volts;
// CodeToVolts is the inverse without rounding.
int VoltsToCode(double volts) { return int(volts * kVoltCodeMax / 5 + 0.5); }
double CodeToVolts(int code) { return code * 5.0 / kVoltCodeMax; }

} // namespace vq
