/*
 * Reads and writes the program's settings as Binary values under one registry key through
 * RegistryKey, opening the key anew for each call. Typed reads accept only values of exactly their
 * size, and text is stored up to its first NUL with that NUL. Exit gathers every value into one
 * RegBatch and applies it in a single call, deleting chart and recent-file entries that no longer
 * exist. Start-up code reads the start-up values, the log folders with fallbacks in the data
 * folder, and the recent files, which AddRecentFile keeps ordered and pruned.
 */
#include "settings/Settings.h"

#include "platform/AsciiText.h"
#include "platform/ByteCodec.h"
#include "platform/CNumber.h"
#include "platform/RegistryKey.h"
#include "platform/SettingsFolder.h"

#include <cerrno>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tq {

const char kSettingsKeyPrefix[] = "Software\\quellarczivizididev\\Trakmere2.0 ";
const char kLegacyMeterKeyPrefix[] = "Software\\quellarczivizididev\\VQ-1\\Datalogger ";
const char kZnxSubKey[] = "ZNX";

namespace {

// A missing value name or a key that cannot be opened gives 0 before any read; got starts at the
// buffer size, the most the value may take.
int ReadFromKey(const std::string& keyName, void* buffer, uint32_t size, const char* valueName) {
    RegistryKey key;
    if (!valueName || !key.Open(keyName)) return 0;
    uint32_t got = size;
    return key.Read(valueName, buffer, &got) == RegResult::Ok ? 1 : 0;
}

// A value over maxBytes counts as absent, the same as a missing one.
std::optional<std::vector<uint8_t>> BytesFromKey(const std::string& keyName, const char* valueName,
                                                 uint32_t maxBytes) {
    RegistryKey key;
    if (!valueName || !key.Open(keyName)) return std::nullopt;
    auto bytes = key.ReadBytes(valueName);
    if (!bytes || bytes->size() > maxBytes) return std::nullopt;
    return bytes;
}

// Exactly n bytes or nothing.
bool ReadExact(const char* valueName, void* out, uint32_t n) {
    // Reading with n as the limit drops longer values, and the size check drops shorter ones: a
    // 2-byte value read as an int gives the caller's default.
    auto bytes = ReadSettingBytes(valueName, n);
    if (!bytes || bytes->size() != n) return false;
    std::memcpy(out, bytes->data(), n);
    return true;
}

// A text value's bytes: up to the first NUL (what a reader of the value will
// see), with the NUL.
std::vector<uint8_t> TextValue(const std::string& text) {
    // Going through c_str and strlen stops at an embedded NUL: the text "a\0b" is stored as "a"
    // and its NUL.
    const char* p = text.c_str();
    return std::vector<uint8_t>(p, p + std::strlen(p) + 1);
}

// Four bytes, little-endian, the layout that ReadSettingInt decodes.
std::vector<uint8_t> Int32Value(int32_t v) {
    std::vector<uint8_t> b(4);
    StoreLE32(b.data(), uint32_t(v));
    return b;
}

std::vector<uint8_t> FloatValue(float v) {
    ByteWriter w;
    w.f32le(v);
    return w.buffer();
}

bool IsDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The key number is 0, so each name is its prefix with 0 appended.
std::string SettingsKeyName() { return FormatC("%s%d", kSettingsKeyPrefix, kSettingsKeyNumber); }
std::string LegacyMeterKeyName() { return FormatC("%s%d", kLegacyMeterKeyPrefix, kSettingsKeyNumber); }

int ReadSetting(void* buffer, uint32_t size, const char* valueName) {
    return ReadFromKey(SettingsKeyName(), buffer, size, valueName);
}

int ReadLegacyMeterSetting(void* buffer, uint32_t size, const char* valueName) {
    return ReadFromKey(LegacyMeterKeyName(), buffer, size, valueName);
}

bool WriteSetting(const void* data, uint32_t size, const char* valueName) {
    RegistryKey key;
    // On a fresh install the window position is written as the dashboard
    // closes, before the exit creates the key for the other settings.
    if (!valueName || !key.Create(SettingsKeyName())) return false;
    return key.WriteBinary(valueName, data, size) == RegResult::Ok;
}

int32_t ReadSettingInt(const char* valueName, int32_t defaultValue) {
    uint8_t b[4];
    return ReadExact(valueName, b, 4) ? int32_t(LoadLE32(b)) : defaultValue;
}

float ReadSettingFloat(const char* valueName, float defaultValue) {
    uint8_t b[4];
    if (!ReadExact(valueName, b, 4)) return defaultValue;
    ByteReader r(b, 4);
    return r.f32le();
}

uint8_t ReadSettingByte(const char* valueName, uint8_t defaultValue) {
    uint8_t b = 0;
    return ReadExact(valueName, &b, 1) ? b : defaultValue;
}

std::string ReadSettingText(const char* valueName, uint32_t maxBytes) {
    auto bytes = ReadSettingBytes(valueName, maxBytes);
    if (!bytes) return {};
    ByteReader r(*bytes);
    return r.fixedString(bytes->size());
}

std::optional<std::vector<uint8_t>> ReadSettingBytes(const char* valueName, uint32_t maxBytes) {
    return BytesFromKey(SettingsKeyName(), valueName, maxBytes);
}

std::optional<std::vector<uint8_t>> ReadLegacyMeterBytes(const char* valueName, uint32_t maxBytes) {
    return BytesFromKey(LegacyMeterKeyName(), valueName, maxBytes);
}

bool WriteSettingInt(const char* valueName, int32_t value) {
    const std::vector<uint8_t> b = Int32Value(value);
    return WriteSetting(b.data(), 4, valueName);
}

bool WriteSettingFloat(const char* valueName, float value) {
    const std::vector<uint8_t> b = FloatValue(value);
    return WriteSetting(b.data(), 4, valueName);
}

bool WriteSettingByte(const char* valueName, uint8_t value) { return WriteSetting(&value, 1, valueName); }

std::vector<uint8_t> SettingTextBytes(const std::string& text) { return TextValue(text); }

// The key is created first, so the batch applies even when the key did not exist.
bool WriteSettings(const RegBatch& batch) {
    RegistryKey key;
    return key.Create(SettingsKeyName()) && key.Apply(batch) == RegResult::Ok;
}

bool WriteSettingText(const char* valueName, const std::string& text) {
    const std::vector<uint8_t> bytes = TextValue(text);
    return WriteSetting(bytes.data(), uint32_t(bytes.size()), valueName);
}

// Each value starts from the struct's default, which is kept when the stored value is absent or of
// the wrong size.
StartupSettings LoadStartupSettings() {
    StartupSettings s;
    s.defaultSerPort = ReadSettingInt("default_ser_port", s.defaultSerPort);
    s.autoconnect = ReadSettingByte("autoconnect", s.autoconnect);
    float ratio = ReadSettingFloat("fafrmult", s.fafrmult);
    // Exit never stores a zero ratio; a damaged one must not reach the conversions.
    if (std::isfinite(ratio) && ratio > 0) s.fafrmult = ratio;
    s.autoafr = ReadSettingInt("autoafr", s.autoafr);
    s.preferenceCalc = ReadSettingInt("PreferenceCalc", s.preferenceCalc);
    s.extendedLambda = ReadSettingInt("extendedLambda", s.extendedLambda);
    s.noFullscreen = ReadSettingInt("Nofullscreen", s.noFullscreen);
    return s;
}

bool SaveSettings(const SettingsSnapshot& s) {
    RegistryKey key;
    if (!key.Create(SettingsKeyName())) return false;
    // Every value in one replacement of the key: a kill half-way leaves the
    // whole old set or the whole new one, never a list that is part old,
    // part new. An exit that changed nothing leaves the key's file alone.
    RegBatch b;
    // Device 0 is stored as 1, the form in which LoadStartupSettings returns defaultSerPort.
    b.WriteBinary("default_ser_port", Int32Value(s.selectedDevice + 1));
    b.WriteBinary("autoconnect", {s.autoconnect});
    // The document's ratio wins over the live multiplier; when both are 0, no fafrmult goes into
    // the batch.
    if (s.documentRatio != 0)
        b.WriteBinary("fafrmult", FloatValue(s.documentRatio));
    else if (s.afrMultiplier != 0)
        b.WriteBinary("fafrmult", FloatValue(s.afrMultiplier));
    b.WriteBinary("autoafr", Int32Value(s.autoafr));
    b.WriteBinary("PreferenceCalc", Int32Value(s.preferenceCalc));
    b.WriteBinary("extendedLambda", Int32Value(s.extendedLambda));
    b.WriteBinary("Nofullscreen", Int32Value(s.noFullscreen));
    // Slot k is stored as chart3D_k; an empty record deletes its value rather than storing
    // nothing.
    for (int k = 1; k <= kChartSlots; ++k) {
        std::string name = FormatC("chart3D_%d", k);
        const std::vector<uint8_t>& record = s.chartRecords[size_t(k - 1)];
        if (record.empty()) b.Delete(name);
        else b.WriteBinary(name, record);
    }
    // Empty folders add nothing to the batch.
    if (!s.gk32dir.empty()) b.WriteBinary("gk32dir", TextValue(s.gk32dir));
    if (!s.logfiledir.empty()) b.WriteBinary("logfiledir", TextValue(s.logfiledir));
    // Filled slots are numbered without gaps: {A, empty, B, empty} writes lastlog1 = A and
    // lastlog2 = B, and the loop below deletes lastlog3 and lastlog4.
    int n = 0;
    for (const std::string& file : s.recentFiles)
        if (!file.empty()) b.WriteBinary(FormatC("lastlog%d", ++n), TextValue(file));
    // Older entries past the last one written would come back at the next
    // start, since the list is read until the first missing number.
    for (int k = n + 1; k <= kRecentFiles; ++k) b.Delete(FormatC("lastlog%d", k));
    errno = 0;
    return key.Apply(b) == RegResult::Ok;
}

// gk32dir is always read; a stored logfiledir ends the search before the data folder is consulted.
LogFolders InitLogFolders(const std::string& programFolder) {
    LogFolders f;
    f.gk32dir = StoredPath(ReadSettingText("gk32dir", kMaxPathBytes));
    f.logDir = StoredPath(ReadSettingText("logfiledir", kMaxPathBytes));
    if (!f.logDir.empty()) return f;
    // The log folders live in the data folder (beside the program only for a
    // portable copy); without one the dialogs start where they would anyway.
    const std::string data = DataFolder(programFolder);
    if (data.empty()) return f;
    const std::string logFiles = FormatC("%s/Log Files", data.c_str());
    const std::string vq1 = FormatC("%s/VQ1 Log Files", data.c_str());
    // Existing folders are preferred to creating one; if creating fails, the data folder itself
    // serves.
    if (IsDir(logFiles))
        f.logDir = logFiles;
    else if (IsDir(vq1))
        f.logDir = vq1;
    else if (MakeFolders(logFiles))
        f.logDir = logFiles;
    else
        f.logDir = data;
    return f;
}

std::array<std::string, kRecentFiles> LoadRecentFiles() {
    std::array<std::string, kRecentFiles> files;
    for (int k = 1; k <= kRecentFiles; ++k) {
        std::string name = FormatC("lastlog%d", k);
        // There is no size limit here, so an over-long value is skipped by the check below instead
        // of looking missing, which would end the list.
        auto bytes = ReadSettingBytes(name.c_str(), UINT32_MAX);
        if (!bytes) break;
        // A path too long to be ours is left out; the files after it stay.
        if (bytes->size() > kMaxPathBytes) continue;
        // Slot k - 1 is used even after a skip, so a skipped entry leaves an empty slot in its
        // place.
        files[size_t(k - 1)] = StoredPath(ByteReader(*bytes).fixedString(bytes->size()));
    }
    return files;
}

namespace {

// Only a regular file counts; a folder, or a path that stat cannot reach, fails.
bool IsPlainFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// With files {A, B, C, D} and path C, at is 2 and the shift gives {C, A, B, D}; a new path E uses
// the last slot, giving {E, A, B, C} and dropping D.
void AddRecentFile(std::array<std::string, kRecentFiles>& files, const std::string* path) {
    if (path) {
        if (!EndsWithNoCase(*path, "log")) return;
        size_t at = files.size() - 1;
        for (size_t i = 0; i < files.size(); ++i)
            if (EqualsNoCase(files[i], *path)) {
                at = i;
                break;
            }
        for (size_t i = at; i > 0; --i) files[i] = files[i - 1];
        files[0] = *path;
    }
    // The first of any duplicates stays, so the entry just put at the head wins over its older
    // copies.
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].empty()) continue;
        if (!IsPlainFile(files[i])) {
            files[i].clear();
            continue;
        }
        for (size_t k = i + 1; k < files.size(); ++k)
            if (EqualsNoCase(files[k], files[i])) files[k].clear();
    }
    // stable_partition moves the empty slots to the end while the filled ones keep their order.
    std::stable_partition(files.begin(), files.end(), [](const std::string& f) { return !f.empty(); });
}

} // namespace tq
