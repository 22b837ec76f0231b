// The log window's menu bar, its enabling rules at work, the accelerators
// and the commands themselves.
#include "logwindow/LogGraphDlg.h"

#include "logwindow/HistogramDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogWindowPanes.h"
#include "platform/SaveFileDialog.h"
#include "logwindow/SessionPaste.h"
#include "logwindow/ShowHideChannelsDlg.h"
#include "logwindow/panes/PaneHost.h"
#include "logwindow/panes/PaneWidgets.h"
#include "logwindow/panes/SessionDialogs.h"
#include "logwindow/panes/SessionEdits.h"

#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "document/ChannelMenus.h"
#include "charts/ChartWindows.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "files/LogFile.h"
#include "files/TableExport.h"
#include "files/TemplateManager.h"
#include "files/TemplateStore.h"
#include "fileswidgets/FileDialogs.h"
#include "fileswidgets/TemplateManagerDlg.h"
#include "formula/widgets/MathTraceDlg.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePath.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "settings/LayoutHelpers.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace tq {

namespace {

// Commands whose menu item carries a check mark.
bool Checkable(int id) {
    switch (id) {
    case kCmdSecondsOnly:
    case kCmdMixtureAfr:
    case kCmdMixtureLambda:
    case kCmdHandMenu:
    case kCmdSelectionTool:
    case kCmdMeasureTool:
    case kCmdScrollOverlay: return true;
    // The fuel range is inclusive, so Custom setting is checkable as well. Any other id that is
    // not listed gets a plain item.
    default: return id >= kCmdFuelFirst && id <= kCmdFuelCustom;
    }
}

// The text after the tab only shows as the item's key hint; no key is bound here, since
// BuildMenuBar's accelerator loop binds keys separately. The id is stored in the action's data,
// which the triggered handlers and ApplyCommandStates read back.
QAction* AddItem(QMenu* m, int id, const char* caption, const char* key = nullptr) {
    QString text = QString::fromLatin1(caption);
    if (key) text += QStringLiteral("\t") + QString::fromLatin1(key);
    QAction* a = m->addAction(text);
    a->setData(id);
    a->setCheckable(Checkable(id));
    return a;
}

// Ids the window fills at run time: their state is set where they are made.
bool DynamicId(int id) {
    // ApplyCommandStates skips these ids, so EvaluateCommand is never asked about them. The
    // session range leaves out kSessionMenuBase itself and includes kSessionMenuLast, the same
    // bounds OnCommandRange uses to select a session.
    return (id > kSessionMenuBase && id <= kSessionMenuLast) || (id >= 35101 && id <= 35850) ||
           (id >= 36276 && id <= 36682) || (id >= kChartFrontFirst && id <= kChartFrontLast) ||
           (id >= kTemplateMenuFirst && id <= kTemplateMenuLast) || (id >= 37234 && id <= 37832);
}

} // namespace

// ---------------------------------------------------------------- menu bar

void CLogGraphDlg::BuildMenuBar() {
    // With the native menu bar switched off, the bar stays a widget inside this window instead of
    // moving to a platform-wide menu bar.
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    // Each top menu's index is captured when it is made, so the positions follow creation order:
    // File 0, Edit 1, Sessions 2, Channels 3, Templates 4, Tools 5, View 6. OnInitMenuPopup's
    // cases and the TopMenu(2) calls depend on this order; inserting a top menu shifts them all.
    auto top = [this](const char* title) {
        QMenu* m = m_menuBar->addMenu(QString::fromLatin1(title));
        const int position = int(m_topMenus.size());
        m_topMenus.push_back(m);
        connect(m, &QMenu::aboutToShow, this, [this, m, position] { OnInitMenuPopup(m, position); });
        return m;
    };
    // Named submenus are stored in m_popups by their LogPopup value so later code can reach them
    // directly. A submenu made with plain addMenu, such as the export menus, is not stored.
    auto popup = [this](QMenu* parent, const char* title, LogPopup which) {
        QMenu* m = parent->addMenu(QString::fromLatin1(title));
        m_popups[int(which)] = m;
        return m;
    };

    QMenu* file = top("&File");
    AddItem(file, kCmdRecordNew, "Record new Session", "Ctrl+N");
    AddItem(file, kCmdRecordTriggered, "Record new Triggered Session");
    AddItem(file, kCmdStopRecording, "Stop Recording", "Ctrl+space");
    AddItem(file, kCmdPlaybackMenu, "Playback...");
    file->addSeparator();
    AddItem(file, kCmdSave, "Save...", "Ctrl+S");
    AddItem(file, kCmdSaveAs, "Save As...");
    AddItem(file, kCmdSaveSession, "Save current session only...");
    file->addSeparator();
    QMenu* exportLog = file->addMenu(QStringLiteral("Export Log in"));
    AddItem(exportLog, kCmdExportLogMdf, "Bosch MDF Format");
    AddItem(exportLog, kCmdExportLogDif, "Data Interchange Format (.dif)");
    AddItem(exportLog, kCmdExportLogCsv, "CSV Format (.csv)");
    QMenu* exportSession = file->addMenu(QStringLiteral("Export current session in"));
    AddItem(exportSession, kCmdExportSessionMdf, "Bosch MDF Format (.dat)");
    AddItem(exportSession, kCmdExportSessionDif, "Data Interchange Format (.dif)");
    AddItem(exportSession, kCmdExportSessionCsv, "CSV Format (.csv)");
    AddItem(exportSession, kCmdExportSessionText, "Text Table (.txt)");
    file->addSeparator();
    AddItem(file, kCmdPrint, "Print...", "Ctrl+P");
    AddItem(file, kCmdClose, "Close");

    QMenu* edit = top("&Edit");
    AddItem(edit, kCmdCopy, "Copy", "Ctrl+C");
    AddItem(edit, kCmdPasteOverlay, "Paste as Overlay", "Ctrl+V");
    AddItem(edit, kCmdPasteNewSession, "Paste as new Session", "Ins");
    edit->addSeparator();
    AddItem(edit, kCmdRemoveOverlay, "Remove Overlay", "Alt+O");
    edit->addSeparator();
    AddItem(edit, kCmdSearchMenu, "Search...", "Ctrl+F");
    AddItem(edit, kCmdSearchLibrary, "Search Library...");
    AddItem(edit, kCmdNextSelection, "Go to next selection", "Ctrl+G");
    AddItem(edit, kCmdSelectSession, "Select whole Session", "Ctrl+A");
    AddItem(edit, kCmdDeleteSelection, "Delete Selection", "Del");
    // The two captions stay as users know them, though each does the other's work.
    AddItem(edit, kCmdInvertSelection, "Invert Selection");
    AddItem(edit, kCmdInvertSelectionAll, "Invert Selection in all Sessions");

    QMenu* sessions = top("&Sessions");
    AddItem(sessions, kCmdSecondsOnly, "Show Time in Seconds only");
    sessions->addSeparator();
    AddItem(sessions, kCmdSessionInfo, "Edit Session Info", "Ctrl+I");
    AddItem(sessions, kCmdDeleteSession, "Delete current Session", "Shift+Del");
    sessions->addSeparator();

    QMenu* channels = top("&Channels");
    AddItem(channels, kCmdChannelWizard, "Channel Configuration Wizard...");
    channels->addSeparator();
    popup(channels, "Set Grid to", LogPopup::SetGrid);
    AddItem(channels, kCmdShowHideChannels, "Show/Hide Channels...");
    popup(channels, "Smooth Channel", LogPopup::Smooth);
    popup(channels, "Configure Channel", LogPopup::Configure);
    popup(channels, "Delete Channel", LogPopup::Delete);
    AddItem(channels, kCmdRecalculateMath, "Recalculate Math channels");
    AddItem(channels, kCmdTraceColors, "Change Trace Colors...");
    channels->addSeparator();
    AddItem(channels, kCmdMixtureAfr, "Show Mixture as AFR");
    AddItem(channels, kCmdMixtureLambda, "Show Mixture as Lambda");
    QMenu* fuel = popup(channels, "Set Fuel type", LogPopup::Fuel);
    // Fuel ids run from kCmdFuelFirst for kFuelTypes entries. RunMenuCommand maps an id back
    // through FuelTypeAt(id - kCmdFuelFirst); for example, kCmdFuelFirst + 2 applies
    // FuelTypeAt(2).ratio.
    for (int i = 0; i < kFuelTypes; ++i) AddItem(fuel, kCmdFuelFirst + i, FuelTypeAt(i).caption);
    AddItem(fuel, kCmdFuelCustom, "Custom setting...");

    // The Templates top menu is both a top menu and a LogPopup. Its items are rebuilt by
    // UpdateTemplatesMenu whenever it opens (position 4) and after each save.
    m_popups[int(LogPopup::Templates)] = top("&Templates");

    QMenu* tools = top("T&ools");
    AddItem(tools, kCmdHandMenu, "Hand Tool", "Ctrl+H");
    AddItem(tools, kCmdSelectionTool, "Selection Tool");
    AddItem(tools, kCmdMeasureTool, "Measure Tool", "Ctrl+M");
    AddItem(tools, kCmdScrollOverlay, "Scroll Overlay", "Alt+H");
    // Only the hide item and a separator are made here. RebuildMenus appends the per-channel
    // marker items after them, using kMarkerMenuBase.
    QMenu* markers = popup(tools, "Marker Lines", LogPopup::MarkerLines);
    AddItem(markers, kCmdHideMarkerLines, "Hide Marker Lines");
    markers->addSeparator();
    tools->addSeparator();
    AddItem(tools, kCmdDeleteMeasurements, "Delete Measurements");
    tools->addSeparator();
    AddItem(tools, kCmdFormulaCalculator, "Formula Calculator...");
    AddItem(tools, kCmdFormulaCollection, "Formula Collection...");

    QMenu* view = top("&View");
    AddItem(view, kCmdCascade, "Cascade Windows", "Ctrl+T");
    view->addSeparator();
    AddItem(view, kCmdNewXYPlotMenu, "New X-Y Plot...", "Ctrl+Y");
    popup(view, "X-Y from Template", LogPopup::XYFromTemplate);
    QMenu* xyFront = popup(view, "Bring X-Y Plot to Front", LogPopup::BringXYToFront);
    // The blank placeholder's id equals kXYPlotFrontBase; OnCommandRange's plot range begins one
    // above that. OnInitMenuPopup clears and refills this submenu each time View opens.
    xyFront->addAction(QString())->setData(kXYPlotFrontBase);
    view->addSeparator();
    // The statistics menu is a plain submenu held in its own member. RebuildMenus fills it with
    // AppendChannelMenu from kStatisticsMenuBase.
    m_statisticsMenu = view->addMenu(QStringLiteral("Channel Statistics..."));
    view->addSeparator();
    AddItem(view, kCmdNewChart, "New Chart...");
    popup(view, "Chart from Template", LogPopup::ChartFromTemplate);
    popup(view, "Bring Chart to Front", LogPopup::BringChartToFront);

    // Every menu hands on the items it holds itself: a chosen item of a
    // submenu is announced by its parents too, and must run once.
    std::vector<QMenu*> menus(m_topMenus.begin(), m_topMenus.end());
    // The vector grows while it is being walked, so every submenu at any depth gets its own
    // connection. Because the connection belongs to the menu, not to its actions, items added
    // later to an existing menu are covered too.
    for (size_t i = 0; i < menus.size(); ++i) {
        QMenu* m = menus[i];
        for (QAction* a : m->actions())
            if (a->menu()) menus.push_back(a->menu());
        connect(m, &QMenu::triggered, this, [this, m](QAction* a) {
            // Separators and submenu entries carry no data and are ignored. The command runs
            // synchronously through OnCommand, inside the menu's triggered signal.
            if (a->data().isValid() && m->actions().contains(a)) OnCommand(a->data().toInt());
        });
    }

    // The accelerator table: one shortcut per key, the first entry of a key wins.
    for (int i = 0; i < kAcceleratorEntries; ++i) {
        const AcceleratorEntry& e = AcceleratorTable()[i];
        // An entry is skipped when AcceleratorCommand maps its key to a different id. This way a
        // key listed twice never gets two QShortcuts, which Qt would treat as ambiguous and fire
        // neither.
        if (AcceleratorCommand(e.key) != e.id) continue;
        auto* sc = new QShortcut(QKeySequence(e.key), this);
        // The key fires while this window or one of its children is active, not across the whole
        // application.
        sc->setContext(Qt::WindowShortcut);
        const int id = e.id;
        // Shortcuts bypass the menus, so OnInitMenuPopup never runs for them. RunMenuCommand
        // checks CommandRuns against a fresh CommandState instead.
        connect(sc, &QShortcut::activated, this, [this, id] { OnCommand(id); });
    }
}

// Indexes m_popups by the enum's value and returns whatever BuildMenuBar stored in that slot.
QMenu* CLogGraphDlg::Popup(LogPopup p) const { return m_popups[int(p)]; }

QMenu* CLogGraphDlg::TopMenu(int position) const {
    // Any out-of-range position, negative included, gives nullptr instead of indexing the vector.
    return position >= 0 && size_t(position) < m_topMenus.size() ? m_topMenus[size_t(position)] : nullptr;
}

LogCommandState CLogGraphDlg::CommandState() const {
    // The snapshot is built from scratch on each menu opening and each command run; nothing here
    // is cached between calls.
    LogCommandState s;
    const AcquisitionState& acq = Acquisition();
    s.realtimeWindow = m_mode == LogWindowList::Realtime;
    s.fileWindow = m_mode == LogWindowList::File;
    s.recording = acq.recording.load() != 0;
    s.recordingView = RecordingIntoShownSession();
    // Playback counts as open if this window marked it active, or if the environment installed a
    // playbackOpen hook and that hook reports it open.
    s.playbackOpen = m_playbackActive != 0 || (LogWindowEnv().playbackOpen && LogWindowEnv().playbackOpen(*this));
    s.totalSamples = GetTotalSampleCount(m_document->sessions);
    // Without a current session, currentSamples is 0.
    s.currentSamples = m_currentSession ? int32_t(m_currentSession->count) : 0;
    s.selectionEdges = m_selectionEdges;
    s.clipboardSession = TheSessionClipboard().session != nullptr;
    s.overlay = m_currentSession && m_currentSession->overlay;
    s.sessions = CountSessions(m_document->sessions);
    s.channels = m_document->CountChannels(false);
    s.nonBitChannels = m_document->CountChannels(true);
    s.computedChannels = m_document->CountComputedChannels();
    for (int i = 0; i < kAnalogChannelSlots; ++i)
        if (const CChannel* c = m_document->Analog(i); c && c->IsMixture()) {
            s.mixtureChannel = true;
            s.mixtureShowsAfr = c->kind == znx::kKindAfr;
            break;
        }
    s.stoichRatio = m_document->stoichRatio;
    s.hasCharts = std::any_of(m_document->chartSettings.begin(), m_document->chartSettings.end(),
                              [](const auto& c) { return c != nullptr; });
    int plots = 0;
    // The plot list is counted once, and both flags come from that count. With kMaxXYPlots plots
    // open, hasXYPlots is true and freeXYPlotSlot is false.
    for (const CXYPlotWindow* p = m_xyPlots; p; p = p->next) ++plots;
    s.hasXYPlots = plots > 0;
    s.freeXYPlotSlot = plots < kMaxXYPlots;
    // Without a graph pane, the tool reads as 0 and the marker channel as -1, which matches no
    // marker item when the Tools menu opens.
    s.graphTool = m_graphPane ? m_graphPane->ToolCode() : 0;
    s.minMaxChannel = m_graphPane ? m_graphPane->Model().minMaxChannel : -1;
    s.showInputNames = m_showInputNames != 0;
    s.secondsOnly = secondsOnlyTime;
    s.templatesUsable = TemplatesUsableForPath(m_document->filePath);
    return s;
}

void CLogGraphDlg::ApplyCommandStates(QMenu* menu, const LogCommandState& s) {
    // The walk recurses into submenus, so opening a top menu updates every nested item, not only
    // the first level.
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            ApplyCommandStates(a->menu(), s);
            continue;
        }
        if (!a->data().isValid()) continue;
        const int id = a->data().toInt();
        if (DynamicId(id)) continue;
        const CommandUi ui = EvaluateCommand(id, s);
        a->setEnabled(ui.enabled);
        // Every non-dynamic item gets its enabled state, but only checkable items get their
        // checked state.
        if (a->isCheckable()) a->setChecked(ui.checked);
    }
}

void CLogGraphDlg::OnInitMenuPopup(QMenu* popup, int position) {
    // Only top menus call this, through their aboutToShow connection. Their nested items are
    // handled by the recursive ApplyCommandStates, and the named popups by the switch on the
    // parent's position.
    if (!popup) return;
    // A single snapshot serves the item pass and every popup decision below, so they cannot
    // disagree.
    const LogCommandState s = CommandState();
    ApplyCommandStates(popup, s);
    auto enable = [this, &s](LogPopup p) {
        // A submenu's enabled state lives on its menuAction, the entry in the parent menu, so a
        // greyed submenu cannot be opened at all.
        if (QMenu* m = Popup(p)) m->menuAction()->setEnabled(PopupEnabled(p, s));
    };
    switch (position) {
    case 3: {
        enable(LogPopup::Delete);
        enable(LogPopup::Configure);
        enable(LogPopup::Smooth);
        enable(LogPopup::Fuel);
        // Without a graph pane, current is -1, so no grid item is checked.
        const int current = m_graphPane ? m_graphPane->Model().currentChannel : -1;
        for (QAction* a : Popup(LogPopup::SetGrid)->actions()) {
            const int slot = ChannelCommandSlot(a->data().toInt(), kCmdGridToChannel);
            const CChannel* c = m_document->Analog(slot);
            // The grid items are made checkable on every opening so the check follows
            // currentChannel, which the grid commands change. An item whose slot has no channel,
            // or a hidden one, is greyed.
            a->setCheckable(true);
            a->setChecked(slot == current);
            a->setEnabled(c && c->visible);
        }
        break;
    }
    case 4: UpdateTemplatesMenu(); break;
    case 5:
        for (QAction* a : Popup(LogPopup::MarkerLines)->actions()) {
            const int slot = AllSlotCommand(a->data().toInt(), kMarkerMenuBase);
            // Items for which AllSlotCommand gives a negative slot, such as the hide item and the
            // separator, are left alone. With minMaxChannel at -1, no marker item is checked.
            if (slot < 0) continue;
            a->setCheckable(true);
            a->setChecked(slot == s.minMaxChannel);
        }
        break;
    case 6:
        enable(LogPopup::XYFromTemplate);
        enable(LogPopup::ChartFromTemplate);
        enable(LogPopup::BringChartToFront);
        // Open charts by their keys, then the charts stored with the log by their channels.
        if (QMenu* front = Popup(LogPopup::BringChartToFront)) {
            // The list is rebuilt on every opening, so ids from kChartFrontFirst are handed out
            // again in list order each time. An id stands for a position in this list, not for a
            // fixed chart.
            front->clear();
            std::vector<std::string> texts;
            for (const CChartWindow* c = m_charts; c; c = c->next) texts.push_back(c->FormatKey());
            for (int k = 0; k < kDocumentChartSlots; ++k)
                if (m_document->chartSettings[size_t(k)]) texts.push_back(m_document->FormatChartChannels(k));
            int id = kChartFrontFirst;
            for (const std::string& t : texts)
                if (id <= kChartFrontLast) front->addAction(FromCp1252(t))->setData(id++);
            front->menuAction()->setEnabled(ChartEnabled(s) && !texts.empty());
        }
        // The chart templates of the generic store, then of the log's own file.
        if (QMenu* templates = Popup(LogPopup::ChartFromTemplate)) {
            // The manager combines the generic store with the log's own file under the chart tag.
            // The lambda lets FillTemplateMenus ask whether a channel name exists in this log, and
            // its returned count greys the submenu when it is zero.
            const tq::TemplateManager manager(kTagRpc3, LogWindowEnv().genericTemplateStore, m_document->filePath);
            const CLogDocument* doc = m_document;
            const int n = FillTemplateMenus(templates, manager, kTagRpc3, kChartTemplateFirst, kChartTemplateFirst + 100, 0, {},
                                            [doc](const std::string& name) { return doc->FindChannelIndexByName(name, 0) >= 0; });
            templates->menuAction()->setEnabled(ChartEnabled(s) && n > 0);
        }
        // The X-Y templates of the generic store, then of the log's own file.
        if (QMenu* templates = Popup(LogPopup::XYFromTemplate)) {
            // This is the same pattern as the chart templates, but with the X-Y tag and ids from
            // kXYTemplateFirst.
            const tq::TemplateManager manager(kTagFrpx, LogWindowEnv().genericTemplateStore, m_document->filePath);
            const CLogDocument* doc = m_document;
            const int n = FillTemplateMenus(templates, manager, kTagFrpx, kXYTemplateFirst, kXYTemplateFirst + 100, 0, {},
                                            [doc](const std::string& name) { return doc->FindChannelIndexByName(name, 0) >= 0; });
            templates->menuAction()->setEnabled(XYEnabled(s) && n > 0);
        }
        enable(LogPopup::BringXYToFront);
        // The open plots by number, named by their X and first Y channel.
        if (QMenu* front = Popup(LogPopup::BringXYToFront)) {
            front->clear();
            for (const CXYPlotWindow* p = m_xyPlots; p; p = p->next)
                front->addAction(FromCp1252(p->MenuText()))->setData(kXYPlotFrontBase + p->PlotNumber());
            // This overrides the PopupEnabled result set just above: the submenu opens whenever at
            // least one plot exists.
            front->menuAction()->setEnabled(m_xyPlots != nullptr);
        }
        break;
    default: break;
    }
}

void CLogGraphDlg::RebuildMenus() {
    // This refills every channel- and session-dependent menu from the document. It is a no-op
    // before BuildMenuBar has made the bar. It is called after pastes, session and channel
    // deletions, and math channel changes.
    if (!m_menuBar) return;
    // Statistics of every non-bit channel; the mixture items follow the first mixture channel.
    AppendChannelMenu(*m_document, m_statisticsMenu, kStatisticsMenuBase, 0);
    UpdateTemplatesMenu();
    SelectHandTool();
    // The bases are passed one below the command ids, so slot s gets kCmdGridToChannel + s. That
    // is the id ChannelCommandSlot decodes and UpdateChannelMenuItems renames; statistics and
    // marker items, passed their plain bases, get base + 1 + s.
    AppendChannelMenu(*m_document, Popup(LogPopup::SetGrid), kCmdGridToChannel - 1, 0);
    AppendChannelMenu(*m_document, Popup(LogPopup::Smooth), kCmdSmoothChannel - 1, 0);
    AppendChannelMenu(*m_document, Popup(LogPopup::Configure), kCmdConfigureChannel - 1, 2);
    AppendChannelMenu(*m_document, Popup(LogPopup::Delete), kCmdDeleteChannel - 1, 2);
    AppendChannelMenu(*m_document, Popup(LogPopup::MarkerLines), kMarkerMenuBase, 0);
    // TopMenu(2) is the Sessions menu, by the creation order in BuildMenuBar.
    FillSessionMenu(*m_document, TopMenu(2), kSessionMenuBase, m_currentSession);
    // The plot front submenu stays greyed until View next opens and refills it.
    if (QMenu* xy = Popup(LogPopup::BringXYToFront)) xy->menuAction()->setEnabled(false);
}

void CLogGraphDlg::UpdateTemplatesMenu() {
    QMenu* menu = Popup(LogPopup::Templates);
    // While the window is closing, the menu is left as it is.
    if (!menu || m_closing) return;
    menu->clear();
    // m_templateItems maps each item id to its store path and template name, and ApplyTemplate
    // searches it. The menu and the table are cleared together so an old id cannot resolve to a
    // new template.
    m_templateItems.clear();
    const LogCommandState s = CommandState();
    menu->menuAction()->setEnabled(PopupEnabled(LogPopup::Templates, s));
    if (TemplatesUsableForPath(m_document->filePath)) {
        int id = kTemplateMenuFirst;
        // Ids continue across both stores. With 3 generic templates starting at
        // kTemplateMenuFirst, the log's own start at kTemplateMenuFirst + 3; names past
        // kTemplateMenuLast get no item. An empty path, generic or not, adds nothing.
        auto fill = [&](const std::string& path) {
            if (path.empty()) return;
            TemplateStore store(path, kTagFrpc);
            for (const std::string& name : store.ListTemplates())
                if (id <= kTemplateMenuLast) {
                    QAction* a = menu->addAction(FromCp1252(name));
                    a->setData(id);
                    m_templateItems.push_back({id++, path, name});
                }
        };
        fill(LogWindowEnv().genericTemplateStore);
        if (!m_document->filePath.empty()) fill(m_document->filePath);
        if (!m_templateItems.empty()) menu->addSeparator();
    }
    // The manager item is always last, after the separator when any template was listed, and is
    // greyed along with the Templates menu itself.
    AddItem(menu, kCmdTemplateManager, "Template Manager...")->setEnabled(menu->menuAction()->isEnabled());
    // With nothing recording or playing back, the user charts show no trace
    // point; a playback's point stays until its Stop clears it.
    if (!s.recording && !s.playbackOpen) RefreshCharts();
}

void CLogGraphDlg::UpdateChannelMenuItems(int slot) {
    // Items are renamed in place rather than rebuilt, so their ids, checks and order stay as they
    // are. Nothing happens for an empty slot or before the menu bar exists.
    const CChannel* c = m_document->Analog(slot);
    if (!c || !m_menuBar) return;
    auto rename = [&](QMenu* m, int id) {
        // A null menu yields an empty list, so a missing popup is simply skipped. Every action
        // whose id matches gets the channel's name.
        for (QAction* a : m ? m->actions() : QList<QAction*>())
            if (a->data().toInt() == id) a->setText(FromCp1252(c->name));
    };
    // Every channel menu that names it (a mixture channel's Configure item
    // keeps its text; its AFR and Lambda checks follow its kind when the
    // Channels menu opens).
    if (!c->IsMixture()) rename(Popup(LogPopup::Configure), kCmdConfigureChannel + slot);
    // Statistics and marker ids carry the +1 because AppendChannelMenu was given their plain
    // bases. The command ids below were given their bases minus one, so they need no +1.
    rename(m_statisticsMenu, kStatisticsMenuBase + 1 + slot);
    rename(Popup(LogPopup::Smooth), kCmdSmoothChannel + slot);
    rename(Popup(LogPopup::Delete), kCmdDeleteChannel + slot);
    rename(Popup(LogPopup::SetGrid), kCmdGridToChannel + slot);
    rename(Popup(LogPopup::MarkerLines), kMarkerMenuBase + 1 + slot);
}

void CLogGraphDlg::LaterWindow(int id) {
    // The environment's openWindow hook gets the first chance. The notice appears only when no
    // hook is installed or the hook returns false.
    if (LogWindowEnv().openWindow && LogWindowEnv().openWindow(*this, id)) return;
    const char* what = "This window";
    switch (id) {
    case kCmdPlaybackMenu: what = "Playback"; break;
    case kCmdExportLogMdf: case kCmdExportSessionMdf: what = "MDF export"; break;
    case kCmdExportLogDif: case kCmdExportSessionDif: what = "DIF export"; break;
    case kCmdExportLogCsv: case kCmdExportSessionCsv: what = "CSV export"; break;
    case kCmdExportSessionText: what = "Text table export"; break;
    case kCmdPrint: case CHistogramDlg::kPrint: what = "Printing"; break;
    case kCmdSearchMenu: what = "Search"; break;
    case kCmdSearchLibrary: case kCmdFormulaCollection: what = "The formula library"; break;
    case kCmdChannelWizard: what = "The channel configuration wizard"; break;
    case kCmdTraceColors: what = "Trace colours"; break;
    case kCmdNewXYPlotMenu: case kCmdNewXYPlot: what = "The X-Y plot"; break;
    case kCmdNewChart: case kCmdOpenChart: what = "The user chart"; break;
    case kCmdConfigureChannel: what = "Input configuration"; break;
    // Ids without a case of their own, outside the three template and front ranges, keep the
    // generic "This window" text.
    default:
        if (id >= kXYTemplateFirst && id <= kXYTemplateLast) what = "The X-Y plot";
        else if (id >= kChartTemplateFirst && id <= kChartTemplateLast) what = "The user chart";
        else if (id >= kChartFrontFirst && id <= kChartFrontLast) what = "The user chart";
        break;
    }
    ShowMessage(std::string(what) + " is not available yet in this version.", MsgButtons::Ok, MsgIcon::Information);
}

// ---------------------------------------------------------------- dispatch

bool CLogGraphDlg::OnCommandRange(int id) {
    // Each ranged family is tried in a fixed order, and the first match handles the id. A false
    // return lets OnCommand try RunMenuCommand and its own switch.
    if (id > kSessionMenuBase && id <= kSessionMenuLast) {
        // Session items are numbered from kSessionMenuBase + 1: that id selects session 0.
        SelectSession(id - kSessionMenuBase - 1);
        return true;
    }
    if (const int slot = ChannelCommandSlot(id, kCmdShowHideChannel); slot >= 0) {
        ToggleChannelVisibility(slot, true);
        return true;
    }
    // Configure and Delete decode with AllSlotCommand against base - 1, so kCmdConfigureChannel +
    // s gives slot s. AllSlotCommand can give slots beyond the analog ones, which is why the
    // statistics and marker branches add slot < kAnalogChannelSlots.
    if (const int slot = AllSlotCommand(id, kCmdConfigureChannel - 1); slot >= 0) {
        ConfigureChannel(slot);
        return true;
    }
    if (const int slot = AllSlotCommand(id, kStatisticsMenuBase); slot >= 0 && slot < kAnalogChannelSlots) {
        OpenHistogram(slot);
        return true;
    }
    if (id > kXYPlotFrontBase && id <= kXYPlotFrontBase + 32) {
        // Plot numbers 1 to 32 are accepted here, matching the ids built when the View menu opens.
        BringPlotToFront(m_xyPlots, id - kXYPlotFrontBase);
        return true;
    }
    if (const int slot = ChannelCommandSlot(id, kCmdZoomInChannel); slot >= 0) {
        // Without a graph pane, the zoom ids do nothing but still count as handled.
        if (m_graphPane) m_graphPane->ZoomChannelMenu(slot);
        return true;
    }
    if (const int slot = ChannelCommandSlot(id, kCmdZoomOutChannel); slot >= 0) {
        if (m_graphPane) m_graphPane->UnzoomChannelMenu(slot);
        return true;
    }
    if (const int slot = AllSlotCommand(id, kCmdDeleteChannel - 1); slot >= 0) {
        DeleteChannel(slot, true);
        return true;
    }
    if (const int slot = ChannelCommandSlot(id, kCmdSmoothChannel); slot >= 0) {
        OpenSmoothDialog(slot);
        return true;
    }
    if (const int slot = ChannelCommandSlot(id, kCmdGridToChannel); slot >= 0) {
        if (m_graphPane) m_graphPane->Model().currentChannel = slot;
        // The grid channel change is only a model field, so a pane redraw is enough; no menu is
        // rebuilt.
        InvalidatePanes(1, 0);
        return true;
    }
    if (const int slot = ChannelCommandSlot(id, kCmdRecalculateChannel); slot >= 0) {
        m_document->RecalculateMathChannel(slot, 0.0);
        InvalidatePanes(1, 1);
        return true;
    }
    if (id >= kChartFrontFirst && id <= kChartFrontLast) {
        // Chart front items lead only to LaterWindow, so an installed openWindow hook receives
        // their position-based id.
        LaterWindow(id);
        return true;
    }
    if (id >= kTemplateMenuFirst && id <= kTemplateMenuLast) {
        // Template items are resolved through m_templateItems by ApplyTemplate; an id that is no
        // longer listed does nothing.
        ApplyTemplate(id);
        return true;
    }
    if (const int slot = AllSlotCommand(id, kMarkerMenuBase); slot >= 0 && slot < kAnalogChannelSlots) {
        if (m_graphPane) m_graphPane->Model().minMaxChannel = slot;
        InvalidatePanes(1, 0);
        return true;
    }
    if ((id >= kChartTemplateFirst && id <= kChartTemplateLast) || (id >= kXYTemplateFirst && id <= kXYTemplateLast)) {
        LaterWindow(id);
        return true;
    }
    return false;
}

bool CLogGraphDlg::RunMenuCommand(int id) {
    // A fresh snapshot is taken for every run, because shortcuts reach this point without a menu
    // opening first.
    const LogCommandState s = CommandState();
    // A command whose item would be greyed does nothing (accelerators reach
    // it too); Copy's key copies the whole session without a selection.
    if (!CommandRuns(id, s)) return true;
    switch (id) {
    case kCmdRecordNew: StartRecording(0); break;
    case kCmdRecordTriggered: StartRecording(1); break;
    case kCmdStopRecording: OnStopRecording(); break;
    case kCmdSave:
        // Saving in place needs a path that SaveKindOfPath recognises. A log whose file has
        // another extension goes to Save As instead, since SaveToFile would refuse that path.
        if (!m_document->filePath.empty() && !SaveKindOfPath(m_document->filePath).empty())
            SaveToFile(m_document->filePath, false);
        else
            SaveAs(false);
        break;
    case kCmdSaveAs: SaveAs(false); break;
    case kCmdSaveSession: SaveAs(true); break;
    // close() is posted to the event loop, so the window is not torn down while the menu or
    // shortcut that fired is still on the stack.
    case kCmdClose: QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection); break;
    case kCmdCopy: OnCopy(); break;
    case kCmdPasteOverlay: PasteAsOverlay(); break;
    case kCmdPasteNewSession: PasteAsNewSession(); break;
    case kCmdRemoveOverlay: RemoveOverlay(); break;
    case kCmdNextSelection: GoToNextSelection(); break;
    case kCmdSelectSession: SelectWholeSession(); break;
    case kCmdDeleteSelection: DeleteSelection(); break;
    // Each caption names the other's work; users know them so.
    case kCmdInvertSelection:
        InvertSelectionAllSessions(m_document->sessions);
        AfterSessionEdit();
        break;
    case kCmdInvertSelectionAll:
        InvertSessionSelection(m_currentSession);
        AfterSessionEdit();
        break;
    case kCmdSecondsOnly:
        // The length text and every pane and chart are redrawn after the toggle, since all of them
        // display times.
        secondsOnlyTime = !secondsOnlyTime;
        ShowSessionLength();
        RepaintPanesAndCharts();
        break;
    case kCmdSessionInfo: EditSessionInfo(); break;
    case kCmdDeleteSession: DeleteCurrentSession(true); break;
    case kCmdShowHideChannels: ShowHideChannels(); break;
    case kCmdRecalculateMath:
        // Every slot, analog and bit, is recalculated before a single full redraw.
        for (int i = 0; i < kAllChannelSlots; ++i) m_document->RecalculateMathChannel(i, 0.0);
        RedrawAll();
        break;
    case kCmdMixtureAfr: ShowMixture(true); break;
    case kCmdMixtureLambda: ShowMixture(false); break;
    case kCmdFuelCustom: CustomFuel(); break;
    case kCmdTemplateManager: TemplateManager(); break;
    // These items re-enter OnCommand with the toolbar's tool ids, so the tool's switch case and
    // the tool group's check at its end both run.
    case kCmdHandMenu: OnCommand(kCmdHand); break;
    case kCmdSelectionTool: OnCommand(kCmdSelect); break;
    case kCmdMeasureTool: OnCommand(kCmdMeasure); break;
    case kCmdScrollOverlay:
        SetToolCode(1, -1, 1);
        // The Overlay action is checked here by hand, because OnCommand's closing check looks up
        // the id that was run, kCmdScrollOverlay.
        if (QAction* a = Action(kCmdOverlay)) a->setChecked(true);
        break;
    case kCmdHideMarkerLines:
        // A marker channel of -1 means no marker lines are drawn.
        if (m_graphPane) m_graphPane->Model().minMaxChannel = -1;
        RepaintPanesAndCharts();
        break;
    case kCmdDeleteMeasurements: DeleteMeasurements(); break;
    case kCmdFormulaCalculator: OpenFormulaCalculator(); break;
    case kCmdCascade: CascadeWindows(); break;
    case kCmdPlaybackMenu:
        if (!LogWindowEnv().openPlayback) {
            // Without an openPlayback hook, Playback only shows the "not available" notice.
            LaterWindow(id);
            break;
        }
        // Only the first opening sets up the flag, the cursor and the hand tool; if playback is
        // already open, the hook is simply called again.
        if (!CommandState().playbackOpen) {
            // Set before the window opens: its first frame draws the play cursor.
            m_playbackActive = 1;
            if (m_graphPane) m_graphPane->Model().playCursorShown = 1;
            SelectHandTool();
        }
        LogWindowEnv().openPlayback(*this);
        // Nothing to play (no session): no play cursor either.
        if (LogWindowEnv().playbackOpen && !LogWindowEnv().playbackOpen(*this)) OnPlaybackClosed();
        break;
    case kCmdExportLogMdf:
    case kCmdExportLogDif:
    case kCmdExportLogCsv:
    case kCmdExportSessionMdf:
    case kCmdExportSessionDif:
    case kCmdExportSessionCsv:
    case kCmdExportSessionText:
    case kCmdPrint:
    case kCmdSearchMenu:
    case kCmdSearchLibrary:
    case kCmdFormulaCollection:
    case kCmdChannelWizard:
    case kCmdTraceColors:
    case kCmdNewXYPlotMenu:
    case kCmdNewChart: LaterWindow(id); break;
    default:
        // The range stops below kCmdFuelCustom, which has its own case above. Any other unknown id
        // returns false so OnCommand's switch can try it.
        if (id >= kCmdFuelFirst && id < kCmdFuelCustom) {
            SetFuelType(FuelTypeAt(id - kCmdFuelFirst).ratio);
            break;
        }
        return false;
    }
    return true;
}

void CLogGraphDlg::OnCommand(int id) {
    // This is the single entry for menus, shortcuts and toolbar ids: ranged ids first, then menu
    // commands, then the tool and transport ids below.
    if (OnCommandRange(id)) return;
    if (RunMenuCommand(id)) return;
    switch (id) {
    case kCmdHand:
    case kCmdSwitchToHand: SelectHandTool(); break;
    case kCmdOverlay: SetToolCode(1, -1, 1); break;
    case kCmdMeasure: SetToolCode(2, 2, 2); break;
    case kCmdSelect:
        // While recording into the shown session, the selection tool is refused and the hand tool
        // comes back. The early return skips the tool group check at the end.
        if (RecordingIntoShownSession()) {
            SelectHandTool();
            return;
        }
        SetToolCode(3, 3, 3);
        break;
    case kCmdZoomIn: SetToolCode(4, 4, 0); break;
    case kCmdZoomOut: SetToolCode(5, 5, 0); break;
    case kCmdAddNote: SetToolCode(6, -1, -1); break;
    case kCmdAddLabel: SetToolCode(7, -1, -1); break;
    case kCmdTimeMeasure: SetToolCode(8, -1, -1); break;
    case kCmdRecord:
        // Record starts a new session only in a realtime window that is neither recording nor
        // playing back. Otherwise it just puts the toolbar back into its recording state.
        if (m_mode == LogWindowList::Realtime && !Acquisition().recording.load() && !m_playbackActive)
            PostCommand(kCmdRecordNew);
        else
            SetToolbarForRecording();
        break;
    case kCmdStop:
        // Stop asks for a stop only when something runs, but the Stop and Record checks are set
        // either way.
        if ((m_mode == LogWindowList::Realtime && Acquisition().recording.load()) || m_playbackActive)
            PostCommand(kCmdStopRecording);
        if (QAction* a = Action(kCmdStop)) a->setChecked(true);
        if (QAction* a = Action(kCmdRecord)) a->setChecked(false);
        break;
    case kCmdPause:
    case kCmdPauseMenu:
        if (m_mode == LogWindowList::Realtime) TogglePause();
        break;
    case kCmdInputNames:
        m_showInputNames = !m_showInputNames;
        InvalidatePanes(1, 0);
        break;
    case kCmdOpenChart:
    case kCmdNewXYPlot: LaterWindow(id); break;
    case kCmdHelp:
        if (LogWindowEnv().openManual) LogWindowEnv().openManual();
        break;
    case kCmdLineLeft:
    case kCmdLineRight:
    case kCmdPageLeft:
    case kCmdPageRight:
    case kCmdToStart:
    case kCmdToEnd:
        if (QScrollBar* bar = m_graphPane ? m_graphPane->ScrollBar() : nullptr) {
            // The table is indexed by id - kCmdLineLeft, so the six ids must be consecutive in
            // exactly this order. For example, kCmdPageRight must be kCmdLineLeft + 3 to reach
            // SliderPageStepAdd.
            const QAbstractSlider::SliderAction actions[] = {
                QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd,
                QAbstractSlider::SliderPageStepSub,   QAbstractSlider::SliderPageStepAdd,
                QAbstractSlider::SliderToMinimum,     QAbstractSlider::SliderToMaximum};
            bar->triggerAction(actions[id - kCmdLineLeft]);
        }
        break;
    default: return;  // not this window's: nothing happens, and nothing is passed on
    }
    // Only the cases that break reach this line. A chosen tool's action in m_toolGroup gets its
    // check so the toolbar mirrors the tool.
    if (QAction* a = Action(id); a && a->actionGroup() == m_toolGroup) a->setChecked(true);
}

// ---------------------------------------------------------------- saving

std::string CLogGraphDlg::DefaultSaveName(bool sessionOnly) const {
    std::string name;
    if (m_mode == LogWindowList::Realtime) name = "Realtimelog";
    else if (m_mode == LogWindowList::DeviceMemory) name = "VQ1Log";
    else {
        name = m_document->fileName;
        // Only a dot four characters from the end is cut. "run.log" becomes "run"; "x.jpeg" keeps
        // its full name; a four-character name such as "a.bc" is never cut, because the size must
        // exceed 4.
        if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    }
    // With sessionOnly and a current session, the session's name or number is appended. For
    // example, "run" plus session "Lap 2" gives "run." followed by FileNameOfText of "Lap 2"; an
    // unnamed session gets the session string and its index instead.
    if (sessionOnly && m_currentSession) {
        // The session's name is record text; the file name spells it as the file system does.
        if (!m_currentSession->name.empty()) name += "." + FileNameOfText(m_currentSession->name);
        else name += "." + LoadString(kStrSession) + std::to_string(GetSessionIndex(m_currentSession));
    }
    return name;
}

void CLogGraphDlg::SaveAs(bool sessionOnly) {
    const std::string suggested = DefaultSaveName(sessionOnly);
    std::string path;
    // An installed chooseSavePath hook replaces the dialog entirely. Either way, an empty path
    // means the save was cancelled.
    if (LogWindowEnv().chooseSavePath)
        path = LogWindowEnv().chooseSavePath(*this, suggested);
    else
        path = AskSavePath(this, QStringLiteral("Save As"), CurrentLogFolder(), suggested,
                           QStringLiteral("Log files (*.log);;DIF Files (*.dif)"));
    if (path.empty()) return;
    // Only a folder a log was saved into becomes the log folder: one the
    // save could not write (gone, read-only) would take the next unattended
    // save elsewhere.
    if (!SaveToFile(path, sessionOnly)) return;
    std::string folder, file;
    SplitPath(path, &folder, &file);
    if (RememberedFolder* logFolder = LogWindowEnv().logFolder) logFolder->Set(folder);
    // Only a whole-log save changes the title, since a session save keeps the log at its old path.
    if (!sessionOnly) UpdateTitle();
}

namespace {
// The file side of the window during a save.
class SaveContext final : public LogWindowContext {
public:
    // This adapter gives SaveLogFile the window's session, charts and gauges through
    // LogWindowContext. It holds a reference to the window, so it lives only on SaveToFile's
    // stack.
    explicit SaveContext(CLogGraphDlg& w) : m_w(w) {}
    SessionRecord* CurrentSession() override { return m_w.CurrentSession(); }
    void StoreWindowInfo() override { m_w.StoreWindowInfo(); }
    // The open charts in list order; one that lost a channel writes nothing.
    std::vector<std::vector<uint8_t>> OpenChartRecords() override {
        std::vector<std::vector<uint8_t>> records;
        for (CChartWindow* c = m_w.Charts(); c; c = c->next)
            if (auto r = c->SaveSettings()) records.push_back(r->ToBytes());
        return records;
    }
    // The gauges the window's playback shows, which for the realtime and
    // device-memory logs are the window's own copy, not the dashboard's.
    std::optional<std::vector<uint8_t>> GaugeBlock() override {
        // Without a gauge set, the file gets no gauge block.
        if (IGaugeSet* gauges = m_w.GaugeMap()) return gauges->Serialize();
        return std::nullopt;
    }
    void StoreGaugePlacement(int slot, znx::GaugeBlock& gauge) override {
        const CChannel* c = m_w.Document()->Analog(slot);
        // Placement is stored under the channel's name; with no channel in that slot or no gauge
        // set, nothing is stored.
        if (IGaugeSet* gauges = m_w.GaugeMap(); c && gauges) gauges->StorePlacement(c->name, gauge);
    }

private:
    CLogGraphDlg& m_w;
};
} // namespace

bool CLogGraphDlg::SaveToFile(const std::string& path, bool sessionOnly) {
    if (SaveKindOfPath(path).empty()) {
        // Only ".log" and ".dif" are written; a file of another name stays untouched.
        ShowMessage(kStrCantOpenFileSave);
        return false;
    }
    // The pane's current view is written into the session first, so the saved session record
    // carries it.
    if (m_graphPane) m_graphPane->Model().StoreViewInSession(m_currentSession);
    SaveContext context(*this);
    SaveLogOptions options;
    options.genericStore = LogWindowEnv().genericTemplateStore;
    // Each occupied slot contributes the same entry that the Template Manager's save builds, so a
    // file's layout and a template agree.
    for (int i = 0; i < kAllChannelSlots; ++i) {
        TemplateChannelEntry e;
        if (m_document->SlotAt(i) && GetChannelTemplateState(i, e)) options.layout.push_back(e);
    }
    if (IGaugeSet* gauges = GaugeMap()) options.layoutGauges = gauges->Serialize();
    options.genericLayouts = m_genericLayouts;
    // A DIF file is written row by row, as Export writes it: with the same
    // progress and its Cancel.
    std::unique_ptr<CLoadingLogDlg> difProgress;
    // The progress dialog is owned here, and options holds only a raw pointer to it. That pointer
    // is valid only for the SaveLogFile call; the dialog is destroyed when this method returns.
    if (SaveKindOfPath(path) == "dif") {
        difProgress = std::make_unique<CLoadingLogDlg>(this);
        options.difProgress = difProgress.get();
    }
    // The old name and path are kept because SaveLogFile can change the document's path; the
    // checks below compare against them.
    const std::string oldShort = m_document->shortName;
    const std::string oldPath = m_document->filePath;
    // A nonzero result counts as failure. It skips the saved mark, the rename notice, the
    // recent-file entry and the template refresh, and SaveAs then leaves the log folder as it was.
    if (SaveLogFile(*m_document, &context, path, sessionOnly, options) != 0) return false;
    if (!sessionOnly) {
        MarkSaved();
        // Only file windows whose canonical path changed announce a rename. Saving over the same
        // file through another spelling of its path gives equal canonical paths and no notice.
        if (m_mode == LogWindowList::File && CanonicalPath(oldPath) != CanonicalPath(path) && LogWindowEnv().logRenamed)
            LogWindowEnv().logRenamed(*this, oldShort);
    } else if (m_document->filePath != oldPath) {
        // A single session saved elsewhere leaves the log where it was.
        m_document->SetFilePath(oldPath);
        // Only a log that had no path gets its old short name back by hand.
        if (oldPath.empty()) m_document->shortName = oldShort;
    }
    if (LogWindowEnv().addRecentFile) LogWindowEnv().addRecentFile(path);
    // The log's own file is a template source, and its path may have just changed.
    UpdateTemplatesMenu();
    return true;
}

// ---------------------------------------------------------------- clipboard

void CLogGraphDlg::OnCopy() {
    if (!m_currentSession) return;
    SessionClipboard& clip = TheSessionClipboard();
    // The clipboard records pointers to the live session and document. Paste reads the session
    // from there later, and AdaptClipboardSession compares the document pointer with its own.
    clip.session = m_currentSession;
    clip.document = m_document;
    // Paste takes the channels that were shown when the session was copied.
    for (int i = 0; i < kSessionSlots; ++i) {
        const CChannel* c = m_document->Analog(i);
        // One flag per session slot: true only for an analog channel that exists and is shown.
        clip.pasteSlots[size_t(i)] = c && c->visible;
    }
    // Built in memory: nothing is written to the current folder on the way.
    if (QClipboard* cb = QApplication::clipboard())
        cb->setText(FromCp1252(ClipboardTable(*m_document, *m_currentSession)));
}

int CLogGraphDlg::AdaptClipboardSession(SessionRecord* session) {
    const SessionClipboard& clip = TheSessionClipboard();
    // A session copied from this same document needs no conversion. A null session, or a failed
    // conversion, shows the paste message and returns 0.
    if (session && clip.document == m_document) return 1;
    // Channels of another unit are converted through the program's unit
    // library, which may ask the user for a formula it does not know.
    if (session && clip.document &&
        AdaptPastedSession(*m_document, clip.document, *session, TheFormulaServices().units) > 0)
        return 1;
    ShowMessage(kStrCantPaste, MsgButtons::Ok, MsgIcon::Stop);
    return 0;
}

void CLogGraphDlg::PasteAsNewSession() {
    SessionClipboard& clip = TheSessionClipboard();
    if (!clip.session) return;
    // When CountSelectedRuns reports two or more, the paste is refused before anything is cloned.
    if (CountSelectedRuns(clip.session) >= 2) {
        ShowMessage(kStrCantPasteMultiple, MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    SessionRecord* s = CloneSelectedPart(m_document->sessions, clip.session);
    if (!s) {
        ShowMessage(kStrNoMemory, MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    if (!AdaptClipboardSession(s)) {
        // A clone that cannot be adapted is freed here, so no unusable session is left.
        FreeSession(s);
        return;
    }
    // The session menu is rebuilt so the new session is listed before SelectSession switches to
    // it.
    m_modified = 1;
    RebuildMenus();
    SelectSession(GetSessionIndex(s));
}

void CLogGraphDlg::PasteAsOverlay() {
    if (!m_currentSession || !TheSessionClipboard().session) return;
    // Any old overlay is dropped first, so a failed clone or adaptation leaves the session without
    // one.
    m_currentSession->overlay.reset();
    SessionRecord* o = CloneClipboardSession(m_currentSession);
    if (!o) {
        ShowMessage(kStrNoMemory, MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    if (!AdaptClipboardSession(o)) {
        m_currentSession->overlay.reset();
        return;
    }
    int unselected = 0;
    while (unselected < o->count && !(uint16_t(o->flags[size_t(unselected)]) & kSampleSelected)) ++unselected;
    CLogGraphModel& m = m_graphPane->Model();
    // For example, firstVisible 1000, sampleOrigin 200 and unselected 5 give an overlayShift of
    // 795.
    m_currentSession->overlayShift = m.firstVisible - m_currentSession->sampleOrigin - unselected;
    uint32_t bits = 0;
    for (int b = 0; b < kBitChannelSlots; ++b)
        if (const CChannel* c = m_document->Bit(b); c && c->visible) bits |= 1u << b;
    m.overlayBitMask = bits;
    if (QAction* a = Action(kCmdOverlay)) a->setEnabled(true);
    // The scroll-overlay tool is entered through OnCommand, so its tool code and the Overlay check
    // match the new overlay.
    OnCommand(kCmdScrollOverlay);
    InvalidatePanes(1, 0);
    RefreshAllPlots(m_xyPlots);
}

void CLogGraphDlg::RemoveOverlay() {
    if (!m_currentSession) return;
    // This undoes the paste: the overlay goes, the Overlay tool is greyed, and the hand tool comes
    // back.
    m_currentSession->overlay.reset();
    if (QAction* a = Action(kCmdOverlay)) a->setEnabled(false);
    SelectHandTool();
    InvalidatePanes(1, 0);
    RefreshAllPlots(m_xyPlots);
}

// ---------------------------------------------------------------- selections and sessions

void CLogGraphDlg::AfterSessionEdit() {
    // This is the common tail after the current session's flags change: session state, panes, and
    // every open histogram.
    OnSessionChanged();
    InvalidatePanes(1, 0);
    RefreshHistograms();
}

void CLogGraphDlg::SelectWholeSession() {
    if (!m_currentSession) return;
    // Every entry of the flags vector is marked, regardless of the session's count.
    for (int16_t& f : m_currentSession->flags) f = int16_t(uint16_t(f) | kSampleSelected);
    AfterSessionEdit();
}

void CLogGraphDlg::DeleteMeasurements() {
    if (!m_currentSession) return;
    // Labels and marks go; the note bits and the selection stay.
    for (int16_t& f : m_currentSession->flags) f = int16_t(uint16_t(f) & 0xBC00u);
    InvalidatePanes(1, 0);
}

void CLogGraphDlg::GoToNextSelection() {
    // The next call, shown in numbers: with selected runs at samples 3 to 5 and 9 to 10 of 12, the
    // first call finds 3. The next call starts at 4, skips 4 and 5 because their predecessor is
    // selected, and finds 9. After that the search wraps round to 3.
    SessionRecord* s = m_currentSession;
    // Without a selection, the temporary marks are cleared and the user is told, whatever the walk
    // position.
    if (!s || !m_selectionEdges) {
        ClearTemporaryMarks();
        ShowMessage(kStrNoSelectionFound);
        InvalidatePanes(1, 0);
        return;
    }
    // The walk covers only indices present in both the count and the flags vector.
    const int n = std::min(int32_t(s->count), int32_t(s->flags.size()));
    if (n <= 0) return;
    auto selected = [s](int i) { return (uint16_t(s->flags[size_t(i)]) & kSampleSelected) != 0; };
    int start = 0;
    bool prevSelected = false;
    int pos = std::clamp(m_selectionWalkPos, 0, n - 1);
    // When the remembered sample still carries the temporary mark, that mark is removed and the
    // search starts after it. prevSelected keeps it from counting as the start of a run again.
    if (uint16_t(s->flags[size_t(pos)]) & kSampleTemporaryMark) {
        s->flags[size_t(pos)] = int16_t(uint16_t(s->flags[size_t(pos)]) & 0xBC00u);
        prevSelected = selected(pos);
        start = pos + 1;
    }
    int found = -1;
    for (int k = 0; k < n && found < 0; ++k) {
        const int i = (start + k) % n;
        // The wrap to index 0 forgets the last sample's selection, so a run beginning at sample 0
        // counts even when the session's last sample is selected.
        if (i == 0) prevSelected = false;
        if (selected(i) && !prevSelected) found = i;
        prevSelected = selected(i);
    }
    if (found < 0) return;
    CLogGraphModel& m = m_graphPane->Model();
    const int visible = VisibleSamples();
    const int a = found + s->sampleOrigin;
    // A target left of the view is centred, but never before sampleOrigin. A target within 16 /
    // timeZoom samples of the right edge is centred, but never past the end. For example, with
    // visible 400, n 5000 and origin 0, a = 4900 gives min(4700, 4600) = 4600. The zoom floor of
    // 0.01 keeps the division defined.
    if (a < m.firstVisible) m.firstVisible = std::max(s->sampleOrigin, a - visible / 2);
    else if (a > m.firstVisible + visible - int(16 / std::max(0.01f, m.timeZoom)))
        m.firstVisible = std::max(s->sampleOrigin, std::min(a - visible / 2, s->sampleOrigin + n - visible));
    // The found sample keeps only the bits the mask keeps and gains the fixed pattern.
    // m_selectionWalkPos remembers it for the next call.
    s->flags[size_t(found)] = int16_t((uint16_t(s->flags[size_t(found)]) & 0xBC00u) | 0x4002u);
    m_temporarySelection = 1;
    m_selectionWalkPos = found;
    m_graphPane->RefreshAfterScroll();
    InvalidatePanes(1, 0);
}

void CLogGraphDlg::DeleteSelection() {
    SessionRecord* s = m_currentSession;
    if (!s || !m_selectionEdges || RecordingIntoShownSession()) return;
    // Only selections touching the session's ends can be cut; a middle selection, flagged by bit 2
    // of m_selectionEdges, gets a message instead.
    if (m_selectionEdges & 2) {
        ShowMessage(kStrCantDeleteMiddle);
        return;
    }
    const int n = std::min(int32_t(s->count), int32_t(s->flags.size()));
    auto selected = [s](int i) { return (uint16_t(s->flags[size_t(i)]) & kSampleSelected) != 0; };
    bool asked = false, cut = false;
    if (m_selectionEdges & 1) {
        int i = 0;
        while (i < n && selected(i)) ++i;
        if (i < n) {
            if (ShowMessage(kStrConfirmDeleteSelection, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes) return;
            asked = true;
            DeleteLeadingSamples(s, i);
            cut = true;
        }
    }
    // The length is read again because the leading cut may have shortened the session.
    const int m = std::min(int32_t(s->count), int32_t(s->flags.size()));
    if (m > 0 && selected(m - 1)) {
        int a = m - 1;
        while (a > 0 && selected(a - 1)) --a;
        if (a == 0) {
            DeleteCurrentSession(!asked);
            return;
        }
        if (!asked && ShowMessage(kStrConfirmDeleteSelection, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
            return;
        CutSessionAt(s, a);
        cut = true;
    }
    // Arrays are trimmed, the unsmoothed copy included, and the log marked modified only when
    // something was actually cut.
    if (cut) {
        TrimSessionArrays(s);
        if (s->unsmoothed) TrimSessionArrays(s->unsmoothed.get());
        m_modified = 1;
    }
    // The view returns to the session's start, and the walk position is reset because sample
    // indices have moved.
    m_graphPane->Model().AttachSession(s, 1);
    m_graphPane->Model().firstVisible = s->sampleOrigin;
    m_graphPane->UpdateScrollBar();
    m_selectionWalkPos = 0;
    ShowSessionLength();
    AfterSessionEdit();
    RedrawAll();
}

void CLogGraphDlg::DeleteCurrentSession(bool ask) {
    // While a realtime window records, nothing happens. The last remaining session is never
    // deleted.
    if (m_mode == LogWindowList::Realtime && Acquisition().recording.load()) return;
    SessionRecord* old = m_currentSession;
    if (!old) return;
    if (CountSessions(m_document->sessions) < 2) {
        ShowMessage(kStrCantDeleteLastSession, MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    if (ask && ShowMessage(kStrConfirmDeleteSession, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes) return;
    // The following session becomes current; when the last one is deleted, the one before it does.
    SessionRecord* next = old->next ? old->next : GetSessionAt(GetSessionIndex(old) - 1, m_document->sessions);
    m_selectionWalkPos = 0;
    RemoveSession(old, next);
    m_modified = 1;
    RebuildMenus();
    RebuildSessionTabs();
    UpdateTitle();
    ShowSessionLength();
    RedrawAll();
    RestartPlayback();
}

void CLogGraphDlg::EditSessionInfo() {
    if (!m_currentSession) return;
    CSessionInfoDlg dlg(m_currentSession, this);
    dlg.exec();
    // The modal dialog reports its changes afterwards. A name change refreshes the session menu
    // and title; the tabs are rebuilt in any case.
    if (dlg.Modified()) m_modified = 1;
    if (dlg.NameChanged()) {
        FillSessionMenu(*m_document, TopMenu(2), kSessionMenuBase, m_currentSession);
        UpdateTitle();
    }
    RebuildSessionTabs();
}

// ---------------------------------------------------------------- mixture and fuel

void CLogGraphDlg::ShowMixture(bool afr) {
    // AFR passes the document's current ratio, Lambda passes 1.0. Each mixture channel is then
    // redrawn with it.
    m_document->SetStoichRatio(afr ? m_document->stoichRatio : 1.0f);
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        const CChannel* c = m_document->Analog(i);
        if (!c || !c->IsMixture()) continue;
        // Windows other than file windows also tell the environment's channelChanged hook about
        // each mixture channel.
        if (m_mode != LogWindowList::File && LogWindowEnv().channelChanged) LogWindowEnv().channelChanged(i);
        OnChannelChanged(i);
    }
    m_modified = 1;
    RefreshHistograms();
}

void CLogGraphDlg::SetFuelType(float ratio) {
    // The ratio is stored first, and then the display switches to AFR, so choosing a fuel always
    // shows AFR.
    m_document->stoichRatio = ratio;
    ShowMixture(true);
}

void CLogGraphDlg::CustomFuel() {
    CFuelPropertiesDlg dlg(this);
    dlg.SetRatioText(CustomFuelText(m_document->stoichRatio));
    if (dlg.exec() != QDialog::Accepted) return;
    // Text that ParseCustomFuel rejects leaves the ratio and display unchanged.
    if (const std::optional<float> r = ParseCustomFuel(dlg.RatioText())) SetFuelType(*r);
}

// ---------------------------------------------------------------- channels

void CLogGraphDlg::SetChannelVisible(int slot, bool visible, bool relayout) {
    CChannel* c = m_document->SlotAt(slot);
    if (!c) return;
    c->visible = visible ? 1 : 0;
    // Only analog slots take part in the display order: a shown channel is inserted with order 0,
    // a hidden one with 254. Passing relayout false lets callers change several channels before a
    // single relayout.
    if (slot < kAnalogChannelSlots) m_document->InsertDisplayOrder(slot, visible ? 0 : 254);
    if (relayout) RelayoutAfterVisibility();
}

void CLogGraphDlg::RelayoutAfterVisibility() {
    // The active and current channel become whichever slot now heads displayOrder.
    m_activeChannel = m_document->displayOrder[0].slot;
    if (m_graphPane) m_graphPane->Model().currentChannel = m_activeChannel;
    if (m_panes && m_panes->ScalePane()) m_panes->ScalePane()->SetRegroup();
    LayoutPanes();
    // Shown or hidden, the channel's samples are the same: nothing to count again.
    RepaintPanesAndCharts();
}

void CLogGraphDlg::ToggleChannelVisibility(int slot, bool relayout) {
    const CChannel* c = m_document->SlotAt(slot);
    if (c) SetChannelVisible(slot, !c->visible, relayout);
}

void CLogGraphDlg::DeleteChannel(int slot, bool ask) {
    CChannel* c = m_document->SlotAt(slot);
    if (!c) return;
    if (ask && ShowMessage(FillText(LoadString(kStrDeleteChannelQuestion), {c->name}), MsgButtons::YesNo,
                           MsgIcon::Question) != MsgResult::Yes)
        return;
    if (c->visible && slot < kAnalogChannelSlots) ToggleChannelVisibility(slot, false);
    // The loop walks a copy, since closing a histogram may remove it from m_histograms through
    // HistogramClosed.
    for (CHistogramDlg* h : std::vector<CHistogramDlg*>(m_histograms))
        if (h->Slot() == slot) h->close();
    if (slot < kAnalogChannelSlots) CloseChartsUsingChannel(m_charts, slot);
    if (slot < kAnalogChannelSlots) ClosePlotsShowingChannel(m_xyPlots, slot);
    // The playback's gauges read the channel on every frame: they let go of it before it is freed.
    if (LogWindowEnv().playbackChannelDeleted) LogWindowEnv().playbackChannelDeleted(*this, c->name);
    // The window's own copy of the gauges loses the channel's too, open playback or not.
    if (m_gaugeCopy) m_gaugeCopy->DropChannel(slot);
    // The marker is cleared before the channel's data is removed, so the pane never points at a
    // freed slot.
    if (m_graphPane && m_graphPane->Model().minMaxChannel == slot) m_graphPane->Model().minMaxChannel = -1;
    m_document->RemoveChannelData(slot);
    m_document->GetDisplayOrder();
    m_activeChannel = m_document->displayOrder[0].slot;
    if (m_graphPane) m_graphPane->Model().currentChannel = m_activeChannel;
    if (m_panes && m_panes->ScalePane()) m_panes->ScalePane()->SetRegroup();
    m_modified = 1;
    const bool samples = m_currentSession && m_currentSession->count > 0;
    const int nonBit = m_document->CountChannels(true);
    // Open Chart needs samples and more than two non-bit channels; with only 2 left, it is greyed.
    if (QAction* a = Action(kCmdOpenChart)) a->setEnabled(samples && nonBit > 2);
    if (QAction* a = Action(kCmdNewXYPlot)) a->setEnabled(XYEnabled(CommandState()));
    RebuildMenus();
    LayoutPanes();
    RedrawAll();
}

void CLogGraphDlg::ConfigureChannel(int slot) {
    CChannel* c = m_document->SlotAt(slot);
    if (!c) return;
    // Math channels, and bit channels carrying kMathBitMarker as their ratio, open the formula
    // calculator preloaded with their formula. Computed channels do nothing.
    const bool math = c->kind == znx::kKindMath || (c->kind == znx::kKindBit && c->stoichRatio == CChannel::kMathBitMarker);
    if (math) {
        m_formulaText = c->formula;
        OpenFormulaCalculator();
        return;
    }
    if (c->kind == znx::kKindComputed) return;
    if (!LogWindowEnv().configureInput) {
        LaterWindow(kCmdConfigureChannel);
        return;
    }
    // A true result from the hook means the channel changed and needs the full update; otherwise
    // only a repaint follows.
    if (LogWindowEnv().configureInput(*this, slot)) ChannelConfigured(slot);
    else RepaintPanesAndCharts();
}

void CLogGraphDlg::ChannelConfigured(int slot) {
    // File logs rebuild the channel's tables themselves, while other windows notify the
    // environment's channelChanged hook instead.
    if (m_mode == LogWindowList::File) {
        if (CChannel* c = m_document->SlotAt(slot)) c->RebuildTables();
    } else if (LogWindowEnv().channelChanged) {
        LogWindowEnv().channelChanged(slot);
    }
    OnChannelChanged(slot);
    RedrawAll();
}

void CLogGraphDlg::OpenSmoothDialog(int slot) {
    if (!m_panes) return;
    const CChannel* c = m_document->Analog(slot);
    // A negative slot or an empty slot opens the dialog without a channel.
    if (slot < 0 || !c) {
        m_panes->OpenSmoothDialog({}, std::string());
        return;
    }
    m_panes->OpenSmoothDialog({slot}, c->name);
}

void CLogGraphDlg::OpenFormulaCalculator() {
    CMathTraceDlg dlg(m_document, m_currentSession, this);
    dlg.ownerLogWindow = this;
    dlg.formulaText = m_formulaText;
    dlg.exec();
    // A channel it made or replaced was announced on its own (and marked the log).
    RepaintPanesAndCharts();
    RefreshHistograms();
}

void CLogGraphDlg::OnMathChannelChanged(int slot, bool isBit) {
    OnMathChannelChanged(slot, isBit ? 1 : 0);
    RebuildMenus();
    LayoutPanes();
}

// ---------------------------------------------------------------- histograms

CHistogramDlg* CLogGraphDlg::OpenHistogram(int slot) {
    const CChannel* c = m_document->Analog(slot);
    // Bit channels, and slots without a channel, get no histogram and return nullptr.
    if (!c || c->kind == znx::kKindBit) return nullptr;
    // Each slot has at most one histogram: an existing one is restored and raised instead of
    // opening a second.
    for (CHistogramDlg* h : m_histograms)
        if (h->Slot() == slot) {
            h->showNormal();
            h->raise();
            return h;
        }
    auto* h = new CHistogramDlg(this, slot, m_currentSession, this);
    m_histograms.push_back(h);
    // A new window keeps clear of the other histograms and of the X-Y plots.
    std::vector<QWidget*> others(m_histograms.begin(), m_histograms.end());
    for (CXYPlotWindow* p = m_xyPlots; p; p = p->next)
        if (auto* pw = dynamic_cast<QWidget*>(p)) others.push_back(pw);
    // The window starts at this window's x, 20 pixels above its top (but not above 0), and is
    // placed clear of the windows gathered above.
    h->PlaceWindow(x(), std::max(0, y() - 20), 0, 0, others);
    h->show();
    return h;
}

void CLogGraphDlg::HistogramClosed(CHistogramDlg* h) {
    m_histograms.erase(std::remove(m_histograms.begin(), m_histograms.end(), h), m_histograms.end());
    // Deletion is deferred so the histogram is not destroyed while its own close handling is still
    // running.
    h->deleteLater();
}

void CLogGraphDlg::changeEvent(QEvent* e) {
    // The histograms and charts go out of sight while their window is minimised and come back with it.
    if (e->type() == QEvent::WindowStateChange) {
        // Histograms, charts and plots all follow this window's minimised state; any other state
        // change shows them again.
        for (CHistogramDlg* h : m_histograms) h->setVisible(!isMinimized());
        if (isMinimized()) HideAllCharts(m_charts), HideAllPlots(m_xyPlots);
        else ShowAllCharts(m_charts), ShowAllPlots(m_xyPlots);
    }
    QWidget::changeEvent(e);
}

void CLogGraphDlg::RefreshHistograms() {
    for (CHistogramDlg* h : m_histograms) h->SetSession(m_currentSession);
}

void CLogGraphDlg::CascadeWindows() {
    CascadeAllPlots(m_xyPlots);
    if (m_histograms.empty()) return;
    for (CHistogramDlg* h : m_histograms) h->raise();
    // The first histogram goes to (20, 20). Each later one is placed from the same point but clear
    // of those already placed.
    m_histograms.front()->move(20, 20);
    std::vector<QWidget*> placed{m_histograms.front()};
    for (size_t i = 1; i < m_histograms.size(); ++i) {
        m_histograms[i]->PlaceWindow(20, 20, 0, 0, placed);
        placed.push_back(m_histograms[i]);
    }
}

void CLogGraphDlg::ShowHideChannels() {
    CShowHideChannelsDlg dlg(this, this);
    dlg.exec();
}

// ---------------------------------------------------------------- templates

int CLogGraphDlg::GetChannelTemplateState(int slot, TemplateChannelEntry& e) const {
    // The return value is 1 in every case. An empty slot gives a hidden entry with no name. A bit
    // channel fills only name, order, hidden and isBit.
    const CChannel* c = m_document->SlotAt(slot);
    e = TemplateChannelEntry{};
    if (!c) {
        e.hidden = 1;
        return 1;
    }
    e.SetName(c->name);
    e.order = c->order;
    e.hidden = c->visible ? 0 : 1;
    if (slot >= kAnalogChannelSlots || c->kind == znx::kKindBit) {
        e.isBit = 1;
        return 1;
    }
    e.displayWord1 = uint32_t(c->quarterLowCode);
    e.displayWord2 = uint32_t(c->quarterHighCode);
    // The half-width, not the window the Smooth dialog shows (2w + 1 samples).
    e.smoothingSeconds = SamplesToSeconds(m_currentSession ? m_currentSession->smoothing[size_t(slot)] : 0);
    e.marker = m_graphPane && m_graphPane->Model().minMaxChannel == slot ? 1 : 0;
    return 1;
}

void CLogGraphDlg::ApplyTemplate(int id) {
    // The id is looked up in the table UpdateTemplatesMenu built; an id no longer listed does
    // nothing.
    const auto item = std::find_if(m_templateItems.begin(), m_templateItems.end(),
                                   [id](const TemplateItem& t) { return t.id == id; });
    if (item == m_templateItems.end()) return;
    const std::optional<LoadedTemplate> t = TemplateStore(item->path, kTagFrpc).LoadTemplate(item->name);
    if (!t) {
        ShowMessage(kStrCantOpenFile);
        return;
    }
    // A template saved with gauge assignments brings them to the window's gauges.
    if (IGaugeSet* gauges = GaugeMap(); !t->blob.empty() && gauges && gauges->LoadFromBlock(*m_document, t->blob) &&
        LogWindowEnv().gaugesLoaded)
        LogWindowEnv().gaugesLoaded(*this);
    int smoothing[kSessionSlots];
    // Every slot starts at kKeepSmoothing, so channels the template does not name keep their own
    // smoothing.
    std::fill(std::begin(smoothing), std::end(smoothing), kKeepSmoothing);
    bool anySmoothing = false;
    for (const TemplateChannelEntry& e : t->entries) {
        if (e.isBit) {
            // Bit entries only set visibility, found by name; names this log lacks are skipped.
            const int b = m_document->FindChannelIndexByName(e.Name(), kBitChannels);
            if (CChannel* c = b >= 0 ? m_document->Bit(b) : nullptr) c->visible = e.hidden ? 0 : 1;
            continue;
        }
        const int slot = m_document->FindChannelIndexByName(e.Name(), kAnalogChannels);
        CChannel* c = slot >= 0 ? m_document->Analog(slot) : nullptr;
        if (!c) continue;
        // Hidden channels get order 254, as SetChannelVisible gives them, so template order and
        // manual hiding agree.
        m_document->InsertDisplayOrder(slot, e.hidden ? 254 : e.order);
        c->visible = e.hidden ? 0 : 1;
        c->quarterLowCode = int32_t(e.displayWord1);
        c->quarterHighCode = int32_t(e.displayWord2);
        // When several entries carry a marker, the last one wins.
        if (e.marker && m_graphPane) m_graphPane->Model().minMaxChannel = slot;
        // A time of 0 or more is remembered (0 removes the smoothing); a
        // negative one keeps the log's own.
        if (e.smoothingSeconds >= 0.0) {
            // A time whose sample count exceeds kSmoothMaxHalfWidth is cut down to that maximum.
            smoothing[slot] = std::clamp(SecondsToSamples(e.smoothingSeconds), 0, kSmoothMaxHalfWidth);
            anySmoothing = true;
        }
    }
    if (anySmoothing) {
        // The profile question is asked only when some entry carried a smoothing time. The log is
        // marked modified only when ApplyProfileSmoothing reports a change.
        CSmoothProfileDlg ask(this);
        const int answer = ask.exec();
        if (ApplyProfileSmoothing(answer, m_currentSession, smoothing) > 0) m_modified = 1;
    }
    m_activeChannel = m_document->displayOrder[0].slot;
    if (m_graphPane) m_graphPane->Model().currentChannel = m_activeChannel;
    if (m_panes && m_panes->ScalePane()) m_panes->ScalePane()->SetRegroup();
    LayoutPanes();
    RedrawAll();
}

void CLogGraphDlg::TemplateManager() {
    class tq::TemplateManager manager(kTagFrpc, LogWindowEnv().genericTemplateStore,
                                      TemplatesUsableForPath(m_document->filePath) ? m_document->filePath : std::string());
    CTemplateManagerDlg dlg(
        manager,
        [this](TemplateStore& store, const std::string& name) {
            std::vector<TemplateChannelEntry> entries;
            for (int i = 0; i < kAllChannelSlots; ++i) {
                TemplateChannelEntry e;
                // The save callback collects the same per-slot entries and gauge bytes as
                // SaveToFile, so a saved template matches a saved layout.
                if (m_document->SlotAt(i) && GetChannelTemplateState(i, e)) entries.push_back(e);
            }
            const std::vector<uint8_t> gauges = GaugeMap() ? GaugeMap()->Serialize() : std::vector<uint8_t>();
            return store.SaveLogTemplate(name, entries, gauges);
        },
        true, this);
    dlg.exec();
    // The menu is rebuilt after the dialog closes, since templates may have been added, renamed or
    // removed.
    UpdateTemplatesMenu();
}

} // namespace tq
