#pragma once
// The programs' settings: values of one key in the registry store, shared
// with the device programmer. Every value is stored as Binary, text values
// with their closing NUL. Reads never bother the user: a missing key or
// value gives the caller's default.

#include "platform/FilePath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tq {

class RegBatch;

extern const char kSettingsKeyPrefix[];    // "Software\quellarczivizididev\Trakmere2.0 "
extern const char kLegacyMeterKeyPrefix[]; // "Software\quellarczivizididev\VQ-1\Datalogger "
constexpr int kSettingsKeyNumber = 0;
extern const char kZnxSubKey[];            // the device-chain library's sub-key, "ZNX"

// "%s%d" of the prefix and the number.
std::string SettingsKeyName();
std::string LegacyMeterKeyName();

// 1 when the value was read into the buffer, 0 when the key cannot be opened
// or the value is missing or longer than size. Opens and closes the key each time.
int ReadSetting(void* buffer, uint32_t size, const char* valueName);
// Writes a Binary value, creating the key when it does not exist yet. True when written.
bool WriteSetting(const void* data, uint32_t size, const char* valueName);
// The same read on the old meter key (which this program never writes).
int ReadLegacyMeterSetting(void* buffer, uint32_t size, const char* valueName);

// Typed reads: the default unless the value has exactly the type's size.
int32_t ReadSettingInt(const char* valueName, int32_t defaultValue);
float ReadSettingFloat(const char* valueName, float defaultValue);
uint8_t ReadSettingByte(const char* valueName, uint8_t defaultValue);
// Text of at most maxBytes bytes (the NUL included), cut at its first NUL;
// empty when absent or longer.
std::string ReadSettingText(const char* valueName, uint32_t maxBytes = 260);
// A whole value of at most maxBytes bytes.
std::optional<std::vector<uint8_t>> ReadSettingBytes(const char* valueName, uint32_t maxBytes);
std::optional<std::vector<uint8_t>> ReadLegacyMeterBytes(const char* valueName, uint32_t maxBytes);

bool WriteSettingInt(const char* valueName, int32_t value);
bool WriteSettingFloat(const char* valueName, float value);
bool WriteSettingByte(const char* valueName, uint8_t value);
// The text's bytes and its closing NUL.
bool WriteSettingText(const char* valueName, const std::string& text);
// Those bytes, for a batch.
std::vector<uint8_t> SettingTextBytes(const std::string& text);
// Several values of one dialog in one replacement of the key (created when
// missing): a kill half-way leaves all of them old or all of them new.
// Nothing is written when no value changes. True when stored.
bool WriteSettings(const RegBatch& batch);

// Values read at start-up, with their defaults.
struct StartupSettings {
    int32_t defaultSerPort = 1; // deviceId + 1 of the last chosen device
    uint8_t autoconnect = 0;
    float fafrmult = 14.7f;     // stoichiometric ratio of the live document
    int32_t autoafr = 1;
    int32_t preferenceCalc = 0;
    int32_t extendedLambda = 0;
    int32_t noFullscreen = 1;
};
StartupSettings LoadStartupSettings();

constexpr int kChartSlots = 4;
constexpr int kRecentFiles = 4;
// A stored path: as long as the file system takes, with its closing NUL.
constexpr uint32_t kMaxPathBytes = uint32_t(kPathBytesMax + 1);

// What exit stores, gathered by the caller from the live document and the
// acquisition state.
struct SettingsSnapshot {
    int32_t selectedDevice = 0;    // stored as "default_ser_port" = selectedDevice + 1
    uint8_t autoconnect = 0;
    float documentRatio = 0;       // live document's ratio
    float afrMultiplier = 0;       // live air/fuel multiplier
    int32_t autoafr = 1;
    int32_t preferenceCalc = 0;
    int32_t extendedLambda = 0;
    int32_t noFullscreen = 1;
    // Encoded chart settings record of each chart slot; empty when the slot holds none.
    std::array<std::vector<uint8_t>, kChartSlots> chartRecords;
    std::string gk32dir;
    std::string logfiledir;
    std::array<std::string, kRecentFiles> recentFiles;
};

// Stores the settings at exit; the only place that creates the key. False
// when the key cannot be created.
bool SaveSettings(const SettingsSnapshot& s);

struct LogFolders {
    std::string gk32dir; // empty when never chosen
    std::string logDir;
};
// "logfiledir" (as StoredPath reads it), else "Log Files" in the data folder (DataFolder), else
// "VQ1 Log Files" there, else "Log Files" created, else the data folder
// itself; no log folder when there is no data folder.
LogFolders InitLogFolders(const std::string& programFolder);

// "lastlog1" .. "lastlog4", stopping at the first missing one; each the
// file it names (StoredPath: older versions stored Windows-1252 text).
std::array<std::string, kRecentFiles> LoadRecentFiles();

// Puts a log at the head of the recent files: its slot (else the last one) is
// dropped and the slots before it move down. A path not ending in "log" (any
// case) changes nothing. Then (also with no path) slots naming a missing file
// or a folder and later duplicates (any case) are emptied, and the filled
// slots closed up towards the head.
void AddRecentFile(std::array<std::string, kRecentFiles>& files, const std::string* path);

} // namespace tq
