#pragma once
// The window in which one log is shown and, for the live log, recorded.
// Three modes fixed at construction by the window list it joins: the
// realtime log (at most one; records sessions from the device chain), the
// device-memory log (at most one) and file logs (any number).
//
// The window hosts the graph pane and keeps the places of the scale pane,
// the bit-channel strip, the splitters and the value list in its layout.

#include "logwindow/LogGraphPane.h"
#include "formula/FormulaHosts.h"

#include "platform/WindowPlacement.h"
#include "settings/RememberedFolder.h"
#include "znx/records.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QTabBar;
class QToolBar;

namespace tq {

class CChartWindow;
class CXYPlotWindow;
class CLogDocument;
class CLogGraphDlg;
class IGaugeSet;
class CLogWindowPanes;
class CHistogramDlg;
struct SessionRecord;
struct TemplateChannelEntry;
struct LogCommandState;
enum class LogPopup;

enum class LogWindowList { Realtime, DeviceMemory, File };

// The three program-wide window lists.
struct LogWindowLists {
    CLogGraphDlg* realtime = nullptr;
    CLogGraphDlg* deviceMemory = nullptr;
    CLogGraphDlg* fileHead = nullptr;
};
LogWindowLists& LogWindows();

// A log file's path in the form windows compare: absolute, links and dots
// resolved as far as the file system allows; the path itself when that fails.
std::string CanonicalPath(const std::string& path);

// What the log windows need of the rest of the program; the application
// fills it at start-up (tests script it).
struct LogWindowEnvironment {
    // The document the device chain feeds (null: none).
    CLogDocument* liveDocument = nullptr;
    // Waits until the acquisition thread has no append in progress; the
    // thread marks an append busy before it looks at the recording flag.
    std::function<void()> waitForAppendIdle;
    // Save of the log (the File menu's Save); true when saved.
    std::function<bool(CLogGraphDlg&)> save;
    // Rewrites the window info of a TQ2.0 file in place on close.
    std::function<void(CLogGraphDlg&)> updateFileWindowInfo;
    // The dashboard greys or restores its recording-sensitive controls.
    std::function<void()> recordingChanged;
    // Pause was toggled: the dashboard restarts its blinking.
    std::function<void()> pauseToggled;
    // The window has closed: the owner destroys and deletes it.
    std::function<void(CLogGraphDlg*)> windowClosed;
    // Comment dialog for notes (null result: none).
    std::function<std::unique_ptr<SampleComment>(const SampleComment*, int*)> editComment;
    // Arms a realtime trigger for a triggered recording; false when it has no conditions.
    std::function<bool(CLogDocument&)> armTrigger;
    // Set while the program ends without anyone to ask (a termination
    // signal): a modified log is not asked about but saved by this, under a
    // new name, so nothing recorded is lost.
    std::function<bool(CLogGraphDlg&)> saveUnattended;
    // The program's log folder (null: none): the save, export and print
    // dialogs start there; Save As and Save current session only move it.
    RememberedFolder* logFolder = nullptr;
    // The generic template store ("TQTemplates" in the settings folder).
    std::string genericTemplateStore;
    // A saved log heads the recent files; a file window's "Logs" entry follows a new name.
    std::function<void(const std::string&)> addRecentFile;
    std::function<void(CLogGraphDlg&, const std::string& oldShortName)> logRenamed;
    // The save dialog: the chosen path, empty when cancelled (tests script it).
    std::function<std::string(CLogGraphDlg&, const std::string& defaultName)> chooseSavePath;
    // Windows that come with their own work (charts, X-Y plots, exports,
    // printing, playback, search, libraries, wizards): the command id; false
    // when there is none yet, and the window says so.
    std::function<bool(CLogGraphDlg&, int commandId)> openWindow;
    // "Configure Input" for a channel of the window's log; true when the user changed it.
    std::function<bool(CLogGraphDlg&, int slot)> configureInput;
    // The dashboard's manual (command 36996).
    std::function<void()> openManual;
    // The dashboard hears of a channel changed by a log window (WM_CHANNEL_CHANGED).
    std::function<void(int slot)> channelChanged;
    // Plays the window's current session back through the gauges.
    std::function<void(CLogGraphDlg&)> openPlayback;
    // Whether the window's playback is open (its commands grey some items).
    std::function<bool(const CLogGraphDlg&)> playbackOpen;
    // The window's playback (when it has one) follows the log: a channel is
    // about to be deleted (its gauges must go while it still exists), the
    // session's selection shape changed.
    std::function<void(CLogGraphDlg&, const std::string& channelName)> playbackChannelDeleted;
    std::function<void(CLogGraphDlg&, int selectionShape)> playbackSelectionChanged;
    // The view was scrolled by hand: the playback goes on from that sample.
    std::function<void(CLogGraphDlg&, int sample)> playbackStartAt;
    // Another session became the shown one (whatever chose it): the
    // playback starts again on it, at the graph's first visible sample.
    std::function<void(CLogGraphDlg&)> playbackSessionChanged;
    // The log's gauges were loaded from a template: whoever shows them builds them anew.
    std::function<void(CLogGraphDlg&)> gaugesLoaded;
};
LogWindowEnvironment& LogWindowEnv();
// The folder of LogWindowEnv().logFolder; empty when there is none.
std::string CurrentLogFolder();

class CLogGraphDlg : public QWidget, public ILogGraphOwner, public IMathChannelOwner {
public:
    enum Command {
        kCmdStop = 1049,
        kCmdPause = 1050,
        kCmdHand = 1051,
        kCmdSelect = 1054,
        kCmdMeasure = 1055,
        kCmdZoomOut = 1056,
        kCmdZoomIn = 1057,
        kCmdRecord = 1060,
        kCmdOverlay = 1061,
        kCmdAddNote = 1267,
        kCmdAddLabel = 1268,
        kCmdTimeMeasure = 1303,
        kCmdOpenChart = 1362,
        kCmdNewXYPlot = 1546,
        kCmdSearch = 32872,
        kCmdSwitchToHand = 32876,
        kCmdPauseMenu = 32835,
        kCmdPlayback = 36272,
        kCmdShowHide = 37224,
    };
    static constexpr int kMinWidth = 360;
    static constexpr int kMinHeight = 300;
    static constexpr int kMinValueListWidth = 5;  // its splitter stays within reach
    static constexpr int kFullSession = 65536;

    // Joins the list; owner: the dashboard (may be null in tests).
    CLogGraphDlg(CLogDocument* doc, LogWindowList list, const char* fileName, QWidget* owner);
    ~CLogGraphDlg() override;

    void OnInitDialog();

    static int RaiseIfOpen(const std::string& name, int which, int raise);
    int QueryClose();
    void StartRecording(int triggered);
    void OnStopRecording();
    void TogglePause();
    void SelectSession(int index);
    void OnSessionChanged() override;
    void InvalidatePanes(int graph, int scale);
    void OnMathChannelChanged(int slot, int bitChannel);
    // IMathChannelOwner: the formula calculator created or replaced a math channel.
    void OnMathChannelChanged(int slot, bool isBit) override;
    std::string FormulaText() const override { return m_formulaText; }
    void SetFormulaText(const std::string& text) override { m_formulaText = text; }
    void OnChannelChanged(int slot);
    // The smoothing of a channel changed (half-width in samples): the shown
    // session and its overlay take it, and the views of the channel count again.
    void OnSmoothingChanged(int slot, int halfWidth);
    // The playback window has closed: the play cursor goes, the hand tool comes back.
    void OnPlaybackClosed();
    bool PlaybackActive() const { return m_playbackActive != 0; }
    // A channel of the log was configured: a file's log rebuilds its tables,
    // the others tell the dashboard; then the window shows it anew.
    void ChannelConfigured(int slot);
    // After a change to the log: repaints the panes and the value list, the
    // histograms, X-Y plots and user charts count again; the log is modified.
    void RedrawAll();
    // Repaints the panes and the value list; the user charts read their
    // sessions again. Nothing of the log changed.
    void RepaintPanesAndCharts();
    void LayoutPanes();
    void ShowSessionLength();
    void ShowPlayPosition(int sample);
    // Keeps a sample in view (playback) and marks it in the user charts.
    void ScrollToSample(int sample);
    // The user charts drop their sample mark (playback stopped).
    void RefreshCharts();
    void UpdateTitle();
    void RebuildSessionTabs();
    void StoreWindowInfo();
    void DestroyChildWindows();
    void OnRealTimeData(const znx::SampleFrame& frame);
    void OnSessionBreak(int reconnected);
    // Every command of the menu, the accelerators, the toolbar and the panes' menus.
    void OnCommand(int id);
    // The per-channel, per-session and per-template ranges; false when the id is in none.
    bool OnCommandRange(int id);
    // Greys and checks a menu of the menu bar (position 0-6) before it opens.
    void OnInitMenuPopup(QMenu* popup, int position);
    LogCommandState CommandState() const;
    QMenuBar* MenuBar() const { return m_menuBar; }
    QMenu* TopMenu(int position) const;
    void RebuildMenus();
    void UpdateTemplatesMenu();
    void UpdateChannelMenuItems(int slot);
    // The window of a later command is not there yet: says so unless the environment opens it.
    void LaterWindow(int commandId);

    bool SaveToFile(const std::string& path, bool currentSessionOnly);
    void SaveAs(bool currentSessionOnly);
    std::string DefaultSaveName(bool currentSessionOnly) const;
    void OnCopy();
    int AdaptClipboardSession(SessionRecord* session);
    void PasteAsOverlay();
    void PasteAsNewSession();
    void RemoveOverlay();
    void DeleteSelection();
    void DeleteCurrentSession(bool ask);
    void GoToNextSelection();
    void SelectWholeSession();
    void DeleteMeasurements();
    void EditSessionInfo();
    void SetFuelType(float ratio);
    void ShowMixture(bool afr);
    void CustomFuel();
    void ToggleChannelVisibility(int slot, bool relayout);
    void SetChannelVisible(int slot, bool visible, bool relayout);
    // The first channel of the display order becomes current; panes laid out.
    void RelayoutAfterVisibility();
    void DeleteChannel(int slot, bool ask);
    void ConfigureChannel(int slot);
    void OpenSmoothDialog(int slot);
    CHistogramDlg* OpenHistogram(int slot);
    void HistogramClosed(CHistogramDlg* h);
    const std::vector<CHistogramDlg*>& Histograms() const { return m_histograms; }
    void RefreshHistograms();
    void CascadeWindows();
    void ShowHideChannels();
    void OpenFormulaCalculator();
    void TemplateManager();
    void ApplyTemplate(int id);
    int GetChannelTemplateState(int slot, TemplateChannelEntry& entry) const;
    int SelectionEdges() const { return m_selectionEdges; }
    int ShowInputNames() const { return m_showInputNames; }
    void SelectHandTool();
    QString ToolTipFor(int commandId) const;
    QString SessionTabToolTip(int index) const;

    // ILogGraphOwner
    SessionRecord* CurrentSession() const override { return m_currentSession; }
    void InvalidateChannelPanes(int graph, int scale, int slot) override;
    void RepaintStrip() override;
    void ClearTemporaryMarks() override;
    void AddModified(int flags) override { m_modified |= flags ? 1 : 0; }
    void SetScrolledAway(int away) override { m_scrolledAway = away; }
    void PostCommand(int id) override;
    bool LegendShown() const override { return m_legendShown; }
    bool IsRealtimeWindow() const override { return m_mode == LogWindowList::Realtime; }
    bool RecordingIntoShownSession() const override;
    std::unique_ptr<SampleComment> EditComment(const SampleComment* existing, int* modified) override;
    void SetValueListCursor(int sample) override;
    void PlaybackStartAt(int sample) override;
    CLogWindowPanes* Panes() const { return m_panes.get(); }

    LogWindowList Mode() const { return m_mode; }
    CLogDocument* Document() const { return m_document; }
    // The gauges the window's playback shows and its templates carry: a
    // file's own, or for the realtime and device-memory logs a copy made
    // when the window opened, so that playback edits never reach the
    // dashboard's gauges (nor its later edits the playback).
    IGaugeSet* GaugeMap() const;
    SessionRecord* RecordingSession() const { return m_recordingSession; }
    CLogGraphPane* GraphPane() const { return m_graphPane; }
    int Modified() const { return m_modified; }
    int ScrolledAway() const { return m_scrolledAway; }
    int SavedSampleTotal() const { return int(m_savedSampleTotal); }
    void MarkSaved();
    // One of the window's X-Y plots or charts (kind kTagFrpx or kTagRpc3) has
    // put its layout into `store` as the log's last one; `stored` is the blob
    // that store now holds.
    void NoteLastLayoutStored(uint32_t kind, const std::string& store, const std::vector<uint8_t>& stored);
    QString StatusText() const;
    QTabBar* SessionTabs() const { return m_tabs; }
    QAction* Action(int id) const;
    // Pane places (graph area coordinates) of the last layout.
    QRect PanePlace(int controlId) const;
    CLogGraphDlg* Next() const { return m_next; }

    // The head of the window's list of open user chart windows.
    CChartWindow** ChartList() { return &m_charts; }
    CChartWindow* Charts() const { return m_charts; }
    // The head of the window's list of open X-Y plots.
    CXYPlotWindow** XYPlotList() { return &m_xyPlots; }
    CXYPlotWindow* XYPlots() const { return m_xyPlots; }

protected:
    void closeEvent(QCloseEvent*) override;
    void changeEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;

private:
    void Link();
    void Unlink();
    void BuildToolbar();
    void BuildMenuBar();
    QMenu* Popup(LogPopup p) const;
    void ApplyCommandStates(QMenu* menu, const LogCommandState& s);
    bool RunMenuCommand(int id);
    void AfterSessionEdit();
    // The histograms and X-Y plots of one channel count again.
    void RefreshChannelViews(int slot);
    // The playback (when open) follows the window to the session it shows now.
    void RestartPlayback();
    void SetToolbarForRecording();
    // A stopped recording that kept no sample leaves no session behind.
    bool DropEmptyRecording();
    // Frees a session of this window's log; every view that showed it
    // (locked charts too) shows `replacement`, a session of the same log.
    void RemoveSession(SessionRecord* gone, SessionRecord* replacement);
    void SetToolCode(int graph, int scale, int strip);
    void RestorePlacement();
    // The window's placement record as it stands.
    std::array<uint8_t, kWindowPlacementSize> EncodePlacement() const;
    int VisibleSamples() const;
    int Margin() const;
    QWidget* PanePlaceholder(int id);
    friend class CLogWindowPanes;

    CLogDocument* m_document = nullptr;
    std::unique_ptr<IGaugeSet> m_gaugeCopy;
    // The last X-Y plot and chart layouts (by kind) this window put into the
    // generic store, which its log's first save takes along.
    std::map<uint32_t, std::vector<uint8_t>> m_genericLayouts;
    CChartWindow* m_charts = nullptr;
    CXYPlotWindow* m_xyPlots = nullptr;
    SessionRecord* m_currentSession = nullptr;
    SessionRecord* m_recordingSession = nullptr;
    int m_activeChannel = 0;
    QWidget* m_owner = nullptr;
    LogWindowList m_list = LogWindowList::File;
    CLogGraphDlg* m_next = nullptr;
    CLogGraphDlg* m_previous = nullptr;
    LogWindowList m_mode = LogWindowList::File;
    int m_showInputNames = 0;
    int m_scrolledAway = 0;
    int m_selectionEdges = 0;
    int m_modified = 0;
    int m_playbackActive = 0;
    int m_valueListShown = 1;
    int m_valueListWidth = 0;
    int m_scaleWidth = 0;
    int m_clientWidth = 0;
    int m_stripHeight = 0;
    int64_t m_savedSampleTotal = 0;
    int m_closing = 0;
    int m_temporarySelection = 0;
    int m_selectionWalkPos = 0;
    std::string m_formulaText;
    QMenuBar* m_menuBar = nullptr;
    std::vector<QMenu*> m_topMenus;
    QMenu* m_popups[11] = {};
    std::vector<CHistogramDlg*> m_histograms;
    QMenu* m_statisticsMenu = nullptr;
    struct TemplateItem {
        int id;
        std::string path;
        std::string name;
    };
    std::vector<TemplateItem> m_templateItems;
    bool m_legendShown = false;
    bool m_ownTrigger = false;

    QToolBar* m_toolbar = nullptr;
    QActionGroup* m_toolGroup = nullptr;
    std::vector<std::pair<int, QAction*>> m_actions;
    QWidget* m_graphArea = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_timeCaption = nullptr;
    QTabBar* m_tabs = nullptr;
    CLogGraphPane* m_graphPane = nullptr;
    // Places kept for the scale pane, splitters, bit strip and value list.
    QWidget* m_scalePane = nullptr;
    QWidget* m_scaleSplitter = nullptr;
    QWidget* m_valueListSplitter = nullptr;
    QWidget* m_valueList = nullptr;
    QWidget* m_stripSplitter = nullptr;
    QWidget* m_bitStrip = nullptr;
    std::vector<std::pair<int, QRect>> m_places;
    std::unique_ptr<CLogWindowPanes> m_panes;
};

} // namespace tq
