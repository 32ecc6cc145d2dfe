/*
 * Stores and looks up the parts of the in-memory workbook: pooled strings, cells, fonts and format
 * codes, and builds a new workbook from defaults. Lookups that find nothing return null or an
 * empty optional instead of throwing, so callers test the result.
 */
#include "Workbook.h"

#include <algorithm>

namespace xls {

uint32_t StringPool::add(std::string_view utf8)
{
    // The offsets hold one entry more than there are strings: adding "ab" and then "c" gives 0, 2,
    // 3. The id is therefore taken before the push.
    const auto id = static_cast<uint32_t>(m_offsets.size() - 1);
    m_data.append(utf8);
    m_offsets.push_back(static_cast<uint32_t>(m_data.size()));
    return id;
}

void StringPool::reserve(size_t strings, size_t bytes)
{
    m_offsets.reserve(strings + 1);
    m_data.reserve(bytes);
}

void StringPool::clear()
{
    m_data.clear();
    // The leading 0 must stay, or size() would wrap around and the first string would have no
    // start.
    m_offsets.assign(1, 0);
}

uint32_t Sheet::usedRowCount() const
{
    for (size_t r = rows.size(); r > 0; --r) {
        if (!rows[r - 1].cells.empty())
            return static_cast<uint32_t>(r);
    }
    return 0;
}

const Cell* Sheet::cell(uint32_t row, uint16_t col) const
{
    if (row >= rows.size())
        return nullptr;
    const auto& cells = rows[row].cells;
    // The binary search relies on the row's cells being sorted by column.
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, uint16_t k) { return c.col < k; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

const Font* Workbook::font(uint16_t index) const
{
    if (index == 4)
        return nullptr;
    // Font index 5 lives in slot 4, because index 4 has no slot.
    const size_t slot = index < 4 ? index : size_t(index) - 1;
    return slot < fonts.size() ? &fonts[slot] : nullptr;
}

std::optional<std::string_view> Workbook::formatCode(uint16_t id) const
{
    // The last record of an id wins, as in the spreadsheet programs.
    for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
        if (it->id == id)
            return std::string_view(it->code);
    }
    return builtInFormatCode(id);
}

Workbook Workbook::makeDefault(std::string_view sheetName)
{
    Workbook wb;
    wb.fonts.assign(5, Font{});
    XF style;
    style.protection = 0xFFF5; // locked, style XF, no parent
    wb.xfs.push_back(style);
    for (int i = 1; i < 15; ++i) {
        XF x = style;
        x.font = i <= 2 ? 1 : (i <= 4 ? 2 : 0);
        x.usedAttributes = 0xF4;
        wb.xfs.push_back(x);
    }
    wb.xfs.push_back(XF{}); // XF 15: the default cell format
    wb.styles.push_back(Style{});
    Sheet sheet;
    sheet.name = std::string(sheetName);
    sheet.selected = true;
    wb.sheets.push_back(std::move(sheet));
    return wb;
}

} // namespace xls
