/*
 * Wraps a stdio FILE* and remembers whether the last transfer was a read or a write, so the two
 * can alternate on one stream. It also offers positioning, size, flush and sync, plus truncation
 * and positioned writes that work on the descriptor after discarding the stdio buffer. A
 * process-wide byte budget can make writes fail with ENOSPC, and an optional step hook runs before
 * each close, write and flush. A stream opened here is owned and closed; otherwise close only
 * flushes it.
 */
#include "files/TqFile.h"

#include <atomic>
#include <cerrno>
#include <stdio_ext.h>
#include <unistd.h>

namespace tq {

namespace {
// -1 means no limit; any other value is the number of bytes all TqFile objects together may still
// write.
std::atomic<int64_t> g_writeBudget{-1};
std::atomic<faults::StepHook> g_stepHook{nullptr};
} // namespace

namespace faults {
void FailWritesAfter(int64_t bytes) { g_writeBudget = bytes; }
void SetStepHook(StepHook hook) { g_stepHook.store(hook); }
// Called at the start of close, write and flush, and so of sync too.
void Step() {
    if (StepHook h = g_stepHook.load()) h();
}
} // namespace faults

TqFile::~TqFile() {
    if (m_f && m_owned) std::fclose(m_f);
}

bool TqFile::open(const std::string& path, const char* mode) {
    close();
    m_f = std::fopen(path.c_str(), mode);
    m_owned = true;
    m_last = LastOp::None;
    return m_f != nullptr;
}

bool TqFile::close() {
    if (!m_f) return true;
    faults::Step();
    bool ok = true;
    // An owned stream is closed; an unowned one is only flushed and stays open for its owner.
    if (m_owned) ok = std::fclose(m_f) == 0;
    else ok = std::fflush(m_f) == 0;
    m_f = nullptr;
    m_last = LastOp::None;
    return ok;
}

void TqFile::switchTo(LastOp op) {
    // ISO C: output may not be followed by input (or the reverse) without
    // an intervening flush or positioning call.
    if (m_last != LastOp::None && m_last != op) std::fseek(m_f, 0, SEEK_CUR);
    m_last = op;
}

bool TqFile::seek(uint64_t pos) {
    if (!m_f || pos > uint64_t(INT64_MAX)) return false;
    m_last = LastOp::None;
    // The fseeko itself satisfies the flush-or-position rule, so the next transfer needs no extra
    // seek.
    return fseeko(m_f, off_t(pos), SEEK_SET) == 0;
}

bool TqFile::seekEnd() {
    if (!m_f) return false;
    m_last = LastOp::None;
    return fseeko(m_f, 0, SEEK_END) == 0;
}

uint64_t TqFile::tell() {
    if (!m_f) return 0;
    off_t p = ftello(m_f);
    return p < 0 ? 0 : uint64_t(p);
}

uint64_t TqFile::size() {
    if (!m_f) return 0;
    off_t here = ftello(m_f);
    // On failure the stream may be left anywhere, and 0 is returned.
    if (fseeko(m_f, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(m_f);
    // If the first ftello failed, the position stays at the end.
    if (here >= 0) fseeko(m_f, here, SEEK_SET);
    m_last = LastOp::None;
    return end < 0 ? 0 : uint64_t(end);
}

size_t TqFile::read(void* dst, size_t n) {
    if (!m_f || n == 0) return 0;
    switchTo(LastOp::Read);
    return std::fread(dst, 1, n, m_f);
}

bool TqFile::write(const void* src, size_t n) {
    if (!m_f) return false;
    if (n == 0) return true;
    faults::Step();
    switchTo(LastOp::Write);
    int64_t budget = g_writeBudget.load();
    if (budget >= 0) {
        // Example: budget 10 and n 16 writes the first 10 bytes, leaves the budget at 0 and fails;
        // later writes then write nothing and fail.
        if (int64_t(n) > budget) {
            std::fwrite(src, 1, size_t(budget), m_f);
            g_writeBudget = 0;
            errno = ENOSPC;   // as a full disk says it
            return false;
        }
        g_writeBudget = budget - int64_t(n);
    }
    return std::fwrite(src, 1, n, m_f) == n;
}

bool TqFile::flush() {
    if (!m_f) return false;
    faults::Step();
    m_last = LastOp::None;
    return std::fflush(m_f) == 0;
}

bool TqFile::sync() {
    if (!flush()) return false;
    int fd = fileno(m_f);
    // A stream without a descriptor counts as synced once flushed.
    return fd < 0 || fsync(fd) == 0;
}

bool TqFile::cutBack(uint64_t size) {
    if (!m_f || size > uint64_t(INT64_MAX)) return false;
    // Drops buffered input and unwritten output so the buffer cannot later land over the changed
    // file; the stream then restarts at offset 0, not at `size`.
    __fpurge(m_f);
    m_last = LastOp::None;
    const int fd = fileno(m_f);
    return fd >= 0 && ftruncate(fd, off_t(size)) == 0 && fseeko(m_f, 0, SEEK_SET) == 0;
}

bool TqFile::putBack(uint64_t pos, const void* src, size_t n) {
    if (!m_f || pos > uint64_t(INT64_MAX)) return false;
    __fpurge(m_f);
    m_last = LastOp::None;
    const int fd = fileno(m_f);
    // pwrite bypasses the stream, and a short write returns false.
    return fd >= 0 && pwrite(fd, src, n, off_t(pos)) == ssize_t(n) && fseeko(m_f, 0, SEEK_SET) == 0;
}

} // namespace tq
