#pragma once
// What the acquisition thread tells the user-interface thread. Every event
// is posted; the two the thread waits for ("sent") carry a completion that
// the event's destruction signals, so a receiver that ignores one never
// leaves the thread waiting. The windows' own messages to the dashboard
// (a channel or the channel set changed) are numbered among them.

#include "znx/records.h"

#include <QEvent>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tq {

// The thread's message numbers, offsets from QEvent::User.
constexpr QEvent::Type kRtFrameEvent = QEvent::Type(QEvent::User + 1);
constexpr QEvent::Type kChannelChangedEvent = QEvent::Type(QEvent::User + 3);
constexpr QEvent::Type kRtNextRecordingEvent = QEvent::Type(QEvent::User + 6);
constexpr QEvent::Type kRtChainChangedEvent = QEvent::Type(QEvent::User + 7);
constexpr QEvent::Type kInputChangedEvent = QEvent::Type(QEvent::User + 8);

// wParam bits of a frame event.
constexpr int kRtFeedGauges = 2;
constexpr int kRtPassToLog = 1;

struct SendCompletion {
    std::mutex mutex;
    std::condition_variable done;
    bool handled = false;
    void Signal()
    {
        std::lock_guard<std::mutex> lock(mutex);
        handled = true;
        done.notify_all();
    }
};

class AcquisitionEvent : public QEvent {
public:
    explicit AcquisitionEvent(Type type) : QEvent(type) {}
    ~AcquisitionEvent() override
    {
        if (m_completion) m_completion->Signal();
    }
    void SetCompletion(std::shared_ptr<SendCompletion> c) { m_completion = std::move(c); }
    bool IsSent() const { return m_completion != nullptr; }

private:
    std::shared_ptr<SendCompletion> m_completion;
};

// WM_RT_FRAME: a copy of the frame (the thread refills its own buffer).
// At most one waits in the queue; while it waits, newer frames replace its
// copy, so the receiver always gets the newest. The one sent on a lost
// connection says so: the chain is offline.
class RtFrameEvent : public AcquisitionEvent {
public:
    RtFrameEvent(int flags, const znx::SampleFrame& frame, bool connectionLost)
        : AcquisitionEvent(kRtFrameEvent), connectionLost(connectionLost), m_flags(flags), m_frame(frame) {}
    ~RtFrameEvent() override;
    // The frame and its wParam bits as they are when the receiver asks.
    znx::SampleFrame Frame() const;
    int Flags() const;
    // The thread's update of a waiting event.
    void Replace(int flags, const znx::SampleFrame& frame);
    const bool connectionLost;

private:
    int m_flags;
    znx::SampleFrame m_frame;
};

// WM_RT_NEXT_RECORDING: 0 the session is full (posted), 1 the first frame
// after a loss during recording (sent).
class RtNextRecordingEvent : public AcquisitionEvent {
public:
    explicit RtNextRecordingEvent(int reason) : AcquisitionEvent(kRtNextRecordingEvent), reason(reason) {}
    int reason;
};

// WM_RT_CHAIN_CHANGED: the chain described itself after the link opened.
class RtChainChangedEvent : public AcquisitionEvent {
public:
    RtChainChangedEvent() : AcquisitionEvent(kRtChainChangedEvent) {}
};

// WM_CHANNEL_CHANGED: the settings of the channel in a slot (0-95) changed.
class ChannelChangedEvent : public QEvent {
public:
    explicit ChannelChangedEvent(int slot) : QEvent(kChannelChangedEvent), slot(slot) {}
    const int slot;
};

// WM_INPUT_CHANGED: a channel was configured; the channel menus are due again.
class InputChangedEvent : public QEvent {
public:
    InputChangedEvent() : QEvent(kInputChangedEvent) {}
};

} // namespace tq
