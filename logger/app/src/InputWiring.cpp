#include "app/InputWiring.h"

#include "app/LiveDashboard.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "document/AcquisitionState.h"
#include "formula/UnitConversionLibrary.h"
#include "inputtableswidgets/LookupTableDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/Cp1252Qt.h"
#include "platform/StringTable.h"
#include "settings/Settings.h"
#include "tracecolorswidgets/TraceColorsDlg.h"

#include <mutex>

namespace tq {

InputPageHooks ProgramInputHooks(LiveDashboard* dashboard) {
    InputPageHooks h;
    h.liveFrame = [dashboard] { return dashboard->LastFrame(); };
    h.chainOnline = [] { return Acquisition().chainOnline.load() != 0; };
    h.inputChanged = [] { PostInputChanged(); };
    h.units = TheUnitConversionLibrary();
    h.editLookupTable = [dashboard](CChannel& work, const CChannel& stored, bool liveValues, const InputPageHooks& live,
                                    QWidget* parent) {
        CChannel documentChannel(stored);
        CLookupTableDlg dlg(&work, &documentChannel, work.unit, liveValues, parent);
        if (dlg.Failed()) return false;
        dlg.SetLiveInput(&live);
        // A new thermistor table starts in the temperature unit the user reads.
        dlg.usUnits = dashboard->options && dashboard->options->preferenceCalc != 0;
        return dlg.exec() == QDialog::Accepted;
    };
    h.pickColor = [](CLogDocument& doc, int index, CChannel& work, QWidget* parent) {
        return CTraceColorsDlg::CreateForChannel(&doc, index, &work, parent)->exec() == QDialog::Accepted;
    };
    return h;
}

bool RunConfigureInput(CLogGraphDlg& w, int slot, const InputPageHooks& hooks) {
    InConfigure page(w.Document(), slot, 0, &w);
    // A log read from a file has no live input to offer.
    page.liveValues = w.Mode() != LogWindowList::File;
    page.hooks = hooks;
    return page.exec() == QDialog::Accepted;
}

namespace {

// The slots of the analog channels a wizard marked as edited; the marks are cleared.
std::vector<int> TakeEditedSlots(CLogDocument& doc) {
    std::vector<int> edited;
    std::lock_guard<std::recursive_mutex> lock(doc.lock);
    for (int i = 0; i < kAnalogChannelSlots; ++i)
        if (CChannel* c = doc.Analog(i); c && c->edited) {
            c->edited = 0;
            edited.push_back(i);
        }
    return edited;
}

} // namespace

void RunLogWindowChannelWizard(CLogGraphDlg& w, const InputPageHooks& hooks) {
    CLogDocument* doc = w.Document();
    CChanwizard sheet("", doc, false, kStrChannelConfiguration, &w);
    sheet.SetHooks(hooks);
    if (sheet.PageTotal() > 0) sheet.exec();
    for (int slot : TakeEditedSlots(*doc)) w.ChannelConfigured(slot);
}

void WireInputConfiguration(LiveDashboard* d, CLogDocument* live) {
    d->configureChannel = [d, live](int slot) {
        InConfigure page(live, slot, 0, d);
        page.liveValues = true;
        page.hooks = ProgramInputHooks(d);
        return page.exec() == QDialog::Accepted;
    };
    // The dashboard takes up the channels the wizard marked as edited.
    d->configurationWizard = [d, live] {
        CChanwizard sheet("", live, false, kStrChannelConfiguration, d);
        sheet.SetHooks(ProgramInputHooks(d));
        if (sheet.PageTotal() > 0) sheet.exec();
        // Renamed channels show in the channel menus too.
        std::lock_guard<std::recursive_mutex> lock(live->lock);
        for (int i = 0; i < kAnalogChannelSlots; ++i)
            if (const CChannel* c = live->Analog(i); c && c->edited) {
                PostInputChanged();
                break;
            }
    };
    d->runChannelWizard = [d, live](const std::string& caption, const std::string& devices) {
        CChanwizard sheet(devices, live, true, kStrLogChainChanged, d);
        sheet.setWindowTitle(FromCp1252(caption));
        sheet.SetHooks(ProgramInputHooks(d));
        // The user may have asked not to see it again ("chandlwizard").
        if (!sheet.dontShow()) sheet.exec();
        // The gauges are built after this from the channels as they now stand.
        d->FollowMixtureKind(TakeEditedSlots(*live));
    };
    LogWindowEnvironment& env = LogWindowEnv();
    env.configureInput = [d](CLogGraphDlg& w, int slot) { return RunConfigureInput(w, slot, ProgramInputHooks(d)); };
    env.openWindow = [d, then = env.openWindow](CLogGraphDlg& w, int id) {
        if (id == kCmdChannelWizard) {
            RunLogWindowChannelWizard(w, ProgramInputHooks(d));
            return true;
        }
        return then && then(w, id);
    };
}

} // namespace tq
