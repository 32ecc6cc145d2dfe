#include "BiffWriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace xls {

namespace {

constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kExtSst = 0x00FF;
constexpr char16_t kReplacement = 0xFFFD;

uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

void BiffWriter::appendUtf16(std::string_view utf8, std::u16string& out)
{
    // No sequence yields more units than it has bytes, so the result fits in one resize.
    const size_t start = out.size();
    out.resize(start + utf8.size());
    char16_t* d = out.data() + start;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            *d++ = c;
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        uint32_t min;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1Fu, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0Fu, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07u, min = 0x10000;
        } else {
            *d++ = kReplacement;
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k < len && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Skip the lead byte and the continuation bytes that followed it: one replacement per bad sequence.
            *d++ = kReplacement;
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *d++ = static_cast<char16_t>(cp);
        }
        i += len;
    }
    out.resize(static_cast<size_t>(d - out.data()));
}

bool BiffWriter::fitsLatin1(std::u16string_view units)
{
    return std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
}

double BiffWriter::decodeRk(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & ~3u) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    // Readers divide; multiplying by 0.01 gives a different double for many values.
    return (rk & 1) ? v / 100.0 : v;
}

bool BiffWriter::encodeRk(double value, uint32_t& rk)
{
    if (!std::isfinite(value))
        return false;
    // Every candidate is checked by decoding it: -0.0, values near the limits and the x100 forms must come
    // back with the same bits, or the cell changes on a round trip.
    const auto exact = [&](uint32_t candidate) {
        if (bitsOf(decodeRk(candidate)) != bitsOf(value))
            return false;
        rk = candidate;
        return true;
    };
    constexpr double kMinInt = -536870912.0; // RK integers have 30 bits
    constexpr double kMaxInt = 536870911.0;
    if (value >= kMinInt && value <= kMaxInt && value == std::trunc(value) &&
        exact((static_cast<uint32_t>(static_cast<int32_t>(value)) << 2) | 2u))
        return true;
    if ((bitsOf(value) & 0x3FFFFFFFFull) == 0 && exact(static_cast<uint32_t>(bitsOf(value) >> 32)))
        return true;
    // value * 100 is often a hair off the integer (1.23 * 100 = 123.00000000000001); the decode check decides.
    const double scaled = value * 100.0;
    const double cents = std::nearbyint(scaled);
    if (cents >= kMinInt && cents <= kMaxInt && exact((static_cast<uint32_t>(static_cast<int32_t>(cents)) << 2) | 3u))
        return true;
    if (std::isfinite(scaled) && (bitsOf(scaled) & 0x3FFFFFFFFull) == 0 &&
        exact(static_cast<uint32_t>(bitsOf(scaled) >> 32) | 1u))
        return true;
    return false;
}

void BiffWriter::makeRoom(size_t n)
{
    if (m_sink) {
        flush();
        if (m_out.size() - m_pos >= n)
            return;
    }
    m_out.resize(std::max(m_out.size() * 2, m_pos + n + 65536));
}

void BiffWriter::flush()
{
    const size_t keep = m_open ? m_recordStart : m_pos;
    if (keep > m_base)
        m_sink->append(m_out.data() + m_base, keep - m_base);
    m_flushed += keep - m_base;
    const size_t shift = keep - m_base;
    if (shift == 0)
        return;
    // The open record moves to the front; what it leaves behind is zeroed, as the cursor's contract says.
    std::memmove(m_out.data() + m_base, m_out.data() + keep, m_pos - keep);
    const size_t oldPos = m_pos;
    m_pos -= shift;
    if (m_open)
        m_recordStart -= shift;
    std::fill(m_out.data() + m_pos, m_out.data() + oldPos, uint8_t(0));
}

void BiffWriter::begin(uint16_t type)
{
    m_recordStart = m_pos;
    m_open = true; // before grow(), so that a flush keeps this record and moves its start along
    uint8_t* p = grow(4);
    putLe16(p, type);
    putLe16(p + 2, 0);
}

void BiffWriter::end()
{
    const size_t body = bodySize();
    if (body > kMaxRecordBody)
        throw std::logic_error("BIFF record body over 8224 bytes");
    putLe16(m_out.data() + m_recordStart + 2, static_cast<uint16_t>(body));
    m_open = false;
}

void BiffWriter::bytes(const void* data, size_t size)
{
    if (size)
        std::memcpy(grow(size), data, size);
}

void BiffWriter::chars(std::u16string_view units, bool latin1)
{
    if (latin1) {
        uint8_t* p = grow(units.size());
        for (char16_t u : units)
            *p++ = static_cast<uint8_t>(u);
    } else {
        uint8_t* p = grow(units.size() * 2);
        for (char16_t u : units) {
            putLe16(p, u);
            p += 2;
        }
    }
}

void BiffWriter::unicodeString(std::u16string_view units)
{
    const bool latin1 = fitsLatin1(units);
    u16(static_cast<uint16_t>(units.size()));
    u8(latin1 ? 0x00 : 0x01);
    chars(units, latin1);
}

void BiffWriter::shortUnicodeString(std::u16string_view units)
{
    const bool latin1 = fitsLatin1(units);
    u8(static_cast<uint8_t>(units.size()));
    u8(latin1 ? 0x00 : 0x01);
    chars(units, latin1);
}

SstWriter::SstWriter(BiffWriter& out, uint32_t totalCount, uint32_t uniqueCount) : m_out(out)
{
    // EXTSST holds at most 128 buckets of at least 8 strings.
    m_bucketSize = std::clamp<uint32_t>((uniqueCount + 127) / 128, 8, 0xFFFF);
    m_buckets.reserve(128);
    m_out.begin(kSst);
    m_out.u32(totalCount);
    m_out.u32(uniqueCount);
}

void SstWriter::add(std::u16string_view units)
{
    write(units, BiffWriter::fitsLatin1(units));
}

void SstWriter::addAscii(std::string_view text)
{
    write(text, true);
}

template <typename Units> void SstWriter::write(Units units, bool latin1)
{
    const size_t width = latin1 ? 1 : 2;
    // The header never splits. Starting a string only where its first character fits as well keeps every
    // string's head in one record; some readers mishandle a CONTINUE that begins right after a header.
    if (room() < 3 + (units.empty() ? 0 : width)) {
        m_out.end();
        m_out.begin(kContinue);
    }
    if (m_count % m_bucketSize == 0 && m_buckets.size() < 128)
        m_buckets.push_back({m_out.position(), static_cast<uint16_t>(m_out.bodySize() + 4)});
    ++m_count;

    const uint8_t flags = latin1 ? 0x00 : 0x01;
    m_out.u16(static_cast<uint16_t>(units.size()));
    m_out.u8(flags);
    size_t pos = 0;
    while (pos < units.size()) {
        const size_t fit = room() / width;
        if (fit == 0) {
            m_out.end();
            m_out.begin(kContinue);
            m_out.u8(flags);
            continue;
        }
        const size_t take = std::min(fit, units.size() - pos);
        if constexpr (std::is_same_v<Units, std::string_view>)
            m_out.bytes(units.data() + pos, take);
        else
            m_out.chars(units.substr(pos, take), latin1);
        pos += take;
    }
}

void SstWriter::finish()
{
    m_out.end();
    m_out.begin(kExtSst);
    m_out.u16(static_cast<uint16_t>(m_bucketSize));
    for (const Bucket& b : m_buckets) {
        m_out.u32(b.streamOffset);
        m_out.u16(b.recordOffset);
        m_out.u16(0);
    }
    m_out.end();
}

} // namespace xls
