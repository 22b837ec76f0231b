/*
 * Exercises the session store, a linked list of session records that all share a head pointer and
 * hold per-slot sample arrays, selection flags, comments and bit masks. The tests cover creating,
 * trimming and freeing sessions, selection edges and cloning the selected part, and window-mean
 * smoothing backed by a kept unsmoothed copy. They also cover the nearest-comment search and
 * pasting a clipboard session as an overlay. Helpers build filled sessions and compute a direct
 * smoothing reference to check the running-sum result.
 */
#include "document/Session.h"

#include "document/Channel.h"

#include <gtest/gtest.h>

#include <random>

using namespace tq;

namespace {

// Turns a list of slot indices into the per-slot presence mask that CreateSessionLike takes.
std::array<bool, kSessionSlots> Slots(std::initializer_list<int> list) {
    std::array<bool, kSessionSlots> s{};
    for (int i : list) s[size_t(i)] = true;
    return s;
}

// A session of n samples whose slots hold the given values.
SessionRecord* Filled(SessionRecord* list, int n, std::initializer_list<int> slots,
                      int16_t (*value)(int slot, int i)) {
    // Both count and displayed are set to n; only the listed slots' arrays are written, and only
    // their first n entries.
    SessionRecord* s = CreateSessionLike(list, Slots(slots));
    s->count = s->displayed = n;
    for (int slot : slots)
        for (int i = 0; i < n; ++i) (*s->raw[size_t(slot)])[size_t(i)] = value(slot, i);
    return s;
}

int16_t Ramp(int, int i) { return int16_t(i * 10); }

void Select(SessionRecord* s, int from, int to) {
    // Marks samples from to to inclusive with kSampleSelected, keeping bit 0 set as well.
    for (int i = from; i <= to; ++i) s->flags[size_t(i)] = int16_t(kSampleSelected | 0x0001);
}

// The window mean computed directly, as the reference for the running sum.
std::vector<int16_t> DirectSmooth(const std::vector<int16_t>& in, int n, int w) {
    std::vector<int16_t> out(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        int64_t sum = 0;
        // Indices past either end are clamped, so an edge sample repeats: for i = 0 and w = 2 the
        // window is in[0] three times, then in[1] and in[2].
        for (int k = i - w; k <= i + w; ++k) sum += in[size_t(std::clamp(k, 0, n - 1))];
        // Integer division truncates toward zero, which is what the smoothing must match for
        // negative sums.
        out[size_t(i)] = int16_t(sum / (2 * w + 1));
    }
    return out;
}

} // namespace

TEST(SessionStore, CreateTrimAndListWalks) {
    CChannel analog(0, false, false, 1.0f);
    auto bit = CChannel::CreateComputed(1, {"B", "", 0, 1, "1", true}, true);
    AnalogChannelSlots channels{};
    channels[0] = &analog;
    channels[1] = bit.get();  // bit channels get no sample array
    channels[5] = &analog;
    // Slots 0 and 5 each get kMaxSessionSamples entries; slot 1 gets none. A new list's head is
    // the record itself.
    SessionRecord* a = CreateSession(nullptr, channels);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->head, a);
    EXPECT_TRUE(a->HasSlot(0));
    EXPECT_FALSE(a->HasSlot(1));
    EXPECT_TRUE(a->HasSlot(5));
    EXPECT_EQ(a->raw[0]->size(), size_t(kMaxSessionSamples));
    EXPECT_EQ(a->recordSize, 464);

    SessionRecord* b = CreateSession(a, channels);
    SessionRecord* c = CreateSession(b, channels);  // any member appends at the end
    EXPECT_EQ(c->head, a);
    EXPECT_EQ(CountSessions(c), 3);
    // Positions count from the head whatever member is passed: index 2 is c, and 3 is past the
    // end.
    EXPECT_EQ(GetSessionAt(2, b), c);
    EXPECT_EQ(GetSessionAt(3, b), nullptr);
    EXPECT_EQ(GetSessionIndex(b), 1);
    a->count = 10;
    c->count = 5;
    // Sums count over every member of the list: 10 + 0 + 5.
    EXPECT_EQ(GetTotalSampleCount(b), 15);
    b->name = "Pull 2";
    EXPECT_EQ(GetSessionName(b), "Pull 2");
    // An unnamed session is named from its 1-based position, so c at index 2 is "Session 3".
    EXPECT_EQ(GetSessionName(c), "Session 3");

    // Every per-sample array shrinks to count; the call returns that count and sets displayed to
    // it.
    EXPECT_EQ(TrimSessionArrays(a), 10);
    EXPECT_EQ(a->displayed, 10);
    EXPECT_EQ(a->raw[0]->size(), 10u);
    EXPECT_EQ(a->flags.size(), 10u);
    EXPECT_EQ(a->bitMasks.size(), 10u);
    EXPECT_EQ(a->comments.size(), 10u);
    EXPECT_TRUE(a->HasSlot(5));

    // Freeing the head hands the list to the second session.
    FreeSession(a);
    EXPECT_EQ(b->head, b);
    EXPECT_EQ(c->head, b);
    EXPECT_EQ(CountSessions(c), 2);
    FreeSessionList(c);
}

TEST(SessionSelection, EdgesRunsAndSelectedPart) {
    SessionRecord* s = Filled(nullptr, 10, {0}, Ramp);
    s->startTime = 1000;
    s->comments[1] = SampleComment::Make(1, "cut in");
    EXPECT_EQ(GetSelectionEdges(s), 0);
    EXPECT_EQ(HasSelectedSamples(s), 0);
    Select(s, 0, 2);
    Select(s, 7, 8);
    EXPECT_EQ(GetSelectionEdges(s), 3);
    // The two runs are samples 0 to 2 and 7 to 8.
    EXPECT_EQ(CountSelectedRuns(s), 2);
    EXPECT_EQ(HasSelectedSamples(s), 1);

    // Only the first run is cloned: 3 samples, sample 2 holding 20. startTime is unchanged because
    // the run starts at 0, and the comment at sample 1 comes along.
    SessionRecord* part = CloneSelectedPart(nullptr, s);
    EXPECT_EQ(part->count, 3);
    EXPECT_EQ(part->displayed, 3);
    EXPECT_EQ((*part->raw[0])[2], 20);
    EXPECT_EQ(part->startTime, 1000u);
    ASSERT_TRUE(part->comments[1]);
    EXPECT_EQ(part->comments[1]->Text(), "cut in");

    InvertSessionSelection(s);
    EXPECT_EQ(GetSelectionEdges(s), 2 | 4);
    FreeSession(part);
    FreeSession(s);

    // A cut that starts at sample 50 moves the start on by 4.096 s, truncated.
    SessionRecord* long_ = Filled(nullptr, 100, {3}, Ramp);
    long_->startTime = 1000;
    Select(long_, 50, 59);
    // Width-1 smoothing on slot 3 gives the source an unsmoothed copy, which the clone must carry
    // too.
    SetChannelSmoothing(long_, 3, 1, false);
    SessionRecord* cut = CloneSelectedPart(nullptr, long_);
    EXPECT_EQ(cut->startTime, 1004u);
    EXPECT_EQ(cut->count, 10);
    // On a ramp, a width-1 mean equals the middle value: (490+500+510)/3 = 500.
    EXPECT_EQ((*cut->raw[3])[0], 500);
    ASSERT_TRUE(cut->unsmoothed);
    // The clone's unsmoothed copy is cut to the same 10 samples, ending at the recorded 59*10 =
    // 590.
    EXPECT_EQ(cut->unsmoothed->count, 10);
    EXPECT_EQ((*cut->unsmoothed->raw[3])[9], 590);
    FreeSession(cut);
    FreeSession(long_);
}

TEST(SessionSmoothing, WindowMeanWithRepeatedEnds) {
    SessionRecord* s = Filled(nullptr, 10, {0, 3, 40}, Ramp);
    SetChannelSmoothing(s, 0, 2, false);
    ASSERT_TRUE(s->unsmoothed);
    EXPECT_EQ((*s->raw[0])[0], (0 + 0 + 0 + 10 + 20) / 5);
    EXPECT_EQ((*s->raw[0])[9], (70 + 80 + 90 + 90 + 90) / 5);
    // Away from the ends a ramp is unchanged: (30+40+50+60+70)/5 = 50.
    EXPECT_EQ((*s->raw[0])[5], 50);
    // Value means are taken over the recorded codes, in floating point.
    CChannel ch(0, false, false, 1.0f);
    // At sample 0 the window's recorded codes 0, 0, 0, 10 and 20 are looked up in the channel's
    // table and divided by 5.0.
    EXPECT_FLOAT_EQ(GetSmoothedValue(s, 0, 0, ch.GetValueTable()),
                    float((ch.valueTable[0] * 3 + ch.valueTable[10] + ch.valueTable[20]) / 5.0));

    SetChannelSmoothing(s, 40, 3, false);
    SetChannelSmoothing(s, 3, 0, false);  // never smoothed: the copy stays for slots 0 and 40
    EXPECT_TRUE(s->unsmoothed);
    // Width 0 restores slot 0 from the unsmoothed copy, so sample 0 is back to 0, while slot 40
    // still needs the copy.
    SetChannelSmoothing(s, 0, 0, false);
    EXPECT_EQ((*s->raw[0])[0], 0);
    EXPECT_TRUE(s->unsmoothed);
    // Slot 40 is the last smoothed slot, so setting it to width 0 frees the copy.
    SetChannelSmoothing(s, 40, 0, false);
    EXPECT_FALSE(s->unsmoothed);
    EXPECT_EQ((*s->raw[40])[9], 90);
    FreeSession(s);
}

TEST(SessionSmoothing, RunningSumMatchesDirectSum) {
    std::mt19937 rng(7);
    struct Case { int n, w; };
    // Cases n=1 and n=2 with w=255 make the window far wider than the data, so every index is
    // clamped.
    for (const Case& k : {Case{1, 1}, Case{2, 255}, Case{10, 2}, Case{600, 1}, Case{600, 37}, Case{700, 255}, Case{5000, 100}}) {
        SessionRecord* s = CreateSessionLike(nullptr, Slots({0}));
        s->count = k.n;
        std::vector<int16_t> rec(size_t(k.n));
        // Negative codes truncate toward zero; extremes at the widest window stress the sum.
        for (int16_t& v : rec) v = k.w == 255 ? int16_t(rng() % 2 ? 32767 : -32768) : int16_t(int(rng() % 9000) - 1000);
        std::copy(rec.begin(), rec.end(), s->raw[0]->begin());
        SetChannelSmoothing(s, 0, k.w, false);
        const std::vector<int16_t> want = DirectSmooth(rec, k.n, k.w);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), s->raw[0]->begin())) << k.n << " w " << k.w;
        // Same width again without force leaves the samples; ReapplySmoothing recomputes.
        (*s->raw[0])[0] = 12345;
        SetChannelSmoothing(s, 0, k.w, false);
        EXPECT_EQ((*s->raw[0])[0], 12345);
        // The 12345 comes back as want[0], so ReapplySmoothing reads from the unsmoothed copy and
        // not from the current samples.
        ReapplySmoothing(s);
        EXPECT_EQ((*s->raw[0])[0], want[0]);
        FreeSession(s);
    }
}

TEST(SessionSmoothing, WholeQuotientsStayExact) {
    // A constant slot sums to an exact multiple of the width: its mean is the constant itself.
    SessionRecord* s = CreateSessionLike(nullptr, Slots({0}));
    s->count = 3;
    for (int w = 1; w <= 255; w += 2) {
        for (int c = -32768; c <= 32767; c += 251) {
            std::fill(s->raw[0]->begin(), s->raw[0]->begin() + 3, int16_t(c));
            // After the first pass smoothing reads from the unsmoothed copy, so the copy must hold
            // the constant as well.
            if (s->unsmoothed) std::fill(s->unsmoothed->raw[0]->begin(), s->unsmoothed->raw[0]->begin() + 3, int16_t(c));
            // Force recomputes even when w repeats, which it does for every c under the same w.
            SetChannelSmoothing(s, 0, w, true);
            // Sample 1's window is the constant 2w+1 times, so the quotient is exact at any width
            // up to 255.
            ASSERT_EQ((*s->raw[0])[1], c) << "w " << w;
        }
    }
    FreeSession(s);
}

TEST(SessionComments, NearestCommentPrefersLaterSamples) {
    SessionRecord* s = Filled(nullptr, 200, {0}, Ramp);
    s->comments[95] = SampleComment::Make(1, "before");
    s->comments[105] = SampleComment::Make(1, "after");
    struct Case { int from, window; const char* text; int at; };
    const Case cases[] = {
        {100, 10, "after", 105}, {100, 5, nullptr, 100}, {95, 0, "before", 95}, {96, 0, nullptr, 96},
        {100, 6, "after", 105},  {-1, 10, nullptr, -1},  {200, 10, nullptr, 200},
    };
    for (const Case& k : cases) {
        int pos = k.from;
        const SampleComment* c = FindSampleComment(s, &pos, k.window);
        if (k.text) {
            ASSERT_TRUE(c) << k.from << "/" << k.window;
            EXPECT_EQ(c->Text(), k.text);
        } else {
            EXPECT_FALSE(c) << k.from << "/" << k.window;
        }
        EXPECT_EQ(pos, k.at);
    }
    // A copy is head plus text; a type-2 comment is the head alone.
    EXPECT_EQ(CloneSampleComment(*s->comments[95])->block.size(), 128u + 6);
    EXPECT_EQ(SampleComment::Make(2, "ignored")->CopySize(), 128u);
    FreeSessionComments(s);
    // FreeSessionComments empties the comments array itself, not only its entries.
    EXPECT_TRUE(s->comments.empty());
    FreeSession(s);
}

TEST(SessionClipboardPaste, OverlayTakesMarkedSlotsFromRecordedSamples) {
    SessionRecord* target = Filled(nullptr, 20, {0, 1, 2}, Ramp);
    // The target's slot-1 width is set directly without smoothing the target; the overlay smooths
    // its own copy with it.
    target->smoothing[1] = 1;
    SessionRecord* src = Filled(nullptr, 8, {0, 1, 9}, [](int slot, int i) { return int16_t(slot * 100 + i); });
    src->startTime = 77;
    // Source slot 0 is smoothed with width 2, so the overlay must read the unsmoothed copy.
    SetChannelSmoothing(src, 0, 2, false);
    src->bitMasks[3] = 0x5;
    SessionClipboard& clip = TheSessionClipboard();
    clip.session = src;
    clip.pasteSlots = Slots({0, 1, 9});

    // The overlay takes count and startTime from the clipboard session. It keeps only slots that
    // are both in pasteSlots and have an array in the target, and target->overlay owns it.
    SessionRecord* o = CloneClipboardSession(target);
    ASSERT_TRUE(o);
    EXPECT_EQ(target->overlay.get(), o);
    EXPECT_EQ(o->count, 8);
    EXPECT_EQ(o->startTime, 77u);
    EXPECT_EQ((*o->raw[0])[0], 0);    // from the recorded copy, not the smoothed samples
    EXPECT_EQ((*o->raw[1])[0], 100);  // smoothed here with the target's width 1: (100+100+101)/3
    EXPECT_EQ((*o->raw[1])[7], 106);  // (106+107+107)/3
    EXPECT_FALSE(o->HasSlot(2));      // not on the clipboard
    EXPECT_FALSE(o->HasSlot(9));      // no array in the target
    EXPECT_EQ(o->bitMasks[3], 0x5u);

    // Freeing the clipboard's session empties the clipboard.
    FreeSession(src);
    EXPECT_EQ(clip.session, nullptr);
    EXPECT_EQ(CloneClipboardSession(target), nullptr);

    // Freeing a slot's data also drops the slot from the overlay and resets its smoothing width to
    // 0.
    FreeSessionChannelData(target, 0);
    EXPECT_FALSE(target->HasSlot(0));
    EXPECT_FALSE(target->overlay->HasSlot(0));
    EXPECT_EQ(target->smoothing[0], 0);
    FreeSession(target);
}
