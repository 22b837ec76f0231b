/*
 * Holds the editor's table as a fixed array of points, where every slot from the count onwards
 * holds the empty marker, plus a voltage shift that is kept apart from the stored volts. The shift
 * is only added when a cell's text is shown or the table is stored. Loading, cell edits, row
 * deletion and replacement all finish in SetPoints, which copies the points and marks the tail
 * empty again. CheckTable checks every table path, and the file readers fill a plain point list
 * that Replace then takes.
 */
#include "inputtables/LookupTableEdit.h"

#include "document/Channel.h"
#include "files/DifLog.h"
#include "platform/CNumber.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "settings/LayoutHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace tq {

namespace {

// A point with only one field typed counts as empty, so a half typed row never joins the table.
bool IsEmptyPoint(const LookupPoint& p) { return p.value == LookupTableEdit::kEmpty || p.volts == LookupTableEdit::kEmpty; }

// A unit longer than 63 characters is cut down, never rejected.
std::string CutUnit(const std::string& unit) {
    return unit.size() > size_t(LookupTableEdit::kMaxUnitChars) ? unit.substr(0, LookupTableEdit::kMaxUnitChars) : unit;
}

// The words of a line, split at blanks.
std::vector<std::string> Words(const char* line) {
    std::vector<std::string> out;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')) ++p;
        // Runs of blanks yield no empty words, so "  mV   Volt" gives exactly two words.
        out.emplace_back(start, size_t(p - start));
    }
    return out;
}

// Two numbers at the start of a line, as "%f %f" reads them. A number that
// is not finite cannot be a table point: the line is skipped like any other.
bool ReadTwoNumbers(const char* line, float* a, float* b) {
    char* end = nullptr;
    const double x = StrToDoubleC(line, &end);
    // If the parse stops where it began, no number was read and the line is skipped.
    if (end == line) return false;
    const char* rest = end;
    // The second number is read from where the first ended, so "3.5 1.2 note" gives 3.5 and 1.2
    // and ignores the rest.
    const double y = StrToDoubleC(rest, &end);
    if (end == rest) return false;
    // The values are narrowed to float before the finiteness test, so a value such as 1e300
    // becomes infinite here and the line is skipped.
    const float fx = float(x), fy = float(y);
    if (!std::isfinite(fx) || !std::isfinite(fy)) return false;
    *a = fx;
    *b = fy;
    return true;
}

} // namespace

LookupTableEdit::LookupTableEdit() { MarkEmptyFrom(0); }

TableCheck LookupTableEdit::CheckTable(std::vector<LookupPoint>& points, bool strict) {
    // The sort is stable, so points with equal volts keep their given order, and a fault index
    // always refers to the sorted order.
    if (points.size() >= 2)
        std::stable_sort(points.begin(), points.end(),
                         [](const LookupPoint& a, const LookupPoint& b) { return a.volts < b.volts; });
    // After sorting, equal voltages are neighbours. The index only advances when nothing was
    // erased, so three identical points collapse into one.
    for (size_t i = 1; i < points.size();) {
        if (points[i].volts != points[i - 1].volts) {
            ++i;
            continue;
        }
        // For example, {5, 1.0} and {7, 1.0} give a fault at index 1, the later point in sorted
        // order.
        if (points[i].value != points[i - 1].value) return {kStrTableSameVoltage, int(i)};
        points.erase(points.begin() + std::ptrdiff_t(i));
        if (strict && points.size() < 2) return {kStrTableTooFewEntries, -1};
    }
    // Equal values are looked for at any distance, not only between neighbours, and the later
    // point's index is reported.
    for (size_t i = 1; i < points.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (points[j].value == points[i].value) return {kStrTableSameValue, int(i)};
    // Direction is only checked with three or more points. Values are all distinct by now, so each
    // step is +1 or -1. For example, values 1, 3, 2 in volt order set the direction up, then fail
    // at index 2 as not rising.
    if (points.size() >= 3) {
        int direction = 0;
        for (size_t i = 1; i < points.size(); ++i) {
            const int step = points[i].value > points[i - 1].value ? 1 : -1;
            if (direction == 0) direction = step;
            else if (step != direction)
                return {direction > 0 ? kStrTableNotRising : kStrTableNotFalling, int(i)};
        }
    }
    // A non-strict check accepts an empty table or a table with a single point.
    if (points.size() < 2 && strict) return {kStrTableTooFewEntries, -1};
    return {};
}

void LookupTableEdit::LoadFromChannels(const CChannel& workingCopy, const CChannel* documentChannel) {
    m_unit = CutUnit(workingCopy.unit);
    m_valueDecimals = ComputeTickStep(workingCopy.rangeMin, workingCopy.rangeMax, 1, nullptr);
    m_shift = 0.0f;
    // The working copy's own table wins over the document channel's table. Either one is taken as
    // it stands, without CheckTable.
    const LookupTable* table = workingCopy.lookupTable.get();
    if (!table && documentChannel) table = documentChannel->lookupTable.get();
    if (table) SetPoints(table->points);
    else SetPoints({{workingCopy.rangeMin, workingCopy.voltsLow}, {workingCopy.rangeMax, workingCopy.voltsHigh}});
}

std::vector<LookupPoint> LookupTableEdit::Points() const {
    return std::vector<LookupPoint>(m_points.begin(), m_points.begin() + m_count);
}

void LookupTableEdit::SetUnit(const std::string& unit) { m_unit = CutUnit(unit); }

void LookupTableEdit::SetShift(float volts) {
    // A non-finite input leaves the shift unchanged.
    if (!std::isfinite(volts)) return;
    m_shift = std::min(std::max(volts, -kMaxShift), kMaxShift);
}

void LookupTableEdit::SetShiftFromTrackbar(int position) {
    position = std::min(std::max(position, 0), 1000);
    // The trackbar moves 0.005 V per step. Position 0 gives +2.5 V, 500 gives 0, and 1000 gives
    // -2.5 V.
    m_shift = float(position - 500) * -0.005f;
}

// This is the inverse of SetShiftFromTrackbar. For example, a shift of 1.0 V gives 500 - 200 =
// 300.
int LookupTableEdit::TrackbarPosition() const { return int(std::lround(m_shift * -200.0f + 500.0f)); }

std::string LookupTableEdit::ValueText(int point) const {
    // Only this field's own marker blanks the cell, so a half typed row still shows the field
    // already typed.
    if (point < 0 || point >= kMaxPoints || m_points[size_t(point)].value == kEmpty) return {};
    return FormatC("%.*f", m_valueDecimals, double(m_points[size_t(point)].value));
}

std::string LookupTableEdit::VoltsText(int point) const {
    if (point < 0 || point >= kMaxPoints || m_points[size_t(point)].volts == kEmpty) return {};
    // Stored volts are unshifted, so the shift is added for display only.
    return FormatC("%.3f", double(m_points[size_t(point)].volts + m_shift));
}

TableCheck LookupTableEdit::SetCell(int row, TableColumn column, float number, int* rowOut) {
    *rowOut = row;
    const int index = row - 1;
    // Only the points and the one empty row after them; a full table has none.
    if (index < 0 || index > m_count || index >= kMaxPoints || column == TableColumn::None) return {};
    // The whole array and the count are saved so that a rejected edit, including the field just
    // typed, can be undone.
    const auto savedPoints = m_points;
    const int savedCount = m_count;
    LookupPoint& p = m_points[size_t(index)];
    if (column == TableColumn::Value) p.value = number;
    else p.volts = number - m_shift;
    // A half filled row keeps its typed field in the array, but the count is unchanged and no
    // check runs.
    if (IsEmptyPoint(p)) return {};
    const LookupPoint edited = p;
    // Completing the empty row appends it as a point. The following slot is reset to form the next
    // empty row, unless the table is now full.
    if (index == m_count) {
        ++m_count;
        if (m_count < kMaxPoints) m_points[size_t(m_count)] = {kEmpty, kEmpty};
    }
    std::vector<LookupPoint> points = Points();
    // A non-strict check lets a table of one point stand while the user is still typing.
    const TableCheck check = CheckTable(points, false);
    if (!check.ok()) {
        m_points = savedPoints;
        m_count = savedCount;
        return check;
    }
    // The edited point may move here, and an exact duplicate of it is dropped.
    SetPoints(points);
    // The edited point is found again by an exact match on both fields. If it was dropped as a
    // duplicate, the equal point that remained is found instead.
    for (int i = 0; i < m_count; ++i)
        if (m_points[size_t(i)].value == edited.value && m_points[size_t(i)].volts == edited.volts) {
            *rowOut = i + 1;
            break;
        }
    return check;
}

bool LookupTableEdit::DeleteRow(int row) {
    const int index = row - 1;
    // Row 0 (the header) and the empty row hold no point.
    if (index < 0 || index >= m_count) return false;
    std::vector<LookupPoint> points = Points();
    points.erase(points.begin() + index);
    SetPoints(points);
    return true;
}

TableCheck LookupTableEdit::Replace(const std::vector<LookupPoint>& points, const std::string& unit) {
    // Points beyond 1024 are ignored before the check runs.
    std::vector<LookupPoint> taken(points.begin(), points.begin() + std::ptrdiff_t(std::min<size_t>(points.size(), kMaxPoints)));
    const TableCheck check = CheckTable(taken, true);
    // The points are taken even when the check fails; the fault goes back to the caller. On a
    // fault the points may already be sorted or deduplicated.
    SetPoints(taken);
    m_unit = CutUnit(unit);
    m_shift = 0.0f;
    return check;
}

std::vector<LookupPoint> LookupTableEdit::ShiftedPoints() const {
    std::vector<LookupPoint> points = Points();
    for (LookupPoint& p : points) p.volts += m_shift;
    return points;
}

TableCheck LookupTableEdit::CheckForStore() const {
    if (m_unit.empty()) return {kStrNeedUnit, -1};
    if (m_count < 2) return {kStrTableTooFewEntries, -1};
    // The check runs on the table as it would be stored, with the shift added.
    std::vector<LookupPoint> points = ShiftedPoints();
    return CheckTable(points, true);
}

bool LookupTableEdit::StoreInto(CChannel& workingCopy) const {
    if (!CheckForStore().ok()) return false;
    // CheckForStore sorted its own copy only, so the points are sorted again here. This check is
    // already known to pass.
    std::vector<LookupPoint> points = ShiftedPoints();
    CheckTable(points, true);
    // After sorting, the lowest-voltage point gives rangeMin and voltsLow. For example, {0, 0.5}
    // and {100, 4.5} give rangeMin 0 at 0.5 V and rangeMax 100 at 4.5 V. With falling values,
    // rangeMin is larger than rangeMax.
    workingCopy.rangeMin = points.front().value;
    workingCopy.rangeMax = points.back().value;
    workingCopy.voltsLow = points.front().volts;
    workingCopy.voltsHigh = points.back().volts;
    workingCopy.unit = m_unit;
    // Any earlier table is dropped first, so storing two points leaves the channel with none.
    workingCopy.lookupTable.reset();
    // Two points are a straight line: the channel's range says it all.
    if (points.size() >= 3) {
        auto table = std::make_unique<LookupTable>();
        table->channelId = workingCopy.id;
        table->points = std::move(points);
        workingCopy.lookupTable = std::move(table);
    }
    return true;
}

void LookupTableEdit::SetPoints(const std::vector<LookupPoint>& points) {
    // Input beyond 1024 points is cut, and every slot after the copied points is marked empty.
    m_count = int(std::min<size_t>(points.size(), kMaxPoints));
    std::copy(points.begin(), points.begin() + m_count, m_points.begin());
    MarkEmptyFrom(m_count);
}

void LookupTableEdit::MarkEmptyFrom(int index) {
    for (int i = std::max(index, 0); i < kMaxPoints; ++i) m_points[size_t(i)] = {kEmpty, kEmpty};
}

bool ScanLeadingNumber(const std::string& text, double* out) {
    char* end = nullptr;
    const double v = StrToDoubleC(text.c_str(), &end);
    // Text after the number is ignored, so "12abc" reads as 12. An infinite or NaN result is
    // rejected.
    if (end == text.c_str() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

TableFileKind TableFileKindOf(const std::string& path) {
    if (path.size() < 3) return TableFileKind::Unknown;
    // Only the last three characters are compared, so no dot is needed: "a.DIF" is a DIF file and
    // "datatxt" counts as text.
    const char* tail = path.c_str() + path.size() - 3;
    if (strcasecmp(tail, "dif") == 0) return TableFileKind::Dif;
    if (strcasecmp(tail, "txt") == 0) return TableFileKind::Text;
    return TableFileKind::Unknown;
}

bool ReadTextTable(const std::string& path, std::vector<LookupPoint>& points, std::string& unit) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ShowFileMessage(std::strerror(errno), path, MsgButtons::Ok, MsgIcon::Stop);
        return false;
    }
    // The file is closed on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(f, &std::fclose);
    points.clear();
    char* line = nullptr;
    size_t capacity = 0;
    bool header = false;
    bool ok = true;
    // getline grows the buffer itself; the buffer is freed after the loop.
    while (getline(&line, &capacity, f) >= 0) {
        if (!header) {
            const std::vector<std::string> words = Words(line);
            // Lines with fewer than two words are skipped until the header is found.
            if (words.size() < 2) continue;
            // The first line with two or more words must have "Volt" (any case) as its second
            // word. Otherwise reading stops, a message is shown and the points are cleared.
            if (strcasecmp(words[1].c_str(), "Volt") != 0) {
                ShowFileMessage(LoadString(kStrIncompatibleTable), path);
                ok = false;
                break;
            }
            unit = CutUnit(words[0]);
            header = true;
            continue;
        }
        LookupPoint p;
        // Lines that do not start with two numbers are skipped, comments and blank lines included.
        if (!ReadTwoNumbers(line, &p.value, &p.volts)) continue;
        points.push_back(p);
        if (int(points.size()) >= LookupTableEdit::kMaxPoints) break;
    }
    std::free(line);
    // A file without a header still returns true, with no points and the unit untouched.
    if (!ok) points.clear();
    return ok;
}

bool ReadTableFile(const std::string& path, std::vector<LookupPoint>& points, std::string& unit) {
    switch (TableFileKindOf(path)) {
    case TableFileKind::Dif: {
        LookupTable table;
        std::string name;
        // A non-zero result from the import counts as failure.
        if (ImportDifLookupTable(table, path, name) != 0) return false;
        points = table.points;
        if (points.size() > size_t(LookupTableEdit::kMaxPoints)) points.resize(LookupTableEdit::kMaxPoints);
        unit = CutUnit(name);
        return true;
    }
    case TableFileKind::Text: return ReadTextTable(path, points, unit);
    case TableFileKind::Unknown: break;
    }
    return false;
}

void ShowTableError(const TableCheck& check) {
    if (!check.ok()) ShowMessage(check.error);
}

} // namespace tq
