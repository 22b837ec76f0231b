#pragma once
// The acquisition thread: receives the chain's frames through libznx, lets
// the live document compute its math channels, records while the realtime
// log window records, and posts every frame to the dashboard. It notices a
// lost connection and announces a described chain. The user-interface
// thread steers it through the flags of Acquisition() and hears from it
// only through events (AcquisitionEvents.h).

#include "znx/records.h"

#include <functional>

class QObject;

namespace tq {

class CLogDocument;
struct SessionRecord;

// The realtime log window as the thread sees it.
class IRealtimeLog {
public:
    virtual ~IRealtimeLog() = default;
    virtual QObject* EventTarget() = 0;          // receives WM_RT_NEXT_RECORDING
    virtual CLogDocument* Document() = 0;
    virtual SessionRecord* CurrentSession() = 0; // nullptr when none
};

// Registration by the user-interface thread. Clearing a registration waits
// until the thread no longer uses it, so the object may be destroyed after.
// A chain-changed notice found while no dashboard was registered waits and
// goes to the next dashboard registered, once.
void SetLiveDocument(CLogDocument* doc);
CLogDocument* LiveDocument();
void SetAcquisitionDashboard(QObject* dashboard);
void SetRealtimeLog(IRealtimeLog* log);
// Returns once the thread has no frame dispatch (and so no append) in progress.
void WaitForDispatchIdle();

// The thread body (the argument is ignored); returns 0.
int AcquisitionThreadProc(void* unused);
// One frame's work: ingestion into the live document, recording.
void DispatchSampleFrame(znx::SampleFrame& frame);
// Starts the thread; a previous one is stopped and joined first.
void StartAcquisitionThread();
// Asks the thread to stop and waits (handling events meanwhile) until it has;
// then the chain is offline. While idle it only marks the chain offline.
void StopAcquisition();
// Waits (handling events) until the thread runs, or it ended, or the time
// passed; 1 when it runs.
int WaitForAcquisitionRunning(int timeoutMs);

// Waits until done() answers true or timeoutMs pass (-1: no limit); on the
// user-interface thread events are handled meanwhile. True when done.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// Plain forwarders for the meter download.
int ZnxSendByteWrapper(int byte);
int ZnxTransactWrapper(int cmd, const void* out, int outLen, void* in, int inLen);
int ZnxPurgeInputWrapper();

// Connects the selected device as the connection dialog's Connect does:
// starts the thread and waits up to 5500 ms for it to run (or, in download
// mode, opens the link for meter commands). Reports failure through the
// message sink (1143 or 1200). 1 connected.
int ConnectSelectedDevice();

} // namespace tq
