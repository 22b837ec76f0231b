#include "platform/StringTable.h"
#include "acquisition/AcquisitionThread.h"
#include "acquisition/AcquisitionEvents.h"

#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "platform/MessageSink.h"
#include "znx/znx.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tq {

namespace {

using Clock = std::chrono::steady_clock;

// Registrations, guarded: the thread holds the lock only while it uses them
// and never across a wait for the user-interface thread.
std::recursive_mutex g_targets;
CLogDocument* g_liveDocument = nullptr;
QPointer<QObject> g_dashboard;
IRealtimeLog* g_realtimeLog = nullptr;
// A chain notice the thread had when no dashboard was registered yet: at
// start-up the link opens before the dashboard exists, and a lost notice
// would leave the last run's channels on a changed chain.
bool g_chainNoticeHeld = false;

std::mutex g_threadMutex;
std::thread g_thread;
std::atomic<bool> g_cancel{false};
std::atomic<bool> g_threadDone{true};

// The one frame event waiting in the queue, if any; newer frames update it.
std::mutex g_mailbox;
RtFrameEvent* g_pendingFrame = nullptr;

znx::SampleFrame g_liveFrame;

bool OnEventThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Waits for `done`, handling events when called on the user-interface thread
// (a sent event may be waiting for it), else sleeping briefly.
template <class Pred>
bool WaitHandlingEvents(Pred done, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool pump = OnEventThread();
    while (!done()) {
        if (timeoutMs >= 0 && Clock::now() >= deadline) return false;
        if (pump) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(pump ? 1 : 5));
    }
    return true;
}

void Post(QObject* target, QEvent* event) { QCoreApplication::postEvent(target, event); }

// A "sent" event: posted, then waited for until handled, as long as the
// thread is meant to run. Stopping the thread never waits on this.
void SendAndWait(QObject* target, AcquisitionEvent* event)
{
    auto completion = std::make_shared<SendCompletion>();
    event->SetCompletion(completion);
    Post(target, event);
    std::unique_lock<std::mutex> lock(completion->mutex);
    while (!completion->handled && Acquisition().runState.load() == 1)
        completion->done.wait_for(lock, std::chrono::milliseconds(50));
}

bool RealtimeRecording(SessionRecord** session = nullptr)
{
    if (!g_realtimeLog || !Acquisition().recording.load()) return false;
    SessionRecord* s = g_realtimeLog->CurrentSession();
    if (session) *session = s;
    return s != nullptr;
}

// Sleeps in short steps while the thread is held, so a stop is seen at once.
void HeldSleep(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until && Acquisition().runState.load() == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

RtFrameEvent::~RtFrameEvent()
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    if (g_pendingFrame == this) g_pendingFrame = nullptr;
}

znx::SampleFrame RtFrameEvent::Frame() const
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    return m_frame;
}

int RtFrameEvent::Flags() const
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    return m_flags;
}

void RtFrameEvent::Replace(int flags, const znx::SampleFrame& frame)
{
    m_flags = flags;
    m_frame = frame;
}

namespace {
void PostFrame(QObject* dashboard, int flags, const znx::SampleFrame& frame)
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    if (g_pendingFrame) {
        g_pendingFrame->Replace(flags, frame);
        return;
    }
    g_pendingFrame = new RtFrameEvent(flags, frame, false);
    Post(dashboard, g_pendingFrame);
}
} // namespace

void SetLiveDocument(CLogDocument* doc)
{
    std::lock_guard<std::recursive_mutex> lock(g_targets);
    g_liveDocument = doc;
}

CLogDocument* LiveDocument()
{
    std::lock_guard<std::recursive_mutex> lock(g_targets);
    return g_liveDocument;
}

void SetAcquisitionDashboard(QObject* dashboard)
{
    std::lock_guard<std::recursive_mutex> lock(g_targets);
    g_dashboard = dashboard;
    if (dashboard && g_chainNoticeHeld) {
        g_chainNoticeHeld = false;
        Post(dashboard, new RtChainChangedEvent);
    }
}

void SetRealtimeLog(IRealtimeLog* log)
{
    std::lock_guard<std::recursive_mutex> lock(g_targets);
    g_realtimeLog = log;
}

void WaitForDispatchIdle()
{
    // A dispatch holds the registration lock for its whole append.
    std::lock_guard<std::recursive_mutex> lock(g_targets);
}

void DispatchSampleFrame(znx::SampleFrame& frame)
{
    AcquisitionState& st = Acquisition();
    std::lock_guard<std::recursive_mutex> lock(g_targets);
    if (g_liveDocument) g_liveDocument->IngestFrame(frame);
    if (st.deviceBusy.load()) return;
    SessionRecord* session = nullptr;
    if (!RealtimeRecording(&session)) return;
    CLogDocument* doc = g_realtimeLog->Document();
    if (!doc) return;
    RecordOutcome outcome = RecordFrame(*doc, session, frame);
    // Windows read below `displayed` with acquire: publish the appended sample first.
    if (!st.displayHold.load()) session->displayed.Publish(session->count);
    if (outcome.becameFull) {
        if (QObject* target = g_realtimeLog->EventTarget()) Post(target, new RtNextRecordingEvent(0));
    }
}

int AcquisitionThreadProc(void*)
{
    AcquisitionState& st = Acquisition();
    st.pauseRequest = 0;
    st.deviceBusy = 0;
    st.disconnectPending = 0;
    if (ZnxOpen(st.selectedDevice.load() + 1, ZNX_MODE_STREAM) != 0) return 0;
    if (g_cancel.load()) {
        // Stopped while the link was opening.
        ZnxClose();
        return 0;
    }
    st.runState = 1;
    st.chainOnline = 1;
    const bool chainNotice = ZnxQueryChain(1, 0) == 0;
    st.chainNoticeWaiting = chainNotice ? 1 : 0;
    if (chainNotice) {
        std::lock_guard<std::recursive_mutex> lock(g_targets);
        if (g_dashboard) Post(g_dashboard, new RtChainChangedEvent);
        else g_chainNoticeHeld = true;
    }
    znx::SampleFrame& frame = g_liveFrame;
    while (st.runState.load() == 1) {
        if (st.pauseRequest.load()) {
            st.pauseAck = 1;
            HeldSleep(200);
            continue;
        }
        st.pauseAck = 0;
        if (ZnxReadFrame(&frame) == 0) {
            if (st.afrMultiplier.load() == 0.0f) {
                // A multiplier of 0 or less in the frame means none was sent.
                float m = frame.afrTimes10 > 0 ? float(frame.afrTimes10) * 0.1f : 0.0f;
                st.afrMultiplier = m > 0.0f ? m : 14.7f;
            }
            if (st.disconnectPending.load()) {
                QPointer<QObject> target;
                {
                    std::lock_guard<std::recursive_mutex> lock(g_targets);
                    if (RealtimeRecording()) target = g_realtimeLog->EventTarget();
                }
                if (target && st.runState.load() == 1) SendAndWait(target, new RtNextRecordingEvent(1));
            }
            st.disconnectPending = 0;
            DispatchSampleFrame(frame);
            if (!st.deviceBusy.load()) {
                std::lock_guard<std::recursive_mutex> lock(g_targets);
                if (g_dashboard && !st.displayHold.load()) {
                    int flags = st.channelSetImported.load() ? kRtPassToLog : kRtFeedGauges | kRtPassToLog;
                    PostFrame(g_dashboard, flags, frame);
                }
            }
        } else if (st.chainOnline.load() == 1 && !st.deviceBusy.load()) {
            st.chainOnline = 0;
            QPointer<QObject> dashboard;
            {
                std::lock_guard<std::recursive_mutex> lock(g_targets);
                if (RealtimeRecording()) st.disconnectPending = 1;
                if (!st.displayHold.load()) dashboard = g_dashboard;
            }
            // The dashboard runs its connection-loss dialog while handling this.
            if (dashboard && st.runState.load() == 1)
                SendAndWait(dashboard, new RtFrameEvent(kRtFeedGauges | kRtPassToLog, frame, true));
        }
    }
    st.disconnectPending = 0;
    ZnxClose();
    st.runState = 0;
    return 0;
}

void StartAcquisitionThread()
{
    StopAcquisition();
    std::lock_guard<std::mutex> lock(g_threadMutex);
    g_cancel = false;
    g_threadDone = false;
    g_thread = std::thread([] {
        AcquisitionThreadProc(nullptr);
        g_threadDone = true;
    });
}

void StopAcquisition()
{
    AcquisitionState& st = Acquisition();
    g_cancel = true;
    int running = 1;
    if (st.runState.compare_exchange_strong(running, 2))
        WaitHandlingEvents([&] { return st.runState.load() == 0; }, -1);
    st.chainOnline = 0;
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (g_thread.joinable() && g_thread.get_id() != std::this_thread::get_id()) {
        // Also a thread that was still opening its link, or ends after
        // "Disconnect Now" set the run state to 0.
        WaitHandlingEvents([] { return g_threadDone.load(); }, -1);
        g_thread.join();
    }
    // A held notice speaks of a link that is gone; the next one answers for itself.
    std::lock_guard<std::recursive_mutex> targets(g_targets);
    g_chainNoticeHeld = false;
}

int WaitForAcquisitionRunning(int timeoutMs)
{
    AcquisitionState& st = Acquisition();
    WaitHandlingEvents([&] { return st.runState.load() == 1 || g_threadDone.load(); }, timeoutMs);
    return st.runState.load() == 1 ? 1 : 0;
}

int ConnectSelectedDevice()
{
    AcquisitionState& st = Acquisition();
    if (st.runState.load() == 1) return 1;
    if (st.downloadMode.load()) {
        if (ZnxOpen(st.selectedDevice.load() + 1, ZNX_MODE_METER) != 0) {
            ShowMessage(kStrNoHardwareDetected, MsgButtons::Ok, MsgIcon::Stop);
            return 0;
        }
        return 1;
    }
    StartAcquisitionThread();
    if (WaitForAcquisitionRunning(5500)) return 1;
    ShowMessage(kStrNoRealTimeData, MsgButtons::Ok, MsgIcon::Stop);
    return 0;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) { return WaitHandlingEvents(done, timeoutMs); }

int ZnxSendByteWrapper(int byte) { return ZnxSendByte(byte); }

int ZnxTransactWrapper(int cmd, const void* out, int outLen, void* in, int inLen)
{
    return ZnxTransact(cmd, out, outLen, in, inLen);
}

int ZnxPurgeInputWrapper() { return ZnxPurgeInput(); }

} // namespace tq
