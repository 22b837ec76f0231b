#pragma once
// The voltage-to-value table of one input as the lookup table editor holds
// it: up to 1024 points {value, volts}, edited cell by cell, shifted along
// the voltage axis, loaded from a DIF or text file, checked and stored into
// a channel. No widgets: the editor dialog draws and forwards input only.

#include "document/LookupTable.h"

#include <array>
#include <string>
#include <vector>

namespace tq {

class CChannel;

// The outcome of a table check: the message id of the first fault (0 none)
// and the index of the offending point (-1 none).
struct TableCheck {
    int error = 0;
    int errorPoint = -1;
    bool ok() const { return error == 0; }
};

// Which column of a row is being edited.
enum class TableColumn { None = 0, Value = 1, Volts = 2 };

class LookupTableEdit {
public:
    static constexpr int kMaxPoints = LookupTable::kMaxPoints;
    // Both fields of a point beyond the count, and a field not typed yet.
    static constexpr float kEmpty = 1.0e9f;
    static constexpr int kMaxUnitChars = 63;
    static constexpr float kMaxShift = 2.5f;

    LookupTableEdit();

    // Sorts the points by volts, drops a repeated point and reports the first
    // fault; on a fault the points may be sorted but are otherwise as given.
    static TableCheck CheckTable(std::vector<LookupPoint>& points, bool strict);

    // The table of the working copy, else of the document's channel, else the
    // working copy's linear range as two points; the unit is the working copy's.
    void LoadFromChannels(const CChannel& workingCopy, const CChannel* documentChannel);

    int Count() const { return m_count; }
    // Point i (0..1023); points at or beyond the count are empty or half typed.
    const LookupPoint& Point(int i) const { return m_points[size_t(i)]; }
    std::vector<LookupPoint> Points() const;
    const std::string& Unit() const { return m_unit; }
    void SetUnit(const std::string& unit);
    // Decimals of the value column, from the working copy's range.
    int ValueDecimals() const { return m_valueDecimals; }

    // Rows as drawn: 0 the header, 1..count the points, then one empty row to
    // add a point unless the table is full.
    int RowCount() const { return m_count + (m_count < kMaxPoints ? 2 : 1); }
    bool HasEmptyRow() const { return m_count < kMaxPoints; }

    // The shift in volts added to every voltage shown and stored.
    float Shift() const { return m_shift; }
    void SetShift(float volts);  // clamped to +-2.5
    // Trackbar 0..1000: 0 is +2.5 V, 500 none, 1000 -2.5 V.
    void SetShiftFromTrackbar(int position);
    int TrackbarPosition() const;

    // The texts of a cell as shown; blank when empty.
    std::string ValueText(int point) const;
    std::string VoltsText(int point) const;

    // A number typed into a cell of row (1..). Not taken while the point
    // still lacks its other field; then the table is checked and, on a
    // fault, restored. Returns the check; *row gets the row now holding the
    // point (or the edited row on a fault).
    TableCheck SetCell(int row, TableColumn column, float number, int* rowOut);

    // Removes the point of a row (1..count); false when there is none.
    bool DeleteRow(int row);

    // Replaces the whole table (a file or the thermistor calculator): at most
    // 1024 points, the rest marked empty, the shift cleared; checked strictly.
    TableCheck Replace(const std::vector<LookupPoint>& points, const std::string& unit);

    // What OK checks before storing: 122 without a unit, 32923 with fewer
    // than two points, else the strict check of the shifted table.
    TableCheck CheckForStore() const;
    // Stores the shifted table into the working copy: its linear range and
    // unit, and a lookup table of its own when there are three points or more.
    // False (and nothing changed) when CheckForStore fails.
    bool StoreInto(CChannel& workingCopy) const;

private:
    void SetPoints(const std::vector<LookupPoint>& points);
    void MarkEmptyFrom(int index);
    std::vector<LookupPoint> ShiftedPoints() const;

    std::array<LookupPoint, kMaxPoints> m_points{};
    int m_count = 0;
    std::string m_unit;
    float m_shift = 0.0f;
    int m_valueDecimals = 2;
};

// A number at the start of a field, as "%f" reads it: false when the text is
// empty, starts with no number, or the number is not finite.
bool ScanLeadingNumber(const std::string& text, double* out);

// Where a table file comes from, by the end of its name (case ignored).
enum class TableFileKind { Unknown, Dif, Text };
TableFileKind TableFileKindOf(const std::string& path);

// Reads a text table: a header "<unit> Volt" then lines "<value> <volts>".
// Failures are shown (the system's text for an unopenable file, 32918 for a
// header without "Volt") and return false; a file without a header gives no
// points. At most 1024 points; the unit is cut to 63 characters.
bool ReadTextTable(const std::string& path, std::vector<LookupPoint>& points, std::string& unit);

// Loads a ".dif" or ".txt" table into the points and unit; false when the
// name has neither ending or the read failed (its message shown).
bool ReadTableFile(const std::string& path, std::vector<LookupPoint>& points, std::string& unit);

// The text of a check's fault, as the message box shows it.
void ShowTableError(const TableCheck& check);

} // namespace tq
