#pragma once
// Message boxes and prompts without a dependency on widgets. Model code asks
// the current sink; the programs install a sink that shows Qt dialogs, tests
// install a ScriptedMessageSink so nothing ever blocks waiting for a user.
// Texts are Windows-1252, as everywhere below the widgets, except those
// that name a file: the name is the user's, in any script, so such a message
// is carried as Unicode (UTF-8), its string-table text converted once.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tq {

// Button sets, in the order the programs' message boxes know them.
enum class MsgButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Stop, Question, Warning, Information };
// The numbers the programs compare against (1 = OK ... 7 = No).
enum class MsgResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// How a message's text is coded.
enum class TextCoding { Cp1252, Utf8 };

struct MessageRequest {
    std::string text;
    std::string caption; // empty: the program's name
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    TextCoding coding = TextCoding::Cp1252; // of text and caption
};

struct PromptRequest {
    std::string question;
    std::string caption;
    std::string initial;
};

// The answer of a box when the user just presses Enter: its first button.
MsgResult DefaultAnswer(MsgButtons buttons);
// True when the result is one of the box's buttons.
bool IsAnswerOf(MsgButtons buttons, MsgResult result);

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual MsgResult ShowMessage(const MessageRequest& request) = 0;
    // A line of text from the user; nothing when the prompt was cancelled.
    virtual std::optional<std::string> Prompt(const PromptRequest& request) = 0;
};

// Process-wide sink. Passing nullptr restores the fallback, which writes the
// text to stderr and answers as if Enter was pressed. Returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);
MessageSink& CurrentMessageSink();

// Installs a sink for the lifetime of the object.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink* sink) : m_previous(SetMessageSink(sink)) {}
    ~ScopedMessageSink() { SetMessageSink(m_previous); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* m_previous;
};

// Shorthands through the current sink.
// Every message about a file names it: the text, then the file on a line of
// its own, so a user with several logs open knows which one failed. `text`
// is Windows-1252, `path` the file system's bytes; the result is UTF-8, for
// ShowUnicodeMessage (ShowFileMessage does both).
std::string FileMessageText(const std::string& text, const std::string& path);
MsgResult ShowFileMessage(const std::string& text, const std::string& path, MsgButtons buttons = MsgButtons::Ok,
                          MsgIcon icon = MsgIcon::None);
// A message whose text is UTF-8: one that names a file (see PathText).
MsgResult ShowUnicodeMessage(const std::string& utf8, MsgButtons buttons = MsgButtons::Ok,
                             MsgIcon icon = MsgIcon::None);

MsgResult ShowMessage(const std::string& text, MsgButtons buttons = MsgButtons::Ok,
                      MsgIcon icon = MsgIcon::None, const std::string& caption = {});
// The text of a string-table entry.
MsgResult ShowMessage(int stringId, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);
std::optional<std::string> Prompt(const std::string& question, const std::string& initial = {},
                                  const std::string& caption = {});

// A sink for tests: answers from a queue and records everything shown.
// With the queue empty it answers like Enter (and counts the call as unscripted).
class ScriptedMessageSink : public MessageSink {
public:
    void Answer(MsgResult result);
    void AnswerPrompt(std::optional<std::string> text);

    MsgResult ShowMessage(const MessageRequest& request) override;
    std::optional<std::string> Prompt(const PromptRequest& request) override;

    std::vector<MessageRequest> Shown() const;
    std::vector<PromptRequest> Prompted() const;
    std::vector<std::string> ShownTexts() const;
    size_t Unscripted() const;
    size_t PendingAnswers() const;

private:
    mutable std::mutex m_mutex;
    std::deque<MsgResult> m_answers;
    std::deque<std::optional<std::string>> m_promptAnswers;
    std::vector<MessageRequest> m_shown;
    std::vector<PromptRequest> m_prompted;
    size_t m_unscripted = 0;
};

} // namespace tq
