/*
 * Checks when SheetList and RadioGroup raise their changed signal and what they then hold. Each
 * test builds the widget, connects a counter to the signal, drives it through setters, a key
 * press, the activated signal or a click, and compares the count with the number of real changes.
 * The counts run on within a test, so each expectation depends on the steps before it.
 */
#include "app/SheetList.h"
#include "app/RadioGroup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace app;

namespace {

struct Counted {
    explicit Counted(SheetList& list)
    {
        // The lambda holds this and the connection has no context object, so the counter must stay
        // where it was built and the list must not emit after it is gone.
        QObject::connect(&list, &SheetList::changed, [this] { ++changes; });
    }
    int changes = 0;
};

void fill(SheetList& list, const QStringList& names)
{
    for (const QString& name : names)
        list.addEntry(name);
}

void press(QWidget& widget, int key)
{
    // sendEvent delivers at once and takes no ownership, so a stack event will do and the caller
    // can check the result straight away.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(SheetList, NotifiesWhenTheShownTextChangesOnly)
{
    SheetList list;
    Counted counted(list);

    fill(list, {QStringLiteral("Лист1"), QStringLiteral("Лист2")});
    EXPECT_EQ(counted.changes, 0);
    EXPECT_EQ(list.itemIndex(), -1);
    EXPECT_EQ(list.shownText(), QString());

    list.setItemIndex(0);
    EXPECT_EQ(counted.changes, 1);
    EXPECT_EQ(list.shownText(), QStringLiteral("Лист1"));
    list.setItemIndex(0);
    EXPECT_EQ(counted.changes, 1);

    // Removing the entries keeps the text; a new workbook whose first sheet has that name raises nothing.
    list.clearEntries();
    EXPECT_EQ(counted.changes, 1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.shownText(), QStringLiteral("Лист1"));
    fill(list, {QStringLiteral("Лист1"), QStringLiteral("Данные")});
    list.setItemIndex(0);
    EXPECT_EQ(counted.changes, 1);
    EXPECT_EQ(list.itemIndex(), 0);

    list.setShownText(QString());
    EXPECT_EQ(counted.changes, 2);
    list.setShownText(QString());
    EXPECT_EQ(counted.changes, 2);

    // An index outside the entries selects nothing and changes no text.
    list.setItemIndex(7);
    EXPECT_EQ(list.itemIndex(), -1);
    EXPECT_EQ(counted.changes, 2);
}

TEST(SheetList, TheUsersPickNotifiesUnlessItIsTheEntryShown)
{
    SheetList list;
    Counted counted(list);
    fill(list, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.setItemIndex(0);
    ASSERT_EQ(counted.changes, 1);

    press(list, Qt::Key_Down);
    EXPECT_EQ(list.itemIndex(), 1);
    EXPECT_EQ(list.shownText(), QStringLiteral("B"));
    EXPECT_EQ(counted.changes, 2);

    // Picking the entry already shown, as the drop-down reports it, raises nothing.
    emit list.activated(1);
    EXPECT_EQ(counted.changes, 2);
    emit list.activated(2);
    EXPECT_EQ(list.shownText(), QStringLiteral("C"));
    EXPECT_EQ(counted.changes, 3);
}

TEST(RadioGroup, ReportsEveryNewChoice)
{
    RadioGroup group(QStringLiteral(" Действие"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    int changes = 0;
    QObject::connect(&group, &RadioGroup::changed, [&] { ++changes; });
    EXPECT_EQ(group.itemIndex(), -1);

    group.setItemIndex(0);
    group.setItemIndex(0);
    group.button(2)->click();
    EXPECT_EQ(group.itemIndex(), 2);
    EXPECT_EQ(changes, 2);
    // Clearing the choice is silent: the two changes are none to 0 and 0 to 2.
    group.setItemIndex(-1);
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_EQ(changes, 2);
}
