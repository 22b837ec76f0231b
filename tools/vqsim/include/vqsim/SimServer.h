#pragma once
// Serves a simulated device on a pseudo-terminal or a TCP port, and answers
// the network adapter's UDP discovery query. Each runs on its own thread
// until Stop() or destruction.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/NetDiscovery.h"
#include "vqsim/SimDevice.h"
#include "vqsim/TimedOutput.h"

namespace vqsim {

class SimServer {
public:
    explicit SimServer(std::shared_ptr<SimDevice> device);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Creates a pseudo-terminal in raw mode and serves on it; returns the
    // path of its terminal side ("" on failure).
    std::string OpenPty();
    // Listens on 127.0.0.1 (or any address) at the port (0 picks one) and
    // serves one client at a time; returns the port, or -1.
    int ListenTcp(uint16_t port, bool anyAddress = false);
    // Answers discovery queries on the UDP port with the TCP port and the
    // in-use flag; returns the UDP port bound, or -1.
    int StartDiscovery(uint16_t udpPort, uint16_t tcpPort, bool inUse);

    // Bytes sent unasked on the open pty or TCP client, delayMs from now.
    void Inject(const std::vector<uint8_t>& bytes, int delayMs = 0);
    // Called (on a server thread) for every command the device received.
    void SetCommandObserver(std::function<void(const SimCommand&)> observer);

    void Stop();
    SimDevice& Device() { return *m_device; }
    // Whether bytes the device sends are still waiting for their time on the
    // line (a paced reply not yet sent whole).
    bool OutputWaiting();

private:
    void Serve(int fd);
    void ServeTcp(int listenFd);
    bool StopRequested(int fd, int timeoutMs);

    std::shared_ptr<SimDevice> m_device;
    std::vector<std::thread> m_threads;
    std::vector<std::unique_ptr<tq::DiscoveryResponder>> m_responders;
    std::vector<int> m_fds;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::mutex m_outputLock;
    std::vector<TimedOutput*> m_outputs;  // of the live serve loops, for Inject
    std::mutex m_observerLock;
    std::function<void(const SimCommand&)> m_observer;
};

} // namespace vqsim
