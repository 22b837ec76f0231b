#pragma once
// The process-wide acquisition state shared by the acquisition thread and
// the user-interface thread. Every word is atomic: one side writes, the
// other polls.

#include <atomic>
#include <cstdint>

namespace tq {

class IRealtimeTrigger;

struct AcquisitionState {
    std::atomic<int> runState{0};          // 0 idle, 1 running, 2 stop asked
    std::atomic<int> chainOnline{0};       // a frame arrived since the last loss
    std::atomic<int> pauseRequest{0};      // hold the thread idle
    std::atomic<int> pauseAck{0};          // 1 while held
    std::atomic<int> deviceBusy{0};        // frames neither recorded nor shown
    std::atomic<int> disconnectPending{0}; // a loss happened while recording
    std::atomic<int> recording{0};         // the realtime log window records
    std::atomic<int> displayHold{0};       // no WM_RT_FRAME, `displayed` stays
    std::atomic<int> channelSetImported{0};
    // The link brought a chain notice the dashboard has not rebuilt the
    // channels from yet: the channel set may still change.
    std::atomic<int> chainNoticeWaiting{0};
    std::atomic<int> selectedDevice{0};    // device-list id - 1
    std::atomic<int> downloadMode{0};
    std::atomic<int> autoconnect{0};       // "autoconnect" of the settings
    std::atomic<float> afrMultiplier{0.0f};
    // The realtime trigger while one is armed; it may clear this itself.
    std::atomic<IRealtimeTrigger*> trigger{nullptr};
};

AcquisitionState& Acquisition();

} // namespace tq
