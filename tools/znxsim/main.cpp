// znxsim: a device chain for tests and development. Streams the chain's
// frames every 81.92 ms on a pseudo-terminal or a TCP port (with a UDP
// discovery responder), answers the chain query and the meter commands,
// and can write ".q32" logger files of the same stream.
//
// "--mode 1:0:16" has the first device's first input report mode 1 (the
// mixture input as air/fuel ratio). "--serial 2:77" has the second device
// report serial number 77 (by default device n has 1001 * n), so two
// devices of a type can change places.
//
// Commands on standard input, one a line: "stop", "resume", "garbage N",
// "slow MS", "hangup", "reopen", "meter" (the meter commands received since
// the last ask, as letters), "quit". Each is acknowledged on standard
// output. "hangup" closes the pseudo-terminal as an unplugged adapter would;
// "reopen" makes a new one and points the --link symlink at it, as an
// adapter plugged back in appears again under its stable name.

#include "SimChain.h"

#include "platform/NetDiscovery.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: znxsim [--pty [--link PATH] | --tcp PORT [--discovery PORT]] [--chain TYPE:READINGS,...] [--bits N]\n"
                 "              [--mode DEVICE:INPUT:MODERANGE ...] [--serial DEVICE:SERIAL ...]\n"
                 "              [--direct] [--stopped] [--slow MS] [--log-samples N] [--log-sessions K]\n"
                 "              [--pages-answered N] [--status-address A]\n"
                 "       znxsim --write-q32 FILE [--frames N] [--sessions K] [--chain ...] [--codes C,C,...]\n");
}

// Takes only a whole decimal number: overflow (errno set), trailing text such as "12x" and values
// outside lo..hi fail, and *out is left unchanged on failure.
bool ParseInt(const char* s, long lo, long hi, long* out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno || !end || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Every command-line setting. main keeps it alive for the whole run, because Simulator holds it by
// reference.
struct Options {
    bool tcp = false;
    long tcpPort = 0;
    std::string linkPath;
    bool discovery = false;
    long discoveryPort = 0;
    bool stopped = false;
    long slowMs = 0;
    long logSamples = 600;
    long logSessions = 1;
    long statusAddress = 0x400; // the address the status reports
    long pagesAnswered = -1; // log pages the meter answers before it falls silent (-1: all)
    std::string q32Path;
    long frames = 100;
    long sessions = 1;
    std::vector<uint16_t> codes;
    // How many of the last device's readings become on/off inputs; 0 leaves them all as readings.
    long bits = 0;
    std::vector<std::array<long, 3>> modes; // device (from 1), input (from 0), mode/range byte
    std::vector<std::pair<long, unsigned long>> serials; // device (from 1), serial number
    // Parse, SetDirect, SetInputMode, SetSerial and SetOnOffInputs change this chain while the
    // arguments are read.
    znxsim::SimChain chain;
};

bool ParseArgs(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the following argument as the option's value; false when the option is the last
        // argument.
        auto next = [&](const char** v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "--pty") {
            o->tcp = false;
        } else if (a == "--link") {
            if (!next(&v) || !*v) return false;
            o->linkPath = v;
        } else if (a == "--tcp") {
            if (!next(&v) || !ParseInt(v, 0, 65535, &o->tcpPort)) return false;
            o->tcp = true;
        } else if (a == "--discovery") {
            if (!next(&v) || !ParseInt(v, 0, 65535, &o->discoveryPort)) return false;
            o->discovery = true;
        } else if (a == "--chain") {
            if (!next(&v) || !o->chain.Parse(v)) return false;
        } else if (a == "--bits") {
            if (!next(&v) || !ParseInt(v, 0, znx::kChainInputsPerEntry, &o->bits)) return false;
        } else if (a == "--mode") {
            std::array<long, 3> m{};
            // Only the mode byte is range-checked here; SetInputMode checks the device and input
            // numbers once the chain is final.
            if (!next(&v) || std::sscanf(v, "%ld:%ld:%ld", &m[0], &m[1], &m[2]) != 3 || m[2] < 0 || m[2] > 255)
                return false;
            o->modes.push_back(m);
        } else if (a == "--serial") {
            long d = 0;
            unsigned long serial = 0;
            char tail = 0;
            // The trailing %c makes sscanf return 3 when anything follows the number, so "2:77x"
            // fails. The explicit upper bound is needed where unsigned long is 64 bits.
            if (!next(&v) || std::sscanf(v, "%ld:%lu%c", &d, &serial, &tail) != 2 || serial > 0xFFFFFFFFul)
                return false;
            o->serials.emplace_back(d, serial);
        } else if (a == "--direct") {
            o->chain.SetDirect(true);
        } else if (a == "--stopped") {
            o->stopped = true;
        } else if (a == "--slow") {
            if (!next(&v) || !ParseInt(v, 0, 60000, &o->slowMs)) return false;
        } else if (a == "--log-samples") {
            if (!next(&v) || !ParseInt(v, 0, 1 << 20, &o->logSamples)) return false;
        } else if (a == "--log-sessions") {
            if (!next(&v) || !ParseInt(v, 1, 100, &o->logSessions)) return false;
        } else if (a == "--status-address") {
            if (!next(&v) || !ParseInt(v, 0, 65535, &o->statusAddress)) return false;
        } else if (a == "--pages-answered") {
            if (!next(&v) || !ParseInt(v, 0, 65535, &o->pagesAnswered)) return false;
        } else if (a == "--write-q32") {
            if (!next(&v)) return false;
            o->q32Path = v;
        } else if (a == "--frames") {
            if (!next(&v) || !ParseInt(v, 0, 10000000, &o->frames)) return false;
        } else if (a == "--sessions") {
            if (!next(&v) || !ParseInt(v, 0, 1000, &o->sessions)) return false;
        } else if (a == "--codes") {
            if (!next(&v)) return false;
            std::string s = v;
            size_t pos = 0;
            // Splits on commas, each item a number 0..65535: "5,900" gives codes {5, 900}.
            while (pos <= s.size()) {
                size_t comma = s.find(',', pos);
                std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                long c = 0;
                if (!ParseInt(item.c_str(), 0, 65535, &c)) return false;
                o->codes.push_back(uint16_t(c));
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        } else {
            return false;
        }
    }
    // After --chain, whichever came first: the on/off inputs and modes belong to the chain given.
    for (const auto& m : o->modes)
        if (!o->chain.SetInputMode(int(m[0]), int(m[1]), uint8_t(m[2]))) return false;
    for (const auto& [d, serial] : o->serials)
        if (!o->chain.SetSerial(int(d), uint32_t(serial))) return false;
    // With bits 0 nothing is changed; otherwise SetOnOffInputs decides whether the last device can
    // take that many.
    return o->bits == 0 || o->chain.SetOnOffInputs(int(o->bits));
}

int WriteQ32(const Options& o)
{
    std::vector<znx::Q32SessionData> sessions;
    // Sequence numbers run on across sessions, so with 100 frames per session the second session
    // starts at frame 100, as one continuous stream would.
    uint32_t seq = 0;
    for (long s = 0; s < o.sessions; ++s) {
        znx::Q32SessionData data;
        // Only the fourth and fifth date fields vary by session: s = 13 gives 9 + 1 = 10 and 13.
        data.date = {3, 14, 26, uint8_t(9 + s % 12), uint8_t(s % 60), 0};
        for (long f = 0; f < o.frames; ++f) {
            auto bytes = o.chain.FrameBytes(seq++);
            data.bytes.insert(data.bytes.end(), bytes.begin(), bytes.end());
        }
        sessions.push_back(std::move(data));
    }
    auto file = znx::BuildQ32(o.chain.Description(o.codes), sessions);
    FILE* f = std::fopen(o.q32Path.c_str(), "wb");
    if (!f) {
        std::perror(o.q32Path.c_str());
        return 1;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose is evaluated first, so the file is closed even when fwrite fell short; either failure
    // gives exit status 1.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}

// ------------------------------------------------------------- the chain

class Simulator {
public:
    // The 65536-byte EEPROM filled with 0xA5 covers every block 'R' and 'W' can address: the
    // highest block, 0xFF80, ends exactly at 0xFF80 + 128 = 65536.
    explicit Simulator(const Options& o) : m_opt(o), m_memory(int(o.logSamples), int(o.logSessions)), m_eeprom(65536, 0xA5)
    {
        m_streaming = !o.stopped;
        m_slowMs = o.slowMs;
    }

    bool OpenPty()
    {
        if (!MakePty()) return false;
        // These lines reach SimProcess::Start, which keeps the PTY path; READY follows from Run.
        std::printf("PTY %s\n", m_ptyName.c_str());
        if (!m_opt.linkPath.empty()) std::printf("LINK %s\n", m_opt.linkPath.c_str());
        return true;
    }

    bool MakePty()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the simulator's controlling terminal.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return false;
        const char* name = ::ptsname(m_master);
        if (!name) return false;
        m_ptyName = name;
        // Keep a raw slave open: no echo of what the host sends, and the
        // line stays up between the host's opens.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0) return false;
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // m_link is the one descriptor that frames and replies go to and commands come from: the
        // master here, the accepted socket in TCP mode.
        m_link = m_master;
        return m_opt.linkPath.empty() || PointLink();
    }

    // Points the link at the current pseudo-terminal in one step (a new
    // symlink renamed over the old), so a host never sees it missing.
    bool PointLink()
    {
        // Any leftover temporary name is removed first, because symlink fails when its target name
        // exists.
        const std::string tmp = m_opt.linkPath + ".new";
        ::unlink(tmp.c_str());
        return ::symlink(m_ptyName.c_str(), tmp.c_str()) == 0 && ::rename(tmp.c_str(), m_opt.linkPath.c_str()) == 0;
    }

    // The far side goes away: the host's reads fail with EIO or end of file,
    // and the link disappears as an unplugged adapter's name does.
    void HangUp()
    {
        if (!m_opt.linkPath.empty()) ::unlink(m_opt.linkPath.c_str());
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
        m_slave = m_master = m_link = -1;
        // A new line starts in streaming mode, and replies queued for the old one are dropped
        // instead of reaching the next host.
        m_commandMode = false;
        m_pendingCmd.clear();
        m_replies.clear();
    }

    bool OpenTcp()
    {
        // Port 0 lets the system choose; getsockname reads back the real port, so the printed
        // number is the one to connect to.
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(m_opt.tcpPort));
        socklen_t len = sizeof sa;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            return false;
        uint16_t port = ntohs(sa.sin_port);
        std::printf("TCP %u\n", port);
        if (m_opt.discovery) {
            // The discovery responder is given the TCP port so it can point hosts at the stream.
            if (!m_responder.Start("", uint16_t(m_opt.discoveryPort), port)) return false;
            std::printf("UDP %u\n", m_responder.port());
        }
        return true;
    }

    // A single-threaded loop. It waits in poll until the next frame or the earliest queued reply
    // is due, then handles stdin commands, host bytes and new connections. After that it sends
    // every due reply and at most one frame each pass.
    int Run()
    {
        std::printf("READY\n");
        std::fflush(stdout);
        // The frame period, 81920 microseconds (81.92 ms).
        const auto period = std::chrono::microseconds(81920);
        auto next = Clock::now() + period;
        bool stdinOpen = true;
        std::string line;
        for (;;) {
            auto now = Clock::now();
            auto due = next;
            if (!m_replies.empty() && m_replies.front().due < due) due = m_replies.front().due;
            // Truncation to whole milliseconds can wake the loop just before `due`; nothing is due
            // then, and the next poll gets a timeout of 0.
            int timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
            if (timeout < 0) timeout = 0;
            pollfd fds[3];
            int nfds = 0;
            int stdinIdx = -1, linkIdx = -1, listenIdx = -1;
            if (stdinOpen) { stdinIdx = nfds; fds[nfds++] = {0, POLLIN, 0}; }
            if (m_link >= 0) { linkIdx = nfds; fds[nfds++] = {m_link, POLLIN, 0}; }
            if (m_listen >= 0) { listenIdx = nfds; fds[nfds++] = {m_listen, POLLIN, 0}; }
            int r = ::poll(fds, nfds_t(nfds), timeout);
            if (r < 0 && errno != EINTR) return 1;
            if (r > 0) {
                if (stdinIdx >= 0 && fds[stdinIdx].revents) {
                    char buf[256];
                    ssize_t n = ::read(0, buf, sizeof buf);
                    if (n <= 0) {
                        stdinOpen = false; // keep running until killed
                    } else {
                        line.append(buf, size_t(n));
                        size_t nl;
                        while ((nl = line.find('\n')) != std::string::npos) {
                            // Command is false only for "quit", which ends Run with status 0.
                            if (!Command(line.substr(0, nl))) return 0;
                            line.erase(0, nl + 1);
                        }
                    }
                }
                if (linkIdx >= 0 && (fds[linkIdx].revents & (POLLIN | POLLHUP | POLLERR))) ReadLink();
                if (listenIdx >= 0 && (fds[listenIdx].revents & POLLIN)) Accept();
            }
            now = Clock::now();
            // Only the front is checked, so replies leave in the order queued, even when a later
            // one queued after "slow" shortened the delay is already due.
            while (!m_replies.empty() && m_replies.front().due <= now) {
                Send(m_replies.front().bytes);
                m_replies.pop_front();
            }
            if (now >= next) {
                // While stopped or in command mode the schedule keeps advancing but m_seq does
                // not, so streaming resumes with the first number not yet sent.
                if (m_streaming && !m_commandMode) Send(m_opt.chain.FrameBytes(m_seq++));
                next += period;
                // More than a second behind (about 12 periods) restarts the schedule from now
                // instead of sending every missed frame at once.
                if (now - next > std::chrono::seconds(1)) next = now + period; // suspended: do not burst
            }
        }
    }

private:
    struct PendingReply {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };

    // Each command prints one line, the line SimProcess::Command returns. "garbage" with a bad
    // count prints nothing, so that caller waits for its time-out. "hangup" and "reopen" in TCP
    // mode fall through to "unknown".
    bool Command(const std::string& cmd)
    {
        if (cmd == "quit") return false;
        if (cmd == "stop") {
            m_streaming = false;
            std::printf("stopped %u\n", m_seq);
        } else if (cmd == "resume") {
            m_streaming = true;
            std::printf("resumed %u\n", m_seq);
        } else if (cmd.rfind("garbage ", 0) == 0) {
            long n = 0;
            if (ParseInt(cmd.c_str() + 8, 0, 100000, &n)) {
                std::vector<uint8_t> junk(static_cast<size_t>(n));
                // m_rng has a fixed seed, so the same garbage bytes come in the same order on
                // every run.
                for (auto& b : junk) b = uint8_t(m_rng());
                Send(junk);
                std::printf("garbage %ld\n", n);
            }
        } else if (cmd == "hangup" && !m_opt.tcp) {
            HangUp();
            std::printf("hangup\n");
        } else if (cmd == "reopen" && !m_opt.tcp) {
            HangUp();
            // MakePty also moves the --link symlink to the new pseudo-terminal when a link was
            // given.
            if (MakePty()) std::printf("reopened %s\n", m_ptyName.c_str());
            else std::printf("reopen failed\n");
        } else if (cmd == "meter") {
            std::printf("meter %s\n", m_meterLog.c_str());
            m_meterLog.clear();
        } else if (cmd.rfind("slow ", 0) == 0) {
            long ms = 0;
            if (ParseInt(cmd.c_str() + 5, 0, 60000, &ms)) m_slowMs = ms;
            std::printf("slow %ld\n", m_slowMs);
        } else {
            std::printf("unknown %s\n", cmd.c_str());
        }
        std::fflush(stdout);
        return true;
    }

    void Accept()
    {
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (m_link >= 0) ::close(m_link); // the newest host wins
        m_link = fd;
        // A new host starts with the stream running and no half-received command from the previous
        // one.
        m_commandMode = false;
        m_pendingCmd.clear();
    }

    void Send(const std::vector<uint8_t>& bytes)
    {
        if (m_link < 0 || bytes.empty()) return;
        // On the pseudo-terminal master send fails with ENOTSOCK and plain write is used. Short
        // writes are not retried, so the rest of the bytes is lost.
        ssize_t w = ::send(m_link, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && errno == ENOTSOCK) w = ::write(m_link, bytes.data(), bytes.size());
        // A full line drops bytes, as a serial line nobody reads would.
        if (w < 0 && m_listen >= 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            ::close(m_link);
            m_link = -1;
        }
    }

    void Reply(std::vector<uint8_t> bytes)
    {
        // The delay is taken from m_slowMs when the reply is queued, so a later "slow" leaves
        // queued replies unchanged.
        auto due = Clock::now() + std::chrono::milliseconds(m_slowMs);
        m_replies.push_back({due, std::move(bytes)});
    }

    void ReadLink()
    {
        uint8_t buf[512];
        ssize_t n = ::read(m_link, buf, sizeof buf);
        if (n <= 0) {
            // In TCP mode a read of 0 is the host closing the connection, and any error other than
            // EAGAIN or EINTR also closes it; on the pseudo-terminal failed reads are ignored.
            if (m_listen >= 0 && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
                ::close(m_link);
                m_link = -1;
            }
            return;
        }
        for (ssize_t i = 0; i < n; ++i) Byte(buf[i]);
    }

    // Bytes following each command letter: a two-byte big-endian page or address for 'd' and 'R',
    // and for 'W' that address plus 128 data bytes (2 + 128 = 130). Every other letter stands
    // alone.
    static size_t DataBytes(uint8_t cmd)
    {
        switch (cmd) {
        case 'd': case 'R': return 2;
        case 'W': return 130;
        default: return 0;
        }
    }

    void Byte(uint8_t b)
    {
        m_pendingCmd.push_back(b);
        // A command is complete once its letter and all its data bytes have arrived: a 'W' waits
        // for 131 bytes, which may span several reads. Any first byte is taken as a letter, even
        // while streaming.
        if (m_pendingCmd.size() < 1 + DataBytes(m_pendingCmd[0])) return;
        std::vector<uint8_t> cmd;
        cmd.swap(m_pendingCmd);
        Execute(cmd);
    }

    void Execute(const std::vector<uint8_t>& cmd)
    {
        // 'C' and 'S' are answered in either mode; all other commands only after 'S' has put the
        // meter in command mode.
        switch (cmd[0]) {
        case 'C':
            // A direct meter has no chain, so the chain query goes unanswered.
            if (!m_opt.chain.direct()) Reply(m_opt.chain.ChainMessage());
            return;
        case 'S': {
            m_commandMode = true; // the stream pauses while the meter takes commands
            m_meterLog.push_back('S');
            // The 15-byte status: the fill level big-endian in bytes 0-1 (600 samples in one
            // session gives 0x02 0x58, capped at 0xFFFF), "VQTR" in bytes 2-5 and the status
            // address big-endian in bytes 8-9. All other bytes are zero.
            std::vector<uint8_t> s(15, 0);
            uint16_t fill = uint16_t(std::min(m_memory.samples(), 0xFFFF));
            s[0] = uint8_t(fill >> 8);
            s[1] = uint8_t(fill);
            std::memcpy(&s[2], "VQTR", 4);
            s[8] = uint8_t(m_opt.statusAddress >> 8);
            s[9] = uint8_t(m_opt.statusAddress);
            Reply(s);
            return;
        }
        default:
            break;
        }
        if (!m_commandMode) return; // stray bytes while streaming
        m_meterLog.push_back(char(cmd[0]));
        switch (cmd[0]) {
        case 'd': {
            const int page = (cmd[1] << 8) | cmd[2];
            // With --pages-answered 3, pages 0, 1 and 2 are answered and later pages get no reply
            // at all, so the host's wait times out.
            if (m_opt.pagesAnswered < 0 || page < m_opt.pagesAnswered) Reply(m_memory.Page(page));
            break;
        }
        case 'P':
            Reply({'\r'});
            break;
        case 'R': {
            // The address is rounded down to its 128-byte block: 0x0123 & 0xFF80 = 0x0100.
            size_t at = size_t((cmd[1] << 8) | cmd[2]) & 0xFF80;
            Reply(std::vector<uint8_t>(m_eeprom.begin() + long(at), m_eeprom.begin() + long(at) + 128));
            break;
        }
        case 'W': {
            size_t at = size_t((cmd[1] << 8) | cmd[2]) & 0xFF80;
            // Copies the 128 data bytes that follow the letter and the two address bytes into that
            // block.
            std::copy(cmd.begin() + 3, cmd.end(), m_eeprom.begin() + long(at));
            Reply({'\r'});
            break;
        }
        case 'D':
            // Later status replies report a fill level of 0.
            m_memory.Clear();
            Reply({'\r'});
            break;
        case 'X':
            // Streaming resumes at the next period unless "stop" is in force.
            m_commandMode = false;
            Reply({'\r'});
            break;
        default:
            break;
        }
    }

    // A reference, so main's Options must outlive the simulator; the chain used for frames is the
    // one ParseArgs set up.
    const Options& m_opt;
    znxsim::MeterMemory m_memory;
    std::vector<uint8_t> m_eeprom;
    int m_master = -1, m_slave = -1, m_listen = -1, m_link = -1;
    std::string m_ptyName;
    tq::DiscoveryResponder m_responder;
    bool m_streaming = true;
    bool m_commandMode = false;
    long m_slowMs = 0;
    uint32_t m_seq = 0;
    std::vector<uint8_t> m_pendingCmd;
    std::string m_meterLog; // letters of the meter commands taken
    std::deque<PendingReply> m_replies;
    std::mt19937 m_rng{12345};
};

} // namespace

int main(int argc, char** argv)
{
    // Ignoring SIGPIPE makes writes to a closed pipe or socket fail with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    Options o;
    if (!ParseArgs(argc, argv, &o)) {
        Usage();
        return 2;
    }
    // With --write-q32 only the file is written; no pseudo-terminal or socket is opened.
    if (!o.q32Path.empty()) return WriteQ32(o);
    Simulator sim(o);
    if (!(o.tcp ? sim.OpenTcp() : sim.OpenPty())) {
        std::perror("znxsim");
        return 1;
    }
    int rc = sim.Run();
    // Run returns only on "quit" or a poll failure; the link is removed then, as HangUp removes
    // it.
    if (!o.linkPath.empty()) ::unlink(o.linkPath.c_str());
    return rc;
}
