/*
 * Feeds streams built with the chain stream writers through a decoder one byte at a time and
 * checks the units it completes. After a start or a resync the first three data packets are
 * dropped, then each data packet completes one frame. Other packets complete with their flags and
 * a word-padded raw body, and bare mixture readings complete frames of their own. The last three
 * tests round-trip a chain description through its codec and run the Q32 file parser over a good
 * file and over damaged copies of it.
 */
#include "znx/ChainStream.h"
#include "znx/ChainStreamDecoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace znx;

namespace {

// Feeds bytes; returns how many units completed and keeps the last frame.
struct Feeder {
    // The decoder under test; frame(), packetFlags() and the raw accessors describe the last unit
    // it completed.
    ChainStreamDecoder dec;
    int completed = 0;
    void Feed(const std::vector<uint8_t>& bytes)
    {
        // Counts add up across Feed calls, so the tests compare running totals, not per-call
        // results.
        for (uint8_t b : bytes) completed += dec.FeedByte(b);
    }
};

// Plain readings whose values run base, base+1, and so on: n=6 with base 100 gives 100 to 105,
// which the checks read back as 100+i.
std::vector<ChainReading> PlainReadings(int n, uint16_t base = 100)
{
    std::vector<ChainReading> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) r[size_t(i)].value = uint16_t(base + i);
    return r;
}

// Identical copies of one packet back to back, as the decoder must see several before it gives its
// first frame.
std::vector<uint8_t> Packets(int count, const std::vector<ChainReading>& r)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) AppendDataPacket(out, r);
    return out;
}

} // namespace

TEST(ChainStreamDecoder, FourthDataPacketAfterStartGivesTheFirstFrame)
{
    Feeder f;
    auto one = Packets(1, PlainReadings(6));
    ASSERT_EQ(one[0], 0xB2);
    // The length byte has bit 7 set and holds the word count in its low bits: 0x80|6.
    ASSERT_EQ(one[1], 0x86);
    // Two header bytes, then two bytes for each of the six readings.
    ASSERT_EQ(one.size(), 2u + 12u);
    // The first three packets after a start are dropped and complete nothing.
    for (int i = 0; i < 3; ++i) {
        f.Feed(one);
        EXPECT_EQ(f.completed, 0) << "packet " << i;
    }
    f.Feed(one);
    ASSERT_EQ(f.completed, 1);
    const SampleFrame& fr = f.dec.frame();
    EXPECT_TRUE(f.dec.lastWasData());
    EXPECT_EQ(f.dec.packetFlags(), 0);
    EXPECT_EQ(fr.afrTimes10, -1); // no mixture device in this chain
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fr.slots[i].status, kStatusPlain);
        EXPECT_EQ(fr.slots[i].value, 100 + i);
    }
    // The slot just past the last reading is marked no-data, while a slot far beyond it, such as
    // 40, stays 0.
    EXPECT_EQ(fr.slots[6].status, kStatusNoData);
    EXPECT_EQ(fr.slots[40].status, 0);
    f.Feed(one);
    EXPECT_EQ(f.completed, 2); // every further packet is a frame
}

TEST(ChainStreamDecoder, MixtureReadingsCarryStatusMultiplierAndAux)
{
    // Fields in order: kind, status, value, afrTimes10, auxGain, auxCode.
    ChainReading lambda{ChainReading::MixtureAux, 0, 523, 147, 2, 1000};
    ChainReading warmup{ChainReading::Mixture, kStatusWarmup, 455, 146, 0, 0};
    ChainReading plain{ChainReading::Plain, 0, 8191, 0, 0, 0};
    Feeder f;
    f.Feed(Packets(4, {lambda, plain, warmup, plain}));
    ASSERT_EQ(f.completed, 1);
    const SampleFrame& fr = f.dec.frame();
    // The warm-up reading in slot 2 carries 146, but the frame keeps 147 from slot 0.
    EXPECT_EQ(fr.afrTimes10, 147); // the first mixture reading of the frame sets it
    // Worked value: 1000 * 2 * 5 / 1023 is about 9.775.
    EXPECT_FLOAT_EQ(fr.auxReading, float(1000 * 2 * 5) / 1023.0f);
    // A mixture reading with status 0 comes out as kStatusLambda, while a non-zero status such as
    // warm-up passes through.
    EXPECT_EQ(fr.slots[0].status, kStatusLambda);
    EXPECT_EQ(fr.slots[0].value, 523);
    EXPECT_EQ(fr.slots[1].status, kStatusPlain);
    EXPECT_EQ(fr.slots[1].value, 8191);
    EXPECT_EQ(fr.slots[2].status, kStatusWarmup);
    EXPECT_EQ(fr.slots[2].value, 455);
    EXPECT_EQ(fr.slots[3].value, 8191);

    // A multiplier above 127 uses the header's low bit.
    ChainReading e85{ChainReading::Mixture, 0, 300, 200, 0, 0};
    Feeder g;
    g.Feed(Packets(4, {e85}));
    EXPECT_EQ(g.dec.frame().afrTimes10, 200);
}

TEST(ChainStreamDecoder, DataByteWithBitSevenDropsThePacketAndRestartsTheCount)
{
    Feeder f;
    auto good = Packets(1, PlainReadings(4));
    f.Feed(Packets(4, PlainReadings(4)));
    ASSERT_EQ(f.completed, 1);
    auto bad = good;
    bad[5] |= 0x80; // second byte of a value word
    // The damaged packet is dropped and the drop count starts again, so the next three good
    // packets complete nothing.
    f.Feed(bad);
    f.Feed(Packets(3, PlainReadings(4)));
    EXPECT_EQ(f.completed, 1);
    // This is the fourth good packet after the restart, so it gives the second frame.
    f.Feed(good);
    EXPECT_EQ(f.completed, 2);

    // Length byte without bit 7: resynchronise as well.
    Feeder g;
    g.Feed(Packets(3, PlainReadings(2)));
    // Three packets leave g one short of its first frame; the bad length byte restarts the count,
    // so the good packet after it completes nothing.
    g.Feed({0xB2, 0x02});
    g.Feed(good);
    EXPECT_EQ(g.completed, 0);
}

TEST(ChainStreamDecoder, ReadingsBeyondSlot63AreIgnoredAndLongPacketsDecode)
{
    Feeder f;
    // With base 0 each slot's value equals its index, so slot 63 must read 63.
    auto readings = PlainReadings(200, 0);
    auto bytes = Packets(4, readings);
    // The first byte's low bit carries the length's eighth bit, because 200 words do not fit in
    // seven bits.
    ASSERT_EQ(bytes[0], 0xB3); // 200 words: length high bit set
    f.Feed(bytes);
    ASSERT_EQ(f.completed, 1);
    const SampleFrame& fr = f.dec.frame();
    EXPECT_EQ(fr.slots[63].value, 63);
    // Readings 64 to 199 are decoded past, but they fill no slot.
    for (int i = 64; i < kFrameSlots; ++i) EXPECT_EQ(fr.slots[i].status, 0) << i;
}

TEST(ChainStreamDecoder, OtherPacketsCompleteWithTheirFlagsAndBody)
{
    Feeder f;
    f.Feed(Packets(4, PlainReadings(3)));
    std::vector<uint8_t> body = {0xA2, 0xB2, 0x01, 0x7F, 0xFF};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(AppendOtherPacket(bytes, kChainMessageFlags, body.data(), body.size()));
    f.Feed(bytes);
    // One frame from the data packets plus the other packet itself.
    ASSERT_EQ(f.completed, 2);
    EXPECT_FALSE(f.dec.lastWasData());
    EXPECT_EQ(f.dec.packetFlags(), kChainMessageFlags);
    // Five body bytes round up to three words, six bytes.
    ASSERT_EQ(f.dec.rawSize(), 6u); // padded to whole words
    EXPECT_EQ(0, memcmp(f.dec.rawData(), body.data(), body.size()));
    EXPECT_EQ(f.dec.frame().slots[0].status, kStatusNoData);
    // Other packets do not restart the drop-three count of data packets.
    f.Feed(Packets(1, PlainReadings(3)));
    EXPECT_EQ(f.completed, 3);
    EXPECT_EQ(f.dec.packetFlags(), 0);
}

TEST(ChainStreamDecoder, EmptyPacketsCompleteNothing)
{
    // A length byte of 0x80 means zero words.
    const std::vector<uint8_t> emptyData = {0xB2, 0x80}, emptyOther = {0xA2, 0x80};
    Feeder f;
    // Before the first frame they do not count towards the dropped packets...
    f.Feed(Packets(2, PlainReadings(3)));
    // The empty packet is not counted, so with it three real packets still give nothing; the
    // fourth real one completes.
    f.Feed(emptyData);
    f.Feed(Packets(1, PlainReadings(3)));
    EXPECT_EQ(f.completed, 0);
    f.Feed(Packets(1, PlainReadings(3, 200)));
    ASSERT_EQ(f.completed, 1);
    // ...and afterwards they add no sample between two frames.
    f.Feed(emptyData);
    f.Feed(emptyOther);
    EXPECT_EQ(f.completed, 1);
    f.Feed(Packets(1, PlainReadings(3, 300)));
    ASSERT_EQ(f.completed, 2);
    EXPECT_EQ(f.dec.frame().slots[0].value, 300);
}

TEST(ChainStreamDecoder, NoiseLookingLikeALongPacketSwallowsNoFrames)
{
    // Two bytes of noise read as the header of a 255-word packet: the next
    // real packet's header stands where its flag word should be.
    Feeder f;
    f.Feed(Packets(4, PlainReadings(3)));
    ASSERT_EQ(f.completed, 1);
    // 0x7F from the length byte plus the high bit from 0xA3 make 255 words.
    f.Feed({0xA3, 0xFF});
    f.Feed(Packets(8, PlainReadings(3, 300)));
    // The decoder drops the packets of a restart, then frames come again.
    EXPECT_GE(f.completed, 1 + 4);
    EXPECT_EQ(f.dec.frame().slots[0].value, 300);
}

TEST(ChainStreamDecoder, BareMixtureReadingsOfASingleMeter)
{
    ChainReading m{ChainReading::MixtureAux, 0, 700, 147, 1, 500};
    const uint16_t aux[5] = {1, 2, 3, 4, 1023};
    // The decoder must skip this leading byte before it finds the first reading.
    std::vector<uint8_t> bytes = {0x00}; // line noise before the first reading
    for (int i = 0; i < 5; ++i) AppendMixtureOnlyReading(bytes, m, aux);
    // Each bare mixture reading takes 16 bytes.
    ASSERT_EQ(bytes.size(), 1u + 5 * 16);
    Feeder f;
    f.Feed(bytes);
    // The first three readings are dropped, as data packets are after a start.
    EXPECT_EQ(f.completed, 2); // back-to-back readings: the fourth and fifth
    EXPECT_TRUE(f.dec.lastWasMixtureOnly());
    const SampleFrame& fr = f.dec.frame();
    EXPECT_EQ(fr.slots[0].value, 700);
    EXPECT_EQ(fr.afrTimes10, 147);
    // The five aux codes fill slots 1 to 5, right after the mixture value.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fr.slots[1 + i].value, aux[i]);
    EXPECT_EQ(fr.slots[6].status, kStatusNoData);
}

TEST(ChainStreamDecoder, RandomChainsRoundTrip)
{
    // A fixed seed makes every round the same on each run.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<ChainReading> readings;
        int n = 1 + int(rng() % 60);
        for (int i = 0; i < n; ++i) {
            ChainReading r;
            r.kind = ChainReading::Kind(rng() % 3);
            r.status = uint8_t(r.kind == ChainReading::Plain ? 0 : rng() % 7);
            r.value = uint16_t(rng() % 8192);
            r.afrTimes10 = uint8_t(rng());
            r.auxGain = uint8_t(rng() % 8);
            r.auxCode = uint16_t(rng() % 1024);
            readings.push_back(r);
        }
        std::vector<uint8_t> bytes;
        // Rounds whose readings AppendDataPacket refuses are skipped, not failed.
        if (!AppendDataPacket(bytes, readings)) continue;
        Feeder f;
        for (int i = 0; i < 4; ++i) f.Feed(bytes);
        ASSERT_EQ(f.completed, 1) << round;
        const SampleFrame& fr = f.dec.frame();
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(fr.slots[i].value, readings[size_t(i)].value);
            // Plain readings are expected back with status 9, and mixture readings with their own
            // status.
            EXPECT_EQ(fr.slots[i].status, readings[size_t(i)].kind == ChainReading::Plain ? 9 : readings[size_t(i)].status);
        }
    }
}

TEST(ChainDescriptionCodec, CodeListOnlyWhenTheBlockIsLonger)
{
    ChainDevice meter;
    meter.type = 0;
    meter.readings = 6;
    ChainDevice box;
    box.type = 10;
    box.readings = 5;
    box.modeRange[0] = 0x10;
    struct Case {
        std::vector<uint16_t> codes;
    } cases[] = {{{}}, {{1, 4113, 4096}}};
    for (const auto& c : cases) {
        ChainDescription d = MakeChainDescription({meter, box}, c.codes);
        tq::ByteWriter w;
        EncodeChainDescription(d, w);
        tq::ByteReader r(w.buffer());
        ChainDescription back;
        ASSERT_EQ(ParseChainDescription(r, &back), ChainParse::Ok);
        EXPECT_EQ(back.codes, c.codes);
        auto devices = ChainDevices(back);
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[1].type, 10);
        EXPECT_EQ(devices[1].modeRange[0], 0x10);
    }

    // A block longer than the table but too short for the marker and its count has no list.
    for (const std::vector<uint8_t>& tail : {std::vector<uint8_t>{0xBE}, {0xBE, 0xEF}, {0xBE, 0xEF, 1}}) {
        ChainDescription d = MakeChainDescription({meter, box});
        d.block.insert(d.block.end(), tail.begin(), tail.end());
        tq::ByteWriter w;
        EncodeChainDescription(d, w);
        tq::ByteReader r(w.buffer());
        ChainDescription back;
        ASSERT_EQ(ParseChainDescription(r, &back), ChainParse::Ok) << tail.size();
        EXPECT_TRUE(back.codes.empty());
        EXPECT_EQ(ChainDevices(back).size(), 2u);
    }
}

TEST(Q32File, HeaderChecksAndSessions)
{
    ChainDescription chain = MakeChainDescription({ChainDevice{10, 255, 5, 1}}, {1, 2, 3, 4, 5});
    std::vector<uint8_t> s1 = {0xB2, 0x80}, s2 = {1, 2, 3};
    // Two sessions whose dates differ in the hour field, 9 and 10, with bodies of 2 and 3 bytes.
    auto file = BuildQ32(chain, {{{3, 14, 26, 9, 5, 1}, s1}, {{3, 14, 26, 10, 0, 0}, s2}});
    Q32File q;
    ASSERT_EQ(ParseQ32(file.data(), file.size(), &q), Q32Error::None);
    EXPECT_EQ(q.chain.codes.size(), 5u);
    ASSERT_EQ(q.sessions.size(), 2u);
    EXPECT_EQ(q.sessions[0].date.hour, 9);
    EXPECT_EQ(q.sessions[0].size, 2u);
    EXPECT_EQ(q.sessions[1].size, 3u);
    // A session's offset points at its first body byte, here the 1 of s2.
    EXPECT_EQ(file[q.sessions[1].offset], 1);

    // Damaged copies: each fails with its own reason.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto f = file;
        std::copy(bytes.begin(), bytes.end(), f.begin() + long(at));
        return f;
    };
    // L1 is two bytes at offset 13 and is followed by the table; L2 comes right after the table.
    const size_t l2At = 13 + 2 + chain.table.size();
    const size_t kAt = 13 + 2 + chain.table.size() + 2 + 8 + 2; // count after the marker
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Q32Error expected;
    } cases[] = {
        {"magic", patched(0, {'G', 'K', '3', '3'}), Q32Error::BadMagic},
        {"L1 below 2", patched(13, {1, 0}), Q32Error::Invalid},
        {"L2 below 2", patched(l2At, {0, 0}), Q32Error::Invalid},
        {"K beyond block", patched(kAt, {200, 0}), Q32Error::Invalid},
        {"L1 beyond file", patched(13, {0xFF, 0xFF}), Q32Error::Short},
        {"cut in header", std::vector<uint8_t>(file.begin(), file.begin() + 20), Q32Error::Short},
        {"too short for magic", std::vector<uint8_t>(file.begin(), file.begin() + 5), Q32Error::BadMagic},
    };
    // Each case is checked for the exact error it should give, not just for a failure.
    for (const auto& c : cases) EXPECT_EQ(ParseQ32(c.bytes.data(), c.bytes.size(), &q), c.expected) << c.what;

    // A file cut inside a session's head ends the session list there.
    std::vector<uint8_t> cut(file.begin(), file.begin() + long(q.sessions[1].offset) - 3);
    ASSERT_EQ(ParseQ32(cut.data(), cut.size(), &q), Q32Error::None);
    EXPECT_EQ(q.sessions.size(), 1u);
}
