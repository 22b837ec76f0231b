#pragma once
// The unit-conversion library: formulas that convert channel values between
// units, read from "Conversions.txt" in the settings folder. Lines read
// "source > target = formula" where `ou` is the value in the source unit.
// When no line converts a pair directly the library chains two lines through
// a middle unit, or asks the user for a formula.

#include "document/Channel.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace exprkit {
class Parser;
}

namespace tq {

// One conversion line. The texts are offsets of NUL-terminated strings in the
// library's copy of the file.
struct ConversionEntry {
    uint32_t source;
    uint32_t target;
    uint32_t formula;
    int32_t sourceShared; // another entry has the same source unit
    int32_t targetShared; // another entry has the same target unit
    int32_t listed;       // used while a unit list is filled
};
static_assert(sizeof(ConversionEntry) == 24, "ConversionEntry is 24 bytes");

// What the library asks the user. The program installs dialogs; without a
// prompter nothing is asked.
class IUnitPrompter {
public:
    virtual ~IUnitPrompter() = default;
    // The text typed for converting `channel` from `source` to `target`,
    // offered as "<target> = "; nothing when cancelled.
    virtual std::optional<std::string> AskFormula(const std::string& channel, const std::string& source,
                                                  const std::string& target) = 0;
    // The atmospheric pressure in kPa; 0 when none was given.
    virtual double AskPressure() = 0;
};

// One item of a unit list: data 1 = the current unit or one it converts to,
// 0 = any other unit.
struct UnitListItem {
    std::string unit;
    int data = 0;
};
struct UnitList {
    std::vector<UnitListItem> items;
    int selected = -1; // index into items, -1 when empty
};

// The atmospheric pressure in kPa shared by every conversion of the program
// (0 until the user gave it).
double& ProgramAtmosphericPressure();

class CUnitConversionLibrary {
public:
    static constexpr const char* kFileName = "Conversions.txt";
    // Longer files are read up to this size.
    static constexpr size_t kMaxFileBytes = 16u << 20;

    // Reads folder/Conversions.txt. A missing file shows message 37066,
    // naming the folder, and leaves the library empty.
    explicit CUnitConversionLibrary(const std::string& settingsFolder);
    // Message 37066 for that settings folder, in UTF-8 (it names the folder).
    static std::string MissingFileText(const std::string& settingsFolder);
    // Copies the sample conversions shipped in sampleFolder into a settings
    // folder that has none, so a fresh install starts with working units.
    // A file already there is the user's and is never touched. True when the
    // settings folder holds the file afterwards.
    static bool ProvideSample(const std::string& sampleFolder, const std::string& settingsFolder);
    // A library of the given text (what the file would hold).
    static std::unique_ptr<CUnitConversionLibrary> FromText(const std::string& text);
    virtual ~CUnitConversionLibrary();
    CUnitConversionLibrary(const CUnitConversionLibrary&) = delete;
    CUnitConversionLibrary& operator=(const CUnitConversionLibrary&) = delete;

    // Borrowed; null asks nothing (typed formulas fail, the pressure stays unknown).
    void SetPrompter(IUnitPrompter* prompter) { m_prompter = prompter; }

    // 0 impossible, 1 same unit (nothing to do), 2 a conversion is prepared.
    // ask: when the file knows no way, ask the user for a formula.
    int PrepareConversion(const std::string& source, const std::string& target, const std::string& channel,
                          bool ask);
    int CanConvert(const CChannel& channel, const std::string& target, bool ask = true) {
        return PrepareConversion(channel.unit, target, channel.name, ask);
    }
    // The channel's value table converted to target (its step count of
    // entries); the channel's own table when the units are equal; nothing
    // when there is no conversion or its formula does not compile.
    std::optional<std::vector<float>> BuildConvertedTable(const CChannel& channel, const std::string& target);
    // 0 or 1 as PrepareConversion without asking; 2 with *value converted.
    // A formula that does not compile answers 0 and leaves the value.
    int ConvertValue(const std::string& source, const std::string& target, float* value);
    int ConvertValue(const std::string& source, const std::string& target, double* value);
    // Compiles the prepared conversion's formulas (once per prepared pair);
    // false (message shown) when one does not compile or nothing is prepared.
    bool CompilePrepared();
    // PrepareConversion and, for 2, CompilePrepared in one step: 0 as well
    // when the formula does not compile.
    int PrepareAndCompile(const std::string& source, const std::string& target, const std::string& channel,
                          bool ask);

    // A parser for one formula with `ou` bound to *ou; null (message shown)
    // when the formula does not compile.
    std::unique_ptr<exprkit::Parser> CompileFormula(const std::string& formula, double* ou);

    // The unit list of a combo box around the current unit.
    UnitList ListUnits(const std::string& current);

    // Read access for checks of the loaded rules.
    int EntryCount() const { return static_cast<int>(m_bySource.size()); }
    const ConversionEntry& EntryBySource(int i) const { return m_bySource[size_t(i)]; }
    const ConversionEntry& EntryByTarget(int i) const { return m_byTarget[size_t(i)]; }
    const char* Text(uint32_t offset) const { return m_text.data() + offset; }

    // The prepared conversion.
    const std::string& firstFormula() const { return m_firstFormula; }
    const std::string& secondFormula() const { return m_secondFormula; }
    bool IsChain() const { return m_second >= 0; }

private:
    CUnitConversionLibrary() = default;
    void Parse();
    void SortAndFlag();
    // Index into the by-source order of an entry with that source; with a
    // target, *exact tells whether the entry converts to it.
    int FindBySource(const char* source, const char* target, bool* exact) const;
    // By-source index of an entry from source to a middle unit from which
    // another entry converts to target (*second); -1 when none.
    int FindChain(const char* source, const char* target, int* second) const;
    bool PreparedFor(const std::string& source, const std::string& target) const;
    void SetPrepared(int first, int second, std::string firstFormula, std::string secondFormula,
                     const std::string& source, const std::string& target);
    // *noPressure: failed only because the user gave no pressure (asked
    // again next time).
    std::unique_ptr<exprkit::Parser> CompileFormula(const std::string& formula, double* ou, bool* noPressure);
    double Apply(double value);

    // The prepared conversion is shared by the user-interface and the
    // acquisition threads; a conversion prepares, compiles and applies
    // under this lock (the same thread may come back in).
    mutable std::recursive_mutex m_lock;
    std::string m_text; // the file, cut into NUL-terminated fields
    std::vector<ConversionEntry> m_bySource;
    std::vector<ConversionEntry> m_byTarget;
    IUnitPrompter* m_prompter = nullptr;

    static constexpr int kTyped = -2; // first entry of a formula the user typed
    int m_first = -1;
    int m_second = -1;
    std::string m_firstFormula;
    std::string m_secondFormula;
    std::string m_source;
    std::string m_target;

    // Compiled prepared formulas (valid while m_compileState is 1), bound to m_ou.
    int m_compileState = 0; // 0 not tried, 1 compiled, -1 failed (reported)
    double m_ou = 0;
    std::unique_ptr<exprkit::Parser> m_firstParser;
    std::unique_ptr<exprkit::Parser> m_secondParser;
};

// The library as the formula calculator and the channels see it.
class UnitLibraryConverter final : public IUnitConverter {
public:
    // ask: unknown pairs are asked of the user.
    explicit UnitLibraryConverter(CUnitConversionLibrary& library, bool ask = true)
        : m_library(library), m_ask(ask) {}
    // Answers 0 as well when the prepared formula does not compile.
    int Compare(const std::string& fromUnit, const std::string& toUnit, const std::string& channelName) override;
    double Convert(double value, const std::string& fromUnit, const std::string& toUnit) override;

private:
    CUnitConversionLibrary& m_library;
    bool m_ask;
};

// The program's library (null before start-up made it and after exit).
CUnitConversionLibrary* TheUnitConversionLibrary();
void SetUnitConversionLibrary(CUnitConversionLibrary* library);

} // namespace tq
