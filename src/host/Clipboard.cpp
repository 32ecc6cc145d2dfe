/*
 * Carries cells from a range to a sheet through a clipboard that does not depend on the source
 * workbook staying open. Copy flattens the rows into shared buffers, with columns counted from the
 * range's left edge and strings renumbered in the order they are met. Paste moves the cells to the
 * selection, translating XFs, dates and string ids when they come from elsewhere. The remembered
 * source workbook and string generation decide whether string ids can be used as they are. Both
 * directions need each row's cells sorted by column, and both keep them so.
 */
#include "host/HostData.h"

#include <algorithm>

namespace host {

void Range::Copy() const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_workbook);
    const xls::Sheet& sheet = impl.sheet(wb, m_sheet);
    // Checked before the buffers are cleared, so a refused copy leaves the earlier clipboard
    // contents usable.
    if (m_row2 < m_row1)
        throw Error("Нечего копировать: диапазон пуст.");
    Clipboard& cb = impl.clipboard;
    // The buffers keep their capacity: a comparison copies tens of thousands of rows one by one.
    cb.rows.clear();
    cb.cells.clear();
    cb.strOffsets.assign(1, 0);
    cb.strData.clear();
    cb.strSourceIds.clear();
    cb.sourceWorkbook = wb.id;
    cb.sourceGeneration = wb.stringGeneration;
    cb.styles = impl.snapshot(wb);
    cb.wholeRows = wholeRows();
    cb.rowCount = m_row2 - m_row1 + 1;
    cb.colCount = m_col2 - m_col1 + 1;
    const auto firstCol = static_cast<uint16_t>(m_col1 - 1);
    const auto lastCol = static_cast<uint16_t>(m_col2 - 1);
    for (int r = m_row1; r <= m_row2; ++r) {
        Clipboard::RowInfo info;
        info.firstCell = static_cast<uint32_t>(cb.cells.size());
        // Rows past the stored ones still get an entry, with no cells, so pasting them clears the
        // destination.
        if (static_cast<size_t>(r - 1) < sheet.rows.size()) {
            const xls::Row& row = sheet.rows[static_cast<size_t>(r - 1)];
            if (cb.wholeRows) {
                info.hasRecord = row.hasRecord;
                info.height = row.height;
                info.options = row.options;
                info.xf = row.xf;
            }
            auto it = std::lower_bound(row.cells.begin(), row.cells.end(), firstCol,
                                       [](const xls::Cell& c, uint16_t k) { return c.col < k; });
            for (; it != row.cells.end() && it->col <= lastCol; ++it) {
                xls::Cell c = *it;
                // Columns become relative to the range: when C5:E6 is copied, firstCol is 2 and a
                // cell in column D goes from 3 to 1. Pasted at G, where the shift is 6, it lands
                // in 7, column H.
                c.col = static_cast<uint16_t>(c.col - firstCol);
                if (c.type == xls::CellType::String) {
                    // The number of strings so far is the new string's index. After "abc" the
                    // offsets are {0, 3}; "de" then gets index 1 and makes them {0, 3, 5}.
                    const auto index = static_cast<uint32_t>(cb.strOffsets.size() - 1);
                    const bool valid = c.value < wb.model.strings.size();
                    cb.strData.append(valid ? wb.model.strings.get(c.value) : "");
                    cb.strOffsets.push_back(static_cast<uint32_t>(cb.strData.size()));
                    // The source id lets paste recognise repeated strings. UINT32_MAX marks an id
                    // outside the source's table, for which paste adds the clipboard's text
                    // directly.
                    cb.strSourceIds.push_back(valid ? c.value : UINT32_MAX);
                    c.value = index;
                }
                cb.cells.push_back(c);
            }
        }
        info.cellCount = static_cast<uint32_t>(cb.cells.size()) - info.firstCell;
        cb.rows.push_back(info);
    }
    cb.full = true;
}

void Application::Impl::paste(WorkbookData& wb, uint32_t sheetIndex)
{
    xls::Sheet& target = sheet(wb, sheetIndex);
    if (!clipboard.full)
        throw Error("Нечего вставлять: сначала скопируйте ячейки.");
    checkWritable(target);
    const Clipboard& cb = clipboard;
    SheetState& st = wb.sheets[sheetIndex];
    const int top = st.selRow1;
    const int left = st.selCol1;
    if (cb.wholeRows && left != 1)
        throw Error("Скопированные строки можно вставить только в строки целиком (начиная со столбца A).");
    // Both ends are inclusive, hence the - 1: three rows fit from row 65534 (65534 + 3 - 1 =
    // 65536) but not from 65535. All refusals come before the sheet is changed.
    if (top + cb.rowCount - 1 > kMaxRows || left + cb.colCount - 1 > kMaxColumns)
        throw Error("Скопированные ячейки не помещаются на лист: на листе 65536 строк и 256 столбцов.");

    const StyleSnapshot& src = *cb.styles;
    // Within one workbook the XF indexes stay valid: the style tables only ever grow.
    const bool sameBook = src.workbookId == wb.id;
    XfMap* map = sameBook ? nullptr : &xfMapFor(*this, wb, src);
    auto xfOf = [&](uint16_t xf) { return sameBook ? xf : mapXf(*this, wb, src, *map, xf); };

    // Dates are day numbers counted from 1900 or from 1904, as each workbook says; a pasted date must still
    // show the same day.
    double dateShift = 0.0;
    // Day 0 of the 1904 count is day 1462 of the 1900 count, so numbers grow when the source
    // counts from 1904 and shrink the other way round.
    if (!sameBook && src.styles.date1904 != wb.model.date1904)
        dateShift = src.styles.date1904 ? 1462.0 : -1462.0;

    StringMap* strings = nullptr;
    // Equal generations mean the string ids noted by Copy still hold in this workbook. Otherwise a
    // map from source ids to ids here is needed, even within one workbook.
    const bool sameStrings = cb.sourceWorkbook == wb.id && cb.sourceGeneration == wb.stringGeneration;
    if (!sameStrings) {
        for (auto& m : wb.stringMaps) {
            if (m.sourceWorkbook == cb.sourceWorkbook)
                strings = &m;
        }
        // The source's strings were renumbered since the map was filled, so its entries no longer
        // apply.
        if (strings && strings->sourceGeneration != cb.sourceGeneration) {
            strings->sourceGeneration = cb.sourceGeneration;
            strings->ids.clear();
        }
        if (!strings) {
            // At most eight source workbooks are remembered; the map added first makes room. The
            // pointer is taken after push_back, which may move the maps.
            if (wb.stringMaps.size() >= 8)
                wb.stringMaps.erase(wb.stringMaps.begin());
            wb.stringMaps.push_back(StringMap{cb.sourceWorkbook, cb.sourceGeneration, {}});
            strings = &wb.stringMaps.back();
        }
    }
    auto stringOf = [&](uint32_t index) {
        const uint32_t sourceId = cb.strSourceIds[index];
        if (sourceId == UINT32_MAX)
            return wb.model.strings.add(cb.string(index));
        if (sameStrings)
            return sourceId;
        // Grows to at least double, filling with UINT32_MAX for "not added yet": from 6 entries,
        // id 6 gives max(7, 12) = 12. Each source string is thus added once and later found by its
        // id.
        if (strings->ids.size() <= sourceId)
            strings->ids.resize(std::max<size_t>(size_t{sourceId} + 1, strings->ids.size() * 2), UINT32_MAX);
        uint32_t& id = strings->ids[sourceId];
        if (id == UINT32_MAX)
            id = wb.model.strings.add(cb.string(index));
        return id;
    };

    const auto needed = static_cast<size_t>(top - 1 + cb.rowCount);
    if (target.rows.size() < needed)
        target.rows.resize(needed);
    const auto colShift = static_cast<uint16_t>(left - 1);
    std::vector<xls::Cell>& incoming = pasteBuffer;
    for (int i = 0; i < cb.rowCount; ++i) {
        const Clipboard::RowInfo& info = cb.rows[static_cast<size_t>(i)];
        xls::Row& row = target.rows[static_cast<size_t>(top - 1 + i)];
        incoming.clear();
        for (uint32_t k = 0; k < info.cellCount; ++k) {
            xls::Cell c = cb.cells[info.firstCell + k];
            c.col = static_cast<uint16_t>(c.col + colShift);
            // Must run before the XF is remapped, since isDateXf expects the source's index. The
            // map is set whenever dateShift is not 0. A number that would turn negative, such as
            // 100 - 1462, is left unshifted.
            if (dateShift != 0.0 && c.type == xls::CellType::Number && c.number + dateShift >= 0.0 &&
                isDateXf(src, *map, c.xf))
                c.number += dateShift;
            c.xf = xfOf(c.xf);
            if (c.type == xls::CellType::String)
                c.value = stringOf(c.value);
            incoming.push_back(c);
        }
        if (cb.wholeRows) {
            row.cells.assign(incoming.begin(), incoming.end());
            row.hasRecord = info.hasRecord;
            row.height = info.height;
            row.options = info.options;
            // The copied XF is used only when bit 0x80 of the options is set; otherwise the row
            // takes XF 15 and the map is not consulted.
            row.xf = (info.options & 0x80) ? xfOf(info.xf) : uint16_t{15};
            continue;
        }
        const uint16_t first = colShift;
        const auto last = static_cast<uint16_t>(colShift + cb.colCount - 1);
        auto begin = std::lower_bound(row.cells.begin(), row.cells.end(), first,
                                      [](const xls::Cell& c, uint16_t k) { return c.col < k; });
        // All cells in the destination columns go, including those for which the source has none.
        // The incoming cells are inserted in the gap, so the row stays sorted.
        auto end = std::find_if(begin, row.cells.end(), [&](const xls::Cell& c) { return c.col > last; });
        const auto at = row.cells.erase(begin, end);
        row.cells.insert(at, incoming.begin(), incoming.end());
    }
    // The selection becomes the pasted area before observers are told, so they already see it.
    st.selRow1 = top;
    st.selCol1 = left;
    st.selRow2 = top + cb.rowCount - 1;
    st.selCol2 = left + cb.colCount - 1;
    st.selRows = cb.wholeRows;
    const Worksheet h = handle(wb, sheetIndex);
    notify([&](Observer& o) { o.cellsChanged(h, top, top + cb.rowCount - 1); });
}

} // namespace host
