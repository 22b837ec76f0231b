// The chart view in 3-D mode: builds the VTK scene from the shown table and
// keeps it in step with the legend, the overlay, the axes, new samples and
// the window's camera record.

#include "charts/window/ChartViewWnd.h"

#include "charts/scene3d/ChartScene3D.h"
#include "charts/table/ChartTable.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartLegendWnd.h"
#include "charts/window/ChartReadout.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "platform/StringTable.h"
#include "settings/LayoutHelpers.h"

namespace tq {

namespace {

// Puts the unit on a second line in parentheses, for example "name\n(unit)".
std::string Titled(const std::string& name, const std::string& unit) { return name + "\n(" + unit + ")"; }

// A user chart without filled cells is drawn flat, from -0.5 to 0.5.
void UserRange(const CChartTable& t, float* lo, float* hi) {
    // A low bound above the high bound is taken as having no range.
    t.GetStatisticRange(kStatAverage, lo, hi);
    if (*lo > *hi) {
        *lo = -0.5f;
        *hi = 0.5f;
    }
}

SceneTable SceneOf(const CChartTable& t, int statistic, float lo, float hi) {
    SceneTable s;
    s.columns = t.Columns();
    s.rows = t.Rows();
    s.columnCentres = t.Axis(kHorizontalAxis).centres;
    s.rowCentres = t.Axis(kVerticalAxis).centres;
    // The scene reads cell data through this pointer into the table's own storage, so it must be
    // renewed if the table's cells move.
    s.cells = t.Cell(0, 0);
    s.statistic = statistic;
    s.valueMin = lo;
    s.valueMax = hi;
    return s;
}

} // namespace

// Pairs the value range with the description of the value axis.
struct CChartViewWnd::ValueAxis {
    float low = 0, high = 1;
    SceneAxis axis;
};

// A shown user chart takes priority: its range comes from its averages, its decimals from
// ComputeTickStep, and its colour is 0. Otherwise the main table's shown statistic sets the range.
CChartViewWnd::ValueAxis CChartViewWnd::ShownValueAxis() const {
    ValueAxis v;
    const CChartTable& main = MainTable();
    if (const CChartTable* user = ShownUserTable()) {
        UserRange(*user, &v.low, &v.high);
        v.axis.decimals = ComputeTickStep(v.low, v.high, 1, nullptr);
        v.axis.title = user->userName;
        v.axis.color = 0;
        return v;
    }
    const int statistic = m_owner->Model().ShownStatistic();
    main.GetChannelRange(statistic, &v.low, &v.high);
    // A count is always shown with 0 decimals.
    v.axis.decimals = statistic == kStatCount ? 0 : main.ValueDecimals();
    const CChannel* c = main.ValueChannel();
    const std::string name = c ? c->name : main.ValueName();
    // A count is titled with the points string. Otherwise the title uses the channel's unit, or
    // the value name again when there is no channel.
    v.axis.title = Titled(name, statistic == kStatCount ? LoadString(kStrChartPoints) : c ? c->unit : name);
    v.axis.color = c ? c->GetColor() : 0;
    return v;
}

SceneTable CChartViewWnd::ShownSceneTable() const {
    const ValueAxis v = ShownValueAxis();
    if (const CChartTable* user = ShownUserTable()) return SceneOf(*user, kStatAverage, v.low, v.high);
    return SceneOf(MainTable(), m_owner->Model().ShownStatistic(), v.low, v.high);
}

SceneAxis CChartViewWnd::ChannelSceneAxis(int which) const {
    const CChartTable& t = MainTable();
    SceneAxis a;
    // With no channel on the axis, the title and colour keep their defaults.
    if (const CChannel* c = t.AxisChannel(which)) {
        a.title = Titled(c->name, c->unit);
        a.color = c->GetColor();
    }
    a.decimals = t.Axis(which).decimals;
    return a;
}

bool CChartViewWnd::OverlaySceneTable(SceneTable* table, std::string* name) const {
    // m_overlay below 0 means no overlay. Values from kMainChartIndexBase up pick a statistic of
    // the main table. Lower values are user-chart slots.
    if (m_overlay < 0) return false;
    const CChartTable& main = MainTable();
    float lo = 0, hi = 0;
    if (m_overlay >= kMainChartIndexBase) {
        const int statistic = m_overlay - kMainChartIndexBase;
        main.GetChannelRange(statistic, &lo, &hi);
        *table = SceneOf(main, statistic, lo, hi);
        *name = StatisticName(statistic);
        return true;
    }
    const CChartTable* user = m_owner->Model().UserChart(m_overlay);
    // An empty user slot gives no overlay.
    if (!user) return false;
    UserRange(*user, &lo, &hi);
    // The overlay lies on the main table's bins.
    *table = SceneOf(main, kStatAverage, lo, hi);
    // The user chart's cells replace the main table's cells on the main table's layout.
    table->cells = user->Cell(0, 0);
    *name = user->userName;
    return true;
}

// ---------------------------------------------------------------- building and tearing down

void CChartViewWnd::Build3DView(int mode) {
    // Mode 0 leaves 3-D. Teardown saves the camera, and the scroll bars come back.
    if (mode == 0) {
        if (!m_scene) return;
        Teardown3DView();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        UpdateScrollBars();
        Relayout();
        return;
    }
    // An existing scene is kept as it is.
    if (m_scene) return;
    // Scroll bars stay off while the scene covers the whole widget.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scene = new ChartScene3D(this);
    m_scene->setGeometry(rect());
    m_scene->show();
    m_scene->ShowSurface(m_showSurface);
    m_scene->ShowMesh(m_showMesh);
    const ValueAxis v = ShownValueAxis();
    const SceneAxis axes[3] = {ChannelSceneAxis(kHorizontalAxis), ChannelSceneAxis(kVerticalAxis), v.axis};
    // Hovering a cell in the scene updates the readout, if the owner has one.
    m_scene->onHoverCell = [this](int column, int row) {
        if (CChartCellInfoWnd* readout = m_owner->Readout()) readout->SetHovered(column, row);
    };
    // Colouring follows the legend's statistic, or -1 when there is no legend.
    SetColoring(m_owner->Legend() ? m_owner->Legend()->ColorStatistic() : -1);
    // Builds with the camera saved in the model, so the view resumes where it was left.
    m_scene->Build(ShownSceneTable(), axes, m_owner->Model().camera);
    UpdateIndicator();
    // A previous value of -1 never matches a live overlay, so any wanted overlay is built afresh.
    OverlayChanged3D(-1);
    Render3D();
}

void CChartViewWnd::Teardown3DView() {
    m_scene->HidePointMarker();
    // The camera is saved to the model before the scene is deleted, so the next Build can restore
    // it.
    m_owner->Model().camera = m_scene->Camera();
    delete m_scene;
    m_scene = nullptr;
}

// Without a scene, the camera saved in the model is returned.
ChartCamera CChartViewWnd::CurrentCamera() const { return m_scene ? m_scene->Camera() : m_owner->Model().camera; }

void CChartViewWnd::ApplyCamera(const ChartCamera& camera) {
    if (m_scene) m_scene->ApplyCamera(camera);
}

void CChartViewWnd::Render3D() {
    if (m_scene) m_scene->Render();
}

// ---------------------------------------------------------------- inputs

void CChartViewWnd::ShowSurface(bool on) {
    // The flag is kept even without a scene, so a later Build applies it.
    m_showSurface = on;
    if (!m_scene) return;
    m_scene->ShowSurface(on);
    Render3D();
}

void CChartViewWnd::ShowMesh(bool on) {
    m_showMesh = on;
    if (!m_scene) return;
    m_scene->ShowMesh(on);
    Render3D();
}

void CChartViewWnd::SetIndicator(int kind) {
    // Any other kind is stored as kIndicatorNone.
    m_indicator = kind == kIndicatorStdDev || kind == kIndicatorMinMax ? kind : kIndicatorNone;
    UpdateIndicator();
}

void CChartViewWnd::UpdateIndicator() {
    if (!m_scene) return;
    const bool averages = m_owner->Model().ShownStatistic() == kStatAverage;
    // Indicators appear only while averages are shown.
    m_scene->SetIndicator(averages ? m_indicator : kIndicatorNone);
    Render3D();
}

void CChartViewWnd::OverlayChanged3D(int previous) {
    if (!m_scene) return;
    SceneTable table;
    std::string name;
    const bool wanted = OverlaySceneTable(&table, &name);
    if (wanted && previous == m_overlay && m_scene->HasOverlay()) {
        // The same overlay again: new cells and range, no rebuild.
        m_scene->RenewOverlay(table.cells, table.valueMin, table.valueMax);
    } else if (wanted) {
        m_scene->SetOverlay(&table, name);
    } else if (m_scene->HasOverlay()) {
        // An overlay that is no longer wanted is removed.
        m_scene->SetOverlay(nullptr, std::string());
    }
    Render3D();
}

// Dereferences m_scene, so this may only be called while the 3-D view exists.
void CChartViewWnd::Refresh3D(bool render) {
    // The cell arrays may have been reallocated: give every pointer again.
    const ValueAxis v = ShownValueAxis();
    m_scene->SetTable(ShownSceneTable());
    m_scene->SetAxis(kValueChannel, v.axis);
    for (int which : {int(kHorizontalAxis), int(kVerticalAxis)}) m_scene->SetAxis(which, ChannelSceneAxis(which));
    // Passing the current overlay as the previous one renews it in place instead of rebuilding it.
    if (m_overlay >= 0) OverlayChanged3D(m_overlay);
    SetColoring(m_owner->Legend() ? m_owner->Legend()->ColorStatistic() : -1);
    if (render) Render3D();
}

void CChartViewWnd::Draw3DTracePoint(SessionRecord* session, int sample, bool show) {
    // Renders when hiding, or when the marker could be moved.
    if (!show || MoveMarker(session, sample)) Render3D();
}

bool CChartViewWnd::MoveMarker(const SessionRecord* session, int sample) {
    // The marker is shown only for the main table, for statistics up to kStatMinimum, and when the
    // scene reports it due.
    if (sample < 0 || !session || m_owner->Model().shownUserChart >= 0) return false;
    if (m_owner->Model().ShownStatistic() > kStatMinimum || !m_scene->MarkerDue()) return false;
    const CChartTable& t = MainTable();
    // These are the horizontal, vertical and value channel slots. A slot out of range, a missing
    // channel or data, or a sample past the recorded count means no marker.
    const int slots[3] = {t.Axis(kHorizontalAxis).channelIndex, t.Axis(kVerticalAxis).channelIndex, t.ValueSlot()};
    float values[3];
    for (int i = 0; i < 3; ++i) {
        const int slot = slots[i];
        if (slot < 0 || slot >= kSessionSlots) return false;
        const auto& raw = session->raw[size_t(slot)];
        const CChannel* c = m_owner->Document().Analog(slot);
        if (!raw || !c || size_t(sample) >= raw->size() || sample >= int32_t(session->count)) return false;
        // Raw codes are converted to channel values for the marker's position.
        values[i] = c->CodeToValue((*raw)[size_t(sample)]);
    }
    m_scene->ShowPointMarker(values[0], values[1], values[2]);
    return true;
}

} // namespace tq
