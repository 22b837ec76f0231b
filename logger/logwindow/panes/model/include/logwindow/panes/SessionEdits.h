#pragma once
// What the small session dialogs write back, apart from their widgets: a
// sample's comment, a session's name, start time and comment, a channel's
// smoothing from the slider, and a template's smoothing after the profile
// question. The dialogs show and collect; these decide and change.

#include "document/Session.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {

// The smoothing window's duration for half-width w: "%.02f sec" of (2w + 1) x 0.08192 s, 0 for w = 0.
std::string SmoothWindowText(int halfWidth);
constexpr int kSmoothMaxHalfWidth = 25;

// Sets a slot's smoothing in the session and in its overlay, which shows the
// same channels over it.
void SetSmoothingWithOverlay(SessionRecord* session, int slot, int halfWidth);

// Sets the smoothing of every slot but the last in the session and its
// overlay; returns the last slot (the owner smooths that one when told), -1
// for an empty list.
int ApplySmoothingExceptLast(SessionRecord* session, const std::vector<int>& slots, int halfWidth);

// Answers of the profile-smoothing question.
enum SmoothProfileAnswer : int { kProfileCurrentSession = 1, kProfileDontApply = 2, kProfileAllSessions = 1212 };
// A template's smoothing per slot: a half-width in samples, or this for a slot
// whose smoothing the template leaves as the log has it.
constexpr int kKeepSmoothing = -1;
// Applies a template's per-slot smoothing as answered, to each session and its
// overlay; slots marked kKeepSmoothing stay as they are. Returns the sessions
// changed.
int ApplyProfileSmoothing(int answer, SessionRecord* current, const int (&smoothing)[kSessionSlots]);

// The comment dialog's close: empty text frees the record; new text makes a
// type-1 record; changed text keeps the old 128-byte head (every byte of it)
// with the new text and type 1. True when something changed.
bool ApplyCommentText(std::unique_ptr<SampleComment>& record, const std::string& text);

// A multi-line edit gives its lines back joined by "\n": the edited text with
// the line ends the original text used (CR LF, or a lone CR; "\n" when it had
// none), so a comment keeps the line ends its file gave it.
std::string WithLineEndsOf(const std::string& original, const std::string& edited);

// What the session-information dialog collected.
struct SessionInfoEdit {
    std::string shownName;  // the name the dialog opened with
    std::string name;
    uint32_t startTime = 0;
    std::string comment;
};
struct SessionInfoResult {
    int refusedMessage = 0;  // 36273 "Session name already used": the dialog stays open
    bool modified = false;
    bool nameChanged = false;
};
// The name shown for a session: its name, else "Session %d" of its 1-based place.
std::string SessionDisplayName(const SessionRecord* session);
SessionInfoResult ApplySessionInfo(SessionRecord* session, const SessionInfoEdit& edit);

} // namespace tq
