#include "platform/StringTable.h"

#include <gtest/gtest.h>

using namespace tq;

// Several people append to the table; lookups rely on it staying sorted.
TEST(StringTable, SortedUniqueAndNonEmpty) {
    const StringEntry* e = StringTableBegin();
    ASSERT_GT(StringTableSize(), 0u);
    for (size_t i = 0; i < StringTableSize(); ++i) {
        SCOPED_TRACE(e[i].id);
        ASSERT_NE(e[i].text, nullptr);
        if (i > 0) {
            EXPECT_LT(e[i - 1].id, e[i].id);
        }
        EXPECT_EQ(LoadString(e[i].id), e[i].text); // every entry is reachable
    }
}

TEST(StringTable, LooksUpByIdAndUnknownIsEmpty) {
    EXPECT_EQ(LoadString(37002), "An error occured opening the file");
    EXPECT_EQ(LoadString(1145), "%d min %.02f sec");
    EXPECT_EQ(LoadString(110), "Volt");
    for (int unknown : {0, -1, 111, 1144, 99999}) {
        EXPECT_EQ(LoadString(unknown), "") << unknown;
        EXPECT_EQ(FindString(unknown), nullptr) << unknown;
    }
}

TEST(StringTable, FillTextReplacesMarkersInOrderAndKeepsTheRest) {
    EXPECT_EQ(FillText("Cannot convert %s from %s to %s", {"MAP", "kPa", "psi"}), "Cannot convert MAP from kPa to psi");
    EXPECT_EQ(FillText("%s and %s", {"one"}), "one and %s");  // markers beyond the args stay
    EXPECT_EQ(FillText("no marker", {"unused"}), "no marker");
    EXPECT_EQ(FillText("%s", {"100 %s"}), "100 %s");          // an argument is not searched again
    EXPECT_EQ(FillText("50%", {"x"}), "50%");
    EXPECT_EQ(FillText("", {}), "");
}
