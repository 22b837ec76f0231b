#pragma once
// Prompt lines of a formula: "?" or "?n" (a value), "?i" (a channel, or in
// chart mode a chart), then the label, "=", the name, optionally a unit in
// braces and a default in square brackets:  ?i Speed channel = spd {km/h} [Speed]

#include <string>
#include <vector>

namespace tq {

struct FillOutItem {
    bool channelItem = false;
    std::string label;
    std::string variable;
    std::string unit;
    std::string defaultText;
    float value = 0.0f;      // the number entered, or a channel item's slot (-1 none)
    std::string answer;      // at most 255 characters
    int statementStart = 0;  // in the formula text
    int statementLength = 0;
};

constexpr int kMaxFillOutItems = 100;
constexpr int kFillOutBatch = 10;

// Parses one "?" statement. channelsAvailable: "?i" asks for a channel only
// when there are channels (or charts) to choose from. Returns 0 or the
// string-table number of the message.
int ParsePromptStatement(const std::string& statement, bool channelsAvailable, FillOutItem* out);

// Writes the answers of the items that need it into the formula text: the
// default's brackets get the answer, or "[answer]" is appended to the
// statement. Items must be in text order; later positions shift.
void RewritePromptAnswers(std::string* formula, std::vector<FillOutItem>* items);

} // namespace tq
