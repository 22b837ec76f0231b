#pragma once
// The auxiliary-sensor units of the first-generation meter's inputs: built-in
// entries, replaced entry by entry from "Zelpod.ini" in the current folder.

#include <array>
#include <filesystem>
#include <map>
#include <string>

namespace vq {

// A Windows-style profile file: [sections] of key=value lines; names compare
// without regard to ASCII case; ';' starts a comment line.
class IniFile {
public:
    bool Load(const std::filesystem::path& path);
    void Parse(const std::string& text);
    // The value cut to maxLen characters, or def when the key is missing.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def,
                          size_t maxLen) const;
    // Leading decimal digits (with sign) of the value; def when missing, 0 when not a number.
    int GetInt(const std::string& section, const std::string& key, int def) const;

private:
    std::map<std::string, std::map<std::string, std::string>> m_sections;  // lower-case names
};

struct ZelpodUnit {
    std::string name;
    float min = 0, max = 0;
};

struct ZelpodEntry {
    int unitCount = 0;
    uint8_t present = 0;  // the entry's index when present, else 0
    std::string text0, text1;
    std::array<ZelpodUnit, 4> set0, set1;
};

struct ZelpodUnitTable {
    std::array<ZelpodEntry, 6> entries;
    std::array<std::string, 6> inputNames;
};

ZelpodUnitTable BuiltInZelpodTable();
// The built-in table with what the file says; a missing file changes nothing.
ZelpodUnitTable ReadZelpodIniFile(const std::filesystem::path& path);
ZelpodUnitTable ZelpodTableFromIni(const IniFile& ini);

// The process-wide table: built-in until ReadZelpodIni reads "Zelpod.ini" in
// the current folder (or the folder given); FreeZelpodTable goes back to built-in.
const ZelpodUnitTable& ZelpodUnits();
void ReadZelpodIni(const std::filesystem::path& folder = {});
void FreeZelpodTable();

} // namespace vq
