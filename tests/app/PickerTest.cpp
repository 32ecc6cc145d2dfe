/*
 * Drives the column picker through button clicks and cell selections in the embedded host, and
 * checks the number it hands back to the main window. A view button sets PickTarget, activates its
 * side's workbook, hides the main window and starts the picker's timer. A tick copies the active
 * cell's column into the picker's field, and the apply button writes that text to the column field
 * chosen by PickTarget and brings the main window back. Tests that need exact ticks stop Timer1
 * after the view button's click, because that click starts it, and then call pickerTick
 * themselves.
 */
#include "PanelsTestSupport.h"

#include "hostview/HostWindow.h"
#include "hostview/SheetModel.h"
#include "platform/Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTableView>

#include <cstring>

using namespace app;
using namespace apptest;

namespace {

// Compared as a whole, so the closing "!." is part of the expected text.
const QString kOpenWorkbookFirst = QStringLiteral("Необходимо сначала открыть рабочую книгу!.");

class PickerTest : public PanelsTest {
protected:
    // Only writes the two catalogs; each test opens the ones it needs, so a test can also start
    // with nothing open.
    void SetUp() override
    {
        PanelsTest::SetUp();
        m_master = writeThreeSheets(userFile(QStringLiteral("master.xls")), 5);
        m_slave = writeThreeSheets(userFile(QStringLiteral("slave.xls")), 5);
    }

    // Gives null when the window found by the caption is not a HostWindow, so callers assert on
    // the result before clicking in it.
    hostview::HostWindow* hostWindow(const QString& workbookName)
    {
        return qobject_cast<hostview::HostWindow*>(platform::findWindow(MSExcel::hostWindowCaption(workbookName)));
    }

    // A click on a cell of the grid, as the user makes it in the host's window.
    static void clickCell(hostview::HostWindow* window, int row, int column)
    {
        processEventsFor(120); // the window catches up with the host's last changes
        QTableView* grid = window->grid();
        // Host cells count from 1 and the model from 0: row 2, column 3 becomes index(1, 2).
        const QModelIndex index = window->sheetModel()->index(row - 1, column - 1);
        // Must come before visualRect, which gives viewport coordinates: a cell scrolled out of
        // view has no usable point to click.
        grid->scrollTo(index);
        const QPoint at = grid->visualRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The held-buttons argument is NoButton here because it describes the state after the
        // event, when the left button is already up.
        QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once and takes no ownership, so the events can live on the stack
        // and the click has been handled on return.
        QApplication::sendEvent(grid->viewport(), &press);
        QApplication::sendEvent(grid->viewport(), &release);
    }

    QString field() const { return FormNumber->edMyCatHeaderCol->text(); }
    static void apply() { FormNumber->btClose->click(); }

    QString m_master;
    QString m_slave;
};

// Holds member pointers rather than widgets, because the table is built before any form exists and
// the forms are made anew for each test.
struct Target {
    const char* code;
    QPushButton* TMainForm::*button;
    QLineEdit* TMainForm::*column;
    const char* workbook;
};

const Target kTargets[] = {
    {"MyArt", &TMainForm::btViewMyArtCol, &TMainForm::edMyArtCol, "master.xls"},
    {"MyAlb", &TMainForm::btViewMyAlbCol, &TMainForm::edMyAlbCol, "master.xls"},
    {"OtherArt", &TMainForm::btViewOtherArtCol, &TMainForm::edOtherArtCol, "slave.xls"},
    {"OtherAlb", &TMainForm::btViewOtherAlbCol, &TMainForm::edOtherAlbCol, "slave.xls"},
};

} // namespace

TEST_F(PickerTest, TheWindowIsASmallTopmostWindowOfItsOwnCentredOnTheMainWindow)
{
    EXPECT_EQ(FormNumber->windowTitle(), QStringLiteral("Выбор значения"));
    EXPECT_EQ(FormNumber->size(), QSize(206, 40));
    EXPECT_EQ(FormNumber->parentWidget(), nullptr);
    const Qt::WindowFlags flags = FormNumber->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                  Qt::WindowSystemMenuHint})
        EXPECT_FALSE(flags.testFlag(button)) << button;
    EXPECT_EQ(FormNumber->edMyCatHeaderCol->text(), QStringLiteral("0"));
    EXPECT_EQ(FormNumber->btClose->toolTip(), QStringLiteral("Применить"));
    EXPECT_FALSE(FormNumber->Timer1->isActive());
    EXPECT_EQ(FormNumber->Timer1->interval(), 50);

    openMaster(m_master);
    form().btViewMyArtCol->click();
    ASSERT_TRUE(FormNumber->isVisible());
    // Both sizes include the window frame, as pos() does for a top-level window. With a main
    // window 800 wide at x = 100 and a picker 210 wide outside, the expected x is 100 + 590 / 2 =
    // 395.
    const QRect main = form().frameGeometry();
    const QSize outer = platform::outerSize(FormNumber);
    const QPoint expected(main.x() + (main.width() - outer.width()) / 2,
                          main.y() + (main.height() - outer.height()) / 2);
    EXPECT_EQ(FormNumber->pos(), expected);
    apply();
}

TEST_F(PickerTest, AViewButtonWithoutTheSidesWorkbookWarnsAndTheMainWindowStays)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QPushButton* TMainForm::*button;
    };
    const Case cases[] = {
        {"nothing opened yet, Master", [] {}, &TMainForm::btViewMyArtCol},
        {"nothing opened yet, Slave", [] {}, &TMainForm::btViewOtherAlbCol},
        {"only the Master open, Slave", [this] { openMaster(m_master); }, &TMainForm::btViewOtherArtCol},
        {"the Master's workbook closed in the host",
         [this] {
             // No watchdog tick runs between the close and the click, so the button's own check
             // has to discover that the workbook is gone.
             openMaster(m_master);
             workbook(QStringLiteral("master.xls")).Close();
         },
         &TMainForm::btViewMyAlbCol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartProgram();
        // A marker set after the restart, which clears PickTarget; finding it unchanged shows that
        // a refused click leaves the target alone.
        PickTarget = QStringLiteral("before");
        c.prepare();
        // Drops the open dialogs recorded by the preparation, so the count of 1 below covers the
        // warning alone.
        m_dialogs.reset();
        (form().*c.button)->click();
        EXPECT_EQ(m_dialogs.texts(Kind::Warning), QStringList{kOpenWorkbookFirst});
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        EXPECT_TRUE(form().isVisible());
        EXPECT_FALSE(FormNumber->isVisible());
        EXPECT_FALSE(FormNumber->Timer1->isActive());
        EXPECT_EQ(PickTarget, QStringLiteral("before"));
    }
}

TEST_F(PickerTest, ClicksInColumnCOfTheHostWindowReachTheFieldThePickStartedFrom)
{
    openMaster(m_master);
    openSlave(m_slave);
    for (const Target& target : kTargets) {
        SCOPED_TRACE(target.code);
        // All four fields get a number the pick does not produce, so a write to the wrong one
        // shows up.
        for (QLineEdit* TMainForm::*column :
             {&TMainForm::edMyArtCol, &TMainForm::edMyAlbCol, &TMainForm::edOtherArtCol, &TMainForm::edOtherAlbCol})
            (form().*column)->setText(QStringLiteral("9"));
        // The other side's workbook is the active one when the pick starts.
        workbook(QString::fromLatin1(std::strcmp(target.workbook, "master.xls") == 0 ? "slave.xls" : "master.xls"))
            .Activate();

        (form().*target.button)->click();
        EXPECT_EQ(PickTarget, QString::fromLatin1(target.code));
        EXPECT_EQ(activeWorkbook(), QString::fromLatin1(target.workbook));
        EXPECT_FALSE(form().isVisible());
        ASSERT_TRUE(FormNumber->isVisible());
        EXPECT_TRUE(FormNumber->Timer1->isActive());

        hostview::HostWindow* window = hostWindow(QString::fromLatin1(target.workbook));
        ASSERT_NE(window, nullptr);
        clickCell(window, 2, 3);
        ASSERT_EQ(excel().ActiveCell().Column(), 3);
        // The picker's timer is left running here, so events are processed until one of its ticks
        // brings the number over.
        EXPECT_TRUE(processEventsUntil([this] { return field() == QStringLiteral("3"); }));

        apply();
        EXPECT_EQ((form().*target.column)->text(), QStringLiteral("3"));
        for (QLineEdit* TMainForm::*column :
             {&TMainForm::edMyArtCol, &TMainForm::edMyAlbCol, &TMainForm::edOtherArtCol, &TMainForm::edOtherAlbCol}) {
            if (column != target.column) {
                EXPECT_EQ((form().*column)->text(), QStringLiteral("9"));
            }
        }
        EXPECT_TRUE(form().isVisible());
        EXPECT_FALSE(FormNumber->isVisible());
        EXPECT_FALSE(FormNumber->Timer1->isActive());
        // Back to column 1 for the next pick in this workbook. Ticks during the wait in clickCell
        // can then replace the "3" left in the picker with "1", so that a new "3" comes from the
        // new click.
        excel().ActiveSheet().Cells(1, 1).Select();
    }
    EXPECT_EQ(m_dialogs.shown().size(), 2u) << "the two open dialogs only";
}

TEST_F(PickerTest, TheFieldKeepsItsTextUntilTheFirstTickWhichThenOverwritesIt)
{
    openMaster(m_master);
    openSlave(m_slave);

    // Apply before any tick of the first pick copies the field's "0".
    form().btViewMyArtCol->click();
    // The timer is already running, but the test processes no events between the two clicks, so no
    // tick gets in.
    apply();
    EXPECT_EQ(form().edMyArtCol->text(), QStringLiteral("0"));

    // The ticks of a pick are the test's own from here.
    form().btViewMyAlbCol->click();
    FormNumber->Timer1->stop();
    // Row and column differ, so a tick that read the row would give "4" instead of "3".
    excel().ActiveSheet().Cells(4, 3).Select();
    pickerTick();
    EXPECT_EQ(field(), QStringLiteral("3"));
    apply();
    EXPECT_EQ(form().edMyAlbCol->text(), QStringLiteral("3"));

    // A second pick shows the previous number until its first tick.
    form().btViewOtherAlbCol->click();
    FormNumber->Timer1->stop();
    EXPECT_EQ(field(), QStringLiteral("3"));
    // Column 5 lies outside the filled columns A to C: the number comes from the cell's position,
    // not its content.
    excel().ActiveSheet().Cells(1, 5).Select();
    pickerTick();
    EXPECT_EQ(field(), QStringLiteral("5"));

    // What the user types is replaced by the next tick; the tick follows whichever workbook is active.
    FormNumber->edMyCatHeaderCol->setText(QStringLiteral("12"));
    workbook(QStringLiteral("master.xls")).Activate();
    excel().ActiveSheet().Cells(2, 7).Select();
    pickerTick();
    EXPECT_EQ(field(), QStringLiteral("7"));

    // Typed text reaches the column field when Apply comes first.
    FormNumber->edMyCatHeaderCol->setText(QStringLiteral("x1"));
    apply();
    EXPECT_EQ(form().edOtherAlbCol->text(), QStringLiteral("x1"));
    // Still only the two open dialogs: "x1" is copied as it stands, with no warning that it is not
    // a number.
    EXPECT_EQ(m_dialogs.shown().size(), 2u);
}

TEST_F(PickerTest, TheTickIgnoresAFailedReadAndAnUnknownTarget)
{
    openMaster(m_master);
    openSlave(m_slave);
    form().btViewOtherArtCol->click();
    FormNumber->Timer1->stop();
    FormNumber->edMyCatHeaderCol->setText(QStringLiteral("4"));

    // No workbook left in the host: no active cell to read.
    while (excel().Workbooks().Count() > 0)
        excel().Workbooks().Item(1).Close();
    pickerTick();
    EXPECT_EQ(field(), QStringLiteral("4"));

    // Opened directly in the host, without a dialog. A cell can be read again, so only the unknown
    // target can keep the next tick from writing "2".
    excel().Workbooks().Open(m_master.toStdString());
    excel().ActiveSheet().Cells(1, 2).Select();
    // Differs from "OtherArt" only in case, which shows that the codes are matched
    // case-sensitively.
    PickTarget = QStringLiteral("otherart");
    pickerTick();
    EXPECT_EQ(field(), QStringLiteral("4"));
    // Apply with an unknown target fills nothing, yet ends the pick.
    apply();
    // Had the target matched, the "4" in the picker would have been copied here.
    EXPECT_EQ(form().edOtherArtCol->text(), QStringLiteral("1"));
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(m_dialogs.shown().size(), 2u);
}

TEST_F(PickerTest, APanelResetDuringAPickStillLetsApplyFillItsField)
{
    openMaster(m_master);
    openSlave(m_slave);
    form().btViewMyArtCol->click();
    FormNumber->Timer1->stop();
    excel().ActiveSheet().Cells(1, 6).Select();
    pickerTick();

    workbook(QStringLiteral("master.xls")).Close();
    // This is the main window's watchdog, not the picker's tick: it notices the closed workbook
    // and resets the Master panel in the middle of the pick.
    tick();
    ASSERT_EQ(form().edMyCatPath->text(), QString());
    // Confirms the reset happened before Apply, so the "6" below can only come from the picker's
    // field and not from an earlier value.
    ASSERT_EQ(form().edMyArtCol->text(), QStringLiteral("1"));
    apply();
    EXPECT_EQ(form().edMyArtCol->text(), QStringLiteral("6"));
    EXPECT_EQ(m_dialogs.shown().size(), 2u);
}
