#pragma once
// What a later start of the logger sends the running one: one path and a
// newline ("" and a newline when it named no file). The bytes come from
// another process in pieces of any size; only the first complete line counts.

#include <string>

namespace tq {

class HandOverMessage {
public:
    // Longer than any path the system opens: a line that does not end
    // within it is no path.
    static constexpr size_t kMaxLineBytes = 4096;

    enum class State { Reading, Complete, Refused };

    // Takes received bytes; bytes after the first line are ignored.
    State Add(const char* data, size_t size);
    State state() const { return m_state; }
    // The path, without surrounding white space, once complete.
    const std::string& Path() const { return m_path; }

private:
    State m_state = State::Reading;
    std::string m_path;
};

} // namespace tq
