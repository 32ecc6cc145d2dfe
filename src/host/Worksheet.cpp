/*
 * Implements a sheet handle that holds no sheet data: each call looks the workbook and sheet up
 * again through the application's implementation object. Setters are const because they change
 * that shared model, not the handle. They check first, then write the model, then notify
 * observers, which read the new state back through the same handles; a request that changes
 * nothing returns without a notice. Range getters only build 1-based rectangles and copy no cells.
 */
#include "host/HostData.h"

#include <algorithm>

namespace host {

std::string Worksheet::Name() const
{
    auto& impl = *m_app->m_impl;
    return impl.sheet(impl.book(m_workbook), m_sheet).name;
}

void Worksheet::Name(std::string_view newName) const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_workbook);
    xls::Sheet& sheet = impl.sheet(wb, m_sheet);
    // Compared exactly, before the protection check, so giving a protected sheet the name it
    // already has is accepted silently.
    if (sheet.name == newName)
        return;
    if (sheet.isProtected)
        throw Error("Лист " + inQuotes(sheet.name) + " защищён: переименовать его нельзя.");
    checkSheetName(newName);
    // The sheet itself is skipped, so a change of case alone passes: "data" can become "Data"
    // unless another sheet has that name.
    for (size_t i = 0; i < wb.model.sheets.size(); ++i) {
        if (i != m_sheet && sameSheetName(wb.model.sheets[i].name, newName))
            throw Error("В книге " + inQuotes(wb.name) + " уже есть лист с именем " + inQuotes(newName) +
                        ". Имена листов не должны совпадать (без учёта регистра букв).");
    }
    sheet.name = std::string(newName);
    impl.notify([&](Observer& o) { o.sheetRenamed(*this); });
}

void Worksheet::Activate() const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_workbook);
    impl.sheet(wb, m_sheet);
    // The workbook goes first because the host window ignores a sheetActivated notice for a sheet
    // outside the active workbook.
    impl.activate(wb);
    if (wb.model.activeSheet == m_sheet)
        return;
    // Stored before the notice, since the window reads ActiveSheet() while handling it.
    wb.model.activeSheet = static_cast<uint16_t>(m_sheet);
    impl.notify([&](Observer& o) { o.sheetActivated(*this); });
}

void Worksheet::Protect(std::optional<std::string_view> password, std::optional<bool>, std::optional<bool> contents,
                        std::optional<bool>, std::optional<bool>, std::optional<bool>) const
{
    auto& impl = *m_app->m_impl;
    xls::Sheet& sheet = impl.sheet(impl.book(m_workbook), m_sheet);
    // A password would be silently lost on saving, which would leave the user believing the sheet is safe.
    if (password && !password->empty())
        throw Error("Защита листа паролем не поддерживается.");
    // Omitted contents means protect; an explicit false lifts the protection. The unnamed
    // arguments have no effect.
    const bool on = contents.value_or(true);
    if (sheet.isProtected == on)
        return;
    sheet.isProtected = on;
    impl.notify([&](Observer& o) { o.sheetProtected(*this); });
}

bool Worksheet::ProtectContents() const
{
    auto& impl = *m_app->m_impl;
    return impl.sheet(impl.book(m_workbook), m_sheet).isProtected;
}

Range Worksheet::Cells() const
{
    auto& impl = *m_app->m_impl;
    impl.sheet(impl.book(m_workbook), m_sheet);
    return Range(m_app, m_workbook, m_sheet, 1, 1, kMaxRows, kMaxColumns, false);
}

Range Worksheet::Cells(int row, int column) const
{
    auto& impl = *m_app->m_impl;
    impl.sheet(impl.book(m_workbook), m_sheet);
    // Both limits are inclusive: row 65536, column 256 is the last cell accepted, while row 0 or
    // column 0 is refused.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw Error("Ячейка (строка " + std::to_string(row) + ", столбец " + std::to_string(column) +
                    ") за пределами листа: на листе 65536 строк и 256 столбцов.");
    return Range(m_app, m_workbook, m_sheet, row, column, row, column, false);
}

Range Worksheet::Rows() const
{
    auto& impl = *m_app->m_impl;
    impl.sheet(impl.book(m_workbook), m_sheet);
    // Same rectangle as Cells(); only the last argument differs.
    return Range(m_app, m_workbook, m_sheet, 1, 1, kMaxRows, kMaxColumns, true);
}

Range Worksheet::Rows(int row) const
{
    auto& impl = *m_app->m_impl;
    impl.sheet(impl.book(m_workbook), m_sheet);
    if (row < 1 || row > kMaxRows)
        throw Error("Строка " + std::to_string(row) + " за пределами листа: на листе 65536 строк.");
    return Range(m_app, m_workbook, m_sheet, row, 1, row, kMaxColumns, true);
}

Range Worksheet::UsedRange() const
{
    auto& impl = *m_app->m_impl;
    const xls::Sheet& sheet = impl.sheet(impl.book(m_workbook), m_sheet);
    // From row 1 and column 1, whatever the first used row is: the program reads rows 1..Count.
    const int rows = static_cast<int>(sheet.usedRowCount());
    // With no used rows the loop is skipped, and the range gets last row 0 and last column 1.
    int cols = 1;
    for (int r = 0; r < rows; ++r) {
        // Cells are kept in column order, so the last one gives the row's width: a 0-based col of
        // 4 makes 5 columns.
        const auto& cells = sheet.rows[static_cast<size_t>(r)].cells;
        if (!cells.empty())
            cols = std::max(cols, cells.back().col + 1);
    }
    return Range(m_app, m_workbook, m_sheet, 1, 1, rows, cols, false);
}

void Worksheet::Paste() const
{
    m_app->m_impl->paste(m_app->m_impl->book(m_workbook), m_sheet);
}

int Worksheet::Index() const
{
    auto& impl = *m_app->m_impl;
    impl.sheet(impl.book(m_workbook), m_sheet);
    // The stored index is 0-based, the result 1-based: the first sheet returns 1.
    return static_cast<int>(m_sheet) + 1;
}

Workbook Worksheet::Parent() const
{
    m_app->m_impl->book(m_workbook);
    return Workbook(m_app, m_workbook);
}

} // namespace host
