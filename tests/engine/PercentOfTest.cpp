#include "engine/PercentOf.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <random>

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
                                         PercentCase{200, INT_MAX, 1073741824}, // ...823.5 goes to even
                                         PercentCase{2, 42949673, 0},           // 2147483650 does not fit
                                         PercentCase{-1, INT_MIN, 0},
                                         PercentCase{65536, 65535, 100}, PercentCase{65536, 327, 0},
                                         PercentCase{65536, 328, 1}));      // 0.5004 rounds up

// The definition itself, in 80-bit arithmetic; the engine computes the same values with integers.
std::int32_t percentIn80Bits(std::int32_t whole, std::int32_t part)
{
    if (whole == 0)
        return 0;
    const long double rounded = std::nearbyintl(static_cast<long double>(part) * 100.0L / whole);
    if (rounded > INT_MAX || rounded < INT_MIN)
        return 0;
    return static_cast<std::int32_t>(rounded);
}

TEST(PercentOfDefinitionTest, AgreesWithExtendedPrecisionEverywhere)
{
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    std::mt19937 random(42);
    std::uniform_int_distribution<std::int32_t> any(INT_MIN, INT_MAX);
    std::uniform_int_distribution<std::int32_t> small(-70000, 70000);
    for (int i = 0; i < 300000; ++i) {
        // Wholes and parts of every size, and ratios that land on or next to halves.
        const std::int32_t whole = i % 3 == 0 ? any(random) : small(random);
        const std::int32_t part = i % 3 == 1 ? any(random) : (i % 3 == 2 ? whole / 200 * (i % 401 - 200) + i % 2 : small(random));
        ASSERT_EQ(engine::PercentOf(whole, part), percentIn80Bits(whole, part)) << whole << ", " << part;
    }
    for (std::int32_t whole = 1; whole <= 400; ++whole)
        for (std::int32_t part = -1; part <= whole; ++part)
            ASSERT_EQ(engine::PercentOf(whole, part), percentIn80Bits(whole, part)) << whole << ", " << part;
}

} // namespace
