#include "files/DifLog.h"
#include "files/LogFile.h"

#include "FileTestUtil.h"
#include "LogDocFixture.h"
#include "files/FileProgress.h"
#include "platform/StringTable.h"
#include "platform/MessageSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace tq;
using namespace tqtest;

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::vector<uint8_t> b = ReadAll(path);
    std::vector<std::string> out;
    std::string cur;
    for (uint8_t c : b) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            out.push_back(cur);
            cur.clear();
        } else {
            cur += char(c);
        }
    }
    return out;
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& s, size_t from = 0) {
    auto it = std::find(lines.begin() + long(from), lines.end(), s);
    return size_t(it - lines.begin());
}

// Two sessions (100 and 50 samples), three analog channels, one of them a
// mixture channel, and one bit channel; the second session lacks slot 2.
std::unique_ptr<CLogDocument> SmallLog() {
    auto doc = std::make_unique<CLogDocument>();
    doc->PlaceAnalog(0, std::make_unique<CChannel>(0, false, true, 14.7f));
    doc->PlaceAnalog(1, Voltage(1, "RPM", 0, 1023));
    doc->PlaceAnalog(2, Voltage(2, "TPS", 0, 5));
    doc->PlaceBit(0, BitChannel(0, "Launch"));
    AddSession(*doc, 100, 1);
    SessionRecord* s = AddSession(*doc, 50, 2);
    s->raw[2].reset();
    s->sampleOrigin = 10;
    return doc;
}

class StopAfter : public FileProgress {
public:
    void Prepare(int, bool, bool) override {}
    void SetProgress(int done) override { last = done; }
    void SetSession(int) override {}
    bool StopRequested() override { return last >= 100; }
    int last = 0;
};

// Asks to stop as soon as it is asked.
class StopAtOnce : public FileProgress {
public:
    void Prepare(int, bool, bool cancel) override { cancelAllowed = cancel; }
    void SetProgress(int) override {}
    void SetSession(int) override {}
    bool StopRequested() override { return true; }
    bool cancelAllowed = false;
};

} // namespace

TEST(DifLog, ExportLayout) {
    Sink sink;
    ScratchDir dir;
    auto doc = SmallLog();
    const std::string path = dir.file("log.dif");
    ASSERT_EQ(ExportDifLog(*doc, path, nullptr, nullptr), 0);
    std::vector<std::string> l = Lines(path);
    ASSERT_GT(l.size(), 12u);
    EXPECT_EQ(l[3], "VECTORS");
    EXPECT_EQ(l[4], "0,   164");
    EXPECT_EQ(l[5], "\"VQTR\"");
    EXPECT_EQ(l[6], "TUPLES");
    EXPECT_EQ(l[7], "0,5");
    EXPECT_EQ(l[8], "\"1222" + std::string(61, '0') + "2" + std::string(31, '0') + "\"");
    const size_t begin = IndexOf(l, "\"Input Description\""), end = IndexOf(l, "\"-End-\"");
    EXPECT_EQ(std::count(l.begin() + long(begin) - 2, l.begin() + long(end), "BOT"), 11);
    size_t s1 = IndexOf(l, "\"Session 1\""), s2 = IndexOf(l, "\"Session 2\"");
    ASSERT_LT(s2, l.size());
    EXPECT_EQ(l[IndexOf(l, "BOT", s1) + 2], "\"Time(sec)\"");
    EXPECT_EQ(l[IndexOf(l, "BOT", IndexOf(l, "BOT", s2) + 1) + 1], "0,0.819");   // first sample index 10
    // Decimals follow the range: 0..1023 none, 0..5 two.
    size_t range = IndexOf(l, "\"Range:\"");
    EXPECT_EQ(l[range + 3], "0,0");
    EXPECT_EQ(l[range + 5], "0,0.00");
    EXPECT_EQ(l.back(), "EOD");
    EXPECT_TRUE(sink.sink.ShownTexts().empty());
}

TEST(DifLog, RoundTripAndSpreadsheetResave) {
    Sink sink;
    ScratchDir dir;
    auto doc = SmallLog();
    doc->PlaceAnalog(3, Voltage(3, "Wide", 0, 4095, 4096));
    for (SessionRecord* s = doc->sessions; s; s = s->next) s->raw[3].emplace(size_t(s->count), int16_t(4000));
    const std::string path = dir.file("log.dif");
    ASSERT_EQ(ExportDifLog(*doc, path, nullptr, nullptr), 0);

    // The same file as a spreadsheet saves it: standard counts, no marker.
    std::vector<std::string> l = Lines(path);
    l[4] = "0,5";
    l[5] = "\"\"";
    l[7] = "0,166";
    l[8] = "\"\"";
    std::string resaved;
    for (const std::string& line : l) resaved += line + "\r\n";
    const std::string other = dir.file("resaved.dif");
    WriteAll(other, std::vector<uint8_t>(resaved.begin(), resaved.end()));

    for (const std::string& p : {path, other}) {
        std::unique_ptr<CLogDocument> back;
        ASSERT_EQ(ImportDifLog(back, p, nullptr), 0) << p;
        EXPECT_EQ(back->Analog(0)->kind, znx::kKindAfr);
        EXPECT_FLOAT_EQ(back->stoichRatio, 14.7f);
        EXPECT_EQ(back->Analog(1)->name, "RPM");
        EXPECT_EQ(back->Analog(1)->steps, 1024);
        EXPECT_EQ(back->Analog(3)->steps, 4096);
        ASSERT_TRUE(back->Bit(0));
        EXPECT_EQ(back->Bit(0)->name, "Launch");
        ASSERT_EQ(CountSessions(back->sessions), 2);
        SessionRecord* a = back->sessions;
        SessionRecord* b = a->next;
        EXPECT_EQ(a->count, 100);
        EXPECT_EQ(b->count, 50);
        EXPECT_EQ(*a->raw[1], *doc->sessions->raw[1]);        // exact where the decimals carry every code
        EXPECT_EQ((*a->raw[3])[7], 4000);
        EXPECT_FALSE(b->HasSlot(2));                            // the session without that channel
        for (int k = 0; k < 50; ++k) EXPECT_EQ(b->bitMasks[size_t(k)] & 1u, doc->sessions->next->bitMasks[size_t(k)] & 1u);
        // Values come back within half a display step.
        const CChannel& tps = *doc->Analog(2);
        for (int k = 0; k < 100; ++k)
            EXPECT_NEAR(back->Analog(2)->CodeToValue((*a->raw[2])[size_t(k)]), tps.CodeToValue((*doc->sessions->raw[2])[size_t(k)]), 0.0075);
    }
}

// The ratio scales every mixture range: one a float cannot carry through them
// is refused, and whatever imports also saves as a log that opens again.
TEST(DifLog, TheStoichiometricRatioMustLeaveRangesAFloatHolds) {
    Sink sink;
    ScratchDir dir;
    const std::string path = dir.file("ratio.dif"), saved = dir.file("ratio.log");
    ASSERT_EQ(ExportDifLog(*SmallLog(), path, nullptr, nullptr), 0);
    const std::vector<std::string> lines = Lines(path);
    const size_t cell = IndexOf(lines, "\"Stochiometric:\"") + 1;
    ASSERT_LT(cell, lines.size());
    ASSERT_EQ(lines[cell].rfind("0,14.7", 0), 0u);
    struct Case {
        const char* cell;
        bool reads;
        float ratio;
    };
    const Case cases[] = {
        {"0,14.7", true, 14.7f},
        {"0,0", true, 14.7f},   // no ratio given: the usual one
        {"0,6.4", true, 6.4f},
        {"0,1e308", false, 0},
        {"0,1e31", false, 0},
        {"0,-14.7", false, 0},
    };
    for (const Case& k : cases) {
        std::vector<std::string> l = lines;
        l[cell] = k.cell;
        std::string text;
        for (const std::string& line : l) text += line + "\r\n";
        ASSERT_TRUE(WriteAll(path, std::vector<uint8_t>(text.begin(), text.end())));
        std::unique_ptr<CLogDocument> doc;
        const size_t shown = sink.sink.ShownTexts().size();
        ASSERT_EQ(ImportDifLog(doc, path, nullptr) == 0, k.reads) << k.cell;
        if (!k.reads) {
            EXPECT_FALSE(doc);
            ASSERT_GT(sink.sink.ShownTexts().size(), shown) << k.cell;
            EXPECT_EQ(sink.sink.ShownTexts()[shown], FileMessageText(LoadString(1135), path)) << k.cell;
            continue;
        }
        EXPECT_FLOAT_EQ(doc->stoichRatio, k.ratio) << k.cell;
        EXPECT_TRUE(std::isfinite(doc->Analog(0)->rangeMax)) << k.cell;
        ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, saved, false), 0) << k.cell;
        std::unique_ptr<CLogDocument> back;
        ASSERT_EQ(CLogFileReader().ReadLog(saved, back), 0) << k.cell;
        EXPECT_EQ(CountSessions(back->sessions), 2) << k.cell;
    }
}

// Every data row as the format defines it, cell by cell with printf, against
// the exported bytes: channels of many widths and decimals (down to values too
// wide for the usual cell), codes outside the range, a session without one
// channel, a later sample origin and many sessions' worth of rows.
TEST(DifLog, DataRowsAreThePrintedValuesByteForByte) {
    Sink sink;
    ScratchDir dir;
    auto doc = std::make_unique<CLogDocument>();
    doc->PlaceAnalog(0, std::make_unique<CChannel>(0, false, true, 14.7f));
    doc->PlaceAnalog(1, Voltage(1, "RPM", 0, 1023));
    doc->PlaceAnalog(3, Voltage(3, "TPS", 0, 5));
    doc->PlaceAnalog(7, Voltage(7, "Temp", -40, 1200, 4096));
    doc->PlaceAnalog(9, Voltage(9, "Tiny", -0.004f, 0.004f));
    doc->PlaceAnalog(12, Voltage(12, "Huge", -3e30f, 3e30f));
    // Bits 0..7 fill a byte of the word; 9 and 12 do not.
    const std::vector<int> bits = {0, 1, 2, 3, 4, 5, 6, 7, 9, 12};
    for (int bit : bits) doc->PlaceBit(bit, BitChannel(bit, "Bit" + std::to_string(bit)));
    std::mt19937 rng(5);
    SessionRecord* a = AddSession(*doc, 3000, 1);
    SessionRecord* b = AddSession(*doc, 700, 2);
    for (SessionRecord* s : {a, b})
        for (int slot : {0, 1, 3, 7, 9, 12}) {
            if (!s->HasSlot(slot)) continue;
            const int steps = doc->Analog(slot)->steps;
            for (int16_t& v : *s->raw[size_t(slot)]) v = int16_t(int(rng() % unsigned(steps + 40)) - 20);
        }
    b->raw[3].reset();
    b->sampleOrigin = 123456;
    const std::string path = dir.file("rows.dif");
    ASSERT_EQ(ExportDifLog(*doc, path, nullptr, nullptr), 0);

    std::string want;
    char cell[512];
    for (SessionRecord* s : {a, b}) {
        want += "-1,0\r\nBOT\r\n";
        for (int n = 0; n < s->count; ++n) {
            std::snprintf(cell, sizeof cell, "0,%.3f\r\nV\r\n", double(n + s->sampleOrigin) * 0.08192);
            want += cell;
            for (int slot : {0, 1, 3, 7, 9, 12}) {
                if (!s->HasSlot(slot)) {
                    want += "1,0\r\n\"\"\r\n";
                    continue;
                }
                const CChannel& ch = *doc->Analog(slot);
                const int code = std::clamp(int((*s->raw[size_t(slot)])[size_t(n)]), 0, ch.steps - 1);
                std::snprintf(cell, sizeof cell, "0,%.*f\r\nV\r\n", ch.GetDisplayDecimals(), double(ch.CodeToValue(code)));
                want += cell;
            }
            for (int bit : bits) want += (s->bitMasks[size_t(n)] >> bit) & 1u ? "0,1\r\nV\r\n" : "0,0\r\nV\r\n";
            want += "-1,0\r\nBOT\r\n";
        }
        want.resize(want.size() - 11);
    }
    // The file's rows from the first sample of each session to the next session's title row.
    const std::vector<uint8_t> bytes = ReadAll(path);
    const std::string file(bytes.begin(), bytes.end());
    std::string got;
    size_t from = 0;
    for (int k = 0; k < 2; ++k) {
        const size_t title = file.find("\"Time(sec)\"", from);
        ASSERT_NE(title, std::string::npos);
        const size_t start = file.find("-1,0\r\nBOT\r\n", title);
        const size_t stop = file.find(k == 0 ? "-1,0\r\nBOT\r\n1,0\r\n\"Session 2\"" : "-1,0\r\nEOD\r\n", start);
        ASSERT_NE(stop, std::string::npos);
        got += file.substr(start, stop - start);
        from = stop;
    }
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at byte "
                             << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
}

TEST(DifLog, FailuresLeaveThingsAlone) {
    Sink sink;
    ScratchDir dir;
    auto doc = SmallLog();
    const std::string path = dir.file("log.dif");
    WriteAll(path, {'o', 'l', 'd'});
    StopAfter stop;
    EXPECT_NE(ExportDifLog(*doc, path, nullptr, &stop), 0);
    EXPECT_TRUE(sink.sink.ShownTexts().empty());   // stopping is no error
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.list().size(), 1u);

    // A channel-set import of a file that is no DIF log changes nothing.
    EXPECT_EQ(ImportDifInputDescription(*doc, path), 1);
    EXPECT_EQ(doc->Analog(1)->name, "RPM");
    EXPECT_EQ(CountSessions(doc->sessions), 2);
    std::unique_ptr<CLogDocument> none;
    const size_t before = sink.sink.ShownTexts().size();
    EXPECT_EQ(ImportDifLog(none, path, nullptr), 1);
    EXPECT_FALSE(none);
    // One message, and it names the file.
    ASSERT_EQ(sink.sink.ShownTexts().size(), before + 1);
    EXPECT_EQ(sink.sink.ShownTexts().back(), FileMessageText(LoadString(1135), path));

    // A good one replaces the channels and drops the sessions.
    ASSERT_EQ(ExportDifLog(*doc, path, nullptr, nullptr), 0);
    // A stopped log import leaves no document and is no error either.
    StopAtOnce stopAtOnce;
    EXPECT_EQ(ImportDifLog(none, path, &stopAtOnce), 1);
    EXPECT_TRUE(stopAtOnce.cancelAllowed);
    EXPECT_FALSE(none);
    EXPECT_EQ(sink.sink.ShownTexts().size(), before + 1);
    CLogDocument target;
    target.PlaceAnalog(9, Voltage(9, "Old", 0, 5));
    ASSERT_EQ(ImportDifInputDescription(target, path), 0);
    EXPECT_FALSE(target.Analog(9));
    EXPECT_EQ(target.Analog(2)->name, "TPS");
    EXPECT_EQ(target.Bit(0)->name, "Launch");
    EXPECT_EQ(target.sessions, nullptr);
}

// A DIF of a mixture log, written here as the export writes one: an AFR and
// a lambda column whose ranges and samples are those of a log recorded with
// the extended mixture range (5500 steps, lambda 0.5 to 5.999) or without it
// (1024 steps). Its samples come back as codes of one thousandth of lambda
// over the steps its ranges need, whatever today's mixture range: code =
// (value - lowest) / (0.001 x ratio) + 0.5, truncated inside the steps; the
// value read is (0.5 + code / 1000) x ratio. A save keeps codes and steps.
TEST(DifLog, MixtureSamplesKeepTheStepsOfTheFileWhateverTheRangeSetting) {
    Sink sink;
    ScratchDir dir;
    struct Sample {
        const char *afr, *lambda;   // the cells as written
        int afrCode, lambdaCode;    // by hand, as above
    };
    // Extended: one decimal for AFR (span 80.8), two for lambda (span 5.499).
    const std::vector<Sample> extended = {
        {"14.7", "1.00", 500, 500},   {"12.5", "0.85", 350, 350},   {"7.3", "0.49", 0, 0},
        {"22.4", "1.52", 1024, 1020}, {"36.8", "1.60", 2003, 1100}, {"45.1", "2.50", 2568, 2000},
        {"67.5", "4.59", 4092, 4090}, {"70.0", "4.70", 4262, 4200}, {"85.3", "5.99", 5303, 5490},
        {"88.2", "6.00", 5499, 5499},
    };
    // Without it: two decimals for AFR (span 15.04), three for lambda (span 1.023).
    const std::vector<Sample> plain = {
        {"14.70", "1.000", 500, 500},  {"12.50", "0.850", 350, 350}, {"7.35", "0.500", 0, 0},
        {"22.39", "1.523", 1023, 1023}, {"18.82", "1.300", 780, 800}, {"9.41", "0.672", 140, 172},
    };
    auto difOf = [](bool ext, const std::vector<Sample>& samples) {
        std::string t;
        auto line = [&](const std::string& l) { t += l + "\r\n"; };
        auto row = [&](const std::string& label, const std::vector<std::string>& cells) {
            line("-1,0");
            line("BOT");
            line("1,0");
            line("\"" + label + "\"");
            for (const std::string& c : cells) {
                if (c.empty() || c[0] == '"') {
                    line("1,0");
                    line(c.empty() ? "\"\"" : c);
                } else {
                    line("0," + c);
                    line("V");
                }
            }
        };
        for (const char* l : {"TABLE", "0,1", "\"EXCEL\"", "VECTORS", "0,    20", "\"VQTR\"", "TUPLES", "0,3"})
            line(l);
        line("\"122" + std::string(62, '0') + std::string(32, '0') + "\"");
        for (const char* l : {"DATA", "0,0", "\"\""}) line(l);
        row("Input Description", {"", ""});
        row("Stochiometric:", {"14.700000", ""});
        row("From device:", {"", ""});
        row("Name:", {"\"AFR\"", "\"Lambda\""});
        row("Unit:", {"\"AFR\"", "\"Lambda\""});
        row("Range:", ext ? std::vector<std::string>{"7.3", "0.50"} : std::vector<std::string>{"7.35", "0.500"});
        row("equiv(Sample):", {"0", "0"});
        row("to:", ext ? std::vector<std::string>{"88.2", "6.00"} : std::vector<std::string>{"22.39", "1.523"});
        row("equiv(Sample):", ext ? std::vector<std::string>{"5500", "5500"} : std::vector<std::string>{"1024", "1024"});
        row("Color:", {"14483676", "0"});
        row("-End-", {"", ""});
        row("Session 1", {"", ""});
        row("Time(sec)", {"\"AFR\"", "\"Lambda\""});
        int n = 0;
        for (const Sample& s : samples) {
            line("-1,0");
            line("BOT");
            line("0," + std::to_string(n++ * 0.08192).substr(0, 5));
            line("V");
            for (const char* v : {s.afr, s.lambda}) {
                line(std::string("0,") + v);
                line("V");
            }
        }
        line("-1,0");
        line("EOD");
        return std::vector<uint8_t>(t.begin(), t.end());
    };
    auto check = [](const CLogDocument& doc, const std::vector<Sample>& samples, int steps) {
        const CChannel* afr = doc.Analog(0);
        const CChannel* lambda = doc.Analog(1);
        ASSERT_TRUE(afr && lambda && doc.sessions && doc.sessions->HasSlot(0) && doc.sessions->HasSlot(1));
        EXPECT_EQ(afr->kind, znx::kKindAfr);
        EXPECT_EQ(lambda->kind, znx::kKindLambda);
        EXPECT_EQ(afr->steps, steps);
        EXPECT_EQ(lambda->steps, steps);
        ASSERT_EQ(doc.sessions->count, int(samples.size()));
        for (size_t k = 0; k < samples.size(); ++k) {
            const Sample& s = samples[k];
            SCOPED_TRACE(std::string("sample ") + s.afr + " / " + s.lambda);
            EXPECT_EQ((*doc.sessions->raw[0])[k], s.afrCode);
            EXPECT_EQ((*doc.sessions->raw[1])[k], s.lambdaCode);
            EXPECT_NEAR(afr->CodeToValue(s.afrCode), (0.5 + s.afrCode / 1000.0) * 14.7, 1e-4);
            EXPECT_NEAR(lambda->CodeToValue(s.lambdaCode), 0.5 + s.lambdaCode / 1000.0, 1e-5);
        }
    };
    struct Case {
        bool extendedAtExport, extendedAtOpen;
    };
    const bool was = ExtendedMixtureRange();
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string("extended at export ") + (c.extendedAtExport ? "on" : "off") + ", at open " +
                     (c.extendedAtOpen ? "on" : "off"));
        const std::vector<Sample>& samples = c.extendedAtExport ? extended : plain;
        const int steps = c.extendedAtExport ? 5500 : 1024;
        const std::string path = dir.file("mixture.dif"), saved = dir.file("mixture.log");
        ASSERT_TRUE(WriteAll(path, difOf(c.extendedAtExport, samples)));
        SetExtendedMixtureRange(c.extendedAtOpen);
        std::unique_ptr<CLogDocument> doc;
        ASSERT_EQ(ImportDifLog(doc, path, nullptr), 0);
        check(*doc, samples, steps);
        // Saved as a log and opened again, with the other setting too.
        ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, saved, false), 0);
        SetExtendedMixtureRange(!c.extendedAtOpen);
        std::unique_ptr<CLogDocument> back;
        ASSERT_EQ(CLogFileReader().ReadLog(saved, back), 0);
        check(*back, samples, steps);
        // As a channel set for the chain, its mixture channels take today's range.
        CLogDocument live;
        ASSERT_EQ(ImportDifInputDescription(live, path), 0);
        EXPECT_EQ(live.Analog(0)->steps, MixtureSteps());
        EXPECT_EQ(live.Analog(1)->steps, MixtureSteps());
    }
    SetExtendedMixtureRange(was);
    EXPECT_TRUE(sink.sink.ShownTexts().empty());
}
