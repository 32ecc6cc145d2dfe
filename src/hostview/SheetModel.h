#pragma once
#include "host/Host.h"

#include <QAbstractTableModel>

#include <optional>

namespace hostview {

// The grid's read-only table over one sheet of the host: the whole sheet as a spreadsheet shows it,
// 65,536 rows by 256 columns. Nothing is stored per cell: data() asks the host for the one cell it needs
// (a handle resolved in O(1) and a binary search in the row), so a full sheet costs nothing until its rows are
// drawn, and the host's changes need no copying, only a repaint of the rows concerned.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRows = host::kMaxRows;
    static constexpr int kColumns = host::kMaxColumns;

    explicit SheetModel(QObject* parent = nullptr);

    // The sheet shown; nullopt shows an empty model (no workbook open).
    void setSheet(std::optional<host::Worksheet> sheet);
    const std::optional<host::Worksheet>& sheet() const { return m_sheet; }
    bool shows(const host::Worksheet& sheet) const { return m_sheet && *m_sheet == sheet; }
    // The host changed rows first..last (1-based, inclusive) of the sheet shown.
    void rowsChanged(int firstRow, int lastRow);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // "A" .. "Z", "AA" .. "IV" for the 0-based column.
    static QString columnName(int column);

private:
    std::optional<host::Worksheet> m_sheet;
};

} // namespace hostview
