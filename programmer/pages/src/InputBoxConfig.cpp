/*
 * Converts the input-box configuration between three forms: the device image, a packed 24-bit
 * entry per input in the extension store, and 16-byte SensorRecords held in a shared working
 * state. For type-12 devices it also translates the device's sensor interface form to and from the
 * input-box image and records. ReadInputBoxConfig clears the stores and working records, reads the
 * device and decodes the per-input settings. CurrentInputBoxConfig copies the image and decodes
 * the extension over the working records. WriteInputBoxConfig sends them back.
 * SetupInputBoxChannel turns an input's selected function into a log chain channel's unit, limits
 * and linear conversion table.
 */
#include "vqpages/InputBoxConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteCodec.h"
#include "vqchain/LogChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"

namespace vq {

namespace {

// Function codes by input (row) and selection entry (column). SetupInputBoxChannel turns codes
// 1-14 into channel setups; 0 and 15 give no channel.
constexpr int kFiveInputRows[5][8] = {
    {1, 2, 0, 0, 3, 12, 0, 15},
    {14, 13, 5, 6, 7, 0, 0, 15},
    {12, 0, 0, 0, 3, 12, 0, 15},
    {8, 9, 10, 11, 3, 12, 0, 15},
    {5, 6, 7, 0, 3, 12, 0, 15},
};
// The type-12 table: four inputs, each with only codes 3, 12 or 15 available.
constexpr int kFourInputRows[4][8] = {
    {3, 0, 0, 0, 0, 0, 0, 15},
    {3, 12, 0, 0, 0, 0, 0, 15},
    {3, 0, 0, 0, 0, 0, 0, 15},
    {3, 0, 0, 0, 0, 0, 0, 15},
};
// Cylinder counts by row.
constexpr int kRowCylinders[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};
// Row by cylinder count. Counts without their own row share the next one, e.g. 7 maps to row 6,
// which CylinderRowToCount turns back into 8; 0 and 1 both map to row 0.
constexpr int kCountRow[13] = {0, 0, 1, 2, 3, 4, 5, 6, 6, 7, 7, 8, 8};

// Type-12 form offsets.
constexpr size_t kModes = 4, kPeriods = 32, kFrequencyFlags = 48, kVrInput = 64, kEdges = 65;
// A type-12 form has four inputs, one fewer than the input box.
constexpr int kInterfaceInputs = 4;

// The extension entries are big-endian, unlike the little-endian words elsewhere.
uint32_t Load24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
void Store24(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w >> 16);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w);
}

// The float is rebuilt from its little-endian bit pattern with memcpy.
float LoadFloat(const uint8_t* p) {
    const uint32_t bits = tq::LoadLE32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
void StoreFloat(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    tq::StoreLE32(p, bits);
}

struct ChannelSetup {
    int kind;
    const char* unit;
    float min, max;
};

} // namespace

// Word and Pulses share bytes 4-7, so each record kind uses only one of them; Flag8 and Flag12 sit
// at bytes 8 and 12.
uint16_t SensorRecord::Word() const { return tq::LoadLE16(bytes + 4); }
void SensorRecord::SetWord(uint16_t v) { tq::StoreLE16(bytes + 4, v); }
float SensorRecord::Pulses() const { return LoadFloat(bytes + 4); }
void SensorRecord::SetPulses(float p) { StoreFloat(bytes + 4, p); }
int32_t SensorRecord::Flag8() const { return int32_t(tq::LoadLE32(bytes + 8)); }
void SensorRecord::SetFlag8(int32_t v) { tq::StoreLE32(bytes + 8, uint32_t(v)); }
int32_t SensorRecord::Flag12() const { return int32_t(tq::LoadLE32(bytes + 12)); }
void SensorRecord::SetFlag12(int32_t v) { tq::StoreLE32(bytes + 12, uint32_t(v)); }
// Compares all 16 bytes, including any that the record's kind does not use.
bool SensorRecord::operator==(const SensorRecord& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }

// Any entry outside 0-7 or input outside the table gives 0, which matches no function.
int InputFunctionCode(int type, int input, int entry) {
    if (entry < 0 || entry > 7 || input < 0) return 0;
    if (type == 12) return input < kInterfaceInputs ? kFourInputRows[input][entry] : 0;
    return input < kInputBoxInputs ? kFiveInputRows[input][entry] : 0;
}

// Returns the first matching entry, so where a code is listed twice, as 12 in row 2, the lower
// entry wins; code 0 never matches and gives -1.
int InputFunctionEntry(int type, int input, int code) {
    for (int k = 0; k < 8; ++k)
        if (code != 0 && InputFunctionCode(type, input, k) == code) return k;
    return -1;
}

// Packs x into 18 bits: a 14-bit mantissa, a 3-bit shift in bits 14-16, and bit 17 set when x was
// doubled instead of halved. Example: 40000 halves twice to 10000 and gives (2 << 14) | 10000.
uint32_t EncodeScaledValue(float x) {
    int n = 0;
    if (x > 16383.0f) {
        while (x > 16383.0f && n < 7) {
            x /= 2.0f;
            ++n;
        }
        // After seven halvings a still-too-large value is held to 16383.
        return (uint32_t(n) << 14) | (uint32_t(std::max(0.0f, std::min(x, 16383.0f))) & 0x3FFF);
    }
    // Values from 8191 to 16383 fit directly, with shift 0 and bit 17 clear.
    if (x >= 8191.0f) return uint32_t(x);
    while (x < 8191.0f && n < 7) {
        x *= 2.0f;
        ++n;
    }
    // Example: 100 doubles seven times to 12800, giving ((7 | 8) << 14) | 12800, which decodes to
    // 12800 / 128 = 100. A value at or below zero stores mantissa 0.
    return (uint32_t(n | 8) << 14) | (uint32_t(std::max(0.0f, x)) & 0x3FFF);
}

float DecodeScaledValue(uint32_t w) {
    const float m = float(w & 0x3FFF);
    const int s = int((w >> 14) & 7);
    // Bit 17 marks a doubled mantissa, so decoding divides; otherwise it multiplies.
    return (w & (1u << 17)) ? m / float(1 << s) : m * float(1 << s);
}

// A negative index decodes every input; otherwise only that input's record changes.
void DecodeSensorEntries(const uint8_t* extension, int index, SensorRecords& records) {
    for (int i = 0; i < kInputBoxInputs; ++i) {
        if (index >= 0 && i != index) continue;
        const uint32_t w = Load24(extension + 3 * i);
        SensorRecord& r = records[size_t(i)];
        // The kind sits in bits 21-23.
        const int kind = int(w >> 21);
        switch (kind) {
        case 0:
            r = SensorRecord{};
            // Kind 0: bits 0-14 value, bit 15 to Flag8, bit 16 to Flag12.
            r.SetWord(uint16_t(w & 0x7FFF));
            r.SetFlag8((w >> 15) & 1);
            r.SetFlag12((w >> 16) & 1);
            break;
        case 1:
            r = SensorRecord{};
            r.SetKind(1);
            // Kind 1: bits 0-17 scaled pulses, bits 18-19 step, bit 20 Flag12.
            r.SetPulses(DecodeScaledValue(w & 0x3FFFF));
            r.SetStep(uint8_t((w >> 18) & 3));
            r.SetFlag12((w >> 20) & 1);
            break;
        case 2:
            r = SensorRecord{};
            r.SetKind(2);
            // Kind 2: bits 0-14 value, bit 15 Flag8, bits 16-19 cylinder row.
            r.SetWord(uint16_t(w & 0x7FFF));
            r.SetRow(uint8_t((w >> 16) & 15));
            r.SetFlag8((w >> 15) & 1);
            break;
        default:
            break;  // another kind keeps its record
        }
    }
}

// Inverse of DecodeSensorEntries for all five inputs, three bytes each.
void EncodeSensorEntries(const SensorRecords& records, uint8_t* extension) {
    for (int i = 0; i < kInputBoxInputs; ++i) {
        const SensorRecord& r = records[size_t(i)];
        uint32_t w = 0;
        switch (r.Kind()) {
        case 0:
            w = (r.Word() & 0x7FFFu) | (r.Flag8() ? 1u << 15 : 0) | (r.Flag12() ? 1u << 16 : 0);
            break;
        case 1:
            w = (EncodeScaledValue(r.Pulses()) & 0x3FFFF) | (uint32_t(r.Step() & 3) << 18) |
                (r.Flag12() ? 1u << 20 : 0);
            break;
        case 2:
            w = (uint32_t(r.Row() & 15) << 16) | (r.Word() & 0x7FFFu) | (r.Flag8() ? 1u << 15 : 0);
            break;
        default:
            w = 1000;
            break;
        }
        // The kind is always written to bits 21-23, whatever the low bits hold.
        w |= uint32_t(r.Kind() & 7) << 21;
        Store24(extension + 3 * i, w);
    }
}

size_t FrequencyWordOffset(int type, int input) {
    // On the input box, inputs 0 and 1 use the same frequency word; other inputs, and every
    // type-12 input, take their own word.
    if (input == 0 && type != 12) return ibox::kFrequency + 2;
    return ibox::kFrequency + 2 * size_t(std::clamp(input, 0, kInputBoxInputs - 1));
}

int CylinderCountToRow(int count) { return kCountRow[std::clamp(count, 0, 12)]; }
int CylinderRowToCount(int row) { return row >= 0 && row < 9 ? kRowCylinders[row] : 0; }

void SetSensorInterfaceDefaults(uint8_t* image) {
    // Frequency word 1 with bit 15 set, which BuildSensorInterface reads as a negative edge.
    tq::StoreLE16(image + ibox::kFrequency, 0x8001);
    const uint8_t masks[5] = {0xF3, 0x8F, 0xE3, 0xF3, 0xF7};
    std::memcpy(image + ibox::kMask, masks, 5);
    tq::StoreLE16(image + ibox::kTeeth, 1);
    tq::StoreLE16(image + ibox::kMissingTeeth, 0);
    tq::StoreLE16(image + ibox::kTriggerOffset, 40);
}

// Form mode bytes 0-2 become record kinds with selection 0; mode 5 becomes selection 1, mode 4
// selection 2, and any other mode above 2 selection 7.
void TranslateSensorInterface(const uint8_t* form, uint8_t* image, SensorRecords& records) {
    image[ibox::kUseVrInput] = form[kVrInput];
    const uint8_t masks[4] = {0x81, 0x83, 0x85, 0x81};
    std::memcpy(image + ibox::kMask, masks, 4);
    for (int i = 0; i < kInterfaceInputs; ++i) {
        uint8_t* word = image + ibox::kFrequency + 2 * i;
        const uint32_t period = tq::LoadLE32(form + kPeriods + 4 * i);
        if (period != 0) {
            // Periods shorter than 1 / 0x7FFF s would spill into the edge bit.
            const double hz = std::trunc(1.0 / (double(period) * 5e-7) + 0.5);
            tq::StoreLE16(word, uint16_t(std::min(hz, double(0x7FFF))));
        }
        // A zero edge byte sets bit 15 of the frequency word.
        const bool positive = form[kEdges + i] != 0;
        if (!positive) tq::StoreLE16(word, uint16_t(tq::LoadLE16(word) | 0x8000));

        const uint8_t* entry = form + kModes + 7 * i;
        // The mode byte is read as signed.
        const int mode = int8_t(entry[0]);
        SensorRecord& r = records[size_t(i)];
        if (mode <= 2) {
            r.SetKind(mode);
            image[ibox::kSelection + i] = 0;
        }
        switch (mode) {
        case 0:
            r.SetWord(tq::LoadLE16(entry + 1));
            r.SetFlag8(positive ? 1 : 0);
            r.SetFlag12(entry[3]);
            break;
        case 1:
            r.SetPulses(LoadFloat(entry + 1));
            r.SetStep(entry[5]);
            r.SetFlag12(entry[6]);
            break;
        case 2:
            r.SetWord(tq::LoadLE16(entry + 1));
            r.SetRow(uint8_t(CylinderCountToRow(entry[3])));
            r.SetFlag8(positive ? 1 : 0);
            break;
        case 5: image[ibox::kSelection + i] = 1; break;
        case 4:
            image[ibox::kSelection + i] = 2;
            // Mode 4 copies the entry's six bytes after the mode into the image from kTeeth on.
            std::memcpy(image + ibox::kTeeth, entry + 1, 6);
            break;
        default:
            if (mode > 2) image[ibox::kSelection + i] = 7;
            break;
        }
    }
}

// Writes over a form already read from the device, so bytes not set here keep the device's values.
void BuildSensorInterface(const uint8_t* image, const SensorRecords& records, uint8_t* form) {
    form[kVrInput] = image[ibox::kUseVrInput];
    for (int i = 0; i < kInterfaceInputs; ++i) {
        const uint16_t word = tq::LoadLE16(image + ibox::kFrequency + 2 * i);
        const uint32_t f = word & 0x7FFF;
        // Frequency back to a period in 0.5 µs ticks: 1000 Hz gives 2000; 0 Hz gives 0.
        tq::StoreLE32(form + kPeriods + 4 * i, f ? uint32_t(std::trunc(1.0 / f / 5e-7 + 0.5)) : 0);
        tq::StoreLE32(form + kFrequencyFlags + 4 * i, 0);
        // The edge comes from bit 15; kinds 0 and 2 then replace it with Flag8.
        form[kEdges + i] = (word & 0x8000) ? 0 : 1;
        uint8_t* entry = form + kModes + 7 * i;
        const SensorRecord& r = records[size_t(i)];
        switch (image[ibox::kSelection + i]) {
        case 0:
            entry[0] = uint8_t(r.Kind());
            if (r.Kind() == 0) {
                // Kind 0 takes its value from the image's frequency word, not from the record's
                // word.
                tq::StoreLE16(entry + 1, uint16_t(f));
                entry[3] = r.Flag12() ? 1 : 0;
                form[kEdges + i] = r.Flag8() ? 1 : 0;
                // Only kind 0 sets the frequency flags; every other input keeps the 0 written
                // above.
                tq::StoreLE32(form + kFrequencyFlags + 4 * i, 0xFFFFFFFFu);
            } else if (r.Kind() == 1) {
                StoreFloat(entry + 1, r.Pulses());
                entry[5] = r.Step();
                entry[6] = r.Flag12() ? 1 : 0;
            } else if (r.Kind() == 2) {
                tq::StoreLE16(entry + 1, r.Word());
                entry[3] = uint8_t(CylinderRowToCount(r.Row()));
                form[kEdges + i] = r.Flag8() ? 1 : 0;
            }
            break;
        case 1: entry[0] = 5; break;
        case 2:
            entry[0] = 4;
            std::memcpy(entry + 1, image + ibox::kTeeth, 6);
            break;
        // Selections other than 0, 1 and 2 write mode 3.
        default: entry[0] = 3; break;
        }
    }
}

// The code is looked up with the input-box table whatever the device type; an input outside 0-4 or
// code 0 or 15 leaves the channel unchanged.
void SetupInputBoxChannel(ChainChannel& channel, int input, const InputBoxConfig& config) {
    ChannelBlock& b = channel.block;
    if (input < 0 || input >= kInputBoxInputs) return;
    const int code = InputFunctionCode(2, input, config.image[ibox::kSelection + input]);
    const SensorRecord& r = config.records[input];
    ChannelSetup s{};
    switch (code) {
    case 1: s = {24, "RPM", 0, 10230}; break;
    case 2: s = {24, "RPM", 0, 20460}; break;
    case 3:
        if (r.Kind() == 1) {
            // Step bits plus one scale the top speed: step 2 gives 0-480 km/h when Flag12 is set,
            // or 0-300 mph when clear.
            const float steps = float((r.Step() & 3) + 1);
            s = r.Flag12() ? ChannelSetup{15, "km/h", 0, 160 * steps} : ChannelSetup{16, "mph", 0, 100 * steps};
        } else if (r.Kind() == 2) {
            s = {24, "RPM", 0, float(r.Word())};
        } else {
            s = {20, "Hz", 0, float(r.Word())};
        }
        break;
    case 4: s = {19, "deg BTDC", -10, 50}; break;
    case 5: s = {12, "g", -2, 2}; break;
    case 6: s = {12, "g", -1, 1}; break;
    case 7: s = {12, "g", -0.25f, 0.25f}; break;
    case 8: s = {9, "kPa", 0, 101}; break;
    case 9: s = {9, "kPa", 0, 303.975f}; break;
    case 10: s = {9, "kPa", -101.325f, 0}; break;
    case 11: s = {9, "kPa", -101.325f, 202.65f}; break;
    case 12: s = {17, "%", 0, 100}; break;
    case 13: s = {4, "\xB0" "C", 0, 300}; break;
    case 14: s = {4, "\xB0" "C", 0, 1093}; break;
    default: return;  // 0, 15: the block stays as it is
    }
    b.input = uint8_t(input);
    b.kind = s.kind;
    SetText(b.unit, s.unit);
    b.min = s.min;
    b.max = s.max;
    // The lookup is cleared so the linear table below is the channel's conversion.
    channel.lookup.reset();
    b.lookupWord = 0;
    const float d = s.max - s.min;
    for (int j = 0; j < kConversionSteps; ++j) {
        // Step j maps evenly from min at 0 toward max at 1023: for 0-300 °C, step 512 is about
        // 150.1.
        b.values[j] = float(j) * d / 1023.0f + s.min;
        b.codes[j] = j;
    }
}

InputBoxState& InputBoxWorking() {
    // One working state shared by every caller, living for the whole program.
    static InputBoxState state;
    return state;
}

InputBoxConfig CurrentInputBoxConfig() {
    InputBoxConfig config;
    ImageStores& s = Stores();
    std::memcpy(config.image, s.inputBox.data(), kInputBoxImageLength);
    // Starts from the working records so kinds the decoder does not know keep their working
    // values.
    SensorRecords records = InputBoxWorking().records;
    DecodeSensorEntries(s.inputBoxExtension.data(), -1, records);
    std::copy(records.begin(), records.end(), config.records);
    return config;
}

void ReadInputBoxConfig() {
    ImageStores& s = Stores();
    const DeviceIdentity& id = CurrentIdentity();
    InputBoxState& state = InputBoxWorking();
    // Stores and working records are reset before reading, so a failed read leaves cleared data
    // behind.
    PurgeReceive();
    s.inputBox.Clear();
    s.inputBoxExtension.Clear();
    state.records = {};
    if (id.typeIndex == 12) {
        ReadImageStore('c', s.sensorInterface);
        // On a failed read the image gets defaults but is never marked valid, so
        // WriteInputBoxConfig will not send it.
        if (s.sensorInterface.valid()) {
            TranslateSensorInterface(s.sensorInterface.data(), s.inputBox.data(), state.records);
            EncodeSensorEntries(state.records, s.inputBoxExtension.data());
            s.inputBox.MarkValid();
        } else {
            SetSensorInterfaceDefaults(s.inputBox.data());
        }
    } else {
        ReadImageStore('c', s.inputBox);
        PurgeReceive();
        // Bit 0x02 of capability byte 1 says the device has an extension store; without it the
        // cleared extension is decoded.
        if (id.capabilities[1] & 0x02) ReadImageStore('e', s.inputBoxExtension);
        DecodeSensorEntries(s.inputBoxExtension.data(), -1, state.records);
        SetDeviceName("VQN-3");
    }
    if (id.capabilities[1] & 0x04) {
        ReadDeviceName();
        // The name as read is kept in the working state; devices without bit 0x04 get an empty
        // name.
        state.nameAsRead = DeviceName();
    } else {
        state.nameAsRead.clear();
    }
}

int WriteInputBoxConfig() {
    ImageStores& s = Stores();
    const DeviceIdentity& id = CurrentIdentity();
    if (id.typeIndex == 12) {
        // The image of a short read holds defaults only: nothing of the
        // device's own form to write over.
        if (!s.inputBox.valid()) return 0;
        uint8_t form[kSensorInterfaceLength] = {};
        // The device's current form is read fresh and must come back at full length before
        // anything is built over it.
        if (DeviceCommand('c', nullptr, 0, form, sizeof form) != int(sizeof form)) return 0;
        BuildSensorInterface(s.inputBox.data(), InputBoxWorking().records, form);
        uint8_t ack = 0;
        // Success needs exactly one reply byte; only then is the stored form replaced.
        if (DeviceCommand('C', form, sizeof form, &ack, 1) != 1) return 0;
        std::memcpy(s.sensorInterface.data(), form, sizeof form);
        return 1;
    }
    if (!WriteImageStore('C', s.inputBox)) return 0;
    // The extension is written only to devices that report the extension store, and only after the
    // image write succeeds.
    if ((id.capabilities[1] & 0x02) && !WriteImageStore('E', s.inputBoxExtension)) return 0;
    return 1;
}

} // namespace vq
