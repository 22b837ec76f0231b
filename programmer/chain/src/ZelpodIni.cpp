/*
 * Holds unit names and ranges for the numbered sensor inputs. IniFile parses INI text into
 * lower-cased sections and keys. ZelpodTableFromIni lays the file's values over the built-in
 * table. ReadZelpodIni replaces the process-wide table that ZelpodUnits returns; a missing file
 * yields the built-in table, and FreeZelpodTable restores it.
 */
#include "vqchain/ZelpodIni.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/CNumber.h"

namespace vq {

namespace {

std::string Lower(std::string s) {
    // The unsigned char cast keeps tolower defined for bytes above 127.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// A number as "%f" reads it, in the C locale; nothing when the text holds none.
bool ParseFloat(const std::string& text, float* out) {
    char* end = nullptr;
    double v = tq::StrToDoubleC(text.c_str(), &end);
    // Fails on text with no number, on inf or nan, and beyond float range (for example "1e39").
    // *out is then untouched, so callers keep their earlier value.
    if (end == text.c_str() || !std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
    *out = float(v);
    return true;
}

// Starts as the built-in table, before any file is read.
ZelpodUnitTable g_table = BuiltInZelpodTable();

} // namespace

// False only when the file cannot be opened; Parse drops any earlier sections.
bool IniFile::Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    Parse(text.str());
    return true;
}

// Lines are trimmed, and blank and ';' lines skipped. Text after ']' is ignored, and a header
// without ']' leaves the current section open. Keys before any section are dropped. A value may
// contain '=', since the split is at the first one.
void IniFile::Parse(const std::string& text) {
    m_sections.clear();
    std::map<std::string, std::string>* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            if (close == std::string::npos) continue;
            current = &m_sections[Lower(Trim(t.substr(1, close - 1)))];
            continue;
        }
        size_t eq = t.find('=');
        if (!current || eq == std::string::npos) continue;
        std::string key = Lower(Trim(t.substr(0, eq)));
        // The first line of a key wins, as the profile functions find it.
        current->emplace(key, Trim(t.substr(eq + 1)));
    }
}

std::string IniFile::GetString(const std::string& section, const std::string& key, const std::string& def,
                               size_t maxLen) const {
    auto s = m_sections.find(Lower(section));
    if (s == m_sections.end()) return def;
    auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return def;
    // Cuts the value to maxLen; def is returned as given, without being cut.
    return k->second.substr(0, maxLen);
}

int IniFile::GetInt(const std::string& section, const std::string& key, int def) const {
    auto s = m_sections.find(Lower(section));
    if (s == m_sections.end()) return def;
    auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return def;
    const std::string& v = k->second;
    // Reads an optional sign and leading digits, stopping at the first non-digit or once the value
    // reaches 1e9. "12abc" gives 12, and "abc" gives 0 rather than def.
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && n < 1000000000LL; ++i)
        n = n * 10 + (v[i] - '0');
    return int(negative ? -n : n);
}

ZelpodUnitTable BuiltInZelpodTable() {
    // Fills inputs 1 to 4. Each entry's unitCount comes from its first set, and present holds its
    // own index.
    ZelpodUnitTable t;
    auto set = [&](int i, const char* input, const char* text0, const char* text1,
                   std::initializer_list<ZelpodUnit> units0, std::initializer_list<ZelpodUnit> units1) {
        ZelpodEntry& e = t.entries[size_t(i)];
        t.inputNames[size_t(i)] = input;
        e.present = uint8_t(i);
        e.text0 = text0;
        e.text1 = text1;
        e.unitCount = int(units0.size());
        std::copy(units0.begin(), units0.end(), e.set0.begin());
        std::copy(units1.begin(), units1.end(), e.set1.begin());
    };
    set(1, "RPM", "Standard RPM range", "Extended RPM range", {{"RPM", 0.0f, 10230.0f}}, {{"RPM", 0.0f, 20460.0f}});
    set(2, "TEMP", "Standard temperature range", "High temperature range",
        {{"\xB0" "F", 32.0f, 572.0f}, {"\xB0" "C", 0.0f, 300.0f}},
        {{"\xB0" "F", 32.0f, 2000.0f}, {"\xB0" "C", 0.0f, 1093.0f}});
    set(3, "DWELL", "Dwell rising with the signal", "Dwell falling with the signal", {{"%", 0.0f, 100.0f}},
        {{"%", 100.0f, 0.0f}});
    set(4, "PRESS", "Standard pressure range", "High pressure range",
        {{"kPa", 0.0f, 101.325f}, {"PSI", 0.0f, 14.69f}, {"bar", 0.0f, 1.0f}},
        {{"kPa", 0.0f, 202.65f}, {"PSI", 0.0f, 29.38f}, {"bar", 0.0f, 2.0f}});
    return t;
}

ZelpodUnitTable ReadZelpodIniFile(const std::filesystem::path& path) {
    IniFile ini;
    if (!ini.Load(path)) return BuiltInZelpodTable();
    return ZelpodTableFromIni(ini);
}

// Reads sections Input1 to Input5. An entry changes only when its name is non-empty, and that name
// then selects the section holding its unit keys; for example, [Input2] name=TEMP reads unit0 and
// Min0_0 from [TEMP].
ZelpodUnitTable ZelpodTableFromIni(const IniFile& ini) {
    ZelpodUnitTable t = BuiltInZelpodTable();
    char buf[32];
    for (int i = 1; i <= 5; ++i) {
        std::snprintf(buf, sizeof buf, "Input%d", i);
        // Copied out of buf because key() writes into buf later.
        const std::string section = buf;
        std::string name = ini.GetString(section, "name", "", 64);
        if (name.empty()) continue;
        ZelpodEntry& e = t.entries[size_t(i)];
        t.inputNames[size_t(i)] = name;
        e.present = uint8_t(i);
        std::string text = ini.GetString(section, "aux0txt", "", 255);
        if (!text.empty()) e.text0 = text;
        text = ini.GetString(section, "aux1txt", "", 255);
        if (!text.empty()) e.text1 = text;
        // Clamped to 0..4; when the key is absent, the built-in count is kept.
        e.unitCount = std::clamp(ini.GetInt(section, "numunits", e.unitCount), 0, 4);
        for (int j = 0; j < e.unitCount; ++j) {
            auto key = [&](const char* format) {
                std::snprintf(buf, sizeof buf, format, j);
                return std::string(buf);
            };
            ZelpodUnit& u0 = e.set0[size_t(j)];
            u0.name = ini.GetString(name, key("unit%d"), u0.name, 63);
            ParseFloat(ini.GetString(name, key("Min0_%d"), "", 63), &u0.min);
            ParseFloat(ini.GetString(name, key("Max0_%d"), "", 63), &u0.max);
            // The second set is read only when the entry has a second text; both sets take their
            // names from the same "unit%d" keys.
            if (!e.text1.empty()) {
                ZelpodUnit& u1 = e.set1[size_t(j)];
                u1.name = ini.GetString(name, key("unit%d"), u1.name, 63);
                ParseFloat(ini.GetString(name, key("Min1_%d"), "", 63), &u1.min);
                ParseFloat(ini.GetString(name, key("Max1_%d"), "", 63), &u1.max);
            }
        }
    }
    return t;
}

// The reference stays valid; its contents change with ReadZelpodIni and FreeZelpodTable.
const ZelpodUnitTable& ZelpodUnits() { return g_table; }

void ReadZelpodIni(const std::filesystem::path& folder) {
    std::error_code ec;
    // An empty folder means the current directory; if that lookup fails, the name stays relative.
    std::filesystem::path dir = folder.empty() ? std::filesystem::current_path(ec) : folder;
    g_table = ReadZelpodIniFile(dir / "Zelpod.ini");
}

// Resets to the built-in table rather than emptying it.
void FreeZelpodTable() { g_table = BuiltInZelpodTable(); }

} // namespace vq
