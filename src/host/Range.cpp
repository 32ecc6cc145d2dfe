/*
 * Carries out reads, writes, clearing, selection and indexing for a range handle, which holds only
 * ids and 1-based inclusive bounds and looks its data up again on each call. Value and Clear share
 * one order: find the book and sheet, refuse a protected sheet, return on an empty range (last row
 * above first), change the model, then notify observers once for the whole range. Cells are stored
 * sparsely and 0-based, so bounds are shifted by one on the way in.
 */
#include "host/HostData.h"

#include <algorithm>

namespace host {

void checkWritable(const xls::Sheet& sheet)
{
    if (sheet.isProtected)
        throw Error("Лист " + inQuotes(sheet.name) + " защищён: изменять его ячейки нельзя.");
}

namespace {

// The format a new cell starts with, as a spreadsheet gives it: the row's, else the column's, else the
// default.
uint16_t defaultXf(const xls::Sheet& sheet, const xls::Row& row, uint16_t col)
{
    // The row's xf counts only while this option bit is set; otherwise the column decides.
    if (row.options & 0x80)
        return row.xf;
    for (const auto& c : sheet.columns) {
        if (col >= c.first && col <= c.last)
            return c.xf;
    }
    return 15;
}

// Finds the cell by binary search, so a row's cells must stay sorted by column; a missing one is
// inserted at its place as a blank. The reference lasts only until the next insertion into that
// row or growth of the row list.
xls::Cell& cellAt(xls::Sheet& sheet, uint32_t row, uint16_t col)
{
    if (sheet.rows.size() <= row)
        sheet.rows.resize(row + 1);
    xls::Row& r = sheet.rows[row];
    auto it =
        std::lower_bound(r.cells.begin(), r.cells.end(), col, [](const xls::Cell& c, uint16_t k) { return c.col < k; });
    if (it == r.cells.end() || it->col != col)
        it = r.cells.insert(it, xls::Cell::makeBlank(col, defaultXf(sheet, r, col)));
    return *it;
}

} // namespace

std::string Range::Text() const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_workbook);
    const xls::Sheet& sheet = impl.sheet(wb, m_sheet);
    if (m_row2 < m_row1)
        return {};
    // Only the top-left cell is read, however large the range is.
    const xls::Cell* c = sheet.cell(static_cast<uint32_t>(m_row1 - 1), static_cast<uint16_t>(m_col1 - 1));
    if (!c)
        return {};
    return impl.renderer(wb).text(*c);
}

void Range::Value(std::string_view text) const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_workbook);
    xls::Sheet& sheet = impl.sheet(wb, m_sheet);
    checkWritable(sheet);
    if (m_row2 < m_row1)
        return;
    // The text enters the pool once and every cell of the range shares its id.
    const uint32_t id = wb.model.strings.add(text);
    for (int r = m_row1; r <= m_row2; ++r) {
        for (int c = m_col1; c <= m_col2; ++c) {
            xls::Cell& cell = cellAt(sheet, static_cast<uint32_t>(r - 1), static_cast<uint16_t>(c - 1));
            // Built from the cell's own column and xf, so a new value keeps the existing format.
            cell = xls::Cell::makeString(cell.col, cell.xf, id);
        }
    }
    impl.notify([&](Observer& o) { o.cellsChanged(Parent(), m_row1, m_row2); });
}

void Range::Value(double number) const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_workbook);
    xls::Sheet& sheet = impl.sheet(wb, m_sheet);
    checkWritable(sheet);
    if (m_row2 < m_row1)
        return;
    for (int r = m_row1; r <= m_row2; ++r) {
        for (int c = m_col1; c <= m_col2; ++c) {
            xls::Cell& cell = cellAt(sheet, static_cast<uint32_t>(r - 1), static_cast<uint16_t>(c - 1));
            cell = xls::Cell::makeNumber(cell.col, cell.xf, number);
        }
    }
    impl.notify([&](Observer& o) { o.cellsChanged(Parent(), m_row1, m_row2); });
}

// Cleared cells leave their strings in the pool, and the result sheet is cleared before every search, so
// without this a long session would keep every old report.
void compactStrings(WorkbookData& wb)
{
    xls::Workbook& model = wb.model;
    xls::StringPool pool;
    std::vector<uint32_t> remap(model.strings.size(), UINT32_MAX);
    for (auto& sheet : model.sheets) {
        for (auto& row : sheet.rows) {
            for (auto& cell : row.cells) {
                if (cell.type != xls::CellType::String || cell.value >= remap.size())
                    continue;
                // Strings move in the order cells first use them. If the first cell met holds id
                // 7, string 7 is added first and remap[7] gives later users the same new id.
                uint32_t& to = remap[cell.value];
                if (to == UINT32_MAX)
                    to = pool.add(model.strings.get(cell.value));
                cell.value = to;
            }
        }
    }
    model.strings = std::move(pool);
    // Old ids mean nothing in the new pool. The new generation lets holders of source ids notice
    // this, and the maps go because their destination ids point into the old pool.
    ++wb.stringGeneration;
    wb.stringMaps.clear();
}

void Range::Clear() const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_workbook);
    xls::Sheet& sheet = impl.sheet(wb, m_sheet);
    checkWritable(sheet);
    if (m_row2 < m_row1)
        return;
    const bool whole = wholeRows();
    if (whole && m_row1 == 1 && m_row2 == kMaxRows) {
        sheet.rows.clear();
        sheet.rows.shrink_to_fit();
        // Compacting walks the cells of all sheets, so it waits until the pool is large.
        if (wb.model.strings.size() > 4096)
            compactStrings(wb);
    } else {
        // Rows beyond the stored ones are already empty. Clearing rows 3 to 10 with 5 stored
        // visits indexes 2 to 4.
        const auto last = std::min<size_t>(static_cast<size_t>(m_row2), sheet.rows.size());
        for (size_t r = static_cast<size_t>(m_row1 - 1); r < last; ++r) {
            xls::Row& row = sheet.rows[r];
            if (whole) {
                // A whole-row clear also resets the row's own height and format; the
                // column-limited clear below leaves them.
                row = xls::Row{};
                continue;
            }
            std::erase_if(row.cells, [&](const xls::Cell& c) { return c.col + 1 >= m_col1 && c.col + 1 <= m_col2; });
        }
    }
    impl.notify([&](Observer& o) { o.cellsChanged(Parent(), m_row1, m_row2); });
}

void Range::Select() const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_workbook);
    impl.sheet(wb, m_sheet);
    if (impl.recent.empty() || impl.recent.back() != m_workbook || wb.model.activeSheet != m_sheet)
        throw Error("Выделить ячейки можно только на активном листе активной книги.");
    if (m_row2 < m_row1)
        throw Error("Нельзя выделить пустой диапазон.");
    SheetState& s = wb.sheets[m_sheet];
    s.selRow1 = m_row1;
    s.selCol1 = m_col1;
    s.selRow2 = m_row2;
    s.selCol2 = m_col2;
    s.selRows = m_rows;
    // Must be compared before the active cell is overwritten. Going from A1:B2 to A1:C3 changes
    // the selection but sends no notification.
    const bool moved = s.activeRow != m_row1 || s.activeCol != m_col1;
    s.activeRow = m_row1;
    s.activeCol = m_col1;
    if (moved) {
        const Range active = impl.cell(wb, m_sheet, m_row1, m_col1);
        impl.notify([&](Observer& o) { o.activeCellChanged(active); });
    }
}

Range Range::Rows() const
{
    m_app->m_impl->book(m_workbook);
    // Same bounds, but the flag makes Count and Item work by row instead of by cell.
    return Range(m_app, m_workbook, m_sheet, m_row1, m_col1, m_row2, m_col2, true);
}

int Range::Count() const
{
    m_app->m_impl->book(m_workbook);
    if (m_row2 < m_row1)
        return 0;
    const int rows = m_row2 - m_row1 + 1;
    // B2:D5 counts as 4 by rows and 4 * 3 = 12 by cells.
    return m_rows ? rows : rows * (m_col2 - m_col1 + 1);
}

Range Range::Item(int index) const
{
    const int count = Count();
    // An empty range has a count of 0, so every index is refused here.
    if (index < 1 || index > count)
        throw Error("Нет элемента диапазона с номером " + std::to_string(index) + ": в диапазоне их " +
                    std::to_string(count) + ".");
    if (m_rows) {
        const int r = m_row1 + index - 1;
        return Range(m_app, m_workbook, m_sheet, r, m_col1, r, m_col2, true);
    }
    // Cells are numbered across, then down. Item 5 of B2:D5 is row 2 + 4 / 3 = 3, column 2 + 4 % 3
    // = 3, which is C3.
    const int cols = m_col2 - m_col1 + 1;
    const int r = m_row1 + (index - 1) / cols;
    const int c = m_col1 + (index - 1) % cols;
    return Range(m_app, m_workbook, m_sheet, r, c, r, c, false);
}

Worksheet Range::Parent() const
{
    m_app->m_impl->book(m_workbook);
    return Worksheet(m_app, m_workbook, m_sheet);
}

} // namespace host
