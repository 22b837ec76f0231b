#include "formula/RealtimeTrigger.h"

#include "settings/Settings.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "platform/MessageSink.h"
#include "platform/RegistryKey.h"
#include "testsupport/KilledStore.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tq;

namespace {

// What the log window would do with the trigger's requests: stopping clears
// the recording flag at once.
struct ScriptedCommands : ITriggerCommands {
    int stops = 0;
    int rearms = 0;
    void StopRecording() override {
        ++stops;
        Acquisition().recording.store(0);
    }
    void RecordTriggeredSession() override { ++rearms; }
};

// The live document of a small chain: Marker (slot 0) carries the frame's
// number, TPS (slot 1) and MAP (slot 2) drive the conditions, Brake (bit 0)
// is on in even frames.
struct TriggerTest : ::testing::Test {
    void SetUp() override {
        const char* names[] = {"Marker", "TPS", "MAP"};
        for (int slot = 0; slot < 3; ++slot) {
            auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
            c->name = names[slot];
            c->BuildLinearTable(0.0f, 1023.0f);
            doc.PlaceAnalog(slot, std::move(c));
        }
        ComputedChannelSpec bit;
        bit.name = "Brake";
        bit.isBit = true;
        auto brake = CChannel::CreateComputed(0, bit, false);
        brake->hasFormula = false;
        brake->formula.clear();
        doc.PlaceBit(0, std::move(brake));
        session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = session;
        Acquisition().recording.store(1);
    }
    void TearDown() override {
        slot.Delete();
        Acquisition().recording.store(0);
    }

    static TriggerConfig Config(const std::string& start, const std::string& stop, float pre = 0,
                                float startPersist = 0, float post = 0, float stopPersist = 0, int again = 0) {
        TriggerConfig c;
        c.startCondition = start;
        c.stopCondition = stop;
        c.settings = {pre, startPersist, post, stopPersist, start.empty() ? 0u : 1u, stop.empty() ? 0u : 1u, again};
        return c;
    }

    // Feeds one frame through the recording step; true when it was recorded.
    bool Feed(int marker, int tps, int map = 0) {
        znx::SampleFrame f{};
        for (auto& s : f.slots) s.status = znx::kStatusNoData;
        f.slots[0] = {znx::kStatusPlain, 0, int16_t(marker), 0};
        f.slots[1] = {znx::kStatusPlain, 0, int16_t(tps), 0};
        f.slots[2] = {znx::kStatusPlain, 0, int16_t(map), 0};
        f.slots[znx::kBitSlotBase] = {znx::kStatusPlain, 0, 0, marker % 2 == 0 ? 1 : 0};
        return RecordFrame(doc, session, f).stored;
    }
    std::vector<int> Markers() const {
        std::vector<int> out;
        for (int i = 0; i < session->count; ++i) out.push_back((*session->raw[0])[size_t(i)]);
        return out;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i) v.push_back(i);
        return v;
    }

    CLogDocument doc;
    SessionRecord* session = nullptr;
    ScriptedCommands commands;
    CRealtimeTriggerSlot slot;
    ScriptedMessageSink sink;
    ScopedMessageSink scoped{&sink};
};

} // namespace

TEST(TriggerSamples, SecondsBecomeWholeSamples) {
    EXPECT_EQ(TriggerSamples(1.0f), 12);
    EXPECT_EQ(TriggerSamples(300.0f), 3662);
    EXPECT_EQ(TriggerSamples(0.1f), 1);
    EXPECT_EQ(TriggerSamples(-3.0f), 0);
    EXPECT_EQ(TriggerSamples(std::nanf("")), 0);
    // A persistence nobody means is held, not overflowed.
    EXPECT_EQ(TriggerSamples(3.0e38f), 1000000000);
}

TEST_F(TriggerTest, PreRecordRingKeepsItsSamplesInOrder) {
    struct Case {
        float pre;
        int fireAt;
        std::vector<int> kept; // ring samples before the repeated triggering frame
    };
    const Case cases[] = {
        {0.0f, 20, {}},                  // no ring: the triggering frame comes first
        {0.1f, 20, {}},                  // a ring of one keeps nothing either
        {1.0f, 5, Range(0, 5)},          // ring not filled yet
        {1.0f, 20, Range(10, 20)},       // wrapped: 11 of 12 places, oldest first
        {1.0f, 22, Range(12, 22)},       // wrapped at its last place
        {1.0f, 23, Range(13, 23)},       // wrapped at its first place
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "pre " << k.pre << " fire at " << k.fireAt);
        session->count = 0;
        Acquisition().recording.store(1);
        ASSERT_TRUE(slot.Arm(doc, Config("TPS > 80", "", k.pre), &commands));
        for (int i = 0; i < k.fireAt; ++i) EXPECT_FALSE(Feed(i, 10));
        EXPECT_TRUE(slot.trigger()->Waiting());
        EXPECT_EQ(session->count, 0);
        // The frame that fires is the last ring sample and is recorded once more.
        EXPECT_TRUE(Feed(k.fireAt, 90));
        // No stop condition: the trigger steps out and the recording goes on.
        EXPECT_TRUE(Feed(100, 10));
        EXPECT_EQ(Acquisition().trigger.load(), nullptr);
        EXPECT_TRUE(Feed(101, 10));
        std::vector<int> want = k.kept;
        for (int m : {k.fireAt, 100, 101}) want.push_back(m);
        EXPECT_EQ(Markers(), want);
        // Bit words moved with their samples.
        for (int i = 0; i < session->count; ++i)
            EXPECT_EQ(session->bitMasks[size_t(i)], Markers()[size_t(i)] % 2 == 0 ? 1u : 0u) << "sample " << i;
        EXPECT_EQ(commands.stops, 0);
    }
}

TEST_F(TriggerTest, StartPersistenceCountsConsecutiveFrames) {
    ASSERT_TRUE(slot.Arm(doc, Config("TPS > 80", "", 0, 1.0f), &commands));
    int frame = 0;
    for (int i = 0; i < 11; ++i) EXPECT_FALSE(Feed(frame++, 90));
    EXPECT_FALSE(Feed(frame++, 10)); // an interruption starts the count over
    for (int i = 0; i < 11; ++i) EXPECT_FALSE(Feed(frame++, 90));
    EXPECT_TRUE(Feed(frame, 90)); // the twelfth hit in a row
    EXPECT_EQ(Markers(), std::vector<int>{frame});
}

TEST_F(TriggerTest, StopConditionPersistenceAndPostRecord) {
    struct Case {
        float stopPersist, post;
        int recordedAfterFirstStopHit; // frames recorded after the first one meeting the stop condition
    };
    const Case cases[] = {{0, 0, 0}, {0, 1.0f, 11}, {1.0f, 0, 11}, {0.5f, 0.5f, 10}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stop persistence " << k.stopPersist << " post " << k.post);
        session->count = 0;
        commands = {};
        Acquisition().recording.store(1);
        ASSERT_TRUE(slot.Arm(doc, Config("TPS > 80", "MAP > 50", 0, 0, k.post, k.stopPersist), &commands));
        EXPECT_TRUE(Feed(0, 90));
        EXPECT_FALSE(slot.trigger()->Waiting());
        for (int i = 1; i < 5; ++i) EXPECT_TRUE(Feed(i, 90, 10));
        int frame = 5;
        int recorded = -1; // the first stop hit itself is recorded
        while (Acquisition().recording.load() && frame < 200)
            recorded += Feed(frame++, 10, 60) ? 1 : 0;
        EXPECT_EQ(recorded, k.recordedAfterFirstStopHit);
        EXPECT_EQ(commands.stops, 1);
        EXPECT_EQ(commands.rearms, 0);
        EXPECT_EQ(Acquisition().trigger.load(), nullptr);
        EXPECT_EQ(session->count, 5 + 1 + k.recordedAfterFirstStopHit);
    }
}

TEST_F(TriggerTest, AutoRetriggerAsksForANewTriggeredSession) {
    ASSERT_TRUE(slot.Arm(doc, Config("TPS > 80", "MAP > 50", 0, 0, 0, 0, 1), &commands));
    EXPECT_TRUE(Feed(0, 90));
    EXPECT_TRUE(Feed(1, 90, 60)); // the frame after the start only takes up the stop condition
    EXPECT_TRUE(Feed(2, 90, 60));
    EXPECT_EQ(commands.stops, 0);
    Feed(3, 90, 60);
    EXPECT_EQ(commands.stops, 1);
    EXPECT_EQ(commands.rearms, 1);
    // The log window arms a fresh trigger, which waits again.
    Acquisition().recording.store(1);
    session->count = 0;
    ASSERT_TRUE(slot.Arm(doc, Config("TPS > 80", "MAP > 50"), &commands));
    EXPECT_FALSE(Feed(4, 10));
    EXPECT_TRUE(slot.trigger()->Waiting());
}

TEST_F(TriggerTest, OnlyAStopConditionRecordsAtOnce) {
    ASSERT_TRUE(slot.Arm(doc, Config("", "MAP > 50"), &commands));
    EXPECT_TRUE(Feed(0, 0, 10));
    EXPECT_TRUE(Feed(1, 0, 60));
    EXPECT_FALSE(Feed(2, 0, 10)); // recording stopped by the trigger
    EXPECT_EQ(Markers(), (std::vector<int>{0, 1}));
    EXPECT_EQ(commands.stops, 1);
}

TEST_F(TriggerTest, UnreadableConditionsAreDropped) {
    sink.Answer(MsgResult::Ok);
    sink.Answer(MsgResult::Ok);
    EXPECT_FALSE(slot.Arm(doc, Config("TPS >", "NoSuchChannel > 3"), &commands));
    EXPECT_EQ(sink.Shown().size(), 2u);
    EXPECT_EQ(Acquisition().trigger.load(), nullptr);
    EXPECT_TRUE(Feed(0, 90)); // untriggered recording

    sink.Answer(MsgResult::Ok);
    ASSERT_TRUE(slot.Arm(doc, Config("tps > 80", "MAP >"), &commands));
    EXPECT_TRUE(slot.trigger()->HasStartCondition());
    EXPECT_FALSE(slot.trigger()->HasStopCondition());
}

TEST_F(TriggerTest, DeletingWaitsForTheRecordingStep) {
    int waits = 0;
    CRealtimeTriggerSlot owned([&] {
        // By now the recording step cannot reach the trigger any more.
        EXPECT_EQ(Acquisition().trigger.load(), nullptr);
        ++waits;
    });
    ASSERT_TRUE(owned.Arm(doc, Config("TPS > 80", ""), &commands));
    EXPECT_EQ(Acquisition().trigger.load(), owned.trigger());
    ASSERT_TRUE(owned.Arm(doc, Config("TPS > 90", ""), &commands)); // replaces the first
    EXPECT_EQ(waits, 1);
    owned.Delete();
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(owned.trigger(), nullptr);
    EXPECT_EQ(Acquisition().trigger.load(), nullptr);
}

TEST(TriggerSettingsStore, RecordAndConditionsRoundTrip) {
    tqtest::TempDir dir{"trigger"};
    setenv("TRAKMERE_REGISTRY_DIR", (dir.path() + "/store").c_str(), 1);
    EXPECT_EQ(LoadTriggerConfig().startCondition, ""); // no key: all 0

    TriggerConfig c;
    c.settings = {2.5f, 1.0f, 300.0f, 0.25f, 0, 0, 1};
    c.startCondition = "RPM > 3000 AND TPS > 80";
    c.stopCondition = "RPM < 1000";
    ASSERT_TRUE(StoreTriggerConfig(c));

    RegistryKey key;
    ASSERT_TRUE(key.Open(SettingsKeyName()));
    uint8_t raw[64];
    uint32_t size = sizeof raw;
    ASSERT_EQ(key.Read("AutoTrigger", raw, &size), RegResult::Ok);
    ASSERT_EQ(size, 28u);
    const uint8_t want[28] = {0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x96, 0x43, 0x00, 0x00,
                              0x80, 0x3e, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 28), std::vector<uint8_t>(want, want + 28));
    size = sizeof raw;
    ASSERT_EQ(key.Read("AutoTrigEnd", raw, &size), RegResult::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), size), std::string("RPM < 1000", 11)); // NUL kept

    TriggerConfig back = LoadTriggerConfig();
    EXPECT_EQ(back.startCondition, c.startCondition);
    EXPECT_EQ(back.stopCondition, c.stopCondition);
    EXPECT_EQ(back.settings.preRecord, 2.5f);
    EXPECT_EQ(back.settings.autoRetrigger, 1);

    // A condition taken away clears its marker; the old text is not read back.
    c.stopCondition.clear();
    ASSERT_TRUE(StoreTriggerConfig(c));
    EXPECT_EQ(LoadTriggerConfig().stopCondition, "");
    EXPECT_EQ(LoadTriggerConfig().startCondition, c.startCondition);
    unsetenv("TRAKMERE_REGISTRY_DIR");
}

// The dialog's OK stores the record and both texts in one replacement of
// the key: killed before it or after, the next triggered recording reads
// the old settings whole or the new ones whole, never the new start
// condition with the old times or a marker whose text was never written.
TEST(TriggerSettingsStore, AStoreKilledAtEachStepLeavesTheOldSettingsOrTheNew) {
    tqtest::TempDir dir{"triggerkill"};
    setenv("TRAKMERE_REGISTRY_DIR", (dir.path() + "/store").c_str(), 1);
    TriggerConfig old, now;
    old.settings = {1.0f, 0.5f, 2.0f, 0.0f, 0, 0, 0};
    old.startCondition = "RPM > 3000";
    old.stopCondition = "RPM < 1000";
    now.settings = {10.0f, 2.0f, 0.0f, 1.5f, 0, 0, 1};
    now.startCondition = "TPS > 80";  // and no stop condition any more
    struct Read {
        std::vector<float> times;
        std::string start, stop;
        int32_t retrigger;
        bool operator==(const Read& o) const {
            return times == o.times && start == o.start && stop == o.stop && retrigger == o.retrigger;
        }
    };
    auto read = [](const TriggerConfig& c) {
        const TriggerSettings& t = c.settings;
        return Read{{t.preRecord, t.startPersistence, t.postRecord, t.stopPersistence},
                    c.startCondition, c.stopCondition, t.autoRetrigger};
    };
    int replacements = 0;
    ASSERT_NO_FATAL_FAILURE(tqtest::KillStoreAtEachStep(
        [&] {
            RegistryKey::DeleteKey(SettingsKeyName());
            ASSERT_TRUE(StoreTriggerConfig(old));
        },
        [&] { StoreTriggerConfig(now); },
        [&] {
            const Read got = read(LoadTriggerConfig());
            EXPECT_TRUE(got == read(old) || got == read(now)) << got.start << " / " << got.stop;
        },
        &replacements));
    EXPECT_EQ(replacements, 1);
    unsetenv("TRAKMERE_REGISTRY_DIR");
}
