#pragma once
// Trakmere3's dashboard on the live document: the acquisition thread's
// frames and chain changes, the other windows' channel changes, the rebuild
// of the channels after a chain change, and the live document's side of the
// mixture display.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dashboard/DashboardDlg.h"
#include "document/LogDocument.h"
#include "formula/FormulaHosts.h"
#include "settings/RememberedFolder.h"
#include "settings/Settings.h"

namespace tq {

class CLogGraphDlg;
class FileOpening;

// What the dashboard changes in the live document, under its lock.
class LiveDocumentLink : public dash::DashboardLink {
public:
    explicit LiveDocumentLink(CLogDocument* doc) : m_doc(doc) {}
    bool MixtureShownAsLambda() override;
    bool TakeDeviceRatio() override;
    std::vector<int> SetMixtureChannels(bool lambda) override;
    int RebuildChannelTables(int slot) override;

    void SetAutoAfr(bool on) override { autoAfr = on; }
    void SetUserDisconnected(bool on) override { userDisconnected = on; }

    // "autoafr": the device's air/fuel multiplier replaces a different ratio.
    bool autoAfr = true;
    bool userDisconnected = false;

protected:
    CLogDocument* m_doc;
};

class LiveDashboard : public dash::CDashboardDlg, public IDashboardFormulaHost {
public:
    LiveDashboard(CLogDocument* doc, dash::CGaugeSet* set, dash::DashboardLink* link, const std::string& folder);

    // "New Realtime Log".
    CLogGraphDlg* OpenRealtimeLogWindow();

    // The chain changed: its channels are built anew, computed channels kept.
    void OnMeterRebuild();
    // The channel configuration wizard, run when a chain change brought new
    // devices: the caption and the new devices' names joined with ",".
    // Null: no wizard.
    std::function<void(const std::string& caption, const std::string& devices)> runChannelWizard;

    // The formula calculator's view: a realtime math channel was made.
    using dash::CDashboardDlg::RebuildChannelMenus;
    void RebuildChannelMenus(int slot) override;
    std::string FormulaText() const override { return m_formulaText; }
    void SetFormulaText(const std::string& text) override { m_formulaText = text; }

    bool ChannelSetChanging() const override { return m_rebuildingChannels; }
    // How many times a chain change rebuilt the channels in this run.
    int ChainRebuilds() const { return m_chainRebuilds; }

    // A chain change that arrives while the loss dialog or the question about
    // gauges is open waits for it.
    bool lossDialogOpen = false;
    bool chainChangePending = false;

    // The program's options the menus change; stored at exit (null in tests).
    StartupSettings* options = nullptr;
    // The program's log folder and logger-file folder ("gk32dir"), where
    // the file dialogs start (null in tests: none).
    RememberedFolder* logFolder = nullptr;
    RememberedFolder* loggerFileFolder = nullptr;
    FileOpening* files = nullptr;

    // Windows that come with their own parts of the program. Until one is
    // filled its command says that the window is not available yet.
    // "Log Trigger Setup...": the realtime trigger dialog for the live document.
    std::function<void()> logTriggerSetup;
    // The channel configuration wizard; it marks the channels it changed as edited.
    std::function<void()> configurationWizard;
    // "Configure Input" for a device channel; true when the user changed it.
    std::function<bool(int slot)> configureChannel;
    std::function<void()> traceColors;
    std::function<void()> formulaCollection;
    std::function<void()> gaugeSetManager;
    std::function<void()> downloadMeterLog;
    std::function<void()> resetMeterLog;
    // "Delete Math Channel" while the realtime log window shows the channel.
    std::function<void(int slot)> deleteChannelInRealtimeLog;
    // The file dialogs of the input-description commands (tests answer them); empty: cancelled.
    std::function<std::string(bool save)> chooseInputDescription;
    // The "Serial Connection" dialog; true when it connected. Replaceable for tests.
    std::function<bool()> runConnectDialog;

    // The latest frame from the chain while the link runs (the input page's
    // "Set to current input voltage"); null otherwise.
    const znx::SampleFrame* LastFrame() const;

    // A mixture channel among `slots` changed its kind (Configure Channel, a
    // wizard): the display takes that kind and every mixture channel
    // follows, as on a changed channel's notice. True when it did.
    bool FollowMixtureKind(const std::vector<int>& slots);
    // A log window opened or closed: its "Logs" item follows it.
    void NoteLogWindowOpened(CLogGraphDlg* w);
    void NoteLogWindowClosed(CLogGraphDlg* w);
    // The link is open: running, or connected now through the connect dialog.
    bool OpenLink();
    // "New Realtime Log..." (plain) and "New Triggered Realtime Log".
    void NewRealtimeLog(bool triggered);

protected:
    bool event(QEvent* e) override;
    bool OnProgramCommand(int id) override;
    void FillProgramState(dash::DashboardState& s) const override;
    void RefreshPlaybackWindows() override;
    std::vector<std::pair<int, std::string>> MenuChannels(bool computedOnly) const override;

private:
    // The channel set was replaced: the mixture display is the one its
    // mixture channels have (kept as it was without any).
    void TakeMixtureDisplayFromChannels();
    void Disconnect();
    void ShowMixtureAs(bool lambda);
    void SetFuelRatio(float ratio);
    void CustomFuelRatio();
    void ToggleExtendedMixture();
    void OpenFileLogDialog();
    void ImportLoggerLogDialog();
    void DeleteMathChannel(int slot);
    void ConfigureChannel(int slot);
    // After the wizard: each channel it marked as edited is taken up by the windows and gauges.
    void ApplyWizardChanges();
    std::string InputDescriptionPath(bool save);
    void ImportInputDescriptionDialog();
    void SaveInputDescriptionDialog();
    void PostToLogWindows(int slot);
    void PostMixtureToLogWindows();
    // The realtime log window when it shows the live document; a log file
    // opened as the realtime window keeps its file's own channels.
    CLogGraphDlg* LiveRealtimeWindow() const;

    CLogDocument* m_doc;
    dash::DashboardLink* m_liveLink;
    std::string m_formulaText;
    std::map<CLogGraphDlg*, std::string> m_logItems;
    znx::SampleFrame m_lastFrame{};
    bool m_haveFrame = false;
    bool m_rebuildingChannels = false;
    int m_chainRebuilds = 0;
};

// The running dashboard gets WM_CHANNEL_CHANGED (slot 0-95) or
// WM_INPUT_CHANGED posted; nothing when there is none.
void PostChannelChanged(int slot);
void PostInputChanged();

// Names of the devices in `after` that `before` lacks (type and name),
// joined with ",".
std::string NewSourceDevices(const std::vector<SourceDevice>& before, const std::vector<SourceDevice>& after);

} // namespace tq
