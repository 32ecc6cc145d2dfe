/*
 * Turns a typed cell into the text a sheet displays. For numbers and strings, the cell's XF index
 * leads to a format id and the id to a parsed format, which appends to the caller's string;
 * booleans and errors bypass formats. The locale's short date becomes a format code once, at
 * construction, while other codes are parsed on first use and kept. The renderer refers to the
 * workbook without copying it, so the workbook must outlive it.
 */
#include "CellText.h"

#include "NumberFormat.h"

#include <vector>

namespace xls {

namespace {

// The locale's short date is an ICU pattern ("dd.MM.yyyy"); built-in formats 14 and 22 need it as a format
// code ("dd.mm.yyyy"). Literal characters are escaped so that none of them reads as a code letter.
std::string shortDateCode(std::string_view pattern)
{
    std::string code;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                code += "\\'";
                i += 2;
                continue;
            }
            // An unclosed quote takes the rest of the pattern as literal text.
            const size_t end = pattern.find('\'', i + 1);
            const size_t stop = end == std::string_view::npos ? pattern.size() : end;
            std::string_view text = pattern.substr(i + 1, stop - i - 1);
            if (!text.empty()) {
                code += '"';
                code += text;
                code += '"';
            }
            i = stop == pattern.size() ? stop : stop + 1;
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            const size_t count = j - i;
            switch (c) {
            // Only a run of exactly two gives a two-digit year; a single y, ICU's plain full year,
            // becomes yyyy.
            case 'y': case 'Y': case 'u':
                code += count == 2 ? "yy" : "yyyy";
                break;
            case 'M': case 'L':
                // Five is the longest month form a format code has (mmmmm, the first letter), so
                // longer runs are cut to it.
                code.append(std::min<size_t>(count, 5), 'm');
                break;
            case 'd':
                code += count >= 2 ? "dd" : "d";
                break;
            case 'E': case 'c': case 'e':
                code += count >= 4 ? "dddd" : "ddd";
                break;
            default: // eras and the like have no counterpart in a format code
                break;
            }
            i = j;
            continue;
        }
        code += '\\';
        code += c;
        ++i;
    }
    return code;
}

std::string_view errorText(uint32_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    default: return "#N/A"; // 0x2A, and codes no writer should produce
    }
}

} // namespace

std::string formatNumber(double value, std::string_view formatCode, const NumberLocale& locale, bool date1904)
{
    // Parses the code on every call; for many cells the renderer's cache avoids that.
    std::string out;
    NumberFormat::parse(formatCode).format(value, locale, date1904, out);
    return out;
}

struct CellTextRenderer::Impl {
    const Workbook& workbook;
    NumberLocale locale;
    NumberFormat general = NumberFormat::general();
    NumberFormat shortDate;
    NumberFormat shortDateTime;
    // Parsed codes by format id, filled as ids are met; rebuilt when the workbook gains FORMAT records.
    std::vector<std::unique_ptr<NumberFormat>> byId;
    size_t formatsSeen = 0;

    Impl(const Workbook& wb, NumberLocale l) : workbook(wb), locale(std::move(l))
    {
        const std::string date = shortDateCode(locale.shortDatePattern);
        shortDate = NumberFormat::parse(date);
        shortDateTime = NumberFormat::parse(date + " h:mm");
    }

    const NumberFormat& formatOf(uint16_t xf)
    {
        // An XF index past the table falls back to General instead of failing.
        if (xf >= workbook.xfs.size())
            return general;
        const uint16_t id = workbook.xfs[xf].format;
        // Ids 14 and 22 are the system's short date whatever code a file stores for them, as in Excel.
        if (id == 14)
            return shortDate;
        if (id == 22)
            return shortDateTime;
        // Only the number of formats is compared, so records may be appended but must not be
        // edited in place. Clearing destroys the cached formats, so a reference returned earlier
        // must not be kept across calls.
        if (workbook.formats.size() != formatsSeen) {
            byId.clear();
            formatsSeen = workbook.formats.size();
        }
        if (id >= byId.size())
            byId.resize(size_t(id) + 1);
        auto& slot = byId[id];
        if (!slot) {
            // An id without a code is cached as General too, so the lookup is not repeated for the
            // next cell.
            const auto code = workbook.formatCode(id);
            slot = std::make_unique<NumberFormat>(code ? NumberFormat::parse(*code) : NumberFormat::general());
        }
        return *slot;
    }
};

CellTextRenderer::CellTextRenderer(const Workbook& workbook, NumberLocale locale)
    : m_impl(std::make_unique<Impl>(workbook, std::move(locale)))
{
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
CellTextRenderer::~CellTextRenderer() = default;

std::string CellTextRenderer::text(const Cell& cell) const
{
    std::string out;
    appendText(cell, out);
    return out;
}

void CellTextRenderer::appendText(const Cell& cell, std::string& out) const
{
    // The pointer does not pass on constness, so this const method can still fill the format
    // cache.
    Impl& d = *m_impl;
    switch (cell.type) {
    case CellType::Blank:
        break;
    case CellType::Number:
        d.formatOf(cell.xf).format(cell.number, d.locale, d.workbook.date1904, out);
        break;
    case CellType::String:
        // A string index outside the table adds nothing to the output.
        if (cell.value < d.workbook.strings.size())
            d.formatOf(cell.xf).formatText(d.workbook.strings.get(cell.value), out);
        break;
    case CellType::Boolean:
        out += cell.value ? d.locale.trueText : d.locale.falseText;
        break;
    case CellType::Error:
        out += errorText(cell.value);
        break;
    }
}

const NumberLocale& CellTextRenderer::locale() const
{
    return m_impl->locale;
}

} // namespace xls
