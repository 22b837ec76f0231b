#pragma once
// The program's main window: the live document's gauges on a gauge panel,
// every realtime frame, the lost-connection wait, full screen when maximised
// and left alone, gauge editing with the mouse, and the close sequence.

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardLink.h"
#include "dashboard/GaugePanelMouse.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeTipWnd.h"
#include "dashboard/GaugeWnd.h"
#include "platform/WindowPlacement.h"

namespace tq::dash {

class CDashboardDlg;
class DashboardMenus;
class CGaugeSetupDlg;

// Panel control 1131: paints the skin's background and takes the mouse for the gauges above it.
class CGaugePanel : public QWidget {
public:
    explicit CGaugePanel(CDashboardDlg* owner);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    CDashboardDlg* m_owner;
};

class CDashboardDlg : public QWidget {
public:
    static constexpr int kPanelId = 1131;
    static constexpr int kFirstGaugeId = 1220;
    static constexpr int kMinWidth = 226, kMinHeight = 238;
    static constexpr int kFullScreenDelayMs = 5000;

    CDashboardDlg(CGaugeSet* gauges, DashboardLink* link, bool mainDashboard, const std::string& programFolder);
    ~CDashboardDlg() override;

    void OnInitDialog();

    // A realtime frame; bits: 2 feed the gauges, 1 pass on to the recording log window.
    void OnNewFrame(int bits, znx::SampleFrame* frame);
    void FeedGauges(znx::SampleFrame* frame);
    // A channel's settings changed (slot 0-95): its tables are rebuilt, a
    // mixture channel sets the display of all of them, and the gauges are
    // built again.
    void OnChannelChanged(int slot);
    // "Show Mixture as Lambda" (true) or "as AFR" for every mixture channel.
    void SetMixtureDisplay(bool lambda);
    bool MixtureLambda() const { return m_mixtureLambda; }
    // The channel set changed: the channel menus are filled again.
    virtual void RebuildChannelMenus();

    // Every menu item, toolbar button and accelerator arrives here by id.
    void OnCommand(int id);
    // The program's state as the menus see it.
    DashboardState MenuState() const;
    DashboardMenus* Menus() const { return m_menus; }
    // A command whose window has not been built says so instead of doing nothing.
    static void CommandNotAvailable(int id);

    // "Logs": one item per open log window; false when all 32 are taken.
    bool AddLogsMenuItem(const std::string& text, LogsPlace where, bool realtimeWindowOpen);
    void RemoveLogsMenuItem(const std::string& text);
    const LogsMenuModel& LogsMenu() const { return m_logs; }
    // The recent files the program keeps (null: none); the list is cleaned
    // and the submenu rebuilt, a path (ending in "log") put at its head first.
    void SetRecentFiles(std::array<std::string, kRecentFiles>* files) { m_recent = files; }
    void AddRecentFile(const std::string* path);
    // Greys the channel menus and the toolbar's download and wizard buttons while recording.
    void UpdateRecordingUI();
    // Pause (here or in the realtime log): the lamps start their blink cycle again.
    void RestartBlinkCounter();
    int SelectedGaugeCount() const;
    // The gauge windows from the gauge set; when none shows, "No gauges
    // defined" is asked once the event loop runs again.
    void CreateGauges();
    // While the channel set is still to come (a chain that is being asked for
    // its devices), "No gauges defined" waits; once it is known the question
    // is asked if the gauges then find no channel.
    void HoldNoGaugesQuestion();
    void ReleaseNoGaugesQuestion();
    // The gauge windows are made again from their definitions.
    void RebuildGauges();
    void LayoutPanel();
    // The close sequence; false when a log window refused and the program goes on.
    bool CloseSequence();

    // Files: a log opened into a log window, a path handed over by a later
    // start, files dropped on the window (all carried out by the program).
    void OpenLogFile(const std::string& path);
    void OnOpenFileAtom(const std::string& path);
    void OnDropFiles(const std::vector<std::string>& paths);

    // Full screen when maximised and left alone.
    void EnterFullScreen();
    void LeaveFullScreen();
    bool FullScreen() const { return m_fullScreen; }
    int NoFullscreen() const { return m_noFullscreen; }
    bool FullScreenTimerActive() const { return m_fullScreenTimer.isActive(); }

    // Replaceable for tests and headless runs: the "No gauges defined" question
    // (returns false for Cancel, else the chosen name, empty = define automatically)
    // and the modal "Lost Connection" wait (true when frames came back).
    std::function<bool(std::string*)> askNoGauges;
    std::function<bool()> runLostConnection;
    // Picks a skin colour (the current one and the command); invalid: cancelled. Tests answer it.
    std::function<QColor(const QColor&, int)> runColourPick;
    // Runs the "Gauge setup" dialog modally (tests answer it); its result code.
    std::function<int(CGaugeSetupDlg&)> runGaugeSetup;
    // Told once the close sequence has ended (the program then quits).
    std::function<void()> onClosed;

    CGaugeSet* Gauges() const { return m_gauges; }
    CGaugePanel* Panel() const { return m_panel; }
    CGaugeTipWnd* Tip() const { return m_tip; }
    bool DataShown() const { return m_dataShown; }
    bool Closing() const { return m_closing; }
    int PressMode() const { return m_mouse.Mode(); }
    GRect PanelRect() const;

    // Mouse on the panel, in panel coordinates.
    void PanelPress(const QPoint& p, Qt::MouseButton button, bool ctrl);
    void PanelMove(const QPoint& p, bool buttonDown);
    void PanelRelease(const QPoint& p, bool ctrl);
    void PanelDoubleClick(const QPoint& p);

    // Full-screen rule input: any key, menu or mouse activity.
    void NoteUserActivity(bool mouseMove, const QPoint& globalPos);

protected:
    void closeEvent(QCloseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    // Commands carried out by the program around the dashboard; false when
    // this dashboard has none for the id.
    virtual bool OnProgramCommand(int id) { (void)id; return false; }
    // The playback windows draw their gauges again (skin and colour changes).
    virtual void RefreshPlaybackWindows() {}
    // The program's part of the menu state (connection, recording, options).
    virtual void FillProgramState(DashboardState& s) const { (void)s; }
    // The channels for the run-time channel menus: (slot, name) pairs.
    virtual std::vector<std::pair<int, std::string>> MenuChannels(bool computedOnly) const {
        (void)computedOnly;
        return {};
    }
    // True while the channel set is being rebuilt (its wizard may be open):
    // the question about gauges waits for the gauges built after it.
    virtual bool ChannelSetChanging() const { return false; }
    bool AskingNoGauges() const { return m_noGaugesQuestion == NoGaugesQuestion::Open; }
    // A new channel set brings its own mixture display: the menus show it.
    void NoteMixtureDisplay(bool lambda) { m_mixtureLambda = lambda; }
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;

private:
    void RestorePlacement();
    void SavePlacement();
    void OnSizeState();
    // Sets the mixture channels and rebinds them; true when any was changed.
    bool ApplyMixtureDisplay(bool lambda);
    bool OnGaugeCommand(int id);
    bool OnSkinCommand(int id);
    void OpenManual();
    void OpenHomePage();
    void RunGaugeSetup(bool edit);
    void ResetMinMax(bool selectedOnly);
    // The right button on a gauge: its channel's "Configure Channel", chosen
    // from a popup menu when the gauge shows several.
    void ConfigureChannelOfGauge(const QPoint& p);
    bool GaugesShown() const;
    void AskNoGaugesLater();
    void AskNoGauges();
    void ShowBuiltGauges(int windows);
    int TopOfPanel() const;

    CGaugeSet* m_gauges;
    DashboardLink* m_link;
    bool m_main;
    std::string m_programFolder;
    CGaugePanel* m_panel = nullptr;
    GaugeWidgetFactory m_factory;
    CGaugeTipWnd* m_tip = nullptr;
    bool m_dataShown = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_mixtureLambda = true;
    // "No gauges defined": not asked, waiting for the event loop, open, or
    // held until the channel set is known.
    enum class NoGaugesQuestion { None, Queued, Open, Held };
    NoGaugesQuestion m_noGaugesQuestion = NoGaugesQuestion::None;
    GaugePanelMouse m_mouse;
    int32_t m_noFullscreen = 1;
    bool m_maximised = false;
    bool m_fullScreen = false;
    QTimer m_fullScreenTimer;
    QTimer m_sizingEnd;  // a resize by the user has ended when no new size came for a moment
    WindowPlacement m_savedPlacement;
    int m_moveCountdown = 0;
    QPoint m_lastMouse;
    DashboardMenus* m_menus = nullptr;
    QTimer m_toolbarTimer;
    LogsMenuModel m_logs;
    std::array<std::string, kRecentFiles>* m_recent = nullptr;
};

// The dashboard of the running program; none before its initialisation and after its close.
CDashboardDlg* TheDashboard();

} // namespace tq::dash
