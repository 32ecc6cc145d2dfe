/*
 * Builds a box of exclusive radio buttons in which a button's group id equals its position in the
 * vector, so ids and indexes are interchangeable. The group's toggle signal drives changed(), and
 * the layout is worked out again on each resize.
 */
#include "app/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace app {

namespace {
constexpr int kCaptionHeight = 14;
constexpr int kMargin = 4;
} // namespace

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
        m_group->addButton(button, static_cast<int>(m_buttons.size()));
        m_buttons.push_back(button);
    }
    // Switching items toggles two buttons; passing on only the checked one gives a single
    // changed(), and clearing the choice gives none.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit changed();
    });
    placeButtons();
}

int RadioGroup::itemIndex() const
{
    // Gives -1 while no button is checked.
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < count()) {
        m_buttons[static_cast<size_t>(index)]->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted while an out-of-range index clears the choice.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

QRadioButton* RadioGroup::button(int index) const
{
    return index >= 0 && index < count() ? m_buttons[static_cast<size_t>(index)] : nullptr;
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    placeButtons();
}

void RadioGroup::placeButtons()
{
    if (m_buttons.empty())
        return;
    const int n = count();
    // For height 80 and three items the step is (80 - 14 - 4) / 3 = 20, with tops at 14, 34 and
    // 54.
    const int step = (height() - kCaptionHeight - 4) / n;
    const int room = width() - kMargin - 1;
    for (int i = 0; i < n; ++i) {
        QRadioButton* button = m_buttons[static_cast<size_t>(i)];
        button->setGeometry(kMargin, kCaptionHeight + i * step, room, step);
        // The items were written to fill the design's narrow face; a wider stand-in face is narrowed a little
        // rather than cutting the end of an item off.
        QFont narrowed = font();
        // Starting from the box's own font lets a widened box undo earlier narrowing.
        button->setFont(narrowed);
        int stretch = narrowed.stretch() == QFont::AnyStretch ? QFont::Unstretched : narrowed.stretch();
        while (button->sizeHint().width() > room && stretch > QFont::ExtraCondensed) {
            stretch -= 2;
            narrowed.setStretch(stretch);
            button->setFont(narrowed);
        }
    }
}

} // namespace app
