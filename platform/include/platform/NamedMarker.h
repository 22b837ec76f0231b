#pragma once
// A named "in use" marker shared between processes: a lock file held with
// flock in the user's runtime folder (see RuntimeFolder.h). The kernel drops
// the lock when the holder exits, so a crashed holder never locks the others out.

#include <string>

namespace tq {

class NamedMarker {
public:
    enum class Result { Created, AlreadyExists, Failed };

    explicit NamedMarker(std::string name);
    ~NamedMarker();
    NamedMarker(const NamedMarker&) = delete;
    NamedMarker& operator=(const NamedMarker&) = delete;

    // Takes the marker. AlreadyExists: another holder has it (nothing is held).
    Result Create();
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // True when some holder has the marker now (checked without keeping it).
    static bool Exists(const std::string& name);
    // Empty when the user has no safe runtime folder (the marker then fails).
    static std::string LockPath(const std::string& name);

private:
    std::string m_name;
    int m_fd = -1;
};

} // namespace tq
