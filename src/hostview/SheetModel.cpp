#include "hostview/SheetModel.h"

#include <algorithm>

namespace hostview {

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetModel::setSheet(std::optional<host::Worksheet> sheet)
{
    const bool hadSheet = m_sheet.has_value();
    if (hadSheet == sheet.has_value()) {
        // Same shape (the whole sheet either way): a reset would throw away the view's scroll position and
        // header state for nothing, so only the cells are repainted.
        m_sheet = std::move(sheet);
        if (m_sheet)
            emit dataChanged(index(0, 0), index(kRows - 1, kColumns - 1));
        return;
    }
    beginResetModel();
    m_sheet = std::move(sheet);
    endResetModel();
}

void SheetModel::rowsChanged(int firstRow, int lastRow)
{
    if (!m_sheet)
        return;
    const int first = std::clamp(firstRow, 1, kRows) - 1;
    const int last = std::clamp(lastRow, 1, kRows) - 1;
    if (first > last)
        return;
    emit dataChanged(index(first, 0), index(last, kColumns - 1), {Qt::DisplayRole, Qt::TextAlignmentRole});
}

int SheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_sheet ? 0 : kRows;
}

int SheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_sheet ? 0 : kColumns;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const
{
    if (!m_sheet || !index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
        return {};
    try {
        if (role == Qt::TextAlignmentRole) {
            // Numbers stand to the right as in any spreadsheet; that needs the cell's type, not its text.
            const xls::Workbook& model = m_sheet->Parent().model();
            const auto sheetIndex = static_cast<size_t>(m_sheet->Index() - 1);
            if (sheetIndex >= model.sheets.size())
                return {};
            const xls::Cell* cell = model.sheets[sheetIndex].cell(static_cast<uint32_t>(index.row()),
                                                                  static_cast<uint16_t>(index.column()));
            if (cell && cell->type == xls::CellType::Number)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return {};
        }
        const std::string text = m_sheet->Cells(index.row() + 1, index.column() + 1).Text();
        if (text.empty())
            return {};
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const std::exception&) {
        // The workbook went between the host's notice and the repaint; the next notice resets the model.
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return section < kColumns ? QVariant(columnName(section)) : QVariant();
    return section < kRows ? QVariant(QString::number(section + 1)) : QVariant();
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // read-only: the host's window is a viewer
}

QString SheetModel::columnName(int column)
{
    if (column < 0)
        return {};
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(static_cast<char16_t>(u'A' + (n - 1) % 26)));
    return name;
}

} // namespace hostview
