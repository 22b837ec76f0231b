#pragma once
// The program's main window: the live document's gauges on a gauge panel,
// every realtime frame, the lost-connection wait, full screen when maximised
// and left alone, gauge editing with the mouse, and the close sequence.

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dashboard/DashboardLink.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeTipWnd.h"
#include "dashboard/GaugeWnd.h"
#include "platform/WindowPlacement.h"

namespace tq::dash {

class CDashboardDlg;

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
    virtual void RebuildChannelMenus() {}
    void CreateGauges();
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
    bool FullScreenTimerActive() const { return m_fullScreenTimer.isActive(); }

    // Replaceable for tests and headless runs: the "No gauges defined" question
    // (returns false for Cancel, else the chosen name, empty = define automatically)
    // and the modal "Lost Connection" wait (true when frames came back).
    std::function<bool(std::string*)> askNoGauges;
    std::function<bool()> runLostConnection;
    // Told once the close sequence has ended (the program then quits).
    std::function<void()> onClosed;

    CGaugeSet* Gauges() const { return m_gauges; }
    CGaugePanel* Panel() const { return m_panel; }
    CGaugeTipWnd* Tip() const { return m_tip; }
    bool DataShown() const { return m_dataShown; }
    bool Closing() const { return m_closing; }
    int PressMode() const { return m_pressMode; }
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
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;

private:
    void RestorePlacement();
    void SavePlacement();
    void OnSizeState();
    GaugeWindowModel* GaugeAt(const QPoint& p) const;
    // Sets the mixture channels and rebinds them; true when any was changed.
    bool ApplyMixtureDisplay(bool lambda);
    void RebuildGauges();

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
    QPoint m_pressPoint;
    int m_pressMode = 0;
    int32_t m_noFullscreen = 1;
    bool m_maximised = false;
    bool m_fullScreen = false;
    QTimer m_fullScreenTimer;
    QTimer m_sizingEnd;  // a resize by the user has ended when no new size came for a moment
    WindowPlacement m_savedPlacement;
    int m_moveCountdown = 0;
    QPoint m_lastMouse;
};

// The dashboard of the running program; none before its initialisation and after its close.
CDashboardDlg* TheDashboard();

} // namespace tq::dash
