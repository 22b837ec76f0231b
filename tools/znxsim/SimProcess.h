#pragma once
// Runs the znxsim program for a test: starts it, reads what it announces
// (pseudo-terminal path, TCP and UDP ports), sends it commands and waits for
// their acknowledgement, and ends it.

#include <string>
#include <sys/types.h>
#include <vector>

namespace znxsim {

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts `program` with `args`; true once it printed READY.
    bool Start(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 5000);
    void Stop();
    // Sends one command line; returns the acknowledgement line (empty on time-out).
    std::string Command(const std::string& line, int timeoutMs = 2000);

    const std::string& ptyPath() const { return m_pty; }
    int tcpPort() const { return m_tcp; }
    int udpPort() const { return m_udp; }
    pid_t pid() const { return m_pid; }

private:
    std::string ReadLine(int timeoutMs);
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_pty;
    int m_tcp = 0;
    int m_udp = 0;
};

} // namespace znxsim
