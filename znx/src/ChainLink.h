#pragma once
// One open link to a device chain: the byte channel, the stream decoder and
// what the chain told about itself.

#include "znx/ChainStreamDecoder.h"
#include "znx/records.h"

#include "platform/ByteChannel.h"

#include <deque>
#include <memory>
#include <vector>

namespace znx {

class ChainLink {
public:
    static constexpr int kFrameTimeoutMs = 250;
    // A chain answers within a frame period or two; a stop waits no longer than for a frame.
    static constexpr int kQueryTimeoutMs = 250;

    explicit ChainLink(std::unique_ptr<tq::ByteChannel> channel);

    // Follows the stream until the decoder has found its step (it drops the
    // first packets it sees) and a first frame is kept for ReadFrame, or the
    // time passes. Without this a freshly opened link would report its first
    // read as a lost connection.
    static constexpr int kPrimeTimeoutMs = 450;
    void Prime(int timeoutMs = kPrimeTimeoutMs);

    // 0 = a frame was written; 1 = none within the time-out.
    int ReadFrame(SampleFrame* frame, int timeoutMs = kFrameTimeoutMs);
    // 0 = the chain described itself.
    int QueryChain();
    void Purge();
    int SendByte(int byte);
    int Transact(int cmd, const void* out, int outLen, void* in, int inLen);
    bool IsDirect() const { return m_direct; }
    bool ChainKnown() const { return m_chainKnown; }
    const std::vector<InputDescription>& ChainInputs() const { return m_chain; }

private:
    enum class Unit { None, Frame, Chain };
    Unit Feed(uint8_t b);
    // Reads more bytes into the pending buffer; false on time-out or link failure.
    bool Fill(int timeoutMs);

    std::unique_ptr<tq::ByteChannel> m_channel;
    ChainStreamDecoder m_decoder;
    std::vector<uint8_t> m_pending;
    size_t m_pendingPos = 0;
    // Frames that arrived while the chain was being asked to describe itself.
    std::deque<SampleFrame> m_queued;
    static constexpr size_t kMaxQueued = 16;
    bool m_chainKnown = false;
    std::vector<InputDescription> m_chain;
    // Where each reading goes when the chain has on/off inputs; empty: in reading order.
    std::vector<int> m_readingSlots;
    SampleFrame MapFrame(const SampleFrame& decoded) const;
    int ReadRawFrame(SampleFrame* frame, int timeoutMs);
    bool m_direct = false;
};

} // namespace znx
