#pragma once
// A binary file opened through the C run time's buffered streams. Reads and
// writes are whole-or-nothing from the caller's view (a short transfer is a
// failure), positions are 64-bit, and switching between reading and writing
// inserts the seek the C library requires on update streams.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tq {

class TqFile {
public:
    TqFile() = default;
    // Takes an already open stream (for example one made by fmemopen); the
    // file closes it on destruction when it owns it.
    TqFile(FILE* f, bool owned) : m_f(f), m_owned(owned) {}
    ~TqFile();
    TqFile(const TqFile&) = delete;
    TqFile& operator=(const TqFile&) = delete;

    bool open(const std::string& path, const char* mode);
    bool isOpen() const { return m_f != nullptr; }
    // Closes the stream; false when the final flush failed.
    bool close();
    FILE* handle() const { return m_f; }

    bool seek(uint64_t pos);
    bool seekEnd();
    uint64_t tell();
    // Current size of the file; leaves the position where it was.
    uint64_t size();

    // Reads up to n bytes; returns how many arrived.
    size_t read(void* dst, size_t n);
    bool readExact(void* dst, size_t n) { return read(dst, n) == n; }
    bool readAt(uint64_t pos, void* dst, size_t n) { return seek(pos) && readExact(dst, n); }
    bool write(const void* src, size_t n);
    bool writeAt(uint64_t pos, const void* src, size_t n) { return seek(pos) && write(src, n); }
    bool flush();
    // Flushes the stream and asks the system to put the data on disk.
    bool sync();
    // Undoing a failed append: cutBack drops whatever the stream still
    // buffers and cuts the file to `size`; putBack rewrites bytes the append
    // overwrote in place. Both go straight to the descriptor, so a full disk
    // (which failed the append) does not stop them.
    bool cutBack(uint64_t size);
    bool putBack(uint64_t pos, const void* src, size_t n);

private:
    enum class LastOp { None, Read, Write };
    void switchTo(LastOp op);

    FILE* m_f = nullptr;
    bool m_owned = true;
    LastOp m_last = LastOp::None;
};

namespace faults {
// Makes every TqFile write fail once the given number of further bytes has
// been written (the write that crosses the limit is cut short). A negative
// value switches the fault off. Used by tests that prove a failed save
// leaves the old file alone.
void FailWritesAfter(int64_t bytes);
// Calls `hook` before every write, flush and close of a TqFile and before a
// replacing write renames its new file over the old one: tests end the
// process there to prove that a store cut short at any step loses nothing.
// Null switches it off.
using StepHook = void (*)();
void SetStepHook(StepHook hook);
// Runs the hook, when one is set.
void Step();
} // namespace faults

} // namespace tq
