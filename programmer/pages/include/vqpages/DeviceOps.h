#pragma once
// Small device exchanges of the main page and its information dialog.

#include <cstdint>
#include <string>

namespace vq {

// The seven preset ratios × 10: gasoline, LPG, methanol, ethanol, CNG, diesel, E85.
extern const int kPresetRatios[7];
int PresetRatioIndex(int ratio10);

// Writes the stoichiometric ratio the way the connected type keeps it: into
// its configuration image with 'C' where the image holds it, then 'L' with
// the ratio big-endian on every type but the HX-1. The boost controllers also
// keep a custom ratio in byte 41 when asked.
void WriteStoichRatio(int ratio10, bool customByte);
// Sends the name with 'N' (8 bytes, 1-byte reply) and keeps it as the device's name.
void WriteDeviceName(const std::string& name);
// A one-letter command without data awaiting one byte; the byte, or -1.
int SimpleCommand(uint8_t command);
// Lets ms pass between two commands of one exchange with the device. The
// window goes on with its events meanwhile; the user's input waits for the
// exchange to end, as it does during a command.
void PauseInExchange(int ms);

} // namespace vq
