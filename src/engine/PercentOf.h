#pragma once
#include <cstdint>

namespace engine {

// The gauge position for the item with zero-based index `part` of a phase of `whole` items, in per cent.
// Never fails: a zero whole, or a share that does not fit the result, gives 0.
std::int32_t PercentOf(std::int32_t whole, std::int32_t part);

} // namespace engine
