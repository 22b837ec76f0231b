/*
 * Supplies what the acquisition tests need around the thread: one QCoreApplication for the
 * process, QObject receivers that store the frame, loss, chain-change and next-recording events
 * sent to them, a document of voltage channels, and a reset of the shared acquisition flags.
 * Fixtures call App() and ResetAcquisitionState() before each test, because the Acquisition()
 * state outlives every test.
 */
#pragma once
// Stand-ins for the dashboard and the realtime log window, and a live
// document with a few voltage channels, for the acquisition thread's tests.

#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "testsupport/Deadline.h"

#include <QCoreApplication>
#include <QObject>

#include <functional>
#include <vector>

namespace tqtest {

inline QCoreApplication& App()
{
    // argc and argv are static because QCoreApplication keeps references to them for its lifetime.
    // The function-local static app is created once, on the first call.
    static int argc = 1;
    static char name[] = "acquisition_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class Dashboard : public QObject {
public:
    std::vector<int> flags;
    std::vector<znx::SampleFrame> frames;
    int losses = 0;
    int chainChanged = 0;
    std::function<void()> onLoss;

    bool event(QEvent* e) override
    {
        if (e->type() == tq::kRtFrameEvent) {
            auto* f = static_cast<tq::RtFrameEvent*>(e);
            // A loss is counted and onLoss runs inside this handler, while the event is still
            // being handled. Loss events are never stored with the frames.
            if (f->connectionLost) {
                ++losses;
                if (onLoss) onLoss();
            } else {
                flags.push_back(f->Flags());
                frames.push_back(f->Frame());
            }
            return true;
        }
        if (e->type() == tq::kRtChainChangedEvent) {
            ++chainChanged;
            return true;
        }
        return QObject::event(e);
    }
};

class RealtimeLog : public QObject, public tq::IRealtimeLog {
public:
    tq::CLogDocument* doc = nullptr;
    tq::SessionRecord* session = nullptr;
    std::vector<int> reasons;
    std::vector<int> countAtEvent;

    QObject* EventTarget() override { return this; }
    tq::CLogDocument* Document() override { return doc; }
    tq::SessionRecord* CurrentSession() override { return session; }

    bool event(QEvent* e) override
    {
        if (e->type() == tq::kRtNextRecordingEvent) {
            reasons.push_back(static_cast<tq::RtNextRecordingEvent*>(e)->reason);
            // -1 marks a notice that arrived with no session. Otherwise the session's count at
            // that moment shows whether the notice came before a frame was recorded.
            countAtEvent.push_back(session ? session->count : -1);
            return true;
        }
        return QObject::event(e);
    }
};

// A document with `n` plain 0-5 V channels in analog slots 0..n-1.
inline std::unique_ptr<tq::CLogDocument> VoltageDocument(int n)
{
    auto doc = std::make_unique<tq::CLogDocument>();
    // Channel i gets id i, 1024 steps over 0 to 5 V, and the name In followed by i.
    for (int i = 0; i < n; ++i) {
        tq::ChannelDescription d;
        d.record.id = i;
        d.record.kind = znx::kKindVoltage;
        d.record.steps = 1024;
        d.record.rangeMax = 5.0f;
        d.record.deviceType = 255;
        znx::SetFixedText(d.record.name, ("In" + std::to_string(i)).c_str());
        doc->PlaceAnalog(i, tq::CChannel::FromInputDescription(d));
    }
    return doc;
}

// Puts every flag back as a fresh program has it.
inline void ResetAcquisitionState()
{
    tq::AcquisitionState& st = tq::Acquisition();
    st.runState = 0;
    st.chainOnline = 0;
    st.pauseRequest = 0;
    st.pauseAck = 0;
    st.deviceBusy = 0;
    st.disconnectPending = 0;
    st.recording = 0;
    st.displayHold = 0;
    st.channelSetImported = 0;
    st.downloadMode = 0;
    st.afrMultiplier = 0.0f;
    st.trigger = nullptr;
}

} // namespace tqtest
