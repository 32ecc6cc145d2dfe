/*
 * Runs the host window against a real host::Application and checks that the two stay in step.
 * Changes in the host must reach the caption, tabs, grid and workbook menu, while clicks, tab
 * choices and menu actions must reach the host. The fixture makes the host visible before a window
 * is built, and scripted dialogs answer file prompts from a queue and record what was shown. Cell
 * texts are read live, but repaints and moves of the current cell arrive later, so those tests let
 * the event loop run before checking. The last two tests use no fixture, because they control
 * which of host and window dies first.
 */
#include "hostview/HostWindow.h"
#include "hostview/SheetModel.h"

#include "XlwtWorkbooks.h"

#include "host/Host.h"
#include "platform/ScriptedDialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using hostview::HostWindow;
using hostview::SheetModel;
using Kind = platform::ScriptedDialogs::Kind;

namespace {

// Built from data and length, so the constant needs no terminating null.
QString title()
{
    return QString::fromUtf8(host::kHostTitle.data(), static_cast<qsizetype>(host::kHostTitle.size()));
}

// The caption expected with a workbook open: the host title, " - " and the workbook's name. With
// none open, it is title() alone.
QString caption(const char* workbook)
{
    return title() + QStringLiteral(" - ") + QString::fromUtf8(workbook);
}

// Collects the labels in order, so one comparison covers the number, order and text of the tabs.
QStringList tabTexts(const QTabBar* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Reads a cell as the grid does, through the model's display role. Row and column count from zero:
// (0, 0) is the host's Cells(1, 1).
QString cellText(const HostWindow& window, int row, int column)
{
    return window.sheetModel()->index(row, column).data().toString();
}

// Keeps processing events until the full time is over, even when the queue is empty for a while. A
// single pass could return before a delayed repaint is due, and the check after it would see
// nothing.
void letEventsThrough(int ms = 30)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Sends a press and a release at the centre of a cell. They go to the viewport, because that is
// the widget on which a Qt item view receives its mouse input. The grid must be shown and laid out
// first, or the rectangle of the cell means nothing.
void click(QTableView* grid, const QModelIndex& index)
{
    // visualRect is in viewport coordinates, so the point serves as the local position and is
    // mapped from the viewport to get the global one.
    const QPoint at = grid->visualRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The release names the left button as its cause but reports no button as still held, as Qt
    // does for a real release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QApplication::sendEvent(grid->viewport(), &release);
}

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(dir.isValid());
        app.setCurrentFolder(dir.path().toStdString());
        // A hidden window brings its tabs and grid up to date only when shown (a comparison activates
        // workbooks for every row it copies); these tests look at a window the user sees.
        app.Visible(true);
    }

    // The three-sheet catalog, written once per test by xlwt.
    QString catalog()
    {
        const QString path = dir.filePath(QStringLiteral("catalog.xls"));
        if (!QFileInfo::exists(path)) {
            const std::string error = writeWithXlwt(kThreeSheetsScript, path);
            // This has to be EXPECT and not ASSERT, since the fatal form only compiles in
            // functions returning void.
            EXPECT_EQ(error, "");
        }
        return path;
    }

    QTemporaryDir dir;
    host::Application app;
    platform::ScriptedDialogs dialogs;
};

} // namespace

// Qt normally ends the application when the last window carrying WA_QuitOnClose is closed. Without
// the attribute, this window is left out of that decision.
TEST_F(HostWindowTest, IsATopLevelWindowThatDoesNotKeepTheProgramRunning)
{
    HostWindow window(app);
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.parentWidget(), nullptr);
    EXPECT_FALSE(window.testAttribute(Qt::WA_QuitOnClose));
}

TEST_F(HostWindowTest, CaptionFollowsActivationRenamingAndClosing)
{
    HostWindow window(app);
    EXPECT_EQ(window.windowTitle(), title()) << "no workbook open";

    const host::Workbook first = app.Workbooks().Add();
    EXPECT_EQ(window.windowTitle(), caption("Книга1"));
    const host::Workbook second = app.Workbooks().Add();
    EXPECT_EQ(window.windowTitle(), caption("Книга2"));
    first.Activate();
    EXPECT_EQ(window.windowTitle(), caption("Книга1"));

    // Saving under a new name renames the workbook, and the caption shows the file name without
    // its folder.
    first.SaveAs(dir.filePath(QStringLiteral("Temp.xls")).toStdString());
    EXPECT_EQ(window.windowTitle(), caption("Temp.xls"));

    // Renaming a workbook that is not active leaves the caption alone.
    second.SaveAs(dir.filePath(QStringLiteral("other.xls")).toStdString());
    EXPECT_EQ(window.windowTitle(), caption("Temp.xls"));

    const host::Workbook opened = app.Workbooks().Open(catalog().toStdString());
    EXPECT_EQ(window.windowTitle(), caption("catalog.xls"));
    // The order of activation was second, first, catalog. Saving the second workbook did not
    // activate it, so closing the catalog returns to Temp.xls and not to other.xls.
    opened.Close();
    EXPECT_EQ(window.windowTitle(), caption("Temp.xls")) << "the most recently active one takes over";
    app.Quit();
    EXPECT_EQ(window.windowTitle(), title());
}

TEST_F(HostWindowTest, TabsFollowSheetsRenamingProtectionAndActivation)
{
    HostWindow window(app);
    const host::Workbook book = app.Workbooks().Open(catalog().toStdString());
    // The same tab bar serves every workbook, so this pointer stays good while its tabs are
    // replaced below.
    QTabBar* tabs = window.sheetTabs();
    EXPECT_EQ(tabTexts(tabs),
              (QStringList{QStringLiteral("Каталог"), QStringLiteral("Second"), QStringLiteral("Third")}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    book.Sheets().Item(2).Name("Out");
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Out"));

    book.Sheets().Item(1).Protect(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    // The mark of a protected sheet is put before the name, so the label still ends with it.
    EXPECT_TRUE(tabs->tabText(0).endsWith(QStringLiteral("Каталог")));
    EXPECT_NE(tabs->tabText(0), QStringLiteral("Каталог")) << "a protected sheet is marked";
    EXPECT_FALSE(tabs->tabToolTip(0).isEmpty());

    book.Sheets().Item(3).Activate();
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(cellText(window, 0, 0), QString());

    // The user picks a tab: the host's active sheet follows, and so does the grid.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(app.ActiveSheet().Name(), "Out");
    EXPECT_EQ(cellText(window, 0, 0), QStringLiteral("second sheet"));

    // Another workbook brings its own tabs.
    app.Workbooks().Add();
    EXPECT_EQ(tabTexts(tabs), QStringList{QStringLiteral("Лист1")});
    // Coming back to the workbook restores the sheet it had active, "Out" at index 1, and not its
    // first tab.
    book.Activate();
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_FALSE(dialogs.hadUnexpected());
}

TEST_F(HostWindowTest, GridShowsTheActiveSheetsTexts)
{
    HostWindow window(app);
    EXPECT_EQ(window.sheetModel()->rowCount(), 0) << "nothing open, nothing shown";
    app.Workbooks().Open(catalog().toStdString());
    const SheetModel* model = window.sheetModel();
    EXPECT_EQ(model->rowCount(), 65536);
    EXPECT_EQ(model->columnCount(), 256);

    struct Case {
        int row, column;
        const char* text;
    };
    // Positions count from zero. They include the last cell of the sheet, (65535, 255), and an
    // empty one that must give an empty text.
    const Case cases[] = {
        {0, 0, "Исполнитель"}, {1, 1, "Abbey Road"}, {2, 0, "Кино"},       {1, 2, "1969"},
        {2, 2, "3.5"},         {9, 3, "далеко"},     {65535, 255, "угол"}, {5, 5, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellText(window, c.row, c.column), QString::fromUtf8(c.text)) << c.row << "," << c.column;
        // The grid must show what the host itself gives as the cell's text. The added 1 converts
        // to the host's counting.
        EXPECT_EQ(cellText(window, c.row, c.column).toStdString(),
                  app.ActiveSheet().Cells(c.row + 1, c.column + 1).Text());
    }
    // The alignment may carry a vertical flag as well, so the horizontal part is masked out before
    // comparing.
    EXPECT_EQ(model->index(1, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight)
        << "numbers stand right";
    // Text cells give no alignment of their own, which leaves the choice to the view.
    EXPECT_FALSE(model->index(1, 1).data(Qt::TextAlignmentRole).isValid());
    // The grid offers no editing: values change through the host.
    EXPECT_FALSE(model->flags(model->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

TEST_F(HostWindowTest, GridRepaintsRowsTheHostChanges)
{
    HostWindow window(app);
    const host::Workbook book = app.Workbooks().Add();
    std::vector<std::pair<int, int>> changed; // first and last row of every repaint asked for
    QObject::connect(
        window.sheetModel(), &QAbstractItemModel::dataChanged,
        [&changed](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from.row(), to.row()); });

    app.ActiveSheet().Cells(3, 2).Value("новое");
    // Checked before any event is processed, so the new text comes from the host and not from a
    // refresh.
    EXPECT_EQ(cellText(window, 2, 1), QStringLiteral("новое")) << "the model reads the host live";
    letEventsThrough(200);
    ASSERT_EQ(changed.size(), 1u);
    // Host row 3 is model row 2, and a single row gives a range that starts and ends there.
    EXPECT_EQ(changed.back(), std::make_pair(2, 2)) << "only the row that changed";

    // A burst of changes, as a comparison copying row after row makes, is repainted together.
    changed.clear();
    // Together with row 7 below, the writes span host rows 7 to 500, so the one repaint runs from
    // model row 6 to 499.
    for (int row = 10; row <= 500; ++row)
        app.ActiveSheet().Cells(row, 1).Value(static_cast<double>(row));
    // Written last and above the others, so the pending range has to grow upwards too. Rows 8 and
    // 9 are covered although they did not change.
    app.ActiveSheet().Cells(7, 1).Value("выше");
    letEventsThrough(200);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.back(), std::make_pair(6, 499));

    // Changes to a sheet that is not shown do not repaint the one that is.
    const host::Workbook other = app.Workbooks().Add();
    // Add made the new workbook active, so the first one is brought back before the write to the
    // hidden sheet. The list is emptied after that switch, so it holds only what follows.
    book.Activate();
    changed.clear();
    other.Sheets().Item(1).Cells(1, 1).Value("elsewhere");
    letEventsThrough(200);
    EXPECT_TRUE(changed.empty());

    app.ActiveSheet().Cells().Clear();
    EXPECT_EQ(cellText(window, 2, 1), QString());
}

TEST_F(HostWindowTest, ClickOnACellSetsTheHostsActiveCellAndBack)
{
    HostWindow window(app);
    app.Workbooks().Open(catalog().toStdString());
    app.Visible(true);
    // Gives the window time to lay out the grid, because click() takes its positions from there.
    letEventsThrough();
    QTableView* grid = window.grid();

    // Model index (2, 1) is the host's row 3, column 2.
    click(grid, window.sheetModel()->index(2, 1));
    EXPECT_EQ(app.ActiveCell().Row(), 3);
    EXPECT_EQ(app.ActiveCell().Column(), 2);

    click(grid, window.sheetModel()->index(0, 3));
    EXPECT_EQ(app.ActiveCell().Column(), 4);

    // The program (or the column picker's user) moves the active cell in the host: the grid follows.
    app.ActiveSheet().Cells(10, 4).Select();
    letEventsThrough(200);
    EXPECT_EQ(grid->currentIndex(), window.sheetModel()->index(9, 3));
    EXPECT_EQ(app.ActiveCell().Row(), 10) << "following the host does not send the change back";
    EXPECT_FALSE(dialogs.hadUnexpected());
    EXPECT_EQ(dialogs.count(Kind::Error), 0);
}

TEST_F(HostWindowTest, VisibleShowsAndHidesAndCloseOnlyHides)
{
    // Uses a separate, temporary host, because the fixture has already made its own visible.
    EXPECT_FALSE(host::Application().Visible()) << "the host starts hidden";
    app.Visible(false); // the fixture shows it
    HostWindow window(app);
    app.Workbooks().Add();
    EXPECT_FALSE(window.isVisible());

    app.Visible(true);
    EXPECT_TRUE(window.isVisible());
    app.Visible(false);
    EXPECT_FALSE(window.isVisible());

    app.Visible(true);
    // close() returns false when the window refuses the close event. The window hides itself
    // instead, the host's Visible turns false with it, and the workbook stays open.
    EXPECT_FALSE(window.close()) << "the close button does not end the host";
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(app.Visible());
    EXPECT_EQ(app.Workbooks().Count(), 1);

    // Shown directly (found by caption and maximised): the host's Visible follows.
    window.showMaximized();
    // Here the window is shown without going through the host, so the state has to travel the
    // other way. Hiding it directly does the same.
    EXPECT_TRUE(app.Visible());
    window.hide();
    EXPECT_FALSE(app.Visible());

    app.Visible(true);
    app.Quit();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HostWindowTest, WorkbooksMenuListsAndActivates)
{
    HostWindow window(app);
    const host::Workbook first = app.Workbooks().Add();
    app.Workbooks().Add();
    first.SaveAs(dir.filePath(QStringLiteral("A&B.xls")).toStdString());

    QList<QAction*> actions = window.workbooksMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    // Qt reads a single ampersand in a menu text as a shortcut mark, so the one in the file name
    // is doubled. The one before the number is meant as a shortcut.
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&1 A&&B.xls"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&2 Книга2"));
    EXPECT_TRUE(actions[1]->isChecked());

    actions[0]->trigger();
    EXPECT_EQ(app.ActiveWorkbook().Name(), "A&B.xls");
    EXPECT_EQ(window.windowTitle(), caption("A&B.xls"));
    // Fetched again because the menu is rebuilt on changes, so the earlier action pointers must
    // not be used after the trigger.
    actions = window.workbooksMenu()->actions();
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());

    // Rebuilt on every change without leaving old entries or their groups behind.
    for (int i = 0; i < 20; ++i)
        app.Workbooks().Add().Close();
    EXPECT_EQ(window.workbooksMenu()->actions().size(), 2);
    EXPECT_EQ(window.workbooksMenu()->findChildren<QActionGroup*>().size(), 1);
}

TEST_F(HostWindowTest, SaveAsGoesThroughTheDialogs)
{
    HostWindow window(app);
    app.Workbooks().Add();
    app.ActiveSheet().Cells(1, 1).Value("saved text");
    const QString target = dir.filePath(QStringLiteral("report.xls"));

    // Answers are queued before the command that will ask, since the dialog returns at once with
    // what is waiting.
    dialogs.queueSaveFile(std::nullopt); // the user cancels: nothing happens
    window.saveActive();                 // never saved: Save asks for a name
    EXPECT_EQ(app.ActiveWorkbook().Name(), "Книга1");

    dialogs.queueSaveFile(target);
    window.saveActiveAs();
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(window.windowTitle(), caption("report.xls"));
    // Counts the cancelled prompt too. Being fatal, it also guards the access to the last recorded
    // dialog.
    ASSERT_EQ(dialogs.count(Kind::SaveFile), 2);
    const auto& asked = dialogs.shown().back().spec;
    EXPECT_EQ(asked.filter, QStringLiteral("Файл Excel|*.xls"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("xls"));
    EXPECT_TRUE(asked.overwritePrompt);
    // A workbook that was never saved is proposed under its name with the extension added.
    EXPECT_TRUE(asked.fileName.endsWith(QStringLiteral("Книга1.xls")));

    // Once saved, Save writes in place without asking; Save As proposes the file itself.
    QFile::remove(target);
    window.saveActive();
    EXPECT_TRUE(QFileInfo::exists(target));
    dialogs.queueSaveFile(std::nullopt);
    window.saveActiveAs();
    EXPECT_EQ(dialogs.shown().back().spec.fileName.toStdString(), app.ActiveWorkbook().FullName());
    EXPECT_FALSE(dialogs.hadUnexpected());
    // With no unexpected dialog and no answer left over, the in-place Save cannot have asked for a
    // name.
    EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(HostWindowTest, RefusedCommandsShowTheHostsErrorAndGoOn)
{
    HostWindow window(app);
    app.Workbooks().Add();
    // The folder does not exist, so the save fails in the host. The window must show the error in
    // a dialog instead of letting it escape the command.
    dialogs.queueSaveFile(dir.filePath(QStringLiteral("no/such/folder/x.xls")));
    window.saveActiveAs();
    ASSERT_EQ(dialogs.count(Kind::Error), 1);
    EXPECT_FALSE(dialogs.texts(Kind::Error).first().isEmpty());
    // A failed save does not rename the workbook.
    EXPECT_EQ(app.ActiveWorkbook().Name(), "Книга1");
}

TEST_F(HostWindowTest, CloseActiveWorkbookAndCommandsWithoutWorkbook)
{
    HostWindow window(app);
    app.Workbooks().Add();
    app.Workbooks().Add();
    // Closes the second workbook, which was active as the last one added, so the first takes over.
    window.closeActive();
    EXPECT_EQ(app.Workbooks().Count(), 1);
    EXPECT_EQ(window.windowTitle(), caption("Книга1"));
    window.closeActive();
    EXPECT_EQ(app.Workbooks().Count(), 0);
    EXPECT_EQ(window.windowTitle(), title());
    EXPECT_EQ(window.sheetTabs()->count(), 0);
    EXPECT_EQ(window.sheetModel()->rowCount(), 0);
    EXPECT_TRUE(window.workbooksMenu()->actions().isEmpty());

    // Nothing open: the commands do nothing and ask nothing.
    window.closeActive();
    window.saveActive();
    window.saveActiveAs();
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(HostWindowLifetime, DetachedWindowOutlivesItsHost)
{
    // The host lives on the heap so that it can be destroyed while the window still exists.
    auto app = std::make_unique<host::Application>();
    HostWindow window(*app);
    app->Workbooks().Add();
    app->Visible(true);
    // Detaching hides the window and returns it to its state without a workbook.
    window.detach();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), title());
    app->Workbooks().Add(); // no longer followed
    EXPECT_EQ(window.windowTitle(), title());
    // From here the host is gone, so showing and closing the window must work without reaching it.
    app.reset();
    window.show();
    window.close();
    EXPECT_EQ(window.sheetModel()->rowCount(), 0);
}

TEST(HostWindowLifetime, WindowMayGoBeforeItsHost)
{
    host::Application app;
    {
        // The inner scope destroys the window first, while the host goes on.
        HostWindow window(app);
        app.Workbooks().Add();
    }
    app.Workbooks().Add(); // would reach a dead observer if the window had not unregistered
    app.Visible(true);
    EXPECT_EQ(app.Workbooks().Count(), 2);
}
