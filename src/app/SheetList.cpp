#include "app/SheetList.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace app {

namespace {

// The drop-down's rows are 16 pixels high whatever the style would make of them.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), SheetList::kRowHeight};
    }
};

} // namespace

SheetList::SheetList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(8);
    setItemDelegate(new RowDelegate(this));
    setCursor(Qt::ArrowCursor);
    // activated is raised for the user's picks only (drop-down, arrow keys, wheel), never for the program's.
    connect(this, &QComboBox::activated, this, [this](int index) { showText(itemText(index)); });
}

void SheetList::setShownText(const QString& text)
{
    showText(text);
}

void SheetList::setItemIndex(int index)
{
    if (index < -1 || index >= count())
        index = -1;
    setCurrentIndex(index);
    if (index >= 0)
        showText(itemText(index));
}

void SheetList::addEntry(const QString& text)
{
    const int selected = currentIndex();
    addItem(text);
    // Qt selects the first entry put into an empty list; this list keeps "nothing selected".
    if (currentIndex() != selected)
        setCurrentIndex(selected);
}

void SheetList::clearEntries()
{
    clear();
    update();
}

void SheetList::showText(const QString& text)
{
    if (text == m_shownText)
        return;
    m_shownText = text;
    update();
    emit changed();
}

void SheetList::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, but with the shown text, which outlives the entries.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = m_shownText;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace app
