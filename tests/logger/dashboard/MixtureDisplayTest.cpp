#include <gtest/gtest.h>

#include <cmath>

#include "dashboard/MixtureDisplay.h"

using tq::CChannel;
using tq::CLogDocument;

namespace {

// Lambda mixture in slot 0, a voltage input in 2, an AFR mixture in 5 and a
// computed channel in 7.
std::unique_ptr<CLogDocument> MixtureDocument(float ratio) {
    auto doc = std::make_unique<CLogDocument>();
    doc->ClearChannels();
    doc->stoichRatio = ratio;
    doc->PlaceAnalog(0, std::make_unique<CChannel>(0, false, true, 1.0f));
    doc->PlaceAnalog(2, std::make_unique<CChannel>(2, false, false, 1.0f));
    doc->PlaceAnalog(5, std::make_unique<CChannel>(5, false, true, 14.7f));
    tq::ComputedChannelSpec spec;
    spec.name = "calc";
    spec.formula = "1";
    spec.max = 1;
    doc->PlaceAnalog(7, CChannel::CreateComputed(7, spec, false));
    return doc;
}

} // namespace

TEST(MixtureDisplayTest, DeviceMultiplierTakesOverTheRatio) {
    struct Case { float ratio, multiplier; bool autoAfr, changed; float after; };
    const Case cases[] = {
        {14.7f, 0.0f, true, false, 14.7f},    // no multiplier reported yet
        {0.0f, 14.7f, false, true, 14.7f},    // an unset ratio is taken even without "autoafr"
        {14.7f, 14.6f, true, true, 14.6f},
        {14.7f, 14.6f, false, false, 14.7f},  // the user's ratio stays without "autoafr"
        {14.6f, 14.6f, true, false, 14.6f},
        {14.7f, -1.0f, true, false, 14.7f},   // a damaged stored ratio is no multiplier
        {0.0f, std::nanf(""), true, false, 0.0f},
        {14.7f, INFINITY, true, false, 14.7f},
    };
    for (const Case& c : cases) {
        float ratio = c.ratio;
        EXPECT_EQ(tq::dash::TakeAfrMultiplier(&ratio, c.multiplier, c.autoAfr), c.changed)
            << c.ratio << " " << c.multiplier << " " << c.autoAfr;
        EXPECT_FLOAT_EQ(ratio, c.after);
    }
}

TEST(MixtureDisplayTest, MixtureChannelsSwitchBetweenLambdaAndAfr) {
    auto doc = MixtureDocument(14.6f);
    const std::string afrUnit = CChannel(9, false, true, 14.7f).unit;
    const std::string lambdaUnit = CChannel(9, false, true, 1.0f).unit;
    EXPECT_FALSE(tq::dash::MixtureShownAsLambda(*doc));  // slot 5 shows AFR

    EXPECT_EQ(tq::dash::SetMixtureChannels(*doc, false), (std::vector<int>{0, 5}));
    for (int slot : {0, 5}) {
        const CChannel* c = doc->Analog(slot);
        EXPECT_EQ(c->kind, znx::kKindAfr);
        EXPECT_FLOAT_EQ(c->stoichRatio, 14.6f);
        EXPECT_EQ(c->unit, afrUnit);
        EXPECT_NEAR(c->CodeToValue(0), 7.3f, 1e-4);  // the value table follows the ratio
    }
    EXPECT_EQ(doc->Analog(2)->kind, znx::kKindVoltage);
    EXPECT_NEAR(doc->Analog(2)->CodeToValue(doc->Analog(2)->steps - 1), 5.0f, 1e-4);

    EXPECT_EQ(tq::dash::SetMixtureChannels(*doc, true), (std::vector<int>{0, 5}));
    EXPECT_TRUE(tq::dash::MixtureShownAsLambda(*doc));
    EXPECT_EQ(doc->Analog(5)->kind, znx::kKindLambda);
    EXPECT_EQ(doc->Analog(5)->unit, lambdaUnit);
    EXPECT_NEAR(doc->Analog(5)->CodeToValue(0), 0.5f, 1e-4);
}

TEST(MixtureDisplayTest, UnsetRatioShowsAfrOverThePetrolRange) {
    auto doc = MixtureDocument(0.0f);
    tq::dash::SetMixtureChannels(*doc, false);
    EXPECT_EQ(doc->Analog(0)->kind, znx::kKindAfr);
    EXPECT_NEAR(doc->Analog(0)->CodeToValue(0), tq::kDefaultStoichRatio * 0.5f, 1e-4);
}

TEST(MixtureDisplayTest, ChannelTablesAreRebuiltFromTheSettings) {
    auto doc = MixtureDocument(14.7f);
    CChannel* input = doc->Analog(2);
    input->rangeMax = 10.0f;  // as a configuration page leaves it
    EXPECT_EQ(tq::dash::RebuildChannelTables(*doc, 2), znx::kKindVoltage);
    EXPECT_NEAR(input->CodeToValue(input->steps - 1), 10.0f, 1e-4);
    EXPECT_EQ(tq::dash::RebuildChannelTables(*doc, 0), znx::kKindLambda);
    for (int empty : {1, 63, 64, 95, -1, 96}) EXPECT_EQ(tq::dash::RebuildChannelTables(*doc, empty), -1) << empty;
}

// A mixture channel whose kind the user changed sets the display: the
// dashboard follows when its display or another mixture channel differs.
TEST(MixtureDisplayTest, AChangedMixtureKindTellsTheDisplayToFollow) {
    auto doc = MixtureDocument(14.7f);  // lambda in 0, AFR in 5
    struct Case { std::vector<int> slots; bool shownLambda; std::optional<bool> follow; };
    const Case cases[] = {
        {{0}, true, true},          // the other meter still shows AFR
        {{5}, false, false},        // the other meter still shows lambda
        {{2, 7}, true, std::nullopt},  // no mixture channel changed
        {{}, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tq::dash::MixtureDisplayToFollow(*doc, c.slots, c.shownLambda), c.follow)
            << c.slots.size() << " " << c.shownLambda;
    tq::dash::SetMixtureChannels(*doc, false);  // both AFR now
    EXPECT_EQ(tq::dash::MixtureDisplayToFollow(*doc, {5}, false), std::nullopt);
    EXPECT_EQ(tq::dash::MixtureDisplayToFollow(*doc, {5}, true), false);  // the display still says lambda
}
