/*
 * Loads a text library of unit conversions written as "source > target = formula", where the
 * formula reads the input value as ou. Parse cuts the text in place into entries of offsets, and
 * SortAndFlag keeps two sorted copies so that both lookups can use binary search.
 * PrepareConversion picks a direct entry, a chain through one middle unit, or a formula typed by
 * the user. CompilePrepared compiles it with exprkit and Apply evaluates it. The prepared state is
 * shared under a recursive mutex, and Apply assumes a successful CompilePrepared.
 */
#include "formula/UnitConversionLibrary.h"

#include "exprkit/Parser.h"
#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"
#include "platform/Cp1252.h"
#include "platform/FilePath.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <set>
#include <string_view>

namespace tq {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
constexpr const char* kVolt = "Volt";

// Every byte up to space, control characters included, is blank; the unsigned cast keeps bytes
// from 0x80 up from counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Position of c in text[from, to), or to.
size_t FindIn(const std::string& text, char c, size_t from, size_t to) {
    const auto it = std::find(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(to), c);
    return size_t(it - text.begin());
}

// Falls back to the generic math error text when the error has no string id of its own.
void ReportCompileError(const exprkit::Error& error) {
    int id = ErrorStringId(error);
    if (id == 0) id = kStrUnknownMathError;
    ShowMessage(FillText(LoadString(id), {error.item()}), MsgButtons::Ok, MsgIcon::Stop);
}

CUnitConversionLibrary* g_library = nullptr;

// Units are Windows-1252 text ("°F", "µbar", "Å"): letters outside ASCII
// have cases too.
unsigned char LowerUnitChar(unsigned char c) {
    // ASCII capitals and the range 0xC0–0xDE except 0xD7 map by adding 32, e.g. 'A' to 'a' and
    // 0xC4 to 0xE4.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A; // Š
    case 0x8C: return 0x9C; // Œ
    case 0x8E: return 0x9E; // Ž
    case 0x9F: return 0xFF; // Ÿ
    default: return c;
    }
}

// -1, 0 or 1; a unit sorts before the longer units it begins.
int CompareUnits(std::string_view a, std::string_view b) {
    // Compares case-insensitively byte by byte, so "bar" against "BarG" gives −1 because it is a
    // prefix.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = LowerUnitChar(static_cast<unsigned char>(a[i]));
        const unsigned char y = LowerUnitChar(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameUnit(std::string_view a, std::string_view b) { return CompareUnits(a, b) == 0; }

std::string LowerUnit(std::string unit) {
    for (char& c : unit) c = static_cast<char>(LowerUnitChar(static_cast<unsigned char>(c)));
    return unit;
}

} // namespace

// Process-wide pressure; 0 means unknown, and CompileFormula asks for it only while it is 0.
double& ProgramAtmosphericPressure() {
    static double pressure = 0;
    return pressure;
}

CUnitConversionLibrary* TheUnitConversionLibrary() { return g_library; }
void SetUnitConversionLibrary(CUnitConversionLibrary* library) { g_library = library; }

// ---------------------------------------------------------------- loading

std::string CUnitConversionLibrary::MissingFileText(const std::string& settingsFolder) {
    // UTF-8: the folder is named as the user reads it.
    std::string text = Cp1252ToUtf8(LoadString(kStrConversionsMissing));
    // The folder path is inserted just after this phrase in the loaded message, and only if the
    // phrase is found and a folder is given.
    const std::string folder = "TQSettings Folder";
    const size_t at = text.find(folder);
    if (at != std::string::npos && !settingsFolder.empty())
        text.insert(at + folder.size(), " '" + PathText(settingsFolder) + "'");
    return text;
}

// Returns true when a file is already there or the copy and rename both succeed; a failed copy or
// rename removes the temporary file.
bool CUnitConversionLibrary::ProvideSample(const std::string& sampleFolder, const std::string& settingsFolder) {
    namespace fs = std::filesystem;
    if (settingsFolder.empty()) return false;
    const std::string target = settingsFolder + "/" + kFileName;
    std::error_code ec;
    // Any file there, even one this user cannot read, is the user's.
    if (fs::exists(target, ec)) return true;
    // Through a temporary file: a half-copied sample would read as the user's.
    const std::string tmp = SiblingTempPath(target, ".tmp");
    if (fs::copy_file(sampleFolder + "/" + kFileName, tmp, fs::copy_options::overwrite_existing, ec)) {
        fs::rename(tmp, target, ec);
        if (!ec) return true;
    }
    fs::remove(tmp, ec);
    return false;
}

// A missing file shows the message and leaves the library empty, so ListUnits offers only the
// current unit.
CUnitConversionLibrary::CUnitConversionLibrary(const std::string& settingsFolder) {
    const std::string path = settingsFolder + "/" + kFileName;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ShowUnicodeMessage(MissingFileText(settingsFolder));
        return;
    }
    // Reads 64 KiB at a time and stops at kMaxFileBytes, so a longer file is cut there.
    char buffer[65536];
    size_t n;
    while (m_text.size() < kMaxFileBytes &&
           (n = std::fread(buffer, 1, std::min(sizeof buffer, kMaxFileBytes - m_text.size()), f)) > 0)
        m_text.append(buffer, n);
    std::fclose(f);
    Parse();
    SortAndFlag();
}

std::unique_ptr<CUnitConversionLibrary> CUnitConversionLibrary::FromText(const std::string& text) {
    std::unique_ptr<CUnitConversionLibrary> lib(new CUnitConversionLibrary());
    lib->m_text = text.substr(0, kMaxFileBytes);
    lib->Parse();
    lib->SortAndFlag();
    return lib;
}

CUnitConversionLibrary::~CUnitConversionLibrary() = default;

// A line is skipped if it has no '>' after its blanks, starts with '>', has no '=' after the '>',
// or has an empty trimmed part. E.g. "  psi > bar = ou*2\r\n" stores "psi", "bar" and "ou*2" as
// offsets. Text(offset) then reads each one as a C string up to the NUL written after it.
void CUnitConversionLibrary::Parse() {
    // Every field ends in a NUL written over the text; the last line may end
    // at the end of the file, so one NUL more follows it.
    const size_t size = m_text.size();
    m_text.push_back('\0');
    size_t b = 0;
    while (b < size) {
        size_t next = m_text.find('\n', b);
        if (next == std::string::npos || next > size) next = size;
        // A carriage return (or a NUL) ends the line's text.
        size_t end = b;
        while (end < next && m_text[end] != '\r' && m_text[end] != '\0') ++end;

        size_t first = b;
        while (first < end && IsBlank(m_text[first])) ++first;
        const size_t gt = FindIn(m_text, '>', first, end);
        // Both searches run before any NUL is written, so overwriting '>' or the line end below
        // cannot hide a separator.
        if (first < end && m_text[first] != '>' && gt < end) {
            const size_t eq = FindIn(m_text, '=', gt + 1, end);
            if (eq < end) {
                auto trim = [&](size_t from, size_t to, size_t* outEnd) {
                    while (from < to && IsBlank(m_text[from])) ++from;
                    while (to > from && IsBlank(m_text[to - 1])) --to;
                    *outEnd = to;
                    return from;
                };
                size_t se, te, fe;
                const size_t s = trim(first, gt, &se);
                const size_t t = trim(gt + 1, eq, &te);
                const size_t fo = trim(eq + 1, end, &fe);
                if (se > s && te > t && fe > fo) {
                    m_bySource.push_back({uint32_t(s), uint32_t(t), uint32_t(fo), 0, 0, 0});
                    m_text[se] = m_text[te] = m_text[fe] = '\0';
                }
            }
        }
        // This also skips the appended NUL when the last line has no newline, which ends the loop.
        b = next + 1;
    }
}

// Stable sorts by source and by target, with the other unit breaking ties. An entry is flagged
// shared when a neighbour has the same unit. m_byTarget is copied after the source flags are set,
// so only that copy carries targetShared.
void CUnitConversionLibrary::SortAndFlag() {
    auto bySource = [this](const ConversionEntry& a, const ConversionEntry& b) {
        const int c = CompareUnits(Text(a.source), Text(b.source));
        return c != 0 ? c < 0 : CompareUnits(Text(a.target), Text(b.target)) < 0;
    };
    auto byTarget = [this](const ConversionEntry& a, const ConversionEntry& b) {
        const int c = CompareUnits(Text(a.target), Text(b.target));
        return c != 0 ? c < 0 : CompareUnits(Text(a.source), Text(b.source)) < 0;
    };
    std::stable_sort(m_bySource.begin(), m_bySource.end(), bySource);
    for (size_t i = 1; i < m_bySource.size(); ++i)
        if (CompareUnits(Text(m_bySource[i - 1].source), Text(m_bySource[i].source)) == 0)
            m_bySource[i - 1].sourceShared = m_bySource[i].sourceShared = 1;
    m_byTarget = m_bySource;
    std::stable_sort(m_byTarget.begin(), m_byTarget.end(), byTarget);
    for (size_t i = 1; i < m_byTarget.size(); ++i)
        if (CompareUnits(Text(m_byTarget[i - 1].target), Text(m_byTarget[i].target)) == 0)
            m_byTarget[i - 1].targetShared = m_byTarget[i].targetShared = 1;
}

// ---------------------------------------------------------------- search

int CUnitConversionLibrary::FindBySource(const char* source, const char* target, bool* exact) const {
    *exact = false;
    // Binary search that may land on any entry with the source, not necessarily the first. With
    // sources [bar, bar, psi], "bar" probes index 1 and matches. A null target returns that index
    // with exact false.
    const int n = EntryCount();
    int lower = -1, upper = n;
    int found = -1;
    while (upper - lower > 1) {
        const int probe = (lower + upper + 1) / 2;
        const int c = CompareUnits(source, Text(m_bySource[size_t(probe)].source));
        if (c == 0) {
            found = probe;
            break;
        }
        (c < 0 ? upper : lower) = probe;
    }
    if (found < 0 || !target) return found;
    const ConversionEntry& e = m_bySource[size_t(found)];
    if (CompareUnits(target, Text(e.target)) == 0) {
        *exact = true;
        return found;
    }
    // With a single entry for the source, a differing target returns that entry with exact still
    // false.
    if (!e.sourceShared) return found;
    // Several entries start from this unit: look for the pair itself.
    int lo = -1, hi = n;
    while (hi - lo > 1) {
        const int probe = (lo + hi + 1) / 2;
        const ConversionEntry& p = m_bySource[size_t(probe)];
        int c = CompareUnits(source, Text(p.source));
        if (c == 0) c = CompareUnits(target, Text(p.target));
        if (c == 0) {
            *exact = true;
            return probe;
        }
        (c < 0 ? hi : lo) = probe;
    }
    return found;
}

// Returns the m_bySource index of source→middle and sets *second to middle→target, or returns −1
// when no middle unit connects the two.
int CUnitConversionLibrary::FindChain(const char* source, const char* target, int* second) const {
    // Entries into the target sit together in the by-target order, sorted
    // by their source: the first middle unit the source converts to wins.
    const int n = EntryCount();
    int lo = -1, hi = n;
    while (hi - lo > 1) { // first entry whose target is not below the wanted one
        const int probe = (lo + hi + 1) / 2;
        (CompareUnits(Text(m_byTarget[size_t(probe)].target), target) < 0 ? lo : hi) = probe;
    }
    for (int i = hi; i < n && CompareUnits(Text(m_byTarget[size_t(i)].target), target) == 0; ++i) {
        const char* middle = Text(m_byTarget[size_t(i)].source);
        bool exact;
        const int first = FindBySource(source, middle, &exact);
        if (!exact) continue;
        const int last = FindBySource(middle, target, &exact);
        if (!exact) continue;
        *second = last;
        return first;
    }
    return -1;
}

// ---------------------------------------------------------------- conversions

bool CUnitConversionLibrary::PreparedFor(const std::string& source, const std::string& target) const {
    // m_first of −1 means nothing is prepared; units compare without case.
    return m_first != -1 && SameUnit(m_source, source) && SameUnit(m_target, target);
}

// Any change in the conversion clears the compile state and both parsers, so CompilePrepared
// compiles afresh.
void CUnitConversionLibrary::SetPrepared(int first, int second, std::string firstFormula, std::string secondFormula,
                                         const std::string& source, const std::string& target) {
    // Preparing the same conversion again keeps what was compiled (or the
    // error that was reported).
    if (first == m_first && second == m_second && firstFormula == m_firstFormula &&
        secondFormula == m_secondFormula && source == m_source && target == m_target)
        return;
    m_first = first;
    m_second = second;
    m_firstFormula = std::move(firstFormula);
    m_secondFormula = std::move(secondFormula);
    m_source = source;
    m_target = target;
    m_compileState = 0;
    m_firstParser.reset();
    m_secondParser.reset();
}

// Returns 1 when the units are the same without case, 2 once a conversion is prepared, and 0
// otherwise. The direct entry comes first, and a chain is tried only when some entry starts from
// the source. The user is asked only when ask is set.
int CUnitConversionLibrary::PrepareConversion(const std::string& source, const std::string& target,
                                              const std::string& channel, bool ask) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (SameUnit(source, target)) return 1;
    if (!m_bySource.empty()) {
        bool exact;
        const int i = FindBySource(source.c_str(), target.c_str(), &exact);
        if (i >= 0 && exact) {
            SetPrepared(i, -1, Text(m_bySource[size_t(i)].formula), {}, source, target);
            return 2;
        }
        int second = -1;
        const int first = i >= 0 ? FindChain(source.c_str(), target.c_str(), &second) : -1;
        if (first >= 0) {
            SetPrepared(first, second, Text(m_bySource[size_t(first)].formula),
                        Text(m_bySource[size_t(second)].formula), source, target);
            return 2;
        }
    }
    if (!ask || !m_prompter) return 0;
    const std::optional<std::string> typed = m_prompter->AskFormula(channel, source, target);
    if (!typed) return 0;
    // Only the text after the first '=' is the formula, e.g. "y = ou*2" gives "ou*2".
    const size_t eq = typed->find('=');
    if (eq == std::string::npos) return 0;
    std::string formula = TrimBlanks(typed->substr(eq + 1));
    if (formula.empty()) return 0;
    // Used for this pair only: the file is not changed.
    SetPrepared(kTyped, -1, std::move(formula), {}, source, target);
    return 2;
}

std::unique_ptr<exprkit::Parser> CUnitConversionLibrary::CompileFormula(const std::string& formula, double* ou) {
    bool noPressure;
    return CompileFormula(formula, ou, &noPressure);
}

// "ATMP" also matches "_ATMP_". ATMP is bound as a constant, fixed at compile time. When "_ATMP_"
// is undefined and a pressure is known, it is bound to the pressure variable itself and the text
// is compiled again. A missing pressure returns null without a message, and any other exprkit
// error is shown.
std::unique_ptr<exprkit::Parser> CUnitConversionLibrary::CompileFormula(const std::string& formula, double* ou,
                                                                        bool* noPressure) {
    *noPressure = false;
    double& pressure = ProgramAtmosphericPressure();
    const bool usesPressure = formula.find("ATMP") != std::string::npos;
    if (usesPressure && pressure == 0 && m_prompter) {
        const double p = m_prompter->AskPressure();
        if (std::isfinite(p) && p > 0) pressure = p;
    }
    // Without a pressure the formula would silently compute with 0.
    if (usesPressure && pressure == 0) {
        *noPressure = true;
        return nullptr;
    }
    std::string text = formula;
    NormalizeDecimalPoint(text);
    try {
        auto parser = std::make_unique<exprkit::Parser>();
        parser->DefineConstant("pi", kPi);
        parser->DefineConstant("e", kE);
        parser->DefineVariable("ou", ou);
        if (usesPressure) parser->DefineConstant("ATMP", pressure);
        try {
            parser->Compile(text);
        } catch (const exprkit::ParseError& error) {
            if (error.kind() != exprkit::ParseErrorKind::UndefinedVariable || error.item() != "_ATMP_" ||
                pressure == 0)
                throw;
            parser->DefineVariable("_ATMP_", &pressure);
            parser->Compile(text);
        }
        return parser;
    } catch (const exprkit::Error& error) {
        ReportCompileError(error);
        return nullptr;
    }
}

// The compile state is 0 until tried, 1 when compiled and −1 after a shown error. A missing
// pressure leaves it at 0, so the next call asks again. Both parsers read the same m_ou.
bool CUnitConversionLibrary::CompilePrepared() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_first == -1) return false;
    if (m_compileState == 0) {
        bool noPressure = false;
        m_firstParser = CompileFormula(m_firstFormula, &m_ou, &noPressure);
        if (m_firstParser && m_second >= 0) m_secondParser = CompileFormula(m_secondFormula, &m_ou, &noPressure);
        if (m_firstParser && (m_second < 0 || m_secondParser))
            m_compileState = 1;
        else if (!noPressure) // a formula error was reported: not again for this conversion
            m_compileState = -1;
    }
    return m_compileState == 1;
}

// For a chain, the first result becomes ou for the second, e.g. ou*2 then ou+1 turns 3 into 6 and
// then 7.
double CUnitConversionLibrary::Apply(double value) {
    m_ou = value;
    double v = m_firstParser->Evaluate();
    if (m_secondParser) {
        m_ou = v;
        v = m_secondParser->Evaluate();
    }
    return v;
}

// Returns 1 with the value untouched for the same unit, 2 after converting and 0 on failure; it
// never asks the user.
int CUnitConversionLibrary::ConvertValue(const std::string& source, const std::string& target, double* value) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!PreparedFor(source, target)) {
        const int r = PrepareConversion(source, target, {}, false);
        if (r != 2) return r;
    }
    if (!CompilePrepared()) return 0;
    *value = Apply(*value);
    return 2;
}

int CUnitConversionLibrary::ConvertValue(const std::string& source, const std::string& target, float* value) {
    double v = *value;
    const int r = ConvertValue(source, target, &v);
    if (r == 2) *value = static_cast<float>(v);
    return r;
}

// The same unit returns the channel's table unchanged. Otherwise it converts the first steps
// entries, clamped to 1 through the table size, and may ask the user for a formula.
std::optional<std::vector<float>> CUnitConversionLibrary::BuildConvertedTable(const CChannel& channel,
                                                                             const std::string& target) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (SameUnit(channel.unit, target)) return channel.valueTable;
    if (!PreparedFor(channel.unit, target) && PrepareConversion(channel.unit, target, channel.name, true) != 2)
        return std::nullopt;
    if (!CompilePrepared()) return std::nullopt;
    try {
        const int steps = std::clamp(int(channel.steps), 1, int(channel.valueTable.size()));
        std::vector<float> table(static_cast<size_t>(steps));
        for (int c = 0; c < steps; ++c) table[size_t(c)] = static_cast<float>(Apply(channel.valueTable[size_t(c)]));
        return table;
    } catch (const std::bad_alloc&) {
        ShowMessage(kStrOutOfMemory);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- unit lists

UnitList CUnitConversionLibrary::ListUnits(const std::string& current) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    UnitList out;
    std::set<std::string> shown; // lower-case units already listed
    auto add = [&](const std::string& unit, int data) {
        if (!shown.insert(LowerUnit(unit)).second) return;
        out.items.push_back({unit, data});
    };
    if (m_bySource.empty()) {
        out.items.push_back({current, 1});
        out.selected = 0;
        return out;
    }
    for (ConversionEntry& e : m_bySource) e.listed = 0;

    if (!current.empty()) {
        bool exact;
        const int i = FindBySource(current.c_str(), nullptr, &exact);
        add(current, 1);
        std::string middle;
        // With several entries from the current unit, its own targets are listed below; with one,
        // that target is added and the loop lists the units reachable from it.
        if (i >= 0 && m_bySource[size_t(i)].sourceShared) {
            middle = current;
        } else if (i >= 0) {
            // Its one target, and the entry back (or any entry) from there.
            m_bySource[size_t(i)].listed = 1;
            middle = Text(m_bySource[size_t(i)].target);
            const int j = FindBySource(middle.c_str(), current.c_str(), &exact);
            add(middle, 1);
            // Only the way back is left out: any other entry from the middle
            // unit still lists its target below.
            if (j >= 0 && exact) m_bySource[size_t(j)].listed = 1;
        }
        if (!middle.empty()) {
            for (ConversionEntry& e : m_bySource) {
                // Marking an entry listed keeps its source out of the sorted part below.
                if (e.listed || CompareUnits(Text(e.source), middle.c_str()) != 0) continue;
                add(Text(e.target), 1);
                e.listed = 1;
                const int k = FindBySource(Text(e.target), nullptr, &exact);
                if (k >= 0) m_bySource[size_t(k)].listed = 1;
            }
        }
    }

    // Every other unit, in sorted order, "Volt" among them.
    bool voltListed = shown.count(LowerUnit(kVolt)) != 0;
    for (const ConversionEntry& e : m_bySource) {
        if (e.listed) continue;
        const char* unit = Text(e.source);
        if (shown.count(LowerUnit(unit))) continue;
        const int c = CompareUnits(unit, kVolt);
        // "Volt" goes just before the first unit that sorts after it, e.g. "Amp", "bar", "Watt"
        // becomes "Amp", "bar", "Volt", "Watt".
        if (!voltListed && c > 0) {
            add(kVolt, 0);
            voltListed = true;
        }
        if (c == 0) voltListed = true;
        add(unit, 0);
    }
    if (!voltListed) add(kVolt, 0);

    // With a current unit, that unit is the first item, so the search normally stops at index 0.
    out.selected = out.items.empty() ? -1 : 0;
    if (!current.empty())
        for (size_t k = 0; k < out.items.size(); ++k)
            if (SameUnit(out.items[k].unit, current)) {
                out.selected = int(k);
                break;
            }
    return out;
}

// ---------------------------------------------------------------- adapter

int CUnitConversionLibrary::PrepareAndCompile(const std::string& source, const std::string& target,
                                              const std::string& channel, bool ask) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // A prepared conversion that fails to compile turns 2 into 0; 1 for the same unit passes
    // through.
    const int r = PrepareConversion(source, target, channel, ask);
    if (r == 2 && !CompilePrepared()) return 0;
    return r;
}

int UnitLibraryConverter::Compare(const std::string& fromUnit, const std::string& toUnit,
                                  const std::string& channelName) {
    return m_library.PrepareAndCompile(fromUnit, toUnit, channelName, m_ask);
}

double UnitLibraryConverter::Convert(double value, const std::string& fromUnit, const std::string& toUnit) {
    double v = value;
    // Any result other than 2, the same-unit result 1 included, returns the value unchanged.
    return m_library.ConvertValue(fromUnit, toUnit, &v) == 2 ? v : value;
}

} // namespace tq
