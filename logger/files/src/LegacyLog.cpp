/*
 * Reads an older binary log file into a new document, either its channels alone or its channels
 * and sessions. LegacyLogReader checks the header's magic and limits, then builds a channel from
 * each in-use record together with its lookup table and chart axis. For a full load it also
 * applies the header's input mask and follows the chain of session offsets. Every read is
 * bounds-checked against the file size, and a failure maps to one message and no document. A chain
 * that ends in a cut or damaged session keeps the sessions before it and warns. Nothing is written
 * back.
 */
#include "files/LegacyLog.h"

#include "document/LogDocument.h"
#include "document/StoredChannelRecord.h"
#include "files/LogFile.h"
#include "files/SafeWrite.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace tq {

namespace {

// Eight bytes compared at the file's start: the seven characters and the terminating zero.
constexpr char kLegacyMagic[8] = "VQ1V1.0";
constexpr size_t kHeadFirstBytes = 12;
constexpr uint32_t kMaskField = 48;
// Byte offsets inside a channel record: the in-use word, a word that must be zero for the record
// to count, and the offset of the record's lookup table.
constexpr size_t kRecordInUse = 136;
constexpr size_t kRecordMustBeZero = 140;
constexpr size_t kRecordTableOffset = 8372;
// Device input numbers must be below this.
constexpr int kDeviceInputs = 8;

// What went wrong while reading: the message it shows.
enum class LegacyError { None, Incompatible, OutOfMemory, NoSessions };
// Why the sessions of a file that opens end early.
enum class LeftOut { Nothing, CutShort, Damaged };

class LegacyLogReader {
public:
    // m_file and m_path are held by reference, so the reader lives only as long as the call that
    // made it. The file size is taken once and used for every bounds check.
    LegacyLogReader(TqFile& file, const std::string& path) : m_file(file), m_path(path), m_size(file.size()) {}

    // Returns 0 and fills out on success; otherwise it shows the error's message and returns 1. A
    // memory failure anywhere in the read becomes the out-of-memory message. A partial read still
    // succeeds but first warns, counting the complete sessions kept.
    int Read(bool withSessions, std::unique_ptr<CLogDocument>& out) {
        LegacyError e = LegacyError::OutOfMemory;
        try {
            e = ReadAll(withSessions);
        } catch (const std::bad_alloc&) {
            e = LegacyError::OutOfMemory;
        }
        if (e != LegacyError::None) {
            ShowFileMessage(MessageOf(e), m_path);
            return 1;  // the document and whatever it read go with the reader
        }
        if (m_leftOut != LeftOut::Nothing) {
            const int complete = CountSessions(m_doc->sessions);
            ShowFileMessage(m_leftOut == LeftOut::CutShort ? LegacyCutSessionText(complete)
                                                           : LegacyDamagedSessionText(complete),
                            m_path, MsgButtons::Ok, MsgIcon::Warning);
        }
        out = std::move(m_doc);
        return 0;
    }

private:
    static int MessageOf(LegacyError e) {
        switch (e) {
        case LegacyError::OutOfMemory: return kStrNoMemory;
        case LegacyError::NoSessions: return kStrNoSessionsInFile;
        default: return kStrIncompatibleFile;
        }
    }

    // Checks the range against the file size without overflow: at is compared first, then n
    // against what is left, so a huge at or n fails instead of wrapping.
    bool ReadAt(uint64_t at, void* dst, uint64_t n) {
        return at <= m_size && n <= m_size - at && m_file.readAt(at, dst, size_t(n));
    }

    // Channels must exist before the mask and the sessions, since both look up analog slots. A
    // channels-only load stops after the channels and leaves the sessions and file path unset.
    LegacyError ReadAll(bool withSessions) {
        if (!ReadHeader()) return LegacyError::Incompatible;
        m_doc = std::make_unique<CLogDocument>();
        m_doc->ClearChannels();
        LegacyError e = ReadChannels();
        if (e != LegacyError::None) return e;
        m_doc->origin = 2;
        if (!withSessions) return LegacyError::None;
        ApplyInputMask();
        e = ReadSessions();
        if (e != LegacyError::None) return e;
        if (!m_doc->sessions) return LegacyError::NoSessions;
        TrimInvalidLastSamples(*m_doc);
        m_doc->SetFilePath(m_path);
        if (m_leftOut != LeftOut::Nothing) m_doc->partlyReadFrom = m_path;
        return LegacyError::None;
    }

    bool ReadHeader() {
        uint8_t h[LegacyLogHeader::kMaxBytes] = {};
        // The first twelve bytes hold the magic and, at offset 8, the header's own length. That
        // length must fit the buffer before the rest of the header is read.
        if (!ReadAt(0, h, kHeadFirstBytes)) return false;
        m_head.headerBytes = LoadLE32(h + 8);
        if (m_head.headerBytes > LegacyLogHeader::kMaxBytes || std::memcmp(h, kLegacyMagic, 8) != 0) return false;
        if (m_head.headerBytes > kHeadFirstBytes && !ReadAt(0, h, m_head.headerBytes)) return false;
        // Fields past the header's own length are not there: zero, and every input shown.
        std::memset(h + std::max<size_t>(m_head.headerBytes, kHeadFirstBytes), 0,
                    LegacyLogHeader::kMaxBytes - std::max<size_t>(m_head.headerBytes, kHeadFirstBytes));
        m_head.channelCount = LoadLE32(h + 16);
        m_head.firstChannel = LoadLE32(h + 24);
        m_head.recordSize = LoadLE32(h + 28);
        m_head.highestSlot = LoadLE32(h + 32);
        m_head.firstSession = LoadLE32(h + 40);
        // The mask is read only when the header reaches past the four bytes at offset 48;
        // otherwise LegacyLogHeader's default stands.
        if (m_head.headerBytes >= kMaskField + 4) m_head.inputMask = LoadLE32(h + kMaskField);
        // Limits on record size, channel count and highest slot bound the reads and allocations
        // that follow.
        return m_head.recordSize <= LegacyLogHeader::kMaxRecordSize &&
               m_head.channelCount <= LegacyLogHeader::kMaxChannels && m_head.highestSlot <= LegacyLogHeader::kMaxSlot;
    }

    LegacyError ReadChannels() {
        float ratio = kDefaultStoichRatio;
        ChartSettingsRecord chart;
        chart.head.totalSize = ChartSettingsRecord::kHeadSize;
        std::vector<uint8_t> bytes(StoredChannelRecord::kSize);
        // Record i starts at firstChannel + i*recordSize. Only recordSize bytes are read, and the
        // rest of the zeroed buffer stays zero for Parse.
        for (uint32_t i = 0; i < m_head.channelCount; ++i) {
            std::fill(bytes.begin(), bytes.end(), 0);
            const uint64_t at = uint64_t(m_head.firstChannel) + uint64_t(i) * m_head.recordSize;
            if (!ReadAt(at, bytes.data(), m_head.recordSize)) return LegacyError::Incompatible;
            std::optional<StoredChannelRecord> rec = StoredChannelRecord::Parse(bytes.data(), bytes.size());
            if (!rec) return LegacyError::Incompatible;
            const bool taken = LoadLE32(&bytes[kRecordInUse]) != 0 && LoadLE32(&bytes[kRecordMustBeZero]) == 0;
            std::unique_ptr<LookupTable> table;
            const uint32_t tableAt = LoadLE32(&bytes[kRecordTableOffset]);
            // A lookup table is read only for an in-use record, and a bad table rejects the whole
            // file.
            if (taken && tableAt) {
                table = ReadLookupTable(tableAt);
                if (!table) return LegacyError::Incompatible;
            }
            // The ratio comes from record 0 even when that record is not in use: afrTimes10 of 147
            // gives 14.7, and 0 gives the default. Every later channel is built with this ratio.
            if (i == 0 && rec->mixture) ratio = rec->afrTimes10 ? float(rec->afrTimes10) * 0.1f : kDefaultStoichRatio;
            if (!taken) continue;
            // The device input picks the smoothing byte and the mask bit.
            if ((rec->inputNumber & 0xFF) >= kDeviceInputs) return LegacyError::Incompatible;
            if (!std::isfinite(rec->rangeMin) || !std::isfinite(rec->rangeMax) || !std::isfinite(rec->gaugeLimit1) ||
                !std::isfinite(rec->gaugeLimit2))
                return LegacyError::Incompatible;
            std::unique_ptr<CChannel> c = CChannel::FromStoredRecord(*rec, table.get(), ratio);
            c->id = int32_t(i);
            // order is the number of channels already placed, so channels keep the file's record
            // order.
            c->order = m_doc->CountChannels(true);
            const std::string name = c->name;
            m_doc->PlaceAnalog(int(i), std::move(c));
            ByteReader axis(rec->chartAxis, sizeof rec->chartAxis);
            axis.seek(4);
            // A non-zero word at byte 4 of the chart axis marks an axis. Its step and start must
            // be finite before it is merged into chart.
            if (axis.i32le() != 0) {
                const float step = axis.f32le(), start = axis.f32le();
                if (!std::isfinite(step) || !std::isfinite(start)) return LegacyError::Incompatible;
                m_doc->MergeChartAxis(rec->chartAxis, name, chart);
            }
        }
        m_doc->SetChartSettings(chart);  // kept only when all three roles were found
        // The gauge set is rebuilt once all channels are in place.
        if (m_doc->gaugeSet) m_doc->gaugeSet->BuildFromChannels(*m_doc);
        return LegacyError::None;
    }

    std::unique_ptr<LookupTable> ReadLookupTable(uint32_t at) {
        uint8_t head[LookupTable::kHeadBytes];
        if (!ReadAt(at, head, sizeof head)) return nullptr;
        const int32_t points = int32_t(LoadLE32(head));
        if (points < 0 || points > LookupTable::kMaxPoints) return nullptr;
        // Each point takes 8 bytes after the head, so 10 points read 80 bytes plus the head. The
        // spare bytes at the end are left zero and are not read.
        std::vector<uint8_t> block(size_t(points) * 8 + LookupTable::kHeadBytes + LookupTable::kSpareBytes, 0);
        if (!ReadAt(at, block.data(), block.size() - LookupTable::kSpareBytes)) return nullptr;
        std::unique_ptr<LookupTable> t = LookupTable::FromBytes(block.data(), block.size());
        if (!t) return nullptr;
        for (const LookupPoint& p : t->points)
            if (!std::isfinite(p.value) || !std::isfinite(p.volts)) return nullptr;
        return t;
    }

    // Touches only the first six analog slots: each channel is shown when the mask bit of its
    // device input is set, so mask 5 shows inputs 0 and 2.
    void ApplyInputMask() {
        for (int slot = 0; slot < 6; ++slot) {
            CChannel* c = m_doc->Analog(slot);
            if (c) c->visible = (m_head.inputMask >> c->deviceInput) & 1u ? 1 : 0;
        }
    }

    // True when the file ends before a session's `bytes` from `at`.
    bool CutShort(uint64_t at, uint64_t bytes) const { return at > m_size || bytes > m_size - at; }

    // Follows the chain of session offsets from firstSession until an offset of 0, appending each
    // complete session. A cut or damaged session stops the chain through LeaveOut, while a session
    // whose data cannot be read rejects the file.
    LegacyError ReadSessions() {
        std::unordered_set<uint32_t> seen;
        SessionRecord* last = nullptr;
        for (uint32_t at = m_head.firstSession; at != 0;) {
            // A chain that comes back to a session it has read ends there.
            if (!seen.insert(at).second) break;
            uint8_t h[LegacySessionHead::kBytes];
            // A file that ends inside a session (a copy or a recording cut
            // short) keeps the complete sessions before it. The cut one is
            // left out: its later channels hold no samples at all.
            if (CutShort(at, sizeof h)) return LeaveOut(LeftOut::CutShort);
            if (!ReadAt(at, h, sizeof h)) return LegacyError::Incompatible;
            LegacySessionHead head;
            head.next = LoadLE32(h + 8);
            head.startTime = LoadLE32(h + 12);
            head.count = int32_t(LoadLE32(h + 16));
            std::memcpy(head.smoothing, h + 24, sizeof head.smoothing);
            // A damaged header ends the chain: where its samples end is unknown.
            if (head.count < 0 || head.count > kMaxSessionSamples) return LeaveOut(LeftOut::Damaged);
            // Everything the session claims must be in the file before room is made for it.
            int arrays = 1;
            // Counts the flags array plus one array per channel, each holding count samples of 2
            // bytes. For example, 3 channels and 1000 samples need 4*1000*2 = 8000 bytes after the
            // header.
            for (uint32_t slot = 0; slot <= m_head.highestSlot; ++slot) arrays += m_doc->Analog(int(slot)) ? 1 : 0;
            const uint64_t dataBytes = uint64_t(arrays) * uint64_t(head.count) * 2;
            if (CutShort(uint64_t(at) + sizeof h, dataBytes)) return LeaveOut(LeftOut::CutShort);
            // The new session goes after the last one read, or starts the list.
            SessionRecord* s = CreateSession(last ? last : m_doc->sessions, m_doc->AnalogSlots());
            if (!s) return LegacyError::OutOfMemory;
            if (!m_doc->sessions) m_doc->sessions = s;
            last = s;
            s->count = head.count;
            s->startTime = head.startTime;
            if (!ReadSessionData(*s, at + sizeof h, head)) {
                TrimSessionArrays(s);
                return LegacyError::Incompatible;
            }
            // Arrays are trimmed after each read, as they are on the failure path above, and
            // smoothing is then applied again.
            TrimSessionArrays(s);
            ReapplySmoothing(s);
            at = head.next;
        }
        return LegacyError::None;
    }

    // The sessions read so far stand. Without any, a cut file has none to
    // show and a damaged one is refused.
    LegacyError LeaveOut(LeftOut why) {
        // With no sessions read, a cut file returns None here, so ReadAll reports it as having no
        // sessions.
        if (!m_doc->sessions) return why == LeftOut::CutShort ? LegacyError::None : LegacyError::Incompatible;
        m_leftOut = why;
        return LegacyError::None;
    }

    // Reads the flags, then each present channel's codes in slot order, reusing one buffer of
    // count*2 bytes. Each channel's smoothing byte is the one stored for its device input.
    bool ReadSessionData(SessionRecord& s, uint64_t at, const LegacySessionHead& head) {
        const size_t n = size_t(head.count);
        std::vector<uint8_t> buf(n * 2);
        if (!ReadAt(at, buf.data(), buf.size())) return false;
        at += buf.size();
        for (size_t k = 0; k < n; ++k)
            s.flags[k] = int16_t(LoadLE16(&buf[k * 2]) & ~kSampleSelected);  // no selection survives
        for (uint32_t slot = 0; slot <= m_head.highestSlot; ++slot) {
            const CChannel* c = m_doc->Analog(int(slot));
            if (!c) continue;
            if (!ReadAt(at, buf.data(), buf.size())) return false;
            at += buf.size();
            RawArray& raw = *s.raw[slot];
            for (size_t k = 0; k < n; ++k) raw[k] = int16_t(LoadLE16(&buf[k * 2]));
            s.smoothing[slot] = head.smoothing[c->deviceInput];
        }
        return true;
    }

    TqFile& m_file;
    const std::string& m_path;
    uint64_t m_size;
    LegacyLogHeader m_head;
    std::unique_ptr<CLogDocument> m_doc;
    LeftOut m_leftOut = LeftOut::Nothing;
};

int LoadFromPath(std::unique_ptr<CLogDocument>& out, const std::string& path, bool withSessions) {
    // Read only: an older log is never written, and a write-protected one opens.
    TqFile f;
    if (!f.open(path, "rb")) {
        ShowFileError(kStrIncompatibleFile, path);
        return 1;
    }
    return ReadLegacyLog(f, path, withSessions, out);
}

// Chooses the wording for exactly one complete session versus any other count.
std::string CompleteSessionsShown(int complete) {
    return complete == 1 ? " The complete session before it is shown."
                         : " The " + std::to_string(complete) + " complete sessions before it are shown.";
}

} // namespace

std::string LegacyCutSessionText(int completeSessions) {
    return "The last session of this log was cut short and is left out." + CompleteSessionsShown(completeSessions);
}

// The damaged session is numbered one past the complete ones, so after 2 complete sessions it is
// Session 3.
std::string LegacyDamagedSessionText(int completeSessions) {
    return "Session " + std::to_string(completeSessions + 1) +
           " of this log is damaged and is left out with any sessions after it." +
           CompleteSessionsShown(completeSessions);
}

int ReadLegacyLog(TqFile& file, const std::string& path, bool withSessions, std::unique_ptr<CLogDocument>& out) {
    return LegacyLogReader(file, path).Read(withSessions, out);
}

int LoadLegacyLogChannels(std::unique_ptr<CLogDocument>& out, const std::string& path) {
    return LoadFromPath(out, path, false);
}

int LoadLegacyLog(std::unique_ptr<CLogDocument>& out, const std::string& path) {
    return LoadFromPath(out, path, true);
}

// Registers the full loader and the channels-only loader. Both take the path first and pass it on
// in the order the load functions expect.
void InstallLegacyLogReader() {
    SetLegacyLogLoader([](const std::string& path, std::unique_ptr<CLogDocument>& out) { return LoadLegacyLog(out, path); },
                       [](const std::string& path, std::unique_ptr<CLogDocument>& out) {
                           return LoadLegacyLogChannels(out, path);
                       });
}

} // namespace tq
