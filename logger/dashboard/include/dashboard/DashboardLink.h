#pragma once
// What the dashboard needs of the rest of the program: the acquisition state
// and thread, the device chain's frame reader for the reconnect poll, the log
// windows, the dashboard template store and the live document's mixture
// channels. The application implements it.

#include <optional>
#include <string>
#include <vector>

#include "znx/records.h"

namespace tq::dash {

class DashboardLink {
public:
    virtual ~DashboardLink() = default;

    virtual bool ChainOnline() const = 0;
    virtual void SetChainOnline(bool online) = 0;
    // Stops the acquisition thread (run state 2, wait for 0).
    virtual void StopAcquisition() = 0;
    // A frame straight from the chain (0 = a frame came); the reconnect poll.
    virtual int ReadFrame(znx::SampleFrame* frame) = 0;
    // The user disconnected: a loss of frames is then no lost connection.
    virtual bool UserDisconnected() const = 0;
    virtual void SetUserDisconnected(bool) {}

    // The realtime log window records: frames go on to it.
    virtual bool Recording() const { return false; }
    virtual void StopRecording() {}
    virtual void ForwardToLogWindow(const znx::SampleFrame&) {}
    virtual bool AnyLogWindowOpen() const { return false; }
    // Asks every log window to close (each may ask to save); false when one refused.
    virtual bool CloseLogWindows() { return true; }

    // Files given to the dashboard (handed over by a later start, dropped):
    // opened into log windows or imported by the program.
    virtual void OpenLogFile(const std::string&) {}
    virtual void OnOpenFileAtom(const std::string&) {}
    virtual void OnDropFiles(const std::vector<std::string>&) {}

    // The dashboard template store ("DashTemplates").
    virtual std::vector<std::string> TemplateNames() { return {}; }
    virtual std::optional<std::vector<uint8_t>> TemplateGaugeBlock(const std::string&) { return std::nullopt; }
    virtual void StoreHiddenTemplate(const std::vector<uint8_t>&) {}

    // The live document's channels, changed under the document's lock.
    // The display to start with: lambda unless a mixture channel shows AFR.
    virtual bool MixtureShownAsLambda() { return true; }
    // The device's air/fuel multiplier replaces the document's ratio when that
    // is unset, or when "autoafr" is on and they differ; true when it did.
    virtual bool TakeDeviceRatio() { return false; }
    // "autoafr": whether the device's ratio is taken.
    virtual void SetAutoAfr(bool) {}
    // Every present analog mixture channel shows lambda or AFR; their slots.
    virtual std::vector<int> SetMixtureChannels(bool) { return {}; }
    // Rebuilds the value tables of a slot's channel; its kind, -1 when empty.
    virtual int RebuildChannelTables(int) { return -1; }
};

} // namespace tq::dash
