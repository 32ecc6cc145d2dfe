#include "app/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace app {

namespace {
constexpr int kCaptionHeight = 14;
constexpr int kMargin = 8;
} // namespace

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
        m_group->addButton(button, static_cast<int>(m_buttons.size()));
        m_buttons.push_back(button);
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit changed();
    });
    placeButtons();
}

int RadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < count()) {
        m_buttons[static_cast<size_t>(index)]->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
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
    const int room = height() - kCaptionHeight - 4;
    const int step = room / n;
    for (int i = 0; i < n; ++i)
        m_buttons[static_cast<size_t>(i)]->setGeometry(kMargin, kCaptionHeight + i * step, width() - 2 * kMargin,
                                                       step);
}

} // namespace app
