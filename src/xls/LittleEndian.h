#pragma once
// Unaligned little-endian loads for the reader; callers check the bounds first.
#include <bit>
#include <cstdint>
#include <cstring>

namespace xls {

inline uint16_t loadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t loadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t loadU64(const uint8_t* p)
{
    return uint64_t(loadU32(p)) | (uint64_t(loadU32(p + 4)) << 32);
}

inline double loadF64(const uint8_t* p)
{
    return std::bit_cast<double>(loadU64(p));
}

} // namespace xls
