/*
 * Keeps the main table and the user-chart slots in step with each other and records what the view
 * shows. Bin and channel edits go to the main table first. Then every user chart is given the same
 * axes, either by copying them or by repeating the same insertion, removal or move, so cells share
 * columns and rows across tables. Add and remove keep the filled slots as a prefix of the array.
 * Every change ends in InvalidateView, whose revision number lets the view notice that it must
 * redraw. SaveSettings and the constructor turn the state into a ChartSettingsRecord and back.
 */
#include "charts/table/ChartModel.h"

#include "charts/ChartWindows.h"
#include "document/LogDocument.h"
#include "platform/AsciiText.h"
#include "platform/CNumber.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cstring>

namespace tq {

namespace {

constexpr int kStrUser = 36390;
constexpr int kStrChartNames = 36984;  // "Average|Std Dev|Number pts|Max|Min|"
constexpr size_t kPlacementShowCommand = 8;
constexpr uint32_t kShowMinimized = 2, kShowNormal = 1;

// The centres are compared bit for bit, so even a change such as 0.0 to -0.0 counts. The channels
// themselves are not compared.
bool SameAxes(const ChartMainTable& a, const ChartMainTable& b) {
    auto same = [](const ChartAxis& x, const ChartAxis& y) {
        return x.binCount == y.binCount &&
               std::equal(x.centres, x.centres + x.binCount, y.centres,
                          [](float p, float q) { return std::memcmp(&p, &q, sizeof p) == 0; });
    };
    return same(a.horizontal, b.horizontal) && same(a.vertical, b.vertical);
}

} // namespace

CChartModel::CChartModel(CLogDocument* document, uint32_t sessionBit, const ChartSettingsRecord* record) {
    InitDefaultChartCamera(&camera);
    // The main table is built from the record's settings before any user chart is loaded, so
    // loaded charts take those axes.
    m_main = std::make_unique<CChartTable>(sessionBit, document, record ? &record->head.table : nullptr);
    m_main->Recalculate();
    if (!record) return;
    camera = record->head.camera;
    placementValid = record->head.placementValid != 0;
    std::memcpy(placement, record->head.placement, sizeof placement);
    // A window stored minimised comes back as a normal one.
    if (LoadLE32(placement + kPlacementShowCommand) == kShowMinimized)
        StoreLE32(placement + kPlacementShowCommand, kShowNormal);
    // LoadUserChart returns -1 only when every slot is full, so loading stops at the first chart
    // that finds no slot.
    for (const UserChartRecord& u : record->UserCharts())
        if (LoadUserChart(u) < 0) break;
}

CChartTable* CChartModel::UserChart(int slot) const {
    // An out-of-range slot gives null, including -1, which stands for the main table.
    return slot >= 0 && slot < kMaxUserCharts ? m_user[size_t(slot)].get() : nullptr;
}

std::vector<const CChartTable*> CChartModel::FilledUserCharts() const {
    std::vector<const CChartTable*> out;
    for (const auto& u : m_user)
        if (u) out.push_back(u.get());
    return out;
}

// ------------------------------------------------------------- the saved state

bool CChartModel::HasAllChannels() const {
    // Every one of the three channel names must be non-empty and must name an analog channel of
    // the document.
    const CLogDocument* doc = m_main->Document();
    if (!doc) return false;
    for (const std::string& name : {std::string(FixedFieldText(m_main->Axis(kHorizontalAxis).channelName)),
                                    std::string(FixedFieldText(m_main->Axis(kVerticalAxis).channelName)),
                                    m_main->ValueName()})
        if (name.empty() || !doc->FindChannelByName(name, kAnalogChannels)) return false;
    return true;
}

std::unique_ptr<ChartSettingsRecord> CChartModel::SaveSettings() const {
    if (!HasAllChannels()) return nullptr;
    auto rec = std::make_unique<ChartSettingsRecord>();
    std::memcpy(rec->head.placement, placement, sizeof placement);
    rec->head.placementValid = placementValid ? 1 : 0;
    m_main->GetSettings(&rec->head.table);
    rec->head.camera = camera;
    rec->head.lockFlag = locked ? 1 : 0;
    std::vector<UserChartRecord> users;
    // User charts with no filled cell are not saved, so an empty chart is gone after a reload.
    for (const auto& u : m_user)
        if (u && u->CountFilledCells() > 0) {
            users.emplace_back();
            u->ExportUserChart(users.back());
        }
    rec->SetUserCharts(users);
    return rec;
}

const CChartTable& CChartModel::ShownTable() const {
    const CChartTable* u = UserChart(shownUserChart);
    return u ? *u : *m_main;
}

// ------------------------------------------------------------------ user charts

ChartNameCheck CChartModel::CheckChartName(const std::string& name) {
    static const char kIllegal[] = "<>,./?';:][}{|\\+=-)(*&^%$#@!~` ";
    if (name.empty()) return ChartNameCheck::Empty;
    // A leading digit, any listed punctuation, or a space makes the name illegal. "User_1" passes
    // because the underscore is not in the list; "1st" and "a b" fail.
    if ((name[0] >= '0' && name[0] <= '9') || name.find_first_of(kIllegal) != std::string::npos)
        return ChartNameCheck::Illegal;
    return ChartNameCheck::Ok;
}

std::string CChartModel::ProposeUserChartName() const {
    for (int i = 0; i < kMaxUserCharts; ++i)
        if (!m_user[size_t(i)]) return LoadString(kStrUser) + "_" + std::to_string(i + 1);
    return {};
}

int CChartModel::AddUserChart(const std::string* name) {
    // The first empty slot is also the one ProposeUserChartName numbers, and the name is proposed
    // before the slot is filled.
    const auto free = std::find(m_user.begin(), m_user.end(), nullptr);
    if (free == m_user.end()) return -1;
    const std::string proposed = ProposeUserChartName();
    auto table = std::make_unique<CChartTable>(m_main->sessionBit, m_main->Document(), nullptr);
    table->TakeAxesOf(*m_main);
    table->holdsUserValues = true;
    // With holdsUserValues set, Recalculate gives empty cells of the main table's size.
    table->Recalculate();
    // A given name is used without CheckChartName.
    table->userName = name ? *name : proposed;
    *free = std::move(table);
    InvalidateView();
    return int(free - m_user.begin());
}

int CChartModel::LoadUserChart(const UserChartRecord& record) {
    const int slot = AddUserChart(&record.name);
    // The cells are imported after the new table has taken the main table's axes.
    if (slot >= 0) m_user[size_t(slot)]->ImportUserChart(record);
    return slot;
}

void CChartModel::RemoveUserChart(int slot) {
    if (!UserChart(slot)) return;
    // The shown index follows its chart through the shift below. Showing slot 3 and removing slot
    // 1 leaves slot 2 shown. Removing the shown chart returns the view to the main table's
    // averages.
    if (shownUserChart == slot) {
        shownUserChart = -1;
        shownStatistic = kStatAverage;
    } else if (shownUserChart > slot) {
        --shownUserChart;
    }
    // The later charts move down one slot and the last slot is emptied, so the filled slots stay a
    // prefix.
    std::move(m_user.begin() + slot + 1, m_user.end(), m_user.begin() + slot);
    m_user.back().reset();
    InvalidateView();
}

bool CChartModel::RenameUserChart(int slot, const std::string& name) {
    CChartTable* u = UserChart(slot);
    if (!u || CheckChartName(name) != ChartNameCheck::Ok) return false;
    u->userName = name;
    ShowUserChart(slot);
    return true;
}

CChartTable* CChartModel::FindChart(const std::string& name, int* code) const {
    // A fixed name gives the main table with a non-negative code from MainChartIndexOf. Otherwise
    // the first user chart in slot order whose name matches, ignoring case, is returned.
    const int main = MainChartIndexOf(name);
    if (main >= 0) {
        if (code) *code = main;
        return m_main.get();
    }
    for (int i = 0; i < kMaxUserCharts; ++i)
        if (m_user[size_t(i)] && EqualsNoCase(m_user[size_t(i)]->userName, name)) {
            if (code) *code = i;
            return m_user[size_t(i)].get();
        }
    return nullptr;
}

std::string CChartModel::GetChartName(int code) const {
    // Codes below the base are user slots. Codes from the base up select the '|'-separated name,
    // skipping (code - base) separators. For example, base + 2 gives the third field; too few
    // separators give an empty string.
    if (code < kMainChartIndexBase) {
        const CChartTable* u = UserChart(code);
        return u ? u->userName : std::string();
    }
    const std::string names = LoadString(kStrChartNames);
    size_t at = 0;
    for (int k = 0; k < code - kMainChartIndexBase; ++k) {
        at = names.find('|', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    return names.substr(at, names.find('|', at) - at);
}

CChartTable* CChartModel::TableOfCode(int code) const {
    // Codes from the base up to kChartMinimum select the main table, and higher codes give null.
    return code >= kMainChartIndexBase ? (code <= kChartMinimum ? m_main.get() : nullptr) : UserChart(code);
}

// ------------------------------------------------------------ edits of every table

void CChartModel::SyncUserAxes() {
    // Each user chart copies the main table's axes, then keeps every cell whose column and row
    // still exist.
    ForEachUserChart([&](CChartTable& u) {
        u.TakeAxesOf(*m_main);
        u.FitCellsToAxes();
    });
    InvalidateView();
}

void CChartModel::SetSelectedOnly(bool on) {
    m_main->selectedOnly = on;
    // Only the main table is recalculated, because user charts hold no samples.
    m_main->Recalculate();
    InvalidateView();
}

void CChartModel::SetChannel(int which, int slot) {
    m_main->SetChannel(which, slot);
    // The main table is recalculated before the user charts copy its axes.
    m_main->Recalculate();
    SyncUserAxes();
}

void CChartModel::ApplySettings(const ChartMainTable& settings) {
    m_main->SetSettings(settings);
    m_main->Recalculate();
    SyncUserAxes();
}

void CChartModel::InsertBin(int which, int position, bool before) {
    const int n = m_main->Axis(which).binCount;
    m_main->InsertBin(which, position, before);
    // An unchanged bin count means nothing was inserted, and the user charts are left alone.
    if (m_main->Axis(which).binCount == n) return;
    const int at = m_main->lastInsertedBin;
    const float value = m_main->Axis(which).centres[at];
    // The centre the main table chose is inserted at the same position in every user chart, so the
    // axes stay equal.
    ForEachUserChart([&](CChartTable& u) { u.InsertBinAt(at, value, which); });
    InvalidateView();
}

void CChartModel::DeleteBin(int which, int position) {
    const int n = m_main->Axis(which).binCount;
    auto remove = [&](CChartTable& t) {
        if (which == kVerticalAxis) t.DeleteRow(position);
        else t.DeleteColumn(position);
    };
    remove(*m_main);
    // The user charts lose the same bin only when the main table did.
    if (m_main->Axis(which).binCount == n) return;
    ForEachUserChart(remove);
    InvalidateView();
}

void CChartModel::MoveBin(int which, float oldValue, float newValue) {
    // A bin is found by its old centre in each table. User charts keep their cell values, while
    // the main table is recalculated afterwards.
    auto move = [&](CChartTable& t) {
        if (which == kVerticalAxis) t.MoveRowBin(oldValue, newValue);
        else t.MoveColumnBin(oldValue, newValue);
    };
    move(*m_main);
    ForEachUserChart(move);
    m_main->Recalculate();
    InvalidateView();
}

void CChartModel::AppendSamples(const SessionRecord* session) {
    m_main->AppendSamples(session);
    InvalidateView();
}

// --------------------------------------------------------------------- exchange

bool CChartModel::ExportDif(const std::string& path) const {
    return ExportChartDif(path, *m_main, FilledUserCharts());
}

ChartClipboard CChartModel::CopyToClipboard(ChartCellRect rect) const {
    return CopyChartBlock(ShownTable(), ShownStatistic(), rect);
}

ChartClipboard CChartModel::CopyCurrentView() const {
    // Both -1 values take the row and column headers along. The bounds come from the main table,
    // whose sizes every user chart shares.
    return CopyToClipboard({-1, -1, m_main->Columns(), m_main->Rows()});
}

int CChartModel::PasteData(const std::string& text) {
    const PastedCounts counts = CountPastedValues(text);
    const int columns = m_main->Columns(), rows = m_main->Rows();
    int slot = shownUserChart;
    int values = counts.values;
    // The whole table is the default target.
    ChartCellRect rect{0, 0, columns, rows};
    if (!UserChart(slot)) {
        slot = AddUserChart(nullptr);
        if (slot < 0) return -1;
        // A new chart takes the text as it is laid out: a single number goes
        // into the top-left cell, not into every cell.
        values = 0;
    } else if (selection) {
        rect = *selection;
        // A single number followed by one line end, as one copied cell gives, keeps the selection
        // as the target. Other text keeps only the selection's top-left corner and reaches to the
        // table's end.
        if (!(counts.values == 1 && counts.lineEnds == 1)) rect = {rect.left, rect.top, columns, rows};
    }
    m_user[size_t(slot)]->PasteCells(text, rect, values, counts.lineEnds);
    ShowUserChart(slot);
    return slot;
}

bool CChartModel::PasteSettings(const std::string& text) {
    PastedBins bins = ReadPastedBins(text);
    if (bins.horizontal.empty() && bins.vertical.empty()) return false;
    ChartMainTable before;
    // The centres before the paste are kept, because each MoveBin below changes the live ones.
    m_main->GetSettings(&before);
    if (selection) {
        FilterPastedBins(*m_main, kHorizontalAxis, bins.horizontal);
        FilterPastedBins(*m_main, kVerticalAxis, bins.vertical);
        ChartCellRect rect = *selection;
        // A selected header row or column (-1) maps to the first bin.
        if (rect.top == -1 && rect.bottom > 0) rect.top = 0;
        if (rect.left == -1 && rect.right > 0) rect.left = 0;
        // The selected bins take the pasted values in order, from the centres
        // they had before this paste.
        auto moveSelected = [&](int which, int from, int to, std::vector<float>& values) {
            const ChartAxis& was = which == kVerticalAxis ? before.vertical : before.horizontal;
            for (int k = std::max(from, 0); k < std::min(to, was.binCount) && !values.empty(); ++k) {
                MoveBin(which, was.centres[k], values.front());
                values.erase(values.begin());
            }
        };
        // A zero-width selection moves no column bins.
        if (rect.right != rect.left) moveSelected(kHorizontalAxis, rect.left, rect.right, bins.horizontal);
        moveSelected(kVerticalAxis, rect.top, rect.bottom, bins.vertical);
    }
    if (!bins.horizontal.empty() || !bins.vertical.empty()) {
        // The values are filtered again, so that leftovers near the centres just moved are not
        // inserted as extra bins.
        FilterPastedBins(*m_main, kHorizontalAxis, bins.horizontal);
        FilterPastedBins(*m_main, kVerticalAxis, bins.vertical);
        for (int which : {int(kHorizontalAxis), int(kVerticalAxis)})
            for (float v : which == kHorizontalAxis ? bins.horizontal : bins.vertical) {
                m_main->InsertBinValue(v, which);
                ForEachUserChart([&](CChartTable& u) { u.InsertBinValue(v, which); });
            }
    }
    ChartMainTable after;
    m_main->GetSettings(&after);
    // The result is false when nothing changed, for example when every pasted value was filtered
    // out.
    if (SameAxes(before, after)) return false;
    m_main->Recalculate();
    InvalidateView();
    return true;
}

// ------------------------------------------------------------------ IFormulaChart

bool CChartModel::FindChartByName(const std::string& name, int* index) const {
    return FindChart(name, index) != nullptr;
}

void CChartModel::ShowUserChart(int index) {
    // An empty slot is ignored, but the view revision still goes up.
    if (UserChart(index)) shownUserChart = index;
    InvalidateView();
}

bool CChartModel::GetCellStatistic(int index, int column, int row, int statistic, double* out) const {
    // The index is a code as for TableOfCode. There is no result when that code names no table.
    const CChartTable* t = TableOfCode(index);
    return t && t->GetCellStatistic(column, row, out, statistic);
}

void CChartModel::SetCellStatistic(int index, int column, int row, double value, int statistic) {
    if (CChartTable* t = TableOfCode(index)) t->SetCellStatistic(column, row, value, statistic);
}

std::vector<std::string> CChartModel::UserChartNames() const {
    // The list always has one entry per slot, with an empty name for an empty slot, so the
    // positions are slot numbers.
    std::vector<std::string> names(static_cast<size_t>(kMaxUserCharts));
    for (size_t i = 0; i < names.size(); ++i)
        if (m_user[i]) names[i] = m_user[i]->userName;
    return names;
}

} // namespace tq
