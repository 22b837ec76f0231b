#pragma once
// Fuzz runs show thousands of messages: answer each like Enter and keep nothing.

#include "platform/MessageSink.h"

#include <optional>
#include <string>

namespace tq::fuzz {

struct QuietSink : MessageSink {
    MsgResult ShowMessage(const MessageRequest& request) override { return DefaultAnswer(request.buttons); }
    std::optional<std::string> Prompt(const PromptRequest&) override { return std::nullopt; }
};

} // namespace tq::fuzz
