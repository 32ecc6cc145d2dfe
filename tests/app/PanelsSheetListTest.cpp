// The sheet list as the user reaches it: the drop-down, the wheel, typing a name's first letters; and the
// shown text that outlives the entries on screen too.
#include "../platform/EventLoop.h"
#include "QtPrinters.h"
#include "app/SheetList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

using namespace app;

namespace {

// A shown list with three entries and Alpha chosen. The signal is connected after the first
// choice, so shownAtChange starts empty and holds only what the test itself causes.
struct Fixture {
    Fixture()
    {
        list.resize(246, 20);
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            list.addEntry(QString::fromLatin1(name));
        list.setItemIndex(0);
        QObject::connect(&list, &SheetList::changed, [this] { shownAtChange << list.shownText(); });
        list.show();
    }
    SheetList list;
    QStringList shownAtChange;
};

void clickPopupRow(SheetList& list, int row)
{
    // The click needs the popup on screen, because the position is taken from the laid-out row.
    // The events go to the viewport, which is the widget that handles the mouse in an item view.
    list.showPopup();
    QAbstractItemView* view = list.view();
    EXPECT_TRUE(processEventsUntil([view] { return view->isVisible(); }));
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QApplication::sendEvent(view->viewport(), &release);
    // Gives the popup time to close and to deliver its choice before the caller looks at the list.
    processEventsFor(20);
}

void wheel(SheetList& list, int notches)
{
    const QPointF at(list.width() / 2.0, list.height() / 2.0);
    // One notch of a wheel is 120 units. A negative count turns towards the user and moves to the
    // next entry, so -1 goes from Alpha to Beta.
    QWheelEvent event(at, list.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&list, &event);
}

void type(SheetList& list, const QString& text)
{
    // The key code is left unknown and the letter travels only in the text, which is what the
    // search by first letters uses.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&list, &event);
}

} // namespace

TEST(PanelsSheetList, EveryWayTheUserPicksNotifiesOnlyForAnotherText)
{
    struct Case {
        const char* what;
        std::function<void(SheetList&)> pick;
        QStringList notified; // the shown text at each notification
    };
    // Moving and coming back counts as two changes, while choosing the entry already shown or
    // turning past the first one counts as none. The lower-case "g" finds Gamma, so the search
    // ignores case.
    const Case cases[] = {
        {"the drop-down, another entry", [](SheetList& l) { clickPopupRow(l, 2); }, {QStringLiteral("Gamma")}},
        {"the drop-down, the entry shown", [](SheetList& l) { clickPopupRow(l, 0); }, {}},
        {"the wheel, down then up",
         [](SheetList& l) {
             wheel(l, -1);
             wheel(l, 1);
         },
         {QStringLiteral("Beta"), QStringLiteral("Alpha")}},
        {"the wheel beyond the first entry", [](SheetList& l) { wheel(l, 1); }, {}},
        {"typing a name's first letter", [](SheetList& l) { type(l, QStringLiteral("g")); }, {QStringLiteral("Gamma")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new list for each case, so every pick starts from Alpha.
        Fixture f;
        c.pick(f.list);
        EXPECT_EQ(f.shownAtChange, c.notified);
        // Without an expected notification there is no last text to compare, and back() needs one.
        if (!c.notified.isEmpty()) {
            EXPECT_EQ(f.list.shownText(), c.notified.back());
            EXPECT_EQ(f.list.itemText(f.list.itemIndex()), c.notified.back());
        }
    }
}

TEST(PanelsSheetList, TheKeptTextIsWhatThePanelShowsAfterTheEntriesAreGone)
{
    Fixture f;
    f.list.setItemIndex(1);
    // Taken before the entries go, as the picture that the emptied list has to match pixel for
    // pixel.
    const QImage withEntries = f.list.grab().toImage();
    f.list.clearEntries();
    EXPECT_EQ(f.list.grab().toImage(), withEntries);

    f.list.setShownText(QString());
    EXPECT_NE(f.list.grab().toImage(), withEntries);
    // Two changes only: choosing Beta and clearing the text. clearEntries reports none, because
    // the shown text stays the same.
    EXPECT_EQ(f.shownAtChange, (QStringList{QStringLiteral("Beta"), QString()}));
}

TEST(PanelsSheetList, TheDropDownShowsEightRowsOfSixteenPixels)
{
    SheetList list;
    // Twelve entries are more than the eight visible rows, so the limit really applies.
    for (int i = 1; i <= 12; ++i)
        list.addEntry(QStringLiteral("Лист%1").arg(i));
    EXPECT_EQ(list.maxVisibleItems(), 8);
    EXPECT_FALSE(list.isEditable());
    EXPECT_EQ(list.cursor().shape(), Qt::ArrowCursor);
    const QAbstractItemView* view = list.view();
    EXPECT_EQ(view->sizeHintForRow(0), SheetList::kRowHeight);
    EXPECT_EQ(list.itemIndex(), -1) << "filling the list selects nothing";
}
