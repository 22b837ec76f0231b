#include "document/AcquisitionState.h"
#include "document/LogDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <map>

using namespace tq;

namespace {

znx::SampleFrame Frame() {
    znx::SampleFrame f{};
    for (auto& s : f.slots) s.status = znx::kStatusNoData;
    return f;
}

void Put(znx::SampleFrame& f, int slot, uint8_t status, int16_t value, int32_t state = 0) {
    f.slots[slot] = {status, 0, value, state};
}

// A document with 1024-step 0..1023 channels in the given analog slots and a session.
struct Recorder : ::testing::Test {
    void SetUp() override {
        Acquisition().recording.store(1);
        for (int slot : {0, 1}) {
            auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
            c->BuildLinearTable(0.0f, 1023.0f);
            doc.PlaceAnalog(slot, std::move(c));
        }
        session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = session;
    }
    void TearDown() override {
        Acquisition().recording.store(0);
        Acquisition().trigger.store(nullptr);
    }
    // Appends one frame with slot 0 set, at sample `n`.
    void AppendAt(int n, uint8_t status, int16_t value) {
        session->count = n;
        znx::SampleFrame f = Frame();
        Put(f, 0, status, value);
        ASSERT_TRUE(doc.AppendFrame(session, f, 0));
    }
    int16_t At(int i) const { return (*session->raw[0])[size_t(i)]; }

    CLogDocument doc;
    SessionRecord* session = nullptr;
};

} // namespace

TEST_F(Recorder, StatusDecidesTheStoredCode) {
    struct Case { uint8_t status; int16_t value; int16_t code; };
    const Case cases[] = {
        {1, 77, 1023},   {2, 500, 0},   {3, 500, 0},    {4, 500, 0},   {5, 500, 0},    {6, 3, 0},
        {7, 500, 0},     {8, 500, 0},   {10, 500, 0},   {9, 5000, 1023}, {0, 5000, 1023}, {0x89, 300, 300},
        {9, 300, 300},   {0, 300, 300}, {9, -5, 0},     {0x80, -300, 0}, {0x81, 1, 1023},
    };
    for (const Case& k : cases) {
        session->count = 0;
        znx::SampleFrame f = Frame();
        Put(f, 0, k.status, k.value);
        doc.Analog(0)->lastFreshSample = -1;
        ASSERT_TRUE(doc.AppendFrame(session, f, 0));
        EXPECT_EQ(At(0), k.code) << "status " << int(k.status) << " value " << k.value;
    }
    // Slot 1 had no data in every frame; slot 2 has no channel and no array.
    EXPECT_EQ((*session->raw[1])[0], 0);
    EXPECT_FALSE(session->HasSlot(2));
}

TEST_F(Recorder, RepeatedValuesBetweenFreshOnesBecomeALine) {
    AppendAt(10, 9, 100);
    AppendAt(11, 0x89, 100);
    AppendAt(12, 0x89, 100);
    AppendAt(13, 0x89, 100);
    AppendAt(14, 9, 140);
    EXPECT_EQ(At(11), 110);
    EXPECT_EQ(At(12), 120);
    EXPECT_EQ(At(13), 130);
    EXPECT_EQ(At(14), 140);
    // Consecutive fresh values are stored as they came.
    AppendAt(15, 9, 7);
    AppendAt(16, 9, 900);
    EXPECT_EQ(At(15), 7);
    EXPECT_EQ(At(16), 900);
    // A falling line rounds the same way.
    AppendAt(17, 0x89, 900);
    AppendAt(18, 9, 899);
    EXPECT_EQ(At(17), 900);  // 900 - 0.5 + 0.5 truncated
}

TEST_F(Recorder, WritesOutOfSequenceStartGapFillingOver) {
    // An unrolled pre-trigger ring continues at an index that does not follow the last write.
    AppendAt(10, 9, 100);
    for (int i = 11; i < 20; ++i) (*session->raw[0])[size_t(i)] = 7;
    AppendAt(20, 9, 200);
    for (int i = 11; i < 20; ++i) EXPECT_EQ(At(i), 7) << i;

    // A new (shorter) session: the memory of the old one is dropped.
    AppendAt(0, 9, 50);
    AppendAt(1, 0x89, 50);
    AppendAt(2, 9, 70);
    EXPECT_EQ(At(1), 60);
}

TEST_F(Recorder, BitWordsFlagsAndComments) {
    auto bit = [](int id) { return CChannel::CreateComputed(id, {"b", "", 0, 1, "", true}, false); };
    doc.PlaceBit(0, bit(0));
    doc.PlaceBit(3, bit(3));
    session->flags[0] = int16_t(kSampleSelected);
    session->comments[0] = SampleComment::Make(1, "old");
    znx::SampleFrame f = Frame();
    Put(f, 64, 9, 0, 1);
    Put(f, 65, 9, 0, 1);     // no bit channel in slot 1
    Put(f, 67, 0x89, 0, 5);  // repeated, still on
    Put(f, 66, 9, 0, 0);
    ASSERT_TRUE(doc.AppendFrame(session, f, 0));
    EXPECT_EQ(session->bitMasks[0], 0x9u);
    EXPECT_EQ(session->flags[0], 0);
    EXPECT_FALSE(session->comments[0]);
}

TEST_F(Recorder, RecordingFlagForceAndFullSession) {
    znx::SampleFrame f = Frame();
    Put(f, 0, 9, 1);
    Acquisition().recording.store(0);
    EXPECT_FALSE(doc.AppendFrame(session, f, 0));
    EXPECT_FALSE(RecordFrame(doc, session, f).stored);
    EXPECT_EQ(session->count, 0);
    EXPECT_TRUE(doc.AppendFrame(session, f, 1));  // importers force it
    Acquisition().recording.store(1);

    const uint32_t before = uint32_t(std::time(nullptr));
    RecordOutcome first = RecordFrame(doc, session, f);
    EXPECT_TRUE(first.stored);
    EXPECT_EQ(session->count, 1);
    EXPECT_GE(session->startTime, before);
    session->startTime = 5;

    session->count = kMaxSessionSamples - 1;
    RecordOutcome last = RecordFrame(doc, session, f);
    EXPECT_TRUE(last.stored);
    EXPECT_TRUE(last.becameFull);
    RecordOutcome beyond = RecordFrame(doc, session, f);
    EXPECT_FALSE(beyond.stored);
    EXPECT_FALSE(beyond.becameFull);
    EXPECT_EQ(session->count, kMaxSessionSamples);
    EXPECT_EQ(session->startTime, 5u);
}

namespace {

struct ScriptedTrigger : IRealtimeTrigger {
    int answer = 0;
    bool removeSelf = false;
    int calls = 0;
    int Check(CLogDocument&, SessionRecord&, const znx::SampleFrame&) override {
        ++calls;
        if (removeSelf) Acquisition().trigger.store(nullptr);
        return answer;
    }
};

} // namespace

TEST_F(Recorder, TriggerDecidesWhetherAFrameIsRecorded) {
    ScriptedTrigger t;
    Acquisition().trigger.store(&t);
    znx::SampleFrame f = Frame();
    Put(f, 0, 9, 42);
    EXPECT_FALSE(RecordFrame(doc, session, f).stored);
    EXPECT_EQ(session->count, 0);
    EXPECT_EQ(session->startTime, 0u);
    t.removeSelf = true;  // a trigger that fires and goes lets this frame through
    EXPECT_TRUE(RecordFrame(doc, session, f).stored);
    EXPECT_EQ(session->count, 1);
    EXPECT_EQ(t.calls, 2);
}

namespace {

// Formulas of the form "slot:N" (the copy's value of slot N), "const:V" or "nan".
struct SlotCalculator : IFrameCalculator {
    std::string text;
    FormulaCompile SetFormula(const std::string& t, bool) override {
        text = t;
        return FormulaCompile::Ok;
    }
    double EvaluateFrame(const znx::SampleFrame& f, int) override {
        if (text.rfind("slot:", 0) == 0) return f.slots[std::stoi(text.substr(5))].value;
        if (text.rfind("const:", 0) == 0) return std::stod(text.substr(6));
        return std::nan("");
    }
};

struct SlotEngine : IFormulaEngine {
    int created = 0;
    std::unique_ptr<IFrameCalculator> CreateRealtime(CLogDocument&) override {
        ++created;
        return std::make_unique<SlotCalculator>();
    }
    void EvaluateSessions(CLogDocument&, int, const std::string&, double) override {}
};

std::unique_ptr<CChannel> Math(int id, const std::string& formula, float lo = 0.0f, float hi = 1023.0f) {
    return CChannel::CreateComputed(id, {"m", "", lo, hi, formula, false}, true);
}

} // namespace

TEST(FrameIngest, MathChannelsComputedInSlotOrderOnAClampedCopy) {
    SlotEngine engine;
    Services().formulas = &engine;
    CLogDocument doc;
    auto input = std::make_unique<CChannel>(7, false, false, 1.0f);
    doc.PlaceAnalog(7, std::move(input));
    doc.PlaceAnalog(3, Math(3, "slot:5"));
    doc.PlaceAnalog(5, Math(5, "const:500"));
    doc.PlaceAnalog(6, Math(6, "slot:7"));
    doc.PlaceAnalog(8, Math(8, "nan"));
    doc.PlaceAnalog(9, Math(9, "const:3", 2.0f, 2.0f));
    doc.PlaceAnalog(10, Math(10, "const:99999"));
    doc.PlaceBit(0, CChannel::CreateComputed(0, {"on", "", 0, 1, "const:1", true}, true));
    doc.PlaceBit(1, CChannel::CreateComputed(1, {"cmp", "", 0, 1, "const:1", true}, false));

    znx::SampleFrame f = Frame();
    Put(f, 5, 9, 321);
    Put(f, 7, 9, 5000);
    Put(f, 3, 10, 0, 77);
    doc.IngestFrame(f);
    EXPECT_EQ(f.slots[3].value, 321);  // slot 5's incoming value, not its new one
    EXPECT_EQ(f.slots[3].status, 9);
    EXPECT_EQ(f.slots[3].state, 0);
    EXPECT_EQ(f.slots[5].value, 500);
    EXPECT_EQ(f.slots[6].value, 1023);  // the input as clamped in the copy
    EXPECT_EQ(f.slots[7].value, 5000);  // device inputs leave unchanged
    EXPECT_EQ(f.slots[8].value, 0);     // NaN
    EXPECT_EQ(f.slots[9].value, 0);     // no span
    EXPECT_EQ(f.slots[10].value, 1023); // clamped to the range
    EXPECT_EQ(f.slots[64].status, 9);
    EXPECT_EQ(f.slots[64].state, 1);
    EXPECT_EQ(f.slots[65].status, 10);  // a computed (not math) bit channel is left alone

    // Calculators are kept until the formula changes.
    const int created = engine.created;
    doc.IngestFrame(f);
    EXPECT_EQ(engine.created, created);
    doc.Analog(5)->formula = "const:600";
    doc.Analog(5)->formulaDirty = 1;
    doc.IngestFrame(f);
    EXPECT_EQ(engine.created, created + 1);
    EXPECT_EQ(f.slots[5].value, 600);

    Services().formulas = nullptr;
    // Without a formula engine a math channel carries code 0.
    CLogDocument bare;
    bare.PlaceAnalog(2, Math(2, "const:5"));
    znx::SampleFrame g = Frame();
    Put(g, 2, 9, 700);
    bare.IngestFrame(g);
    EXPECT_EQ(g.slots[2].status, 9);
    EXPECT_EQ(g.slots[2].value, 0);
}
