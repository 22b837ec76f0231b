#include "vqlink/DeviceCommand.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "vqlink/Link.h"

namespace vq {
namespace {

std::atomic<bool> g_echoMode{false};
std::atomic<uint8_t> g_deviceType{255};

bool HasLongDeadline(uint8_t command) {
    switch (command) {
    case 'C': case 'D': case 'E': case 'K': case 'R': case 'W':
    case 'j': case 'k': case 'n': case 'w':
        return true;
    default:
        return false;
    }
}

using Ms = std::chrono::milliseconds;

// 19200 baud, 10 bits a byte.
constexpr size_t kWireBytesPerSecond = 1920;

void PauseMs(int ms) { std::this_thread::sleep_for(Ms(ms)); }

std::atomic<unsigned> g_abortGeneration{0};
std::atomic<bool> g_hold{false};
std::atomic<bool> g_stopAtSilence{false};
std::atomic<bool> g_stoppedAtSilence{false};
// Only one transaction talks to the link at a time, whichever thread runs it.
std::mutex g_transactionLock;

// How often a waiting transaction looks whether it was aborted.
constexpr Ms kAbortSlice{20};

// Whether the transaction that took this check at its start was aborted since.
class AbortCheck {
public:
    AbortCheck() : m_generation(g_abortGeneration.load()) {}
    bool operator()() const { return g_hold.load() || g_abortGeneration.load() != m_generation; }

private:
    unsigned m_generation;
};

// False when aborted before the time was up.
bool PauseUnlessAborted(int ms, const AbortCheck& aborted) {
    const auto end = LinkClock::now() + Ms(ms);
    for (;;) {
        if (aborted()) return false;
        const auto now = LinkClock::now();
        if (now >= end) return true;
        std::this_thread::sleep_until(std::min(end, now + kAbortSlice));
    }
}

} // namespace

int ReplyDeadlineMs(uint8_t command, size_t length) {
    int ms = int((length * 100) / 192) + 500;
    if (HasLongDeadline(command)) ms += 5000;
    return ms;
}

namespace {

int ReadReply(uint8_t command, uint8_t* buffer, size_t length, const AbortCheck& aborted) {
    if (length == 0 || !buffer) return 0;
    LinkTransport* link = CurrentLink();
    if (!link) return 0;
    const auto deadline = LinkClock::now() + std::chrono::milliseconds(ReplyDeadlineMs(command, length));
    size_t got = 0;
    while (got < length) {
        const auto now = LinkClock::now();
        if (now >= deadline || aborted()) return 0;
        // The wait is cut into slices so that an abort ends it soon.
        int n = link->Read(buffer + got, length - got, std::min(deadline, now + kAbortSlice));
        if (n < 0) return 0;
        got += size_t(n);
        if (n > 0 && got < length) {
            // The rest comes at wire speed: let a few bytes gather instead of
            // waking for every one of them.
            const auto gather = std::min<LinkClock::duration>(
                std::chrono::microseconds((length - got) * 1000000 / kWireBytesPerSecond), Ms(5));
            std::this_thread::sleep_until(std::min(LinkClock::now() + gather, deadline));
        }
    }
    return int(length);
}

int Exchange(uint8_t command, const uint8_t* data, size_t dataLength, uint8_t* reply, size_t replyLength,
             const AbortCheck& aborted) {
    LinkTransport* link = CurrentLink();
    if (!link || aborted()) return 0;

    link->Purge();

    size_t written = 0;
    if (!LinkWrite(&command, 1, &written) || written != 1) return 0;

    // From here the command goes out whole, aborted or not: a device that got
    // only part of it would read whatever comes next as its data.
    if (g_deviceType.load() == kPacedDeviceType) {
        // The OBD-II interface takes its data one byte at a time.
        const int pause = (command == 'W' || command == 'R') ? 1 : 10;
        PauseMs(pause);
        for (size_t i = 0; i < dataLength; ++i) {
            if (!LinkWrite(data + i, 1, &written)) return 0;
            PauseMs(pause);
        }
    } else if (dataLength > 0) {
        if (!LinkWrite(data, dataLength, &written)) return 0;
    }

    if (link->Kind() == LinkKind::Serial) {
        // The bytes' wire time plus the usual margin; a queue that does not
        // empty by then means the port is stuck.
        const auto drainDeadline =
            LinkClock::now() + std::chrono::milliseconds(ReplyDeadlineMs(0, dataLength + 1));
        if (!link->DrainOutput(drainDeadline)) return 0;
    }

    if (g_echoMode.load()) {
        // The echo of the command and its data; a missing echo only costs its
        // deadline.
        uint8_t echo[kMaxCommandData + 1];
        ReadReply(command, echo, dataLength + 1, aborted);
        if (dataLength > 0 && !PauseUnlessAborted(100, aborted)) return 0;
    }

    if (replyLength == 0) return 0;
    return ReadReply(command, reply, replyLength, aborted);
}

// One exchange under the link's lock. A write stopped at a silent device
// stops every command after it, also one queued behind it before the stop
// came: it is looked at just before the command goes out.
int Transaction(uint8_t command, const uint8_t* data, size_t dataLength, uint8_t* reply, size_t replyLength,
                const AbortCheck& aborted) {
    std::lock_guard<std::mutex> serial(g_transactionLock);
    if (g_stoppedAtSilence.load()) return 0;
    const int result = Exchange(command, data, dataLength, reply, replyLength, aborted);
    if (replyLength > 0 && result == 0 && g_stopAtSilence.load()) g_stoppedAtSilence = true;
    return result;
}

// Runs the responsive thread's transactions, one after another.
class CommandWorker {
public:
    struct Job {
        std::function<int()> run;
        std::function<void()> wake;
        std::atomic<bool> done{false};
        int result = 0;
    };

    ~CommandWorker() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_ready.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    void Submit(Job* job) {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_pending;
        m_queue.push_back(job);
        if (!m_thread.joinable()) m_thread = std::thread([this] { Loop(); });
        m_ready.notify_one();
    }

    bool Pending() const { return m_pending.load() > 0; }
    unsigned Ended() const { return m_ended.load(); }

private:
    void Loop() {
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_ready.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty()) return;
                job = m_queue.front();
                m_queue.pop_front();
            }
            job->result = job->run();
            // The caller may return, and its job go, the moment it is done.
            std::function<void()> wake = std::move(job->wake);
            ++m_ended;
            --m_pending;
            job->done.store(true);
            if (wake) wake();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<Job*> m_queue;
    std::thread m_thread;
    bool m_stop = false;
    std::atomic<int> m_pending{0};
    std::atomic<unsigned> m_ended{0};
};

CommandWorker& Worker() {
    static CommandWorker worker;
    return worker;
}

std::mutex g_waiterLock;
std::thread::id g_responsiveThread;
CommandWaiter g_waiter;

CommandWaiter WaiterOfThisThread() {
    std::lock_guard<std::mutex> lock(g_waiterLock);
    if (g_responsiveThread != std::this_thread::get_id()) return {};
    return g_waiter;
}

} // namespace

int LinkReadReply(uint8_t command, uint8_t* buffer, size_t length) {
    return ReadReply(command, buffer, length, AbortCheck{});
}

int DeviceCommand(uint8_t command, const uint8_t* data, size_t dataLength,
                  uint8_t* reply, size_t replyLength) {
    if ((replyLength > 0 && !reply) || (dataLength > 0 && !data)) return 0;
    if (dataLength > kMaxCommandData) return 0;
    if (g_stoppedAtSilence.load()) return 0;
    const AbortCheck aborted;  // aborts from now on concern this transaction
    int result = 0;
    const CommandWaiter waiter = WaiterOfThisThread();
    if (!waiter.wait) {
        result = Transaction(command, data, dataLength, reply, replyLength, aborted);
    } else {
        CommandWorker::Job job;
        job.run = [=] { return Transaction(command, data, dataLength, reply, replyLength, aborted); };
        job.wake = waiter.wake;
        Worker().Submit(&job);
        waiter.wait([&job] { return job.done.load(); });
        result = job.result;
    }
    return result;
}

void AbortDeviceCommands() { ++g_abortGeneration; }
void HoldDeviceCommands(bool hold) { g_hold = hold; }

void StopAtFirstSilence(bool on) {
    g_stopAtSilence = on;
    if (!on) g_stoppedAtSilence = false;
}

bool StoppedAtSilence() { return g_stoppedAtSilence.load(); }

void SetResponsiveThread(CommandWaiter waiter) {
    std::lock_guard<std::mutex> lock(g_waiterLock);
    g_responsiveThread = waiter.wait ? std::this_thread::get_id() : std::thread::id();
    g_waiter = std::move(waiter);
}

bool WaitAsForACommand(const std::function<bool()>& done) {
    const CommandWaiter waiter = WaiterOfThisThread();
    if (!waiter.wait) return false;
    waiter.wait(done);
    return true;
}

bool DeviceCommandPending() { return Worker().Pending(); }
unsigned DeviceCommandsEnded() { return Worker().Ended(); }

uint16_t SwapBytes16(uint16_t value) { return uint16_t((value >> 8) | (value << 8)); }

int SendLedColor(uint8_t ledIndex, uint16_t colour) {
    const uint8_t data[3] = {ledIndex, uint8_t(colour & 0xFF), uint8_t(colour >> 8)};
    uint8_t reply = 0;
    return DeviceCommand('i', data, sizeof data, &reply, 1);
}

void SetEchoMode(bool on) { g_echoMode = on; }
bool EchoMode() { return g_echoMode.load(); }
void SetCommandDeviceType(uint8_t typeIndex) { g_deviceType = typeIndex; }
uint8_t CommandDeviceType() { return g_deviceType.load(); }

} // namespace vq
