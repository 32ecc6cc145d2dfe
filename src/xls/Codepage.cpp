/*
 * Converts stored text bytes to UTF-8, appending to the caller's string. Code points, Latin-1 and
 * little-endian UTF-16 are handled by hand; other code pages go through an ICU converter. Opening
 * a single-byte page runs all 256 bytes through ICU once and keeps the results in a table, so
 * later appends need no ICU call. Multi-byte pages are converted to UTF-16 on each append and then
 * pass through the same surrogate handling as native UTF-16 text.
 */
#include "Codepage.h"

#include <unicode/ucnv.h>

#include <string>
#include <vector>

namespace xls {

void appendUtf8(char32_t cp, std::string& out)
{
    // The caller must pass a real code point, since surrogates and values above 0x10FFFF are not
    // checked here. For example, U+0416 gives 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendLatin1(const uint8_t* bytes, size_t count, std::string& out)
{
    // Alternates between ASCII runs, copied whole, and high bytes, which take two bytes: E9
    // becomes C3 A9. Bytes 80 to 9F come out as control characters, not as windows-1252
    // punctuation.
    size_t i = 0;
    while (i < count) {
        size_t run = i;
        while (run < count && bytes[run] < 0x80)
            ++run;
        out.append(reinterpret_cast<const char*>(bytes + i), run - i);
        for (i = run; i < count && bytes[i] >= 0x80; ++i) {
            out.push_back(static_cast<char>(0xC0 | (bytes[i] >> 6)));
            out.push_back(static_cast<char>(0x80 | (bytes[i] & 0x3F)));
        }
    }
}

void Utf16Decoder::append(const uint8_t* bytes, size_t units, std::string& out)
{
    // The count is in 16-bit units, so twice as many bytes are read. A high surrogate at the end
    // stays in m_high, which lets a pair split between two calls still join.
    for (size_t i = 0; i < units; ++i) {
        const auto u = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (m_high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                appendUtf8(0x10000 + ((char32_t(m_high) - 0xD800) << 10) + (char32_t(u) - 0xDC00), out);
                m_high = 0;
                continue;
            }
            // The pending high surrogate had no partner. It is replaced, and the current unit is
            // then handled on its own, as it may itself start a new pair.
            appendUtf8(0xFFFD, out);
            m_high = 0;
        }
        if (u < 0x80)
            out.push_back(static_cast<char>(u));
        else if (u >= 0xD800 && u <= 0xDBFF)
            m_high = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            appendUtf8(0xFFFD, out);
        else
            appendUtf8(u, out);
    }
}

void Utf16Decoder::finish(std::string& out)
{
    // Call this after the last piece, or a trailing high surrogate is lost; clearing it lets the
    // decoder start another string.
    if (m_high)
        appendUtf8(0xFFFD, out);
    m_high = 0;
}

void Codepage::ConverterDeleter::operator()(UConverter* c) const
{
    ucnv_close(c);
}

Codepage::Codepage(uint16_t codepage, uint16_t fallback)
{
    // Tries the requested page, then the fallback, then 1252; a page of 0 therefore selects the
    // fallback.
    if (!open(codepage) && !open(fallback))
        open(1252);
}

Codepage::~Codepage() = default;
Codepage::Codepage(Codepage&&) noexcept = default;
Codepage& Codepage::operator=(Codepage&&) noexcept = default;

// Members change only after a converter has opened, so a failed attempt leaves nothing behind for
// the next one.
bool Codepage::open(uint16_t codepage)
{
    std::vector<std::string> names;
    switch (codepage) {
    case 0:
    case 1200:  // UTF-16 has no meaning for byte strings
    case 21010: // JExcelAPI's UTF-16
        return false;
    case 367:   // US-ASCII: read as its common superset
    case 32769: // "Windows ANSI" in some BIFF5 writers
        names = {"windows-1252"};
        break;
    case 32768: // Apple Roman
        names = {"macintosh"};
        break;
    case 65001:
        names = {"UTF-8"};
        break;
    default: {
        // For 437 the names tried are windows-437, ibm-437 and cp437, and the first one ICU opens
        // wins.
        const std::string n = std::to_string(codepage);
        names = {"windows-" + n, "ibm-" + n, "cp" + n};
    }
    }

    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = nullptr;
    for (const auto& name : names) {
        // ICU functions return at once when the status already holds a failure, so it must be
        // cleared before each try.
        status = U_ZERO_ERROR;
        converter = ucnv_open(name.c_str(), &status);
        if (U_SUCCESS(status) && converter)
            break;
        converter = nullptr;
    }
    if (!converter)
        return false;
    m_converter.reset(converter);
    m_number = codepage == 32769 || codepage == 367 ? 1252 : codepage;

    m_singleByte = ucnv_getMaxCharSize(converter) == 1;
    if (m_singleByte) {
        m_asciiIdentity = true;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            UChar units[4];
            status = U_ZERO_ERROR;
            const int32_t n = ucnv_toUChars(converter, units, 4, &byte, 1, &status);
            std::string utf8;
            if (U_FAILURE(status) || n <= 0) {
                appendUtf8(0xFFFD, utf8);
            } else {
                Utf16Decoder d;
                uint8_t le[8];
                for (int32_t i = 0; i < n && i < 4; ++i) {
                    le[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
                    le[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
                }
                d.append(le, static_cast<size_t>(n < 4 ? n : 4), utf8);
                d.finish(utf8);
            }
            // Keeps an entry within four bytes, the longest UTF-8 form of one code point; a byte
            // that maps to more becomes U+FFFD.
            if (utf8.size() > 4)
                utf8 = "\xEF\xBF\xBD";
            for (size_t i = 0; i < utf8.size(); ++i)
                m_table[b][i] = utf8[i];
            m_tableLength[b] = static_cast<uint8_t>(utf8.size());
            // One ASCII byte that does not map to itself turns off the run copying in append() for
            // the whole page.
            if (b < 0x80 && (utf8.size() != 1 || utf8[0] != byte))
                m_asciiIdentity = false;
        }
    }
    return true;
}

void Codepage::append(const uint8_t* bytes, size_t count, std::string& out) const
{
    if (count == 0)
        return;
    if (m_singleByte) {
        size_t i = 0;
        while (i < count) {
            if (m_asciiIdentity) {
                size_t run = i;
                while (run < count && bytes[run] < 0x80)
                    ++run;
                out.append(reinterpret_cast<const char*>(bytes + i), run - i);
                i = run;
                // The run may have reached the end, and the table lookup below would then read
                // past the input.
                if (i == count)
                    break;
            }
            const uint8_t b = bytes[i++];
            out.append(m_table[b].data(), m_tableLength[b]);
        }
        return;
    }
    // Multi-byte code pages (932, 936, 949, 950, UTF-8): rare in catalogs, so no table.
    std::vector<UChar> units(count + 1);
    UErrorCode status = U_ZERO_ERROR;
    // Drops any state left by earlier input. The converter changes even though this method is
    // const, so threads must not share one object for a multi-byte page.
    ucnv_resetToUnicode(m_converter.get());
    const int32_t n = ucnv_toUChars(m_converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                    reinterpret_cast<const char*>(bytes), static_cast<int32_t>(count), &status);
    // Nothing has been appended yet, so the whole input can be reread as Latin-1. Malformed
    // sequences do not normally lead here, as ICU's default is to substitute U+FFFD.
    if (U_FAILURE(status) || n < 0) {
        appendLatin1(bytes, count, out);
        return;
    }
    // Writes the units low byte first, the order the decoder expects, whatever the host's byte
    // order.
    std::vector<uint8_t> le(static_cast<size_t>(n) * 2);
    for (int32_t i = 0; i < n; ++i) {
        le[2 * size_t(i)] = static_cast<uint8_t>(units[size_t(i)] & 0xFF);
        le[2 * size_t(i) + 1] = static_cast<uint8_t>(units[size_t(i)] >> 8);
    }
    Utf16Decoder d;
    d.append(le.data(), static_cast<size_t>(n), out);
    d.finish(out);
}

} // namespace xls
