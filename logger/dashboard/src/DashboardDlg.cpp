/*
 * Runs the main dashboard window: a menu bar and toolbar above a panel that holds the gauge
 * windows of a CGaugeSet, with data and services reached through a DashboardLink. The panel hands
 * its mouse events to the window, which passes them to the drag and selection logic, the tip
 * window or a channel menu. OnNewFrame feeds each frame to the gauges, starts the lost-connection
 * dialog when the chain is offline, and switches a maximised, idle window to full screen. Commands
 * go by id through toolbar aliases, then gauge, skin and program handlers. A small state machine
 * keeps the "no gauges" question to one dialog at a time.
 */
#include "dashboard/DashboardDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QColorDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>

#include "settings/Settings.h"
#include "widgetlayout/WidgetLayout.h"
#include "dashboard/DashboardDialogs.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeSetupDlg.h"
#include "platform/Cp1252.h"
#include "platform/FilePathQt.h"
#include "platform/Cp1252Qt.h"
#include "platform/DesktopOpener.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "platform/WidgetPlacement.h"

namespace tq::dash {

namespace {
// Set in OnInitDialog and cleared when the dashboard closes or is destroyed; TheDashboard returns
// null outside that time.
CDashboardDlg* g_dashboard = nullptr;
// "Configure %s": an item of a gauge's menu of its channels.
constexpr int kStrConfigureGaugeChannel = 37016;
}

CDashboardDlg* TheDashboard() { return g_dashboard; }

// ------------------------------------------------------------------ panel

CGaugePanel::CGaugePanel(CDashboardDlg* owner) : QWidget(owner), m_owner(owner) {
    // Mouse tracking lets moves without a pressed button reach PanelMove for the tip. The
    // opaque-paint flag works because paintEvent fills the whole rectangle.
    SetControlId(this, CDashboardDlg::kPanelId);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGaugePanel::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    DrawPanelBackground(p, rect());
    (void)e;
    const CGaugeSet* set = m_owner->Gauges();
    if (set && set->RubberBandActive()) {
        // The band is drawn on top of the gauges by an overlay repaint of the panel.
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // XOR drawing makes a second pass of the same rectangle restore the pixels under it.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.drawRect(ToQRect(set->RubberBand()).adjusted(0, 0, -1, -1));
    }
}

void CGaugePanel::mousePressEvent(QMouseEvent* e) {
    m_owner->PanelPress(e->pos(), e->button(), e->modifiers() & Qt::ControlModifier);
}
void CGaugePanel::mouseMoveEvent(QMouseEvent* e) {
    // Every move counts as user activity; its global position drives the full-screen exit
    // countdown.
    m_owner->NoteUserActivity(true, e->globalPos());
    m_owner->PanelMove(e->pos(), e->buttons() & Qt::LeftButton);
}
void CGaugePanel::mouseReleaseEvent(QMouseEvent* e) {
    // Only left-button releases end a drag or selection.
    if (e->button() == Qt::LeftButton) m_owner->PanelRelease(e->pos(), e->modifiers() & Qt::ControlModifier);
}
void CGaugePanel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_owner->PanelDoubleClick(e->pos());
}
void CGaugePanel::leaveEvent(QEvent*) { m_owner->Tip()->PointerLeft(); }

// -------------------------------------------------------------- dashboard

CDashboardDlg::CDashboardDlg(CGaugeSet* gauges, DashboardLink* link, bool mainDashboard,
                             const std::string& programFolder)
    : QWidget(nullptr), m_gauges(gauges), m_link(link), m_main(mainDashboard), m_programFolder(programFolder),
      m_panel(new CGaugePanel(this)), m_factory(m_panel), m_mouse(m_panel) {
    // The initialiser list hands m_panel to m_factory and m_mouse, which works only while m_panel
    // is declared before them in the class.
    setWindowTitle(QStringLiteral("Trakmere3 Dashboard"));
    setObjectName(QStringLiteral("TrakmereDashboard"));
    setMinimumSize(kMinWidth, kMinHeight);
    setAcceptDrops(true);
    m_tip = new CGaugeTipWnd(this);
    // Each resize restarts this timer; 250 ms after the last one, sizing mode is switched off and
    // the faces are drawn at the final size.
    m_sizingEnd.setSingleShot(true);
    connect(&m_sizingEnd, &QTimer::timeout, this, [this] {
        if (m_gauges) m_gauges->SetSizing(0);
    });
    m_fullScreenTimer.setSingleShot(true);
    connect(&m_fullScreenTimer, &QTimer::timeout, this, [this] { EnterFullScreen(); });
    // askNoGauges and runLostConnection can be replaced; by default they run modal dialogs.
    // Without a link the lost-connection poll returns 1, so that dialog only ends through its
    // buttons.
    askNoGauges = [this](std::string* name) {
        std::vector<std::string> names = m_link ? m_link->TemplateNames() : std::vector<std::string>{};
        CNoGaugesDlg dlg(this, names);
        if (dlg.exec() != QDialog::Accepted) return false;
        *name = dlg.ChosenName();
        return true;
    };
    runLostConnection = [this] {
        CLostConnectionDlg dlg(this, [this](znx::SampleFrame* f) { return m_link ? m_link->ReadFrame(f) : 1; });
        return dlg.exec() == QDialog::Accepted;
    };
    // The menus report chosen ids to OnCommand and ask MenuState for enabled and checked states.
    m_menus = new DashboardMenus(this, [this](int id) { OnCommand(id); }, [this] { return MenuState(); });
    m_menus->beforePopup = [this](int popup) {
        NoteUserActivity(false, QPoint());
        // A recent file deleted meanwhile goes from the list before it is shown.
        if (popup == kPopupFile) AddRecentFile(nullptr);
        // The gauge-set list is read from the link each time that menu opens.
        if (popup == kPopupGauges && m_link) m_menus->SetGaugeSets(m_link->TemplateNames());
    };
    // The toolbar shows the connection as it changes, not only when a menu opens.
    m_toolbarTimer.setInterval(250);
    connect(&m_toolbarTimer, &QTimer::timeout, this, [this] { m_menus->ApplyStates(); });
    m_toolbarTimer.start();
    // An application-wide filter lets eventFilter count key presses in child widgets as user
    // activity.
    qApp->installEventFilter(this);
}

CDashboardDlg::~CDashboardDlg() {
    qApp->removeEventFilter(this);
    // The global is cleared only if it still points at this window.
    if (g_dashboard == this) g_dashboard = nullptr;
    // The windows are children of the panel; the set lets go of them first.
    if (m_gauges && !m_closed) m_gauges->DestroyGaugeWindows();
}

GRect CDashboardDlg::PanelRect() const { return {0, 0, m_panel->width(), m_panel->height()}; }

// Full screen has no bars above the panel; otherwise the panel starts below the menu bar and
// toolbar.
int CDashboardDlg::TopOfPanel() const {
    if (m_fullScreen) return 0;
    return m_menus->MenuBar()->sizeHint().height() + m_menus->ToolBar()->sizeHint().height();
}

// The panel is laid out before the gauges are built so they get the right panel rectangle, and
// again afterwards so the new windows are placed and invalidated. Full screen stays off unless the
// stored "Nofullscreen" setting is 0. Without a link, mixture is shown as lambda.
void CDashboardDlg::OnInitDialog() {
    m_dataShown = false;
    RestorePlacement();
    m_noFullscreen = tq::ReadSettingInt("Nofullscreen", 1);
    LoadSkinSettings(m_programFolder);
    LayoutPanel();
    m_mixtureLambda = !m_link || m_link->MixtureShownAsLambda();
    RebuildChannelMenus();
    g_dashboard = this;
    CreateGauges();
    LayoutPanel();
    if (m_gauges) m_gauges->SetMinMaxEnabled(1);
}

// Only the main dashboard restores a stored placement. A minimised state comes back as normal and
// the size is kept at least at the minimum. Without a stored placement the window opens at
// 900x600.
void CDashboardDlg::RestorePlacement() {
    if (!m_main) return;
    auto bytes = tq::ReadSettingBytes("mainWndPos", kWindowPlacementSize);
    WindowPlacement wp;
    if (bytes && DecodeWindowPlacement(bytes->data(), bytes->size(), &wp)) {
        if (wp.showCmd == ShowCmd::Minimized || wp.showCmd == ShowCmd::Minimize ||
            wp.showCmd == ShowCmd::MinNoActive)
            wp.showCmd = ShowCmd::Normal;
        const int w = wp.right - wp.left, h = wp.bottom - wp.top;
        // The stored rectangle is the window's inside (as captured at exit):
        // placed by its frame instead, the window would creep down and right
        // by the frame's size at every start, and be stored again each time.
        if (w > 0 && h > 0) setGeometry(wp.left, wp.top, std::max(w, kMinWidth), std::max(h, kMinHeight));
        if (wp.showCmd == ShowCmd::Maximized) setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        resize(900, 600);
    }
}

void CDashboardDlg::SavePlacement() {
    if (!m_main) return;
    // In full screen the placement captured before entering it is stored, so the next start uses
    // the ordinary window size.
    const WindowPlacement wp = m_fullScreen ? m_savedPlacement : CaptureWindowPlacement(this);
    const auto bytes = EncodeWindowPlacement(wp);
    tq::WriteSetting(bytes.data(), uint32_t(bytes.size()), "mainWndPos");
}

void CDashboardDlg::CreateGauges() {
    if (!m_gauges) return;
    m_panel->setUpdatesEnabled(false);
    // Updates stay off while the windows are built; ShowBuiltGauges turns them on again. The
    // question is asked when nothing was built or no gauge matched a channel.
    const int windows = m_gauges->CreateGaugeWindows(m_factory, PanelRect(), kFirstGaugeId);
    ShowBuiltGauges(windows);
    if (windows == 0 || m_gauges->MatchedCount() == 0) AskNoGaugesLater();
}

// The panel was frozen while `windows` gauge windows were built.
void CDashboardDlg::ShowBuiltGauges(int windows) {
    m_panel->setUpdatesEnabled(true);
    m_panel->update();
    if (windows > 0) m_gauges->InvalidateAll(0);
}

bool CDashboardDlg::GaugesShown() const {
    return m_gauges && m_gauges->WindowCount() > 0 && m_gauges->MatchedCount() > 0;
}

void CDashboardDlg::AskNoGaugesLater() {
    // Asked from the event loop: a change of the channel set already on its
    // way (a chain notice with its wizard) comes first, and however many
    // builds find no gauge meanwhile, the question comes once.
    if (m_noGaugesQuestion != NoGaugesQuestion::None) return;
    // While Queued, further calls return early, so only one question is posted.
    m_noGaugesQuestion = NoGaugesQuestion::Queued;
    QTimer::singleShot(0, this, [this] {
        m_noGaugesQuestion = NoGaugesQuestion::None;
        AskNoGauges();
    });
}

void CDashboardDlg::HoldNoGaugesQuestion() {
    // Held is entered only from None. While the question is held, AskNoGaugesLater does nothing.
    if (m_noGaugesQuestion == NoGaugesQuestion::None) m_noGaugesQuestion = NoGaugesQuestion::Held;
}

// On release, the question is posted if no gauges are shown by then.
void CDashboardDlg::ReleaseNoGaugesQuestion() {
    if (m_noGaugesQuestion != NoGaugesQuestion::Held) return;
    m_noGaugesQuestion = NoGaugesQuestion::None;
    if (!GaugesShown()) AskNoGaugesLater();
}

void CDashboardDlg::AskNoGauges() {
    // A channel set being rebuilt builds the gauges again when it is done.
    if (!m_gauges || m_closing || ChannelSetChanging() || GaugesShown()) return;
    std::string name;
    // Open keeps AskNoGaugesLater from queuing another question while this dialog runs.
    m_noGaugesQuestion = NoGaugesQuestion::Open;
    const bool answered = askNoGauges && askNoGauges(&name);
    m_noGaugesQuestion = NoGaugesQuestion::None;
    // If the window began closing while the dialog was open, nothing is built.
    if (!answered || m_closing) return;
    m_panel->setUpdatesEnabled(false);
    int windows = m_gauges->WindowCount();
    // A chosen set replaces the definitions only when its block is non-empty; otherwise the
    // current window count stands. A result of zero windows shows the "no suitable channels"
    // message.
    if (!name.empty()) {
        auto block = m_link ? m_link->TemplateGaugeBlock(name) : std::nullopt;
        if (block && !block->empty()) {
            m_gauges->LoadDefinitions(block->data(), block->size());
            windows = m_gauges->CreateGaugeWindows(m_factory, PanelRect(), kFirstGaugeId);
        }
        if (windows == 0) tq::ShowMessage(kStrNoSuitableChannels);
    } else {
        m_gauges->DestroyGaugeWindows();
        // The new gauges replace those that found no channel: none stays
        // behind them as a placeholder.
        m_gauges->RemoveMissingChannels();
        if (m_gauges->AutoDefine() > 0) windows = m_gauges->CreateGaugeWindows(m_factory, PanelRect(), kFirstGaugeId);
        else tq::ShowMessage(kStrNoSuitableChannels);
    }
    ShowBuiltGauges(windows);
}

// Records the choice even without a link. Returns whether any mixture slot was switched; each
// switched slot is rebound in the gauge set.
bool CDashboardDlg::ApplyMixtureDisplay(bool lambda) {
    m_mixtureLambda = lambda;
    if (!m_link) return false;
    const std::vector<int> slots = m_link->SetMixtureChannels(lambda);
    if (m_gauges)
        for (int slot : slots) m_gauges->RebindChannel(slot);
    return !slots.empty();
}

void CDashboardDlg::SetMixtureDisplay(bool lambda) {
    // Gauge windows keep the range they were built with: they are built again.
    if (ApplyMixtureDisplay(lambda) && m_gauges && m_gauges->WindowCount() > 0) RebuildGauges();
}

// A lambda or AFR channel switches every mixture channel to that display; any other kind rebinds
// only this slot. Without a link the kind is -1. The gauges are rebuilt in both cases.
void CDashboardDlg::OnChannelChanged(int slot) {
    const int kind = m_link ? m_link->RebuildChannelTables(slot) : -1;
    if (kind == znx::kKindLambda || kind == znx::kKindAfr) ApplyMixtureDisplay(kind == znx::kKindLambda);
    else if (m_gauges) m_gauges->RebindChannel(slot);
    RebuildGauges();
}

void CDashboardDlg::RebuildGauges() {
    if (!m_gauges) return;
    m_gauges->DestroyGaugeWindows();
    LayoutPanel();
    CreateGauges();
}

void CDashboardDlg::LayoutPanel() {
    // Full screen shows the gauges alone; otherwise the menu bar and toolbar sit above them.
    m_menus->MenuBar()->setVisible(!m_fullScreen);
    m_menus->ToolBar()->setVisible(!m_fullScreen);
    const int bar = m_menus->MenuBar()->sizeHint().height();
    m_menus->MenuBar()->setGeometry(0, 0, width(), bar);
    m_menus->ToolBar()->setGeometry(0, bar, width(), m_menus->ToolBar()->sizeHint().height());
    // In full screen the panel reaches 2 px past each window edge. For example, an 800x600 window
    // gives a panel at (-2,-2) that is 804x604.
    if (m_fullScreen) m_panel->setGeometry(rect().adjusted(-2, -2, 2, 2));
    else m_panel->setGeometry(rect().adjusted(0, TopOfPanel(), 0, 0));
    if (m_gauges) {
        m_gauges->SetPanelRect(PanelRect());
        m_gauges->InvalidateAll(1);
    }
    m_panel->update();
}

void CDashboardDlg::resizeEvent(QResizeEvent*) {
    // While the user drags the frame the gauges stretch their faces; the faces
    // are drawn anew at the new size once the dragging stopped.
    if (isVisible() && !m_maximised && !m_fullScreen && m_gauges) {
        m_gauges->SetSizing(1);
        m_sizingEnd.start(250);
    }
    LayoutPanel();
}

// Bit 2 of bits feeds the gauges; bit 1 forwards the frame to the log window while recording.
// Afterwards an online, maximised window with full screen allowed and no log window open starts
// the full-screen countdown if it is not already running. Going offline leaves full screen.
void CDashboardDlg::OnNewFrame(int bits, znx::SampleFrame* frame) {
    if (m_link && m_link->TakeDeviceRatio()) {
        ApplyMixtureDisplay(m_mixtureLambda);
        // Only AFR depends on the ratio: the gauges then show the new range.
        if (!m_mixtureLambda && m_gauges && m_gauges->WindowCount() > 0) RebuildGauges();
    }
    if (bits & 2) FeedGauges(frame);
    if ((bits & 1) && m_link && m_link->Recording() && frame) m_link->ForwardToLogWindow(*frame);
    const bool online = m_link && m_link->ChainOnline();
    if (m_maximised && !m_fullScreen && !m_fullScreenTimer.isActive() && online && m_noFullscreen == 0 &&
        !(m_link && m_link->AnyLogWindowOpen()))
        m_fullScreenTimer.start(kFullScreenDelayMs);
    if (m_fullScreen && !online) LeaveFullScreen();
}

// Online, the frame goes to the gauges. Offline, the gauges get null, and unless the user
// disconnected, full screen is left and the lost-connection dialog runs modally inside this
// handler. If the connection comes back, the chain is marked online again.
void CDashboardDlg::FeedGauges(znx::SampleFrame* frame) {
    if (m_closing || !m_gauges) return;
    if (m_link && m_link->ChainOnline()) {
        m_dataShown = true;
        m_gauges->PushSample(frame);
        return;
    }
    m_dataShown = false;
    m_gauges->PushSample(nullptr);
    if (m_link && m_link->UserDisconnected()) return;
    if (m_fullScreen) LeaveFullScreen();
    const bool back = runLostConnection ? runLostConnection() : false;
    if (back) {
        if (m_link) m_link->SetChainOnline(true);
    } else if (m_link) {
        // The acquisition thread is still waiting for this frame to be handled:
        // stop it once this handler has returned.
        DashboardLink* link = m_link;
        // The link pointer is copied into the lambda, so the posted call does not read m_link
        // later.
        QTimer::singleShot(0, this, [link] { link->StopAcquisition(); });
    }
}

// Other dashboards, or a second call, only report m_closed. m_closing is set early so FeedGauges
// and AskNoGauges stop acting. If a log window refuses to close, everything is undone and the
// dashboard keeps working. After that, acquisition is stopped before the gauge set is saved as the
// hidden template, and the windows are destroyed before the placement is stored.
bool CDashboardDlg::CloseSequence() {
    if (!m_main || m_closed) return m_closed;
    if (m_gauges) m_gauges->StoreToAllChannels();
    m_closing = true;
    if (m_link && m_link->Recording()) {
        m_link->StopRecording();
        QThread::msleep(200);
    }
    // The log windows are asked first: a refusal leaves a working dashboard.
    if (m_link && !m_link->CloseLogWindows()) {
        m_closing = false;
        return false;
    }
    g_dashboard = nullptr;
    if (m_link) m_link->StopAcquisition();
    if (m_gauges && m_link) m_link->StoreHiddenTemplate(m_gauges->Serialize());
    if (m_gauges) m_gauges->DestroyGaugeWindows();
    SavePlacement();
    // m_closed keeps the destructor from destroying the gauge windows a second time.
    m_closed = true;
    if (onClosed) onClosed();
    return true;
}

void CDashboardDlg::closeEvent(QCloseEvent* e) {
    // A dashboard that is not the main one closes without the close sequence.
    if (!m_main || CloseSequence()) e->accept();
    else e->ignore();
}

// ------------------------------------------------------------ full screen

void CDashboardDlg::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) OnSizeState();
    QWidget::changeEvent(e);
}

// Ignored in full screen, where the window's own state changes would otherwise restart the
// countdown. Maximising starts the countdown to full screen; any other state cancels it.
void CDashboardDlg::OnSizeState() {
    if (m_fullScreen) return;
    if (windowState() & Qt::WindowMaximized) {
        m_maximised = true;
        m_fullScreenTimer.start(kFullScreenDelayMs);
    } else {
        m_maximised = false;
        m_fullScreenTimer.stop();
    }
    LayoutPanel();
}

// Rechecks every condition when the timer fires. If another window of this application is active,
// it tries again later. The window placement is saved so LeaveFullScreen and SavePlacement can go
// back to it, and the mouse countdown starts at 10.
void CDashboardDlg::EnterFullScreen() {
    if (!m_maximised || m_fullScreen) return;
    m_fullScreenTimer.stop();
    if (!(m_link && m_link->ChainOnline()) || m_noFullscreen != 0 || (m_link && m_link->AnyLogWindowOpen())) return;
    if (QApplication::activeWindow() && QApplication::activeWindow() != this) {
        m_fullScreenTimer.start(kFullScreenDelayMs);
        return;
    }
    m_savedPlacement = CaptureWindowPlacement(this);
    m_fullScreen = true;
    m_moveCountdown = 10;
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    showFullScreen();
    LayoutPanel();
    m_lastMouse = QCursor::pos();
}

// Leaving full screen returns the window to maximised. A maximised window that is not in full
// screen gets a fresh countdown.
void CDashboardDlg::LeaveFullScreen() {
    m_fullScreenTimer.stop();
    if (m_fullScreen) {
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        m_fullScreen = false;
        showMaximized();
        LayoutPanel();
    } else if (m_maximised) {
        m_fullScreenTimer.start(kFullScreenDelayMs);
    }
}

// In full screen, any key or command leaves at once. Mouse moves count only at positions other
// than the first one recorded. The first such move sets the count to 9, nine more bring it to 0,
// and the eleventh leaves. Outside full screen, activity in a maximised window postpones full
// screen.
void CDashboardDlg::NoteUserActivity(bool mouseMove, const QPoint& globalPos) {
    if (m_fullScreen) {
        if (!mouseMove) {
            LeaveFullScreen();
            return;
        }
        if (globalPos == m_lastMouse) return;
        if (m_moveCountdown == 10) {
            m_lastMouse = globalPos;
            m_moveCountdown = 9;
        } else if (m_moveCountdown > 0) {
            --m_moveCountdown;
        } else {
            LeaveFullScreen();
        }
        return;
    }
    if (m_maximised) m_fullScreenTimer.start(kFullScreenDelayMs);
}

// The key is accepted so it goes no further up to a parent widget.
void CDashboardDlg::keyPressEvent(QKeyEvent* e) {
    NoteUserActivity(false, QPoint());
    // Enter and Esc do nothing on the dashboard.
    e->accept();
}

// ------------------------------------------------------------------ files

void CDashboardDlg::OpenLogFile(const std::string& path) {
    if (m_link) m_link->OpenLogFile(path);
}

void CDashboardDlg::OnOpenFileAtom(const std::string& path) {
    if (m_link) m_link->OnOpenFileAtom(path);
}

void CDashboardDlg::OnDropFiles(const std::vector<std::string>& paths) {
    if (m_link) m_link->OnDropFiles(paths);
}

namespace {

// The local files of a drop, as the file system names them.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    return files;
}

} // namespace

void CDashboardDlg::dragEnterEvent(QDragEnterEvent* e) {
    // A drag is accepted only if it carries at least one local file.
    if (!LocalFiles(e->mimeData()).empty()) e->acceptProposedAction();
}

void CDashboardDlg::dropEvent(QDropEvent* e) {
    const std::vector<std::string> files = LocalFiles(e->mimeData());
    if (files.empty()) return;
    e->acceptProposedAction();
    // After the drop has ended: reading a log (and any message about it) must
    // not keep the dragging program waiting.
    QTimer::singleShot(0, this, [this, files] { OnDropFiles(files); });
}

// Counts key presses in child widgets as activity; the window's own keys go to keyPressEvent. No
// event is consumed here.
bool CDashboardDlg::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress && o != this && isAncestorOf(qobject_cast<QWidget*>(o)))
        NoteUserActivity(false, QPoint());
    return QWidget::eventFilter(o, e);
}

// ------------------------------------------------------------------ mouse

void CDashboardDlg::PanelPress(const QPoint& p, Qt::MouseButton button, bool ctrl) {
    // A left press stops the tip from tracking. A right press without Ctrl opens the channel
    // choice; every other press goes to the drag and selection logic.
    if (!m_gauges) return;
    if (button == Qt::LeftButton) m_tip->Track(false);
    // The right button configures a gauge's channel; with Ctrl it resets the gauge's marks.
    if (button == Qt::RightButton && !ctrl) {
        ConfigureChannelOfGauge(p);
        return;
    }
    m_mouse.Press(*m_gauges, p, button, ctrl, true);
}

// Finds the gauge under the point. Polar and multi-bar gauges show a menu of every channel they
// display; other gauges take their first channel. Ampersands are doubled so Qt does not read them
// as shortcut markers. The chosen slot becomes the command kCmdConfigureChannelFirst + slot.
void CDashboardDlg::ConfigureChannelOfGauge(const QPoint& p) {
    const GaugeWindowModel* w = GaugePanelMouse::GaugeAt(*m_gauges, p);
    if (!w || !w->m_definition) return;
    // Channels are not changed while the realtime log records (their menu is greyed then).
    const auto states = DashboardMenuStates(MenuState());
    if (auto it = states.find(kPopupChannels); it != states.end() && !it->second.enabled) return;
    const std::vector<std::pair<int, std::string>> shown = m_gauges->ChannelsShownBy(*w);
    int slot = -1;
    if (w->m_definition->kind == kGaugePolar || w->m_definition->kind == kGaugeMultiBar) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("GaugeChannelsMenu"));
        for (const auto& [s, name] : shown) {
            const QString text = FromCp1252(FillText(LoadString(kStrConfigureGaugeChannel), {name}));
            menu.addAction(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")))->setData(s);
        }
        if (menu.isEmpty()) return;
        if (QAction* chosen = menu.exec(m_panel->mapToGlobal(p))) slot = chosen->data().toInt();
    } else if (!shown.empty()) {
        slot = shown.front().first;
    }
    if (slot < 0) return;
    // Posted: the channel's dialog opens once the mouse press has been handled.
    const int id = kCmdConfigureChannelFirst + slot;
    QTimer::singleShot(0, this, [this, id] { OnCommand(id); });
}

void CDashboardDlg::PanelMove(const QPoint& p, bool buttonDown) {
    if (!m_gauges) return;
    if (buttonDown) {
        m_mouse.Move(*m_gauges, p);
        return;
    }
    // With no button down, the pointer only moves the tip window.
    m_tip->FollowPointer(*m_gauges, m_panel, p);
}

void CDashboardDlg::PanelRelease(const QPoint& p, bool ctrl) {
    if (m_gauges) m_mouse.Release(*m_gauges, p, ctrl);
}

void CDashboardDlg::PanelDoubleClick(const QPoint& p) {
    // A double click on a gauge selects it alone and then opens it for editing.
    if (m_gauges && m_mouse.SelectAlone(*m_gauges, p)) OnCommand(kCmdEditGauge);
}

// -------------------------------------------------------------- commands

void CDashboardDlg::CommandNotAvailable(int id) {
    // Names the command by its menu text, or "This command" when the text is empty.
    std::string name = MenuItemText(id);
    if (name.empty()) name = "This command";
    tq::ShowMessage(name + ": this window is not available yet.");
}

int CDashboardDlg::SelectedGaugeCount() const {
    int n = 0;
    // The loop condition tests m_gauges, so with no gauge set the count is 0.
    for (int i = 0; m_gauges && i < m_gauges->WindowCount(); ++i)
        if (GaugeWindowModel* w = m_gauges->Window(i); w && w->m_selected) ++n;
    return n;
}

// A snapshot of everything the menus and toolbar need; anyRecentFiles is true when any list entry
// is non-empty.
DashboardState CDashboardDlg::MenuState() const {
    DashboardState s;
    s.dataShown = m_dataShown;
    s.gaugeWindows = m_gauges ? m_gauges->WindowCount() : 0;
    s.selectedGauges = SelectedGaugeCount();
    s.minMaxEnabled = m_gauges && m_gauges->MinMax() != 0;
    s.mixtureLambda = m_mixtureLambda;
    const SkinRecord& skin = CurrentSkin().skin;
    s.ringStyle = skin.ringStyle;
    s.digitStyle = skin.digitStyle;
    s.digitFontFlags = skin.digitFontFlags;
    s.backgroundPicture = CurrentSkin().HasPicture();
    s.pictureMode = skin.pictureMode;
    s.fullScreenAllowed = m_noFullscreen == 0;
    s.anyLogs = !m_logs.Empty();
    if (m_recent)
        for (const std::string& f : *m_recent) s.anyRecentFiles = s.anyRecentFiles || !f.empty();
    s.anyMathChannels = !MenuChannels(true).empty();
    s.anyGaugeSets = m_menus && !m_menus->Popup(kPopupSelectGaugeSet)->actions().isEmpty();
    FillProgramState(s);
    return s;
}

void CDashboardDlg::OnCommand(int id) {
    // Any command counts as user activity, so it also leaves full screen.
    NoteUserActivity(false, QPoint());
    // A toolbar button whose id stands for another command is handled as that command.
    for (const ToolbarButton& b : DashboardToolbar())
        if (b.id == id && b.command != id) {
            OnCommand(b.command);
            return;
        }
    if (OnGaugeCommand(id) || OnSkinCommand(id)) return;
    switch (id) {
    // Posted, so the window closes after this handler returns.
    case kCmdExit: QTimer::singleShot(0, this, [this] { close(); }); return;
    case kCmdRealtimePlugins: return;
    case kCmdFullScreenAllowed:
        // The toggle is stored in the settings and then also passed to the program's handler.
        m_noFullscreen = m_noFullscreen == 0 ? 1 : 0;
        tq::WriteSettingInt("Nofullscreen", m_noFullscreen);
        OnProgramCommand(id);
        return;
    case kCmdAbout: {
        CAboutDlg dlg(this);
        dlg.exec();
        return;
    }
    case kCmdManual: OpenManual(); return;
    case kCmdHomePage: OpenHomePage(); return;
    default: break;
    }
    // The recent-file slot is the offset from the first id: kCmdRecentFileFirst + 2 opens entry 2.
    if (id >= kCmdRecentFileFirst && id < kCmdRecentFileFirst + kRecentFileItems) {
        const int slot = id - kCmdRecentFileFirst;
        const std::string path = m_recent ? (*m_recent)[size_t(slot)] : std::string();
        if (!path.empty()) OpenLogFile(path);
        // A file that failed to open (or went meanwhile) leaves the list.
        AddRecentFile(nullptr);
        return;
    }
    if (!OnProgramCommand(id)) CommandNotAvailable(id);
}

// Help's files lie in the program's folder; the desktop's own programs show
// them. A file that is there but that nothing here can show is not "missing":
// the user is told what is lacking and where the file is.
void CDashboardDlg::OpenManual() {
    // A missing file gives "can't open" with its path; a file that no desktop program can show
    // gives the fallback message instead.
    const std::string file = m_programFolder + "/Trakmere3_Manual.pdf";
    if (!QFile::exists(tq::PathToQString(file))) {
        tq::ShowUnicodeMessage(tq::Cp1252ToUtf8(LoadString(kStrCantOpenFile)) + ": " + tq::PathText(file));
        return;
    }
    tq::OpenFileOnDesktop(file, this, [file] {
        tq::ShowUnicodeMessage("No program on this computer can show the Trakmere3 manual (a PDF document).\n"
                               "Install a PDF viewer, or open the manual with one you have:\n" +
                               tq::PathText(file));
    });
}

void CDashboardDlg::OpenHomePage() {
    // Reads the web address from the internet shortcut file; an empty address shows a message
    // instead of opening anything.
    const std::string file = m_programFolder + "/Quellarc.url";
    if (!QFile::exists(tq::PathToQString(file))) {
        tq::ShowUnicodeMessage(tq::Cp1252ToUtf8(LoadString(kStrCantOpenFile)) + ": " + tq::PathText(file));
        return;
    }
    const std::string address = tq::InternetShortcutAddress(file);
    if (address.empty()) {
        tq::ShowUnicodeMessage("The home page shortcut holds no web address:\n" + tq::PathText(file));
        return;
    }
    tq::OpenAddressOnDesktop(address, this, [address, file] {
        tq::ShowUnicodeMessage("No web browser is set up on this computer to show the Quellarc home page.\n"
                               "Open this address in a browser you have:\n" +
                               tq::Cp1252ToUtf8(address) + "\n(from the shortcut " + tq::PathText(file) + ")");
    });
}

bool CDashboardDlg::OnGaugeCommand(int id) {
    // Without a gauge set the id is left to the other handlers. Returns true whenever the id was
    // handled here.
    if (!m_gauges) return false;
    auto repaintPanel = [this] {
        m_gauges->InvalidateAll(1);
        m_panel->update();
    };
    switch (id) {
    case kCmdEnableMinMax: {
        // Turning the marks off also resets every gauge's marks.
        const int on = m_gauges->MinMax() ? 0 : 1;
        m_gauges->SetMinMaxEnabled(on);
        if (!on) ResetMinMax(false);
        repaintPanel();
        return true;
    }
    case kCmdResetMinMax: ResetMinMax(false); return true;
    // The toolbar button resets only the selected gauges when any are selected, otherwise all of
    // them.
    case kBtnResetMinMax: ResetMinMax(SelectedGaugeCount() > 0); return true;
    case kCmdDeleteGauge:
        m_gauges->DeleteSelected();
        RebuildGauges();
        return true;
    case kCmdAddGauge:
        // At kMaxGaugeWindowCount windows, adding is silently ignored.
        if (m_gauges->WindowCount() < kMaxGaugeWindowCount) RunGaugeSetup(false);
        return true;
    case kCmdEditGauge: RunGaugeSetup(true); return true;
    default: break;
    }
    // Nudging needs only a panel repaint; arranging also invalidates every gauge.
    if (NudgeGauges(*m_gauges, id)) {
        m_panel->update();
        return true;
    }
    if (ArrangeGauges(*m_gauges, id)) {
        repaintPanel();
        return true;
    }
    // An unknown index is taken as handled with no change, and an empty block keeps the current
    // gauges.
    if (id >= kCmdSelectGaugeSetFirst && id < kCmdSelectGaugeSetFirst + kMaxGaugeSetItems && m_link) {
        const std::string* name = m_menus->GaugeSetName(id - kCmdSelectGaugeSetFirst);
        if (!name) return true;
        auto block = m_link->TemplateGaugeBlock(*name);
        if (block && !block->empty()) {
            m_gauges->DestroyGaugeWindows();
            LayoutPanel();
            m_gauges->LoadDefinitions(block->data(), block->size());
            CreateGauges();
        }
        return true;
    }
    return false;
}

void CDashboardDlg::RunGaugeSetup(bool edit) {
    CGaugeSetupDlg dlg(m_gauges->Document(), m_gauges, edit, this);
    // In add mode with no unassigned channel left, a message is shown instead of the dialog.
    // runGaugeSetup can replace exec; the gauges are rebuilt only when the dialog is accepted.
    if (!edit && dlg.Model().NothingToOffer()) {
        tq::ShowMessage(kStrAllChannelsAssigned);
        return;
    }
    const int result = runGaugeSetup ? runGaugeSetup(dlg) : dlg.exec();
    if (result != QDialog::Accepted) return;
    RebuildGauges();
}

void CDashboardDlg::RestartBlinkCounter() {
    for (int i = 0; i < m_gauges->WindowCount(); ++i)
        if (GaugeWindowModel* w = m_gauges->Window(i)) w->RestartBlink();
}

// Each window is flagged for a min/max reset and repainted; selectedOnly skips unselected windows.
void CDashboardDlg::ResetMinMax(bool selectedOnly) {
    for (int i = 0; i < m_gauges->WindowCount(); ++i) {
        GaugeWindowModel* w = m_gauges->Window(i);
        if (!w || (selectedOnly && !w->m_selected)) continue;
        w->m_resetMinMax = 1;
        w->Repaint();
    }
}

bool CDashboardDlg::OnSkinCommand(int id) {
    SkinRecord& skin = CurrentSkin().skin;
    // The old ring style is captured so redrawFaces can tell whether the windows must be rebuilt.
    const int32_t ringBefore = skin.ringStyle;
    auto redrawFaces = [this, &skin, ringBefore] {
        RebuildSkinPens();
        // A gauge window's outline is cut for the ring it was built with.
        if (skin.ringStyle != ringBefore && m_gauges && m_gauges->WindowCount() > 0) RebuildGauges();
        if (m_gauges)
            for (int i = 0; i < m_gauges->WindowCount(); ++i)
                if (GaugeWindowModel* w = m_gauges->Window(i)) {
                    w->m_faceDirty = 1;
                    w->Repaint();
                }
        m_panel->update();
        RefreshPlaybackWindows();
    };
    if ((id >= kCmdRingNone && id <= kCmdRingNone + 4) || id == kCmdRingAngledBackground ||
        id == kCmdRingRoundedBackground) {
        // kCmdRingNone to kCmdRingNone + 4 give styles 0 to 4. The angled background gives 5, and
        // the rounded one gives 5 plus its id's distance from the angled one.
        skin.ringStyle = id <= kCmdRingNone + 4 ? id - kCmdRingNone : 5 + (id - kCmdRingAngledBackground);
        redrawFaces();
        return true;
    }
    // Maps each colour command to the skin field it edits, through a pointer to member.
    static const std::map<int, uint32_t SkinRecord::*> colours = {
        {kCmdBackgroundColor, &SkinRecord::background}, {kCmdFaceColor, &SkinRecord::face},
        {kCmdRingColor, &SkinRecord::ring},             {kCmdScaleColor, &SkinRecord::scale},
        {kCmdInactiveColor, &SkinRecord::inactive},     {kCmdNeedleColor, &SkinRecord::needle},
        {kCmdDigitColor, &SkinRecord::digit},           {kCmdRedlineColor, &SkinRecord::redline},
        {kCmdMinMarkColor, &SkinRecord::minMark},       {kCmdMaxMarkColor, &SkinRecord::maxMark}};
    if (auto it = colours.find(id); it != colours.end()) {
        uint32_t& colour = skin.*(it->second);
        const QColor picked =
            runColourPick ? runColourPick(ToQColor(colour), id)
                          : QColorDialog::getColor(ToQColor(colour), this, QString::fromStdString(MenuItemText(id)));
        // A cancelled pick counts as handled and changes nothing.
        if (!picked.isValid()) return true;
        const uint32_t value = Rgb(picked.red(), picked.green(), picked.blue());
        // The solid background always replaces a picture, even in the same colour.
        if (value == colour && id != kCmdBackgroundColor) return true;
        colour = value;
        // A new background colour drops the background pattern.
        if (id == kCmdBackgroundColor) ReleaseBackgroundPattern();
        redrawFaces();
        return true;
    }
    switch (id) {
    case kCmdDigitSevenSegment:
    case kCmdDigitText: skin.digitStyle = id == kCmdDigitText ? 1 : 0; break;
    // Bold and italic are bits 0 and 1, each toggled by XOR.
    case kCmdDigitBold: skin.digitFontFlags ^= 1u; break;
    case kCmdDigitItalic: skin.digitFontFlags ^= 2u; break;
    case kCmdBackgroundTile:
    case kCmdBackgroundStretch: skin.pictureMode = id == kCmdBackgroundStretch ? 1 : 0; break;
    case kCmdLoadSkin:
        // A failed or cancelled load leaves the faces as they are.
        if (!LoadSkinDialog(this)) return true;
        break;
    // Saving changes nothing on screen, so no redraw follows.
    case kCmdSaveSkin: SaveSkinDialog(this); return true;
    case kCmdBackgroundPattern:
        if (!ChooseBackgroundImage(this)) return true;
        break;
    default: return false;
    }
    redrawFaces();
    return true;
}

// ------------------------------------------------------------------ menus

void CDashboardDlg::RebuildChannelMenus() {
    std::vector<std::pair<int, std::string>> configure, computed;
    // Each configure item's id is kCmdConfigureChannelFirst + slot, and each math channel's delete
    // id is kCmdDeleteMathFirst + slot.
    for (const auto& [slot, name] : MenuChannels(false)) configure.emplace_back(kCmdConfigureChannelFirst + slot, name);
    for (const auto& [slot, name] : MenuChannels(true)) computed.emplace_back(kCmdDeleteMathFirst + slot, name);
    m_menus->SetConfigureChannels(configure);
    m_menus->SetDeleteMathChannels(computed);
}

bool CDashboardDlg::AddLogsMenuItem(const std::string& text, LogsPlace where, bool realtimeWindowOpen) {
    // When m_logs.Add returns 0, the menu is not rebuilt and false is returned.
    if (m_logs.Add(text, where, realtimeWindowOpen) == 0) return false;
    m_menus->SetLogs(m_logs);
    return true;
}

void CDashboardDlg::RemoveLogsMenuItem(const std::string& text) {
    if (m_logs.Remove(text)) m_menus->SetLogs(m_logs);
}

// Without a recent list nothing happens. A null path, as the File popup and recent-file commands
// pass, only refreshes the list before the menu is rebuilt.
void CDashboardDlg::AddRecentFile(const std::string* path) {
    if (!m_recent) return;
    tq::AddRecentFile(*m_recent, path);
    m_menus->SetRecentFiles(RecentFileItems(*m_recent));
}

void CDashboardDlg::UpdateRecordingUI() {
    // The menu bar is repainted so the new recording state shows at once.
    m_menus->ApplyStates();
    m_menus->MenuBar()->update();
}

} // namespace tq::dash
