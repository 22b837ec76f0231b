#include <gtest/gtest.h>

#include "app/LoggerApp.h"
#include "document/LogDocument.h"

namespace {

std::vector<std::pair<int, int>> Order(const tq::CLogDocument& doc) {
    std::vector<std::pair<int, int>> out;
    for (const tq::StoredSlot& s : tq::ExitStoreOrder(doc)) out.emplace_back(s.index, s.slot);
    return out;
}

} // namespace

TEST(ExitStoreOrderTest, ComputedChannelsFollowTheHighestDeviceSlot) {
    struct Case { std::vector<int> device; std::vector<int> computed; std::vector<std::pair<int, int>> expect; };
    const Case cases[] = {
        // Device channels 0-5, computed in 20-23: slots 0-5, then 6-9.
        {{0, 1, 2, 3, 4, 5}, {20, 21, 22, 23}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {20, 6}, {21, 7}, {22, 8}, {23, 9}}},
        // A gap among the device channels: numbering from their count would reuse slot 5.
        {{0, 1, 5}, {9, 10}, {{0, 0}, {1, 1}, {5, 5}, {9, 6}, {10, 7}}},
        {{}, {3}, {{3, 0}}},
    };
    for (const Case& c : cases) {
        tq::CLogDocument doc;
        doc.ClearChannels();
        for (int s : c.device) ASSERT_TRUE(doc.PlaceAnalog(s, std::make_unique<tq::CChannel>(s, false, false, 1.0f)));
        for (int s : c.computed) {
            tq::ComputedChannelSpec spec;
            spec.name = "calc" + std::to_string(s);
            spec.formula = "1";
            spec.max = 1;
            ASSERT_TRUE(doc.PlaceAnalog(s, tq::CChannel::CreateComputed(s, spec, true)));
        }
        EXPECT_EQ(Order(doc), c.expect);
    }
}
