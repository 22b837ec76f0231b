// MDF 3.00 files read back by a small reader written from the published
// block layout (not from the writer): every block where the format puts it,
// links inside the file, records that add up, and physical values that
// match the CSV export of the same session within one raw step.

#include "files/MdfExport.h"

#include "ExportFixture.h"
#include "FileTestUtil.h"
#include "files/TableExport.h"
#include "platform/CNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace tq;
using namespace tqtest;

namespace {

// ---- the reader: MDF 3.x, little-endian, one data group with one channel group.
struct MdfCc {
    // A type of -1 means no CC has been read; Physical treats 0 as linear (offset p[0] plus factor
    // p[1]), 2 as a step table and any other value as an interpolated table.
    int type = -1;
    std::string unit;
    // Flat numbers as Parse reads them: params values for a linear CC, or params (raw, physical)
    // pairs laid end to end for a table.
    std::vector<double> p;
};
struct MdfCn {
    int type = 0;
    std::string shortName, longName;
    int firstBit = 0, bits = 0, dataType = 0;
    double rate = 0;
    MdfCc cc;
};
// Holds the result of one Parse; the fields are fully filled only when error is empty, and data
// runs from the data link to the end of the file, recordSize bytes per record.
struct MdfRead {
    std::string error;
    std::string date, time, author, department, project, subject, comment;
    // File offset of the DG block, which the first test checks against the total size of the
    // blocks in front of it.
    uint32_t dgAt = 0;
    int recordSize = 0;
    uint32_t records = 0;
    std::vector<MdfCn> channels;
    std::vector<uint8_t> data;

    // Collects c.bits bits of record rec, least significant first, starting at firstBit, so a
    // field may cross bytes: firstBit 48 with 10 bits takes all of byte 6 and the low two bits of
    // byte 7. Parse keeps the field inside the record, but rec must be below records.
    uint64_t Raw(size_t rec, const MdfCn& c) const {
        const uint8_t* r = data.data() + rec * size_t(recordSize);
        uint64_t v = 0;
        for (int b = 0; b < c.bits; ++b) {
            const int bit = c.firstBit + b;
            v |= uint64_t((r[bit / 8] >> (bit % 8)) & 1u) << b;
        }
        return v;
    }
    double Physical(size_t rec, const MdfCn& c) const {
        const double x = double(Raw(rec, c));
        const auto& p = c.cc.p;
        // Linear: raw 511.5 with p {0, 2} gives 1023.
        if (c.cc.type == 0) return p[0] + p[1] * x;
        // Tabular: pairs (raw, physical), ascending raw; ends held.
        const size_t n = p.size() / 2;
        // Raws outside the table take its first or last physical value.
        if (x <= p[0]) return p[1];
        if (x >= p[2 * (n - 1)]) return p[2 * (n - 1) + 1];
        size_t i = 0;
        while (p[2 * (i + 1)] <= x) ++i;
        if (c.cc.type == 2) return p[2 * i + 1];
        const double x0 = p[2 * i], x1 = p[2 * i + 2];
        // With points (102, 20) and (921, 300), raw 511.5 gives 20 + 409.5 * 280 / 819 = 160.
        return p[2 * i + 1] + (x - x0) * (p[2 * i + 3] - p[2 * i + 1]) / (x1 - x0);
    }
};

// Keeps only a reference to the bytes, so the vector must outlive the Reader; each Read parses
// from the start.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& f) : m_f(f) {}
    MdfRead Read() {
        MdfRead out;
        out.error = Parse(out);
        return out;
    }

private:
    // Sums in 64 bits so that a link near the top of the 32-bit range cannot wrap around and pass
    // the check.
    bool Has(uint32_t at, uint32_t n) const { return uint64_t(at) + n <= m_f.size(); }
    uint16_t U16(uint32_t at) const { return uint16_t(m_f[at] | m_f[at + 1] << 8); }
    uint32_t U32(uint32_t at) const { return uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16; }
    double F64(uint32_t at) const {
        uint64_t b = 0;
        // Builds the value from the last byte down, so the byte at `at` ends up lowest, then
        // copies the bits into a double.
        for (int i = 7; i >= 0; --i) b = b << 8 | m_f[at + uint32_t(i)];
        double d;
        std::memcpy(&d, &b, 8);
        return d;
    }
    // A fixed-width field ends at its first NUL, or fills all n bytes when it has none.
    std::string Str(uint32_t at, size_t n) const {
        std::string s(reinterpret_cast<const char*>(&m_f[at]), n);
        return s.substr(0, s.find('\0'));
    }
    // A block of the given id with its size field; empty text when it holds.
    std::string Block(uint32_t at, const char* id, uint32_t minSize, uint32_t* size = nullptr) const {
        if (!Has(at, 4)) return std::string(id) + " link outside the file";
        if (Str(at, 2) != id) return std::string(id) + " expected at " + std::to_string(at);
        const uint32_t n = U16(at + 2);
        if (n < minSize || !Has(at, n)) return std::string(id) + " size " + std::to_string(n);
        if (size) *size = n;
        return {};
    }
    std::string Tx(uint32_t link, std::string& out) const {
        // A zero link means no text, and out keeps its old value.
        if (!link) return {};
        uint32_t n = 0;
        std::string e = Block(link, "TX", 5, &n);
        if (e.empty()) out = Str(link + 4, n - 4);
        return e;
    }
    // Follows the links in a fixed order (ID, HD, comment TX, DG, CG, then each CN with its TX and
    // CC) and returns the first failure as text, leaving out partly filled.
    std::string Parse(MdfRead& out) {
        if (!Has(0, 64)) return "short file";
        if (Str(0, 8) != "MDF     " || Str(8, 8) != "3.00    ") return "ID block";
        if (U16(24) != 0 || U16(26) != 0 || U16(28) != 300) return "ID numbers";
        std::string e;
        uint32_t n = 0;
        // The HD must sit directly after the 64-byte ID block and be exactly 164 bytes.
        if (!(e = Block(64, "HD", 164, &n)).empty()) return e;
        if (n != 164) return "HD size";
        if (U16(64 + 16) != 1) return "data groups";
        out.date = Str(64 + 18, 10);
        out.time = Str(64 + 28, 8);
        out.author = Str(64 + 36, 32);
        out.department = Str(64 + 68, 32);
        out.project = Str(64 + 100, 32);
        out.subject = Str(64 + 132, 32);
        if (!(e = Tx(U32(64 + 8), out.comment)).empty()) return e;
        const uint32_t dg = U32(64 + 4);
        out.dgAt = dg;
        if (!(e = Block(dg, "DG", 28)).empty()) return e;
        // Only a single data group with one channel group is accepted.
        if (U32(dg + 4) != 0 || U16(dg + 20) != 1) return "DG counts";
        const uint32_t cg = U32(dg + 8), data = U32(dg + 16);
        if (!(e = Block(cg, "CG", 26)).empty()) return e;
        const int nch = U16(cg + 18);
        out.recordSize = U16(cg + 20);
        out.records = U32(cg + 22);
        // The records must end the file exactly: in the first test, 100 records of 15 bytes take
        // the last 1500 bytes.
        if (uint64_t(data) + uint64_t(out.recordSize) * out.records != m_f.size()) return "records do not end the file";
        out.data.assign(m_f.begin() + data, m_f.end());
        // Walks the CN chain through the link at +4 until a zero link.
        for (uint32_t cn = U32(cg + 8); cn; cn = U32(cn + 4)) {
            if (!(e = Block(cn, "CN", 228, &n)).empty()) return e;
            if (n != 228) return "CN size";
            MdfCn c;
            c.type = U16(cn + 24);
            c.shortName = Str(cn + 26, 32);
            c.firstBit = U16(cn + 186);
            c.bits = U16(cn + 188);
            c.dataType = U16(cn + 190);
            c.rate = F64(cn + 210);
            // This bound lets Raw read any valid record without leaving it.
            if (c.firstBit + c.bits > out.recordSize * 8) return "channel outside the record";
            if (!(e = Tx(U32(cn + 218), c.longName)).empty()) return e;
            const uint32_t cc = U32(cn + 8);
            if (!(e = Block(cc, "CC", 46, &n)).empty()) return e;
            c.cc.type = U16(cc + 42);
            c.cc.unit = Str(cc + 22, 20);
            const int params = U16(cc + 44);
            const int numbers = c.cc.type == 0 ? params : 2 * params;
            // The size must match exactly: a 1024-point table has 2048 numbers, so 46 + 8 * 2048 =
            // 16430 bytes.
            if (n != 46u + 8u * uint32_t(numbers)) return "CC size";
            for (int i = 0; i < numbers; ++i) c.cc.p.push_back(F64(cc + 46 + 8 * uint32_t(i)));
            out.channels.push_back(c);
            // Stops a chain that links back on itself at the 1001st channel.
            if (out.channels.size() > 1000) return "CN loop";
        }
        // The CG's channel count must equal the number of CN blocks walked.
        if (int(out.channels.size()) != nch) return "channel count";
        return {};
    }
    const std::vector<uint8_t>& m_f;
};

// Every kind of channel the writer converts, plus a hundred samples.
std::unique_ptr<CLogDocument> MixedLog() {
    auto doc = std::make_unique<CLogDocument>();
    auto rpm = Voltage(0, "RPM", 0.0f, 8000.0f);
    rpm->unit = "rpm";
    doc->PlaceAnalog(0, std::move(rpm));
    auto part = Voltage(1, "MAP 0.5-4.5", 0.0f, 0.0f);
    part->voltsLow = 0.5f;
    part->voltsHigh = 4.5f;
    part->BuildLinearTable(20.0f, 300.0f);
    doc->PlaceAnalog(1, std::move(part));
    auto table = Voltage(2, "Coolant with a name longer than thirty-two characters", 0.0f, 5.0f);
    table->unit = "degrees Celsius, as measured";
    table->lookupTable = std::make_unique<LookupTable>();
    // Twenty points at 0.2 V up to 4.76 V in steps of 0.24 V, with values falling as 150 - 0.4 i².
    for (int i = 0; i < 20; ++i) table->lookupTable->points.push_back({float(150 - i * i * 0.4), 0.2f + 0.24f * float(i)});
    table->RebuildTables();
    doc->PlaceAnalog(2, std::move(table));
    doc->PlaceAnalog(3, Voltage(3, "Wide", -1.0f, 1.0f, 4096));
    doc->PlaceAnalog(5, Voltage(5, "Finest", 0.0f, 100.0f, 8192));
    doc->PlaceBit(0, BitChannel(0, "Fan"));
    doc->PlaceBit(4, BitChannel(4, "Pump"));
    doc->PlaceBit(9, BitChannel(9, "Launch"));
    SessionRecord* s = AddSession(*doc, 100, 3);
    (*s->raw[5])[99] = 8191;  // above 4095: a twelve-bit mask would cut it
    (*s->raw[3])[98] = 4095;
    s->comment = "Dyno pull, third gear";
    // A name holding path and colon characters, which the file names below turn into
    // "log-.._pull_1".
    s->name = "../pull:1";
    return doc;
}

} // namespace

TEST(MdfExport, BlocksRecordsAndValuesMatchTheCsv) {
    auto doc = MixedLog();
    const SessionRecord& s = *doc->sessions;
    const std::vector<uint8_t> bytes = BuildMdfFile(*doc, s, {"Ann", "Calibration", "P1", "Car 7"}, 0);
    const MdfRead m = Reader(bytes).Read();
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(m.author, "Ann");
    EXPECT_EQ(m.subject, "Car 7");
    EXPECT_EQ(m.comment, "Dyno pull, third gear");
    // The DG comes after the ID and HD (64 + 164 = 228) and the comment TX, which is 5 bytes plus
    // the text: 228 + 5 + 21 = 254.
    EXPECT_EQ(m.dgAt, 228u + 5u + uint32_t(s.comment.size()));
    // One time channel, five analog channels and three bit channels.
    ASSERT_EQ(m.channels.size(), 1u + 5u + 3u);
    // Four bytes of time, a 16-bit slot for each analog channel, and one byte shared by the bit
    // channels.
    EXPECT_EQ(m.recordSize, 4 + 2 * 5 + 1);
    EXPECT_EQ(m.records, 100u);

    const MdfCn& time = m.channels[0];
    EXPECT_EQ(time.type, 1);
    EXPECT_EQ(time.bits, 32);
    EXPECT_EQ(time.cc.unit, "s");
    const struct {
        size_t index;
        int firstBit, bits, ccType;
    } layout[] = {{1, 32, 10, 0}, {2, 48, 10, 1}, {3, 64, 10, 1}, {4, 80, 12, 0},
                  {5, 96, 13, 0}, {6, 112, 1, 0}, {7, 113, 1, 0}, {8, 114, 1, 0}};
    for (const auto& l : layout) {
        const MdfCn& c = m.channels[l.index];
        EXPECT_EQ(c.firstBit, l.firstBit) << c.shortName;
        EXPECT_EQ(c.bits, l.bits) << c.shortName;
        EXPECT_EQ(c.cc.type, l.ccType) << c.shortName;
        EXPECT_DOUBLE_EQ(c.rate, 0.08192);
    }
    // Texts cut to their fields; the long name whole.
    EXPECT_EQ(m.channels[3].shortName, std::string("Coolant with a name longer than thirty-two characters").substr(0, 31));
    EXPECT_EQ(m.channels[3].longName, "Coolant with a name longer than thirty-two characters");
    EXPECT_EQ(m.channels[3].cc.unit, std::string("degrees Celsius, as").substr(0, 19));
    // The 0.5-4.5 V input: its two points on the codes' own scale.
    EXPECT_EQ(m.channels[2].cc.p, (std::vector<double>{102.0, 20.0, 921.0, 300.0}));
    // 8191 needs all 13 bits, so a narrower field would lose it here.
    EXPECT_EQ(m.Raw(99, m.channels[5]), 8191u);
    EXPECT_EQ(m.Raw(98, m.channels[4]), 4095u);

    ScratchDir dir;
    ASSERT_EQ(ExportCsv(*doc, dir.file("s.csv"), &s), 0);
    const std::vector<uint8_t> csvBytes = ReadAll(dir.file("s.csv"));
    const auto rows = ParseCsv(std::string(csvBytes.begin(), csvBytes.end()));
    // Three heading rows come before the 100 samples, and row 1 has one column per MDF channel.
    ASSERT_EQ(rows.size(), 3u + 100u);
    ASSERT_EQ(rows[1].size(), m.channels.size());
    for (size_t c = 0; c < m.channels.size(); ++c) {
        const MdfCn& ch = m.channels[c];
        // One raw step of the channel (or of the time column), plus the CSV's rounding.
        double step = 0.08192;
        if (c >= 1 && c <= 5) {
            // MDF channels 1 to 4 are analog slots 0 to 3, and channel 5 is slot 5, because slot 4
            // is empty.
            const CChannel& dc = *doc->Analog(c == 5 ? 5 : int(c - 1));
            // The Wide channel allows 2 / 4095, about 0.00049, plus half a unit of the CSV's last
            // shown decimal.
            step = std::fabs(dc.rangeMax - dc.rangeMin) / (dc.steps - 1) + 0.5 * std::pow(10.0, -dc.GetDisplayDecimals());
            if (dc.lookupTable) step = 0.6 + 0.5;  // the steepest part of the table
        } else if (c > 5) {
            // Bit channels must match exactly.
            step = 0;
        }
        for (size_t r = 0; r < 100; ++r) {
            double want = 0;
            ASSERT_TRUE(ParseDoubleC(rows[3 + r][c], &want)) << rows[3 + r][c];
            EXPECT_NEAR(m.Physical(r, ch), want, step + 1e-6) << ch.shortName << " sample " << r;
        }
    }
}

TEST(MdfExport, ConversionKindsOfTables) {
    CLogDocument doc;
    auto full = Voltage(0, "Full", 0.0f, 5.0f);
    full->lookupTable = std::make_unique<LookupTable>();
    // Given in descending volts: the written table must still ascend.
    for (int i = 1023; i >= 0; --i) full->lookupTable->points.push_back({float(i) * 0.1f, float(i) * 5.0f / 1023.0f});
    full->RebuildTables();
    doc.PlaceAnalog(0, std::move(full));
    auto flat = Voltage(1, "Flat", 2.0f, 2.0f, 1);  // one step must not divide by zero
    doc.PlaceAnalog(1, std::move(flat));
    AddSession(doc, 3, 0);
    const std::vector<uint8_t> bytes = BuildMdfFile(doc, *doc.sessions, {}, 0);
    const MdfRead m = Reader(bytes).Read();
    ASSERT_EQ(m.error, "");
    const MdfCc& cc = m.channels[1].cc;
    // The table channel is written as a step table of 1024 pairs whose raws are the codes 0 to
    // 1023 in ascending order.
    EXPECT_EQ(cc.type, 2);
    ASSERT_EQ(cc.p.size(), 2048u);
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(cc.p[2 * i], double(i)) << "point " << i;
    // A single step still gives a linear CC: offset 2 and factor 0.
    EXPECT_EQ(m.channels[2].cc.p, (std::vector<double>{2.0, 0.0}));
    // The date and time fill their whole 10- and 8-character fields.
    EXPECT_EQ(m.date.size(), 10u);
    EXPECT_EQ(m.time.size(), 8u);
}

TEST(MdfExport, AllSessionsGoToSafeDistinctFileNames) {
    auto doc = MixedLog();
    // A second session repeats the first's name, and a third is named "..".
    SessionRecord* s2 = AddSession(*doc, 4, 1);
    s2->name = "../pull:1";  // the same name again
    SessionRecord* s3 = AddSession(*doc, 2, 1);
    s3->name = "..";
    ScratchDir dir;
    Sink sink;
    std::vector<std::string> asked;
    auto ask = [&](const std::string& p) {
        asked.push_back(p);
        return ReplaceAnswer::No;
    };
    // A file that differs only in the case of its extension; the export writes "log-Session 3.dat"
    // beside it without asking.
    ASSERT_TRUE(WriteAll(dir.file("log-Session 3.DAT"), {}));  // another case: a different file
    // With no session given, every session is exported; the ".DAT" given becomes ".dat" in each
    // file name.
    ASSERT_EQ(ExportMdf(*doc, dir.file("log.DAT"), nullptr, {}, ask, nullptr), 0);
    auto names = dir.list();
    std::sort(names.begin(), names.end());
    // The repeated name gets "-2", and the session named ".." is written under "Session 3".
    EXPECT_EQ(names, (std::vector<std::string>{"log-.._pull_1-2.dat", "log-.._pull_1.dat", "log-Session 3.DAT",
                                               "log-Session 3.dat"}));
    // No file had the exact name, so no replace question was asked.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Reader(ReadAll(dir.file("log-.._pull_1-2.dat"))).Read().records, 4u);

    // Asked again: "No" keeps a file, "Cancel" ends the export.
    const std::vector<uint8_t> kept = ReadAll(dir.file("log-.._pull_1.dat"));
    // On the second export each of the three files now exists and the callback is asked for each
    // one; the answer No leaves the 'x' file as it is.
    ASSERT_TRUE(WriteAll(dir.file("log-.._pull_1.dat"), {'x'}));
    EXPECT_EQ(ExportMdf(*doc, dir.file("log.dat"), nullptr, {}, ask, nullptr), 0);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(ReadAll(dir.file("log-.._pull_1.dat")), std::vector<uint8_t>{'x'});
    // Cancel makes the export return 1.
    EXPECT_EQ(ExportMdf(*doc, dir.file("log.dat"), nullptr, {}, [](const std::string&) { return ReplaceAnswer::Cancel; },
                        nullptr), 1);

    // A folder that is not there: 37001 with the file's name, nothing left behind.
    EXPECT_EQ(ExportMdf(*doc, dir.file("none/one.dat"), doc->sessions, {}, nullptr, nullptr), 1);
    ASSERT_EQ(sink.sink.ShownTexts().size(), 1u);
    EXPECT_NE(sink.sink.ShownTexts()[0].find("Could not write file"), std::string::npos);
    EXPECT_NE(sink.sink.ShownTexts()[0].find("none/one.dat"), std::string::npos);
}
