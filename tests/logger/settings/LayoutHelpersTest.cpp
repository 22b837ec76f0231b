/*
 * Table-driven checks of the layout helpers: an axis range's tick step and decimals, rounding to a
 * step, sample counts shown as minutes and seconds, and byte-order swaps. Each table runs in a
 * loop whose failure message names the input. The time cases set a global flag that the test puts
 * back at the end.
 */
#include "settings/LayoutHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tq;

TEST(LayoutHelpers, ComputeTickStep) {
    // A nonzero decimalsOnly asks for the decimals alone; a NAN step marks a case whose out value
    // must stay untouched.
    struct Case { float a, b; int decimalsOnly; int decimals; float step; };
    const Case cases[] = {
        {0, 45, 0, 0, 5},
        {0, 0.45f, 0, 2, 0.05f},
        {0, 450, 1, 0, NAN}, // decimals only: step untouched
        {0, 0.45f, 1, 3, NAN},
        {0, 10, 0, 0, 1},
        {0, 100, 0, 0, 10},
        {0, 15, 0, 0, 2},
        {0, 25, 0, 0, 3},
        {0, 60, 0, 0, 10},
        {0, 4500, 0, 0, 500},
        {0, 2.5f, 0, 1, 0.3f},
        {45, 0, 0, 0, -5},      // descending range: negative step
        {3, 3, 0, 1, NAN},      // equal ends
        {0, INFINITY, 0, 1, NAN},
        {NAN, 1, 0, 1, NAN},
    };
    for (const Case& c : cases) {
        // -999 is a sentinel no case expects, so finding it proves nothing was written.
        float step = -999;
        EXPECT_EQ(ComputeTickStep(c.a, c.b, c.decimalsOnly, &step), c.decimals) << c.a << ".." << c.b;
        if (std::isnan(c.step)) {
            EXPECT_EQ(step, -999) << c.a << ".." << c.b;
        } else {
            // The tolerance is relative because steps such as 0.05f are not exact in float.
            EXPECT_NEAR(step, c.step, std::fabs(c.step) * 1e-5) << c.a << ".." << c.b;
        }
    }
    EXPECT_EQ(ComputeTickStep(0, 45, 0, nullptr), 0); // step out is optional
}

TEST(LayoutHelpers, RoundToStepDigit) {
    struct Case { float value, step, expect; };
    // A zero step gives the value back, and a negative step acts as its magnitude.
    const Case cases[] = {
        {7.3f, 0.5f, 7.0f}, {-7.3f, 2, -6}, {5, 0, 5},
        {1.0f, 0.375f, 0.74f},  // the step counts as 0.37
        {123, 25, 100}, {0.07f, 0.02f, 0.06f}, {7.3f, -0.5f, 7.0f},
        {3e30f, 0.5f, 3e30f},   // large values do not overflow
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RoundToStepDigit(c.value, c.step), c.expect, std::fabs(c.expect) * 1e-5f)
            << c.value << " by " << c.step;
}

TEST(LayoutHelpers, FormatSampleTime) {
    struct Case { int colon, samples; bool secondsOnly; const char* text; };
    // Each sample counts 81.92 ms: 1000 samples make 81.92 s, shown as "1 min 21.92 sec", or as
    // "1:21.92 sec" when colon is 1.
    const Case cases[] = {
        {0, 1000, false, "1 min 21.92 sec"},
        {1, 1000, false, "1:21.92 sec"},
        {0, 100, false, "8.19 sec"},
        {0, 0, false, "0.00 sec"},
        {0, 732, false, "59.97 sec"},
        {0, 733, false, "1 min 0.05 sec"},
        {0, 65536, false, "89 min 28.71 sec"},
        // Seconds below ten keep two digits; a minute never reads as 60 seconds.
        {1, 794, false, "1:05.04 sec"},
        {1, 36682, false, "50:04.99 sec"},
        {1, 1464, false, "1:59.93 sec"},
        {1, 13916, false, "19:00.00 sec"},
        {1, 1000, true, "81.92 sec"},
    };
    for (const Case& c : cases) {
        // Both formatters read this global, and it is reset after the loop so later tests see the
        // default.
        secondsOnlyTime = c.secondsOnly;
        EXPECT_EQ(FormatSampleTime(c.colon, c.samples), c.text);
        // The static variant hands back a char pointer, so it is compared by content.
        EXPECT_STREQ(FormatSampleTimeStatic(c.colon, c.samples), c.text);
    }
    secondsOnlyTime = false;
}

TEST(LayoutHelpers, ByteSwaps) {
    EXPECT_EQ(SwapWordBytes(0x1234), 0x3412);
    EXPECT_EQ(SwapDwordBytes(0x12345678u), 0x78563412u);
}
