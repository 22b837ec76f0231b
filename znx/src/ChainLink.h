#pragma once
// One open link to a device chain: the byte channel, the stream decoder and
// what the chain told about itself.

#include "InputSource.h"

#include "znx/ChainStreamDecoder.h"
#include "znx/records.h"

#include "platform/ByteChannel.h"

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace znx {

class ChainLink {
public:
    static constexpr int kFrameTimeoutMs = 250;
    // A burst of line noise makes the decoder drop packets while it finds its
    // step again: about 330 ms without a frame. A link that had frames waits
    // this long after the last one before it reports none.
    static constexpr int kResyncGapMs = 600;
    // A chain answers within a frame period or two, but a busy host or a slow
    // adapter can hold the answer back much longer, and a chain whose answer
    // came after the query gave up would keep its channels unnamed for the
    // whole connection. A single meter's first frame ends the wait at once;
    // only a stop right after opening a chain that never answers waits it out.
    static constexpr int kQueryTimeoutMs = 2000;

    explicit ChainLink(std::unique_ptr<tq::ByteChannel> channel);

    // Follows the stream until the decoder has found its step (it drops the
    // first packets it sees) and a first frame is kept for ReadFrame, or the
    // time passes. Without this a freshly opened link would report its first
    // read as a lost connection.
    static constexpr int kPrimeTimeoutMs = 450;
    void Prime(int timeoutMs = kPrimeTimeoutMs);

    // 0 = a frame was written; 1 = none within the time-out, or on a link
    // that had frames, none for kResyncGapMs. Once it reported none, it
    // waits only the time-out until frames come again.
    int ReadFrame(SampleFrame* frame, int timeoutMs = kFrameTimeoutMs);
    // 0 = the chain described itself.
    int QueryChain(int timeoutMs = kQueryTimeoutMs);
    void Purge();
    int SendByte(int byte);
    int Transact(int cmd, const void* out, int outLen, void* in, int inLen);
    bool IsDirect() const { return m_direct; }
    bool ChainKnown() const { return m_chainKnown; }
    const std::vector<InputDescription>& ChainInputs() const { return m_chain; }
    // What the chain reports for each of ChainInputs(), in the same order.
    const std::vector<InputSource>& ChainSources() const { return m_sources; }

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
    std::vector<InputSource> m_sources;
    // Where each reading goes when the chain has on/off inputs; empty: in reading order.
    std::vector<int> m_readingSlots;
    SampleFrame MapFrame(const SampleFrame& decoded) const;
    int ReadRawFrame(SampleFrame* frame, int timeoutMs);
    bool m_direct = false;
    bool m_hadFrame = false;
    bool m_lossReported = false;
    std::chrono::steady_clock::time_point m_lastFrame;
};

} // namespace znx
