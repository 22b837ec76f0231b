/*
 * Decodes and encodes the OBD settings block of a device image, and turns OBD status and trouble
 * codes into display text. ObdSettingsFromImage and WriteObdSettings share two byte layouts,
 * chosen by IsObdMeter, so a settings value read from an image can be edited and written back
 * without touching the bytes around it. ClearUnusedChannels tidies a settings value before it is
 * written. ObdValueSupported reads the support bitmap in a status block. ObdConnectionText and
 * FormatTroubleCode turn a connection byte and a two-byte code into text, using the protocol and
 * trouble-text tables.
 */
#include "vqpages/ObdConfig.h"

#include <algorithm>
#include <cstdio>

#include "platform/ByteCodec.h"

namespace vq {

// Each entry pairs a value number, which ObdValueSupported tests against the status bitmap, with
// the name shown in the channel lists. Several entries share one value number, so the pages store
// an entry's index rather than its value number. Entry 0 stands for an empty slot.
const ObdChannel kObdChannels[kObdChannelCount] = {
    {0x00, "None - Inactive"},
    {0x0C, "RPM - Engine RPM"},
    {0x11, "TP - Throttle Pos.(abs)"},
    {0x04, "LOAD_PCT - Eng. Load(calc)"},
    {0x0E, "SPARKADV - Timing Advance"},
    {0x10, "MAF - Mass Air Flow"},
    {0x0B, "MAP - Manifold Abs. Pres."},
    {0x0D, "VSS - Vehicle Speed Sensor"},
    {0x05, "ECT - Engine Coolant Temp"},
    {0x0F, "IAT - Intake Air Temp"},
    {0x1E, "PTO_STAT - PTO Status"},
    {0x03, "FUEL1_OL - Fuel1 Open Loop"},
    {0x03, "FUEL2_OL - Fuel2 Open Loop"},
    {0x06, "SHRTFT1 - Short Fuel Trim 1"},
    {0x07, "LONGFT1 - Long Fuel Trim 1"},
    {0x08, "SHRTFT2 - Short Fuel Trim 2"},
    {0x09, "LONGFT2 - Long Fuel Trim 2"},
    {0x06, "SHRTFT3 - Short Fuel Trim 3"},
    {0x07, "LONGFT3 - Long Fuel Trim 3"},
    {0x08, "SHRTFT4 - Short Fuel Trim 4"},
    {0x09, "LONGFT4 - Long Fuel Trim 4"},
    {0x0A, "FRP - Fuel Rail Pressure"},
    {0x22, "FRP_MED - Fuel Rail Pres."},
    {0x23, "FRP_HIGH - Fuel Rail Pres."},
    {0x44, "EQ_RAT - Cmd. Equiv. Ratio"},
    {0x43, "LOAD_ABS - Abs Load Value"},
    {0x2C, "EGR_PCT - Cmd. EGR"},
    {0x2D, "EGR_ERR - EGR Error"},
    {0x45, "TP_R - Throttle Pos.(rel)"},
    {0x47, "TP_B - Throttle Pos. B(abs)"},
    {0x48, "TP_C - Throttle Pos. C(abs)"},
    {0x49, "APP_D - Acc. Pedal Pos. D"},
    {0x4A, "APP_E - Acc. Pedal Pos. D"},
    {0x4B, "APP_F - Acc. Pedal Pos. D"},
    {0x4C, "TAC_PCT - Cmd. Throttle"},
    {0x2E, "EVAP_PCT - Cmd. Evap. Purge"},
    {0x32, "EVAP_VP - Evap. Vapor Pres."},
    {0x12, "AIR_UPS - Secondary Air DNS"},
    {0x12, "AIR_DNS - Secondary Air DNS"},
    {0x12, "AIR_OFF - Secondary Air DNS"},
    {0x2F, "FLI - Fuel Level Indicator"},
    {0x33, "BARO - Barometric Pres"},
    {0x46, "AAT - Ambient Air Temp"},
    {0x42, "VPWR - Control Module Volts"},
    {0x01, "MIL - Malfunction Ind. Lamp"},
    {0x01, "DTC_CNT - DTC Count"},
    {0x21, "MIL_DIST - Dist. MIL active"},
    {0x4D, "MIL_TIME - Hours MIL active"},
    {0x31, "CLR_DIST - Dist. MIL clear"},
    {0x30, "WARM_UPS - Since MIL clear"},
    {0x1F, "RUNTM - Run Time"},
    {0x14, "O2S11 - O2 Sensor(NB) 1-1"},
    {0x14, "SHRTFT11 - O2 Fuel Trim 1-1"},
    {0x15, "O2S12 - O2 Sensor(NB) 1-2"},
    {0x15, "SHRTFT12 - O2 Fuel Trim 1-2"},
    {0x16, "O2S21 - O2 Sensor(NB) 2-1"},
    {0x16, "SHRTFT21 - O2 Fuel Trim 2-1"},
    {0x17, "O2S22 - O2 Sensor(NB) 2-2"},
    {0x17, "SHRTFT22 - O2 Fuel Trim 2-2"},
    {0x18, "O2S31 - O2 Sensor(NB) 3-1"},
    {0x18, "SHRTFT31 - O2 Fuel Trim 3-1"},
    {0x19, "O2S32 - O2 Sensor(NB) 3-2"},
    {0x19, "SHRTFT32 - O2 Fuel Trim 3-2"},
    {0x1A, "O2S41 - O2 Sensor(NB) 4-1"},
    {0x1A, "SHRTFT41 - O2 Fuel Trim 4-1"},
    {0x1B, "O2S42 - O2 Sensor(NB) 4-2"},
    {0x1B, "SHRTFT42 - O2 Fuel Trim 4-2"},
    {0x24, "EQ_RAT11 - WideO2 Eq-Rat 1-1"},
    {0x24, "WO2S11 - WideO2 Voltage 1-1"},
    {0x25, "EQ_RAT12 - WideO2 Eq-Rat 1-2"},
    {0x25, "WO2S12 - WideO2 Voltage 1-2"},
    {0x26, "EQ_RAT21 - WideO2 Eq-Rat 2-1"},
    {0x26, "WO2S21 - WideO2 Voltage 2-1"},
    {0x27, "EQ_RAT22 - WideO2 Eq-Rat 2-2"},
    {0x27, "WO2S22 - WideO2 Voltage 2-2"},
    {0x28, "EQ_RAT31 - WideO2 Eq-Rat 3-1"},
    {0x28, "WO2S31 - WideO2 Voltage 3-1"},
    {0x29, "EQ_RAT32 - WideO2 Eq-Rat 3-2"},
    {0x29, "WO2S32 - WideO2 Voltage 3-2"},
    {0x2A, "EQ_RAT41 - WideO2 Eq-Rat 4-1"},
    {0x2A, "WO2S41 - WideO2 Voltage 4-1"},
    {0x2B, "EQ_RAT42 - WideO2 Eq-Rat 4-2"},
    {0x2B, "WO2S42 - WideO2 Voltage 4-2"},
    {0x34, "WBEQ_RAT11-WBO2 Eq-Rat 1-1"},
    {0x34, "WBO2S11-WBO2 Voltage 1-1"},
    {0x35, "WBEQ_RAT12-WBO2 Eq-Rat 1-2"},
    {0x35, "WBO2S12-WBO2 Voltage 1-2"},
    {0x36, "WBEQ_RAT21-WBO2 Eq-Rat 2-1"},
    {0x36, "WBO2S21-WBO2 Voltage 2-1"},
    {0x37, "WBEQ_RAT22-WBO2 Eq-Rat 2-2"},
    {0x37, "WBO2S22-WBO2 Voltage 2-2"},
    {0x38, "WBEQ_RAT31-WBO2 Eq-Rat 3-1"},
    {0x38, "WBO2S31-WBO2 Voltage 3-1"},
    {0x39, "WBEQ_RAT32-WBO2 Eq-Rat 3-2"},
    {0x39, "WBO2S32-WBO2 Voltage 3-2"},
    {0x3A, "WBEQ_RAT41-WBO2 Eq-Rat 4-1"},
    {0x3A, "WBO2S41-WBO2 Voltage 4-1"},
    {0x3B, "WBEQ_RAT42-WBO2 Eq-Rat 4-2"},
    {0x3B, "WBO2S42-WBO2 Voltage 4-2"},
    {0x3C, "CATEMP11 - Catalyst Temp 1-1"},
    {0x3D, "CATEMP21 - Catalyst Temp 2-1"},
    {0x3E, "CATEMP12 - Catalyst Temp 1-2"},
    {0x3F, "CATEMP22 - Catalyst Temp 2-2"},
};

// Indexed by the settings' protocol byte and by the status block's connection byte;
// ObdConnectionText clamps the latter to the last index.
const char* const kObdProtocols[6] = {"Automatic",           "ISO 15765 (CAN)",     "J1850-PWM (Ford)",
                                      "J1850-VPW (GM)",      "ISO 14230 (KWP2000)", "ISO 9141"};

namespace {

// Classifies a code by its high byte, which still holds the two letter bits, so only codes shown
// with P and starting 10 to 19 match. For example, 0x1301 has high byte 0x13 and gives the
// ignition group. Every other code gets null.
const char* GroupText(uint16_t code) {
    switch (code >> 8) {
    case 0x10: case 0x11: case 0x12: return "Make Specific (Fuel and Air Metering)";
    case 0x13: return "Make Specific (Ignition System or Misfire)";
    case 0x14: return "Make Specific (Aux. Emissions Controls)";
    case 0x15: return "Make Specific (Speed, Idle Control, Aux Inputs)";
    case 0x16: return "Make Specific (Computer and Aux. Outputs)";
    case 0x17: case 0x18: case 0x19: return "Make Specific (Transmission)";
    default: return nullptr;
    }
}

} // namespace

// Compares every stored field, so the settings pages' OnKillActive sees any edit, even one to the
// low-priority bit of an unused slot.
bool operator==(const ObdSettings& a, const ObdSettings& b) {
    return a.count == b.count && a.protocol == b.protocol && a.channels == b.channels && a.lowPriority == b.lowPriority;
}

// Only type index 6 selects the meter's byte layout below; every other type uses the wider one.
bool IsObdMeter(int typeIndex) { return typeIndex == 6; }

// Meter layout: byte 1 is the protocol, the low five bits of byte 2 the count, one byte per slot
// from byte 3, and a 16-bit little-endian mask at 19. Other layout: byte 0 is the count, byte 1
// the protocol, a 16-bit little-endian channel per slot from byte 2, and a 32-bit mask at 34. The
// image must be long enough for the chosen layout.
ObdSettings ObdSettingsFromImage(int typeIndex, const uint8_t* image) {
    ObdSettings s;
    if (IsObdMeter(typeIndex)) {
        s.count = image[2] & 0x1F;
        s.protocol = image[1];
        for (int n = 0; n < kObdSlots; ++n) s.channels[size_t(n)] = image[3 + n];
        s.lowPriority = tq::LoadLE16(image + 19);
    } else {
        s.count = image[0];
        s.protocol = image[1];
        for (int n = 0; n < kObdSlots; ++n) s.channels[size_t(n)] = tq::LoadLE16(image + 2 + 2 * n);
        s.lowPriority = tq::LoadLE32(image + 34);
    }
    return s;
}

// Writes the fields back at the offsets ObdSettingsFromImage reads. In the meter layout the top
// three bits of byte 2 are kept, the count is cut to five bits, each channel to one byte and the
// mask to 16 bits. Wider values do not survive a round trip.
void WriteObdSettings(int typeIndex, const ObdSettings& s, uint8_t* image) {
    if (IsObdMeter(typeIndex)) {
        image[2] = uint8_t((image[2] & 0xE0) | (s.count & 0x1F));
        tq::StoreLE16(image + 19, uint16_t(s.lowPriority));
        image[1] = s.protocol;
        for (int n = 0; n < kObdSlots; ++n) image[3 + n] = uint8_t(s.channels[size_t(n)]);
    } else {
        image[0] = s.count;
        image[1] = s.protocol;
        for (int n = 0; n < kObdSlots; ++n) tq::StoreLE16(image + 2 + 2 * n, s.channels[size_t(n)]);
        tq::StoreLE32(image + 34, s.lowPriority);
    }
}

// Zeroes every slot from the count on, and with clearMask their low-priority bits too. A count of
// 3 clears slot 3 onward; a count at or above kObdSlots clears nothing.
void ClearUnusedChannels(ObdSettings& s, bool clearMask) {
    for (int n = s.count; n < kObdSlots; ++n) {
        s.channels[size_t(n)] = 0;
        if (clearMask) s.lowPriority &= ~(1u << n);
    }
}

// The status block holds one byte, then 32-bit little-endian words, each covering 32 value numbers
// from its most significant bit down. Value 12 reads word (12-1)/32 = 0 at status+1 and tests bit
// 31-11 = 20. Numbers outside 1 to 256, 0 included, are never supported.
bool ObdValueSupported(const uint8_t* status, int valueNumber) {
    if (valueNumber < 1 || valueNumber > 256) return false;
    const uint32_t word = tq::LoadLE32(status + 1 + 4 * ((valueNumber - 1) / 32));
    return (word >> (31 - (valueNumber - 1) % 32)) & 1;
}

// Zero means no ECU link. A connection of 1 names index 1, and anything above 5 shows the last
// name.
std::string ObdConnectionText(uint8_t connection) {
    if (connection == 0) return "Not Connected";
    return std::string("Connected: ") + kObdProtocols[std::min<int>(connection, 5)];
}

// The top two bits pick the letter and the lower fourteen print as four hex digits: 0x4123 gives
// 'C' and 0x0123, so "C0123". kTroubleTexts must be sorted by code for lower_bound. An exact
// entry's text wins over the group text; with neither, the bare code is returned.
std::string FormatTroubleCode(uint16_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%04X", "PCBU"[code >> 14], code & 0x3FFF);
    std::string line = text;
    const TroubleText* end = kTroubleTexts + kTroubleTextCount;
    const TroubleText* it = std::lower_bound(kTroubleTexts, end, code,
                                      [](const TroubleText& t, uint16_t c) { return t.code < c; });
    if (it != end && it->code == code) return line + " - " + it->text;
    if (const char* group = GroupText(code)) return line + " - " + group;
    return line;
}

} // namespace vq
