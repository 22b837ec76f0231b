#pragma once
// The OBD-II function of the interfaces (types 13 to 15) and of the second
// meter (type 6): which ECU values it reads, the connection status and the
// trouble codes. Model code: no Qt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

constexpr int kObdChannelCount = 103;
constexpr int kObdSlots = 16;
constexpr size_t kObdImageLength = 38;   // the interfaces' store
constexpr size_t kObdStatusLength = 33;  // the reply to 'j'
constexpr size_t kTroubleListLength = 33;  // the reply to 'k'

struct ObdChannel {
    int valueNumber;  // the mode 1 parameter number; 0: always offered
    const char* name;
};
// Index = what the configuration stores.
extern const ObdChannel kObdChannels[kObdChannelCount];
extern const char* const kObdProtocols[6];

// The settings in the interfaces' 38-byte layout.
struct ObdSettings {
    uint8_t count = 0;
    uint8_t protocol = 0;
    std::array<uint16_t, kObdSlots> channels{};
    uint32_t lowPriority = 0;
};
bool operator==(const ObdSettings& a, const ObdSettings& b);
inline bool operator!=(const ObdSettings& a, const ObdSettings& b) { return !(a == b); }

bool IsObdMeter(int typeIndex);  // type 6 keeps the settings in its 49-byte image
// From the store of the type (49 bytes on type 6, else 38).
ObdSettings ObdSettingsFromImage(int typeIndex, const uint8_t* image);
// Into the store of the type; on type 6 bits 5-7 of byte 2 stay as they are.
void WriteObdSettings(int typeIndex, const ObdSettings& settings, uint8_t* image);
// Channels after the count read nothing; `clearMask` also drops their low-priority bits.
void ClearUnusedChannels(ObdSettings& settings, bool clearMask);

// The status block: connection byte 0 and the supported-value bitmap.
bool ObdValueSupported(const uint8_t* status, int valueNumber);
std::string ObdConnectionText(uint8_t connection);

// The generic codes' descriptions, sorted by code, each at most 63
// characters: made at build time from scantool's code list.
struct TroubleText {
    uint16_t code;     // the two-byte form of the trouble-code list
    const char* text;  // Windows-1252
};
extern const TroubleText kTroubleTexts[];
extern const size_t kTroubleTextCount;

// "P0420 - Catalyst System Efficiency Below Threshold (B1)": the letter and
// digits, then the description or the maker-specific group where known.
std::string FormatTroubleCode(uint16_t code);

} // namespace vq
