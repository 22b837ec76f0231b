#pragma once
// The window in which one log is shown and, for the live log, recorded.
// Three modes fixed at construction by the window list it joins: the
// realtime log (at most one; records sessions from the device chain), the
// device-memory log (at most one) and file logs (any number).
//
// The window hosts the graph pane and keeps the places of the scale pane,
// the bit-channel strip, the splitters and the value list in its layout.

#include "logwindow/LogGraphPane.h"

#include "znx/records.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QTabBar;
class QToolBar;

namespace tq {

class CLogDocument;
class CLogGraphDlg;
class CLogWindowPanes;
struct SessionRecord;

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
    // Plays the window's current session back through the gauges.
    std::function<void(CLogGraphDlg&)> openPlayback;
};
LogWindowEnvironment& LogWindowEnv();

class CLogGraphDlg : public QWidget, public ILogGraphOwner {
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
    void OnChannelChanged(int slot);
    void RedrawAll();
    void LayoutPanes();
    void ShowSessionLength();
    void ShowPlayPosition(int sample);
    void ScrollToSample(int sample);
    void UpdateTitle();
    void RebuildSessionTabs();
    void StoreWindowInfo();
    void DestroyChildWindows();
    void OnRealTimeData(const znx::SampleFrame& frame);
    void OnSessionBreak(int reconnected);
    // The tool commands of the toolbar and menu.
    void OnCommand(int id);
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
    CLogWindowPanes* Panes() const { return m_panes.get(); }

    LogWindowList Mode() const { return m_mode; }
    CLogDocument* Document() const { return m_document; }
    SessionRecord* RecordingSession() const { return m_recordingSession; }
    CLogGraphPane* GraphPane() const { return m_graphPane; }
    int Modified() const { return m_modified; }
    int ScrolledAway() const { return m_scrolledAway; }
    int SavedSampleTotal() const { return int(m_savedSampleTotal); }
    void MarkSaved();
    QString StatusText() const;
    QTabBar* SessionTabs() const { return m_tabs; }
    QAction* Action(int id) const;
    // Pane places (graph area coordinates) of the last layout.
    QRect PanePlace(int controlId) const;
    CLogGraphDlg* Next() const { return m_next; }

protected:
    void closeEvent(QCloseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;

private:
    void Link();
    void Unlink();
    void BuildToolbar();
    void SetToolbarForRecording();
    void SetToolCode(int graph, int scale, int strip);
    void RestorePlacement();
    int VisibleSamples() const;
    int Margin() const;
    QWidget* PanePlaceholder(int id);
    friend class CLogWindowPanes;

    CLogDocument* m_document = nullptr;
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
