/*
 * Tests message and prompt routing: ShowMessage and Prompt go to the sink of the innermost
 * ScopedMessageSink, and a ScriptedMessageSink answers them in order from answers queued
 * beforehand, recording every call. The tests also check that a scope restores the sink that was
 * current before it, that one scripted sink serves several threads, and that each button set's
 * default answer is one of its own buttons.
 */
#include "platform/MessageSink.h"

#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tq;

TEST(MessageSink, ScriptedSinkAnswersInOrderAndRecords) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(&sink);
    sink.Answer(MsgResult::Retry);
    sink.Answer(MsgResult::Ignore);
    sink.AnswerPrompt(std::string("My run"));
    sink.AnswerPrompt(std::nullopt);

    // A numeric message text is loaded with LoadString, as the check on the recorded text below
    // shows.
    EXPECT_EQ(ShowMessage(32932, MsgButtons::AbortRetryIgnore, MsgIcon::Question), MsgResult::Retry);
    EXPECT_EQ(ShowMessage("second", MsgButtons::AbortRetryIgnore), MsgResult::Ignore);
    EXPECT_EQ(Prompt("Name?", "Session 1"), std::optional<std::string>("My run"));
    EXPECT_EQ(Prompt("Name?"), std::nullopt);
    EXPECT_EQ(sink.Unscripted(), 0u);

    // Unscripted calls answer like Enter (the first button) and are counted.
    EXPECT_EQ(ShowMessage("third", MsgButtons::YesNoCancel), MsgResult::Yes);
    EXPECT_EQ(sink.Unscripted(), 1u);

    // Shown holds only the ShowMessage calls, so its size is 3; the two prompts are recorded
    // separately in Prompted.
    auto shown = sink.Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, LoadString(32932));
    EXPECT_EQ(shown[0].buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(shown[0].icon, MsgIcon::Question);
    ASSERT_EQ(sink.Prompted().size(), 2u);
    EXPECT_EQ(sink.Prompted()[0].initial, "Session 1");
}

TEST(MessageSink, ScopesNestAndRestoreTheFallback) {
    MessageSink* fallback = &CurrentMessageSink();
    ScriptedMessageSink outer, inner;
    {
        ScopedMessageSink a(&outer);
        {
            ScopedMessageSink b(&inner);
            ShowMessage("to inner");
        }
        ShowMessage("to outer");
    }
    // Leaving both scopes brings back whatever sink was current before the test, not some fixed
    // default.
    EXPECT_EQ(&CurrentMessageSink(), fallback);
    EXPECT_EQ(inner.ShownTexts(), std::vector<std::string>{"to inner"});
    EXPECT_EQ(outer.ShownTexts(), std::vector<std::string>{"to outer"});
}

TEST(MessageSink, ScriptedSinkTakesCallsFromSeveralThreads) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(&sink);
    // The queue holds 200 answers for 4 threads of 50 calls each, so every call gets a scripted
    // No, none falls back to the default, and none is left over.
    for (int i = 0; i < 200; ++i) sink.Answer(MsgResult::No);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) EXPECT_EQ(ShowMessage("x", MsgButtons::YesNo), MsgResult::No);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(sink.Shown().size(), 200u);
    EXPECT_EQ(sink.PendingAnswers(), 0u);
}

TEST(MessageSink, DefaultAnswerIsOneOfTheButtons) {
    for (MsgButtons b : {MsgButtons::Ok, MsgButtons::OkCancel, MsgButtons::AbortRetryIgnore, MsgButtons::YesNoCancel,
                         MsgButtons::YesNo, MsgButtons::RetryCancel})
        EXPECT_TRUE(IsAnswerOf(b, DefaultAnswer(b))) << int(b);
    EXPECT_FALSE(IsAnswerOf(MsgButtons::YesNo, MsgResult::Cancel));
}
