#include "engine/PercentOf.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace engine {

std::int32_t PercentOf(std::int32_t whole, std::int32_t part)
{
    if (whole == 0)
        return 0;
    // The gauge values were defined in 80-bit arithmetic with rounding half to even; long double is that type
    // on x86, and nearbyintl rounds half to even in the default rounding mode, which nothing here changes.
    const long double share = static_cast<long double>(part) * 100.0L / static_cast<long double>(whole);
    const long double rounded = std::nearbyintl(share);
    if (rounded > static_cast<long double>(std::numeric_limits<std::int32_t>::max()) ||
        rounded < static_cast<long double>(std::numeric_limits<std::int32_t>::min()))
        return 0;
    return static_cast<std::int32_t>(rounded);
}

} // namespace engine
