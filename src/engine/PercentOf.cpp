#include "engine/PercentOf.h"

#include <limits>

namespace engine {

// The gauge values are defined as part * 100 / whole in 80-bit floating point, rounded half to even.
// Integer arithmetic gives exactly those values and is many times faster than the x87 rounding, which
// matters because the gauge is set after every row. It is exact because the quotient of two integers of
// this size is never closer to a half than 1 / (2 * whole), while the 80-bit quotient is within half a unit
// of its last place of the true one, which is smaller for every value that fits the result.
std::int32_t PercentOf(std::int32_t whole, std::int32_t part)
{
    if (whole == 0)
        return 0;
    std::int64_t numerator = static_cast<std::int64_t>(part) * 100;
    std::int64_t denominator = whole;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    std::int64_t quotient = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    if (remainder < 0) { // make the quotient the floor, the remainder non-negative
        --quotient;
        remainder += denominator;
    }
    if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
        ++quotient;
    if (quotient > std::numeric_limits<std::int32_t>::max() || quotient < std::numeric_limits<std::int32_t>::min())
        return 0;
    return static_cast<std::int32_t>(quotient);
}

} // namespace engine
