#pragma once
// Progress of a long file operation, shown by the "Loading Log" dialog in
// the program and by nothing (or a recorder) in tests and tools.

namespace tq {

class FileProgress {
public:
    virtual ~FileProgress() = default;
    // total fills the bar; saving chooses the title; cancelAllowed shows Cancel.
    virtual void Prepare(int total, bool saving, bool cancelAllowed) = 0;
    virtual void SetProgress(int done) = 0;
    virtual void SetSession(int n) = 0;
    // True once the user asked to stop; the operation polls it between steps.
    virtual bool StopRequested() = 0;
};

} // namespace tq
