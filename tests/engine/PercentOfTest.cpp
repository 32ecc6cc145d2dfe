#include "engine/PercentOf.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct PercentCase {
    std::int32_t whole;
    std::int32_t part;
    std::int32_t expected;
};

class PercentOfTest : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentOfTest, RoundsHalfToEvenAndNeverFails)
{
    const PercentCase c = GetParam();
    EXPECT_EQ(engine::PercentOf(c.whole, c.part), c.expected) << c.whole << ", " << c.part;
}

INSTANTIATE_TEST_SUITE_P(Table, PercentOfTest,
                         testing::Values(PercentCase{8, 1, 12},            // 12.5 goes to the even neighbour
                                         PercentCase{8, 3, 38},            // 37.5
                                         PercentCase{3, 2, 67},            // 66.67
                                         PercentCase{200, 199, 100},       // 99.5: the last item shows 100
                                         PercentCase{200, 0, 0},           //
                                         PercentCase{0, 0, 0},             // division fails
                                         PercentCase{0, 5, 0},             //
                                         PercentCase{1, 30000000, 0},      // 3e9 does not fit 32 bits
                                         PercentCase{1, 21474836, 2147483600}, // still fits
                                         PercentCase{-8, 1, -12},          // signed whole, as the type allows
                                         PercentCase{1, -30000000, 0},     // below the lowest 32-bit value
                                         PercentCase{INT_MAX, INT_MAX - 1, 100},
                                         PercentCase{65536, 65535, 100}, PercentCase{65536, 327, 0},
                                         PercentCase{65536, 328, 1}));      // 0.5004 rounds up

} // namespace
