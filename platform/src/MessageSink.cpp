/*
 * Routes message boxes and prompts to one process-wide sink, which callers swap with
 * SetMessageSink. With no sink set, a stderr fallback prints each request, answers each box with
 * the default for its buttons and returns no text for any prompt. ScriptedMessageSink records
 * every request under a mutex, answers from queued results in order and counts requests that had
 * no queued answer. The file-message helpers convert Windows-1252 text to UTF-8, append the path
 * and mark the request as UTF-8.
 */
#include "platform/MessageSink.h"

#include "platform/Cp1252.h"
#include "platform/FilePath.h"
#include "platform/StringTable.h"

#include <atomic>
#include <cstdio>

namespace tq {

namespace {

class StderrMessageSink : public MessageSink {
public:
    MsgResult ShowMessage(const MessageRequest& request) override {
        // Caption and text go on one line; an empty caption drops the ": ".
        std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                     request.text.c_str());
        return DefaultAnswer(request.buttons);
    }
    std::optional<std::string> Prompt(const PromptRequest& request) override {
        std::fprintf(stderr, "%s\n", request.question.c_str());
        // Nothing is read here, so every prompt returns no text.
        return std::nullopt;
    }
};

// A static object, so CurrentMessageSink can always return a reference.
StderrMessageSink g_fallback;
// Not owned: whoever sets a sink keeps it alive while it is current.
std::atomic<MessageSink*> g_current{nullptr};

} // namespace

// The first button of each set: Ok, Abort, Yes or Retry.
MsgResult DefaultAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MsgResult::Ok;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::YesNoCancel:
    case MsgButtons::YesNo: return MsgResult::Yes;
    case MsgButtons::RetryCancel: return MsgResult::Retry;
    }
    // Reached only for a value outside the listed button sets.
    return MsgResult::Ok;
}

bool IsAnswerOf(MsgButtons buttons, MsgResult r) {
    switch (buttons) {
    case MsgButtons::Ok: return r == MsgResult::Ok;
    case MsgButtons::OkCancel: return r == MsgResult::Ok || r == MsgResult::Cancel;
    case MsgButtons::AbortRetryIgnore:
        return r == MsgResult::Abort || r == MsgResult::Retry || r == MsgResult::Ignore;
    case MsgButtons::YesNoCancel: return r == MsgResult::Yes || r == MsgResult::No || r == MsgResult::Cancel;
    case MsgButtons::YesNo: return r == MsgResult::Yes || r == MsgResult::No;
    case MsgButtons::RetryCancel: return r == MsgResult::Retry || r == MsgResult::Cancel;
    }
    return false;
}

// Returns the previous sink so the caller can restore it; passing null switches back to the stderr
// fallback.
MessageSink* SetMessageSink(MessageSink* sink) { return g_current.exchange(sink); }

MessageSink& CurrentMessageSink() {
    MessageSink* sink = g_current.load();
    return sink ? *sink : g_fallback;
}

MsgResult ShowMessage(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& caption) {
    return CurrentMessageSink().ShowMessage({text, caption, buttons, icon});
}

MsgResult ShowMessage(int stringId, MsgButtons buttons, MsgIcon icon) {
    return ShowMessage(LoadString(stringId), buttons, icon);
}

std::optional<std::string> Prompt(const std::string& question, const std::string& initial,
                                  const std::string& caption) {
    return CurrentMessageSink().Prompt({question, caption, initial});
}

void ScriptedMessageSink::Answer(MsgResult result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(result);
}

void ScriptedMessageSink::AnswerPrompt(std::optional<std::string> text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_promptAnswers.push_back(std::move(text));
}

MsgResult ScriptedMessageSink::ShowMessage(const MessageRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.push_back(request);
    // Once the scripted answers run out, the default is given and the miss is counted, so an
    // unexpected box can be detected.
    if (m_answers.empty()) {
        ++m_unscripted;
        return DefaultAnswer(request.buttons);
    }
    // Answers are used in the order they were queued.
    MsgResult r = m_answers.front();
    m_answers.pop_front();
    return r;
}

std::optional<std::string> ScriptedMessageSink::Prompt(const PromptRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_prompted.push_back(request);
    if (m_promptAnswers.empty()) {
        ++m_unscripted;
        return std::nullopt;
    }
    std::optional<std::string> r = std::move(m_promptAnswers.front());
    m_promptAnswers.pop_front();
    return r;
}

// Copied under the lock, so the caller gets a snapshot.
std::vector<MessageRequest> ScriptedMessageSink::Shown() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

std::vector<PromptRequest> ScriptedMessageSink::Prompted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_prompted;
}

std::vector<std::string> ScriptedMessageSink::ShownTexts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    for (const MessageRequest& m : m_shown) texts.push_back(m.text);
    return texts;
}

size_t ScriptedMessageSink::Unscripted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unscripted;
}

size_t ScriptedMessageSink::PendingAnswers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both queues together: a nonzero count after a run means scripted answers went unused.
    return m_answers.size() + m_promptAnswers.size();
}

// text is Windows-1252 and path is raw bytes; both come out as UTF-8, with the path on its own
// line.
std::string FileMessageText(const std::string& text, const std::string& path) {
    const std::string utf8 = Cp1252ToUtf8(text);
    return path.empty() ? utf8 : utf8 + "\n" + PathText(path);
}

MsgResult ShowFileMessage(const std::string& text, const std::string& path, MsgButtons buttons, MsgIcon icon) {
    return ShowUnicodeMessage(FileMessageText(text, path), buttons, icon);
}

MsgResult ShowUnicodeMessage(const std::string& utf8, MsgButtons buttons, MsgIcon icon) {
    // No caption; the coding field tells the sink that the text is already UTF-8.
    MessageRequest request{utf8, {}, buttons, icon};
    request.coding = TextCoding::Utf8;
    return CurrentMessageSink().ShowMessage(request);
}

} // namespace tq
