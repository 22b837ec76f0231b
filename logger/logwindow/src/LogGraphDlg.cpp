/*
 * Runs the log graph window: one top-level widget per open log, kept in process-wide lists (one
 * realtime window, one device-memory window and a doubly linked chain of file windows) that
 * construction links and destruction unlinks. OnInitDialog builds the toolbar, menu bar, graph
 * area, session tabs and status line, then places the window; LayoutPanes derives the rectangles
 * of bit strip, scale pane, graph pane, value list and splitters from the graph area and creates
 * or deletes the optional panes. Realtime windows drive recording through the shared Acquisition()
 * state: StartRecording opens a session, OnRealTimeData scrolls and stops on errors or a full
 * session, OnStopRecording pads or drops the result. Histograms, charts and X-Y plots hang off the
 * window, follow its change notifications and close with it.
 */
#include "logwindow/panes/PaneHost.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogWindowPanes.h"
#include "logwindow/panes/PaneGeometry.h"
#include "logwindow/panes/PaneWidgets.h"
#include "logwindow/panes/SessionEdits.h"

#include "charts/ChartWindows.h"
#include "settings/LayoutHelpers.h"
#include "settings/Settings.h"
#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "document/ChannelMenus.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "platform/ByteCodec.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "platform/WindowPlacement.h"
#include "toolicons/ToolIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

namespace tq {

namespace {

constexpr int kGraphAreaId = 1296;
constexpr int kScalePaneId = CScalePane::kControlId;
constexpr int kScaleSplitterId = CSplitterBar::kScaleSplitterId;
constexpr int kValueListSplitterId = CSplitterBar::kValueListSplitterId;
constexpr int kValueListId = CChannelValueList::kControlId;
constexpr int kStripSplitterId = CStripSplitterBar::kControlId;
constexpr int kBitStripId = CBitChannelPane::kControlId;
constexpr int kInitialScaleWidth = 60;  // the placeholder's width
constexpr int kStripRow = kBitStripRowPixels;
// Status value, in the low seven bits of the first slot's status, for which OnRealTimeData reports
// a numbered device error instead of the generic stop message.
constexpr int kStatusDeviceError = 6;

// Fills the single placeholder of string-table entry id with arg.
std::string Format1(int id, const std::string& arg) { return FillText(LoadString(id), {arg}); }

// Where the realtime and device-memory windows keep their placement; the
// file windows keep theirs in the log.
const char* PlacementSetting(LogWindowList list) {
    // File windows get null, which RestorePlacement takes as "use the log's window info" and
    // closeEvent as "write no setting".
    switch (list) {
    case LogWindowList::Realtime: return "rtdlgPos";
    case LogWindowList::DeviceMemory: return "vq1logPos";
    case LogWindowList::File: break;
    }
    return nullptr;
}

// Tab label: the session's own name, or "Session N" with a one-based number, so index 2 gives
// Session 3.
std::string SessionLabel(const SessionRecord* s, int index) {
    if (s && !s->name.empty()) return s->name;
    return LoadString(kStrSession) + " " + std::to_string(index + 1);
}

} // namespace

// Resolves the path as far as it exists; on any filesystem error the input comes back unchanged,
// so RaiseIfOpen still compares the raw texts.
std::string CanonicalPath(const std::string& p) {
    std::error_code ec;
    const std::filesystem::path c = std::filesystem::weakly_canonical(std::filesystem::path(p), ec);
    return ec ? p : c.string();
}

// Function-local static, created on first use and shared by every window.
LogWindowLists& LogWindows() {
    static LogWindowLists lists;
    return lists;
}

// Every hook in it is tested for null before each call in this file, so a missing hook just skips
// that step.
LogWindowEnvironment& LogWindowEnv() {
    static LogWindowEnvironment env;
    return env;
}

// Empty when no folder is remembered.
std::string CurrentLogFolder() {
    const RememberedFolder* folder = LogWindowEnv().logFolder;
    return folder ? folder->Folder() : std::string();
}

// ---------------------------------------------------------------- construction

CLogGraphDlg::CLogGraphDlg(CLogDocument* doc, LogWindowList list, const char* fileName, QWidget* owner)
    : QWidget(nullptr, Qt::Window), m_document(doc), m_owner(owner), m_list(list) {
    LogWindowLists& lists = LogWindows();
    m_mode = list;
    // Realtime and device-memory windows work on their own clone of the gauge set, which GaugeMap
    // prefers to the document's.
    if (list != LogWindowList::File && doc->gaugeSet) m_gaugeCopy = doc->gaugeSet->Clone();

    // A file whose channels are the live ones can record: it becomes the realtime window.
    CLogDocument* live = LogWindowEnv().liveDocument;
    // The switch happens only when no file or realtime window exists yet, the chain is online and
    // a live document other than this one exists; then every slot must be empty in both or hold
    // channels that Differs finds equal.
    if (m_mode == LogWindowList::File && !lists.fileHead && !lists.realtime && Acquisition().chainOnline.load() && live && live != doc) {
        bool same = true;
        for (int i = 0; i < kAllChannelSlots && same; ++i) {
            const CChannel* a = doc->SlotAt(i);
            const CChannel* b = live->SlotAt(i);
            same = (!a && !b) || (a && b && !a->Differs(*b));
        }
        if (same) {
            m_mode = LogWindowList::Realtime;
            m_list = LogWindowList::Realtime;
        }
    }

    // Name and path are cleared for every window; a file window gets them back from fileName
    // below.
    doc->fileName.clear();
    doc->filePath.clear();
    doc->GetDisplayOrder();
    // The first channel in display order becomes the active one.
    m_activeChannel = doc->displayOrder[0].slot;

    // A log without sessions gets one empty session, which becomes the shown one.
    if (!doc->sessions) doc->sessions = CreateSession(nullptr, doc->AnalogSlots());
    m_currentSession = doc->sessions;
    // Sample total at opening: QueryClose compares the current total against it to see whether
    // samples were added since.
    m_savedSampleTotal = GetTotalSampleCount(doc->sessions);
    m_selectionEdges = GetSelectionEdges(m_currentSession);

    if (m_mode == LogWindowList::Realtime && !fileName) {
        // With no file name the shown session is the one recording appends to.
        m_recordingSession = m_currentSession;
        doc->shortName = LoadString(kStrRealTimeLog);
    } else if (m_mode == LogWindowList::DeviceMemory) {
        doc->shortName = LoadString(kStrDeviceMemoryLog);
        m_savedSampleTotal = 0;  // any data counts as unsaved
    } else if (fileName) {
        doc->SetFilePath(fileName);
        // Only a log of origin 3 with valid window info restores its view. The reader skips the
        // first 48 bytes and reads the session index and the visibility mask that StoreWindowInfo
        // writes after the placement and the constant 1.
        if (doc->origin == 3 && doc->WindowInfoValid(0)) {
            ByteReader r(doc->windowInfo[0].data(), doc->windowInfo[0].size());
            r.skip(48);
            const int32_t sessionIndex = r.i32le();
            const uint32_t mask = r.u32le();
            // Bit i of the mask sets the visibility of analog slot i: mask 0x5 shows slots 0 and 2
            // and hides the other existing ones.
            for (int i = 0; i < 32; ++i)
                if (CChannel* c = doc->Analog(i)) c->visible = (mask >> i) & 1u;
            // An index with no session leaves the first session shown.
            if (SessionRecord* s = GetSessionAt(sessionIndex, doc->sessions)) {
                m_currentSession = s;
                m_savedSampleTotal = GetTotalSampleCount(doc->sessions);
                m_selectionEdges = GetSelectionEdges(s);
            }
        }
    }
    Link();
    setMinimumSize(kMinWidth, kMinHeight);
    setWindowTitle(QStringLiteral("Log Graph"));
}

// Children close and the window leaves the lists first. A realtime window frees its sessions but
// deletes the document only when it is not the live one; every other window deletes its document.
CLogGraphDlg::~CLogGraphDlg() {
    DestroyChildWindows();
    Unlink();
    CLogDocument* live = LogWindowEnv().liveDocument;
    if (m_mode == LogWindowList::Realtime) {
        FreeSessionList(m_document->sessions);
        m_document->sessions = nullptr;
        if (m_document != live) delete m_document;
    } else {
        delete m_document;
    }
}

IGaugeSet* CLogGraphDlg::GaugeMap() const { return m_gaugeCopy ? m_gaugeCopy.get() : m_document->gaugeSet.get(); }

// The realtime and device-memory entries hold one window each, and a later window overwrites the
// pointer; file windows go to the tail of the chain, so the chain keeps opening order.
void CLogGraphDlg::Link() {
    LogWindowLists& lists = LogWindows();
    if (m_list == LogWindowList::Realtime) {
        lists.realtime = this;
    } else if (m_list == LogWindowList::DeviceMemory) {
        lists.deviceMemory = this;
    } else {
        CLogGraphDlg* last = lists.fileHead;
        while (last && last->m_next) last = last->m_next;
        if (last) {
            last->m_next = this;
            m_previous = last;
        } else {
            lists.fileHead = this;
        }
    }
}

// Clears both neighbours and any list entry that points here, so a second call
// (DestroyChildWindows, then the destructor) changes nothing.
void CLogGraphDlg::Unlink() {
    LogWindowLists& lists = LogWindows();
    if (lists.realtime == this) lists.realtime = nullptr;
    if (lists.deviceMemory == this) lists.deviceMemory = nullptr;
    if (m_previous) m_previous->m_next = m_next;
    if (m_next) m_next->m_previous = m_previous;
    if (lists.fileHead == this) lists.fileHead = m_next;
    m_next = m_previous = nullptr;
}

// ---------------------------------------------------------------- initialisation

void CLogGraphDlg::BuildToolbar() {
    // The bar's height is fixed at 32 pixels.
    m_toolbar = new QToolBar(this);
    m_toolbar->setFixedHeight(32);
    m_toolGroup = new QActionGroup(this);
    m_toolGroup->setExclusive(true);
    // Entries with tool set join the exclusive group, so checking one tool unchecks the others;
    // entries with null text become separators.
    struct Entry {
        int id;
        const char* text;
        bool tool;
        bool check;
        ToolIcon icon;
    };
    const Entry entries[] = {
        {kCmdHand, "Hand", true, true, ToolIcon::Hand},
        {kCmdOverlay, "Overlay", true, true, ToolIcon::ScrollOverlay},
        {kCmdSelect, "Select", true, true, ToolIcon::Select},
        {kCmdZoomIn, "Zoom in", true, true, ToolIcon::ZoomIn},
        {kCmdZoomOut, "Zoom out", true, true, ToolIcon::ZoomOut},
        {kCmdMeasure, "Measure", true, true, ToolIcon::Measure},
        {kCmdAddNote, "Note", true, true, ToolIcon::AddNote},
        {kCmdShowHide, "Channels", false, false, ToolIcon::ShowHide},
        {0, nullptr, false, false, ToolIcon::Count},
        {kCmdRecord, "Record", false, true, ToolIcon::Record},
        {kCmdStop, "Stop", false, true, ToolIcon::Stop},
        {0, nullptr, false, false, ToolIcon::Count},
        {kCmdPlayback, "Playback", false, false, ToolIcon::Playback},
        {kCmdSearch, "Search", false, false, ToolIcon::Search},
        {kCmdNewXYPlot, "X-Y", false, false, ToolIcon::NewXYPlot},
        {kCmdOpenChart, "Chart", false, false, ToolIcon::OpenChart},
    };
    // Pictures keep the whole bar visible at the window's default width.
    UseIconButtons(m_toolbar);
    for (const Entry& e : entries) {
        if (!e.text) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* a = m_toolbar->addAction(QString::fromLatin1(e.text));
        a->setCheckable(e.check);
        SetToolIcon(a, e.icon, ToolTipFor(e.id));
        if (e.tool) m_toolGroup->addAction(a);
        const int id = e.id;
        // Each action carries its command id into OnCommand.
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_actions.emplace_back(id, a);
    }
}

// Linear search over the toolbar table; an id not in it gives null, while OnInitDialog
// dereferences ids from the table directly.
QAction* CLogGraphDlg::Action(int id) const {
    for (const auto& a : m_actions)
        if (a.first == id) return a.second;
    return nullptr;
}

// Must run before anything uses the panes: RestorePlacement calls LayoutPanes, which creates
// m_graphPane, and the end of this method already dereferences it.
void CLogGraphDlg::OnInitDialog() {
    BuildToolbar();
    BuildMenuBar();
    m_graphArea = new QWidget(this);
    m_graphArea->setObjectName(QStringLiteral("graphArea"));
    m_graphArea->installEventFilter(this);
    m_status = new QLabel(this);
    m_timeCaption = new QLabel(QStringLiteral(" min : sec"), this);
    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(false);
    m_tabs->installEventFilter(this);
    // Choosing a tab selects its session; RebuildSessionTabs blocks these signals while it refills
    // the bar, so a refill never switches sessions.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0) SelectSession(i);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_graphArea, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(m_tabs, 1);
    row->addWidget(m_timeCaption);
    layout->addLayout(row);
    layout->addWidget(m_status);

    // Overlay always starts disabled.
    Action(kCmdOverlay)->setEnabled(false);
    if (m_mode != LogWindowList::Realtime) {
        Action(kCmdRecord)->setEnabled(false);
        Action(kCmdStop)->setEnabled(false);
    } else if (Acquisition().recording.load()) {
        Action(kCmdRecord)->setChecked(true);
        Action(kCmdStop)->setChecked(false);
        Action(kCmdPlayback)->setEnabled(false);
    }
    RebuildSessionTabs();
    const bool samples = m_currentSession && m_currentSession->count > 0;
    const int nonBit = m_document->CountChannels(true);
    Action(kCmdOpenChart)->setEnabled(samples && nonBit > 2);
    // A chart needs more than two non-bit channels and an X-Y plot at least two, both only with
    // samples; X-Y also stays off while recording into the shown session.
    Action(kCmdNewXYPlot)->setEnabled(samples && nonBit >= 2 && !RecordingIntoShownSession());

    resize(640, 480);
    layout->activate();  // the graph area takes its size before the panes are placed
    RestorePlacement();
    UpdateTitle();
    m_selectionWalkPos = 0;
    // The second argument is 0 only when the shown session is the one being recorded.
    m_graphPane->AttachSession(m_currentSession, m_currentSession != m_recordingSession ? 1 : 0);
    ShowSessionLength();
    RebuildMenus();
}

void CLogGraphDlg::RestorePlacement() {
    // Cascade: the first free corner 10 right and 20 down of occupied ones.
    int x = 10, y = 20;
    // Repeats until a full pass finds no window at (x,y): windows at (10,20) and (20,40) move the
    // start to (30,60).
    for (bool moved = true; moved;) {
        moved = false;
        auto check = [&](CLogGraphDlg* w) {
            if (w && w != this && w->pos() == QPoint(x, y)) {
                x += 10;
                y += 20;
                moved = true;
            }
        };
        check(LogWindows().realtime);
        check(LogWindows().deviceMemory);
        for (CLogGraphDlg* w = LogWindows().fileHead; w; w = w->m_next) check(w);
    }
    // A saved minimized state opens as normal and a zero size keeps the current size; returns
    // false when the bytes do not decode.
    auto apply = [this](const uint8_t* bytes, size_t size) {
        WindowPlacement p;
        if (!DecodeWindowPlacement(bytes, size, &p)) return false;
        if (p.showCmd == ShowCmd::Minimized) p.showCmd = ShowCmd::Normal;
        const WindowGeometry g = ToGeometry(p);
        if (g.width > 0 && g.height > 0) setGeometry(g.x, g.y, g.width, g.height);
        if (g.maximized) setWindowState(windowState() | Qt::WindowMaximized);
        return true;
    };
    // Realtime and device-memory windows read their setting, and when it is missing they stay
    // where they are. A file window uses its log's window info and falls back to the cascade
    // position only when that is invalid or does not decode.
    if (const char* setting = PlacementSetting(m_mode)) {
        if (auto bytes = ReadSettingBytes(setting, kWindowPlacementSize)) apply(bytes->data(), bytes->size());
    } else if (!(m_document->WindowInfoValid(0) && apply(m_document->windowInfo[0].data(), kWindowPlacementSize))) {
        move(x, y);
    }
    LayoutPanes();
}

// ---------------------------------------------------------------- layout

QWidget* CLogGraphDlg::PanePlaceholder(int id) {
    // The pane helper is created on first use and then creates each pane by id inside the graph
    // area.
    if (!m_panes) m_panes = std::make_unique<CLogWindowPanes>(*this);
    return m_panes->Create(id, m_graphArea);
}

void CLogGraphDlg::SetValueListCursor(int sample) {
    if (m_panes && m_panes->ValueList()) m_panes->ValueList()->SetGraphCursor(sample);
}

// An id not laid out yet gives an empty rectangle.
QRect CLogGraphDlg::PanePlace(int id) const {
    for (const auto& p : m_places)
        if (p.first == id) return p.second;
    return QRect();
}

// Lays the graph area out left to right as scale pane, 2-pixel splitter, graph pane, 2-pixel
// splitter and value list. The bit strip and its 2-pixel splitter sit above the scale and graph
// panes only, while the value list runs the full height. Rectangles use inclusive corners, and the
// bottom row rb is left out of every pane.
void CLogGraphDlg::LayoutPanes() {
    if (!m_graphArea) return;
    const QRect area = m_graphArea->rect();
    const int rl = area.left(), rt = area.top(), rr = area.left() + area.width();
    const int rb = area.top() + area.height() - 1;
    int S = m_scaleWidth ? m_scaleWidth : kInitialScaleWidth;
    const int visibleBits = m_document->CountBitChannels(true);
    int H = m_stripHeight;
    // Strip height: the stored one, else the existing strip's height, else one row when any bit
    // channel is visible, else none.
    if (H == 0) H = m_bitStrip ? m_bitStrip->height() : (visibleBits > 0 ? kStripRow : 0);
    m_clientWidth = rr - rl;
    // Keeps at least 55 pixels between scale and value list: with client 400, scale 60 and list
    // 300, only 40 would remain, so the list shrinks to max(kMinValueListWidth, 285).
    if (m_valueList && m_clientWidth - S - m_valueListWidth < 55)
        m_valueListWidth = std::max(kMinValueListWidth, m_clientWidth - S - 55);
    int top = rt;
    if (H > 0) {
        // The strip leaves at least 115 pixels below it, is never less than one row and never more
        // than one row per visible bit channel: with 3 visible bits it is at most 3 rows.
        if (rb - H - rt - 2 < 115) H = rb - rt - 115;
        H = std::max(H, kStripRow);
        H = std::min(H, kStripRow * std::max(1, visibleBits));
        top = rt + H + 2;
    }
    if (CScalePane* scale = m_panes ? m_panes->ScalePane() : nullptr) {
        // As wide as the scales it shows need: blank space helps nobody.
        S = std::max(std::min(S, scale->CountVisibleScales()), scale->ScaleWidth());
    } else {
        S = std::max(S, 26);
    }
    // When less than 50 pixels would remain for the graph, the scale gives way: S becomes client -
    // list - 52.
    if (m_clientWidth - S - m_valueListWidth < 50) S = m_clientWidth - m_valueListWidth - 52;
    m_scaleWidth = S;
    const int L = m_valueListWidth;

    m_places = {
        {kBitStripId, QRect(QPoint(rl, rt), QPoint(rr - L - 1, rt + H - 1))},
        {kStripSplitterId, QRect(QPoint(rl, rt + H), QPoint(rr - L - 1, rt + H + 1))},
        {kScalePaneId, QRect(QPoint(rl, top), QPoint(rl + S - 1, rb - 1))},
        {kScaleSplitterId, QRect(QPoint(rl + S, top), QPoint(rl + S + 1, rb - 1))},
        {CLogGraphPane::kControlId, QRect(QPoint(rl + S + 2, top), QPoint(rr - L - 1, rb - 1))},
        {kValueListSplitterId, QRect(QPoint(rr - L, rt), QPoint(rr - L + 1, rb - 1))},
        {kValueListId, QRect(QPoint(rr - L + 2, rt), QPoint(rr - 1, rb - 1))},
    };
    // The first layout creates the graph pane and the scale placeholders; later passes only move
    // them.
    if (!m_graphPane) {
        m_graphPane = new CLogGraphPane(this, m_document, m_graphArea);
        m_graphPane->show();
        m_scalePane = PanePlaceholder(kScalePaneId);
        m_scaleSplitter = PanePlaceholder(kScaleSplitterId);
    }
    m_scalePane->setGeometry(PanePlace(kScalePaneId));
    m_scaleSplitter->setGeometry(PanePlace(kScaleSplitterId));
    m_graphPane->setGeometry(PanePlace(CLogGraphPane::kControlId));
    m_graphPane->Relayout();
    m_graphPane->update();
    // With no strip height the strip and its splitter are deleted, so a bit channel made visible
    // later creates them anew.
    if (H > 0) {
        if (!m_bitStrip) {
            m_bitStrip = PanePlaceholder(kBitStripId);
            m_stripSplitter = PanePlaceholder(kStripSplitterId);
        }
        m_bitStrip->setGeometry(PanePlace(kBitStripId));
        m_stripSplitter->setGeometry(PanePlace(kStripSplitterId));
    } else {
        delete m_bitStrip;
        delete m_stripSplitter;
        m_bitStrip = m_stripSplitter = nullptr;
    }
    // Showing or hiding the list changes its width, so the layout runs again and this pass stops;
    // the second pass finds the list as wanted, which ends the recursion.
    if (m_valueListShown && !m_valueList) {
        if (m_valueListWidth == 0) m_valueListWidth = 50;
        m_valueListSplitter = PanePlaceholder(kValueListSplitterId);
        m_valueList = PanePlaceholder(kValueListId);
        LayoutPanes();
        return;
    }
    if (!m_valueListShown && m_valueList) {
        delete m_valueList;
        delete m_valueListSplitter;
        m_valueList = m_valueListSplitter = nullptr;
        m_valueListWidth = 0;
        LayoutPanes();
        return;
    }
    if (m_valueList) {
        m_valueListSplitter->setGeometry(PanePlace(kValueListSplitterId));
        m_valueList->setGeometry(PanePlace(kValueListId));
    }
}

// Samples that fit across the plot, its width over pixels per sample: 600 pixels at zoom 2 show
// 300.
int CLogGraphDlg::VisibleSamples() const {
    const CLogGraphModel& m = m_graphPane->Model();
    return int(m.plotRect.Width() / m.timeZoom);
}

// Sixteen pixels in samples, kept free at the right when following new data: zoom 2 gives 8.
int CLogGraphDlg::Margin() const { return int(16.0f / m_graphPane->Model().timeZoom); }

void CLogGraphDlg::resizeEvent(QResizeEvent*) {
    if (!m_graphPane || isMinimized()) return;
    LayoutPanes();
    // Renders first, so the model's plot rectangle, and with it VisibleSamples, match the new size
    // before the scroll below.
    m_graphPane->Render();  // brings the model's layout to the new size
    CLogGraphModel& m = m_graphPane->Model();
    // While recording into the shown session, not held and not scrolled away, the newest sample is
    // placed a margin from the right edge: first = margin + length - visible.
    if (m_mode == LogWindowList::Realtime && RecordingIntoShownSession() && !Acquisition().displayHold.load() && !m_scrolledAway) {
        const int first = Margin() + m.DisplayedLength() - VisibleSamples();
        m_graphPane->ScrollToIndex(first);
    }
    m_graphPane->FitViewToSession();
    RepaintPanesAndCharts();
}

// ---------------------------------------------------------------- texts

void CLogGraphDlg::UpdateTitle() {
    // The log's name reads as the file system's; the session's is record text.
    const int index = GetSessionIndex(m_currentSession);
    const std::string session = m_currentSession && !m_currentSession->name.empty()
                                    ? m_currentSession->name
                                    : LoadString(kStrSession) + " " + std::to_string(index + 1);
    setWindowTitle(PathToQString(m_document->shortName) + FromCp1252(" - " + session));
}

void CLogGraphDlg::RebuildSessionTabs() {
    if (!m_tabs) return;
    // Blocked, so removing and adding tabs fires no currentChanged and selects no session.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    int i = 0;
    for (SessionRecord* s = m_document->sessions; s; s = s->next, ++i) m_tabs->addTab(FromCp1252(SessionLabel(s, i)));
    m_tabs->setCurrentIndex(GetSessionIndex(m_currentSession));
}

QString CLogGraphDlg::SessionTabToolTip(int index) const {
    // A negative index reads as the first session.
    const SessionRecord* s = GetSessionAt(std::max(0, index), m_document->sessions);
    if (!s) return QString();
    std::string text = LoadString(kStrRecorded);
    // A start time of zero counts as unknown; any other value is shown as local time in the C
    // library's %c format.
    if (s->startTime) {
        char buf[128];
        const std::time_t t = std::time_t(s->startTime);
        std::tm tmv{};
        localtime_r(&t, &tmv);
        std::strftime(buf, sizeof buf, "%c", &tmv);
        text += buf;
    } else {
        text += LoadString(kStrUnknown);
    }
    // CR LF separators, with an empty line setting the comment apart.
    text += "\r\n" + Format1(kStrSessionLength, FormatSampleTime(0, s->count)) + "\r\n\r\n";
    text += s->comment.empty() ? LoadString(kStrNoSessionComment) : s->comment;
    return FromCp1252(text);
}

// Maps command ids to string-table entries; three ids have fixed texts, and any unlisted id gets
// an empty tooltip.
QString CLogGraphDlg::ToolTipFor(int id) const {
    static const std::pair<int, int> kTips[] = {
        {1049, 1174}, {1054, 1172}, {1055, 1026},   {1056, 1028},   {1057, 1027},
        {1060, 1173}, {1061, 32917}, {1267, 1031}, {1268, 1032}, {1303, 36386}, {1362, 37017},
        {1363, 37015}, {1546, 37031}, {32872, 37038}, {36272, 32939}, {37224, 37058},
    };
    // Strings 1170, 1171 and 1175 of the shared table carry the programmer's texts.
    if (id == 1050) return QStringLiteral("Pause recording   Pause/Break key");
    if (id == 1051) return QStringLiteral("Hand Tool   Ctrl+H");
    if (id == 1118) return QStringLiteral("Select active trace");
    for (const auto& t : kTips)
        if (t.first == id) return FromCp1252(LoadString(t.second));
    return QString();
}

QString CLogGraphDlg::StatusText() const { return m_status ? m_status->text() : QString(); }

void CLogGraphDlg::ShowSessionLength() {
    if (!m_status) return;
    IRealtimeTrigger* trigger = Acquisition().trigger.load();
    // While recording into the shown session with a trigger this window armed that still waits,
    // the status shows the waiting text instead of the length.
    if (RecordingIntoShownSession() && trigger && m_ownTrigger && trigger->Waiting()) {
        m_status->setText(FromCp1252(LoadString(kStrWaitingForTrigger)));
        return;
    }
    const int n = m_currentSession ? m_currentSession->count : 0;
    m_status->setText(FromCp1252(Format1(kStrSessionLength, FormatSampleTime(0, n))));
}

void CLogGraphDlg::ShowPlayPosition(int sample) {
    if (m_status) m_status->setText(FromCp1252(Format1(kStrPlayPosition, FormatSampleTime(0, sample))));
}

bool CLogGraphDlg::eventFilter(QObject* o, QEvent* e) {
    // A graph-area resize lays the panes out again and still passes the event on.
    if (o == m_graphArea && e->type() == QEvent::Resize) {
        LayoutPanes();
    } else if (o == m_tabs && e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        // A point outside every tab gives -1, which is read as the first tab; the event is
        // consumed so the default tooltip does not show.
        const int index = std::max(0, m_tabs->tabAt(help->pos()));
        QToolTip::showText(help->globalPos(), SessionTabToolTip(index), m_tabs);
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------- panes

void CLogGraphDlg::InvalidatePanes(int graph, int scale) {
    // Each nonzero flag repaints its panes; zero leaves them as they are.
    if (scale && m_scalePane) m_scalePane->update();
    if (graph && m_graphPane) {
        m_graphPane->update();
        RepaintStrip();
        // The list shows the graph's session at the cursor: new samples, a
        // session of its own, hover and markers reach it with the graph.
        if (m_valueList) m_valueList->update();
    }
}

void CLogGraphDlg::InvalidateChannelPanes(int graph, int scale, int slot) {
    // A channel whose view changed may join or leave a shared scale.
    if (scale && m_panes && m_panes->ScalePane()) {
        // A negative slot regroups every scale; otherwise only the partners of that slot.
        if (slot < 0) m_panes->ScalePane()->SetRegroup();
        else m_panes->ScalePane()->RegroupIfPartner(slot);
    }
    InvalidatePanes(graph, scale);
}

void CLogGraphDlg::RepaintStrip() {
    if (m_bitStrip) m_bitStrip->update();
}

void CLogGraphDlg::RedrawAll() {
    // After a change to the log: every view of it counts and draws again.
    RepaintPanesAndCharts();
    RefreshHistograms();
    RefreshAllPlots(m_xyPlots);
    // Marks the log modified, so QueryClose asks about saving.
    m_modified = 1;
}

void CLogGraphDlg::RepaintPanesAndCharts() {
    InvalidatePanes(1, 1);
    RefreshAllCharts(m_charts);
}

// Clears only the temporary-mark bit from every sample flag of the shown session and keeps the
// other bits.
void CLogGraphDlg::ClearTemporaryMarks() {
    if (m_currentSession)
        for (int16_t& f : m_currentSession->flags) f = int16_t(uint16_t(f) & ~kSampleTemporaryMark);
    m_temporarySelection = 0;
}

// Takes the selection edges again from the newly shown session before telling playback, charts,
// plots and histograms.
void CLogGraphDlg::OnSessionChanged() {
    m_selectionEdges = GetSelectionEdges(m_currentSession);
    // Playback plays the selected samples only while there are any.
    if (LogWindowEnv().playbackSelectionChanged) LogWindowEnv().playbackSelectionChanged(*this, m_selectionEdges);
    // Charts follow the session and its selection (locked ones keep theirs).
    OnSessionChangedAll(m_charts, m_currentSession);
    RefreshAllPlots(m_xyPlots);
    // A temporary selection belongs to the session that was left, so it is cleared and the graph
    // repainted.
    if (m_temporarySelection) {
        ClearTemporaryMarks();
        InvalidatePanes(1, 0);
    }
    RefreshHistograms();
}

void CLogGraphDlg::OnChannelChanged(int slot) {
    UpdateChannelMenuItems(slot);
    if (m_graphPane) {
        // The model recomputes its scale step and the channel's range before the scale pane
        // regroups from them.
        m_graphPane->Model().ComputeScaleStep(slot);
        m_graphPane->Model().UpdateChannelRange(slot);
    }
    // A new name or range may join or leave a shared scale and changes its label.
    if (m_panes && m_panes->ScalePane()) m_panes->ScalePane()->RegroupAndRefresh();
    InvalidatePanes(1, 1);
    RefreshChannelViews(slot);
    OnChannelChangedAll(m_charts, slot);
    m_modified = 1;
}

// The smoothing dialog shows the new half-width; the setting is stored in the shown session only.
void CLogGraphDlg::OnSmoothingChanged(int slot, int halfWidth) {
    if (CSmoothDlg* dlg = m_panes ? m_panes->SmoothDialog() : nullptr) dlg->ShowWindowTime(halfWidth);
    if (m_currentSession) SetSmoothingWithOverlay(m_currentSession, slot, halfWidth);
    m_modified = 1;
    InvalidatePanes(1, 0);
    RefreshChannelViews(slot);
    RefreshAllCharts(m_charts);
}

// Histograms of this slot point at the shown session again and recount through SetSession.
void CLogGraphDlg::RefreshChannelViews(int slot) {
    for (CHistogramDlg* h : m_histograms)
        if (h->Slot() == slot) h->SetSession(m_currentSession);
    RefreshPlotsShowingChannel(m_xyPlots, slot);
}

void CLogGraphDlg::OnPlaybackClosed() {
    m_playbackActive = 0;
    if (m_graphPane) {
        // -1 removes the play cursor from the graph.
        m_graphPane->Model().playCursorSample = -1;
        m_graphPane->Model().playCursorShown = 0;
    }
    SelectHandTool();
    InvalidatePanes(1, 0);
}

void CLogGraphDlg::OnMathChannelChanged(int slot, int bitChannel) {
    SessionClipboard& clip = TheSessionClipboard();
    // True when the session clipboard holds sessions of this very log; a new analog channel is
    // then marked to be pasted along.
    const bool clipOfThis = clip.session && clip.session->head == m_document->sessions;
    if (!bitChannel) {
        if (CChannel* c = m_document->Analog(slot)) c->visible = 1;
        if (clipOfThis && slot >= 0 && slot < kSessionSlots) clip.pasteSlots[size_t(slot)] = true;
        if (m_graphPane) m_graphPane->ResetChannelView(slot);
        // The new channel may share a scale with others, or leave one.
        if (m_panes && m_panes->ScalePane()) m_panes->ScalePane()->RegroupAndRefresh();
        InvalidatePanes(1, 1);
        // A replaced channel's samples are new: statistics and plots of it count again.
        for (CHistogramDlg* h : m_histograms) h->Refresh();
        RefreshAllPlots(m_xyPlots);
    } else {
        // A bit math channel only changes the strip's rows, which a fresh layout handles.
        LayoutPanes();
    }
    m_modified = 1;
}

bool CLogGraphDlg::RecordingIntoShownSession() const {
    return m_mode == LogWindowList::Realtime && Acquisition().recording.load() && m_recordingSession &&
           m_recordingSession == m_currentSession;
}

// Without an editor hook the existing comment comes back cloned unchanged, null staying null, and
// modified is not touched.
std::unique_ptr<SampleComment> CLogGraphDlg::EditComment(const SampleComment* existing, int* modified) {
    if (LogWindowEnv().editComment) return LogWindowEnv().editComment(existing, modified);
    return existing ? CloneSampleComment(*existing) : nullptr;
}

// ---------------------------------------------------------------- commands and tools

void CLogGraphDlg::SetToolCode(int graph, int scale, int strip) {
    // A negative code leaves that pane's tool as it is; absent panes are skipped.
    if (m_graphPane && graph >= 0) m_graphPane->SetTool(graph);
    if (m_panes && m_panes->ScalePane() && scale >= 0) m_panes->ScalePane()->SetTool(scale);
    if (m_panes && m_panes->BitStrip() && strip >= 0) m_panes->BitStrip()->SetTool(strip);
}

void CLogGraphDlg::SelectHandTool() {
    // The hand tool comes back after recording, playback and session
    // changes: the moments the Templates menu may change its state.
    UpdateTemplatesMenu();
    if (QAction* a = Action(kCmdHand)) a->setChecked(true);
    SetToolCode(0, 0, 0);
}

void CLogGraphDlg::PostCommand(int id) {
    // Queued, so the command runs after the current event finishes, even when issued from inside
    // another command.
    QMetaObject::invokeMethod(this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

void CLogGraphDlg::keyPressEvent(QKeyEvent* e) {
    // Ctrl is passed to the graph pane on press and on release.
    if (e->key() == Qt::Key_Control && m_graphPane) m_graphPane->OnCtrlKey(1);
    // Enter and Esc do not close the window.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
    QWidget::keyPressEvent(e);
}

void CLogGraphDlg::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Control && m_graphPane) m_graphPane->OnCtrlKey(0);
    QWidget::keyReleaseEvent(e);
}

void CLogGraphDlg::SetToolbarForRecording() {
    const bool rec = Acquisition().recording.load() != 0;
    if (QAction* a = Action(kCmdRecord)) a->setChecked(rec);
    if (QAction* a = Action(kCmdStop)) a->setChecked(!rec);
}

// ---------------------------------------------------------------- sessions

void CLogGraphDlg::SelectSession(int index) {
    // An unknown index or the session already shown does nothing.
    SessionRecord* s = GetSessionAt(index, m_document->sessions);
    if (!s || s == m_currentSession) return;
    // The view of the session being left is stored in it before the switch.
    m_graphPane->Model().StoreViewInSession(m_currentSession);
    m_currentSession = s;
    // The Sessions menu lists a session that was added on the way (a new
    // recording, a paste) and checks the current one.
    FillSessionMenu(*m_document, TopMenu(2), kSessionMenuBase, m_currentSession);
    RebuildSessionTabs();
    m_graphPane->AttachSession(s, 1);
    m_selectionWalkPos = 0;
    // The bit strip shows the same session as the graph.
    InvalidatePanes(1, 0);
    ShowSessionLength();
    UpdateTitle();
    OnSessionChanged();
    // Playback is told of the switch last, after selection and charts follow the new session.
    RestartPlayback();
}

void CLogGraphDlg::RestartPlayback() {
    if (LogWindowEnv().playbackSessionChanged) LogWindowEnv().playbackSessionChanged(*this);
}

// Scrolls only as far as needed. A sample left of the view lands a margin from the left edge,
// never before the origin; one past the right margin lands a margin from the right edge: first
// 100, visible 300, margin 8 and sample 500 give first 208.
void CLogGraphDlg::ScrollToSample(int a) {
    CLogGraphModel& m = m_graphPane->Model();
    if (a < m.firstVisible)
        m.firstVisible = std::max(m.Origin(), a - Margin());
    else if (a > m.firstVisible + VisibleSamples() - Margin())
        m.firstVisible = a + Margin() - VisibleSamples();
    m_graphPane->RefreshAfterScroll();
    // Charts are told to show the trace point of this sample.
    PostTracePointAll(m_charts, m_currentSession, a, 1);
}

void CLogGraphDlg::PlaybackStartAt(int sample) {
    if (LogWindowEnv().playbackStartAt) LogWindowEnv().playbackStartAt(*this, sample);
}

void CLogGraphDlg::RefreshCharts() { PostTracePointAll(m_charts, m_currentSession, -1, 0); }

// ---------------------------------------------------------------- recording

void CLogGraphDlg::StartRecording(int triggered) {
    // Refused while recording already runs, the chain is offline or the window is not realtime;
    // the toolbar then shows the real state again.
    AcquisitionState& acq = Acquisition();
    if (acq.recording.load() || !acq.chainOnline.load() || m_mode != LogWindowList::Realtime) {
        SetToolbarForRecording();
        return;
    }
    m_scrolledAway = 0;
    // The smoothing dialog works on the shown session, which is about to
    // become the one the acquisition thread appends to.
    OpenSmoothDialog(-1);
    // A shown session with samples is kept: a new one is appended and shown, with the display held
    // and the recording flag cleared during the switch; if none can be created, recording does not
    // start.
    if (m_currentSession && m_currentSession->count > 0) {
        SessionRecord* s = CreateSession(m_document->sessions, m_document->AnalogSlots());
        if (!s) return;
        acq.displayHold = 1;
        acq.recording = 0;
        SelectSession(GetSessionIndex(s));
    }
    m_recordingSession = m_currentSession;
    // A recording replaces what the histograms counted: they close.
    for (CHistogramDlg* h : std::exchange(m_histograms, {})) delete h;
    m_ownTrigger = false;
    // Remembers whether this window armed the trigger, so that a stop clears only its own.
    if (triggered && LogWindowEnv().armTrigger) m_ownTrigger = LogWindowEnv().armTrigger(*m_document);
    acq.recording = 1;
    acq.displayHold = 0;
    SetToolbarForRecording();
    if (QAction* a = Action(kCmdPlayback)) a->setEnabled(false);
    if (QAction* a = Action(kCmdNewXYPlot)) a->setEnabled(false);
    SelectHandTool();
    if (LogWindowEnv().recordingChanged) LogWindowEnv().recordingChanged();
}

void CLogGraphDlg::OnStopRecording() {
    AcquisitionState& acq = Acquisition();
    if (!acq.recording.load() || m_mode != LogWindowList::Realtime) return;
    acq.disconnectPending = 0;
    // Only a trigger this window armed is removed from the shared state.
    if (m_ownTrigger) acq.trigger = nullptr;
    m_ownTrigger = false;
    acq.recording = 0;
    acq.displayHold = 0;
    SelectHandTool();
    // The session's arrays change below: the acquisition thread must have
    // finished any append it began while the flag was still set.
    if (LogWindowEnv().waitForAppendIdle) LogWindowEnv().waitForAppendIdle();

    if (DropEmptyRecording()) {
        // Nothing recorded: what the window shows is as it was before.
    } else if (SessionRecord* s = m_recordingSession) {
        // Everything recorded becomes displayed, even samples held back by a pause.
        s->displayed = s->count;
        if (s->count <= 0) {
            // The window's only session stays empty and whole, ready for the next recording.
        } else if (s->count < 5) {
            // Short sessions are kept at five samples; the added ones repeat the last one.
            const size_t last = size_t(s->count - 1);
            // With 2 samples, indices 2, 3 and 4 copy index 1 in each raw array and in the bit
            // masks; an array too short for an index is left alone there.
            for (size_t i = last + 1; i < 5; ++i) {
                for (auto& a : s->raw)
                    if (a && i < a->size()) (*a)[i] = (*a)[last];
                if (i < s->bitMasks.size()) s->bitMasks[i] = s->bitMasks[last];
            }
            s->count = s->displayed = 5;
        }
        if (s->count > 0) TrimSessionArrays(s);
        m_graphPane->AttachSession(s, 1);
        AppendSamplesAll(m_charts, s, false);
    }
    if (LogWindowEnv().recordingChanged) LogWindowEnv().recordingChanged();
    InvalidatePanes(1, 0);
    acq.displayHold = 0;
    SetToolbarForRecording();
    if (QAction* a = Action(kCmdPlayback)) a->setEnabled(true);
    const bool samples = m_currentSession && m_currentSession->count > 0;
    const int nonBit = m_document->CountChannels(true);
    if (QAction* a = Action(kCmdOpenChart)) a->setEnabled(samples && nonBit > 2);
    if (QAction* a = Action(kCmdNewXYPlot)) a->setEnabled(samples && nonBit >= 2);
    // Every slot's math channel is recalculated from the finished recording.
    for (int i = 0; i < kAllChannelSlots; ++i) m_document->RecalculateMathChannel(i, 0.0);
    ShowSessionLength();
}

bool CLogGraphDlg::DropEmptyRecording() {
    // A trigger whose start never came (or a re-armed one still waiting)
    // recorded nothing: five invented samples would be saved as data.
    SessionRecord* s = m_recordingSession;
    // Only an empty recording session is dropped, and only while the log has at least two
    // sessions, so the last session stays for the next recording.
    if (!s || s->count > 0 || CountSessions(m_document->sessions) < 2) return false;
    const int index = GetSessionIndex(s);
    // The neighbour shown instead: the previous session, or the next one when the empty session is
    // first.
    SessionRecord* before = index > 0 ? GetSessionAt(index - 1, m_document->sessions) : s->next;
    if (!before) return false;
    // Shown while the session still exists, so that the view leaves it as after any switch.
    if (m_currentSession == s) SelectSession(GetSessionIndex(before));
    m_recordingSession = m_currentSession;
    RemoveSession(s, m_currentSession);
    FillSessionMenu(*m_document, TopMenu(2), kSessionMenuBase, m_currentSession);
    RebuildSessionTabs();
    UpdateTitle();
    return true;
}

// replacement must not be null: its head becomes the document's list head, since the freed session
// may have been the head.
void CLogGraphDlg::RemoveSession(SessionRecord* gone, SessionRecord* replacement) {
    const bool shown = m_currentSession == gone;
    if (shown) m_currentSession = replacement;
    if (m_recordingSession == gone) m_recordingSession = replacement;
    FreeSession(gone);
    m_document->sessions = replacement->head;
    if (shown) m_graphPane->AttachSession(m_currentSession, 1);
    // The plots, histograms and unlocked charts follow the shown session;
    // a locked chart is told on its own, as the lock ignores a mere switch.
    OnSessionChanged();
    SessionRemovedAll(m_charts, gone, replacement);
}

// Flips the display hold and returns to the hand tool.
void CLogGraphDlg::TogglePause() {
    AcquisitionState& acq = Acquisition();
    const int hold = acq.displayHold.load() ? 0 : 1;
    acq.displayHold = hold;
    if (LogWindowEnv().pauseToggled) LogWindowEnv().pauseToggled();
    SelectHandTool();
    // On resuming, the displayed count catches up with the recorded one, so samples that arrived
    // during the hold appear at once.
    if (!hold && m_currentSession && m_currentSession->displayed != m_currentSession->count) {
        m_currentSession->displayed.Publish(m_currentSession->count);
        m_graphPane->UpdateScrollBar();
        InvalidatePanes(1, 0);
    }
}

// Runs for each incoming frame; autoScroll starts true only for the realtime window that shows its
// recording session.
void CLogGraphDlg::OnRealTimeData(const znx::SampleFrame& frame) {
    AcquisitionState& acq = Acquisition();
    bool autoScroll = m_mode == LogWindowList::Realtime && m_currentSession == m_recordingSession;
    if (acq.recording.load() && autoScroll) {
        if (!acq.chainOnline.load()) {
            OnStopRecording();
            autoScroll = false;
        }
        // The low seven bits of the first slot's status; with a nonzero reserved field, status 2
        // or more stops the recording.
        const int status = frame.slots[0].status & 0x7F;
        if (frame.reserved != 0 && status >= 2 && autoScroll) {
            OnStopRecording();
            if (status == kStatusDeviceError) {
                const int n = frame.slots[0].value;
                // Device error numbers 1 to 10 pick string 32900+n; any other number picks string
                // 32910.
                const int textId = (n >= 1 && n <= 10) ? 32900 + n : 32910;
                char text[256];
                std::snprintf(text, sizeof text, LoadString(kStrRecordingStoppedError).c_str(), n, LoadString(textId).c_str());
                ShowMessage(text);
            } else {
                ShowMessage(kStrRecordingStoppedStatus);
            }
            autoScroll = false;
        }
    }
    if (acq.displayHold.load()) autoScroll = false;
    CLogGraphModel& m = m_graphPane->Model();
    if (!m_scrolledAway && autoScroll && m_currentSession) {
        const int visible = VisibleSamples();
        const int margin = Margin();
        const int displayed = m.DisplayedLength();
        // The last sample that may be seen without scrolling. When data passes it, the view jumps
        // so the newest sample sits a margin from the right, never before sampleOrigin: visible
        // 300, margin 8 and displayed 500 give first 208.
        const int last = m.firstVisible + visible - margin;
        if (last < displayed) {
            m.firstVisible = std::max(m_currentSession->sampleOrigin, displayed + margin - visible);
            m_graphPane->update();
            RepaintStrip();
        }
    }
    // Charts receive the new samples only while the recording session is the one shown.
    if (acq.recording.load() && m_recordingSession && m_currentSession == m_recordingSession)
        AppendSamplesAll(m_charts, m_recordingSession, true);
    if (!acq.chainOnline.load() && acq.recording.load() && m_mode == LogWindowList::Realtime) {
        OnStopRecording();
    } else if (autoScroll) {
        // The strip follows the new samples as the traces do.
        InvalidatePanes(1, 0);
        m_graphPane->UpdateScrollBar();
        ShowSessionLength();
        // A session that reaches kFullSession stops recording, with a message.
        if (acq.recording.load() && m_currentSession && m_currentSession->count >= kFullSession) {
            OnStopRecording();
            ShowMessage(kStrMaximumSessionSize, MsgButtons::Ok, MsgIcon::Stop);
        }
    }
}

void CLogGraphDlg::OnSessionBreak(int reconnected) {
    SessionRecord* s = m_recordingSession;
    // What was recorded counts, not the padding the stop adds; a session
    // that recorded nothing is gone after the stop.
    const bool note = reconnected && s && s->count > 4;
    OnStopRecording();
    // The note goes on the last recorded sample when the comments array reaches it; recording then
    // restarts, untriggered, in a new session.
    if (note && size_t(s->count - 1) < s->comments.size())
        s->comments[size_t(s->count - 1)] = SampleComment::Make(1, LoadString(kStrSessionDisconnected));
    StartRecording(0);
}

// ---------------------------------------------------------------- closing

int CLogGraphDlg::RaiseIfOpen(const std::string& name, int which, int raise) {
    // which 0 compares canonical file paths, any other value short names; only file windows are
    // searched, and the first match returns 1, shown and raised when raise is set.
    const std::string wanted = which == 0 ? CanonicalPath(name) : name;
    for (CLogGraphDlg* w = LogWindows().fileHead; w; w = w->m_next) {
        const CLogDocument* d = w->m_document;
        const bool match = which == 0 ? (!d->filePath.empty() && CanonicalPath(d->filePath) == wanted)
                                      : (!d->shortName.empty() && d->shortName == wanted);
        if (!match) continue;
        if (raise) {
            w->showNormal();
            w->raise();
            w->activateWindow();
        }
        return 1;
    }
    return 0;
}

void CLogGraphDlg::MarkSaved() {
    // The current total becomes the saved one, so QueryClose closes without asking until new
    // samples or changes come.
    m_savedSampleTotal = GetTotalSampleCount(m_document->sessions);
    m_modified = 0;
}

void CLogGraphDlg::NoteLastLayoutStored(uint32_t kind, const std::string& store, const std::vector<uint8_t>& stored) {
    // A layout kept in the log's own file is no longer the one to take along.
    if (!store.empty() && store == LogWindowEnv().genericTemplateStore) m_genericLayouts[kind] = stored;
    else m_genericLayouts.erase(kind);
}

// Returns 1 to let the window close and 0 to keep it. No samples, or an unchanged total with no
// modification, closes without asking. An unattended save hook saves without asking, and the
// window closes even if that save fails.
int CLogGraphDlg::QueryClose() {
    if (m_mode == LogWindowList::Realtime && Acquisition().recording.load()) OnStopRecording();
    if (m_mode == LogWindowList::File && m_document->origin == 3 && LogWindowEnv().updateFileWindowInfo)
        LogWindowEnv().updateFileWindowInfo(*this);
    const int64_t total = GetTotalSampleCount(m_document->sessions);
    if (total == 0) return 1;
    if (total == m_savedSampleTotal && !m_modified) return 1;
    if (LogWindowEnv().saveUnattended) {
        if (LogWindowEnv().saveUnattended(*this)) MarkSaved();
        return 1;
    }
    showNormal();
    raise();
    // The question depends on whether the log has a file path yet.
    const int question = m_document->filePath.empty() ? 1155 : 1154;
    const MsgResult r = ShowMessage(question, MsgButtons::YesNoCancel, MsgIcon::Question);
    // No closes without saving; only Cancel or a failed save keep the window open.
    if (r == MsgResult::Cancel) return 0;
    if (r == MsgResult::Yes) {
        // A save that failed keeps the window, and the log in it, open.
        const bool saved = LogWindowEnv().save && LogWindowEnv().save(*this);
        if (!saved) return 0;
        MarkSaved();
    }
    return 1;
}

std::array<uint8_t, kWindowPlacementSize> CLogGraphDlg::EncodePlacement() const {
    WindowGeometry g;
    g.x = geometry().x();
    g.y = geometry().y();
    g.width = geometry().width();
    g.height = geometry().height();
    g.minimized = isMinimized();
    g.maximized = isMaximized();
    return EncodeWindowPlacement(FromGeometry(g));
}

// Writes the placement, the constant 1, the shown session's index and a mask of visible analog
// slots 0 to 31, little-endian, into the log's first window-info record, cut to the record's size;
// the constructor reads index and mask back.
void CLogGraphDlg::StoreWindowInfo() {
    const auto placement = EncodePlacement();
    uint32_t mask = 0;
    for (int i = 0; i < 32; ++i)
        if (const CChannel* c = m_document->Analog(i); c && c->visible) mask |= 1u << i;
    ByteWriter w;
    w.bytes(placement.data(), placement.size());
    w.u32le(1);
    w.i32le(GetSessionIndex(m_currentSession));
    w.u32le(mask);
    auto& rec = m_document->windowInfo[0];
    std::copy(w.buffer().begin(), w.buffer().begin() + std::min(w.buffer().size(), rec.size()), rec.begin());
}

void CLogGraphDlg::DestroyChildWindows() {
    // The histograms and charts (and later the plots and playback) close with
    // the window; the panes go with the widget tree.
    for (CHistogramDlg* h : std::exchange(m_histograms, {})) delete h;
    // A closing chart leaves the list (and stores its state when it is the newest).
    while (CChartWindow* c = m_charts) {
        if (auto* w = dynamic_cast<QWidget*>(c)) w->close();
        if (m_charts == c) m_charts = c->next;  // it did not unlink itself
    }
    while (CXYPlotWindow* p = m_xyPlots) {
        // Same for plots: a plot that did not leave the list on its close request is stepped past.
        p->RequestClose();
        if (m_xyPlots == p) m_xyPlots = p->next;
    }
    Unlink();
}

// Window info is stored before QueryClose, which may save or update the log. m_closing stays set
// while the close is under way and is cleared when the close is cancelled.
void CLogGraphDlg::closeEvent(QCloseEvent* e) {
    StoreWindowInfo();
    m_closing = 1;
    if (!QueryClose()) {
        m_closing = 0;
        e->ignore();
        return;
    }
    DestroyChildWindows();
    // The realtime and device-memory windows open where they were last closed.
    if (const char* setting = PlacementSetting(m_mode)) {
        const auto placement = EncodePlacement();
        // Only realtime and device-memory windows write a setting; a file window's placement lives
        // in its log.
        WriteSetting(placement.data(), uint32_t(placement.size()), setting);
    }
    e->accept();
    // The hook is told last, after the children are closed and the event is accepted.
    if (LogWindowEnv().windowClosed) LogWindowEnv().windowClosed(this);
}

} // namespace tq
