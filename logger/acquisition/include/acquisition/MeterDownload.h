#pragma once
// The log memory of a single meter attached directly: its pages are read
// into sessions of a log, or the memory is cleared. Every exchange is one
// meter command through libznx while the acquisition thread is held idle.
// A page holds up to 32 samples of six 10-bit channels; consecutive sample
// numbers form one session and a jump in numbering starts the next.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace tq {

class CLogDocument;
struct SessionRecord;

// What the meter said in its last status reply.
struct MeterStatus {
    static constexpr size_t kReplyBytes = 15;
    static constexpr uint8_t kUnknownType = 255;

    uint16_t fillLevel = 0;
    uint8_t typeIndex = kUnknownType;  // row of the meter device table
    uint8_t kept6[2] = {};
    uint16_t address = 0;
    uint8_t kept10[5] = {};
};

void ParseMeterStatus(const uint8_t reply[MeterStatus::kReplyBytes], MeterStatus& status);
// The row of a four-character device type code in the meter device table;
// 255 when it is not there. Only row 0 allows downloads.
uint8_t MeterDeviceTypeIndex(const uint8_t code[4]);

constexpr size_t kMeterPageBytes = 256;
constexpr int kMeterPageSamples = 32;
constexpr int kMeterChannels = 6;

struct MeterLogPage {
    int valid = 0;             // samples of the page that hold data
    uint32_t firstNumber = 0;  // number of sample 0
    std::array<std::array<int16_t, kMeterChannels>, kMeterPageSamples> samples{};
};

// 1 when the page says there is no more data, 0 when it holds samples.
int DecodeMeterLogPage(const uint8_t page[kMeterPageBytes], MeterLogPage& out);

// The sessions a download builds, page by page.
class MeterLogSessions {
public:
    MeterLogSessions();
    ~MeterLogSessions();
    MeterLogSessions(const MeterLogSessions&) = delete;
    MeterLogSessions& operator=(const MeterLogSessions&) = delete;

    // Decodes the page and appends its samples; 1 at the end of data, 0 more.
    int StoreMeterLogPage(const uint8_t page[kMeterPageBytes]);
    // Trims the last session; the list goes to the caller (null when none).
    SessionRecord* Finish();
    // Samples taken, and two more per session.
    int downloaded() const { return m_downloaded.load(); }

private:
    bool StartSession();

    SessionRecord* m_head = nullptr;
    SessionRecord* m_current = nullptr;
    uint32_t m_expected = 0;
    std::atomic<int> m_downloaded{0};
};

// Shared by the download thread and the dialog that shows its progress.
struct MeterDownloadProgress {
    std::atomic<bool> stop{false};       // Cancel, or a page that came short
    std::atomic<bool> pageFailed{false}; // a page came short: the meter stopped answering
    std::atomic<int> downloaded{0};
    std::atomic<bool> finished{false};   // the thread is done; the dialog closes
};

enum MeterDownloadResult : int {
    kMeterDownloadDone = 0,
    kMeterDownloadCancelled = 1,
    kMeterDownloadNoAnswer = 2,  // the meter did not answer its status query
    kMeterDownloadFailed = 3,    // a page or leaving command mode failed; nothing was taken
};

// Runs the download thread proc for the document until it is finished; the
// program shows the progress dialog meanwhile (with its Cancel).
using MeterDownloadRunner = std::function<void(CLogDocument& doc, MeterDownloadProgress& progress)>;

// The meter's command mode, with the status it last reported.
class MeterCommands {
public:
    // 1 when a 15-byte status came and names the downloadable meter.
    int QueryMeterStatus();
    // Holds the acquisition, wakes the meter and asks its status; with ask,
    // a partly filled memory is confirmed by the user. 1 ready.
    int PrepareMeterDownload(bool ask);
    // Holds the acquisition; up to three status queries. 1 when one answered.
    int PauseAndQueryStatus();
    // Rewrites the block before the status address when the memory is nearly
    // empty, then leaves command mode ('X' is always sent). 1 done, 0 failed.
    int EndMeterCommandMode();
    const MeterStatus& status() const { return m_status; }
    // The user declined the question of the last PrepareMeterDownload.
    bool declined() const { return m_declined; }

private:
    MeterStatus m_status;
    bool m_declined = false;
};

// Gives the document the meter's channel set: the mixture in slot 0, inputs 1-5.
void PrepareMeterChannelSet(CLogDocument& doc);
// The download thread: reads pages until the end of data or a stop, then
// hands the new sessions to the document, or frees them when stopped.
void MeterLogDownloadThreadProc(CLogDocument& doc, MeterDownloadProgress& progress);
// The whole download into the document; `run` shows the progress while the
// thread works (empty: the thread proc runs on the caller's thread).
int DownloadMeterLog(CLogDocument& doc, const MeterDownloadRunner& run = {});
// Clears the meter's log memory; tells the user when it failed. 1 done.
int ResetMeterLog();

} // namespace tq
