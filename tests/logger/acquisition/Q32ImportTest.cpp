/*
 * Imports GK-32 logger files into a log document and checks the result: the table of logger
 * channel codes, channel naming, and the .log path placed beside the source. It also checks
 * channels and sample values for one or several sessions, the per-session sample cap, and refusal
 * of damaged files with one message naming the file. Most input files come from the simulator's
 * --write-q32 option. A few are patched byte by byte from a good file or built through the
 * library's BuildQ32. Messages go to a scripted sink so they can be compared instead of shown.
 */
#include "acquisition/Q32Import.h"

#include "SimChain.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "platform/MessageSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace tq;
namespace fs = std::filesystem;

namespace {

class Q32Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Named by process id so parallel runs keep separate files; TearDown removes the whole
        // directory.
        dir = fs::temp_directory_path() / ("tq_q32_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A logger file written by the simulator.
    std::string Write(const std::string& name, const std::string& args)
    {
        std::string path = (dir / name).string();
        // The path is single-quoted for the shell, and a nonzero exit status records the failing
        // command.
        std::string cmd = std::string(ZNXSIM_PATH) + " --write-q32 '" + path + "' " + args;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    }
    static std::vector<uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::string Save(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = (dir / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path goes to the import.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    // Imports and returns the messages shown.
    std::unique_ptr<CLogDocument> Import(const std::string& path, std::vector<std::string>* shown = nullptr)
    {
        ScriptedMessageSink sink;
        // The scoped sink is in place only for this call, so the messages are copied out before it
        // goes.
        ScopedMessageSink scope(&sink);
        auto doc = ImportQ32Log(path);
        if (shown)
            for (const auto& m : sink.ShownTexts()) shown->push_back(m);
        return doc;
    }
    fs::path dir;
};

} // namespace

TEST(LoggerChannels, DefinitionsAndNames)
{
    const LoggerChannelDefinition* acc = FindLoggerChannel(4113);
    ASSERT_NE(acc, nullptr);
    EXPECT_STREQ(acc->name, "ACC25");
    EXPECT_EQ(acc->minimum, -0.25);
    EXPECT_STREQ(acc->unit, "g");
    EXPECT_STREQ(FindLoggerChannel(103)->name, "RPM2");
    EXPECT_STREQ(FindLoggerChannel(66)->name, "SHRTFT42");
    EXPECT_STREQ(FindLoggerChannel(99)->name, "CATEMP11");
    // Codes outside the table, including 4096 and the neighbours 104 and 4114 of known codes, give
    // null.
    for (int code : {-1, 104, 4096, 4114, 65535}) EXPECT_EQ(FindLoggerChannel(code), nullptr) << code;

    EXPECT_EQ(LoggerChannelName("DEV1", "ACC25"), "DEV1_ACC25");
    // Hyphens and spaces become underscores, and the result is cut to 63 characters: 80 letters
    // plus _RPM would be 84.
    EXPECT_EQ(LoggerChannelName("A-B", "RPM"), "A_B_RPM");
    EXPECT_EQ(LoggerChannelName("x y", "EQ_RAT"), "x_y_EQ_RAT");
    EXPECT_EQ(LoggerChannelName(std::string(80, 'a').c_str(), "RPM").size(), 63u);

    // Only the file's own extension is replaced; dots in the directory and the stem stay, and a
    // name without an extension gets .log appended.
    EXPECT_EQ(ImportedLogPath("/logs/run.1/day.q32"), "/logs/run.1/day.log");
    EXPECT_EQ(ImportedLogPath("/logs/run.1/day"), "/logs/run.1/day.log");
    EXPECT_EQ(ImportedLogPath("trip.2.q32"), "trip.2.log");
}

TEST_F(Q32Fixture, OneSessionWithTheLoggersOwnChannels)
{
    // A datalogger with five inputs whose functions the file names by code.
    auto path = Write("one.q32", "--chain 10:5 --frames 50 --codes 1,4113,4096,2,9999");
    std::vector<std::string> shown;
    // Codes 1, 4113 and 2 give logger channels named GK32_1_ plus the table name. 4096 and the
    // unknown 9999 fall back to the library's voltage channel, named after the slot counted from
    // one, so slot 2 is Volts_3.
    auto doc = Import(path, &shown);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(doc->origin, 3);
    EXPECT_EQ(doc->filePath, (dir / "one.log").string());

    struct Expect {
        int slot;
        const char* name;
        const char* unit;
        float min, max;
    } expect[] = {
        {0, "GK32_1_RPM", "RPM", 0, 10230},
        {1, "GK32_1_ACC25", "g", -0.25f, 0.25f},
        {2, "Volts_3", "Volts", 0, 5}, // code 4096: the library's own description
        {3, "GK32_1_TP", "%", 0, 100},
        {4, "Volts_5", "Volts", 0, 5}, // unknown code
    };
    for (const auto& e : expect) {
        CChannel* c = doc->Analog(e.slot);
        ASSERT_NE(c, nullptr) << e.slot;
        EXPECT_EQ(c->name, e.name);
        EXPECT_EQ(c->unit, e.unit);
        EXPECT_FLOAT_EQ(c->rangeMin, e.min);
        EXPECT_FLOAT_EQ(c->rangeMax, e.max);
        // The display order follows the slot.
        EXPECT_EQ(c->order, e.slot);
        EXPECT_EQ(c->visible, 1);
    }
    EXPECT_EQ(doc->Analog(5), nullptr);

    SessionRecord* s = doc->sessions;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->next, nullptr);
    EXPECT_EQ(s->name, "Session 1");
    EXPECT_NE(s->startTime, 0u);
    // The first three packets only bring the decoder into step.
    ASSERT_EQ(s->count, 47);
    EXPECT_EQ(s->displayed, 47);
    EXPECT_TRUE(s->bitMasks.empty());
    // Sample j is compared with simulator frame j + 3, the offset left by the three packets used
    // to bring the decoder into step.
    for (int j = 0; j < s->count; ++j)
        for (int slot = 0; slot < 5; ++slot)
            ASSERT_EQ((*s->raw[size_t(slot)])[size_t(j)], znxsim::SimChain::Value(uint32_t(j + 3), slot, false))
                << "sample " << j << " slot " << slot;
}

TEST_F(Q32Fixture, ImportedValuesAreTheOnesTheLiveChainShows)
{
    // The simulator's default chain: a meter's mixture and voltage inputs.
    // The channels the import builds must convert codes as the live
    // channels do, not read every code as full scale.
    auto doc = Import(Write("values.q32", "--frames 50"));
    ASSERT_NE(doc, nullptr);
    const SessionRecord* s = doc->sessions;
    ASSERT_NE(s, nullptr);
    int voltageChannels = 0;
    // Only voltage-kind channels are checked, each on a straight line from code 0 at rangeMin to
    // 1023 at rangeMax; code 512 on a 0 to 5 range gives about 2.502.
    for (int slot = 0; slot < kSessionSlots; ++slot) {
        const CChannel* c = doc->Analog(slot);
        if (!c || c->kind != znx::kKindVoltage) continue;
        ++voltageChannels;
        EXPECT_FLOAT_EQ(c->voltsHigh, 5.0f) << c->name;
        for (int j = 0; j < s->count; j += 7) {
            const int code = (*s->raw[size_t(slot)])[size_t(j)];
            EXPECT_NEAR(c->CodeToValue(code), c->rangeMin + (c->rangeMax - c->rangeMin) * code / 1023.0, 1e-3)
                << c->name << " code " << code;
        }
    }
    // Requiring more than two such channels keeps the loop from passing on a chain with none.
    EXPECT_GT(voltageChannels, 2);
    const CChannel* mixture = doc->Analog(0);
    ASSERT_TRUE(mixture && mixture->IsMixture());
    const int code = (*s->raw[0])[10];
    EXPECT_LT(mixture->CodeToValue(code), mixture->rangeMax) << "code " << code;
}

TEST_F(Q32Fixture, SeveralSessionsAndTheSessionCap)
{
    auto doc = Import(Write("three.q32", "--frames 20 --sessions 3"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(CountSessions(doc->sessions), 3);
    SessionRecord* s = doc->sessions;
    // The simulator numbers frames across the whole file, so session k's first sample is frame k *
    // 20 + 3.
    for (int k = 0; k < 3; ++k, s = s->next) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, "Session " + std::to_string(k + 1));
        // Twenty frames per session, less the three sync packets, leave 17 samples.
        EXPECT_EQ(s->count, 17);
        // Slot 0 is the meter's mixture reading.
        EXPECT_EQ((*s->raw[0])[0], znxsim::SimChain::Value(uint32_t(k * 20 + 3), 0, true));
    }
    // Each session keeps its own start time, with later sessions later.
    EXPECT_LT(doc->sessions->startTime, doc->sessions->next->startTime);

    auto big = Import(Write("big.q32", "--frames 70000"));
    ASSERT_NE(big, nullptr);
    // 70000 frames in one session exceed kMaxImportedSessionSamples; the import keeps that many
    // samples instead of failing.
    EXPECT_EQ(big->sessions->count, kMaxImportedSessionSamples);
}

TEST_F(Q32Fixture, DamagedFilesAreRefusedWithTheirMessage)
{
    // A file of `devices` meters whose one session holds frames of the default chain.
    auto ChainOf = [](int devices) {
        // Every device gets the same entry, so only the device count separates the refused
        // 256-device file from the one-device file that imports.
        std::vector<znx::ChainDevice> chain(size_t(devices), znx::ChainDevice{0, 255, 6, 1});
        znxsim::SimChain sim;
        znx::Q32SessionData session;
        session.date = {3, 14, 26, 9, 0, 0};
        for (uint32_t seq = 0; seq < 10; ++seq) {
            auto bytes = sim.FrameBytes(seq);
            session.bytes.insert(session.bytes.end(), bytes.begin(), bytes.end());
        }
        return znx::BuildQ32(znx::MakeChainDescription(chain), {session});
    };
    auto good = Read(Write("good.q32", "--frames 10 --codes 1,2"));
    const size_t chainBytes = 2 * 8; // meter and box entries
    // The offsets below step over chain description blocks of chainBytes each, so they hold only
    // for the two-code file that good.q32 is written with.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + long(at));
        return f;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"magic.q32", patched(0, {'X'}), "Invalid GK-32 log file"},
        {"l1.q32", patched(13, {1, 0}), "Invalid GK-32 log file"},
        {"l2.q32", patched(15 + chainBytes, {0, 0}), "Invalid GK-32 log file"},
        {"k.q32", patched(15 + chainBytes + 2 + chainBytes + 2, {0x40, 0}), "Invalid GK-32 log file"},
        {"cut.q32", std::vector<uint8_t>(good.begin(), good.begin() + 25), "An error occured reading the file"},
        {"nosession.q32", std::vector<uint8_t>(good.begin(), good.begin() + 15 + 2 * long(chainBytes) + 2 + 8),
         "GK-32 log is empty"},
        // More devices than a chain can hold: the library refuses the description.
        {"chain256.q32", ChainOf(256), "Invalid GK-32 log file"},
    };
    // Each message names the file it is about.
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        const std::string path = Save(c.name, c.bytes);
        EXPECT_EQ(Import(path, &shown), nullptr) << c.name;
        ASSERT_EQ(shown.size(), 1u) << c.name;
        // Each refusal shows exactly one message: the text, a newline, then the path, such as
        // "GK-32 log is empty" followed by the path of nosession.q32.
        EXPECT_EQ(shown[0], std::string(c.message) + "\n" + path) << c.name;
    }
    EXPECT_NE(Import(Save("chain1.q32", ChainOf(1))), nullptr) << "the same file with one device imports";
    std::vector<std::string> shown;
    const std::string missing = (dir / "missing.q32").string();
    // A file that is not there fails at opening rather than reading, and is reported in the same
    // text-and-path form.
    EXPECT_EQ(Import(missing, &shown), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "An error occured opening the file\n" + missing);

    // A file cut inside its session keeps what was recorded.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 30);
    auto doc = Import(Save("truncated.q32", truncated));
    ASSERT_NE(doc, nullptr);
    EXPECT_GT(doc->sessions->count, 0);
    // Ten frames yield at most 7 samples after the sync packets, so a count from 1 to 6 shows the
    // cut session was kept up to the damage.
    EXPECT_LT(doc->sessions->count, 7);
}
