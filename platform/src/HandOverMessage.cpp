/*
 * Collects one newline-terminated path from chunks as they arrive and trims blanks from both ends
 * once it is complete.
 */
#include "platform/HandOverMessage.h"

#include <cstring>

namespace tq {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace

HandOverMessage::State HandOverMessage::Add(const char* data, size_t size) {
    // After Complete or Refused, further data is ignored and the same state is returned.
    if (m_state != State::Reading || !data) return m_state;
    const void* nl = std::memchr(data, '\n', size);
    const size_t take = nl ? size_t(static_cast<const char*>(nl) - data) : size;
    // The limit counts only bytes before the newline; reaching kMaxLineBytes refuses the whole
    // line and drops what was gathered.
    if (m_path.size() + take >= kMaxLineBytes) {
        m_path.clear();
        return m_state = State::Refused;
    }
    m_path.append(data, take);
    // Without a newline the chunk is kept and more input is awaited; bytes after a newline are
    // never stored.
    if (!nl) return m_state;
    size_t first = 0, last = m_path.size();
    while (first < last && IsBlank(m_path[first])) ++first;
    while (last > first && IsBlank(m_path[last - 1])) --last;
    m_path = m_path.substr(first, last - first);
    return m_state = State::Complete;
}

} // namespace tq
