#pragma once
// One recorded run of a log: up to 65536 samples, 81.92 ms apart, of every
// analog channel of its document, with a flag word, a bit-channel word and
// an optional comment per sample. Sessions of a document form a singly
// linked list; every member points at the list's head. The store is a set
// of plain functions; none takes a lock (the recorder appends on the
// acquisition thread while windows read below `displayed`).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/LayoutHelpers.h"  // kSampleSeconds

namespace tq {

class CChannel;
class CLogDocument;

constexpr int kMaxSessionSamples = 65536;
constexpr int kSessionSlots = 64;
constexpr uint16_t kSampleSelected = 0x8000;
// A sample marked for the moment (cleared when the log window drops its marks).
constexpr uint16_t kSampleTemporaryMark = 0x4000;
// The row of a sample's label box (10 bits); 0 when the sample has no label.
constexpr uint16_t kSampleLabelBits = 0x03FF;

// A sample comment: a 128-byte head whose first int32 is its type, the text
// starting at byte 124 of the head and running past it; type 2 has no text.
struct SampleComment {
    static constexpr size_t kHeadBytes = 128;
    static constexpr size_t kTextOffset = 124;
    static constexpr int32_t kTypeNoText = 2;

    std::vector<uint8_t> block;  // at least kHeadBytes

    static std::unique_ptr<SampleComment> Make(int32_t type, const std::string& text);
    int32_t Type() const;
    std::string Text() const;
    // Bytes a copy takes: (type 2 ? 0 : text length) + 128.
    size_t CopySize() const;
};

using RawArray = std::vector<int16_t>;

// A sample count of a session. The acquisition thread appends while windows
// read, so every access is atomic; Publish() and Published() are the hand-over
// that makes the samples below a count visible before the count itself.
class SharedSampleCount {
public:
    SharedSampleCount() = default;
    SharedSampleCount(const SharedSampleCount&) = delete;
    SharedSampleCount& operator=(const SharedSampleCount& other) { return *this = int32_t(other); }
    SharedSampleCount& operator=(int32_t n) {
        m_n.store(n, std::memory_order_relaxed);
        return *this;
    }
    operator int32_t() const { return m_n.load(std::memory_order_relaxed); }
    SharedSampleCount& operator+=(int32_t n) {
        m_n.fetch_add(n, std::memory_order_relaxed);
        return *this;
    }
    SharedSampleCount& operator-=(int32_t n) { return *this += -n; }
    SharedSampleCount& operator++() { return *this += 1; }

    void Publish(int32_t n) { m_n.store(n, std::memory_order_release); }
    int32_t Published() const { return m_n.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_n{0};
};

struct SessionRecord {
    static constexpr int32_t kRecordSize = 464;

    SessionRecord* next = nullptr;
    SessionRecord* head = nullptr;
    std::unique_ptr<SessionRecord> unsmoothed;
    std::unique_ptr<SessionRecord> overlay;
    int32_t overlayShift = 0;
    int32_t sampleOrigin = 0;
    SharedSampleCount count;
    SharedSampleCount displayed;
    double viewStart = 0.0;
    int32_t viewScale = 0;
    uint32_t startTime = 0;
    std::vector<int16_t> flags;
    std::array<uint8_t, kSessionSlots> smoothing{};
    std::array<std::optional<RawArray>, kSessionSlots> raw;
    std::vector<std::unique_ptr<SampleComment>> comments;
    std::string name;     // at most 63 characters in files
    std::string comment;  // session comment text
    uint32_t unused = 0;
    int32_t recordSize = kRecordSize;
    int32_t reserved = 0;
    std::vector<uint32_t> bitMasks;

    bool HasSlot(int slot) const { return slot >= 0 && slot < kSessionSlots && raw[size_t(slot)].has_value(); }
};

// The session the log window's Copy put on the clipboard, and the slots the
// window marked for pasting.
struct SessionClipboard {
    SessionRecord* session = nullptr;
    // The log the session belongs to (its channels name the raw arrays).
    CLogDocument* document = nullptr;
    std::array<bool, kSessionSlots> pasteSlots{};
};
SessionClipboard& TheSessionClipboard();

// Channel slots: 64 analog slot pointers of a document (null = empty).
using AnalogChannelSlots = std::array<const CChannel*, kSessionSlots>;

SessionRecord* CreateSession(SessionRecord* listMember, const AnalogChannelSlots& channels);
// `slots`: which slots get an array (the raw arrays of another session).
SessionRecord* CreateSessionLike(SessionRecord* listMember, const std::array<bool, kSessionSlots>& slots);
int TrimSessionArrays(SessionRecord* session);

int CountSessions(const SessionRecord* member);
SessionRecord* GetSessionAt(int index, SessionRecord* member);
int GetSessionIndex(const SessionRecord* session);
int64_t GetTotalSampleCount(const SessionRecord* member);
int HasSelectedSamples(const SessionRecord* member);
int GetSelectionEdges(const SessionRecord* session);
void InvertSessionSelection(SessionRecord* session);
void InvertSelectionAllSessions(SessionRecord* member);
int CountSelectedRuns(const SessionRecord* session);

// Removes the first n samples of the session and of its unsmoothed copy
// (their comments freed) and moves the start time on by their duration.
void DeleteLeadingSamples(SessionRecord* session, int n);
// Cuts the session and its unsmoothed copy to their first n samples.
void CutSessionAt(SessionRecord* session, int n);

SessionRecord* CloneSession(SessionRecord* listMember, const SessionRecord* session);
SessionRecord* CloneSelectedPart(SessionRecord* listMember, const SessionRecord* session);
// Builds the overlay of `target` from the clipboard session; none when the clipboard is empty.
SessionRecord* CloneClipboardSession(SessionRecord* target);
std::unique_ptr<SampleComment> CloneSampleComment(const SampleComment& comment);

// `sessionWord`: string 1122 "Session".
std::string GetSessionName(const SessionRecord* session);

void SetChannelSmoothing(SessionRecord* session, int slot, int w, bool force);
void ReapplySmoothing(SessionRecord* session);
float GetSmoothedValue(const SessionRecord* session, int sample, int slot, const float* valueTable);

const SampleComment* FindSampleComment(const SessionRecord* session, int* position, int window);
void FreeSessionComments(SessionRecord* session);
void FreeSession(SessionRecord* session);
void FreeSessionList(SessionRecord* member);
// Drops a slot's samples in every session of the list, their smoothed and
// overlay copies included, and clears the slot's smoothing width.
void FreeSessionChannelData(SessionRecord* member, int slot);

// Builds one session outside any list (used for copies); exposed for importers.
std::unique_ptr<SessionRecord> NewDetachedSession(const std::array<bool, kSessionSlots>& slots, int capacity);

} // namespace tq
