/*
 * Keeps recorded sessions in singly linked lists in which every member points to the list's head.
 * Each session holds per-slot int16 raw arrays plus per-sample flags (including the selection
 * bit), bit masks and comments, all indexed by sample. Smoothing keeps a clone of the recorded
 * samples in unsmoothed and writes moving means into raw, and overlay holds a session pasted from
 * the shared clipboard. Sessions are created full-size and cut to their count by
 * TrimSessionArrays. Freeing resets the clipboard whenever its pointer would point into the freed
 * records.
 */
#include "document/Session.h"

#include "document/Channel.h"
#include "Texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace tq {

// ----------------------------------------------------------------- comments

std::unique_ptr<SampleComment> SampleComment::Make(int32_t type, const std::string& text) {
    auto c = std::make_unique<SampleComment>();
    // A kTypeNoText comment keeps only the head, whatever text is passed.
    const size_t textBytes = type == kTypeNoText ? 0 : text.size();
    // Head plus the text; the text's NUL lands in the head's last four bytes or after it.
    c->block.assign(kHeadBytes + textBytes, 0);
    // The type fills the first four bytes in host byte order, and Type() reads it back with the
    // same memcpy.
    std::memcpy(c->block.data(), &type, 4);
    if (textBytes) std::memcpy(c->block.data() + kTextOffset, text.data(), textBytes);
    return c;
}

int32_t SampleComment::Type() const {
    // A block too short to hold the type reads as type 0.
    if (block.size() < 4) return 0;
    int32_t t;
    std::memcpy(&t, block.data(), 4);
    return t;
}

std::string SampleComment::Text() const {
    // Text is read up to the first NUL or the block's end, so a block without a terminator still
    // gives a bounded string.
    if (Type() == kTypeNoText || block.size() <= kTextOffset) return {};
    const char* p = reinterpret_cast<const char*>(block.data() + kTextOffset);
    const size_t maxLen = block.size() - kTextOffset;
    size_t len = 0;
    while (len < maxLen && p[len]) ++len;
    return std::string(p, len);
}

size_t SampleComment::CopySize() const {
    // Head plus text up to its first NUL; bytes stored after that NUL are not counted.
    return (Type() == kTypeNoText ? 0 : Text().size()) + kHeadBytes;
}

std::unique_ptr<SampleComment> CloneSampleComment(const SampleComment& comment) {
    // Copies the first CopySize bytes into a block of exactly that size, zero-filling wherever the
    // source block is shorter, so the clone ends with a terminated text.
    auto c = std::make_unique<SampleComment>();
    const size_t n = comment.CopySize();
    c->block.assign(n, 0);
    std::memcpy(c->block.data(), comment.block.data(), std::min(n, comment.block.size()));
    return c;
}

SessionClipboard& TheSessionClipboard() {
    // One process-wide clipboard; FreeSession and FreeSessionList reset it before its session
    // pointer would dangle.
    static SessionClipboard clipboard;
    return clipboard;
}

// ---------------------------------------------------------------- creation

namespace {

// Links s after the last member of listMember's list and points s->head at that list's head; with
// no list, s becomes a one-member list heading itself. The walk makes each append linear in the
// list length, and s->next is left as it was.
void AppendToList(SessionRecord* listMember, SessionRecord* s) {
    if (!listMember) {
        s->head = s;
        return;
    }
    // A member whose head is null is treated as the head itself.
    SessionRecord* head = listMember->head ? listMember->head : listMember;
    SessionRecord* last = head;
    while (last->next) last = last->next;
    last->next = s;
    s->head = head;
}

} // namespace

std::unique_ptr<SessionRecord> NewDetachedSession(const std::array<bool, kSessionSlots>& slots, int capacity) {
    // Capacity is clamped, so -5 gives empty arrays and anything above kMaxSessionSamples is cut
    // to it; the slots marked true get zeroed raw arrays of that length.
    capacity = std::clamp(capacity, 0, kMaxSessionSamples);
    auto s = std::make_unique<SessionRecord>();
    s->head = s.get();
    s->flags.assign(size_t(capacity), 0);
    for (int i = 0; i < kSessionSlots; ++i)
        if (slots[size_t(i)]) s->raw[size_t(i)].emplace(size_t(capacity), int16_t(0));
    s->comments.resize(size_t(capacity));
    s->bitMasks.assign(size_t(capacity), 0u);
    return s;
}

SessionRecord* CreateSessionLike(SessionRecord* listMember, const std::array<bool, kSessionSlots>& slots) {
    SessionRecord* s = nullptr;
    try {
        // Full-size arrays are made up front. On bad_alloc the unique_ptr frees whatever was
        // built, and nothing is linked.
        s = NewDetachedSession(slots, kMaxSessionSamples).release();
    } catch (const std::bad_alloc&) {
        return nullptr;  // no room for the arrays: no session, the list stays as it was
    }
    AppendToList(listMember, s);
    return s;
}

SessionRecord* CreateSession(SessionRecord* listMember, const AnalogChannelSlots& channels) {
    std::array<bool, kSessionSlots> slots{};
    for (int i = 0; i < kSessionSlots; ++i)
        slots[size_t(i)] = channels[size_t(i)] && channels[size_t(i)]->kind != znx::kKindBit;
    return CreateSessionLike(listMember, slots);
}

int TrimSessionArrays(SessionRecord* s) {
    if (!s) return 0;
    // Every per-sample array is cut to count (clamped to 0..kMaxSessionSamples), and its spare
    // capacity is released; arrays already shorter keep their size. The unclamped count is
    // returned.
    const size_t n = size_t(std::clamp(int32_t(s->count), 0, kMaxSessionSamples));
    auto trim = [n](auto& v) {
        v.resize(std::min(v.size(), n));
        v.shrink_to_fit();
    };
    for (auto& a : s->raw)
        if (a) trim(*a);
    trim(s->flags);
    trim(s->comments);
    trim(s->bitMasks);
    s->displayed = s->count;
    return s->count;
}

// ---------------------------------------------------------------- list walks

namespace {
const SessionRecord* ListHead(const SessionRecord* member) {
    return member ? (member->head ? member->head : member) : nullptr;
}
SessionRecord* ListHead(SessionRecord* member) {
    return member ? (member->head ? member->head : member) : nullptr;
}
// The caller keeps i below flags.size(); SampleCount provides that bound.
bool Selected(const SessionRecord* s, int i) { return (uint16_t(s->flags[size_t(i)]) & kSampleSelected) != 0; }
int SampleCount(const SessionRecord* s) {
    // The count is limited to the flags array, so an oversized count never indexes past it, and a
    // negative count gives 0.
    return std::clamp(int32_t(s->count), 0, int(s->flags.size()));
}
} // namespace

int CountSessions(const SessionRecord* member) {
    int n = 0;
    for (const SessionRecord* s = ListHead(member); s; s = s->next) ++n;
    return n;
}

// Zero-based; returns null for a negative index or one past the list's end.
SessionRecord* GetSessionAt(int index, SessionRecord* member) {
    if (index < 0) return nullptr;
    SessionRecord* s = ListHead(member);
    for (; s && index > 0; s = s->next) --index;
    return s;
}

int GetSessionIndex(const SessionRecord* session) {
    int i = 0;
    // Walks from the session's own head, so the result is its position in its own list; -1 when it
    // is not found.
    for (const SessionRecord* s = ListHead(session); s; s = s->next, ++i)
        if (s == session) return i;
    return -1;
}

int64_t GetTotalSampleCount(const SessionRecord* member) {
    int64_t n = 0;
    // Adds each count field unclamped, in 64 bits.
    for (const SessionRecord* s = ListHead(member); s; s = s->next) n += s->count;
    return n;
}

int HasSelectedSamples(const SessionRecord* member) {
    for (const SessionRecord* s = ListHead(member); s; s = s->next)
        for (int i = 0, n = SampleCount(s); i < n; ++i)
            if (Selected(s, i)) return 1;
    return 0;
}

// Bit 1: the first sample is selected; bit 4: the last sample is; bit 2: some selected run both
// starts after sample 0 and ends before the last sample. For n=5, selection 0 1 1 0 0 gives 2, and
// 1 1 0 0 1 gives 5.
int GetSelectionEdges(const SessionRecord* s) {
    if (!s) return 0;
    const int n = SampleCount(s);
    if (n <= 0) return 0;
    int bits = 0;
    if (Selected(s, 0)) bits |= 1;
    if (Selected(s, n - 1)) bits |= 4;
    for (int i = 1; i < n - 1; ++i) {
        // A run that starts after sample 0 and ends before the last sample.
        if (Selected(s, i) && !Selected(s, i - 1)) {
            int j = i;
            while (j < n && Selected(s, j)) ++j;
            // j == n means the run reaches the last sample, which bit 4 already reports.
            if (j < n) {
                bits |= 2;
                break;
            }
            // Only reached when the run hits the end, so this ends the loop.
            i = j;
        }
    }
    return bits;
}

void InvertSessionSelection(SessionRecord* s) {
    if (!s) return;
    // Toggles only the selection bit, on every flag entry, including entries past count.
    for (int16_t& f : s->flags) f = int16_t(uint16_t(f) ^ kSampleSelected);
}

void InvertSelectionAllSessions(SessionRecord* member) {
    for (SessionRecord* s = ListHead(member); s; s = s->next) InvertSessionSelection(s);
}

int CountSelectedRuns(const SessionRecord* s) {
    if (!s) return 0;
    int runs = 0;
    for (int i = 0, n = SampleCount(s); i < n; ++i)
        if (Selected(s, i) && (i == 0 || !Selected(s, i - 1))) ++runs;
    return runs;
}

// ------------------------------------------------------------------ cloning

namespace {

std::array<bool, kSessionSlots> SlotsOf(const SessionRecord* s) {
    std::array<bool, kSessionSlots> slots{};
    // Which slots hold a raw array, so a new session can be built with the same channel layout.
    for (int i = 0; i < kSessionSlots; ++i) slots[size_t(i)] = s->HasSlot(i);
    return slots;
}

template <typename V>
void CopyPrefix(V& dst, const V& src, size_t n) {
    // dst becomes the first n elements of src, padded with value-initialised elements; n=5 from a
    // 3-element src gives three copies and two zeros.
    dst.assign(src.begin(), src.begin() + std::min(n, src.size()));
    dst.resize(n);
}

std::unique_ptr<SessionRecord> CloneDetached(const SessionRecord* src) {
    // Deep copy limited to count samples, clamped to 0..kMaxSessionSamples, so every array in the
    // copy is exactly that long. Comments are cloned rather than shared, and the unsmoothed record
    // is cloned recursively. Neither next nor overlay is copied, so the clone heads its own
    // one-member list.
    const int n = std::clamp(int32_t(src->count), 0, kMaxSessionSamples);
    auto c = std::make_unique<SessionRecord>();
    c->head = c.get();
    c->sampleOrigin = src->sampleOrigin;
    c->count = n;
    c->displayed = n;
    c->startTime = src->startTime;
    c->smoothing = src->smoothing;
    for (int i = 0; i < kSessionSlots; ++i)
        if (src->HasSlot(i)) {
            c->raw[size_t(i)].emplace();
            CopyPrefix(*c->raw[size_t(i)], *src->raw[size_t(i)], size_t(n));
        }
    CopyPrefix(c->flags, src->flags, size_t(n));
    CopyPrefix(c->bitMasks, src->bitMasks, size_t(n));
    c->comments.resize(size_t(n));
    for (size_t i = 0; i < size_t(n) && i < src->comments.size(); ++i)
        if (src->comments[i]) c->comments[i] = CloneSampleComment(*src->comments[i]);
    c->name = src->name;
    c->comment = src->comment;
    c->viewStart = src->viewStart;
    c->viewScale = src->viewScale;
    if (src->unsmoothed) c->unsmoothed = CloneDetached(src->unsmoothed.get());
    return c;
}

// Removes samples [from, to) from every array of the session.
void EraseSamples(SessionRecord* s, int from, int to) {
    // Bounds are clamped to 0..count, and each array is also cut at its own size. With count 10,
    // from=-3 and to=2 remove two samples and leave 8.
    from = std::max(from, 0);
    to = std::min(to, int32_t(s->count));
    if (to <= from) return;
    auto erase = [&](auto& v) {
        const size_t a = std::min(size_t(from), v.size()), b = std::min(size_t(to), v.size());
        v.erase(v.begin() + long(a), v.begin() + long(b));
    };
    for (auto& a : s->raw)
        if (a) erase(*a);
    erase(s->flags);
    erase(s->bitMasks);
    erase(s->comments);  // frees the removed comments
    s->count -= to - from;
    s->displayed = s->count;
}

} // namespace

void DeleteLeadingSamples(SessionRecord* session, int n) {
    // n is capped at the session's count and erased from both records so they stay aligned. A
    // nonzero start time moves forward by n × kSampleSeconds, truncated to an integer, while a
    // zero start time stays zero.
    if (!session || n <= 0) return;
    n = std::min(n, int32_t(session->count));
    for (SessionRecord* s : {session, session->unsmoothed.get()})
        if (s) EraseSamples(s, 0, n);
    if (session->startTime != 0) session->startTime += uint32_t(double(n) * kSampleSeconds);
}

void CutSessionAt(SessionRecord* session, int n) {
    if (!session) return;
    // Keeps the first n samples in the session and its recorded copy (none for negative n); the
    // start time is unchanged.
    for (SessionRecord* s : {session, session->unsmoothed.get()})
        if (s) EraseSamples(s, std::max(n, 0), s->count);
}

SessionRecord* CloneSession(SessionRecord* listMember, const SessionRecord* session) {
    // Appends a full copy of session to listMember's list.
    if (!session) return nullptr;
    SessionRecord* c = CloneDetached(session).release();
    AppendToList(listMember, c);
    return c;
}

SessionRecord* CloneSelectedPart(SessionRecord* listMember, const SessionRecord* session) {
    // The copy keeps only the first selected run: a selection over samples 3..6 of 10 keeps those
    // four samples and moves a nonzero start time forward by three sample periods. With no
    // selection, the whole session is copied.
    if (!session) return nullptr;
    std::unique_ptr<SessionRecord> c = CloneDetached(session);
    const int n = c->count;
    int first = 0;
    while (first < n && !Selected(c.get(), first)) ++first;
    if (first < n) {
        int end = first;
        while (end < n && Selected(c.get(), end)) ++end;
        for (SessionRecord* s : {c.get(), c->unsmoothed.get()}) {
            if (!s) continue;
            // The tail is erased first so that end still indexes the original positions; erasing
            // the head first would shift it.
            EraseSamples(s, end, s->count);
            EraseSamples(s, 0, first);
        }
        if (c->startTime != 0) c->startTime += uint32_t(double(first) * kSampleSeconds);
        if (c->unsmoothed) {
            // Makes the recorded copy report the same count and displayed as the trimmed session.
            c->unsmoothed->count = c->count;
            c->unsmoothed->displayed = c->displayed;
        }
    }
    SessionRecord* out = c.release();
    AppendToList(listMember, out);
    return out;
}

SessionRecord* CloneClipboardSession(SessionRecord* target) {
    // Builds an overlay shaped like target from the clipboard session. A slot keeps a raw array
    // only when target has it, the clipboard marks it for pasting and the source holds it; that
    // array is filled with the source's recorded samples and then smoothed with target's widths.
    // The result replaces any earlier overlay and is not linked into a list. Returns null when
    // target or the clipboard session is missing.
    const SessionClipboard& clip = TheSessionClipboard();
    const SessionRecord* src = clip.session;
    if (!target || !src) return nullptr;
    const int n = std::clamp(int32_t(src->count), 0, kMaxSessionSamples);
    auto o = NewDetachedSession(SlotsOf(target), n);
    o->count = n;
    o->displayed = n;
    o->startTime = src->startTime;
    // Widths come from target, so the overlay is smoothed slot by slot as target's channels are.
    o->smoothing = target->smoothing;
    for (int i = 0; i < kSessionSlots; ++i) {
        if (!o->HasSlot(i)) continue;
        const bool wanted = clip.pasteSlots[size_t(i)] && src->HasSlot(i);
        if (!wanted) {
            // Drops the zero array made for this slot, so the overlay holds no data there.
            o->raw[size_t(i)].reset();
            continue;
        }
        // The recorded samples when the clipboard session is smoothed there.
        const SessionRecord* from = src;
        if (src->smoothing[size_t(i)] && src->unsmoothed && src->unsmoothed->HasSlot(i)) from = src->unsmoothed.get();
        CopyPrefix(*o->raw[size_t(i)], *from->raw[size_t(i)], size_t(n));
    }
    CopyPrefix(o->flags, src->flags, size_t(n));
    CopyPrefix(o->bitMasks, src->bitMasks, size_t(n));
    // Creates the overlay's recorded copy from the samples just filled in, then smooths each slot
    // that has a nonzero width.
    ReapplySmoothing(o.get());
    target->overlay = std::move(o);
    return target->overlay.get();
}

std::string GetSessionName(const SessionRecord* s) {
    if (!s) return {};
    // Without a stored name, the string-table session word is followed by the 1-based list
    // position, for example the word and 1 for the head.
    if (!s->name.empty()) return s->name;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %d", doctext::SessionWord().c_str(), GetSessionIndex(s) + 1);
    return buf;
}

// ---------------------------------------------------------------- smoothing

namespace {

// Moving mean over i-w .. i+w with the ends repeated, by running sum: every
// sample is read twice whatever the width. The sums are gathered first (a
// serial chain of adds) and divided afterwards in a loop the compiler can
// vectorise. The sum of at most 511 int16 codes stays below 2^24 in
// magnitude, so sum x (1 / width) in double lies within 1e-9 of the exact
// quotient, while a quotient that is not whole lies at least 1/511 from the
// next whole number: nudging it 1e-6 away from zero before truncating gives
// exactly the integer division's result.
void SmoothInto(int16_t* out, const int16_t* in, int n, int w) {
    if (n <= 0) return;
    // Reused per thread, so repeated calls do not reallocate; resize and the sum loops overwrite
    // every entry that is used.
    static thread_local std::vector<int32_t> sums;
    sums.resize(size_t(n));
    int32_t* sm = sums.data();
    // Reads outside the samples take the nearest end: with n=4, at(-2) is in[0] and at(5) is
    // in[3].
    auto at = [&](int k) { return int32_t(in[k < 0 ? 0 : (k >= n ? n - 1 : k)]); };
    int32_t sum = 0;
    // Window sum for sample 0. With w=1 over 10 20 30, the sums are 40 60 80 and the outputs 13 20
    // 26.
    for (int k = -w; k <= w; ++k) sum += at(k);
    // fastTo stops one short, because the update after index i reads in[i+w+1], which must stay
    // within n.
    const int fastFrom = w, fastTo = n - w - 1;  // both window ends inside the samples
    int i = 0;
    for (; i < n && i < fastFrom; ++i) {
        sm[i] = sum;
        // Slides the window: adds the sample entering on the right and drops the one leaving on
        // the left, with clamped reads near the ends.
        sum += at(i + w + 1) - at(i - w);
    }
    for (; i < fastTo; ++i) {
        sm[i] = sum;
        sum += int32_t(in[i + w + 1]) - int32_t(in[i - w]);
    }
    for (; i < n; ++i) {
        sm[i] = sum;
        sum += at(i + w + 1) - at(i - w);
    }
    const double inverse = 1.0 / double(2 * w + 1);
    for (int k = 0; k < n; ++k) {
        const double t = double(sm[k]) * inverse;
        // A nudge then truncation toward zero, so -40/3 gives -13 and 60/3 gives exactly 20.
        out[k] = int16_t(int32_t(t + std::copysign(1e-6, t)));
    }
}

bool AnySmoothing(const SessionRecord* s) {
    return std::any_of(s->smoothing.begin(), s->smoothing.end(), [](uint8_t w) { return w != 0; });
}

} // namespace

// Only the low byte of w is used, so the window 2w+1 spans at most 511 samples. A nonzero width
// smooths the recorded samples in unsmoothed into the session's own raw array. Width 0 copies the
// recorded samples back and frees the copy once no slot is smoothed. Repeating the same width does
// nothing unless force is set.
void SetChannelSmoothing(SessionRecord* s, int slot, int w, bool force) {
    if (!s || slot < 0 || slot >= kSessionSlots) return;
    w &= 0xFF;
    if (w > 0) {
        // The clone is taken before raw is overwritten, so it holds the recorded samples; later
        // calls reuse it.
        if (!s->unsmoothed) s->unsmoothed = CloneDetached(s);
        if (w == s->smoothing[size_t(slot)] && !force) return;
        s->smoothing[size_t(slot)] = uint8_t(w);
        const SessionRecord* u = s->unsmoothed.get();
        // The width is stored even when there is nothing yet to smooth.
        if (s->count <= 0 || !u->HasSlot(slot) || !s->HasSlot(slot)) return;
        RawArray& out = *s->raw[size_t(slot)];
        const RawArray& in = *u->raw[size_t(slot)];
        // Only as many samples as count and both arrays cover are smoothed.
        const int n = std::min({int32_t(s->count), int(out.size()), int(in.size())});
        SmoothInto(out.data(), in.data(), n, w);
        return;
    }
    // Without a recorded copy there is nothing to restore, and the width is left as it is.
    if (!s->unsmoothed) return;
    s->smoothing[size_t(slot)] = 0;
    const SessionRecord* u = s->unsmoothed.get();
    if (s->HasSlot(slot) && u->HasSlot(slot)) {
        RawArray& out = *s->raw[size_t(slot)];
        const RawArray& in = *u->raw[size_t(slot)];
        // Copies back as many samples as both arrays hold.
        std::copy(in.begin(), in.begin() + long(std::min(in.size(), out.size())), out.begin());
    }
    // The copy is freed only when no slot is smoothed, because the other slots still need their
    // recorded samples.
    if (!AnySmoothing(s)) s->unsmoothed.reset();
}

void ReapplySmoothing(SessionRecord* s) {
    if (!s) return;
    // Recomputes every smoothed slot from the recorded copy, forced even at unchanged widths, as
    // needed after new raw arrays have been filled.
    for (int i = 0; i < kSessionSlots; ++i)
        if (s->smoothing[size_t(i)]) SetChannelSmoothing(s, i, s->smoothing[size_t(i)], true);
}

float GetSmoothedValue(const SessionRecord* s, int sample, int slot, const float* valueTable) {
    // Each raw code maps through valueTable, clamped to 0..kTableSize-1. For a smoothed slot the
    // mean is taken over the converted values of the recorded samples rather than over the codes,
    // so it can differ from the table value of the smoothed code in raw. A sample out of range
    // gives 0.
    if (!s || !valueTable || !s->HasSlot(slot)) return 0.0f;
    auto value = [&](const RawArray& a, int i) {
        return valueTable[std::clamp(int(a[size_t(i)]), 0, CChannel::kTableSize - 1)];
    };
    const RawArray& own = *s->raw[size_t(slot)];
    const int w = s->smoothing[size_t(slot)];
    const SessionRecord* u = s->unsmoothed.get();
    if (w == 0 || !u || !u->HasSlot(slot)) {
        if (sample < 0 || size_t(sample) >= own.size()) return 0.0f;
        return value(own, sample);
    }
    const RawArray& in = *u->raw[size_t(slot)];
    const int n = std::min(int32_t(s->count), int(in.size()));
    if (n <= 0 || sample < 0 || sample >= n) return 0.0f;
    double sum = 0.0;
    // Ends repeat as in SmoothInto: with w=1 and values 1, 2, 4 at sample 1, the result is 7/3.
    for (int k = sample - w; k <= sample + w; ++k) sum += value(in, std::clamp(k, 0, n - 1));
    return float(sum / double(2 * w + 1));
}

// ----------------------------------------------------------------- comments

const SampleComment* FindSampleComment(const SessionRecord* s, int* position, int window) {
    // A window of 0 or less looks only at *position; a hit at a neighbour rewrites *position.
    if (!s || !position) return nullptr;
    const int n = std::min(int32_t(s->count), int(s->comments.size()));
    const int p = *position;
    if (p < 0 || p >= n) return nullptr;
    if (window <= 0) return s->comments[size_t(p)].get();
    // Nearer samples come first, and the later side is tried before the earlier one at equal
    // distance: position 10 with window 3 tries 10, 11, 9, 12, 8.
    for (int d = 0; d < window; ++d) {
        for (int q : {p + d, p - d}) {
            if (q >= 0 && q < n && s->comments[size_t(q)]) {
                *position = q;
                return s->comments[size_t(q)].get();
            }
        }
    }
    return nullptr;
}

void FreeSessionComments(SessionRecord* s) {
    // Deletes every comment and empties the array, so FindSampleComment returns null from then on.
    if (!s) return;
    s->comments.clear();
    s->comments.shrink_to_fit();
}

// ------------------------------------------------------------------ freeing

namespace {
bool ClipboardWithin(const SessionRecord* s) {
    // True when the clipboard points at s, at its overlay, or at any record down its unsmoothed
    // chain or at that record's overlay; s owns all of these through unique_ptr members.
    const SessionRecord* clip = TheSessionClipboard().session;
    if (!clip) return false;
    for (; s; s = s->unsmoothed.get())
        if (clip == s || (s->overlay && clip == s->overlay.get())) return true;
    return false;
}
} // namespace

void FreeSession(SessionRecord* s) {
    // Unlinks s and deletes it. When s is the head, each later member is repointed to the next
    // session as its head, so the list is reachable only through that session afterwards;
    // otherwise the predecessor skips over s.
    if (!s) return;
    SessionRecord* head = ListHead(s);
    if (head == s) {
        SessionRecord* newHead = s->next;
        for (SessionRecord* m = newHead; m; m = m->next) m->head = newHead;
    } else {
        SessionRecord* prev = head;
        while (prev && prev->next != s) prev = prev->next;
        if (prev) prev->next = s->next;
    }
    s->next = nullptr;
    // The clipboard is reset before the delete, so it never holds a dangling pointer.
    if (ClipboardWithin(s)) TheSessionClipboard() = SessionClipboard{};
    delete s;
}

void FreeSessionList(SessionRecord* member) {
    // Deletes every member from the head on, reading next before each delete.
    SessionRecord* s = ListHead(member);
    while (s) {
        SessionRecord* next = s->next;
        if (ClipboardWithin(s)) TheSessionClipboard() = SessionClipboard{};
        delete s;
        s = next;
    }
}

void FreeSessionChannelData(SessionRecord* member, int slot) {
    // Drops one slot's raw array and smoothing width in every session of the list, in its recorded
    // copy, in its overlay and in the overlay's recorded copy, so no record reached from the list
    // keeps that slot.
    if (slot < 0 || slot >= kSessionSlots) return;
    auto drop = [slot](SessionRecord* s) {
        if (!s) return;
        s->raw[size_t(slot)].reset();
        s->smoothing[size_t(slot)] = 0;
    };
    for (SessionRecord* s = ListHead(member); s; s = s->next) {
        drop(s);
        drop(s->unsmoothed.get());
        if (s->overlay) {
            drop(s->overlay.get());
            drop(s->overlay->unsmoothed.get());
        }
    }
}

} // namespace tq
