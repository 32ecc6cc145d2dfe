#pragma once
#include <QComboBox>
#include <QString>

namespace app {

// A choose-only list whose change notification follows the shown text rather than Qt's current index: it
// fires when the user picks an entry with another text than the one shown, when the program selects such an
// entry, and when the program sets another shown text. Removing the entries keeps the shown text and fires
// nothing. Qt's own currentIndexChanged and currentTextChanged also fire on clearing and inserting, so
// nothing may listen to them; listen to changed().
class SheetList : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 16;

    explicit SheetList(QWidget* parent = nullptr);

    QString shownText() const { return m_shownText; }
    void setShownText(const QString& text);

    // The selected entry, -1 for none; filling the list selects nothing.
    int itemIndex() const { return currentIndex(); }
    void setItemIndex(int index);

    void addEntry(const QString& text);
    // Removes every entry; the shown text stays.
    void clearEntries();

signals:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showText(const QString& text);

    QString m_shownText;
};

} // namespace app
