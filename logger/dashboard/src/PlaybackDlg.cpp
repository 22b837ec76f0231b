/*
 * Runs a top-level window that replays a logged session sample by sample into a panel of gauges,
 * with the toolbar, menus and dashboard keys all routed through OnCommand. A clock-driven timer
 * adds due ticks to m_pendingTicks and posts one event only when that count was zero; event() then
 * takes the whole count, and OnTick steps the cursor that far. The cursor reaches the owner's
 * graph and gauges through View, whose FeedGauges builds a frame for each sample. Gauge windows
 * live in m_panel and come from the owner's CGaugeSet, and the panel's paint and mouse events are
 * handled in eventFilter.
 */
#include "dashboard/PlaybackDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDialogs.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeSetupDlg.h"
#include "dashboard/Skin.h"
#include "platform/FilePathQt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "widgetlayout/WidgetLayout.h"

namespace tq::dash {

namespace {

// Registered once at program start, so the posted tick event has a type no other event uses.
const QEvent::Type kPlaybackTickEvent = QEvent::Type(QEvent::registerEventType());

// Icons are 19 by 17, the toolbar's icon size. Ids without a shape of their own, such as the
// min/max reset button, get two coloured strokes.
QIcon PlayIcon(int id) {
    QPixmap pm(19, 17);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    switch (id) {
    case CPlaybackDlg::kCmdStepBack:
        p.drawRect(3, 3, 3, 11);
        p.drawPolygon(QPolygon({QPoint(16, 3), QPoint(16, 14), QPoint(7, 8)}));
        break;
    case CPlaybackDlg::kCmdPlay: p.drawPolygon(QPolygon({QPoint(5, 2), QPoint(5, 15), QPoint(15, 8)})); break;
    case CPlaybackDlg::kCmdStepForward:
        p.drawPolygon(QPolygon({QPoint(3, 3), QPoint(3, 14), QPoint(12, 8)}));
        p.drawRect(13, 3, 3, 11);
        break;
    case CPlaybackDlg::kCmdPause:
        p.drawRect(5, 3, 3, 11);
        p.drawRect(11, 3, 3, 11);
        break;
    case CPlaybackDlg::kCmdStop: p.drawRect(4, 3, 11, 11); break;
    case CPlaybackDlg::kCmdLoop:
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(3, 3, 13, 11, 30 * 16, 300 * 16);
        break;
    default:
        p.setPen(QPen(QColor(0, 0, 200), 2));
        p.drawLine(3, 12, 6, 6);
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(16, 12, 13, 6);
        break;
    }
    return QIcon(pm);
}

} // namespace

// The cursor's view: the owner's session and graph, and the gauges fed here.
class CPlaybackDlg::View final : public PlaybackView {
public:
    explicit View(PlaybackOwner* owner) : m_owner(owner) {}
    int Count() const override { return m_owner->Count(); }
    bool Flagged(int s) const override { return m_owner->Flagged(s); }
    int FirstVisible() const override { return m_owner->FirstVisible(); }
    void SetFirstVisible(int s) override { m_owner->SetFirstVisible(s); }
    float PixelsPerSample() const override { return m_owner->PixelsPerSample(); }
    void SetGraphCursor(int s) override { m_owner->SetGraphCursor(s); }
    void ScrollToSample(int s) override { m_owner->ScrollToSample(s); }
    void ShowPlayPosition(int s) override { m_owner->ShowPlayPosition(s); }
    // With no gauge set nothing is fed, and the owner's own FeedGauges is not called either.
    void FeedGauges(int s) override {
        CGaugeSet* set = m_owner->Gauges();
        if (!set) return;
        // Slots the session does not fill show no data, never an old value.
        znx::SampleFrame frame{};
        for (auto& slot : frame.slots) slot.status = znx::kStatusNoData;
        m_owner->FillFrame(s, &frame);
        set->PushSample(&frame);
        m_owner->FeedGauges(s);
    }

private:
    PlaybackOwner* m_owner;
};

// m_cursor is built from *m_view, and members are initialised in declaration order, so m_view has
// to be declared before m_cursor for it to exist at that point.
CPlaybackDlg::CPlaybackDlg(PlaybackOwner* owner, PlaybackClock& clock)
    : QWidget(nullptr, Qt::Window), m_owner(owner), m_view(std::make_unique<View>(owner)), m_cursor(*m_view),
      m_timer(clock,
              [this](int due) {
                  // Ticks not yet handled are added up: one event carries them all.
                  if (m_pendingTicks.fetch_add(due) == 0)
                      QCoreApplication::postEvent(this, new QEvent(kPlaybackTickEvent));
              }),
      m_factory(nullptr), m_mouse(nullptr) {
    setObjectName(QStringLiteral("PlaybackDlg"));
    setWindowTitle(QStringLiteral("Playback"));
    setMinimumSize(226, 238);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menu = new QMenuBar(this);
    layout->setMenuBar(m_menu);
    // Each item is stored in m_items under its command id, which is how MenuAction and
    // UpdateMenuStates find it later.
    auto addItem = [this](QMenu* menu, const QString& text, int id, bool checkable = false) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_items[id] = a;
    };
    QMenu* gauges = m_menu->addMenu(QStringLiteral("&Gauges"));
    addItem(gauges, QStringLiteral("Enable Min/Max"), kCmdEnableMinMax, true);
    addItem(gauges, QStringLiteral("Reset Min Max"), kCmdResetMinMax);
    gauges->addSeparator();
    addItem(gauges, QStringLiteral("Add new gauge..."), kCmdAddGauge);
    addItem(gauges, QStringLiteral("Edit gauge..."), kCmdEditGauge);
    addItem(gauges, QStringLiteral("Delete gauge"), kCmdDeleteGauge);
    gauges->addSeparator();
    addItem(gauges, QStringLiteral("Send to back"), kCmdSendToBack);
    addItem(gauges, QStringLiteral("Bring to Front"), kCmdBringToFront);
    // The arrangement submenus are the dashboard's own.
    for (const MenuEntry& top : DashboardMenu())
        for (const MenuEntry& e : top.children)
            if (e.id == kPopupAlign || e.id == kPopupEqualize || e.id == kPopupDistribute) {
                // The submenu's own action is stored under the popup id so that the whole submenu
                // can be enabled or disabled as one item.
                QMenu* sub = gauges->addMenu(QString::fromStdString(e.text));
                for (const MenuEntry& c : e.children) addItem(sub, QString::fromStdString(c.text), c.id);
                m_items[e.id] = sub->menuAction();
            }
    // Both menus refresh their enabled and checked states just before they open, so a state change
    // needs no menu update of its own.
    connect(gauges, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
    QMenu* speeds = m_menu->addMenu(QStringLiteral("Playback &speed"));
    for (const PlaybackSpeed& s : PlaybackSpeeds()) addItem(speeds, QString::fromLatin1(s.text), s.menuId, true);
    connect(speeds, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });

    m_toolbar = new QToolBar(this);
    SetControlId(m_toolbar, 0xE800);
    m_toolbar->setIconSize(QSize(19, 17));
    // Play, Pause, Stop and Loop are checkable so that UpdateToolbar can show the playback state.
    // The reset button's id, kBtnResetMinMax, is handled apart from the menu's kCmdResetMinMax in
    // OnCommand.
    const struct {
        int id;
        const char* tip;
        bool check;
    } buttons[] = {{kCmdStepBack, "Step back", false},       {kCmdPlay, "Play", true},   {kCmdStepForward, "Step forward", false},
                   {kCmdPause, "Pause", true},               {kCmdStop, "Stop", true},   {kCmdLoop, "Loop", true},
                   {kBtnResetMinMax, "Reset Min Max Indicators", false}};
    for (const auto& b : buttons) {
        QAction* a = m_toolbar->addAction(PlayIcon(b.id), QString::fromLatin1(b.tip));
        a->setCheckable(b.check);
        const int id = b.id;
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_buttons[b.id] = a;
    }
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_toolbar, 1);
    m_speedText = new QLabel(this);
    SetControlId(m_speedText, kSpeedTextId);
    bar->addWidget(m_speedText);
    layout->addLayout(bar);
    m_panel = new QWidget(this);
    SetControlId(m_panel, kPanelId);
    // The panel's painting and mouse input go through eventFilter. Mouse tracking lets moves made
    // without a pressed button reach it, which is what shows gauge tips.
    m_panel->setAttribute(Qt::WA_OpaquePaintEvent);
    m_panel->installEventFilter(this);
    m_panel->setMouseTracking(true);
    layout->addWidget(m_panel, 1);
    m_factory = GaugeWidgetFactory(m_panel);
    m_mouse = GaugePanelMouse(m_panel);
    // The dashboard's keys: those of gauge commands work here too (Del,
    // Ctrl+R, the arrows); the others reach no command of this window.
    for (const Accelerator& k : DashboardAccelerators()) {
        auto* a = new QAction(this);
        a->setData(k.command);
        a->setShortcut(QKeySequence(QString::fromLatin1(k.keys)));
        // Each shortcut is active while this window is the active window, whichever child has
        // focus.
        a->setShortcutContext(Qt::WindowShortcut);
        const int cmd = k.command;
        connect(a, &QAction::triggered, this, [this, cmd] { OnCommand(cmd); });
        addAction(a);
    }
    m_tip = new CGaugeTipWnd(this);
    // The default hook asks for a template name. An empty name chosen there makes CreateGauges
    // define the gauges automatically.
    askNoGauges = [this](std::string* name) {
        CNoGaugesDlg dlg(this, {});
        if (dlg.exec() != QDialog::Accepted) return false;
        *name = dlg.ChosenName();
        return true;
    };
}

CPlaybackDlg::~CPlaybackDlg() {
    // The thread posts to this window: it has ended before the window goes.
    m_timer.Stop();
    if (CGaugeSet* set = m_owner->Gauges()) set->DestroyGaugeWindows();
}

// The panel is laid out before the gauges are created so they are placed for its current size.
// Playback then starts paused at the cursor, at normal speed.
void CPlaybackDlg::OnInitDialog() {
    setWindowTitle(PathToQString(m_owner->Title()));
    resize(520, 420);
    m_timer.SetSpeed(kNormalSpeedCode);
    m_speedText->setText(SpeedText());
    LayoutPanel();
    CreateGauges();
    m_stopped = false;
    m_paused = true;
    // The cursor's sample comes before the faces are drawn: CreateGauges shows it once they are.
    StartAtCursor();
    UpdateToolbar();
    if (CGaugeSet* set = m_owner->Gauges()) {
        // Min/max tracking is switched on each time the window opens.
        set->SetMinMaxEnabled(1);
        UpdateMenuStates();
    }
}

// Returns an empty string when the timer's speed code is not in the speed table.
QString CPlaybackDlg::SpeedText() const {
    for (const PlaybackSpeed& s : PlaybackSpeeds())
        if (s.code == m_timer.Speed()) return QString::fromLatin1(s.text);
    return {};
}

// Returns null for an id the constructor did not register. UpdateToolbar and UpdateMenuStates use
// the result directly, so only registered ids may be passed to them.
QAction* CPlaybackDlg::ToolButton(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QAction* CPlaybackDlg::MenuAction(int id) const {
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

void CPlaybackDlg::StartAtCursor() {
    // Ticks counted before a session switch were due in the old session:
    // played in the new one they would skip its first samples.
    m_pendingTicks.store(0);
    // The cursor is told whether the owner has any flagged sample when it starts.
    m_cursor.StartAtCursor(m_owner->AnyFlagged());
    UpdateToolbar();
}

int CPlaybackDlg::SetFlaggedOnly(int mode) { return m_cursor.SetFlaggedOnly(mode != 0); }

void CPlaybackDlg::PlayFrom(int sample) {
    m_cursor.MoveTo(sample);
    UpdateToolbar();
}

void CPlaybackDlg::LayoutPanel() {
    if (CGaugeSet* set = m_owner->Gauges()) {
        set->SetPanelRect({0, 0, m_panel->width(), m_panel->height()});
        set->InvalidateAll(1);
    }
    m_panel->update();
}

// When no gauge window can be made, the user is asked for a choice. An empty name defines gauges
// automatically; any other name loads that template's definitions, if templateBlock finds a
// non-empty block for it. The no-suitable-channels message appears only when the user answered and
// still no window resulted, so cancelling shows nothing.
void CPlaybackDlg::CreateGauges() {
    CGaugeSet* set = m_owner->Gauges();
    if (!set) return;
    const GRect panel{0, 0, m_panel->width(), m_panel->height()};
    int windows = set->CreateGaugeWindows(m_factory, panel, kFirstGaugeId);
    if (windows == 0) {
        std::string name;
        if (askNoGauges && askNoGauges(&name)) {
            if (name.empty()) {
                if (set->AutoDefine() > 0) windows = set->CreateGaugeWindows(m_factory, panel, kFirstGaugeId);
            } else if (auto block = templateBlock ? templateBlock(name) : std::nullopt; block && !block->empty()) {
                set->LoadDefinitions(block->data(), block->size());
                windows = set->CreateGaugeWindows(m_factory, panel, kFirstGaugeId);
            }
            if (windows == 0) ShowMessage(kStrNoSuitableChannels);
        }
    }
    m_panel->update();
    if (windows > 0) {
        set->InvalidateAll(0);
        // New faces start grey: a resting cursor's sample is shown on them.
        ShowCursorOnceDrawn();
    }
}

// This goes through CreateGauges, so a set left empty prompts the user again, unlike
// RestoreGauges.
void CPlaybackDlg::RebuildGauges() {
    if (CGaugeSet* set = m_owner->Gauges()) set->DestroyGaugeWindows();
    CreateGauges();
}

void CPlaybackDlg::ReleaseGauges() {
    if (CGaugeSet* set = m_owner->Gauges()) set->DestroyGaugeWindows();
}

// Recreates the windows without prompting and shows the cursor's sample even when no window was
// made.
void CPlaybackDlg::RestoreGauges() {
    CGaugeSet* set = m_owner->Gauges();
    if (!set) return;
    const int windows = set->CreateGaugeWindows(m_factory, {0, 0, m_panel->width(), m_panel->height()}, kFirstGaugeId);
    m_panel->update();
    if (windows > 0) set->InvalidateAll(0);
    ShowCursorOnceDrawn();
}

// The gauge windows go first, then the channel is removed by name, and the gauges are recreated
// from the channels that remain.
void CPlaybackDlg::OnChannelChanged(const std::string& deletedName) {
    if (CGaugeSet* set = m_owner->Gauges()) {
        set->DestroyGaugeWindows();
        set->RemoveChannelByName(deletedName.c_str(), 0);
    }
    CreateGauges();
    update();
}

// The step buttons disable at either end unless looping: with 10 samples and the cursor at 9, step
// forward is off. While stopped, the owner's charts are also refreshed.
void CPlaybackDlg::UpdateToolbar() {
    const int count = m_owner->Count();
    const bool loop = m_cursor.Loop();
    ToolButton(kCmdStepBack)->setEnabled(m_cursor.Cursor() != 0 || loop);
    ToolButton(kCmdStepForward)->setEnabled(m_cursor.Cursor() < count - 1 || loop);
    ToolButton(kCmdPlay)->setChecked(!m_paused && !m_stopped);
    ToolButton(kCmdPause)->setChecked(m_paused);
    ToolButton(kCmdStop)->setChecked(m_stopped);
    ToolButton(kCmdLoop)->setChecked(loop);
    if (m_stopped) m_owner->RefreshCharts();
}

void CPlaybackDlg::UpdateMenuStates() {
    CGaugeSet* set = m_owner->Gauges();
    DashboardState s;
    // With no gauge set, the window count reads as the maximum and no gauge counts as selected.
    s.gaugeWindows = set ? set->WindowCount() : kMaxGaugeWindowCount;
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (set->Window(i) && set->Window(i)->m_selected) ++s.selectedGauges;
    s.minMaxEnabled = set && set->MinMax();
    const auto states = DashboardMenuStates(s);
    // Only items that DashboardMenuStates reports on are changed; the rest keep their current
    // state.
    for (const auto& [id, a] : m_items)
        if (auto it = states.find(id); it != states.end()) {
            a->setEnabled(it->second.enabled);
            if (a->isCheckable()) a->setChecked(it->second.checked);
        }
    for (const PlaybackSpeed& sp : PlaybackSpeeds()) MenuAction(sp.menuId)->setChecked(sp.code == m_timer.Speed());
}

// In add mode the dialog is never shown when it has nothing to offer. When set, the runGaugeSetup
// hook runs the dialog in place of exec. An accepted dialog marks the log modified and rebuilds
// the gauges.
void CPlaybackDlg::RunGaugeSetup(bool edit) {
    CGaugeSet* set = m_owner->Gauges();
    if (!set) return;
    CGaugeSetupDlg dlg(set->Document(), set, edit, this);
    if (!edit && dlg.Model().NothingToOffer()) {
        ShowMessage(kStrAllChannelsAssigned);
        return;
    }
    if ((runGaugeSetup ? runGaugeSetup(dlg) : dlg.exec()) != QDialog::Accepted) return;
    m_owner->MarkModified();
    RebuildGauges();
}

// Speed items are matched first and return before the switch. Cases that break end in
// UpdateToolbar, and cases that return skip it. resetMinMax flags each window, or only the
// selected ones, to reset and repaints it.
void CPlaybackDlg::OnCommand(int id) {
    CGaugeSet* set = m_owner->Gauges();
    const bool anySelected = set && set->SelectedCount() > 0;
    auto resetMinMax = [set](bool selectedOnly) {
        for (int i = 0; set && i < set->WindowCount(); ++i)
            if (GaugeWindowModel* w = set->Window(i); w && (!selectedOnly || w->m_selected)) {
                w->m_resetMinMax = 1;
                w->Repaint();
            }
    };
    for (const PlaybackSpeed& s : PlaybackSpeeds())
        if (s.menuId == id) {
            // Taken up by the timer at its next cycle.
            m_timer.SetSpeed(s.code);
            m_speedText->setText(QString::fromLatin1(s.text));
            return;
        }
    switch (id) {
    case kCmdStepBack:
    case kCmdStepForward:
        // A step halts the timer and leaves playback paused at the new sample, which is fed again
        // once the gauges are drawn.
        m_timer.Halt();
        m_cursor.Step(id == kCmdStepBack ? -1 : 1);
        m_paused = true;
        m_stopped = false;
        ShowCursorOnceDrawn();
        break;
    case kCmdPlay:
        m_stopped = false;
        // Pressing Play at the end without looping never starts the timer.
        if (m_cursor.AtEnd() && !m_cursor.Loop()) {
            m_paused = true;  // played to the end: pauses again at once
            break;
        }
        m_paused = false;
        m_timer.Start();
        break;
    case kCmdPause:
        m_timer.Halt();
        m_paused = true;
        m_stopped = false;
        ShowCursorOnceDrawn();
        break;
    case kCmdStop:
        // Stop also resets the cursor and redraws the owner's panes. The UpdateToolbar that
        // follows refreshes the charts because m_stopped is now set.
        m_timer.Stop();
        m_stopped = true;
        m_paused = false;
        m_cursor.Stop();
        m_owner->InvalidatePanes();
        break;
    case kCmdLoop: m_cursor.SetLoop(!m_cursor.Loop()); break;
    // The toolbar reset touches only the selected gauges when any are selected, and all of them
    // otherwise. The menu's reset always touches all gauges.
    case kBtnResetMinMax: resetMinMax(anySelected); return;
    case kCmdEnableMinMax:
        // Toggling min/max also resets every gauge's min and max.
        if (set) set->SetMinMaxEnabled(set->MinMax() ? 0 : 1);
        resetMinMax(false);
        return;
    case kCmdResetMinMax: resetMinMax(false); return;
    case kCmdAddGauge:
        // Add is ignored once the set holds kMaxGaugeWindowCount windows.
        if (set && set->WindowCount() < kMaxGaugeWindowCount) RunGaugeSetup(false);
        return;
    case kCmdEditGauge: RunGaugeSetup(true); return;
    case kCmdDeleteGauge:
        // Its key works with nothing selected too: then there is nothing to delete.
        if (!set || !anySelected) return;
        set->DeleteSelected();
        m_owner->MarkModified();
        RebuildGauges();
        return;
    default:
        // Any other id is tried as a nudge, which only repaints, and then as an arrangement
        // command, which also marks the log modified. An id neither accepts does nothing.
        if (set && NudgeGauges(*set, id)) {
            m_panel->update();
        } else if (set && ArrangeGauges(*set, id)) {
            m_owner->MarkModified();
            set->InvalidateAll(1);
            m_panel->update();
        }
        return;
    }
    UpdateToolbar();
}

// Ticks posted just before a Halt or Stop arrive after the timer has stopped and are dropped here.
// When the cursor pauses at the end, the timer halts and the toolbar switches to Pause.
void CPlaybackDlg::OnTick(int due) {
    if (due <= 0 || !m_timer.Running()) return;
    if (m_cursor.Step(due) == PlaybackCursor::StepResult::EndPaused) {
        m_timer.Halt();
        m_paused = true;
        UpdateToolbar();
        ShowCursorOnceDrawn();
    }
}

// Retries every 50 ms while the set still holds frames back and the window is visible, up to
// triesLeft times, and then Step(0) feeds the current sample again. Nothing is fed if playback is
// running by then, because the timer's own steps move the cursor.
void CPlaybackDlg::ShowCursorOnceDrawn(int triesLeft) {
    // A frame that came while a face waited for its paint was not shown; once
    // the gauges are drawn the sample under a resting cursor is fed again.
    QTimer::singleShot(50, this, [this, triesLeft] {
        if (m_timer.Running()) return;
        const CGaugeSet* set = m_owner->Gauges();
        if (set && set->FramesHeldBack() && isVisible() && triesLeft > 0) ShowCursorOnceDrawn(triesLeft - 1);
        else m_cursor.Step(0);
    });
}

bool CPlaybackDlg::event(QEvent* e) {
    if (e->type() == kPlaybackTickEvent) {
        // exchange reads and empties the counter in one step, so the next timer tick posts a fresh
        // event.
        OnTick(m_pendingTicks.exchange(0));
        return true;
    }
    return QWidget::event(e);
}

void CPlaybackDlg::closeEvent(QCloseEvent* e) {
    // Closing goes through Stop so the timer ends before the gauge windows are destroyed and the
    // owner is told.
    OnCommand(kCmdStop);
    if (CGaugeSet* set = m_owner->Gauges()) set->DestroyGaugeWindows();
    e->accept();
    m_owner->PlaybackClosed();
}

void CPlaybackDlg::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayoutPanel();
}

bool CPlaybackDlg::eventFilter(QObject* o, QEvent* e) {
    // Events for any other object go to the base filter.
    if (o != m_panel) return QWidget::eventFilter(o, e);
    CGaugeSet* set = m_owner->Gauges();
    switch (e->type()) {
    case QEvent::Paint: {
        QPainter p(m_panel);
        // Only the panel's background is painted here.
        DrawPanelBackground(p, m_panel->rect());
        return true;
    }
    // Returns false so the panel still handles its own resize.
    case QEvent::Resize: LayoutPanel(); return false;
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        // A left double-click on a gauge selects it alone and opens its editor.
        if (set && m->button() == Qt::LeftButton && m_mouse.SelectAlone(*set, m->pos())) OnCommand(kCmdEditGauge);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        // A press hides the tip before it starts a selection or a drag.
        m_tip->Track(false);
        if (set) m_mouse.Press(*set, m->pos(), m->button(), m->modifiers() & Qt::ControlModifier, false);
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (set && (m->buttons() & Qt::LeftButton)) m_mouse.Move(*set, m->pos());
        // Resting on a gauge without dragging shows its tip.
        else if (set) m_tip->FollowPointer(*set, m_panel, m->pos());
        return true;
    }
    case QEvent::Leave: m_tip->PointerLeft(); return false;
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Moved or resized gauges are part of the log: it has changed.
        if (set && m->button() == Qt::LeftButton && m_mouse.Release(*set, m->pos(), m->modifiers() & Qt::ControlModifier))
            m_owner->MarkModified();
        return true;
    }
    default: return QWidget::eventFilter(o, e);
    }
}

} // namespace tq::dash
