/*
 * Talks to a meter over the link it shares with the acquisition thread. It holds that thread idle,
 * wakes the meter into command mode and checks its status reply. It then either reads the log
 * memory page by page or clears it, and finally leaves command mode so the meter streams again. A
 * download also rebuilds the document's analog slots for the meter's inputs and, only when
 * complete, replaces the document's sessions with those decoded from the pages.
 */
#include "acquisition/MeterDownload.h"

#include "acquisition/AcquisitionThread.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace tq {

namespace {

constexpr uint8_t kCmdStatus = 'S';
constexpr uint8_t kCmdReadPage = 'd';
constexpr uint8_t kCmdPrepare = 'P';
constexpr uint8_t kCmdReadBlock = 'R';
constexpr uint8_t kCmdWriteBlock = 'W';
constexpr uint8_t kCmdLeave = 'X';
constexpr uint8_t kCmdClear = 'D';
constexpr uint8_t kDone = '\r';
constexpr int kBlockBytes = 128;
constexpr int kRecordBytes = 15;
constexpr int kRecordsPerPage = 16;
constexpr size_t kFirstRecord = 16;
// A fill level below this asks before downloading and queries the status again.
constexpr uint16_t kPartlyFilled = 0x7FFF;
// Below this fill level the block before the status address is written back on leaving.
constexpr uint16_t kRewriteBelow = 5120;
constexpr int kWakeMs = 1000;
constexpr int kSettleMs = 500;
constexpr int kMaxPages = 65536;  // page numbers travel in two bytes
// The string table has no text for this question (its id 1144 stays empty).
const char* const kPartlyFilledQuestion = "The VQ-1 log memory is only partly filled. Download what it holds now?";

// The four-character type codes of the meter device table; row 0 downloads.
constexpr char kMeterTypeCodes[][5] = {"VQTR", "DUFC", "ZLP1", "KZ1 ", "YJ1 ", "ORNC", "VQ-2", "YJ2 ", "VQ2X"};

// A predicate that never holds makes WaitUntil simply spend ms, handling events when it is called
// on the user-interface thread.
void Pause(int ms) { WaitUntil([] { return false; }, ms); }

// Holds the acquisition thread idle. A thread that does not run reads
// nothing from the link, so there is nothing to wait for then.
void HoldAcquisition() {
    AcquisitionState& st = Acquisition();
    // The acquisition thread answers through pauseAck on its next loop. Callers clear pauseRequest
    // to let it read again.
    st.pauseRequest = 1;
    WaitUntil([&] { return st.pauseAck.load() != 0 || st.runState.load() != 1; }, -1);
}

bool TransactDone(int cmd, const void* out, int outLen) {
    uint8_t reply = 0;
    return ZnxTransactWrapper(cmd, out, outLen, &reply, 1) == 1 && reply == kDone;
}

} // namespace

uint8_t MeterDeviceTypeIndex(const uint8_t code[4]) {
    for (size_t i = 0; i < sizeof kMeterTypeCodes / sizeof kMeterTypeCodes[0]; ++i)
        if (std::memcmp(code, kMeterTypeCodes[i], 4) == 0) return uint8_t(i);
    return MeterStatus::kUnknownType;
}

void ParseMeterStatus(const uint8_t r[MeterStatus::kReplyBytes], MeterStatus& s) {
    // The reply holds a big-endian fill level at bytes 0-1, the type code at 2-5 and a big-endian
    // address at 8-9. The bytes from 6 and from 10 are kept unparsed.
    s.fillLevel = LoadBE16(r);
    s.typeIndex = MeterDeviceTypeIndex(r + 2);
    std::memcpy(s.kept6, r + 6, sizeof s.kept6);
    s.address = LoadBE16(r + 8);
    std::memcpy(s.kept10, r + 10, sizeof s.kept10);
}

int DecodeMeterLogPage(const uint8_t page[kMeterPageBytes], MeterLogPage& out) {
    // A count byte of 0 or 255 marks a page without log data. Returning 1 tells the caller the log
    // has ended.
    if (page[0] == 0 || page[0] == 255) return 1;
    // A count above what a page holds would read past its records.
    out.valid = std::min<int>(page[0], kMeterPageSamples);
    out.firstNumber = (uint32_t(page[1]) << 16) | (uint32_t(page[2]) << 8) | page[3];
    for (int k = 0; k < kRecordsPerPage; ++k) {
        // Records sit at 15-byte steps from byte 16, so the sixteen records end at byte 255. Each
        // record holds two samples.
        const uint8_t* rec = page + kFirstRecord + size_t(k * kRecordBytes);
        // Twelve 10-bit values as one little-endian bit stream.
        for (int j = 0; j < 2 * kMeterChannels; ++j) {
            // For j = 5 the value starts at bit 50: bytes 6 and 7 are combined, shifted right by 2
            // and masked to 10 bits, and the result becomes channel 5 of the record's first
            // sample.
            const int bit = j * 10;
            const uint32_t word = uint32_t(rec[bit / 8]) | (uint32_t(rec[bit / 8 + 1]) << 8);
            out.samples[size_t(2 * k + j / kMeterChannels)][size_t(j % kMeterChannels)] =
                int16_t((word >> (bit % 8)) & 0x3FF);
        }
    }
    return 0;
}

MeterLogSessions::MeterLogSessions() = default;
MeterLogSessions::~MeterLogSessions() { FreeSessionList(m_head); }

bool MeterLogSessions::StartSession() {
    if (m_current) TrimSessionArrays(m_current);
    std::array<bool, kSessionSlots> slots{};
    for (int i = 0; i < kMeterChannels; ++i) slots[size_t(i)] = true;
    // The previous session is trimmed to its final size before the next one is created, and the
    // first session created becomes the list head.
    SessionRecord* s = CreateSessionLike(m_head, slots);
    if (!s) return false;
    if (!m_head) m_head = s;
    m_current = s;
    m_downloaded += 2;
    return true;
}

int MeterLogSessions::StoreMeterLogPage(const uint8_t page[kMeterPageBytes]) {
    MeterLogPage p;
    if (DecodeMeterLogPage(page, p)) return 1;
    for (int i = 0; i < p.valid; ++i) {
        const uint32_t number = p.firstNumber + uint32_t(i);
        // A sample number that does not follow the last one starts a new session. After samples up
        // to 99, a page starting at 100 continues the session, while one starting at 140 opens
        // another.
        if (!m_current || number != m_expected) {
            if (!StartSession()) return 1;  // no room for another session: keep what came
        }
        m_expected = number + 1;
        const int32_t n = m_current->count;
        // Samples past kMaxSessionSamples are dropped, but they are still counted in m_downloaded.
        if (n < kMaxSessionSamples) {
            for (int c = 0; c < kMeterChannels; ++c) (*m_current->raw[size_t(c)])[size_t(n)] = p.samples[size_t(i)][size_t(c)];
            m_current->count = n + 1;
        }
        ++m_downloaded;
    }
    return 0;
}

SessionRecord* MeterLogSessions::Finish() {
    if (m_current) TrimSessionArrays(m_current);
    SessionRecord* list = m_head;
    m_head = m_current = nullptr;
    return list;
}

// ------------------------------------------------------------ command mode

int MeterCommands::QueryMeterStatus() {
    uint8_t reply[MeterStatus::kReplyBytes];
    // A reply of any other length counts as no answer, and only a meter whose code matches row 0
    // passes.
    if (ZnxTransactWrapper(kCmdStatus, nullptr, 0, reply, int(sizeof reply)) != int(sizeof reply)) return 0;
    ParseMeterStatus(reply, m_status);
    return m_status.typeIndex == 0 ? 1 : 0;
}

int MeterCommands::PrepareMeterDownload(bool ask) {
    m_declined = false;
    HoldAcquisition();
    // Stale bytes are purged, the status byte wakes command mode, and after a second the bytes
    // that arrived meanwhile are discarded, so the status query reads only its own reply.
    ZnxPurgeInputWrapper();
    ZnxSendByteWrapper(kCmdStatus);  // enters command mode
    Pause(kWakeMs);
    ZnxPurgeInputWrapper();
    if (!QueryMeterStatus()) return 0;
    // m_declined lets the caller tell a refusal apart from a meter that did not answer.
    if (m_status.fillLevel < kPartlyFilled && ask &&
        ShowMessage(kPartlyFilledQuestion, MsgButtons::OkCancel, MsgIcon::Stop) == MsgResult::Cancel) {
        m_declined = true;
        return 0;
    }
    return 1;
}

int MeterCommands::PauseAndQueryStatus() {
    HoldAcquisition();
    for (int i = 0; i < 3; ++i)
        if (QueryMeterStatus()) return 1;
    return 0;
}

int MeterCommands::EndMeterCommandMode() {
    ZnxPurgeInputWrapper();
    bool ok = true;
    // For example, at address 300 the 128 bytes from 172 are read and written back once the
    // prepare command succeeds.
    if (m_status.fillLevel < kRewriteBelow) {
        ok = TransactDone(kCmdPrepare, nullptr, 0);
        // Below 128 the block address would wrap to the top of the device's memory.
        if (ok && m_status.address >= kBlockBytes) {
            uint8_t block[2 + kBlockBytes];
            StoreBE16(block, uint16_t(m_status.address - kBlockBytes));
            ok = ZnxTransactWrapper(kCmdReadBlock, block, 2, block + 2, kBlockBytes) == kBlockBytes &&
                 TransactDone(kCmdWriteBlock, block, int(sizeof block));
        }
    }
    // Leave command mode whatever happened, so the meter streams again.
    uint8_t ignored = 0;
    ZnxTransactWrapper(kCmdLeave, nullptr, 0, &ignored, 1);
    // The result reflects only the rewrite; the leave command's reply is ignored.
    Acquisition().pauseRequest = 0;
    return ok ? 1 : 0;
}

// ------------------------------------------------------------ download

void PrepareMeterChannelSet(CLogDocument& doc) {
    // The candidates leave their slots first, so placing one never drops another.
    std::array<std::unique_ptr<CChannel>, kMeterChannels> candidate;
    // Channels of another device type are removed. For each meter input id the first channel found
    // becomes the candidate, and later channels with an id already taken stay in their slots.
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        const CChannel* c = doc.Analog(i);
        if (!c) continue;
        if (c->deviceType != 0) doc.ReplaceSlot(i, nullptr);
        else if (c->id >= 0 && c->id < kMeterChannels && !candidate[size_t(c->id)])
            candidate[size_t(c->id)] = doc.ReplaceSlot(i, nullptr);
    }
    for (int n = 1; n < kMeterChannels; ++n) {
        std::unique_ptr<CChannel> c = std::move(candidate[size_t(n)]);
        // A missing candidate, or a mixture channel found for an input, is replaced by a new
        // channel named from the kStrInput text and n.
        if (!c || c->IsMixture()) {
            c = std::make_unique<CChannel>(n, false, false, kDefaultStoichRatio);
            char name[64];
            std::snprintf(name, sizeof name, "%s_%d", LoadString(kStrInput).c_str(), n);
            c->name = name;
            c->deviceType = 0;
            c->deviceInput = uint8_t(n);
        }
        doc.ReplaceSlot(n, std::move(c));
    }
    std::unique_ptr<CChannel> mixture = std::move(candidate[0]);
    // Slot 0 must hold a mixture channel; anything else there is replaced by a new one.
    if (!mixture || !mixture->IsMixture()) {
        mixture = std::make_unique<CChannel>(0, false, true, kDefaultStoichRatio);
        mixture->deviceType = 0;
        mixture->deviceInput = 0;
    }
    doc.ReplaceSlot(0, std::move(mixture));
}

void MeterLogDownloadThreadProc(CLogDocument& doc, MeterDownloadProgress& progress) {
    MeterLogSessions sessions;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    // Page numbers go out big-endian in two bytes. The loop ends at the first page that decodes as
    // the end of the log, or once progress.stop is set.
    for (int n = 0; n < kMaxPages; ++n) {
        uint8_t page[kMeterPageBytes] = {};
        uint8_t number[2];
        StoreBE16(number, uint16_t(n));
        // A short read marks the download as failed and stops it once this page has been stored.
        if (ZnxTransactWrapper(kCmdReadPage, number, 2, page, int(sizeof page)) < int(sizeof page)) {
            progress.pageFailed = true;
            progress.stop = true;
        }
        const bool end = sessions.StoreMeterLogPage(page) != 0;
        progress.downloaded = sessions.downloaded();
        if (end || progress.stop.load()) break;
    }
    SessionRecord* list = sessions.Finish();
    if (progress.stop.load()) {
        // The meter still holds the log; a partial copy would pass for the whole.
        FreeSessionList(list);
    } else {
        // The document's sessions are swapped under its lock, and the old list is freed.
        std::lock_guard<std::recursive_mutex> lock(doc.lock);
        FreeSessionList(doc.sessions);
        doc.sessions = list;
    }
    progress.finished = true;
}

int DownloadMeterLog(CLogDocument& doc, const MeterDownloadRunner& run) {
    AcquisitionState& st = Acquisition();
    PrepareMeterChannelSet(doc);
    const bool downloadMode = st.downloadMode.load() != 0;
    // Download mode opened the link for meter use, so the meter is woken here and no question is
    // asked.
    if (downloadMode) {
        ZnxSendByteWrapper(kCmdStatus);
        Pause(kSettleMs);
    }
    MeterCommands meter;
    if (!meter.PrepareMeterDownload(!downloadMode)) {
        st.pauseRequest = 0;
        // A refusal leaves the meter in command mode, so that mode is ended before returning.
        if (meter.declined()) {
            meter.EndMeterCommandMode();
            return kMeterDownloadCancelled;
        }
        return kMeterDownloadNoAnswer;
    }
    // A partly filled log gets a fresh status, which EndMeterCommandMode later uses for its
    // rewrite check.
    if (meter.status().fillLevel < kPartlyFilled) meter.PauseAndQueryStatus();
    ZnxPurgeInputWrapper();
    MeterDownloadProgress progress;
    if (run) run(doc, progress);
    else MeterLogDownloadThreadProc(doc, progress);
    const bool left = meter.EndMeterCommandMode() != 0;
    // Command mode is left in every case. A failed page or a failed leave outranks a cancel.
    if (progress.pageFailed.load() || !left) return kMeterDownloadFailed;
    return progress.stop.load() ? kMeterDownloadCancelled : kMeterDownloadDone;
}

int ResetMeterLog() {
    AcquisitionState& st = Acquisition();
    // deviceBusy keeps the acquisition thread from dispatching frames or reporting a lost
    // connection while the meter is in command mode.
    st.deviceBusy = 1;
    HoldAcquisition();
    ZnxSendByteWrapper(kCmdStatus);
    Pause(kWakeMs);
    ZnxPurgeInputWrapper();
    MeterCommands meter;
    bool done = false;
    if (meter.QueryMeterStatus()) {
        ZnxPurgeInputWrapper();
        uint8_t ignored = 0;
        ZnxTransactWrapper(kCmdClear, nullptr, 0, &ignored, 1);
        ZnxPurgeInputWrapper();
        done = meter.EndMeterCommandMode() != 0;
    }
    if (!done) ShowMessage(kStrMeterResetFailed, MsgButtons::Ok, MsgIcon::Stop);
    st.pauseRequest = 0;
    st.deviceBusy = 0;
    return done ? 1 : 0;
}

} // namespace tq
