#include "ChainLink.h"
#include "ChainImage.h"

#include "znx/ChainStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace znx {

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

ChainLink::ChainLink(std::unique_ptr<tq::ByteChannel> channel) : m_channel(std::move(channel))
{
    m_decoder.Clear();
    m_decoder.ResetFrame();
}

ChainLink::Unit ChainLink::Feed(uint8_t b)
{
    if (!m_decoder.FeedByte(b)) return Unit::None;
    if (m_decoder.lastWasData()) {
        m_direct = m_decoder.lastWasMixtureOnly();
        return Unit::Frame;
    }
    if (m_decoder.packetFlags() == kChainMessageFlags) {
        tq::ByteReader r(m_decoder.rawData(), m_decoder.rawSize());
        ChainDescription d;
        if (ParseChainDescription(r, &d) == ChainParse::Ok) {
            const std::vector<ChainDevice> devices = ChainDevices(d);
            m_chain = DescribeChain(devices, &m_sources);
            m_readingSlots = ReadingSlots(devices);
            bool ordered = true;
            for (size_t i = 0; i < m_readingSlots.size(); ++i) ordered = ordered && m_readingSlots[i] == int(i);
            if (ordered) m_readingSlots.clear();
            m_chainKnown = true;
            m_direct = false;
            return Unit::Chain;
        }
    }
    return Unit::None;
}

SampleFrame ChainLink::MapFrame(const SampleFrame& in) const
{
    // A single meter speaks without a chain: its readings stand where they are.
    if (m_readingSlots.empty() || m_direct) return in;
    SampleFrame out = in;
    for (auto& s : out.slots) s = SampleSlot{kStatusNoData, 0, 0, 0};
    for (size_t r = 0; r < m_readingSlots.size() && r < size_t(kAnalogSlots); ++r) {
        const int to = m_readingSlots[r];
        if (to < 0 || to >= kAnalogSlots + kBitSlots) continue;
        out.slots[to] = in.slots[r];
        if (to >= kBitSlotBase) {
            // An on/off reading is a plain word: any nonzero value is on.
            out.slots[to].status = kStatusPlain;
            out.slots[to].state = in.slots[r].value != 0 ? 1 : 0;
            out.slots[to].value = 0;
        }
    }
    return out;
}

bool ChainLink::Fill(int timeoutMs)
{
    uint8_t buf[512];
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int n = m_channel->Read(buf, sizeof buf, timeoutMs);
    if (n < 0) {
        // The link failed (cable pulled, peer gone): wait out what is left of
        // the time-out instead of letting a polling caller spin.
        std::this_thread::sleep_until(deadline);
        return false;
    }
    if (n == 0) return false;
    m_pending.assign(buf, buf + n);
    m_pendingPos = 0;
    return true;
}

int ChainLink::ReadFrame(SampleFrame* frame, int timeoutMs)
{
    // Frames wait as they were decoded: the chain that places their readings
    // may only become known after them.
    SampleFrame raw;
    const int rc = ReadRawFrame(&raw, timeoutMs);
    if (rc == 0) *frame = MapFrame(raw);
    return rc;
}

int ChainLink::ReadRawFrame(SampleFrame* frame, int timeoutMs)
{
    auto gotFrame = [this] {
        m_hadFrame = true;
        m_lossReported = false;
        m_lastFrame = Clock::now();
        return 0;
    };
    if (!m_queued.empty()) {
        *frame = m_queued.front();
        m_queued.pop_front();
        return gotFrame();
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Noise on the line is not a lost connection: the decoder needs a few
    // packets to find its step again.
    if (m_hadFrame && !m_lossReported)
        deadline = std::max(deadline, m_lastFrame + std::chrono::milliseconds(kResyncGapMs));
    for (;;) {
        while (m_pendingPos < m_pending.size()) {
            if (Feed(m_pending[m_pendingPos++]) == Unit::Frame) {
                *frame = m_decoder.frame();
                return gotFrame();
            }
        }
        int left = tq::RemainingMs(deadline);
        if (left == 0) {
            m_lossReported = true;
            return 1;
        }
        Fill(left);
    }
}

void ChainLink::Prime(int timeoutMs)
{
    SampleFrame frame;
    if (ReadRawFrame(&frame, timeoutMs) == 0) m_queued.push_front(frame);
}

int ChainLink::QueryChain(int timeoutMs)
{
    uint8_t cmd = kChainQueryCommand;
    if (m_channel->Write(&cmd, 1, timeoutMs) != 1) return 1;
    m_chainKnown = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (m_pendingPos < m_pending.size()) {
            switch (Feed(m_pending[m_pendingPos++])) {
            case Unit::Chain:
                return 0;
            case Unit::Frame:
                // Frames keep coming while the chain answers; keep them for ReadFrame.
                if (m_queued.size() >= kMaxQueued) m_queued.pop_front();
                m_queued.push_back(m_decoder.frame());
                if (m_direct) return 1; // a single meter: there is no chain to describe
                break;
            case Unit::None:
                break;
            }
        }
        int left = tq::RemainingMs(deadline);
        if (left == 0) return 1;
        Fill(left);
    }
}

void ChainLink::Purge()
{
    m_channel->Purge();
    m_pending.clear();
    m_pendingPos = 0;
    m_queued.clear();
    m_decoder.Clear();
}

int ChainLink::SendByte(int byte)
{
    uint8_t b = uint8_t(byte);
    return m_channel->Write(&b, 1, 1000) == 1 ? 0 : 1;
}

int ChainLink::Transact(int cmd, const void* out, int outLen, void* in, int inLen)
{
    if (outLen < 0 || inLen < 0 || (outLen > 0 && !out) || (inLen > 0 && !in)) return 0;
    std::vector<uint8_t> request(size_t(outLen) + 1);
    request[0] = uint8_t(cmd);
    if (outLen > 0) std::memcpy(request.data() + 1, out, size_t(outLen));
    if (m_channel->Write(request.data(), request.size(), 1000 + outLen) != int(request.size())) return 0;
    // Reply bytes already taken off the link come first.
    auto* dst = static_cast<uint8_t*>(in);
    int got = 0;
    while (got < inLen && m_pendingPos < m_pending.size()) dst[got++] = m_pending[m_pendingPos++];
    if (got < inLen) {
        // A second per 1000 bytes at 19200 baud, plus a second for the device to start.
        int r = tq::ReadExactly(*m_channel, dst + got, size_t(inLen - got), 1000 + inLen);
        if (r > 0) got += r;
    }
    return got;
}

} // namespace znx
