/*
 * Applies edits made in session dialogs to session records. It covers smoothing half-widths for a
 * session and its overlay, profile smoothing over one or all chained sessions, a sample's comment
 * record, and a session's name, start time and comment. Sessions are walked from the head through
 * next, with a large step cap. SessionDisplayName and ApplySessionInfo cut names to 63 characters.
 */
#include "logwindow/panes/SessionEdits.h"

#include "platform/AsciiText.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace tq {

namespace {
constexpr int kMsgSessionNameUsed = 36273;
constexpr size_t kMaxSessionName = 63;
}

std::string SmoothWindowText(int halfWidth) {
    // A half-width h covers 2h+1 samples, so h = 2 gives 5 sample times; zero or negative gives 0
    // seconds.
    const double seconds = halfWidth > 0 ? (2.0 * halfWidth + 1.0) * kSampleSeconds : 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, LoadString(kStrSecondsFormat).c_str(), seconds);
    return buf;
}

void SetSmoothingWithOverlay(SessionRecord* session, int slot, int halfWidth) {
    if (!session) return;
    SetChannelSmoothing(session, slot, halfWidth, false);
    if (session->overlay) SetChannelSmoothing(session->overlay.get(), slot, halfWidth, false);
}

// Applies the half-width to every slot but the last and returns that last slot: {3,5,7} smooths 3
// and 5 and returns 7. An empty list returns -1.
int ApplySmoothingExceptLast(SessionRecord* session, const std::vector<int>& slots, int halfWidth) {
    if (slots.empty()) return -1;
    for (size_t i = 0; i + 1 < slots.size(); ++i) SetSmoothingWithOverlay(session, slots[i], halfWidth);
    return slots.back();
}

// Returns how many sessions were touched: 0 when declined or when the answer is unknown, 1 for the
// current session, otherwise the chain length. Negative entries and slots a session lacks are
// skipped.
int ApplyProfileSmoothing(int answer, SessionRecord* current, const int (&smoothing)[kSessionSlots]) {
    if (!current || answer == kProfileDontApply) return 0;
    auto apply = [&](SessionRecord* s) {
        for (int slot = 0; slot < kSessionSlots; ++slot)
            if (smoothing[slot] >= 0 && s->HasSlot(slot)) SetSmoothingWithOverlay(s, slot, smoothing[slot]);
    };
    if (answer == kProfileCurrentSession) {
        apply(current);
        return 1;
    }
    if (answer != kProfileAllSessions) return 0;
    int n = 0;
    for (SessionRecord* s = current->head ? current->head : current; s && n < 1 << 20; s = s->next, ++n) apply(s);
    return n;
}

// Returns whether the record changed. Empty text deletes the record, and an unchanged text is a
// no-op unless the record is of the no-text type.
bool ApplyCommentText(std::unique_ptr<SampleComment>& record, const std::string& text) {
    if (text.empty()) {
        if (!record) return false;
        record.reset();
        return true;
    }
    if (!record) {
        record = SampleComment::Make(1, text);
        return true;
    }
    if (record->Type() != SampleComment::kTypeNoText && record->Text() == text) return false;
    // A fresh type-1 record with the text; the old head's fields between the
    // type and the text carry over.
    auto fresh = SampleComment::Make(1, text);
    const size_t kept = std::min(record->block.size(), SampleComment::kTextOffset);
    // Bytes 0 to 3 stay as Make wrote them; only bytes from 4 up to the text offset are copied.
    if (kept > 4) std::memcpy(fresh->block.data() + 4, record->block.data() + 4, kept - 4);
    record = std::move(fresh);
    return true;
}

// Gives the edited text the line ends of the original when the original's first break is a CR.
// With "a\r\nb" each LF becomes CRLF, with "a\rb" a lone CR; otherwise the edited text is returned
// as is.
std::string WithLineEndsOf(const std::string& original, const std::string& edited) {
    const size_t cr = original.find('\r');
    const size_t lf = original.find('\n');
    if (cr == std::string::npos || (lf != std::string::npos && lf < cr)) return edited;
    const char* end = cr + 1 < original.size() && original[cr + 1] == '\n' ? "\r\n" : "\r";
    std::string out;
    out.reserve(edited.size() + edited.size() / 16);
    for (char c : edited) {
        if (c == '\n') out += end;
        else out += c;
    }
    return out;
}

std::string SessionDisplayName(const SessionRecord* session) {
    if (!session) return {};
    std::string name = GetSessionName(session);
    if (name.size() > kMaxSessionName) name.resize(kMaxSessionName);
    return name;
}

SessionInfoResult ApplySessionInfo(SessionRecord* session, const SessionInfoEdit& edit) {
    SessionInfoResult r;
    if (!session) return r;
    std::string name = edit.name.substr(0, kMaxSessionName);
    // A rename that differs only in letter case skips the duplicate check. Any other name that
    // another session in the chain already shows refuses the whole edit with kMsgSessionNameUsed
    // and changes nothing.
    if (!EqualsNoCase(name, edit.shownName)) {
        int guard = 0;
        for (SessionRecord* s = session->head ? session->head : session; s && guard < 1 << 20; s = s->next, ++guard) {
            if (s != session && EqualsNoCase(SessionDisplayName(s), name)) {
                r.refusedMessage = kMsgSessionNameUsed;
                return r;
            }
        }
    }
    // The comparison is exact, so a case-only rename is still stored and reported.
    if (name != edit.shownName) {
        session->name = name;
        r.modified = r.nameChanged = true;
    }
    if (edit.startTime != session->startTime) {
        session->startTime = edit.startTime;
        r.modified = true;
    }
    if (edit.comment != session->comment) {
        session->comment = edit.comment;
        r.modified = true;
    }
    return r;
}

} // namespace tq
