/*
 * Checks the Master and Slave panels of the main form against a host with real workbooks.
 * openMaster and openSlave run the open command with a given path as the file dialog's answer; the
 * tests then compare the stored paths and row counts, the fields and sheet lists on the form, and
 * the workbooks and active sheet in the host. These three can differ after a cancel, an error or a
 * reset, and much of what is checked here is which of them change and which stay. tick() runs one
 * round of the watchdog, which empties a panel whose workbook or file is gone. A second fixture
 * repeats that check without a host.
 */
#include "PanelsTestSupport.h"

#include "Fixtures.h"
#include "app/Paths.h"
#include "hostview/HostWindow.h"
#include "platform/Window.h"

#include <vector>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>

using namespace app;
using namespace apptest;

namespace {

const QString kAlreadyOpen = QStringLiteral("Книга с таким именем уже открыта.");
const QString kSameFiles = QStringLiteral("Вы пытаетесь сравнить два одинаковых файла!");
const QString kOddExtension = QStringLiteral("Вы задали имя книги с нестандартным расширением. Продолжить?");

QString rowCountText(int rows)
{
    return QStringLiteral("Позиций в листе - %1").arg(rows);
}

// sendEvent delivers the key at once and to this widget, whether or not it has the focus, so its
// effect can be checked on the next line.
void press(QWidget* widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// Only the slash separates folders: a Windows path comes back whole, and a path that ends in a
// slash gives an empty name.
TEST(FileNameOf, IsWhatFollowsTheLastSlash)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/cat.xls", "cat.xls"},
        {"cat.xls", "cat.xls"},
        // Backslashes and colons belong to Linux file names.
        {"/home/u/a\\b:c.xls", "a\\b:c.xls"},
        {"C:\\dir\\cat.xls", "C:\\dir\\cat.xls"},
        {"/home/u/", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(fileNameOf(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

TEST_F(PanelsTest, FirstMasterOpenListsEverySheetChoosesTheFirstAndBringsTheHostForward)
{
    const QString path = writeThreeSheets(userFile(QStringLiteral("cat.xls")), 4);
    openMaster(path);

    // ASSERT, because front() below needs a recorded dialog.
    ASSERT_EQ(m_dialogs.count(Kind::OpenFile), 1);
    const auto& dialog = m_dialogs.shown().front();
    EXPECT_EQ(dialog.spec.filter, QStringLiteral("Файл Excel|*.xls"));
    EXPECT_EQ(dialog.spec.fileName, QString());
    // The file dialog is the only one: opening the catalog raised neither a warning nor a
    // question.
    EXPECT_EQ(m_dialogs.shown().size(), 1u) << m_dialogs.shown().back().text.toStdString();

    EXPECT_EQ(MasterPath, path);
    EXPECT_EQ(form().edMyCatPath->text(), path);
    EXPECT_EQ(entries(form().cbMyCatLists),
              (QStringList{QStringLiteral("Каталог"), QStringLiteral("Second"), QStringLiteral("Third")}));
    EXPECT_EQ(form().cbMyCatLists->itemIndex(), 0);
    EXPECT_EQ(form().cbMyCatLists->shownText(), QStringLiteral("Каталог"));
    // The 4 passed to writeThreeSheets is the row count of the first sheet, and the same number
    // has to reach the label. The Slave's label still shows 0.
    EXPECT_EQ(MasterRowCount, 4);
    EXPECT_EQ(form().Label9->text(), rowCountText(4));
    EXPECT_EQ(form().Label10->text(), rowCountText(0));

    // Nothing was closed; the catalog is active on its first sheet, which is protected.
    EXPECT_EQ(openWorkbooks(), (QStringList{QStringLiteral("Temp.xls"), QStringLiteral("cat.xls")}));
    EXPECT_EQ(activeWorkbook(), QStringLiteral("cat.xls"));
    EXPECT_EQ(excel().ActiveSheet().Index(), 1);
    EXPECT_TRUE(excel().ActiveSheet().ProtectContents());
    // Protection is set on the chosen sheet only, not on the whole workbook.
    EXPECT_FALSE(workbook(QStringLiteral("cat.xls")).Sheets().Item(2).ProtectContents());

    // The caption contains the name of the active workbook, so finding the window under cat.xls
    // also shows that the host has switched to it.
    QWidget* hostWindow = platform::findWindow(MSExcel::hostWindowCaption(QStringLiteral("cat.xls")));
    ASSERT_NE(hostWindow, nullptr);
    EXPECT_TRUE(hostWindow->isVisible());
    EXPECT_TRUE(hostWindow->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_TRUE(form().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form().pos(), platform::centeredOnScreen(platform::outerSize(&form()), ScreenWidth, ScreenHeight));
}

TEST_F(PanelsTest, ReopeningTheMasterClosesItAndReadsItAgain)
{
    const QString path = writeThreeSheets(userFile(QStringLiteral("cat.xls")));
    openMaster(path);
    // Moves away from the first sheet, so that the return to it after reopening can be seen.
    press(form().cbMyCatLists, Qt::Key_Down);
    ASSERT_EQ(form().cbMyCatLists->shownText(), QStringLiteral("Second"));
    // A change in the host that only closing without saving can undo.
    workbook(QStringLiteral("cat.xls")).Sheets().Item(3).Cells(1, 1).Value("unsaved");

    openMaster(path);
    EXPECT_EQ(m_dialogs.shown().back().spec.fileName, path) << "the dialog starts from the name chosen last";
    EXPECT_EQ(openWorkbooks(), (QStringList{QStringLiteral("Temp.xls"), QStringLiteral("cat.xls")}));
    // The cell is empty again, so the workbook was closed without saving and read anew from the
    // file.
    EXPECT_EQ(workbook(QStringLiteral("cat.xls")).Sheets().Item(3).Cells(1, 1).Text(), "");
    EXPECT_EQ(entries(form().cbMyCatLists).size(), 3);
    EXPECT_EQ(form().cbMyCatLists->shownText(), QStringLiteral("Каталог"));
    EXPECT_EQ(excel().ActiveSheet().Index(), 1);
    EXPECT_EQ(MasterRowCount, 3);
    // No "already open" warning appears because the old workbook is closed before the same file is
    // opened.
    EXPECT_EQ(m_dialogs.count(Kind::Warning), 0);
}

TEST_F(PanelsTest, AnotherMasterClosesOnlyThePreviousMasterAndSlavesStayOpen)
{
    const QString first = writeThreeSheets(userFile(QStringLiteral("first.xls")));
    const QString second = writeSheets(userFile(QStringLiteral("second.xls")), {{QStringLiteral("Мой"), 6}});
    const QString slave1 = writeThreeSheets(userFile(QStringLiteral("slave1.xls")), 2);
    const QString slave2 = writeThreeSheets(userFile(QStringLiteral("slave2.xls")), 5);

    openMaster(first);
    openSlave(slave1);
    openMaster(second);
    // The list is in the order of opening: first.xls is gone, the Slave has kept its place and
    // second.xls comes last.
    EXPECT_EQ(openWorkbooks(),
              (QStringList{QStringLiteral("Temp.xls"), QStringLiteral("slave1.xls"), QStringLiteral("second.xls")}));
    EXPECT_EQ(entries(form().cbMyCatLists), QStringList{QStringLiteral("Мой")});
    EXPECT_EQ(MasterRowCount, 6);

    openSlave(slave2);
    // Opening another Slave leaves the earlier one open, unlike on the Master side, where the
    // previous workbook is closed.
    EXPECT_EQ(openWorkbooks(), (QStringList{QStringLiteral("Temp.xls"), QStringLiteral("slave1.xls"),
                                            QStringLiteral("second.xls"), QStringLiteral("slave2.xls")}));
    EXPECT_EQ(SlavePath, slave2);
    EXPECT_EQ(form().edOtherCatPath->text(), slave2);
    EXPECT_EQ(SlaveRowCount, 5);
    EXPECT_EQ(form().Label10->text(), rowCountText(5));
    EXPECT_EQ(MasterPath, second);
    EXPECT_TRUE(m_dialogs.texts(Kind::Warning).isEmpty());
}

TEST_F(PanelsTest, ASlaveWhoseNameIsOpenIsRefusedAndNothingChanges)
{
    const QString master = writeThreeSheets(userFile(QStringLiteral("master.xls")));
    const QString slave = writeThreeSheets(userFile(QStringLiteral("slave.xls")), 7);
    QDir().mkpath(userFile(QStringLiteral("elsewhere")));
    const QString sameNameElsewhere = writeThreeSheets(userFile(QStringLiteral("elsewhere/slave.xls")));
    // Temp.xls has been open as the result workbook since the start, so a user's file of that name
    // meets the same refusal.
    const QString resultName = writeThreeSheets(userFile(QStringLiteral("elsewhere/Temp.xls")));
    openMaster(master);
    openSlave(slave);
    ASSERT_TRUE(m_dialogs.texts(Kind::Warning).isEmpty());

    // The comparison goes by file name and not by path: elsewhere/slave.xls is another file, yet
    // it is refused because a slave.xls is open.
    const std::pair<const char*, QString> cases[] = {
        {"the Slave again", slave},
        {"the Master", master},
        {"a file named like the open Slave", sameNameElsewhere},
        {"a file named like the result workbook", resultName},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        // Drops the dialogs of the previous case, so the counts below belong to this one alone.
        m_dialogs.reset();
        openSlave(path);
        EXPECT_EQ(m_dialogs.texts(Kind::Warning), QStringList{kSameFiles});
        // The file dialog and the warning.
        EXPECT_EQ(m_dialogs.shown().size(), 2u);
        // The refusal comes before anything is stored: path, field, sheet list, row count and the
        // open workbooks all keep their earlier values.
        EXPECT_EQ(SlavePath, slave);
        EXPECT_EQ(form().edOtherCatPath->text(), slave);
        EXPECT_EQ(entries(form().cbOtherCatLists).size(), 3);
        EXPECT_EQ(SlaveRowCount, 7);
        EXPECT_EQ(openWorkbooks(),
                  (QStringList{QStringLiteral("Temp.xls"), QStringLiteral("master.xls"), QStringLiteral("slave.xls")}));
    }

    // Names are compared exactly: a name that differs in letter case is another workbook.
    m_dialogs.reset();
    const QString otherCase = writeThreeSheets(userFile(QStringLiteral("elsewhere/Slave.xls")), 2);
    openSlave(otherCase);
    EXPECT_TRUE(m_dialogs.texts(Kind::Warning).isEmpty());
    // slave.xls and Slave.xls count as two names, so this one opens and becomes the Slave.
    EXPECT_EQ(SlavePath, otherCase);
    EXPECT_EQ(SlaveRowCount, 2);
}

TEST_F(PanelsTest, TheSlaveFileChosenAsMasterIsReportedOpenAndTheCommandGoesOnWithIt)
{
    const QString master = writeThreeSheets(userFile(QStringLiteral("master.xls")));
    // Seven rows on the first sheet and two on the second, so the later count of 7 shows that the
    // first one was chosen.
    const QString slave = writeSheets(userFile(QStringLiteral("slave.xls")),
                                      {{QStringLiteral("Slave1"), 7}, {QStringLiteral("Slave2"), 2}});
    openMaster(master);
    openSlave(slave);
    // The user last looked at the result workbook; closing the previous Master leaves it active.
    workbook(QStringLiteral("Temp.xls")).Activate();

    // The previous Master is closed first, then the open is refused with a warning because the
    // file is already open as the Slave. The command still goes on, so it has to activate
    // slave.xls itself: otherwise it would read and protect Temp.xls, which is active at this
    // point.
    openMaster(slave);
    EXPECT_EQ(m_dialogs.texts(Kind::Warning), QStringList{kAlreadyOpen});
    EXPECT_EQ(m_dialogs.count(Kind::Error), 0) << m_dialogs.texts(Kind::Error).join(u'\n').toStdString();
    // Only one slave.xls is listed, and from now on both panels refer to that same workbook.
    EXPECT_EQ(openWorkbooks(), (QStringList{QStringLiteral("Temp.xls"), QStringLiteral("slave.xls")}));
    EXPECT_EQ(MasterPath, slave);
    EXPECT_EQ(form().edMyCatPath->text(), slave);
    EXPECT_EQ(entries(form().cbMyCatLists), (QStringList{QStringLiteral("Slave1"), QStringLiteral("Slave2")}));
    EXPECT_EQ(MasterRowCount, 7);
    EXPECT_EQ(activeWorkbook(), QStringLiteral("slave.xls"));
    // The result sheet must stay writable.
    EXPECT_FALSE(workbook(QStringLiteral("Temp.xls")).Sheets().Item(1).ProtectContents());
}

TEST_F(PanelsTest, EntryZeroRunsTheSheetChoiceOnlyWhenItsNameDiffersFromTheShownText)
{
    // Leaves "Каталог" as the shown text. The two opens below differ in whether their first sheet
    // has that name.
    openMaster(writeThreeSheets(userFile(QStringLiteral("first.xls"))));
    ASSERT_EQ(form().cbMyCatLists->shownText(), QStringLiteral("Каталог"));

    // Same first name as shown, second sheet active on opening: the host's choice stands.
    openMaster(writeSheets(userFile(QStringLiteral("same.xls")),
                           {{QStringLiteral("Каталог"), 5}, {QStringLiteral("Active"), 9}}, 2));
    // Choosing entry 0 does not change the shown text, so no change is reported and no sheet is
    // activated. The list then shows the first sheet while the host stays on the second.
    EXPECT_EQ(form().cbMyCatLists->itemIndex(), 0);
    EXPECT_EQ(excel().ActiveSheet().Name(), "Active");
    EXPECT_TRUE(excel().ActiveSheet().ProtectContents());
    EXPECT_FALSE(excel().ActiveWorkbook().Sheets().Item(1).ProtectContents());
    // Counted on the sheet that is active in the host, which has 9 rows, and not on the first one
    // with its 5.
    EXPECT_EQ(MasterRowCount, 9);
    EXPECT_EQ(form().Label9->text(), rowCountText(9));

    // Another first name: the first sheet is chosen.
    openMaster(writeSheets(userFile(QStringLiteral("other.xls")),
                           {{QStringLiteral("Другой"), 2}, {QStringLiteral("Active"), 9}}, 2));
    // "Другой" differs from the text shown before, so the change is reported and the first sheet
    // with its 2 rows is activated, although the file opens on its second.
    EXPECT_EQ(form().cbMyCatLists->shownText(), QStringLiteral("Другой"));
    EXPECT_EQ(excel().ActiveSheet().Name(), "Другой");
    EXPECT_TRUE(excel().ActiveSheet().ProtectContents());
    EXPECT_EQ(MasterRowCount, 2);
    EXPECT_TRUE(m_dialogs.texts(Kind::Warning).isEmpty());
}

TEST_F(PanelsTest, TheUsersPickActivatesThatSheetAndPickingTheShownEntryDoesNothing)
{
    // The first sheet gets 4 rows. Of the other two, Second has 1, so each step below has a count
    // of its own.
    openSlave(writeThreeSheets(userFile(QStringLiteral("slave.xls")), 4));
    press(form().cbOtherCatLists, Qt::Key_Down);
    EXPECT_EQ(form().cbOtherCatLists->shownText(), QStringLiteral("Second"));
    EXPECT_EQ(excel().ActiveSheet().Name(), "Second");
    EXPECT_TRUE(excel().ActiveSheet().ProtectContents());
    EXPECT_EQ(SlaveRowCount, 1);
    EXPECT_EQ(form().Label10->text(), rowCountText(1));

    // The user moves on in the host, then picks the entry already shown.
    excel().ActiveWorkbook().Sheets().Item(3).Activate();
    // The signal is emitted by hand, as a pick of the entry already shown would emit it. The text
    // does not change, so the host stays on Third and the count keeps the 1 read from Second.
    emit form().cbOtherCatLists->activated(1);
    EXPECT_EQ(excel().ActiveSheet().Name(), "Third");
    EXPECT_EQ(SlaveRowCount, 1);

    press(form().cbOtherCatLists, Qt::Key_Up);
    EXPECT_EQ(excel().ActiveSheet().Name(), "Каталог");
    EXPECT_EQ(SlaveRowCount, 4);
    // The file dialog from the opening is the only one; picking sheets asks nothing.
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
}

TEST_F(PanelsTest, ATypedPathChangesNoStoredPathButNamesTheWorkbookTheSheetChoiceActivates)
{
    const QString master = writeThreeSheets(userFile(QStringLiteral("master.xls")));
    const QString slave = writeThreeSheets(userFile(QStringLiteral("slave.xls")), 6);
    openMaster(master);
    openSlave(slave);

    // Only the field is changed here. The stored path still names master.xls, which pulls apart
    // the two places where the sheet choice looks.
    form().edMyCatPath->setText(slave);
    press(form().cbMyCatLists, Qt::Key_End);
    EXPECT_EQ(MasterPath, master);
    // The open check passes because master.xls is open, but the workbook to activate is taken from
    // the field, so slave.xls comes forward.
    EXPECT_EQ(activeWorkbook(), QStringLiteral("slave.xls"));
    EXPECT_EQ(excel().ActiveSheet().Name(), "Third");
    // The sheet Third has no rows, so the count falls to 0.
    EXPECT_EQ(MasterRowCount, 0);

    // The open check goes by the stored path: once the Master's workbook is gone, a pick does nothing.
    form().edMyCatPath->setText(master);
    workbook(QStringLiteral("master.xls")).Close();
    const int rows = MasterRowCount;
    press(form().cbMyCatLists, Qt::Key_Home);
    // The list itself still moves to the entry picked; only the work in the host is skipped, so
    // the row count stays as it was.
    EXPECT_EQ(form().cbMyCatLists->shownText(), QStringLiteral("Каталог"));
    EXPECT_EQ(MasterRowCount, rows);
    EXPECT_EQ(m_dialogs.count(Kind::Error), 0);
}

TEST_F(PanelsTest, TheExtensionQuestion)
{
    const QString previous = writeThreeSheets(userFile(QStringLiteral("previous.xls")), 3);
    const QString odd = writeThreeSheets(userFile(QStringLiteral("catalog.dat")), 8);

    // Yes opens the workbook under the name given.
    openMaster(previous);
    m_dialogs.reset();
    // Queued before the command, because the question is asked while openMaster is still running.
    m_dialogs.queueYesCancel(platform::Answer::Yes);
    openMaster(odd);
    EXPECT_EQ(m_dialogs.texts(Kind::WarningYesCancel), QStringList{kOddExtension});
    EXPECT_EQ(MasterPath, odd);
    EXPECT_EQ(form().edMyCatPath->text(), odd);
    EXPECT_EQ(MasterRowCount, 8);
    // previous.xls is gone: the old Master is closed although the new name needed a confirmation.
    EXPECT_EQ(openWorkbooks(), (QStringList{QStringLiteral("Temp.xls"), QStringLiteral("catalog.dat")}));

    // Cancel ends the command silently: the stored path is the new one and the list is empty, the path field,
    // the row count and the label are the previous ones, and the previous Master is closed.
    openMaster(previous);
    m_dialogs.reset();
    m_dialogs.queueYesCancel(platform::Answer::Cancel);
    openMaster(odd);
    // The file dialog and the question; the cancel adds no message.
    EXPECT_EQ(m_dialogs.shown().size(), 2u);
    EXPECT_EQ(MasterPath, odd);
    EXPECT_EQ(form().cbMyCatLists->count(), 0);
    // The shown text outlives the entries, so the panel still reads "Каталог" although its list is
    // empty.
    EXPECT_EQ(form().cbMyCatLists->shownText(), QStringLiteral("Каталог"));
    EXPECT_EQ(form().edMyCatPath->text(), previous);
    EXPECT_EQ(MasterRowCount, 3);
    EXPECT_EQ(form().Label9->text(), rowCountText(3));
    EXPECT_EQ(openWorkbooks(), QStringList{QStringLiteral("Temp.xls")});
}

TEST_F(PanelsTest, AFileThatCannotBeOpenedEndsTheCommandWithTheHostsErrorAndIsNotWritten)
{
    const QString good = writeThreeSheets(userFile(QStringLiteral("good.xls")), 5);
    const char* const broken[] = {"not-compound.xls", "truncated.xls",          "encrypted.xls",
                                  "xlsx-renamed.xls", "no-workbook-stream.xls", "missing.xls"};
    for (const char* name : broken) {
        SCOPED_TRACE(name);
        const QString path = userFile(QString::fromLatin1(name));
        const QString fixture = QString::fromStdString(fixturePath(name));
        // A name without a fixture is not copied, and the host then meets a path where no file
        // exists.
        if (QFile::exists(fixture)) {
            ASSERT_TRUE(QFile::copy(fixture, path));
        }
        // Content and time are noted before the open, to show afterwards that the failed open
        // wrote nothing. For an absent file the bytes stay empty and the later comparison is left
        // out.
        QByteArray bytes;
        QDateTime modified;
        if (QFile file(path); file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            modified = QFileInfo(path).lastModified();
        }
        // The expected text comes from a separate host that opens the same file, so the test holds
        // whatever wording the host uses for each kind of damage.
        QString expected;
        try {
            host::Application reader;
            reader.Workbooks().Open(path.toStdString());
        } catch (const host::Error& error) {
            expected = QString::fromUtf8(error.what());
        }
        // Makes sure the file really fails to open; with an empty text the case would prove
        // nothing.
        ASSERT_FALSE(expected.isEmpty());

        // A working Master is opened in each round, so there are earlier values that the failure
        // has to leave in place.
        openMaster(good);
        m_dialogs.reset();
        openMaster(path);
        EXPECT_EQ(m_dialogs.texts(Kind::Error), QStringList{expected});
        EXPECT_EQ(m_dialogs.shown().size(), 2u);
        // The path is stored before the host tries to open the file, while the field and the row
        // count are set only afterwards. After a failure the stored path is therefore the new one,
        // and the field and the 5 rows belong to good.xls.
        EXPECT_EQ(MasterPath, path);
        EXPECT_EQ(form().edMyCatPath->text(), good);
        EXPECT_EQ(form().cbMyCatLists->count(), 0);
        EXPECT_EQ(MasterRowCount, 5);
        // good.xls was already closed when the error came, so only the result workbook is left.
        EXPECT_EQ(openWorkbooks(), QStringList{QStringLiteral("Temp.xls")});
        if (!bytes.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytes);
            EXPECT_EQ(QFileInfo(path).lastModified(), modified);
        }
    }

    // The Slave side ends the same way, before its path field is touched.
    m_dialogs.reset();
    // The copy made in the loop above is still in the user's folder.
    openSlave(userFile(QStringLiteral("truncated.xls")));
    EXPECT_EQ(m_dialogs.count(Kind::Error), 1);
    EXPECT_EQ(SlavePath, userFile(QStringLiteral("truncated.xls")));
    // No Slave was opened in this test, so the field is still empty, while the stored path has
    // already been set.
    EXPECT_EQ(form().edOtherCatPath->text(), QString());
}

TEST_F(PanelsTest, AResetEmptiesThePanelAndKeepsTheStoredPathAndCount)
{
    const QString master = writeThreeSheets(userFile(QStringLiteral("master.xls")), 4);
    const QString slave = writeThreeSheets(userFile(QStringLiteral("slave.xls")), 2);
    openMaster(master);
    openSlave(slave);
    // Values other than the defaults, so that the return to 1 and 2 after the reset can be seen.
    // The Slave's 7 must stay.
    form().edMyArtCol->setText(QStringLiteral("5"));
    form().edMyAlbCol->setText(QStringLiteral("6"));
    form().edOtherArtCol->setText(QStringLiteral("7"));
    m_dialogs.reset();

    // Closing the workbook in the host is what the next tick notices.
    workbook(QStringLiteral("master.xls")).Close();
    tick();
    EXPECT_EQ(form().edMyCatPath->text(), QString());
    EXPECT_EQ(form().cbMyCatLists->count(), 0);
    // A reset clears the shown text too, unlike a cancelled or failed open, which leaves it.
    EXPECT_EQ(form().cbMyCatLists->shownText(), QString());
    EXPECT_EQ(form().edMyArtCol->text(), QStringLiteral("1"));
    EXPECT_EQ(form().edMyAlbCol->text(), QStringLiteral("2"));
    // Path and count survive the reset, so MasterPath being set does not mean that the panel shows
    // a catalog.
    EXPECT_EQ(MasterPath, master);
    EXPECT_EQ(MasterRowCount, 4);
    EXPECT_EQ(form().Label9->text(), rowCountText(4));
    // The other side is not touched, now or by later ticks (the Master's path is empty).
    tick();
    EXPECT_EQ(form().edOtherCatPath->text(), slave);
    EXPECT_EQ(form().edOtherArtCol->text(), QStringLiteral("7"));
    EXPECT_EQ(form().cbOtherCatLists->shownText(), QStringLiteral("Каталог"));
    EXPECT_TRUE(m_dialogs.shown().empty());

    // The panel opens again as before.
    openMaster(master);
    // The shown text was cleared by the reset, so the same first name now counts as a change and
    // the first sheet is activated again.
    EXPECT_EQ(form().cbMyCatLists->shownText(), QStringLiteral("Каталог"));
    EXPECT_EQ(excel().ActiveSheet().Index(), 1);
}

TEST_F(PanelsTest, TheWatchdogActsOnlyWhileBothPathsAreFilledAndResetsOnePanelPerTick)
{
    struct Case {
        const char* what;
        bool withSlave;
        std::function<void()> change;
        // How many rounds of the watchdog run before the checks; one and three rounds tell a
        // single reset from a repeated one.
        int ticks;
        bool masterReset;
        bool slaveReset;
    };
    // Returns a function instead of closing at once, because the table is built before any case
    // has opened its workbooks. The names are copied into it, so they are still there when it
    // runs.
    const auto close = [this](std::vector<const char*> names) {
        return [this, names] {
            for (const char* name : names)
                workbook(QString::fromLatin1(name)).Close();
        };
    };
    const auto remove = [this](std::vector<const char*> names) {
        // A failed ASSERT in here leaves only this lambda, not the test; the checks after the
        // ticks still run.
        return [this, names] {
            for (const char* name : names)
                ASSERT_TRUE(QFile::remove(userFile(QString::fromLatin1(name))));
        };
    };
    // With both files deleted, the first tick resets the Master. Its field is then empty, the
    // condition that both paths are filled no longer holds, and further ticks do nothing, so the
    // Slave stays filled even after three.
    const Case cases[] = {
        {"only the Master, its workbook closed", false, close({"master.xls"}), 3, false, false},
        {"only the Master, its file deleted", false, remove({"master.xls"}), 3, false, false},
        {"both, nothing gone", true, [] {}, 3, false, false},
        {"both, both files deleted: one tick", true, remove({"master.xls", "slave.xls"}), 1, true, false},
        {"both, both files deleted: later ticks", true, remove({"master.xls", "slave.xls"}), 3, true, false},
        {"both, the Master's file deleted while open", true, remove({"master.xls"}), 1, true, false},
        {"both, the Slave's workbook closed", true, close({"slave.xls"}), 1, false, true},
        {"both, both workbooks closed", true, close({"master.xls", "slave.xls"}), 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh program, so fields emptied by one case do not keep the
        // watchdog idle in the next.
        restartProgram();
        const QString master = writeThreeSheets(userFile(QStringLiteral("master.xls")));
        const QString slave = writeThreeSheets(userFile(QStringLiteral("slave.xls")));
        openMaster(master);
        if (c.withSlave)
            openSlave(slave);
        c.change();
        for (int i = 0; i < c.ticks; ++i)
            tick();
        EXPECT_EQ(form().edMyCatPath->text().isEmpty(), c.masterReset);
        EXPECT_EQ(form().cbMyCatLists->count() == 0, c.masterReset);
        // Without a Slave the field has been empty from the beginning, which must not be taken for
        // a reset.
        EXPECT_EQ(form().edOtherCatPath->text().isEmpty(), c.slaveReset || !c.withSlave);
        // A reset leaves the stored path alone in every case.
        EXPECT_EQ(MasterPath, master);
        EXPECT_FALSE(m_dialogs.hadUnexpected());
        EXPECT_EQ(m_dialogs.count(Kind::Error), 0) << m_dialogs.texts(Kind::Error).join(u'\n').toStdString();
        EXPECT_EQ(m_dialogs.count(Kind::Warning), 0);
    }
}

TEST_F(PanelsTest, TheWatchdogRunsOnItsTimer)
{
    const QString master = writeThreeSheets(userFile(QStringLiteral("master.xls")));
    openMaster(master);
    openSlave(writeThreeSheets(userFile(QStringLiteral("slave.xls"))));
    // The other tests call tick() themselves; here the timer has to fire and reach the handler on
    // its own.
    form().Timer1->start();
    workbook(QStringLiteral("slave.xls")).Close();
    // Waits for the effect instead of a fixed time, so the test does not depend on the timer's
    // interval.
    EXPECT_TRUE(processEventsUntil([] { return MainForm->edOtherCatPath->text().isEmpty(); }));
    EXPECT_EQ(form().edMyCatPath->text(), master);
}

// The main form without a host: none is registered before createForms. The timer is stopped so
// that the watchdog runs only when the test calls it, and the warning from the start is dropped
// from the records.
class UnlinkedPanelsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        createForms(nullptr);
        MainForm->Timer1->stop();
        m_dialogs.reset();
    }
    void TearDown() override
    {
        // The forms go first, while what the base class set up still exists.
        destroyForms();
        AppTest::TearDown();
    }
};

TEST_F(UnlinkedPanelsTest, TheWatchdogStillResetsAPanelWhoseTypedPathNamesNoFile)
{
    const QString file = writeThreeSheets(userFile(QStringLiteral("typed.xls")));
    struct Case {
        const char* what;
        QString master;
        QString slave;
        bool masterReset;
        bool slaveReset;
    };
    // The Master is examined first. A folder does not count as a file, so it resets the Master and
    // the missing Slave is left for later; an empty field on either side stops the check before it
    // starts. Two existing files give no reset, since without a host there is no workbook to look
    // for.
    const Case cases[] = {
        {"both files exist: nothing without the host", file, file, false, false},
        {"the Slave's file is missing", file, userFile(QStringLiteral("missing.xls")), false, true},
        {"the Master's path is a folder", m_userFolder, userFile(QStringLiteral("missing.xls")), true, false},
        {"the Slave's path is empty", userFile(QStringLiteral("missing.xls")), QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainForm->edMyCatPath->setText(c.master);
        MainForm->edOtherCatPath->setText(c.slave);
        // A 9 that turns into 2 shows that the whole Slave panel was reset and not only its path.
        MainForm->edOtherAlbCol->setText(QStringLiteral("9"));
        // The slot is called by its name, which fails at run time and not when compiling if it is
        // renamed; the ASSERT catches that.
        ASSERT_TRUE(QMetaObject::invokeMethod(MainForm, "Timer1Timer"));
        EXPECT_EQ(MainForm->edMyCatPath->text().isEmpty(), c.masterReset || c.master.isEmpty());
        EXPECT_EQ(MainForm->edOtherCatPath->text().isEmpty(), c.slaveReset || c.slave.isEmpty());
        EXPECT_EQ(MainForm->edOtherAlbCol->text(), c.slaveReset ? QStringLiteral("2") : QStringLiteral("9"));
    }
    // The watchdog resets panels without telling the user, with or without a host.
    EXPECT_TRUE(m_dialogs.shown().empty());
}
