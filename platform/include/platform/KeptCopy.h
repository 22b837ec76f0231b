#pragma once
// Damaged files kept for the user beside what replaces them. A copy never
// takes the place of an earlier one: the first goes to "<name>", later ones
// to "<name>.2", "<name>.3", ... (the lowest number free), and the caller
// names the one written.

#include <cstdint>
#include <string>
#include <vector>

namespace tq {

// "<name>" for n = 1, else "<name>.<n>".
std::string NumberedCopyName(const std::string& name, int n);

// Copies the file `from` to the first free name; the path written, or empty
// when no copy could be made (nothing is left behind then). The copy is
// written under a temporary name and flushed to the disk, with its folder,
// before it takes its kept name: a kept copy is always whole, even when the
// program dies or the power goes while it is made.
std::string KeepCopyOf(const std::string& from, const std::string& name);

// The steps of KeepCopyOf, for tests that end the process at one of them.
enum class KeepCopyStep { TempCreated, BytesWritten, Flushed, Named };
using KeepCopyHook = void (*)(KeepCopyStep);
void SetKeepCopyHookForTest(KeepCopyHook hook);
// The same for bytes in memory, flushed to the disk before it returns.
std::string KeepBytesAs(const std::vector<uint8_t>& bytes, const std::string& name);
// Moves the file `from` to the first free name without replacing any file;
// the new path, or empty when it could not be moved.
std::string MoveToKeptName(const std::string& from, const std::string& name);

} // namespace tq
