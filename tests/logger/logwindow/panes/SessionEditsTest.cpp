// What the comment, session-information and smoothing dialogs write back.
#include "logwindow/panes/SessionEdits.h"

#include "document/LogDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace tq;

namespace {
// Checks what the panes' dialogs write into sessions: smoothing from the slider and from a
// remembered profile, note text, session name, start time and comment, and line ends of edited
// text. The fixture builds two analog slots and two linked sessions. The first is named Pull and
// the second is unnamed, so it shows as Session 2. Each helper changes only the records it is
// given and reports what changed.
struct TwoSessions : ::testing::Test {
    CLogDocument doc;
    SessionRecord* first = nullptr;
    SessionRecord* second = nullptr;
    void SetUp() override {
        doc.PlaceAnalog(0, std::make_unique<CChannel>(0, false, false, 1.0f));
        doc.PlaceAnalog(1, std::make_unique<CChannel>(1, false, false, 1.0f));
        first = doc.sessions = CreateSession(nullptr, doc.AnalogSlots());
        second = CreateSession(doc.sessions, doc.AnalogSlots());
        first->name = "Pull";
    }
};
} // namespace

TEST(SmoothDialog, WindowTime) {
    EXPECT_EQ(SmoothWindowText(3), "0.57 sec");
    EXPECT_EQ(SmoothWindowText(0), "0.00 sec");
    EXPECT_EQ(SmoothWindowText(25), "4.18 sec");
}

TEST_F(TwoSessions, SliderSmoothsAllButTheLastSlotInSessionAndOverlay) {
    second->overlay = NewDetachedSession({true, true}, 16);
    // The width goes to every listed slot but the last, in the session and its overlay. The return
    // is that last slot, 1, or -1 for an empty list.
    EXPECT_EQ(ApplySmoothingExceptLast(second, {0, 1}, 4), 1);
    EXPECT_EQ(second->smoothing[0], 4);
    EXPECT_EQ(second->overlay->smoothing[0], 4);
    EXPECT_EQ(second->smoothing[1], 0);  // the owner smooths the last one when told
    EXPECT_EQ(ApplySmoothingExceptLast(second, {}, 4), -1);
}

// Slot 0 is kept as each session has it; slot 1 takes the template's width.
TEST_F(TwoSessions, ProfileSmoothingFollowsTheAnswer) {
    // kKeepSmoothing leaves a slot as each session has it, so only slot 1 carries a remembered
    // width.
    int profile[kSessionSlots];
    std::fill(std::begin(profile), std::end(profile), kKeepSmoothing);
    profile[1] = 6;
    SetChannelSmoothing(first, 0, 2, false);
    SetChannelSmoothing(second, 0, 3, false);
    // The return counts the sessions changed: none when not applied, the current one, or both.
    // Slot 0 keeps each session's own 2 and 3 throughout.
    EXPECT_EQ(ApplyProfileSmoothing(kProfileDontApply, second, profile), 0);
    EXPECT_EQ(second->smoothing[1], 0);
    EXPECT_EQ(ApplyProfileSmoothing(kProfileCurrentSession, second, profile), 1);
    EXPECT_EQ(second->smoothing[1], 6);
    EXPECT_EQ(first->smoothing[1], 0);
    EXPECT_EQ(ApplyProfileSmoothing(kProfileAllSessions, second, profile), 2);
    EXPECT_EQ(first->smoothing[1], 6);
    EXPECT_EQ(first->smoothing[0], 2);
    EXPECT_EQ(second->smoothing[0], 3);
    // A remembered 0 removes a smoothing.
    profile[0] = 0;
    // The 0 reaches only the current session, so the first session keeps 2.
    ApplyProfileSmoothing(kProfileCurrentSession, second, profile);
    EXPECT_EQ(second->smoothing[0], 0);
    EXPECT_EQ(first->smoothing[0], 2);
}

TEST_F(TwoSessions, ProfileSmoothingReachesTheOverlays) {
    first->overlay = NewDetachedSession({true, true}, 16);
    second->overlay = NewDetachedSession({true, true}, 16);
    int profile[kSessionSlots];
    std::fill(std::begin(profile), std::end(profile), kKeepSmoothing);
    profile[1] = 6;
    // Only the current session's overlay changes until all sessions are chosen.
    ApplyProfileSmoothing(kProfileCurrentSession, second, profile);
    EXPECT_EQ(second->overlay->smoothing[1], 6);
    EXPECT_EQ(first->overlay->smoothing[1], 0);
    profile[1] = 3;
    ApplyProfileSmoothing(kProfileAllSessions, second, profile);
    EXPECT_EQ(first->overlay->smoothing[1], 3);
    EXPECT_EQ(second->overlay->smoothing[1], 3);
}

TEST(CommentEdit, CreatesReplacesAndFrees) {
    std::unique_ptr<SampleComment> rec;
    // An empty text with no record makes nothing and reports no change. The same text again also
    // reports no change.
    EXPECT_FALSE(ApplyCommentText(rec, ""));
    EXPECT_TRUE(ApplyCommentText(rec, "Knock"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Type(), 1);
    EXPECT_EQ(rec->Text(), "Knock");
    // A new record is a 128-byte head followed by the 5 letters of the text.
    EXPECT_EQ(rec->block.size(), 128u + 5u);
    EXPECT_FALSE(ApplyCommentText(rec, "Knock"));

    // A changed text keeps the old head's bytes (position, rectangle, ...).
    rec->block[0] = 0;  // a kind-0 text in the plot
    rec->block[8] = 0x42;
    rec->block[100] = 0x99;
    // The text behind the head is rewritten. Head bytes 8 and 100 survive, and Type reads 1 again.
    EXPECT_TRUE(ApplyCommentText(rec, "Knock at 6000"));
    EXPECT_EQ(rec->Type(), 1);
    EXPECT_EQ(rec->block[8], 0x42);
    EXPECT_EQ(rec->block[100], 0x99);
    EXPECT_EQ(rec->Text(), "Knock at 6000");
    EXPECT_TRUE(ApplyCommentText(rec, "K"));
    EXPECT_EQ(rec->Text(), "K");

    // An empty text on an existing record frees it and counts as a change.
    EXPECT_TRUE(ApplyCommentText(rec, ""));  // freed, and the log counts as modified
    EXPECT_FALSE(rec);
}

TEST_F(TwoSessions, SessionNamesAreUniqueInAnyCase) {
    // The first field is the name the dialog shows, so the unnamed session passes Session 2.
    SessionInfoEdit e{SessionDisplayName(second), "PULL", second->startTime, ""};
    EXPECT_EQ(e.shownName, "Session 2");
    // PULL matches Pull apart from case, so the edit is refused with message 36273 and nothing is
    // written.
    SessionInfoResult r = ApplySessionInfo(second, e);
    EXPECT_EQ(r.refusedMessage, 36273);
    EXPECT_FALSE(r.modified);
    EXPECT_TRUE(second->name.empty());

    // The other session's shown name counts too.
    EXPECT_EQ(ApplySessionInfo(first, {"Pull", "session 2", first->startTime, ""}).refusedMessage, 36273);

    // A session may change the letter case of its own name.
    SessionInfoEdit own{"Pull", "PULL", first->startTime, first->comment};
    r = ApplySessionInfo(first, own);
    EXPECT_EQ(r.refusedMessage, 0);
    EXPECT_TRUE(r.nameChanged);
    EXPECT_EQ(first->name, "PULL");

    // The asked name equals the shown name, so the name stays empty. Only the start time and the
    // comment change.
    SessionInfoEdit rest{"Session 2", "Session 2", 1700000000u, "dyno run"};
    r = ApplySessionInfo(second, rest);
    EXPECT_TRUE(r.modified);
    EXPECT_FALSE(r.nameChanged);
    EXPECT_EQ(second->startTime, 1700000000u);
    EXPECT_EQ(second->comment, "dyno run");
    rest.comment.clear();
    EXPECT_TRUE(ApplySessionInfo(second, rest).modified);
    EXPECT_TRUE(second->comment.empty());
    // The same edit applied a second time changes nothing and says so.
    EXPECT_FALSE(ApplySessionInfo(second, rest).modified);
}

// An edit gives its lines back joined by "\n": the edited text takes the
// line ends the original used.
TEST(EditedText, TakesTheOriginalsLineEnds) {
    const struct {
        const char* original;
        const char* edited;
        const char* expected;
    } cases[] = {
        {"a\r\nb", "a\nb\nc", "a\r\nb\r\nc"},
        {"a\rb", "a\nb\nc", "a\rb\rc"},
        {"a\nb", "a\nb\nc", "a\nb\nc"},
        {"", "a\nb", "a\nb"},
        {"one line", "a\nb", "a\nb"},
        {"a\nb\r\nc", "a\nb", "a\nb"},  // the first line end counts
        {"a\r\n", "", ""},
    };
    // Only the original's first line end decides. An original with none leaves the edit's line
    // ends as they are.
    for (const auto& c : cases) EXPECT_EQ(WithLineEndsOf(c.original, c.edited), c.expected) << c.original;
}
