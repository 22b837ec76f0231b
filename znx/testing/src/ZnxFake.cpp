// The in-process test chain, built only into the test build of the library.

#include "znx/znx_fake.h"

#include "ChannelOverride.h"

#include "platform/UsbPipe.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// g_fakeMutex guards g_fakeId, g_fakeInstalled and g_fake, and every function here takes it before
// touching them.
std::mutex g_fakeMutex;
int g_fakeId = 0;
bool g_fakeInstalled = false;
// Shared, so the channel a link owns and the test's push and take calls reach one pipe.
std::shared_ptr<tq::MockUsbPipe> g_fake;

// Lets the link own a channel while the test keeps talking to the same fake.
class FakeChannel : public tq::ByteChannel {
public:
    explicit FakeChannel(std::shared_ptr<tq::MockUsbPipe> pipe) : m_pipe(std::move(pipe)) {}
    bool IsOpen() const override { return m_pipe->IsOpen(); }
    // Dropping the channel leaves the shared pipe open; only ZnxFakeSetBroken and ZnxFakeRemove
    // close it.
    void Close() override {}
    int Write(const void* d, size_t n, int t) override { return m_pipe->Write(d, n, t); }
    int Read(void* d, size_t n, int t) override { return m_pipe->Read(d, n, t); }
    void Purge() override { m_pipe->Purge(); }

private:
    std::shared_ptr<tq::MockUsbPipe> m_pipe;
};

} // namespace

namespace znx {

std::unique_ptr<tq::ByteChannel> OpenChannelOverride(int id)
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    // Returning nullptr lets OpenChannel go on to its USB, network or serial path for this id.
    if (!g_fakeInstalled || id != g_fakeId) return nullptr;
    if (!g_fake->IsOpen() && !g_fake->Open()) return nullptr;
    return std::make_unique<FakeChannel>(g_fake);
}

} // namespace znx

extern "C" {

int ZnxFakeInstall(int id)
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    // Each install starts a new empty pipe, so bytes pushed to or written into the previous one
    // are gone.
    g_fake = std::make_shared<tq::MockUsbPipe>();
    g_fakeId = id;
    g_fakeInstalled = true;
    return 0;
}

void ZnxFakeRemove(void)
{
    // The link is dropped first, taking the library's locks without g_fakeMutex held, before the
    // pipe is closed.
    ZnxClose();
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    if (g_fake) g_fake->Close();
    g_fake.reset();
    g_fakeInstalled = false;
}

int ZnxFakePush(const void* bytes, int n)
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    if (!g_fake || n < 0 || (n > 0 && !bytes)) return 1;
    const auto* p = static_cast<const uint8_t*>(bytes);
    g_fake->PushIncoming(std::vector<uint8_t>(p, p + n));
    return 0;
}

int ZnxFakeTakeWritten(void* buf, int cap)
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    if (!g_fake || !buf || cap <= 0) return 0;
    std::vector<uint8_t> w = g_fake->TakeWritten();
    // Copies at most cap bytes: with 10 written and cap 4, it returns 4.
    size_t n = std::min(w.size(), size_t(cap));
    if (n) std::memcpy(buf, w.data(), n);
    return int(n);
}

void ZnxFakeSetBroken(int broken)
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    if (!g_fake) return;
    // A closed pipe makes the link's reads and writes fail until 0 reopens it.
    if (broken) g_fake->Close();
    else g_fake->Open();
}

} // extern "C"
