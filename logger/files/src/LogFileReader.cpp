#include "files/LogFile.h"

#include "document/LogDocument.h"
#include "files/SafeWrite.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace tq {

namespace {

constexpr int kMsgIncompatible = 1135;
constexpr int kMsgNoSessions = 1137;
constexpr int kMsgUseGauges = 37062;
constexpr uint32_t kNoteHeadBytes = 128;
constexpr uint32_t kNoteObjectHeadBytes = 50;
constexpr uint32_t kMaxNoteObjectBytes = 64u << 20;
constexpr uint32_t kMaxTextBytes = 1u << 20;
constexpr int kMaxSmoothing = 255;
constexpr uint32_t kMinGaugeStride = 40;
constexpr uint32_t kMaxGaugeStride = 4096;

LegacyLogLoader g_legacyLog = nullptr;
LegacyLogLoader g_legacyChannels = nullptr;

bool ReadInto(TqFile& f, uint64_t size, uint64_t at, void* dst, uint64_t n) {
    return at <= size && n <= size - at && f.readAt(at, dst, size_t(n));
}

// The sample counts of a session header, whichever layout stored them: a
// length a session can hold and a first sample the writer would store.
bool SessionCountsFit(int count, int origin) {
    return count >= 0 && count <= kMaxSessionSamples && origin >= 0 && origin <= kMaxSessionOrigin;
}

// The shown length and the view position are only a view: every sample is
// intact whatever they say, so the view is brought back inside the session
// (a log cut at its end and saved before its view was mended carries values
// past the samples, other writers negative or not finite ones). A shown
// length that cannot be one shows the whole session; a view position before
// the samples starts at the first, one past them at the last.
int ShownPart(int64_t displayed, int count) { return displayed < 0 || displayed > count ? count : int(displayed); }
int ShownPart(double displayedSeconds, int count) {
    if (!std::isfinite(displayedSeconds) || displayedSeconds < 0) return count;
    return ShownPart(int64_t(SecondsToSamples(displayedSeconds)), count);
}
double ViewInside(double viewStart, int count) {
    if (!std::isfinite(viewStart) || viewStart < 0) return 0.0;
    const int last = std::max(0, count - 1);
    return SecondsToSamples(viewStart) > last ? SamplesToSeconds(last) : viewStart;
}

} // namespace

void SetLegacyLogLoader(LegacyLogLoader loader, LegacyLogLoader channelsLoader) {
    g_legacyLog = loader;
    g_legacyChannels = channelsLoader;
}

int CLogFileReader::Fail(int stringId) {
    if (stringId) ShowFileMessage(stringId, m_path);
    return 1;
}

bool CLogFileReader::ReadText(uint32_t offset, std::string& out) {
    uint32_t len = GetTextLength(offset);
    if (len == 0 || len > kMaxTextBytes) return false;
    std::string s(len, '\0');
    if (!ReadInto(*m_file, m_size, offset, &s[0], len)) return false;
    if (s.back() != 0) return false;   // a text must end inside the file
    s.pop_back();
    out = s.substr(0, std::strlen(s.c_str()));
    return true;
}

int CLogFileReader::ReadChannelChunk(uint32_t tag, int first, int last, bool bits, bool required) {
    uint32_t off = FindChunk(tag);
    if (!off) return required ? Fail(kMsgIncompatible) : 0;
    std::unordered_set<uint32_t> seen;
    for (;;) {
        if (!seen.insert(off).second) return Fail(kMsgIncompatible);
        uint8_t rec[ChannelFileRecord::kSize];
        if (!ReadInto(*m_file, m_size, off, rec, sizeof rec)) return Fail(kMsgIncompatible);
        const int32_t kind = int32_t(LoadLE32(rec + 140));
        if (!IsStoredChannelKind(kind, bits)) return 0;
        ChannelDescription desc;
        ByteReader br(rec + 4, 232);
        znx::DecodeInputDescription(br, desc.record);
        znx::InputDescription& r = desc.record;
        // Every number the code tables are built from must be finite.
        if (!std::isfinite(r.rangeMin) || !std::isfinite(r.rangeMax) || !std::isfinite(r.voltsLow) ||
            !std::isfinite(r.voltsHigh) || !std::isfinite(r.stoichRatio))
            return Fail(kMsgIncompatible);
        const uint32_t tableAt = LoadLE32(rec + 172);
        r.hasLookupTable = 0;
        if (!bits && tableAt) {
            uint8_t head[8];
            if (!ReadInto(*m_file, m_size, tableAt, head, 8)) return Fail(kMsgIncompatible);
            uint32_t n = LoadLE32(head);
            if (n > uint32_t(LookupTable::kMaxPoints)) return Fail(kMsgIncompatible);
            std::vector<uint8_t> block(8 + 8 * size_t(n));
            if (!ReadInto(*m_file, m_size, tableAt, block.data(), block.size())) return Fail(kMsgIncompatible);
            desc.lookupTable = LookupTable::FromBytes(block.data(), block.size());
            if (!desc.lookupTable) return Fail(kMsgIncompatible);
            for (const LookupPoint& pt : desc.lookupTable->points)
                if (!std::isfinite(pt.value) || !std::isfinite(pt.volts)) return Fail(kMsgIncompatible);
            r.hasLookupTable = 1;
        }
        const bool formula = bits ? (r.stoichRatio == CChannel::kMathBitMarker ||
                                     r.stoichRatio == CChannel::kComputedBitMarker)
                                  : (kind == znx::kKindMath || kind == znx::kKindComputed);
        r.hasFormula = 0;
        if (formula) {
            uint32_t at = LoadLE32(rec + 192);
            if (!at || !ReadText(at, desc.formula) || desc.formula.empty()) return Fail(kMsgIncompatible);
            r.hasFormula = 1;
        }
        const int slot = r.id;
        if (slot >= first && slot <= last && !(bits ? m_doc->Bit(slot) : m_doc->Analog(slot))) {
            std::unique_ptr<CChannel> ch = CChannel::FromInputDescription(desc, m_mixtureSteps, m_doc->stoichRatio);
            // A finite ratio can still carry a mixture range past what a float holds.
            if (!ch || !std::isfinite(ch->rangeMin) || !std::isfinite(ch->rangeMax)) return Fail(kMsgIncompatible);
            if (bits) m_doc->PlaceBit(slot, std::move(ch));
            else m_doc->PlaceAnalog(slot, std::move(ch));
        }
        off = LoadLE32(rec);
        if (off == 0) return 0;
    }
}

int CLogFileReader::ReadInputChannels() { return ReadChannelChunk(kTagInpt, 0, 31, false, true); }
int CLogFileReader::ReadExtraInputChannels() { return ReadChannelChunk(kTagInpx, 32, 63, false, false); }
int CLogFileReader::ReadBitChannels() { return ReadChannelChunk(kTagIbit, 0, 31, true, false); }

int CLogFileReader::ReadNoteRecords(SessionRecord& s, const std::vector<uint32_t>& offsets) {
    for (size_t i = 0; i < offsets.size() && i < s.comments.size(); ++i) {
        const uint32_t at = offsets[i];
        if (!at) continue;
        std::vector<uint8_t> block(kNoteHeadBytes);
        if (!ReadInto(*m_file, m_size, at, block.data(), block.size())) {
            NotWhole(kNotesMark);
            continue;
        }
        const uint32_t type = LoadLE32(block.data());
        if (type == 0 || type == 1) {
            // Looking for a text's end reads it: all the texts of a file
            // together are no longer than the file, however many notes
            // point into them.
            const uint32_t most = uint32_t(std::min<uint64_t>(kMaxTextBytes, m_textScanBudget));
            uint32_t len = GetTextLength(at + SampleComment::kTextOffset, most + 1);
            m_textScanBudget -= std::min<uint64_t>(len, m_textScanBudget);
            block.resize(kNoteHeadBytes + len);
            if (len == 0 || len > most || !ReadInto(*m_file, m_size, at, block.data(), block.size()) ||
                block[SampleComment::kTextOffset + len - 1] != 0 || !Charge(len)) {
                NotWhole(kNotesMark);
                continue;
            }
        } else if (type == 2) {
            // Keep the attached object with the note, so a later save never
            // depends on the file it came from.
            uint32_t obj = LoadLE32(block.data() + 120);
            uint8_t head[32];
            if (obj && ReadInto(*m_file, m_size, obj, head, sizeof head)) {
                uint32_t len = LoadLE32(head + 4);
                // Only an object the file can still hold is read.
                const size_t base = block.size();
                if (len <= kMaxNoteObjectBytes && kNoteObjectHeadBytes + len <= m_budget) {
                    block.resize(base + kNoteObjectHeadBytes + len);
                    if (!ReadInto(*m_file, m_size, obj, block.data() + base, kNoteObjectHeadBytes + len) ||
                        !Charge(kNoteObjectHeadBytes + len))
                        block.resize(base);
                }
                if (block.size() == base) NotWhole(kNotesMark);
            } else if (obj) {
                NotWhole(kNotesMark);
            }
        }
        auto note = std::make_unique<SampleComment>();
        note->block = std::move(block);
        s.comments[i] = std::move(note);
    }
    return 0;
}

bool CLogFileReader::Charge(uint64_t bytes) {
    // Every session's arrays, notes and comment are stored once in a file
    // written by the program, so all of them together never need more than
    // the file holds. Headers or note offsets that share their data would
    // otherwise make a small file claim gigabytes.
    if (bytes > m_budget) return false;
    m_budget -= bytes;
    return true;
}

bool CLogFileReader::Reserve(int n, const std::array<bool, 64>& slots) {
    // Raw codes per slot, flag words and note offsets.
    uint64_t perSample = 6;
    for (bool b : slots) perSample += b ? 2 : 0;
    return Charge(uint64_t(n) * perSample);
}

void CLogFileReader::AppendSession(SessionRecord* s) {
    s->next = nullptr;
    if (!m_doc->sessions) {
        m_doc->sessions = s;
        s->head = s;
    } else {
        m_lastSession->next = s;
        s->head = m_doc->sessions;
    }
    m_lastSession = s;
}

int CLogFileReader::ReadSessions() {
    uint32_t off = FindChunk(kTagFses);
    if (!off) {
        m_currentSessions = false;
        return ReadLegacySessions();
    }
    m_currentSessions = true;
    uint8_t word[4];
    if (!ReadInto(*m_file, m_size, off, word, 4)) return Fail(kMsgIncompatible);
    const uint32_t hsize = std::min<uint32_t>(LoadLE32(word), SessionFileHeader::kSize);
    if (hsize == 0) return 0;   // a log saved without sessions
    std::unordered_set<uint32_t> seen;
    std::vector<uint8_t> buf(SessionFileHeader::kSize);
    while (off) {
        if (!seen.insert(off).second) return Fail(kMsgIncompatible);
        std::fill(buf.begin(), buf.end(), 0);
        if (!ReadInto(*m_file, m_size, off, buf.data(), hsize)) return Fail(kMsgIncompatible);
        const SessionFileHeader h = SessionFileHeader::Decode(buf.data());
        int n = 0, origin = 0;
        // The samples' times must be real ones; the view's are brought
        // inside the session below.
        if (!SecondsToSampleCount(h.length, INT_MAX, n) || !SecondsToSampleCount(h.firstSample, INT_MAX, origin) ||
            !SessionCountsFit(n, origin))
            return Fail(kMsgIncompatible);
        std::array<bool, kSessionSlots> slots{};
        std::array<int, kSessionSlots> smoothing{};
        for (int i = 0; i < 64; ++i) {
            const SessionChannelDescriptor& d = h.channels[i];
            if (!m_doc->Analog(i) || d.dataType != 2 || d.period != kSamplePeriodMicros || !d.dataOffset) continue;
            slots[size_t(i)] = true;
            const double sec = d.smoothingSeconds;
            if (!std::isfinite(sec)) return Fail(kMsgIncompatible);
            // Up to 32 s may be stored, wider than the session keeps: the
            // widest it keeps is used and the log still opens.
            const int w = (sec < 0 || sec > 32) ? 0 : SecondsToSamples(sec);
            smoothing[size_t(i)] = std::min(w, kMaxSmoothing);
        }
        if (!Reserve(n, slots)) return Fail(kMsgIncompatible);
        std::unique_ptr<SessionRecord> s = NewDetachedSession(slots, n);
        for (int i = 0; i < 64; ++i) {
            if (!slots[size_t(i)]) continue;
            if (!ReadInto(*m_file, m_size, h.channels[i].dataOffset, s->raw[size_t(i)]->data(), uint64_t(n) * 2))
                return Fail(kMsgIncompatible);
        }
        if (h.skipFlags == 0 && h.flagsOffset &&
            !ReadInto(*m_file, m_size, h.flagsOffset, s->flags.data(), uint64_t(n) * 2))
            return Fail(kMsgIncompatible);
        std::vector<uint32_t> notes;
        if (h.skipNotes == 0 && h.notesOffset) {
            notes.resize(size_t(n));
            if (!ReadInto(*m_file, m_size, h.notesOffset, notes.data(), uint64_t(n) * 4)) return Fail(kMsgIncompatible);
        }
        if (h.bitPeriod == kSamplePeriodMicros && h.bitsOffset &&
            !ReadInto(*m_file, m_size, h.bitsOffset, s->bitMasks.data(), uint64_t(n) * 4))
            return Fail(kMsgIncompatible);
        if (h.commentOffset && (!ReadText(h.commentOffset, s->comment) || !Charge(s->comment.size())))
            return Fail(kMsgIncompatible);
        ReadNoteRecords(*s, notes);
        s->sampleOrigin = origin;
        s->count = n;
        s->displayed = ShownPart(h.displayed, n);
        s->viewStart = ViewInside(h.viewStart, n);
        s->viewScale = int32_t(h.viewScale);
        s->startTime = h.startTime;
        s->name = h.name;
        s->unused = h.chartMask;
        s->reserved = int32_t(h.lastWord);
        SessionRecord* raw = s.release();
        AppendSession(raw);
        for (int i = 0; i < 64; ++i)
            if (smoothing[size_t(i)]) SetChannelSmoothing(raw, i, smoothing[size_t(i)], true);
        off = h.next;
        if (off && off >= m_size) return Fail(kMsgIncompatible);
    }
    return 0;
}

int CLogFileReader::ReadLegacySessions() {
    uint32_t off = FindChunk(kTagSess);
    if (!off) return Fail(kMsgNoSessions);
    std::unordered_set<uint32_t> seen;
    uint8_t buf[LegacySessionHeader::kSize];
    while (off) {
        if (!seen.insert(off).second) return Fail(kMsgIncompatible);
        if (!ReadInto(*m_file, m_size, off, buf, sizeof buf)) return Fail(kMsgIncompatible);
        const LegacySessionHeader h = LegacySessionHeader::Decode(buf);
        const int n = h.count;
        if (!SessionCountsFit(n, h.firstSample)) return Fail(kMsgIncompatible);
        std::array<bool, kSessionSlots> slots{};
        for (int i = 0; i < 32; ++i) slots[size_t(i)] = m_doc->Analog(i) && h.dataOffset[i];
        if (!Reserve(n, slots)) return Fail(kMsgIncompatible);
        std::unique_ptr<SessionRecord> s = NewDetachedSession(slots, n);
        for (int i = 0; i < 32; ++i)
            if (slots[size_t(i)] &&
                !ReadInto(*m_file, m_size, h.dataOffset[i], s->raw[size_t(i)]->data(), uint64_t(n) * 2))
                return Fail(kMsgIncompatible);
        if (h.flagsOffset && !ReadInto(*m_file, m_size, h.flagsOffset, s->flags.data(), uint64_t(n) * 2))
            return Fail(kMsgIncompatible);
        std::vector<uint32_t> notes;
        if (h.notesOffset) {
            notes.resize(size_t(n));
            if (!ReadInto(*m_file, m_size, h.notesOffset, notes.data(), uint64_t(n) * 4)) return Fail(kMsgIncompatible);
        }
        if (h.commentOffset && (!ReadText(h.commentOffset, s->comment) || !Charge(s->comment.size())))
            return Fail(kMsgIncompatible);
        ReadNoteRecords(*s, notes);
        s->sampleOrigin = h.firstSample;
        s->count = n;
        s->displayed = ShownPart(int64_t(h.displayed), n);
        s->startTime = h.startTime;
        s->name = h.name;
        s->unused = h.chartMask;
        SessionRecord* raw = s.release();
        AppendSession(raw);
        for (int i = 0; i < 32; ++i)
            if (slots[size_t(i)] && h.smoothing[i]) SetChannelSmoothing(raw, i, h.smoothing[i], true);
        off = h.next;
        if (off && off >= m_size) return Fail(kMsgIncompatible);
    }
    return 0;
}

int CLogFileReader::ReadCharts() {
    uint32_t off = FindChunk(kTagChrt);
    if (!off) return 0;
    for (auto& c : m_doc->chartSettings) c.reset();
    uint8_t word[4];
    if (!ReadInto(*m_file, m_size, off, word, 4)) {
        NotWhole(kTagChrt);
        return 0;
    }
    const uint32_t count = std::min<uint32_t>(LoadLE32(word), kDocumentChartSlots);
    uint64_t at = uint64_t(off) + 4;
    int slot = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Each record says its own size; one that does not hold together ends
        // the chunk, and the records before it stay. A record of the current
        // layout begins with its head size: a log whose current session
        // headers were hidden by damage still has its charts in that layout.
        uint8_t first[4];
        const bool current = m_currentSessions || (ReadInto(*m_file, m_size, at, first, 4) &&
                                                   LoadLE32(first) == ChartSettingsRecord::kHeadSize);
        const uint32_t head = current ? ChartSettingsRecord::kHeadSize : ChartSettingsRecord::kOlderHeadSize;
        const uint32_t totalAt = current ? 1344 : 1340;
        std::vector<uint8_t> rec(head);
        std::unique_ptr<ChartSettingsRecord> r;
        if (ReadInto(*m_file, m_size, at, rec.data(), rec.size())) {
            const uint32_t total = LoadLE32(rec.data() + totalAt);
            rec.resize(total >= head && total <= ChartSettingsRecord::kMaxTotalSize ? total : 0);
            if (!rec.empty() && ReadInto(*m_file, m_size, at, rec.data(), total)) {
                at += total;
                r = current ? ChartSettingsRecord::FromBytes(rec.data(), rec.size())
                            : ChartSettingsRecord::FromOlderBytes(rec.data(), rec.size());
            }
        }
        if (!r) {
            NotWhole(kTagChrt);
            break;
        }
        m_doc->chartSettings[size_t(slot++)] = std::move(r);
    }
    return 0;
}

int CLogFileReader::ReadWindowInfo() {
    uint32_t off = FindChunk(kTagWndi);
    if (!off) return 0;
    uint8_t word[4];
    if (!ReadInto(*m_file, m_size, off, word, 4)) {
        NotWhole(kTagWndi);
        return 0;
    }
    int32_t count = int32_t(LoadLE32(word));
    count = std::max(0, std::min(count, 2));
    uint8_t recs[2 * kWindowInfoRecordBytes];
    if (!ReadInto(*m_file, m_size, uint64_t(off) + 4, recs, uint64_t(count) * kWindowInfoRecordBytes)) {
        NotWhole(kTagWndi);
        return 0;
    }
    for (int k = 0; k < count; ++k)
        std::memcpy(m_doc->windowInfo[size_t(k)].data(), recs + k * kWindowInfoRecordBytes, kWindowInfoRecordBytes);
    return 0;
}

int CLogFileReader::ReadGaugeAssignments(std::vector<uint8_t>* out) {
    std::vector<uint8_t> block;
    uint32_t off = FindChunk(kTagMetr);
    uint8_t head[8];
    if (off && ReadInto(*m_file, m_size, off, head, 8)) {
        uint32_t count = LoadLE32(head), stride = LoadLE32(head + 4);
        if (count >= 1 && count <= kMaxGaugeDefinitions && stride >= kMinGaugeStride && stride <= kMaxGaugeStride) {
            block.resize(4 + size_t(count) * stride);
            if (!ReadInto(*m_file, m_size, off, block.data(), block.size())) block.clear();
        }
    }
    // A chunk written only when there are definitions: one that does not
    // read whole has lost them, and the gauges built from the channels
    // instead must not replace them unsaid.
    if (off && block.empty()) NotWhole(kTagMetr);
    if (out) {
        *out = block;
        return 0;
    }
    m_doc->ResetGaugeSet(block.empty() ? nullptr : &block);
    return 0;
}

namespace {

// Whether sample k holds a code inside its channel's codes in every channel,
// looked at as recorded: a save stores the recorded samples, so smoothing
// must neither hide a broken sample nor carry a broken neighbour into it.
bool SampleIsWhole(const CLogDocument& doc, const SessionRecord& s, int k) {
    for (int i = 0; i < kSessionSlots; ++i) {
        const CChannel* ch = doc.Analog(i);
        if (!ch || !s.HasSlot(i)) continue;
        const bool smoothed = s.smoothing[size_t(i)] && s.unsmoothed && s.unsmoothed->HasSlot(i);
        const RawArray& raw = smoothed ? *s.unsmoothed->raw[size_t(i)] : *s.raw[size_t(i)];
        if (size_t(k) >= raw.size()) continue;
        const int code = raw[size_t(k)];
        if (code < 0 || code >= ch->steps) return false;
    }
    return true;
}

} // namespace

void TrimInvalidLastSamples(CLogDocument& doc) {
    for (SessionRecord* s = doc.sessions; s; s = s->next) {
        // A sample cut short by a crash may be broken in any channel. Every
        // broken sample at the end goes at once: dropping one per reading
        // would make each save of the log lose one more.
        const int n = s->count;
        int keep = n;
        while (keep > 0 && !SampleIsWhole(doc, *s, keep - 1)) --keep;
        if (keep == n) continue;
        const int displayed = std::clamp(int32_t(s->displayed) - (n - keep), 0, keep);
        // The session is left as a reading of the saved file would build it:
        // arrays, notes and the smoothing over the samples that remain.
        CutSessionAt(s, keep);
        s->displayed = displayed;
        if (s->unsmoothed) s->unsmoothed->displayed = displayed;
        ReapplySmoothing(s);
        // The view must start inside what is left, or the saved file is refused.
        const int last = std::max(0, keep - 1);
        if (!std::isfinite(s->viewStart) || SecondsToSamples(s->viewStart) > last)
            s->viewStart = SamplesToSeconds(last);
    }
}

std::unique_ptr<CLogDocument> CLogFileReader::BeginDocument(TqFile& file) {
    SetFile(&file);
    m_size = file.size();
    m_budget = m_size;
    m_textScanBudget = m_size;
    m_lastSession = nullptr;
    m_notWhole.clear();
    auto doc = std::make_unique<CLogDocument>();
    doc->origin = 3;
    m_doc = doc.get();
    return doc;
}

void CLogFileReader::NotWhole(uint32_t tag) {
    if (std::find(m_notWhole.begin(), m_notWhole.end(), tag) == m_notWhole.end()) m_notWhole.push_back(tag);
}

void CLogFileReader::EndDocument() {
    m_doc = nullptr;
    m_mixtureSteps = MixtureStepsFrom::Setting;
    SetFile(nullptr);
}

int CLogFileReader::ReadChannelSet() {
    int rc = ReadInputChannels();
    if (!rc) rc = ReadExtraInputChannels();
    if (!rc) rc = ReadBitChannels();
    return rc;
}

int CLogFileReader::ReadLogFrom(TqFile& file, std::unique_ptr<CLogDocument>& out) {
    std::unique_ptr<CLogDocument> doc = BeginDocument(file);
    // The codes of a log were recorded against its channels' own step counts.
    m_mixtureSteps = MixtureStepsFrom::Record;
    int rc = ReadChannelSet();
    if (!rc) rc = ReadSessions();
    // Chart records of either layout come back into the document's slots.
    if (!rc) rc = ReadCharts();
    if (!rc) rc = ReadWindowInfo();
    if (!rc) rc = ReadGaugeAssignments(nullptr);
    if (!rc) TrimInvalidLastSamples(*doc);
    EndDocument();
    if (rc) return 1;
    out = std::move(doc);
    return 0;
}

namespace {

// What each chunk and template kind holds, in the words of the program.
struct TagWords {
    uint32_t tag;
    const char* words;
    bool inChannelFiles;   // a channel-configuration file has it too
    // What a channel-configuration file loses with it, which has no samples.
    const char* channelFileWords = nullptr;
};
const TagWords kChunkWords[] = {
    {kTagInpt, "the channels 1 to 32", true},
    {kTagInpx, "the channels 33 to 64 and their samples", true, "the channels 33 to 64"},
    {kTagIbit, "the bit channels and their recorded values", true, "the bit channels"},
    // Without the current session headers the sessions come from the older
    // ones, which have room for neither the channels from 33 on, nor the
    // bit channels' values, nor where each session's view stood.
    {kTagFses,
     "the samples of channels 33 to 64, the bit channels' recorded values and the views' positions and scales "
     "(the sessions were read from their older headers)",
     false},
    {kTagClct, "the formula collection", false},
    {kTagSrch, "the search criteria", false},
    {kTagChrt, "the user charts", false},
    {kTagWndi, "the window placement, the session shown and which channels are shown", false},
    {kTagMetr, "the gauge assignments", true},
    {kTagFrpc, "the layout templates", false},
    {kTagFrpx, "the X-Y plot templates", false},
    {kTagRpc3, "the chart templates", false},
    // Not a chunk: the notes of the sessions, each read on its own.
    {CLogFileReader::kNotesMark, "the notes of some samples", false},
};

} // namespace

bool CLogFileReader::TellWhatWasLeftOut(TqFile& f, bool log) {
    std::string text;
    // Chunks behind a break in the directory cannot be found: the file reads
    // as if it had none, and its next save would drop them without a word.
    // An entry whose tag the format does not have hides what it points at:
    // it may be any chunk the directory lacks (the sessions' older headers
    // are read only when the current ones are missing, and never named).
    const DirectoryWalk dir = WalkDirectory(f, 0);
    if (!dir.ok || dir.unknownEntries > 0) {
        // The chunks are listed in the order the program writes them: a
        // break in the directory can hide only those written after the last
        // one still reached.
        std::vector<const TagWords*> lacking;
        for (const TagWords& w : kChunkWords) {
            if ((!log && !w.inChannelFiles) || w.tag == kNotesMark) continue;
            if (WalkDirectory(f, w.tag).foundWanted) {
                if (!dir.ok) lacking.clear();
            } else {
                lacking.push_back(&w);
            }
        }
        if (!dir.ok) {
            text = "The directory of this file is damaged: what lies behind the damage could not be read and was left "
                   "out.";
        } else {
            const bool one = dir.unknownEntries == 1;
            text = std::string("The directory of this file has ") +
                   (one ? "an entry" : std::to_string(dir.unknownEntries) + " entries") +
                   " with a damaged tag: what " + (one ? "it points" : "they point") +
                   " at could not be read and was left out.";
        }
        if (!lacking.empty()) text += " It may have held:";
        for (const TagWords* w : lacking)
            text += std::string("\n    ") + (!log && w->channelFileWords ? w->channelFileWords : w->words);
    }
    // A chunk cut short, or whose sizes do not fit the file, is damage too.
    if (!m_notWhole.empty()) {
        if (!text.empty()) text += "\n\n";
        text += "Part of this file could not be read whole and was left out:";
        for (const TagWords& w : kChunkWords)
            if (std::find(m_notWhole.begin(), m_notWhole.end(), w.tag) != m_notWhole.end())
                text += std::string("\n    ") + w.words;
    }
    if (text.empty()) return false;
    ShowFileMessage(text, m_path, MsgButtons::Ok, MsgIcon::Warning);
    return true;
}

CLogFileReader::FileKind CLogFileReader::OpenLogFile(TqFile& f, const std::string& path) {
    // Reading never needs write access: a write-protected log opens.
    m_path = path;
    if (!f.open(path, "rb")) {
        ShowFileError(kMsgIncompatible, path);
        return FileKind::Failed;
    }
    uint8_t magic[8];
    if (f.readExact(magic, 8)) {
        if (std::memcmp(magic, "VQ1V1.0", 8) == 0) {
            f.close();
            return FileKind::Legacy;
        }
        if (IsTq20Magic(magic)) return FileKind::Tq20;
    }
    Fail(kMsgIncompatible);
    return FileKind::Failed;
}

int CLogFileReader::ReadLog(const std::string& path, std::unique_ptr<CLogDocument>& out) {
    TqFile f;
    FileKind kind = OpenLogFile(f, path);
    if (kind == FileKind::Failed) return 1;
    if (kind == FileKind::Legacy) {
        if (!g_legacyLog) return Fail(kMsgIncompatible);
        int rc = g_legacyLog(path, out);
        if (rc == 0 && out) out->origin = 2;
        return rc;
    }
    std::unique_ptr<CLogDocument> doc;
    if (ReadLogFrom(f, doc) != 0) return 1;
    doc->SetFilePath(path);
    // A save over the file keeps the old one beside it: what was left out stays there.
    if (TellWhatWasLeftOut(f, true)) doc->partlyReadFrom = path;
    out = std::move(doc);
    return 0;
}

int CLogFileReader::ReadChannelConfig(std::unique_ptr<CLogDocument>& out, const std::string& path) {
    TqFile f;
    FileKind kind = OpenLogFile(f, path);
    if (kind == FileKind::Failed) return 1;
    if (kind == FileKind::Legacy) {
        if (!g_legacyChannels) return Fail(kMsgIncompatible);
        std::unique_ptr<CLogDocument> doc;
        if (g_legacyChannels(path, doc) != 0 || !doc) return 1;
        if (doc->gaugeSet) {
            if (ShowMessage(kMsgUseGauges, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes)
                doc->gaugeSet->BuildFromChannels(*doc);
            else
                doc->gaugeSet.reset();
        }
        out = std::move(doc);
        return 0;
    }
    std::unique_ptr<CLogDocument> doc = BeginDocument(f);
    int rc = ReadChannelSet();
    // Empty when the file has no usable gauge definitions.
    std::vector<uint8_t> block;
    if (!rc) ReadGaugeAssignments(&block);
    EndDocument();
    if (rc) return 1;
    TellWhatWasLeftOut(f, false);
    doc->gaugeSet.reset();
    const bool yes = ShowMessage(kMsgUseGauges, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
    if (yes) doc->ResetGaugeSet(block.empty() ? nullptr : &block);
    out = std::move(doc);
    return 0;
}

} // namespace tq
