#pragma once
// Message boxes and prompts as Qt dialogs. Safe to call from any thread: a
// call off the user-interface thread waits for the dialog shown there.

#include "platform/MessageSink.h"

class QWidget;

namespace tq {

class QtMessageSink : public MessageSink {
public:
    // Dialogs are parented to the active window, else to the given fallback.
    explicit QtMessageSink(QWidget* fallbackParent = nullptr) : m_fallbackParent(fallbackParent) {}

    MsgResult ShowMessage(const MessageRequest& request) override;
    std::optional<std::string> Prompt(const PromptRequest& request) override;

private:
    MsgResult ShowOnUiThread(const MessageRequest& request);
    std::optional<std::string> PromptOnUiThread(const PromptRequest& request);
    QWidget* Parent() const;
    QWidget* m_fallbackParent;
};

} // namespace tq
