// What the manual says the program does, checked against the program doing
// it: the sentence is read from the manual's text, the behaviour from the
// code the dashboard runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../dashboard/FakeChannels.h"

namespace {

// The manual's paragraph that holds `text`, empty when none does.
std::string ManualParagraphWith(const std::string& text) {
    const char* root = std::getenv("TRAKMERE_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/logger/manual/Trakmere3_Manual.md");
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) return line;
    return {};
}

} // namespace

// "No gauges defined" > Auto define on a chain of more channels than it
// places: the manual names the number of dials it makes and that bit
// channels get none.
TEST(ManualClaims, AutoDefineMakesTheDialsTheManualNames) {
    tq::dash::test::FakeDocument doc;
    for (int slot = 0; slot < 9; ++slot) doc.Add(slot, "Volts_" + std::to_string(slot + 1));
    doc.analog[2]->kind = znx::kKindBit;
    tq::dash::CGaugeSet set(&doc);
    const int made = set.AutoDefine();
    set.Normalise();
    ASSERT_EQ(set.Count(), made);
    for (int i = 0; i < made; ++i) EXPECT_EQ(set.Definitions()[i].kind, tq::dash::kGaugeDial);

    const char* const words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight"};
    ASSERT_LT(made, 8);  // fewer than the analog channels: the manual must say how many
    const std::string said = ManualParagraphWith("**Auto define**");
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.find(std::string("a dial for each of the first ") + words[made] + " channels"), std::string::npos)
        << said;
    EXPECT_NE(said.find("bit channels are left out"), std::string::npos) << said;
}
