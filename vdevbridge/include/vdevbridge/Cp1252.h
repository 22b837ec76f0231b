#pragma once
// UTF-8 text to the Windows-1252 bytes that records carry.

#include <cstddef>

namespace vdev {

// Converts NUL-terminated UTF-8 into out (room for outSize bytes including
// the terminator), cutting what does not fit. A combining mark joins the
// letter before it when Windows-1252 has the composed letter and is dropped
// otherwise; characters Windows-1252 lacks and malformed bytes become "?".
// A null text converts to an empty one. Returns the bytes written before
// the terminator.
size_t Utf8ToCp1252(const char* utf8, char* out, size_t outSize);

} // namespace vdev
