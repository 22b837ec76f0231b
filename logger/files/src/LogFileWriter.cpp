#include "files/LogFile.h"

#include "document/LogDocument.h"
#include "files/DifLog.h"
#include "files/SafeWrite.h"
#include "platform/Cp1252.h"
#include "platform/FilePath.h"
#include "platform/AsciiText.h"
#include "platform/ByteCodec.h"
#include "platform/KeptCopy.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "sample arrays are written straight from memory");

namespace tq {

namespace {

constexpr int kMsgCantOpen = 32927;
constexpr uint32_t kNoteHeadBytes = 128;
constexpr uint32_t kNoteObjectHeadBytes = 50;
constexpr uint32_t kMaxNoteObjectBytes = 64u << 20;

bool HasAnalogChannels(const CLogDocument& doc, int first, int last) {
    for (int i = first; i <= last; ++i)
        if (doc.Analog(i)) return true;
    return false;
}

// The samples as recorded: a smoothed slot is stored from its unsmoothed
// copy, so reading the file and applying the stored smoothing again shows the
// same curve without smoothing the data twice.
const RawArray* RecordedSamples(const SessionRecord& s, int slot) {
    if (s.smoothing[size_t(slot)] && s.unsmoothed && s.unsmoothed->HasSlot(slot))
        return &*s.unsmoothed->raw[size_t(slot)];
    return s.HasSlot(slot) ? &*s.raw[size_t(slot)] : nullptr;
}

std::vector<SessionRecord*> SessionsToWrite(CLogDocument& doc, SessionRecord* only) {
    std::vector<SessionRecord*> out;
    if (only) {
        out.push_back(only);
        return out;
    }
    for (SessionRecord* s = doc.sessions; s; s = s->next) out.push_back(s);
    return out;
}

} // namespace

std::string SessionOriginRefusalText(const SessionRecord& s) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The log was not saved: session \"%s\" starts at sample %d, and a log file holds "
                  "only sessions that start between sample 0 and sample %d.",
                  GetSessionName(&s).c_str(), int(s.sampleOrigin), int(kMaxSessionOrigin));
    return text;
}

void BuildSessionFileHeader(SessionFileHeader& h, const SessionRecord& s) {
    h = SessionFileHeader();
    const int count = std::max(0, std::min(int32_t(s.count), kMaxSessionSamples));
    h.firstSample = SamplesToSeconds(s.sampleOrigin);
    h.length = SamplesToSeconds(count);
    h.displayed = SamplesToSeconds(std::max(0, std::min(int32_t(s.displayed), count)));
    h.viewStart = s.viewStart;
    h.viewScale = uint32_t(s.viewScale);
    h.startTime = s.startTime;
    std::memset(h.name, 0, sizeof h.name);
    std::memcpy(h.name, s.name.data(), std::min(s.name.size(), sizeof h.name - 1));
    h.chartMask = s.unused;
    h.lastWord = uint32_t(s.reserved);
    h.bitsOffset = 1;   // replaced by the position of the bit words, or 0
    for (int i = 0; i < 64; ++i) {
        SessionChannelDescriptor& d = h.channels[i];
        if (!s.HasSlot(i)) {
            d = SessionChannelDescriptor();
            d.ten = 0;
            d.period = 0;
            d.scale = 0;
            continue;
        }
        d.dataType = 2;
        d.smoothingSeconds = SamplesToSeconds(s.smoothing[size_t(i)]);
        d.dataOffset = 1;   // replaced by the position of the data
    }
}

bool CLogFileWriter::Put(const void* data, size_t n) { return m_file->write(data, n); }

int CLogFileWriter::WriteChannelChunk(uint32_t tag, int first, int last, bool bits) {
    if (BeginChunk(tag) != 0) return 1;
    // A reader ends the list at the first record of a kind it does not keep,
    // so such a channel is left out rather than cutting off the ones after it.
    std::vector<int> slots;
    for (int i = first; i <= last; ++i) {
        const CChannel* ch = bits ? m_doc->Bit(i) : m_doc->Analog(i);
        if (ch && IsStoredChannelKind(ch->kind, bits)) slots.push_back(i);
    }
    if (slots.empty()) {
        // No channels: one record of the unused kind ends the list at once,
        // so the chunk cannot be mistaken for the record that follows it.
        uint8_t rec[ChannelFileRecord::kSize] = {};
        StoreLE32(rec + 140, uint32_t(znx::kKindUnused));
        if (!Put(rec, sizeof rec)) return 1;
        return MarkEnd() ? 0 : 1;
    }
    for (size_t k = 0; k < slots.size(); ++k) {
        const int slot = slots[k];
        const CChannel* ch = bits ? m_doc->Bit(slot) : m_doc->Analog(slot);
        uint64_t p = m_file->tell();
        ChannelDescription desc;
        ch->ToInputDescription(desc);
        znx::InputDescription& r = desc.record;
        r.configured = 1;
        r.id = slot;
        // The gauges shown decide the placement, not what the channel last kept.
        if (!bits && m_window) m_window->StoreGaugePlacement(slot, r.gauge);
        else if (!bits && m_doc->gaugeSet) m_doc->gaugeSet->StorePlacement(ch->name, r.gauge);
        std::vector<uint8_t> table;
        if (!bits && ch->lookupTable) {
            table = ch->lookupTable->ToBytes();
            table.resize(8 + 8 * ch->lookupTable->points.size());
        }
        const bool formula = bits ? (ch->stoichRatio == CChannel::kMathBitMarker ||
                                     ch->stoichRatio == CChannel::kComputedBitMarker)
                                  : (ch->kind == znx::kKindMath || ch->kind == znx::kKindComputed);
        const std::string& text = ch->formula;
        const uint64_t formulaSize = formula ? text.size() + 1 : 0;
        const uint64_t after = p + ChannelFileRecord::kSize + table.size() + formulaSize;
        if (after > UINT32_MAX) return 1;
        ByteWriter w;
        w.u32le(k + 1 < slots.size() ? uint32_t(after) : 0);
        znx::EncodeInputDescription(r, w);
        std::vector<uint8_t>& rec = w.buffer();
        StoreLE32(rec.data() + 172, table.empty() ? 0 : uint32_t(p + ChannelFileRecord::kSize));
        StoreLE32(rec.data() + 192, formula ? uint32_t(p + ChannelFileRecord::kSize + table.size()) : 0);
        if (!Put(rec.data(), rec.size())) return 1;
        if (!table.empty() && !Put(table.data(), table.size())) return 1;
        if (formula && !Put(text.c_str(), text.size() + 1)) return 1;
    }
    return MarkEnd() ? 0 : 1;
}

int CLogFileWriter::WriteInputChannels() { return WriteChannelChunk(kTagInpt, 0, 31, false); }
int CLogFileWriter::WriteExtraInputChannels() { return WriteChannelChunk(kTagInpx, 32, 63, false); }
int CLogFileWriter::WriteBitChannels() { return WriteChannelChunk(kTagIbit, 0, 31, true); }

int CLogFileWriter::WriteNotes(SessionFileHeader& h, const SessionRecord& s) {
    const int count = int(SecondsToSamples(h.length));
    std::vector<uint32_t> offsets(size_t(count), 0);
    std::vector<uint8_t> rec;
    for (int i = 0; i < count && size_t(i) < s.comments.size(); ++i) {
        SampleComment* c = s.comments[size_t(i)].get();
        if (!c || c->block.size() < kNoteHeadBytes) continue;
        const std::vector<uint8_t>& b = c->block;
        const uint32_t type = LoadLE32(b.data());
        const uint64_t pos = m_file->tell();
        rec.clear();
        if (type == 0 || type == 1) {
            const size_t room = b.size() - SampleComment::kTextOffset;
            const void* nul = std::memchr(b.data() + SampleComment::kTextOffset, 0, room);
            size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - (b.data() + SampleComment::kTextOffset)) : room;
            rec.assign(len + 129, 0);
            std::memcpy(rec.data(), b.data(), std::min(b.size(), rec.size()));
            rec[SampleComment::kTextOffset + len] = 0;
        } else if (type == 2) {
            rec.assign(b.begin(), b.begin() + kNoteHeadBytes);
            bool haveObject = false;
            if (b.size() >= kNoteHeadBytes + kNoteObjectHeadBytes) {
                uint32_t len = LoadLE32(b.data() + kNoteHeadBytes + 4);
                if (uint64_t(kNoteHeadBytes) + kNoteObjectHeadBytes + len <= b.size()) {
                    rec.insert(rec.end(), b.begin() + kNoteHeadBytes, b.begin() + kNoteHeadBytes + kNoteObjectHeadBytes + len);
                    haveObject = true;
                }
            }
            if (!haveObject) {
                // The object still lies in the file the log was read from.
                TqFile src;
                uint32_t at = LoadLE32(b.data() + 120);
                uint8_t head[32];
                if (!m_doc->filePath.empty() && at && src.open(m_doc->filePath, "rb") && src.readAt(at, head, 32)) {
                    uint32_t len = LoadLE32(head + 4);
                    uint64_t size = src.size();
                    if (len <= kMaxNoteObjectBytes && uint64_t(at) + kNoteObjectHeadBytes + len <= size) {
                        size_t base = rec.size();
                        rec.resize(base + kNoteObjectHeadBytes + len);
                        haveObject = src.readAt(at, rec.data() + base, kNoteObjectHeadBytes + len);
                    }
                }
            }
            if (!haveObject) continue;
            StoreLE32(rec.data() + 120, uint32_t(pos + kNoteHeadBytes));
            m_noteOffsets.emplace_back(c, uint32_t(pos + kNoteHeadBytes));
        } else if (type == 3) {
            rec.assign(b.begin(), b.begin() + kNoteHeadBytes);
        } else {
            continue;
        }
        if (pos + rec.size() > UINT32_MAX || !Put(rec.data(), rec.size())) return 1;
        offsets[size_t(i)] = uint32_t(pos);
    }
    uint64_t at = m_file->tell();
    if (at + offsets.size() * 4 > UINT32_MAX) return 1;
    h.notesOffset = uint32_t(at);
    return Put(offsets.data(), offsets.size() * 4) ? 0 : 1;
}

int CLogFileWriter::WriteSessions(SessionRecord* only) {
    const std::vector<SessionRecord*> sessions = SessionsToWrite(*m_doc, only);
    const bool bits = m_doc->CountBitChannels(false) > 0;
    std::vector<SessionFileHeader> headers(sessions.size());
    if (!m_file->seekEnd()) return 1;
    for (size_t k = 0; k < sessions.size(); ++k) {
        const SessionRecord& s = *sessions[k];
        // A first sample the readers would refuse must not replace a file they can open.
        if (s.sampleOrigin < 0 || s.sampleOrigin > kMaxSessionOrigin) {
            m_refusal = SessionOriginRefusalText(s);
            return 1;
        }
        SessionFileHeader& h = headers[k];
        BuildSessionFileHeader(h, s);
        const int count = SecondsToSamples(h.length);
        if (!bits) h.bitsOffset = 0;
        for (int i = 0; i < 64; ++i) {
            SessionChannelDescriptor& d = h.channels[i];
            if (d.dataType == 0) continue;
            const RawArray* raw = RecordedSamples(s, i);
            uint32_t size = ChannelDataSize(i, h);
            // Samples of a channel the channel lists leave out have nowhere to go.
            const CChannel* ch = m_doc->Analog(i);
            if (!ch || !IsStoredChannelKind(ch->kind, false) || !raw || size == 0) {
                d = SessionChannelDescriptor();
                d.ten = 0;
                d.period = 0;
                d.scale = 0;
                continue;
            }
            uint64_t at = m_file->tell();
            if (at + size > UINT32_MAX) return 1;
            d.dataOffset = uint32_t(at);
            size_t have = std::min(raw->size(), size_t(count));
            if (!Put(raw->data(), have * 2)) return 1;
            if (have < size_t(count)) {
                std::vector<int16_t> pad(size_t(count) - have, 0);
                if (!Put(pad.data(), pad.size() * 2)) return 1;
            }
        }
        uint64_t at = m_file->tell();
        if (at + uint64_t(count) * 2 > UINT32_MAX) return 1;
        h.flagsOffset = uint32_t(at);
        h.skipFlags = 0;
        h.zero80[0] = h.zero80[1] = 0;
        std::vector<int16_t> flags(size_t(count), 0);
        std::copy_n(s.flags.begin(), std::min(s.flags.size(), flags.size()), flags.begin());
        if (!Put(flags.data(), flags.size() * 2)) return 1;
        if (WriteNotes(h, s) != 0) return 1;
        h.commentOffset = 0;
        if (!s.comment.empty()) {
            at = m_file->tell();
            if (at + s.comment.size() + 1 > UINT32_MAX) return 1;
            h.commentOffset = uint32_t(at);
            if (!Put(s.comment.c_str(), s.comment.size() + 1)) return 1;
        }
        if (h.bitsOffset) {
            at = m_file->tell();
            if (at + uint64_t(count) * 4 > UINT32_MAX) return 1;
            h.bitsOffset = uint32_t(at);
            std::vector<uint32_t> words(size_t(count), 0);
            std::copy_n(s.bitMasks.begin(), std::min(s.bitMasks.size(), words.size()), words.begin());
            if (!Put(words.data(), words.size() * 4)) return 1;
        }
    }
    if (!MarkEnd() || BeginChunk(kTagFses) != 0) return 1;
    if (headers.empty()) {
        // A log without sessions: a zero size word says so.
        uint8_t zero[4] = {};
        return Put(zero, 4) && MarkEnd() ? 0 : 1;
    }
    const uint64_t start = m_file->tell();
    if (start + headers.size() * SessionFileHeader::kSize > UINT32_MAX) return 1;
    std::vector<uint8_t> buf(SessionFileHeader::kSize);
    for (size_t k = 0; k < headers.size(); ++k) {
        headers[k].next = k + 1 < headers.size() ? uint32_t(start + (k + 1) * SessionFileHeader::kSize) : 0;
        headers[k].Encode(buf.data());
        if (!Put(buf.data(), buf.size())) return 1;
    }
    if (!MarkEnd()) return 1;
    return WriteLegacySessions(headers);
}

int CLogFileWriter::WriteLegacySessions(const std::vector<SessionFileHeader>& headers) {
    if (BeginChunk(kTagSess) != 0) return 1;
    const uint64_t start = m_file->tell();
    std::vector<uint8_t> buf(LegacySessionHeader::kSize);
    for (size_t k = 0; k < headers.size(); ++k) {
        const SessionFileHeader& f = headers[k];
        LegacySessionHeader h;
        h.next = k + 1 < headers.size() ? uint32_t(start + (k + 1) * LegacySessionHeader::kSize) : 0;
        h.firstSample = SecondsToSamples(f.firstSample);
        h.count = SecondsToSamples(f.length);
        h.displayed = SecondsToSamples(f.displayed);
        h.startTime = f.startTime;
        h.flagsOffset = f.flagsOffset;
        h.notesOffset = f.notesOffset;
        std::memcpy(h.name, f.name, sizeof h.name);
        h.commentOffset = f.commentOffset;
        h.chartMask = f.chartMask;
        for (int i = 0; i < 32; ++i) {
            const SessionChannelDescriptor& d = f.channels[i];
            if (d.dataType != 2 || d.period != kSamplePeriodMicros || !d.dataOffset) continue;
            h.dataOffset[i] = d.dataOffset;
            double sec = d.smoothingSeconds;
            int w = (sec < 0 || sec > 32) ? 0 : SecondsToSamples(sec);
            h.smoothing[i] = uint8_t(std::min(w, 255));
        }
        h.Encode(buf.data());
        if (!Put(buf.data(), buf.size())) return 1;
    }
    return MarkEnd() ? 0 : 1;
}

int CLogFileWriter::WriteTextChunk(uint32_t tag, const std::string& text) {
    if (text.empty()) return 0;
    if (BeginChunk(tag) != 0 || !Put(text.c_str(), text.size() + 1)) return 1;
    return MarkEnd() ? 0 : 1;
}

int CLogFileWriter::WriteCharts() {
    std::vector<std::vector<uint8_t>> records;
    if (m_window) records = m_window->OpenChartRecords();
    for (const auto& c : m_doc->chartSettings)
        if (c) records.push_back(c->ToBytes());
    if (records.empty()) return 0;
    if (BeginChunk(kTagChrt) != 0) return 1;
    uint8_t count[4];
    StoreLE32(count, uint32_t(records.size()));
    if (!Put(count, 4)) return 1;
    for (const auto& r : records)
        if (!Put(r.data(), r.size())) return 1;
    return MarkEnd() ? 0 : 1;
}

int CLogFileWriter::WriteWindowInfo() {
    if (BeginChunk(kTagWndi) != 0) return 1;
    uint8_t count[4];
    StoreLE32(count, 2);
    if (!Put(count, 4)) return 1;
    for (const auto& rec : m_doc->windowInfo)
        if (!Put(rec.data(), rec.size())) return 1;
    return MarkEnd() ? 0 : 1;
}

int CLogFileWriter::WriteGaugeAssignments() {
    std::vector<uint8_t> block;
    std::optional<std::vector<uint8_t>> fromWindow = m_window ? m_window->GaugeBlock() : std::nullopt;
    if (fromWindow) block = std::move(*fromWindow);
    else if (m_doc->gaugeSet) block = m_doc->gaugeSet->Serialize();
    if (block.size() < 4 || LoadLE32(block.data()) == 0) return 0;
    if (BeginChunk(kTagMetr) != 0 || !Put(block.data(), block.size())) return 1;
    return MarkEnd() ? 0 : 1;
}

int CLogFileWriter::WriteChannelContent(CLogDocument& doc, LogWindowContext* window) {
    m_doc = &doc;
    m_window = window;
    if (WriteHeader() != 0 || WriteInputChannels() != 0) return 1;
    if (HasAnalogChannels(doc, 32, 63) && WriteExtraInputChannels() != 0) return 1;
    if (doc.CountBitChannels(false) > 0 && WriteBitChannels() != 0) return 1;
    return 0;
}

int CLogFileWriter::WriteLogContent(CLogDocument& doc, LogWindowContext* window, bool currentSessionOnly) {
    m_noteOffsets.clear();
    if (WriteChannelContent(doc, window) != 0) return 1;
    SessionRecord* only = currentSessionOnly && window ? window->CurrentSession() : nullptr;
    if (WriteSessions(only) != 0) return 1;
    if (WriteTextChunk(kTagClct, window ? window->FormulaCollectionText() : std::string()) != 0) return 1;
    if (WriteTextChunk(kTagSrch, window ? window->SearchText() : std::string()) != 0) return 1;
    if (WriteCharts() != 0 || WriteWindowInfo() != 0 || WriteGaugeAssignments() != 0) return 1;
    return 0;
}

int CLogFileWriter::WriteToPath(const std::string& path, const std::function<int()>& body,
                                const std::function<bool(const std::string&)>& finish) {
    m_refusal.clear();
    SafeWriteResult r = WriteReplacing(path, [&](TqFile& file) {
        SetFile(&file);
        m_end = 0;
        bool ok = body() == 0;
        SetFile(nullptr);
        return ok;
    }, finish);
    if (r == SafeWriteResult::CannotCreate) ShowCreateFailure(path);
    // What the log holds and a file cannot is said as such; else why the write failed.
    if (r == SafeWriteResult::Failed && !m_refusal.empty()) ShowFileMessage(m_refusal, path);
    else if (r == SafeWriteResult::Failed) ShowWriteFailure(path);
    return r == SafeWriteResult::Ok ? 0 : 1;
}

int CLogFileWriter::WriteLog(CLogDocument& doc, LogWindowContext* window, const std::string& path,
                             bool currentSessionOnly) {
    return WriteToPath(path, [&] { return WriteLogContent(doc, window, currentSessionOnly); }, {});
}

int CLogFileWriter::WriteChannelConfig(CLogDocument& doc, const std::string& path) {
    return WriteToPath(path, [&] {
        if (WriteChannelContent(doc, nullptr) != 0) return 1;
        return WriteGaugeAssignments();
    }, {});
}

void CLogFileWriter::CommitNoteOffsets() {
    for (auto& [note, at] : m_noteOffsets)
        if (note->block.size() >= kNoteHeadBytes) StoreLE32(note->block.data() + 120, at);
    m_noteOffsets.clear();
}

void CLogFileWriter::UpdateWindowInfo(const CLogDocument& doc) {
    if (doc.filePath.empty() || SaveKindOfPath(doc.filePath) == "dif") return;
    TqFile f;
    if (!f.open(doc.filePath, "rb+")) return;
    uint8_t magic[8];
    if (!f.readAt(0, magic, 8) || !IsTq20Magic(magic)) return;
    ContainerReader r(&f);
    uint32_t at = r.FindChunk(kTagWndi);
    uint8_t word[4];
    if (!at || !f.readAt(at, word, 4)) return;
    int32_t count = int32_t(LoadLE32(word));
    count = std::max(0, std::min(count, 2));
    // The records must lie inside the file: nothing is ever appended here.
    if (uint64_t(at) + 4 + uint64_t(count) * kWindowInfoRecordBytes > f.size()) return;
    for (int k = 0; k < count; ++k)
        if (!f.writeAt(at + 4 + k * kWindowInfoRecordBytes, doc.windowInfo[size_t(k)].data(), kWindowInfoRecordBytes))
            return;
    f.flush();
}

std::string SaveKindOfPath(const std::string& path) {
    if (path.size() < 3) return {};
    std::string tail = path.substr(path.size() - 3);
    if (EqualsNoCase(tail, "log")) return "log";
    if (EqualsNoCase(tail, "dif")) return "dif";
    return {};
}

std::string SkippedTemplatesText(const TemplatesLeftBehind& left, const std::string& keptAs, PartlyRead partly) {
    std::string text = "The log was saved";
    if (partly == PartlyRead::Sessions) text += " without the sessions left out when it was opened";
    if (partly == PartlyRead::Directory) text += " without what could not be read when it was opened";
    const bool sessionsLeftOut = partly != PartlyRead::No;
    if (!left.skipped.empty() || left.kindsLost.Any()) {
        int unnamed = 0;   // none: every template left out is named
        const std::string names = QuotedTemplateNames(left.skipped, &unnamed);
        const bool several = left.skipped.size() > 1;
        // The kinds whose templates could not be read at all, in the menus' words.
        const std::string kinds = TemplateKindsWords(left.kindsLost, "the layout templates");
        text += sessionsLeftOut ? ", and " : ", but ";
        if (!names.empty()) text += (several ? "the damaged templates " : "the damaged template ") + names;
        if (!names.empty() && !kinds.empty()) text += " and ";
        text += kinds;
        if (names.empty()) text += " could not be read and were";
        else text += several || !kinds.empty() ? " were" : " was";
        text += " not copied into it";
    }
    text += ".";
    if (!left.cutLinks.empty()) text += " " + CutLinksText(left.cutLinks, "template");
    // The names are the log's own text; the copy's name is the file system's.
    text = Cp1252ToUtf8(text);
    if (!keptAs.empty()) text += "\n\nThe old log is kept for you as:\n    " + PathText(keptAs);
    return text;
}

namespace {

// A log's first ".log": the window's last X-Y plot and chart layouts go with
// it from the generic store, each only while the store still holds the one
// the window put there (other windows without a file share that place).
bool CarryGenericLayouts(const std::string& into, const SaveLogOptions& options) {
    for (const auto& [kind, stored] : options.genericLayouts) {
        const std::optional<LoadedTemplate> t =
            TemplateStore(options.genericStore, kind).LoadTemplate(kHiddenTemplateName);
        if (!t || t->blob != stored) continue;
        TemplateStore store(into, kind);
        const bool ok = kind == kTagFrpx ? store.SaveXYPlotTemplate(kHiddenTemplateName, t->blob)
                                         : store.SaveChartTemplate(kHiddenTemplateName, t->blob);
        if (!ok) return false;
    }
    return true;
}

// The window's last layout as the store's only hidden log template.
bool WriteHiddenLayout(const std::string& storePath, const SaveLogOptions& options) {
    TemplateStore s(storePath, kTagFrpc);
    s.DeleteAllNamed(kHiddenTemplateName);
    return s.SaveLogTemplate(kHiddenTemplateName, options.layout, options.layoutGauges);
}

} // namespace

int SaveLogFile(CLogDocument& doc, LogWindowContext* window, const std::string& path, bool currentSessionOnly,
                const SaveLogOptions& options) {
    const std::string kind = SaveKindOfPath(path);
    if (kind.empty()) {
        ShowFileMessage(kMsgCantOpen, path);
        return 1;
    }
    if (window) window->StoreWindowInfo();
    SessionRecord* only = currentSessionOnly && window ? window->CurrentSession() : nullptr;
    const std::string oldPath = doc.filePath;
    const bool oldIsLog = SaveKindOfPath(oldPath) == "log" && access(oldPath.c_str(), R_OK) == 0;
    int rc;
    CLogFileWriter writer;
    if (kind == "dif") {
        rc = ExportDifLog(doc, path, only, options.difProgress);
    } else {
        // The log keeps its templates: those of its own file, or for a log
        // that has none yet, those of the generic store.
        const std::string source = oldIsLog ? oldPath : options.genericStore;
        TemplatesLeftBehind left;
        std::string keptAs;
        bool replacesPartlyRead = false;
        rc = writer.WriteToPath(path, [&] { return writer.WriteLogContent(doc, window, currentSessionOnly); },
                                [&](const std::string& tmp) {
                                    left = {};  // a retried write counts afresh
                                    keptAs.clear();
                                    TemplateStore store(tmp, kTagFrpc);
                                    // The log's own last X-Y plot and chart go with it, so that
                                    // their buttons bring them back after the save (for a log's
                                    // first file, those its window left in the generic store).
                                    if (!source.empty() &&
                                        (!store.CopyTemplates(source, false, kTagFrpc, &left) ||
                                         !store.CopyTemplates(source, oldIsLog, kTagFrpx, &left) ||
                                         !store.CopyTemplates(source, oldIsLog, kTagRpc3, &left)))
                                        return false;
                                    if (!oldIsLog && !options.genericStore.empty() &&
                                        !CarryGenericLayouts(tmp, options))
                                        return false;
                                    // The window's layout goes in before the new file takes the
                                    // old one's place: a save cut short anywhere leaves the old
                                    // log with its layout or the new one with its own.
                                    if (!WriteHiddenLayout(tmp, options)) return false;
                                    // What the new file leaves out stays in the old one when the save
                                    // replaces it: templates that could not be copied, sessions the
                                    // log was opened without. A copy of it stays beside the new one.
                                    std::error_code ec;
                                    replacesPartlyRead = !doc.partlyReadFrom.empty() &&
                                                         std::filesystem::equivalent(doc.partlyReadFrom, path, ec);
                                    const bool replacesSource =
                                        !source.empty() && std::filesystem::equivalent(source, path, ec);
                                    if (!(left.Any() && replacesSource) && !replacesPartlyRead) return true;
                                    keptAs = KeepCopyOf(path, KeptStorePath(path));
                                    return !keptAs.empty();
                                });
        // Templates that may lie behind a damaged directory entry are what the
        // log was opened without, told then: they are not named again.
        const PartlyRead partly = !replacesPartlyRead ? PartlyRead::No
                                  : doc.origin == 2   ? PartlyRead::Sessions
                                                      : PartlyRead::Directory;
        if (partly == PartlyRead::Directory) left.kindsLost = {};
        if (rc == 0 && (left.Any() || !keptAs.empty()))
            ShowUnicodeMessage(SkippedTemplatesText(left, keptAs, partly), MsgButtons::Ok, MsgIcon::Warning);
        // A copy of a file the save did not replace after all is no copy to keep.
        if (rc != 0 && !keptAs.empty()) std::remove(keptAs.c_str());
        if (rc == 0 && replacesPartlyRead) doc.partlyReadFrom.clear();
    }
    if (rc == 0) {
        writer.CommitNoteOffsets();
        if (path != doc.filePath) doc.SetFilePath(path);
    }
    // A log file holds its hidden layout from the save itself; any other
    // save leaves it in the generic store, unless the log has a file of its
    // own, which a failed save leaves exactly as it was.
    const bool layoutStored = rc == 0 && kind == "log";
    if (!layoutStored && !(SaveKindOfPath(doc.filePath) == "log" && oldIsLog) && !options.genericStore.empty())
        WriteHiddenLayout(options.genericStore, options);
    (void)only;
    return rc;
}

} // namespace tq
