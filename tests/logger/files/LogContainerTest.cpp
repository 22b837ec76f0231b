/*
 * Checks the chunk container byte for byte. In the Container helper, ContainerWriter and
 * ContainerReader share one TqFile. WriteHeader puts a 20-byte header and an end entry, and each
 * BeginChunk adds an 8-byte directory entry of tag and little-endian offset. FindChunk walks the
 * entries, following cont entries, and gives a chunk's content offset or 0. Further tests cover
 * the magic check, sample and second conversion, text length, known tags and damaged directories.
 */
#include "files/LogContainer.h"

#include "FileTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace tq;
using tqtest::ReadAll;
using tqtest::ScratchDir;
using tqtest::WriteAll;

namespace {

// Reads pairs of lowercase hex digits and skips all other characters, so spacing is free: "41 42"
// gives {0x41, 0x42}; a trailing lone digit is dropped.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    int nib = -1;
    for (char c : text) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (v < 0) continue;
        if (nib < 0) nib = v;
        else { out.push_back(uint8_t(nib * 16 + v)); nib = -1; }
    }
    return out;
}

// The 20 bytes WriteHeader writes before the directory, so the first entry sits at offset 20.
const char* kHeader = "54 51 32 2e 30 00 00 00  1c 00 00 00  00 40 01 00  00 00 00 00";

struct Container {
    ScratchDir dir;
    std::string path = dir.file("c.log");
    TqFile file;
    ContainerWriter writer{&file};
    ContainerReader reader{&file};
    Container() { file.open(path, "wb+"); }
    // Appends text at the file's end and calls MarkEnd, so the next BeginChunk places its entries
    // after the text: "AB" at 36 puts them at 38.
    void content(const char* text) {
        ASSERT_TRUE(file.seekEnd());
        ASSERT_TRUE(file.write(text, std::strlen(text)));
        ASSERT_TRUE(writer.MarkEnd());
    }
    std::vector<uint8_t> bytes() {
        // Flushes first so ReadAll sees every write.
        file.flush();
        return ReadAll(path);
    }
};

} // namespace

TEST(LogContainer, HeaderOnlyAndFirstChunkAt36) {
    Container c;
    ASSERT_EQ(c.writer.WriteHeader(), 0);
    EXPECT_EQ(c.bytes(), Hex(std::string(kHeader) + "20 64 6e 65 00 00 00 00"));
    // A file of only a header and the end entry has no chunk, so FindChunk gives 0 for each tag.
    for (uint32_t tag : {kTagInpt, kTagFses, kTagMetr, kTagFrpc}) EXPECT_EQ(c.reader.FindChunk(tag), 0u);

    ASSERT_EQ(c.writer.BeginChunk(kTagInpt), 0);
    EXPECT_EQ(c.writer.EndPosition(), 36u);
    c.content("AB");
    EXPECT_EQ(c.bytes(), Hex(std::string(kHeader) + "74 70 6e 69 24 00 00 00  20 64 6e 65 00 00 00 00  41 42"));
    EXPECT_EQ(c.reader.FindChunk(kTagInpt), 36u);
    // FindChunk leaves the file positioned at the chunk's content.
    EXPECT_EQ(c.file.tell(), 36u);
}

TEST(LogContainer, SecondChunkTurnsEndEntryIntoCont) {
    Container c;
    c.writer.WriteHeader();
    c.writer.BeginChunk(kTagInpt);
    c.content("AB");                          // first content 36..37, end 38
    ASSERT_EQ(c.writer.BeginChunk(kTagClct), 0);
    // No room after "AB": the end entry at 28 becomes a cont entry to 38, where the clct entry and
    // a new end entry go, so content starts at 38 + 16 = 54.
    EXPECT_EQ(c.writer.EndPosition(), 38u + 16);
    c.content("x");
    EXPECT_EQ(c.bytes(), Hex(std::string(kHeader) +
                             "74 70 6e 69 24 00 00 00"      // inpt -> 36
                             "74 6e 6f 63 26 00 00 00"      // cont -> 38
                             "41 42"
                             "63 6c 63 74 36 00 00 00"      // "clct" -> 54
                             "20 64 6e 65 00 00 00 00 78"));
    EXPECT_EQ(c.reader.FindChunk(kTagClct), 54u);
    EXPECT_EQ(c.reader.FindChunk(kTagInpt), 36u);
    EXPECT_EQ(c.reader.FindChunk(kTagSrch), 0u);
}

TEST(LogContainer, EmptyChunkReusesEndEntryPlace) {
    Container c;
    c.writer.WriteHeader();
    c.writer.BeginChunk(kTagInpt);            // entry 20, end 28, content 36
    ASSERT_EQ(c.writer.BeginChunk(kTagWndi), 0);
    // No content follows inpt, so the new entry overwrites the end entry at 28 in place, the end
    // entry moves to 36, and wndi's content starts at 44, leaving inpt's chunk empty.
    EXPECT_EQ(c.writer.EndPosition(), 44u);
    EXPECT_EQ(c.bytes(), Hex(std::string(kHeader) +
                             "74 70 6e 69 24 00 00 00"
                             "69 64 6e 77 2c 00 00 00"      // wndi where the end entry stood
                             "20 64 6e 65 00 00 00 00"));
    EXPECT_EQ(c.reader.FindChunk(kTagInpt), 36u);
    EXPECT_EQ(c.reader.FindChunk(kTagWndi), 44u);
}

TEST(LogContainer, FirstOfTwoEqualTagsWinsAndMagicTailIgnored) {
    Container c;
    c.writer.WriteHeader();
    c.writer.BeginChunk(kTagMetr);
    c.content("1");
    c.writer.BeginChunk(kTagMetr);
    c.content("2");
    EXPECT_EQ(c.reader.FindChunk(kTagMetr), 36u);
    // Bytes 6 and 7 of the magic carry nothing.
    uint8_t junk[2] = {0x55, 0xaa};
    c.file.writeAt(6, junk, 2);
    c.file.flush();
    std::vector<uint8_t> b = ReadAll(c.path);
    EXPECT_TRUE(IsTq20Magic(b.data()));
    EXPECT_EQ(c.reader.FindChunk(kTagMetr), 36u);
    // Changing byte 4 does fail the magic check.
    b[4] = '1';
    EXPECT_FALSE(IsTq20Magic(b.data()));
}

TEST(LogContainer, SamplesSecondsRoundTrip) {
    // Every sample count up to 65536 survives the conversion to seconds and back.
    for (int n = 0; n <= 65536; ++n) ASSERT_EQ(SecondsToSamples(SamplesToSeconds(n)), n) << n;
    int out = -7;
    // NaN, huge, negative or above-limit seconds return false; out is only checked after the one
    // success.
    EXPECT_FALSE(SecondsToSampleCount(std::nan(""), 65536, out));
    EXPECT_FALSE(SecondsToSampleCount(1e300, 65536, out));
    EXPECT_FALSE(SecondsToSampleCount(-1.0, 65536, out));
    EXPECT_FALSE(SecondsToSampleCount(SamplesToSeconds(65537), 65536, out));
    EXPECT_TRUE(SecondsToSampleCount(SamplesToSeconds(65536), 65536, out));
    EXPECT_EQ(out, 65536);
    EXPECT_EQ(SecondsToSamples(-1e300), INT32_MIN);
}

TEST(LogContainer, DamagedDirectoriesAreRefused) {
    struct Case {
        const char* name;
        std::string tail;   // bytes after the 20-byte header start
    };
    // Offset 0x14 is 20, the entry's own position, so the cont cases loop back; the reader must
    // give 0 for any tag and BeginChunk must fail with 1.
    const Case cases[] = {
        {"short header", "74 6e 6f 63"},
        {"cont to itself", "74 6e 6f 63 14 00 00 00"},
        {"cont cycle of two", "74 6e 6f 63 1c 00 00 00  74 6e 6f 63 14 00 00 00"},
        {"cont beyond the end", "74 6e 6f 63 00 10 00 00"},
        {"entries run off the end", "74 70 6e 69 24 00 00 00  78 70 6e 69 24 00 00 00"},
        {"chunk offset beyond the end", "74 69 62 69 ff ff 00 00  20 64 6e 65 00 00 00 00"},
    };
    for (const Case& k : cases) {
        ScratchDir dir;
        std::string path = dir.file("bad.log");
        ASSERT_TRUE(WriteAll(path, Hex(std::string(kHeader) + k.tail)));
        TqFile f;
        ASSERT_TRUE(f.open(path, "r+b"));
        ContainerReader r(&f);
        EXPECT_EQ(r.FindChunk(kTagSess), 0u) << k.name;
        EXPECT_EQ(r.FindChunk(kTagIbit), 0u) << k.name;
        ContainerWriter w(&f);
        w.SetEndPosition(uint32_t(f.size()));
        EXPECT_EQ(w.BeginChunk(kTagFrpc), 1) << k.name;
    }
}

TEST(LogContainer, TextLength) {
    Container c;
    c.writer.WriteHeader();
    c.content("abc");
    c.file.write("\0def", 4);
    c.file.flush();
    // The length counts the terminating NUL: "abc" plus the NUL written after it give 4 from
    // offset 28, and the file is left at 28.
    EXPECT_EQ(c.reader.GetTextLength(28), 4u);
    EXPECT_EQ(c.file.tell(), 28u);
    EXPECT_EQ(c.reader.GetTextLength(32), 3u);   // no NUL: up to the end of the file
    // An offset past the file's end gives 0.
    EXPECT_EQ(c.reader.GetTextLength(1000), 0u);
}

// The tags of the format, and entries of others counted by the walk, which
// goes on past them as past any entry.
TEST(LogContainer, EntriesOfTagsTheFormatDoesNotHaveAreCounted) {
    for (uint32_t tag : {kTagInpt, kTagInpx, kTagIbit, kTagFses, kTagSess, kTagClct, kTagSrch, kTagChrt, kTagWndi,
                         kTagMetr, kTagCont, kTagEnd, kTagFrpc, kTagFrpx, kTagRpc3})
        EXPECT_TRUE(IsKnownTag(tag)) << std::hex << tag;
    // Tags outside the format, including a made-up one and kTagFrpc with one bit flipped, are not
    // known.
    for (uint32_t tag : {0u, ~kTagMetr, MakeTag('m', 'e', 't', 's'), MakeTag('c', 'l', 'c', 't'), kTagFrpc ^ 0x20})
        EXPECT_FALSE(IsKnownTag(tag)) << std::hex << tag;
    // "tpni" at 36, then a damaged entry and "rtem": the walk reaches both behind it.
    struct Case {
        const char* name;
        std::string tail;
        int unknown;
    };
    const Case cases[] = {
        {"none", "74 70 6e 69 24 00 00 00  20 64 6e 65 00 00 00 00", 0},
        {"one", "74 70 6e 69 2c 00 00 00  8b 8f 91 96 2c 00 00 00  72 74 65 6d 2c 00 00 00  20 64 6e 65 00 00 00 00", 1},
        {"two", "8b 8f 91 96 2c 00 00 00  6d 65 74 73 2c 00 00 00  72 74 65 6d 2c 00 00 00  20 64 6e 65 00 00 00 00", 2},
    };
    for (const Case& k : cases) {
        ScratchDir dir;
        const std::string path = dir.file("t.log");
        ASSERT_TRUE(WriteAll(path, Hex(std::string(kHeader) + k.tail)));
        TqFile f;
        ASSERT_TRUE(f.open(path, "rb"));
        // The walk must succeed over unknown entries and count them; FindChunk still reaches metr
        // behind them in the cases that hold it.
        const DirectoryWalk all = WalkDirectory(f, 0);
        EXPECT_TRUE(all.ok) << k.name;
        EXPECT_EQ(all.unknownEntries, k.unknown) << k.name;
        ContainerReader r(&f);
        EXPECT_EQ(r.FindChunk(kTagMetr) != 0, k.unknown > 0) << k.name;
    }
}
