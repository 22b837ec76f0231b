/*
 * Runs the simulator as a child process whose standard input and output are two pipes. It then
 * reads the child's announcement lines until READY, keeping the pseudo-terminal path and ports
 * they give. Command writes one line and returns the next line the child prints. Stop asks the
 * child to quit, waits about a second, then kills it. ReadLine keeps any bytes past a newline in
 * m_buffer, so lines that arrive split or several at once are all returned in turn.
 */
#include "SimProcess.h"

#include "platform/ByteChannel.h"
#include "testsupport/ParentBound.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace znxsim {

SimProcess::~SimProcess() { Stop(); }

bool SimProcess::Start(const std::string& program, const std::vector<std::string>& args, int timeoutMs)
{
    // Ends any child from an earlier Start first, so its process and pipe ends are not left
    // behind.
    Stop();
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    // The simulator goes with the test should the test die without Stop().
    m_pid = tqtest::ForkEndingWithParent();
    // In the child the pipe ends become stdin and stdout; the originals carry O_CLOEXEC and close
    // at exec, and 127 is the exit status when execv fails.
    if (m_pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The parent's ends are stored before the fork result is checked, so the Stop below closes
    // them when the fork failed.
    m_in = toChild[1];
    m_out = fromChild[0];
    if (m_pid < 0) {
        Stop();
        return false;
    }
    for (;;) {
        std::string line = ReadLine(timeoutMs);
        // An empty result means time-out, end of output or a blank line, so a child that dies
        // before READY makes Start fail.
        if (line.empty()) return false;
        if (line == "READY") return true;
        if (line.rfind("PTY ", 0) == 0) m_pty = line.substr(4);
        if (line.rfind("TCP ", 0) == 0) m_tcp = std::atoi(line.c_str() + 4);
        if (line.rfind("UDP ", 0) == 0) m_udp = std::atoi(line.c_str() + 4);
    }
}

std::string SimProcess::ReadLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        const int left = tq::RemainingMs(deadline);
        if (left == 0 || m_out < 0) return {};
        pollfd pfd{m_out, POLLIN, 0};
        // A time-out or error from poll loops back, and the deadline check above then ends the
        // wait.
        if (::poll(&pfd, 1, left) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n <= 0) return {};
        m_buffer.append(buf, size_t(n));
    }
}

std::string SimProcess::Command(const std::string& line, int timeoutMs)
{
    if (m_in < 0) return {};
    std::string l = line + "\n";
    if (::write(m_in, l.data(), l.size()) != ssize_t(l.size())) return {};
    return ReadLine(timeoutMs);
}

void SimProcess::Stop()
{
    if (m_pid > 0) {
        if (m_in >= 0) (void)!::write(m_in, "quit\n", 5);
        int status = 0;
        // One hundred checks 10 ms apart give the child about one second to exit after "quit";
        // after SIGKILL the blocking waitpid reaps it.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            ::usleep(10000);
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    m_pid = -1;
    if (m_in >= 0) ::close(m_in);
    if (m_out >= 0) ::close(m_out);
    m_in = m_out = -1;
    m_buffer.clear();
}

} // namespace znxsim
