#pragma once
// Keeps the machine awake while the program runs: a systemd-logind sleep and
// idle inhibitor over D-Bus when there is one; nothing otherwise.

#include <memory>

namespace tq {

class SleepInhibitor {
public:
    SleepInhibitor();
    ~SleepInhibitor();
    bool Active() const;

private:
    int m_fd = -1;
};

} // namespace tq
