/*
 * Runs the two meter-log commands, download and reset, against the shared acquisition state. A
 * download copies the live document under its lock and fills the copy. If no acquisition is
 * running, it opens the link itself; if one is running, it asks that acquisition to pause and
 * waits for the acknowledgement. It then restores the flags, closes any link it opened, and offers
 * the channel wizard. Finally it opens a device-memory log window that takes ownership of the
 * copy. A reset asks for confirmation, then resets a direct device or sends a byte down the chain.
 */
#include "app/MeterLogCommands.h"

#include "MeterDownloadDlg.h"
#include "acquisition/AcquisitionThread.h"
#include "acquisition/MeterDownload.h"
#include "app/InputWiring.h"
#include "app/LiveDashboard.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "document/AcquisitionState.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "znx/znx.h"

namespace tq {

namespace {

// Sent in place of ResetMeterLog when the connected device is not a direct one.
constexpr int kChainResetByte = 101;
const char* const kMeterNotDirect = "The VQ-1 must be directly connected (no serial chain) to download logs.";

// Restores from minimised, raises and activates, so the user sees the existing window instead of
// getting a second one.
void BringForward(CLogGraphDlg* w) {
    w->showNormal();
    w->raise();
    w->activateWindow();
}

} // namespace

void RunMeterLogDownload(LiveDashboard& dash, CLogDocument& live) {
    AcquisitionState& acq = Acquisition();
    if (acq.recording.load()) return;
    // Only one device-memory window at a time: an open one is shown again and nothing is
    // downloaded.
    if (CLogGraphDlg* w = LogWindows().deviceMemory) {
        BringForward(w);
        return;
    }
    std::unique_ptr<CLogDocument> doc;
    {
        // The copy is taken under the live log's lock so it sees a consistent document; the
        // download fills only the copy.
        std::lock_guard<std::recursive_mutex> lock(live.lock);
        doc = CLogDocument::CopyConstruct(live);
    }
    PrepareMeterChannelSet(*doc);
    // With runState 0 this function owns the link, and downloadMode 1 records that it must close
    // it afterwards; otherwise the running acquisition keeps the link.
    if (acq.runState.load() == 0) {
        // No thread reads the link: nothing has to acknowledge the pause.
        acq.downloadMode = 1;
        acq.pauseAck = 1;
        if (!dash.OpenLink()) {
            // A failed open clears both flags again, so no pause looks acknowledged.
            acq.downloadMode = 0;
            acq.pauseAck = 0;
            return;
        }
    } else {
        acq.downloadMode = 0;
        if (ZnxIsDirectDevice() != 1) {
            ShowMessage(kMeterNotDirect, MsgButtons::Ok, MsgIcon::Stop);
            return;
        }
    }
    acq.pauseRequest = 1;
    acq.deviceBusy = 1;
    // Ends once the pause is acknowledged or runState is no longer 1, so a stopped acquisition
    // does not hold the wait.
    WaitUntil([&] { return acq.pauseAck.load() != 0 || acq.runState.load() != 1; }, -1);
    const int rc = DownloadMeterLog(*doc, MeterDownloadDialogRunner(&dash));
    // Cleared on every outcome, including cancel and failure, so acquisition resumes reading the
    // link.
    acq.pauseRequest = 0;
    acq.deviceBusy = 0;
    // Still 1 only when the link was opened above, so only that link is closed here.
    if (acq.downloadMode.load()) {
        acq.downloadMode = 0;
        acq.pauseAck = 0;
        ZnxClose();
    }
    if (rc == kMeterDownloadCancelled) return;
    if (rc != kMeterDownloadDone) {
        // The meter keeps its log: a later download still finds all of it.
        ShowMessage(kStrMeterDownloadFailed, MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    // A null session list and a zero count both count as an empty log.
    if (!doc->sessions || int32_t(doc->sessions->count) == 0) {
        ShowMessage(kStrMeterLogEmpty);
        return;
    }
    {
        // The meter's inputs may carry sensors the default set does not describe;
        // the user can say so before the log is drawn ("VQ1dlwizard" silences it).
        CChanwizard sheet("", doc.get(), true, kStrChannelConfiguration, &dash);
        sheet.SetHooks(ProgramInputHooks(&dash));
        if (!sheet.dontShow()) sheet.exec();
        std::lock_guard<std::recursive_mutex> lock(doc->lock);
        // Edited marks are cleared under the document lock, after the wizard has run.
        for (int i = 0; i < kAnalogChannelSlots; ++i)
            if (CChannel* c = doc->Analog(i)) c->edited = 0;
    }
    // release() hands the document to the window, which owns it from here on.
    auto* w = new CLogGraphDlg(doc.release(), LogWindowList::DeviceMemory, nullptr, &dash);
    w->OnInitDialog();
    w->show();
    dash.NoteLogWindowOpened(w);
}

void RunMeterLogReset(LiveDashboard& dash) {
    if (Acquisition().recording.load()) return;
    if (!dash.OpenLink()) return;
    if (ShowMessage(kStrResetMeterLogQuestion, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes) return;
    if (ZnxIsDirectDevice() == 1) ResetMeterLog();
    else ZnxSendByte(kChainResetByte);
}

} // namespace tq
