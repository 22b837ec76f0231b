#pragma once
// Trakmere3's dashboard on the live document: the acquisition thread's
// frames and chain changes, the other windows' channel changes, the rebuild
// of the channels after a chain change, and the live document's side of the
// mixture display.

#include <functional>
#include <string>
#include <vector>

#include "dashboard/DashboardDlg.h"
#include "document/LogDocument.h"
#include "formula/FormulaHosts.h"

namespace tq {

class CLogGraphDlg;

// What the dashboard changes in the live document, under its lock.
class LiveDocumentLink : public dash::DashboardLink {
public:
    explicit LiveDocumentLink(CLogDocument* doc) : m_doc(doc) {}
    bool MixtureShownAsLambda() override;
    bool TakeDeviceRatio() override;
    std::vector<int> SetMixtureChannels(bool lambda) override;
    int RebuildChannelTables(int slot) override;

    // "autoafr": the device's air/fuel multiplier replaces a different ratio.
    bool autoAfr = true;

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

    // A chain change that arrives while the loss dialog is open waits for it.
    bool lossDialogOpen = false;
    bool chainChangePending = false;

protected:
    bool event(QEvent* e) override;

private:
    CLogDocument* m_doc;
    std::string m_formulaText;
};

// The running dashboard gets WM_CHANNEL_CHANGED (slot 0-95) or
// WM_INPUT_CHANGED posted; nothing when there is none.
void PostChannelChanged(int slot);
void PostInputChanged();

// Names of the devices in `after` that `before` lacks (type and name),
// joined with ",".
std::string NewSourceDevices(const std::vector<SourceDevice>& before, const std::vector<SourceDevice>& after);

} // namespace tq
