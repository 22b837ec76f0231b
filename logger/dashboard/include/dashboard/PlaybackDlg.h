#pragma once
// "Playback": the current session of a log window played back through the
// gauges of its log, with play controls, speeds and the gauge commands of
// the dashboard. The log window is reached through PlaybackOwner.

#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "dashboard/GaugePanelMouse.h"
#include "dashboard/GaugeTipWnd.h"
#include "dashboard/GaugeWnd.h"
#include "dashboard/Playback.h"
#include "znx/records.h"

class QAction;
class QLabel;
class QMenuBar;
class QToolBar;

namespace tq::dash {

class CGaugeSet;
class CGaugeSetupDlg;
class GaugeChannelSource;

class PlaybackOwner : public PlaybackView {
public:
    // "%s-%d": the log's short path and the session's position.
    virtual std::string Title() const = 0;
    virtual CGaugeSet* Gauges() = 0;  // null: no gauge set
    virtual bool AnyFlagged() const = 0;
    // The session's raw values at a sample into the analog slots of a frame.
    virtual void FillFrame(int sample, znx::SampleFrame* frame) = 0;
    virtual void MarkModified() = 0;
    virtual void RefreshCharts() {}
    virtual void InvalidatePanes() {}
    virtual void PlaybackClosed() {}
};

class CPlaybackDlg : public QWidget {
public:
    enum Command {
        kCmdStepBack = 1260,
        kCmdPlay = 1261,
        kCmdStepForward = 1262,
        kCmdPause = 1263,
        kCmdStop = 1264,
        kCmdLoop = 1265,
    };
    static constexpr int kPanelId = 1380;
    static constexpr int kSpeedTextId = 1352;
    static constexpr int kFirstGaugeId = 1220;

    explicit CPlaybackDlg(PlaybackOwner* owner, PlaybackClock& clock = SystemPlaybackClock());
    ~CPlaybackDlg() override;

    void OnInitDialog();
    void OnCommand(int id);
    void StartAtCursor();
    int SetFlaggedOnly(int mode);
    // The log window was scrolled: playback goes on from that sample.
    void PlayFrom(int sample);
    void CreateGauges();
    void RebuildGauges();
    // While the owner's channels are replaced the gauges let go of them;
    // afterwards they are built again on the new ones, without asking.
    void ReleaseGauges();
    void RestoreGauges();
    // The owner's channel in the slot went: gauges showing it are removed.
    void OnChannelChanged(const std::string& deletedName);

    bool Playing() const { return m_timer.Running(); }
    bool Paused() const { return m_paused; }
    bool Stopped() const { return m_stopped; }
    int SpeedCode() const { return m_timer.Speed(); }
    const PlaybackCursor& Cursor() const { return m_cursor; }
    QAction* ToolButton(int id) const;
    QAction* MenuAction(int id) const;
    QWidget* Panel() const { return m_panel; }
    CGaugeTipWnd* Tip() const { return m_tip; }
    QString SpeedText() const;

    // The "Gauge setup" dialog's run (tests answer it).
    std::function<int(CGaugeSetupDlg&)> runGaugeSetup;
    // "No gauges defined": false for Cancel, else the chosen gauge-set name
    // (empty: define automatically). The program gives the dashboard's own.
    std::function<bool(std::string*)> askNoGauges;
    // The gauge block of a named gauge set; none when it has none.
    std::function<std::optional<std::vector<uint8_t>>(const std::string&)> templateBlock;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    class View;
    void OnTick(int due);
    void ShowCursorOnceDrawn(int triesLeft = kRefeedTries);
    void UpdateToolbar();
    void RunGaugeSetup(bool edit);
    void LayoutPanel();
    void UpdateMenuStates();

    static constexpr int kRefeedTries = 100;

    PlaybackOwner* m_owner;
    std::unique_ptr<View> m_view;
    PlaybackCursor m_cursor;
    PlaybackTimer m_timer;
    std::atomic<int> m_pendingTicks{0};
    bool m_paused = true;
    bool m_stopped = false;
    QMenuBar* m_menu = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_speedText = nullptr;
    QWidget* m_panel = nullptr;
    CGaugeTipWnd* m_tip = nullptr;
    GaugeWidgetFactory m_factory;
    GaugePanelMouse m_mouse;
    std::map<int, QAction*> m_buttons;
    std::map<int, QAction*> m_items;
};

} // namespace tq::dash
