/*
 * Checks the fixed byte layout of a window placement, the checks decoding makes before it accepts
 * bytes, and the conversion between a placement and plain geometry. In that conversion, a window
 * moved to the parked position counts as hidden.
 */
#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tq;

TEST(WindowPlacement, EncodesTheFixedLayout) {
    WindowPlacement p;
    p.flags = 2;
    p.showCmd = ShowCmd::Maximized;
    p.minX = -32000; p.minY = -32000;
    p.left = 10; p.top = 20; p.right = 810; p.bottom = 620;
    // The expected bytes are a fixed table. Any change to field order or width breaks existing
    // stored placements.
    auto bytes = EncodeWindowPlacement(p);
    const std::vector<uint8_t> expect = {
        0x2C, 0, 0, 0,  2, 0, 0, 0,  3, 0, 0, 0,
        0x00, 0x83, 0xFF, 0xFF,  0x00, 0x83, 0xFF, 0xFF,  0xFF, 0xFF, 0xFF, 0xFF,  0xFF, 0xFF, 0xFF, 0xFF,
        10, 0, 0, 0,  20, 0, 0, 0,  0x2A, 0x03, 0, 0,  0x6C, 0x02, 0, 0,
    };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expect);

    WindowPlacement back;
    // Decoding and re-encoding must give back identical bytes.
    ASSERT_TRUE(DecodeWindowPlacement(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(EncodeWindowPlacement(back), bytes);
}

TEST(WindowPlacement, DecodeRefusesWrongSizeOrLength) {
    auto bytes = EncodeWindowPlacement(WindowPlacement{});
    WindowPlacement out;
    // A marker value that shows a refused decode leaves the output untouched.
    out.left = 77;
    EXPECT_FALSE(DecodeWindowPlacement(bytes.data(), 43, &out));
    EXPECT_FALSE(DecodeWindowPlacement(nullptr, 44, &out));
    std::vector<uint8_t> longer(bytes.begin(), bytes.end());
    longer.push_back(0);
    EXPECT_FALSE(DecodeWindowPlacement(longer.data(), longer.size(), &out));
    // The size stays right, but the leading field no longer agrees with it.
    bytes[0] = 40;
    EXPECT_FALSE(DecodeWindowPlacement(bytes.data(), bytes.size(), &out));
    EXPECT_EQ(out.left, 77);
}

TEST(WindowPlacement, GeometryAndParking) {
    struct Case {
        WindowPlacement p;
        WindowGeometry g;
    };
    // Sets only the show state and the rectangle; the other fields keep their defaults.
    auto P = [](uint32_t show, int l, int t, int r, int b) {
        WindowPlacement p;
        p.showCmd = show; p.left = l; p.top = t; p.right = r; p.bottom = b;
        return p;
    };
    // Width is right minus left and height is bottom minus top, e.g. 110-10=100, 220-20=200. An
    // inverted rectangle gives 0 rather than a negative size. Hide, or a left edge of -16000,
    // reports hidden.
    const Case cases[] = {
        {P(ShowCmd::Normal, 10, 20, 110, 220), {10, 20, 100, 200, false, false, false}},
        {P(ShowCmd::Minimized, 0, 0, 50, 40), {0, 0, 50, 40, false, true, false}},
        {P(ShowCmd::Maximized, 0, 0, 50, 40), {0, 0, 50, 40, false, false, true}},
        {P(ShowCmd::Normal, -16000, 5, -15700, 105), {-16000, 5, 300, 100, true, false, false}},
        {P(ShowCmd::Hide, 1, 2, 3, 4), {1, 2, 2, 2, true, false, false}},
        {P(ShowCmd::Normal, 100, 100, 50, 50), {100, 100, 0, 0, false, false, false}}, // inverted rect
    };
    for (const Case& c : cases) {
        WindowGeometry g = ToGeometry(c.p);
        // Labels failures with the case's left edge, which is not unique across cases.
        SCOPED_TRACE(c.p.left);
        EXPECT_EQ(g.x, c.g.x);
        EXPECT_EQ(g.y, c.g.y);
        EXPECT_EQ(g.width, c.g.width);
        EXPECT_EQ(g.height, c.g.height);
        EXPECT_EQ(g.hidden, c.g.hidden);
        EXPECT_EQ(g.minimized, c.g.minimized);
        EXPECT_EQ(g.maximized, c.g.maximized);
    }
    WindowGeometry hidden{300, 40, 640, 480, true, false, false};
    // Hiding is stored by parking: the width is kept, the show state is Normal, and reading it
    // back gives hidden again.
    WindowPlacement parked = FromGeometry(hidden);
    EXPECT_EQ(parked.left, kParkedX);
    EXPECT_EQ(parked.right - parked.left, 640);
    EXPECT_EQ(parked.showCmd, ShowCmd::Normal);
    EXPECT_TRUE(ToGeometry(parked).hidden);
}
