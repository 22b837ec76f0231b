/*
 * Writes a log document's sessions out as DIF spreadsheet text, and reads such text back in one of
 * three ways: as a new document, as a channel set for an existing document, or as a lookup table.
 * Export lists the analog and bit slots in use and writes the header items and a block of
 * per-channel description rows. It then writes each session as a title row, a heading row and one
 * row per sample, taking number cells from a per-channel CellCache and bit cells from prebuilt
 * strings. Import reads the description through BuildDifChannels, which maps each column to a
 * slot. DifSessionBuilder then turns each data row into raw codes and a bit word, closing a
 * session when the reader starts a new one or when it is full. Each import builds into a fresh
 * document and hands it over only when the read succeeds.
 */
#include "files/DifLog.h"

#include "document/LogDocument.h"
#include "files/DifFormat.h"
#include "files/FileProgress.h"
#include "files/SafeWrite.h"
#include "platform/AsciiText.h"
#include "platform/CNumber.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace tq {

namespace {

// Message numbers passed to the string table and message functions below.
constexpr int kMsgIncompatible = 1135;
constexpr int kMsgNoSessions = 1137;
constexpr int kMsgBadTable = 32918;
constexpr int kMsgAfr = 32929;
// Export reports progress once every this many rows, which also sets how often a stop request is
// checked.
constexpr int kProgressRows = 100;

// Process-wide hook that names a device type for the "From device:" row. While it is empty, the
// type's number is written instead; SetDifDeviceTypeNames installs or clears it.
std::function<std::string(uint8_t)>& TypeNames() {
    static std::function<std::string(uint8_t)> names;
    return names;
}

// The text of every number cell of one channel, made once per raw code:
// a session repeats the same few hundred codes thousands of times. Cells
// that fit are kept in small fixed slots so a row is a run of fixed-size
// copies from a table that stays in the cache; the rare wider cell is kept
// whole beside them.
class CellCache {
public:
    // Holds one slot per raw code, and at least one even when a channel reports no steps. A length
    // of zero marks a code whose text has not been made yet.
    explicit CellCache(const CChannel& ch) : m_ch(ch), m_decimals(ch.GetDisplayDecimals()) {
        const size_t n = size_t(std::max(1, ch.steps));
        m_slots.resize(n * DifWriter::kSlot);
        m_lens.assign(n, 0);
    }
    void Write(DifWriter& w, int code) {
        // Codes outside the channel's range are clamped to the first or last slot, so a stray code
        // writes the nearest end's text rather than reading outside the tables.
        code = std::max(0, std::min(code, int(m_lens.size()) - 1));
        uint8_t& len = m_lens[size_t(code)];
        char* slot = m_slots.data() + size_t(code) * DifWriter::kSlot;
        if (len == 0) {
            std::string cell = DifWriter::FormatNumberCell(m_ch.CodeToValue(code), m_decimals);
            if (cell.size() > DifWriter::kSlot) {
                // Putting kWide in the length byte sends every later write of this code to the map
                // instead of the slot.
                len = kWide;
                m_wide[code] = std::move(cell);
            } else {
                std::memcpy(slot, cell.data(), cell.size());
                len = uint8_t(cell.size());
            }
        }
        // Narrow cells go out as a fixed-size slot copy; only wide ones take the string path.
        if (len == kWide) w.Raw(m_wide[code]);
        else w.SlotCell(slot, len);
    }

private:
    static constexpr uint8_t kWide = 0xFF;
    const CChannel& m_ch;
    int m_decimals;
    std::vector<char> m_slots;
    std::vector<uint8_t> m_lens;
    std::unordered_map<int, std::string> m_wide;
};

// The document slots that get a column, in slot order. After the time column come all analog
// columns, then all bit columns.
struct ExportColumns {
    std::vector<int> analog;   // slots
    std::vector<int> bits;     // bit slots
    size_t Count() const { return analog.size() + bits.size(); }
};

// Writes the description rows the importer reads back, each a label cell followed by one cell per
// channel column. Bit columns get range 0 to 1 and sample equivalents 0 to 1, which is the shape
// BuildDifChannels takes as a bit column on import.
void WriteDescription(DifWriter& w, const CLogDocument& doc, const ExportColumns& cols) {
    const std::string empty = DifWriter::FormatStringCell("");
    auto row = [&](const char* label) {
        w.RowStart();
        w.StringCell(label);
    };
    auto emptyRow = [&](const char* label) {
        row(label);
        for (size_t i = 0; i < cols.Count(); ++i) w.Cell(empty);
    };
    emptyRow("Input Description");
    // Only the first mixture channel among the columns gives the Stochiometric row. Its ratio goes
    // in as a numeric cell in the first column, and empty cells fill the remaining columns.
    for (int s : cols.analog) {
        const CChannel* ch = doc.Analog(s);
        if (!ch->IsMixture()) continue;
        row("Stochiometric:");
        w.Raw(FormatC("0,%f\r\nV\r\n", double(ch->stoichRatio)));
        for (size_t i = 1; i < cols.Count(); ++i) w.Cell(empty);
        break;
    }
    auto device = [&](const CChannel* ch) {
        // A device type of 9 or more gives an empty cell; any other gives "name (type:input)".
        if (ch->deviceType >= 9) return empty;
        std::string type = TypeNames() ? TypeNames()(ch->deviceType) : FormatC("%d", ch->deviceType);
        return DifWriter::FormatStringCell(ch->deviceName + " (" + type + ":" + FormatC("%d", ch->deviceInput) + ")");
    };
    row("From device:");
    for (int s : cols.analog) w.Cell(device(doc.Analog(s)));
    for (int s : cols.bits) w.Cell(device(doc.Bit(s)));
    row("Name:");
    for (int s : cols.analog) w.StringCell(doc.Analog(s)->name);
    for (int s : cols.bits) w.StringCell(doc.Bit(s)->name);
    row("Unit:");
    for (int s : cols.analog) w.StringCell(doc.Analog(s)->unit);
    for (size_t i = 0; i < cols.bits.size(); ++i) w.Cell(empty);
    row("Range:");
    for (int s : cols.analog) w.NumberCell(doc.Analog(s)->rangeMin, doc.Analog(s)->GetDisplayDecimals());
    for (size_t i = 0; i < cols.bits.size(); ++i) w.IntegerCell(0);
    row("equiv(Sample):");
    for (size_t i = 0; i < cols.Count(); ++i) w.IntegerCell(0);
    row("to:");
    for (int s : cols.analog) w.NumberCell(doc.Analog(s)->rangeMax, doc.Analog(s)->GetDisplayDecimals());
    for (size_t i = 0; i < cols.bits.size(); ++i) w.IntegerCell(1);
    row("equiv(Sample):");
    for (int s : cols.analog) w.IntegerCell(doc.Analog(s)->steps);
    for (size_t i = 0; i < cols.bits.size(); ++i) w.IntegerCell(1);
    row("Color:");
    // Packs the colour as red*65536 + green*256 + blue, so (255,128,0) gives 16744448.
    // BuildDifChannels splits it back with shifts of 16 and 8.
    for (int s : cols.analog) {
        const uint8_t* c = doc.Analog(s)->color;
        w.IntegerCell(long(c[0]) * 65536 + long(c[1]) * 256 + long(c[2]));
    }
    for (size_t i = 0; i < cols.bits.size(); ++i) w.Cell(empty);
    emptyRow("-End-");
}

// Raw code of a value on a channel's range, as the import stores it.
int16_t ValueToRawCode(const CChannel& ch, double v) {
    // Rounds to the nearest code counted from the lower end of the range and clamps the result to
    // 0..steps-1. For example, range 0..5 with 1024 steps turns 2.5 into 2.5*1023/5 + 0.5 = 512. A
    // zero or NaN span gives code 0.
    double lo = std::min(ch.rangeMin, ch.rangeMax);
    double span = std::fabs(double(ch.rangeMax) - double(ch.rangeMin));
    if (!(span > 0)) return 0;
    double code = (v - lo) * (ch.steps - 1) / span + 0.5;
    code = std::max(0.0, std::min(code, double(ch.steps - 1)));
    return int16_t(int(code));
}

// Builds one session at a time from DIF rows.
class DifSessionBuilder {
public:
    // columnSlot is held by reference, so the vector passed in must outlive the builder.
    DifSessionBuilder(CLogDocument& doc, const std::vector<int>& columnSlot) : m_doc(doc), m_columnSlot(columnSlot) {}

    // Closes any open session first, then clears the per-column buffers. It always returns true,
    // which lets the reader's start-of-session callback use it directly.
    bool Start() {
        Finish();
        m_open = true;
        m_count = 0;
        m_codes.assign(m_columnSlot.size(), {});
        m_hasData.assign(m_columnSlot.size(), 0);
        m_bits.clear();
        return true;
    }

    // A column mapped to kAnalogChannelSlots or above is a bit column: a present, non-zero value
    // sets bit (slot - kAnalogChannelSlots) of the row's word. An analog column always pushes a
    // code, 0 where the cell is missing, so each array keeps one entry per row.
    bool Row(const std::vector<double>& values, const std::vector<uint8_t>& present) {
        if (!m_open) Start();
        // A session holds at most 65536 samples; the rows that follow go on
        // in a new session rather than being dropped.
        if (m_count == kMaxSessionSamples) Start();
        uint32_t word = 0;
        for (size_t c = 0; c < m_columnSlot.size(); ++c) {
            const int slot = m_columnSlot[c];
            const bool has = c < present.size() && present[c];
            if (slot >= kAnalogChannelSlots) {
                if (has && values[c] != 0.0) word |= 1u << (slot - kAnalogChannelSlots);
                continue;
            }
            int16_t code = 0;
            if (has) {
                code = ValueToRawCode(*m_doc.Analog(slot), values[c]);
                // A column counts as carrying data once any row of the session has its cell.
                m_hasData[c] = 1;
            }
            m_codes[c].push_back(code);
        }
        m_bits.push_back(word);
        ++m_count;
        return true;
    }

    // Turns the buffered rows into a session holding only the analog slots that had data, and
    // appends it to the document's list. The first session becomes doc.sessions and its own head.
    // Each later one is linked after the last session this builder made and points its head at the
    // first. Nothing happens when no session is open, so a repeated call is harmless.
    void Finish() {
        if (!m_open) return;
        m_open = false;
        std::array<bool, kSessionSlots> slots{};
        for (size_t c = 0; c < m_columnSlot.size(); ++c)
            if (m_columnSlot[c] < kAnalogChannelSlots && m_hasData[c]) slots[size_t(m_columnSlot[c])] = true;
        std::unique_ptr<SessionRecord> s = NewDetachedSession(slots, m_count);
        for (size_t c = 0; c < m_columnSlot.size(); ++c) {
            int slot = m_columnSlot[c];
            if (slot < kAnalogChannelSlots && m_hasData[c]) std::copy(m_codes[c].begin(), m_codes[c].end(), s->raw[size_t(slot)]->begin());
        }
        std::copy(m_bits.begin(), m_bits.end(), s->bitMasks.begin());
        s->count = m_count;
        s->displayed = m_count;
        SessionRecord* raw = s.release();
        raw->next = nullptr;
        if (!m_doc.sessions) {
            m_doc.sessions = raw;
            raw->head = raw;
        } else {
            m_last->next = raw;
            raw->head = m_doc.sessions;
        }
        m_last = raw;
    }

private:
    CLogDocument& m_doc;
    const std::vector<int>& m_columnSlot;
    bool m_open = false;
    int m_count = 0;
    std::vector<std::vector<int16_t>> m_codes;
    std::vector<uint8_t> m_hasData;
    std::vector<uint32_t> m_bits;
    SessionRecord* m_last = nullptr;
};

// The file's ratio is stored on the document before channels are built from it.
bool ReadDescriptionInto(CLogDocument& doc, DifDescription& desc, std::vector<int>& columnSlot, DifCellReader& cells,
                         MixtureStepsFrom mixtureSteps) {
    if (!ReadDifDescription(cells, desc)) return false;
    doc.stoichRatio = float(desc.ratio);
    return BuildDifChannels(doc, desc, columnSlot, mixtureSteps);
}

// The codes a mixture column's range needs, one per thousandth of lambda:
// 1024, 4096, or for a log of the extended range (up to lambda 5.999) its
// 5500, so that no lean sample is clipped at the top of a shorter range.
// A lambda column's span is in lambda already; an AFR column's is divided
// by the file's ratio (twice its minimum when the file gives none).
int32_t DifMixtureSteps(const DifColumn& col, double ratio) {
    if (ratio == 0.0) ratio = 2 * col.rangeMin;
    if (ratio == 0.0) return 1024;
    // For example, a lambda column from 0.5 to 3.0 at ratio 1 needs 2500 codes and gets 4096. An
    // AFR column from 10 to 20 at ratio 14.7 needs about 680 and gets 1024.
    const double codes = std::fabs(col.rangeMax - col.rangeMin) / ratio * 1000;
    if (codes > 4096) return 5500;
    return codes > 1024 ? 4096 : 1024;
}

} // namespace

// An empty function puts the device type's number in the cell instead.
void SetDifDeviceTypeNames(std::function<std::string(uint8_t)> names) { TypeNames() = std::move(names); }

// Creates one channel per description column and fills columnSlot: analog columns get the next
// analog slot, and bit columns get kAnalogChannelSlots plus the next bit index. Returns false when
// either kind runs out of slots or a channel cannot be made or placed. Channels placed before that
// stay in doc, which is why both importers build into a document they can drop.
bool BuildDifChannels(CLogDocument& doc, const DifDescription& desc, std::vector<int>& columnSlot,
                      MixtureStepsFrom mixtureSteps) {
    columnSlot.assign(desc.channels.size(), -1);
    const std::string afr = LoadString(kMsgAfr);
    int analog = 0, bits = 0;
    for (size_t i = 0; i < desc.channels.size(); ++i) {
        const DifColumn& col = desc.channels[i];
        // codeMin is rounded with a small tolerance and codeMax is truncated. A column is a bit
        // only when both its value range and its code range are exactly 0 to 1.
        const int codeMin = int(col.codeMin + 0.05), codeMax = int(col.codeMax);
        const bool isBit = col.rangeMin == 0.0 && col.rangeMax == 1.0 && codeMin == 0 && codeMax == 1;
        ChannelDescription d;
        znx::InputDescription& r = d.record;
        r.configured = 1;
        r.sourceTag = -1;
        // The id counts within the column's own kind, not across all columns.
        r.id = isBit ? bits : analog;
        znx::SetFixedText(r.name, col.name.c_str());
        znx::SetFixedText(r.unit, col.unit.c_str());
        r.deviceType = 255;
        r.accessory = 255;
        r.modeRange = 255;
        r.rangeMin = float(col.rangeMin);
        r.rangeMax = float(col.rangeMax);
        r.voltsLow = 0.0f;
        r.voltsHigh = 5.0f;
        r.order = int32_t(i + 1);
        r.gauge.zOrder = -1;
        uint8_t rgb[3];
        // Starts from the default colour for the column's position and takes the file's packed
        // colour when one is given.
        CChannel::DefaultColor(int(i), rgb);
        if (col.hasColor) {
            rgb[0] = uint8_t(col.color >> 16);
            rgb[1] = uint8_t(col.color >> 8);
            rgb[2] = uint8_t(col.color);
        }
        std::copy(rgb, rgb + 3, r.color);
        if (isBit) {
            if (bits >= kBitChannelSlots) return false;
            r.kind = znx::kKindBit;
            r.steps = 1;
            r.stoichRatio = 0.0f;
        } else {
            if (analog >= kAnalogChannelSlots) return false;
            r.kind = znx::kKindVoltage;
            // A plain analog column gets 4096 steps when its codes go above 1024, else 1024. A
            // unit of Lambda or the AFR text, in any case, makes it a mixture column whose steps
            // come from its range.
            r.steps = codeMax > 1024 ? 4096 : 1024;
            r.stoichRatio = 1.0f;
            const bool lambda = EqualsNoCase(col.unit, "Lambda"), isAfr = EqualsNoCase(col.unit, afr);
            if (lambda || isAfr) {
                r.steps = DifMixtureSteps(col, lambda ? 1.0 : desc.ratio);
                r.kind = lambda ? znx::kKindLambda : znx::kKindAfr;
                r.stoichRatio = lambda ? 1.0f : float(desc.ratio);
            }
        }
        std::unique_ptr<CChannel> ch = CChannel::FromInputDescription(d, mixtureSteps);
        if (!ch) return false;
        if (isBit) {
            if (!doc.PlaceBit(bits, std::move(ch))) return false;
            columnSlot[i] = kAnalogChannelSlots + bits++;
        } else {
            if (!doc.PlaceAnalog(analog, std::move(ch))) return false;
            columnSlot[i] = analog++;
        }
    }
    return true;
}

// Writes one session when only is set, otherwise every session of doc, replacing path through
// WriteReplacing. Returns 0 on success, and also when there are no samples at all, in which case
// no file is written. Returns 1 on failure or when stopped.
int ExportDifLog(CLogDocument& doc, const std::string& path, SessionRecord* only, FileProgress* progress) {
    std::vector<SessionRecord*> sessions;
    if (only) sessions.push_back(only);
    else
        for (SessionRecord* s = doc.sessions; s; s = s->next) sessions.push_back(s);
    int64_t total = 0;
    // Sample counts are clamped to 0..kMaxSessionSamples, the same limit the row loop uses.
    for (SessionRecord* s : sessions) total += std::max(0, std::min(int32_t(s->count), kMaxSessionSamples));
    if (total == 0) return 0;

    ExportColumns cols;
    for (int i = 0; i < kAnalogChannelSlots; ++i)
        if (doc.Analog(i)) cols.analog.push_back(i);
    for (int i = 0; i < kBitChannelSlots; ++i)
        if (doc.Bit(i)) cols.bits.push_back(i);
    // One time column plus one per used channel.
    const int columns = int(1 + cols.Count());
    // The row count of the whole log, as our older readers expect it.
    const int64_t rows = GetTotalSampleCount(doc.sessions) + 2 * int64_t(CountSessions(doc.sessions)) + 10;
    // One character for the time column, then one for every analog and bit slot of the document,
    // used or not: '2' where a channel sits, '0' where none does.
    std::string presence = "1";
    for (int i = 0; i < kAnalogChannelSlots; ++i) presence += doc.Analog(i) ? '2' : '0';
    for (int i = 0; i < kBitChannelSlots; ++i) presence += doc.Bit(i) ? '2' : '0';

    // Progress runs over the exported samples, clamped to int.
    if (progress) progress->Prepare(int(std::min<int64_t>(total, INT32_MAX)), true, true);
    bool stopped = false;
    // Returning false from this writer makes WriteReplacing report Failed. The stop path sets
    // stopped first, so no failure message follows.
    SafeWriteResult r = WriteReplacing(path, [&](TqFile& file) {
        // The writer buffers whole megabytes; the stream need not copy them again.
        std::setvbuf(file.handle(), nullptr, _IONBF, 0);
        DifWriter w(file);
        w.HeaderItem("TABLE", 1, "EXCEL");
        w.HeaderItem("VECTORS", long(rows), "VQTR", 6);
        w.HeaderItem("TUPLES", columns, presence);
        w.HeaderItem("DATA", 0, "");
        WriteDescription(w, doc, cols);

        const std::string empty = DifWriter::FormatStringCell("");
        // The bit cells of a row, eight at a time: one append per byte of the word.
        const size_t nbits = cols.bits.size();
        std::vector<std::string> bitGroups;
        // A group of bit slots that follow one another is a byte of the word as it stands.
        std::vector<int> groupShift;
        // For each run of up to eight bit columns, builds all 2^width cell texts, with bit j of
        // the index giving column j. The tables of all groups sit one after another in bitGroups:
        // 10 bit columns give a 256-entry table, then a 4-entry one starting at 256.
        for (size_t g = 0; g < nbits; g += 8) {
            const size_t width = std::min<size_t>(8, nbits - g);
            bool adjacent = true;
            for (size_t j = 1; j < width; ++j) adjacent = adjacent && cols.bits[g + j] == cols.bits[g] + int(j);
            // Slots 3, 4 and 5 give shift 3, so the group's index is (word >> 3) & 7. A group with
            // a gap stores -1 and is gathered bit by bit.
            groupShift.push_back(adjacent ? cols.bits[g] : -1);
            for (uint32_t v = 0; v < (1u << width); ++v) {
                std::string cells;
                for (size_t j = 0; j < width; ++j) cells += (v >> j) & 1u ? "0,1\r\nV\r\n" : "0,0\r\nV\r\n";
                bitGroups.push_back(std::move(cells));
            }
        }
        // One cache per analog column, in the same order as arrays and lengths below, so index c
        // matches across all three.
        std::vector<CellCache> caches;
        caches.reserve(cols.analog.size());
        for (int s : cols.analog) caches.emplace_back(*doc.Analog(s));
        int64_t done = 0;
        for (size_t k = 0; k < sessions.size(); ++k) {
            const SessionRecord& s = *sessions[k];
            if (progress) progress->SetSession(int(k + 1));
            // Each session opens with a title row naming it by its place in the export, then a
            // heading row. A channel whose name equals its unit is headed by the name alone.
            w.RowStart();
            w.StringCell(FormatC("Session %d", int(k + 1)));
            for (size_t i = 0; i < cols.Count(); ++i) w.Cell(empty);
            w.RowStart();
            w.StringCell("Time(sec)");
            for (int slot : cols.analog) {
                const CChannel* ch = doc.Analog(slot);
                w.StringCell(ch->name == ch->unit ? ch->name : ch->name + " (" + ch->unit + ")");
            }
            for (int slot : cols.bits) w.StringCell(doc.Bit(slot)->name);
            // A column with no array in this session, or a shorter array, writes empty cells past
            // its length.
            const int count = std::max(0, std::min(int32_t(s.count), kMaxSessionSamples));
            std::vector<const int16_t*> arrays;
            std::vector<int> lengths;  // a shorter array leaves its later cells empty
            for (int slot : cols.analog) {
                const bool has = s.HasSlot(slot);
                arrays.push_back(has ? s.raw[size_t(slot)]->data() : nullptr);
                lengths.push_back(has ? int(std::min<size_t>(s.raw[size_t(slot)]->size(), size_t(count))) : 0);
            }
            const size_t nAnalog = arrays.size();
            // Rows go out a block at a time with the block's codes gathered
            // first: a row takes one code from every channel's array, and
            // reading each array a run at a time keeps the loads streaming.
            constexpr int kRows = 256;
            // Column c's codes for a block sit at c*kRows. Entries past a column's length hold
            // stale codes but are never read, since the row loop checks lengths first.
            std::vector<int16_t> block(nAnalog * kRows);
            for (int n0 = 0; n0 < count; n0 += kRows) {
                // The last block of a session may be shorter than kRows.
                const int rows = std::min(kRows, count - n0);
                for (size_t c = 0; c < nAnalog; ++c)
                    if (lengths[c] > n0)
                        std::copy(arrays[c] + n0, arrays[c] + std::min(n0 + rows, lengths[c]), block.begin() + long(c * kRows));
                for (int r = 0; r < rows; ++r) {
                    const int n = n0 + r;
                    w.RowStart();
                    // The time cell is the sample index offset by the session's sampleOrigin.
                    w.TimeCell(n + int64_t(s.sampleOrigin));
                    for (size_t c = 0; c < nAnalog; ++c) {
                        if (n < lengths[c]) caches[c].Write(w, block[c * kRows + size_t(r)]);
                        else w.Cell(empty);
                    }
                    // Rows past the session's bit words get an all-clear word.
                    const uint32_t word = size_t(n) < s.bitMasks.size() ? s.bitMasks[size_t(n)] : 0;
                    for (size_t g = 0, base = 0; g < nbits; g += 8) {
                        const size_t width = std::min<size_t>(8, nbits - g);
                        const int shift = groupShift[g / 8];
                        uint32_t v = 0;
                        if (shift >= 0)
                            v = (word >> shift) & ((1u << width) - 1u);
                        else
                            for (size_t j = 0; j < width; ++j) v |= ((word >> cols.bits[g + j]) & 1u) << j;
                        // base moves past this group's table to where the next group's table
                        // starts.
                        w.Cell(bitGroups[base + v]);
                        base += size_t(1) << width;
                    }
                    ++done;
                    // Every kProgressRows rows the count is reported, and a stop request ends the
                    // write.
                    if (progress && done % kProgressRows == 0) {
                        progress->SetProgress(int(std::min<int64_t>(done, INT32_MAX)));
                        if (progress->StopRequested()) {
                            stopped = true;   // nothing is left behind
                            return false;
                        }
                    }
                }
            }
        }
        w.End();
        return w.Flush();
    });
    // A stopped export shows no message.
    if (r == SafeWriteResult::CannotCreate) ShowCreateFailure(path);
    if (r == SafeWriteResult::Failed && !stopped) ShowWriteFailure(path);
    return r == SafeWriteResult::Ok ? 0 : 1;
}

// Reads a whole DIF log into a new document and moves it into out only on success. On any failure
// out is left as it was and 1 is returned.
int ImportDifLog(std::unique_ptr<CLogDocument>& out, const std::string& path, FileProgress* progress) {
    TqFile f;
    if (!f.open(path, "rb")) {
        ShowFileError(kMsgIncompatible, path);
        return 1;
    }
    auto doc = std::make_unique<CLogDocument>();
    doc->SetFilePath(path);
    DifLineReader lines(f);
    DifCellReader cells(lines);
    DifDescription desc;
    std::vector<int> columnSlot;
    // The samples are coded against the steps the file's ranges give its
    // mixture channels, whatever today's mixture range: as for a log.
    bool described = ReadDescriptionInto(*doc, desc, columnSlot, cells, MixtureStepsFrom::Record);
    bool read = false, stopped = false;
    if (!described) {
        // One message: a file that is no log of ours is not also "without sessions".
        ShowFileMessage(kMsgIncompatible, path);
        return 1;
    } else {
        // A long import can be stopped; it then leaves no document and says nothing.
        if (progress) progress->Prepare(int(std::min<uint64_t>(lines.FileSize(), INT32_MAX)), false, true);
        DifSessionBuilder builder(*doc, columnSlot);
        read = ReadDifRows(cells, desc.columns, [&] { return builder.Start(); },
                           [&](const std::vector<double>& v, const std::vector<uint8_t>& p) {
                               // The row callback returns false once a stop is requested, after
                               // marking stopped.
                               if (progress && progress->StopRequested()) {
                                   stopped = true;
                                   return false;
                               }
                               return builder.Row(v, p);
                           },
                           [&](uint64_t) {
                               if (progress) progress->SetProgress(int(std::min<uint64_t>(lines.Position(), INT32_MAX)));
                           });
        // Closes the last session, which no later session start has closed.
        builder.Finish();
    }
    if (stopped) return 1;
    if (!read) {
        ShowFileMessage(kMsgNoSessions, path);
        return 1;
    }
    out = std::move(doc);
    return 0;
}

// Replaces doc's channel set with the one described in the file, dropping doc's sessions, file
// path, chart settings, window info and gauge set. The file is read into fresh first, so a failed
// read leaves doc unchanged.
int ImportDifInputDescription(CLogDocument& doc, const std::string& path) {
    TqFile f;
    if (!f.open(path, "rb")) {
        ShowFileError(kMsgIncompatible, path);
        return 1;
    }
    auto fresh = std::make_unique<CLogDocument>();
    DifLineReader lines(f);
    DifCellReader cells(lines);
    DifDescription desc;
    std::vector<int> columnSlot;
    // A channel set for the chain codes its mixture channels as the chain does today.
    if (!ReadDescriptionInto(*fresh, desc, columnSlot, cells, MixtureStepsFrom::Setting)) {
        ShowFileMessage(kMsgIncompatible, path);
        return 1;
    }
    // Only a description that was read completely replaces the channel set.
    FreeSessionList(doc.sessions);
    doc.sessions = nullptr;
    doc.SetFilePath(std::string());
    for (auto& c : doc.chartSettings) c.reset();
    for (auto& w : doc.windowInfo) w.fill(0);
    doc.CopyChannelsFrom(*fresh);
    doc.stoichRatio = fresh->stoichRatio;
    doc.gaugeSet.reset();
    return 0;
}

// Fills table and name from a DIF lookup table file. The table keeps its old points when the read
// fails; on success its points are replaced in file order.
int ImportDifLookupTable(LookupTable& table, const std::string& path, std::string& name) {
    TqFile f;
    if (!f.open(path, "rb")) {
        ShowFileError(kMsgIncompatible, path);
        return 1;
    }
    DifLineReader lines(f);
    DifCellReader cells(lines);
    DifLookupPoints points;
    if (ReadDifLookupTable(cells, points) != 0) {
        ShowFileMessage(kMsgBadTable, path);
        return 1;
    }
    table.points.clear();
    for (const auto& p : points.points) table.points.push_back(LookupPoint{p.first, p.second});
    name = points.name;
    return 0;
}

} // namespace tq
