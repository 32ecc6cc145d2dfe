// The search button: its checks of the two panels in their order, the result sheet made ready, the three
// actions run end to end over catalogs written by python3-xlwt, and the Slave panel greyed for action 2.
#include "SearchTestSupport.h"

#include "app/RadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

using namespace app;
using namespace apptest;

namespace {

// The texts are compared letter for letter. The column warnings do not say which panel is meant,
// so the tests tell Master from Slave by the field that ends up selected.
const QString kBadArtist = QStringLiteral("Номер колоноки \"Artist\" должен быть целым числом, большим 0!.");
const QString kBadAlbum = QStringLiteral("Номер колоноки \"Album\" должен быть целым числом, большим 0!.");
const QString kSame = QStringLiteral("Номера колонок Artist и Album не могут быть одинаковыми!.");
const QString kNotFound = QStringLiteral("Не найден файл для сравнения!");
const QString kNotOpen = QStringLiteral("Не указан файл для сравнения!");

// The message is compared whole, line ends included, so a wrong count or a changed break fails the
// test.
QString found(int n)
{
    return QStringLiteral("Найдено %1 позиций!\n\rСохраните Temp.xls для дальнейшего использования.\n\r"
                          "Иначе, при закрытии программы, результат не будет сохранён!")
        .arg(n);
}

// Writes a small Master and Slave catalog for each test. Neither is opened here, so a test can
// open both with openBoth or go through the Open buttons with another file.
class SearchCommandTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        m_master = userFile(QStringLiteral("master.xls"));
        m_slave = userFile(QStringLiteral("slave.xls"));
        // Row 1 is a heading like any other row; row 6 is blank inside the used range.
        writeXls(m_master, {{QStringLiteral("Каталог"),
                             {{"Artist", "Album", "Year"},
                              {"The Beatles", "Abbey Road", "1969"},
                              {"Кино", "Группа крови", "1988"},
                              {"Pink Floyd", "The Wall", "1979"},
                              {"PINK FLOYD", "the wall", "1980"},
                              {},
                              {"Аквариум", "Треугольник", "1981"}}},
                            {QStringLiteral("Second"), {{"x"}}}});
        // Rows 1 and 3 match the Master apart from letter case. Row 2 matches only when the
        // article and punctuation are ignored. Rows 4 and 6 are the same album, which the Master
        // lacks, and row 5 is another album of an artist the Master has.
        writeXls(m_slave, {{QStringLiteral("Лист"),
                            {{"Artist", "Album", "Year"},
                             {"Beatles,The", "Abbey Road", "2009"},
                             {"кино", "группа крови", "1990"},
                             {"Аквариум", "Радио Африка", "1983"},
                             {"Pink Floyd", "Animals", "1977"},
                             {"Аквариум", "Радио Африка", "1983"}}}});
    }

    void openBoth()
    {
        openAs(true, m_master);
        openAs(false, m_slave);
    }

    QString m_master;
    QString m_slave;
};

} // namespace

// Each case sets up one fault, or two to show which is found first, then clicks once. A refused
// click must give exactly one warning, point at the right field, and leave the sheet and the count
// alone.
TEST_F(SearchCommandTest, ChecksStopAtTheFirstFaultInTheirOrder)
{
    // Open is a file the host has open, NotOpen one that exists on disk but is not open, Missing a
    // path without a file, and Folder a path that names a directory.
    enum Path { Open, Missing, Empty, NotOpen, Folder };
    using Field = QLineEdit* TMainForm::*;
    struct Case {
        const char* what;
        int action;
        const char* myArt;
        const char* myAlb;
        const char* otherArt;
        const char* otherAlb;
        Path master;
        Path slave;
        QString warning; // empty: every check passes and the action runs
        // The column field whose text the warning selects; null means that no column field may
        // have a selection.
        Field selected = nullptr;
        // The path field that receives the focus; null means that the focus must stay on the check
        // box where the test put it.
        Field focused = nullptr;
    };
    const Field myArt = &TMainForm::edMyArtCol;
    const Field myAlb = &TMainForm::edMyAlbCol;
    const Field otherArt = &TMainForm::edOtherArtCol;
    const Field otherAlb = &TMainForm::edOtherAlbCol;
    const Field myPath = &TMainForm::edMyCatPath;
    const Field otherPath = &TMainForm::edOtherCatPath;
    // The order shown by the cases: Master columns, Slave columns, equal pairs, paths naming no
    // file, then catalogs not open. Both paths are tested for a file before either is tested for
    // being open, so an empty Master with a missing Slave gives the "not found" warning on the
    // Slave. Action 2 skips the Slave's column numbers and path but not its equal pair, so two
    // empty columns are refused while "x" and "y" pass. Pairs are compared as texts: "1" and "01"
    // count as different.
    const Case cases[] = {
        {"Master Artist 0", 0, "0", "2", "1", "2", Open, Open, kBadArtist, myArt},
        {"Master Artist 00", 0, "00", "2", "1", "2", Open, Open, kBadArtist, myArt},
        {"Master Artist empty", 0, "", "2", "1", "2", Open, Open, kBadArtist, myArt},
        {"Master Artist 1a", 0, "1a", "2", "1", "2", Open, Open, kBadArtist, myArt},
        {"Master Artist with a space", 2, " 1", "2", "1", "2", Open, Open, kBadArtist, myArt},
        {"Master Artist before Master Album", 0, "x", "y", "1", "2", Open, Open, kBadArtist, myArt},
        {"Master Album 0", 0, "1", "0", "1", "2", Open, Open, kBadAlbum, myAlb},
        {"Master Album before the Slave columns", 0, "1", "-2", "z", "2", Open, Open, kBadAlbum, myAlb},
        {"Slave Artist 1a", 0, "1", "2", "1a", "2", Open, Open, kBadArtist, otherArt},
        {"Slave Album empty", 1, "1", "2", "1", "", Open, Open, kBadAlbum, otherAlb},
        {"Slave columns before the equal Master pair", 1, "1", "1", "0", "2", Open, Open, kBadArtist, otherArt},
        {"Master pair equal", 0, "1", "1", "1", "2", Open, Open, kSame},
        {"Slave pair equal", 0, "1", "2", "2", "2", Open, Open, kSame},
        {"action 2: Slave pair equal", 2, "1", "2", "3", "3", Open, Open, kSame},
        {"action 2: Slave columns both empty", 2, "1", "2", "", "", Open, Open, kSame},
        {"equal pair before a missing file", 0, "2", "2", "1", "2", Missing, Open, kSame},
        {"Master path names no file", 0, "1", "2", "1", "2", Missing, Open, kNotFound, nullptr, myPath},
        {"Master path is a folder", 2, "1", "2", "1", "2", Folder, Open, kNotFound, nullptr, myPath},
        {"Master empty, Slave names no file", 0, "1", "2", "1", "2", Empty, Missing, kNotFound, nullptr, otherPath},
        {"Master empty", 0, "1", "2", "1", "2", Empty, Open, kNotOpen, nullptr, myPath},
        {"action 2: Master empty", 2, "1", "2", "1", "2", Empty, Empty, kNotOpen, nullptr, myPath},
        {"Master file not open", 1, "1", "2", "1", "2", NotOpen, Open, kNotOpen, nullptr, myPath},
        {"Slave empty", 0, "1", "2", "1", "2", Open, Empty, kNotOpen, nullptr, otherPath},
        {"Slave file not open", 1, "1", "2", "1", "2", Open, NotOpen, kNotOpen, nullptr, otherPath},
        {"Artist 1 and Album 01 differ as texts", 0, "1", "01", "1", "2", Open, Open, {}},
        {"action 2 ignores the Slave columns", 2, "1", "2", "x", "y", Open, Open, {}},
        {"action 2 ignores a Slave path naming no file", 2, "1", "2", "1", "2", Open, Missing, {}},
        {"action 2 ignores an empty Slave path", 2, "1", "2", "1", "2", Open, Empty, {}},
    };

    openBoth();
    // The catalog is written to disk but not opened in the host, which separates "not open" from
    // "not found".
    const QString notOpen = writeCatalog(userFile(QStringLiteral("closed.xls")));
    const auto pathFor = [&](Path path, const QString& open) {
        switch (path) {
        case Open:
            return open;
        case Missing:
            return userFile(QStringLiteral("gone.xls"));
        case Empty:
            return QString();
        case NotOpen:
            return notOpen;
        case Folder:
            return m_userFolder;
        }
        return QString();
    };
    TMainForm& form = *MainForm;
    const Field columns[] = {myArt, myAlb, otherArt, otherAlb};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.reset();
        form.rgDoWork->setItemIndex(c.action);
        form.edMyArtCol->setText(QString::fromUtf8(c.myArt));
        form.edMyAlbCol->setText(QString::fromUtf8(c.myAlb));
        // setText works on a read-only field too, so the Slave's values can be set even while
        // action 2 has its panel greyed.
        form.edOtherArtCol->setText(QString::fromUtf8(c.otherArt));
        form.edOtherAlbCol->setText(QString::fromUtf8(c.otherAlb));
        form.edMyCatPath->setText(pathFor(c.master, m_master));
        form.edOtherCatPath->setText(pathFor(c.slave, m_slave));
        for (const Field field : columns)
            (form.*field)->deselect();
        // The focus is parked on a control that none of the checks points at, so any move of it
        // must come from the click.
        form.chbCleanSymbols->setFocus();
        // The marker lies below any report these catalogs can fill: three header lines and at most
        // six Slave rows end at row 9. If it is gone, the sheet was cleared.
        outSheet().Cells(20, 1).Value("left from before");
        // A value no search can produce, so -1 after the click proves that no action started.
        FoundCount = -1;

        form.btFind->click();

        if (c.warning.isEmpty()) {
            // When all checks pass, the action must have run to its message, set a real count and
            // cleared the marker.
            EXPECT_TRUE(m_dialogs.texts(Kind::Warning).isEmpty())
                << m_dialogs.texts(Kind::Warning).join(" ").toStdString();
            EXPECT_EQ(m_dialogs.count(Kind::Message), 1);
            EXPECT_GE(FoundCount, 0);
            EXPECT_EQ(outRow(20, 1), QStringList{QString()});
            continue;
        }
        EXPECT_EQ(m_dialogs.texts(Kind::Warning), QStringList{c.warning});
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        // Nothing was cleared and no action started.
        EXPECT_EQ(FoundCount, -1);
        EXPECT_EQ(outRow(20, 1), QStringList{QStringLiteral("left from before")});
        for (const Field field : columns) {
            QLineEdit* edit = form.*field;
            if (field == c.selected)
                EXPECT_EQ(edit->selectedText(), edit->text()) << edit->objectName().toStdString();
            else
                EXPECT_FALSE(edit->hasSelectedText());
        }
        // The form's own focusWidget is asked because it remembers the focused child even when the
        // window is not the active one.
        EXPECT_EQ(form.focusWidget(), c.focused ? static_cast<QWidget*>(form.*c.focused) : form.chbCleanSymbols);
    }
}

// Action 0 from click to report, once with the cleaning option and once without, on the same open
// catalogs. The second run also shows that the first run's report is replaced.
TEST_F(SearchCommandTest, WishListThroughTheSearchButton)
{
    struct Case {
        bool clean;
        QList<int> slaveRows; // the Slave rows expected in "Out" from row 4 on
    };
    // With the option, "Beatles,The" loses its trailing article and the punctuation, and meets "The Beatles".
    const Case cases[] = {{true, {4, 5, 6}}, {false, {2, 4, 5, 6}}};
    openBoth();
    host::Worksheet slave = excel().Workbooks().Item("slave.xls").Sheets().Item(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clean ? "insignificant characters ignored" : "titles as they stand");
        m_dialogs.reset();
        // A leftover below the report and outside its first column. The row count checked at the
        // end must be 3 plus the found rows, so the whole sheet has to be cleared and not just
        // column 1.
        outSheet().Cells(30, 2).Value("from the previous report");
        MainForm->chbCleanSymbols->setChecked(c.clean);
        MainForm->btFind->click();

        EXPECT_TRUE(m_dialogs.texts(Kind::Warning).isEmpty());
        EXPECT_EQ(m_dialogs.count(Kind::Error), 0) << m_dialogs.texts(Kind::Error).join(" ").toStdString();
        EXPECT_EQ(m_dialogs.texts(Kind::Message), QStringList{found(int(c.slaveRows.size()))});
        EXPECT_EQ(FoundCount, c.slaveRows.size());
        // Three columns are read to show that each header line stands in the first column alone.
        EXPECT_EQ(outRow(1), (QStringList{"Diff. Report - ", "", ""}));
        EXPECT_EQ(outRow(2), (QStringList{"MasterFile - master.xls", "", ""}));
        EXPECT_EQ(outRow(3), (QStringList{"SlaveFile - slave.xls", "", ""}));
        // The expected row is read from the Slave sheet itself, so all three columns must arrive
        // as the host displays them, in the order of the Slave's rows.
        for (int i = 0; i < c.slaveRows.size(); ++i) {
            QStringList expected;
            for (int col = 1; col <= 3; ++col)
                expected << fromHost(slave.Cells(c.slaveRows[i], col).Text());
            EXPECT_EQ(outRow(4 + i), expected) << "result row " << 4 + i;
        }
        // Three header lines plus the result: 6 rows with the option on, 7 with it off.
        EXPECT_EQ(outRowCount(), 3 + c.slaveRows.size());
        expectRestored();
    }

    // The host's window shows the report in front, and the main window is on top of it in the centre.
    QWidget* hostWindow = platform::findWindow(MSExcel::hostWindowCaption(kResultWorkbook));
    // Found by the caption the host gives its window while Temp.xls is the workbook in front, so a
    // wrong active workbook would already fail here.
    ASSERT_NE(hostWindow, nullptr);
    EXPECT_TRUE(hostWindow->isVisible());
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().Name()), kResultWorkbook);
    EXPECT_TRUE(MainForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_EQ(MainForm->pos(), platform::centeredOnScreen(platform::outerSize(MainForm), ScreenWidth, ScreenHeight));
}

// Actions 1 and 2 with their different headers. The cleaning option is left as the form starts
// with it; Slave row 2, "Beatles,The", is in the expected result because that option is on.
TEST_F(SearchCommandTest, DuplicateSearchesFillTheirReports)
{
    struct Case {
        int action;
        // The header's length also fixes where the results start: action 2 has no Slave line and
        // so begins one row higher.
        QStringList header;
        QString source; // workbook the result rows come from
        QList<int> rows;
    };
    const Case cases[] = {
        // Each Slave row with some equal Master row, once: the heading row too.
        {1,
         {"Duplicates Report - ", "MasterFile - master.xls", "SlaveFile - slave.xls"},
         QStringLiteral("slave.xls"),
         {1, 2, 3}},
        // Master rows 4 and 5 differ in letter case only; the blank row 6 is never reported.
        {2, {"Duplicates Report - ", "MasterFile - master.xls"}, QStringLiteral("master.xls"), {4, 5}},
    };
    openBoth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        m_dialogs.reset();
        MainForm->rgDoWork->setItemIndex(c.action);
        MainForm->btFind->click();

        EXPECT_EQ(m_dialogs.texts(Kind::Message), QStringList{found(int(c.rows.size()))});
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        for (int r = 0; r < c.header.size(); ++r)
            EXPECT_EQ(outRow(r + 1, 1), QStringList{c.header[r]});
        const host::Worksheet source = excel().Workbooks().Item(c.source.toStdString()).Sheets().Item(1);
        for (int i = 0; i < c.rows.size(); ++i) {
            // The first result follows the header directly: row 4 for action 1 with its three
            // lines, row 3 for action 2 with two.
            const int at = int(c.header.size()) + 1 + i;
            EXPECT_EQ(outRow(at), (QStringList{fromHost(source.Cells(c.rows[i], 1).Text()),
                                               fromHost(source.Cells(c.rows[i], 2).Text()),
                                               fromHost(source.Cells(c.rows[i], 3).Text())}))
                << "result row " << at;
        }
        // Action 1 gives 3 + 3 = 6 rows and action 2 gives 2 + 2 = 4. The second total also shows
        // that nothing of the longer first report is left.
        EXPECT_EQ(outRowCount(), c.header.size() + c.rows.size());
        expectRestored();
    }
}

// The user may close the result workbook between searches. The next click has to make it again,
// with its sheet, before the report is written.
TEST_F(SearchCommandTest, AClosedResultWorkbookIsMadeAgainWithItsSheetOut)
{
    openBoth();
    excel().Workbooks().Item(kResultWorkbook.toStdString()).Close();
    ASSERT_FALSE(MSExcel::IsWorkbookOpen(kResultWorkbook));

    MainForm->btFind->click();
    // Slave rows 4, 5 and 6, the same result as in a workbook that had stayed open.
    EXPECT_EQ(m_dialogs.texts(Kind::Message), QStringList{found(3)});
    ASSERT_TRUE(MSExcel::IsWorkbookOpen(kResultWorkbook));
    // The new workbook must again belong to the program's folder and not to the folder of the
    // catalogs.
    EXPECT_EQ(fromHost(excel().Workbooks().Item(kResultWorkbook.toStdString()).FullName()),
              programFile(kResultWorkbook));
    EXPECT_EQ(outRow(4, 2), (QStringList{"Аквариум", "Радио Африка"}));

    // The next click clears that sheet and writes the report afresh.
    m_dialogs.reset();
    MainForm->rgDoWork->setItemIndex(2);
    MainForm->btFind->click();
    EXPECT_EQ(m_dialogs.texts(Kind::Message), QStringList{found(2)});
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
    // Two header lines and two duplicates. The report before it had 6 rows, so its last two must
    // have been cleared.
    EXPECT_EQ(outRowCount(), 4);
}

// The workbook is still open here but has no sheet "Out", so it is not made again and the host's
// error ends the command.
TEST_F(SearchCommandTest, AResultSheetRenamedByTheUserEndsTheCommandWithTheHostsError)
{
    openBoth();
    outSheet().Name("Отчёт");
    MainForm->btFind->click();

    EXPECT_EQ(m_dialogs.count(Kind::Error), 1);
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
    // No completion message is shown and the count is 0, so the failed command leaves no result
    // that could be saved.
    EXPECT_EQ(FoundCount, 0);
    // The sheet is reached by its position because its name has changed. Its first cell must be
    // empty: the report may not go into a sheet the user has renamed.
    EXPECT_TRUE(excel().Workbooks().Item(kResultWorkbook.toStdString()).Sheets().Item(1).Cells(1, 1).Text().empty());
    // An error has to leave the windows and the host in the same state as a completed run.
    expectRestored();
}

// The greying goes through the enabled state, the read-only flag and the list's colour together,
// and all of them must come back when another action is chosen.
TEST_F(SearchCommandTest, ItemTwoGreysTheSlavePanelAndKeepsItsContents)
{
    openBoth();
    TMainForm& form = *MainForm;
    // Differs from the column numbers used elsewhere, so a panel reset to its starting values
    // would be noticed.
    form.edOtherArtCol->setText(QStringLiteral("3"));
    // The expected colours come from the application's palettes for these widget classes, so the
    // test holds under any theme.
    const QColor window = QApplication::palette(form.cbOtherCatLists).color(QPalette::Base);
    const QColor menuBar = QApplication::palette("QMenuBar").color(QPalette::Window);

    struct Step {
        int item;
        bool greyed;
    };
    // Action 2 is entered twice and left once for each of the other actions, so both ways back and
    // a repeated greying are covered.
    for (const Step step : {Step{2, true}, Step{0, false}, Step{2, true}, Step{1, false}}) {
        SCOPED_TRACE(step.item);
        form.rgDoWork->setItemIndex(step.item);
        EXPECT_EQ(form.gbOtherCat->isEnabled(), !step.greyed);
        EXPECT_EQ(form.edOtherCatPath->isEnabled(), !step.greyed);
        EXPECT_EQ(form.cbOtherCatLists->isEnabled(), !step.greyed);
        for (QLineEdit* field : {form.edOtherCatPath, form.edOtherArtCol, form.edOtherAlbCol})
            EXPECT_EQ(field->isReadOnly(), step.greyed);
        EXPECT_EQ(form.cbOtherCatLists->palette().color(QPalette::Base), step.greyed ? menuBar : window);
        // Action 2 works on the Master alone, so the Master's panel must stay usable throughout.
        EXPECT_TRUE(form.gbMyCat->isEnabled());
        // Nothing of the panel is cleared.
        EXPECT_EQ(form.edOtherCatPath->text(), m_slave);
        // Checked after every step, because the user's entries have to survive any number of
        // changes between the actions.
        EXPECT_EQ(form.edOtherArtCol->text(), QStringLiteral("3"));
        EXPECT_EQ(form.edOtherAlbCol->text(), QStringLiteral("2"));
        EXPECT_EQ(form.cbOtherCatLists->shownText(), QStringLiteral("Лист"));
        EXPECT_EQ(form.cbOtherCatLists->count(), 1);
    }
    EXPECT_TRUE(m_dialogs.shown().empty());
}

// Opens the files through the buttons and picks another sheet, then shows that the search uses the
// sheet chosen last and its own row count.
TEST_F(SearchCommandTest, TheRunReadsTheSheetsAndRowCountsThePanelsRecorded)
{
    // The Slave's rows are on its second sheet, below a first sheet of another length.
    const QString other = userFile(QStringLiteral("other.xls"));
    // The first sheet has five rows that match nothing in the Master, so reading it by mistake
    // would report five positions instead of one.
    writeXls(other, {{QStringLiteral("Пусто"), {{"x", "y"}, {"x", "y"}, {"x", "y"}, {"x", "y"}, {"x", "y"}}},
                     {QStringLiteral("Ещё"), {{"Кино", "Группа крови"}, {"Ария", "Герой асфальта"}}}});
    m_dialogs.queueOpenFile(m_master);
    MainForm->btOpenMyCat->click();
    m_dialogs.queueOpenFile(other);
    MainForm->btOpenOtherCat->click();
    // The list counts from 0, so index 1 is the second sheet. Choosing it has to replace the row
    // count recorded for the first sheet.
    MainForm->cbOtherCatLists->setItemIndex(1);
    ASSERT_EQ(MainForm->cbOtherCatLists->shownText(), QStringLiteral("Ещё"));
    // Seven because the blank row 6 lies inside the used range and is counted along with the
    // heading and the five albums.
    ASSERT_EQ(MasterRowCount, 7);
    ASSERT_EQ(SlaveRowCount, 2);
    ASSERT_TRUE(m_dialogs.allAnswersUsed());
    // Drops the two file dialogs from the record, so that only what the search shows is examined
    // below.
    m_dialogs.reset();

    MainForm->btFind->click();
    // Of the two rows on the second sheet, the Master has the first, so only the second is
    // reported.
    EXPECT_EQ(m_dialogs.texts(Kind::Message), QStringList{found(1)});
    EXPECT_EQ(outRow(3, 1), QStringList{QStringLiteral("SlaveFile - other.xls")});
    EXPECT_EQ(outRow(4, 2), (QStringList{"Ария", "Герой асфальта"}));
    // Three header lines and the single result row.
    EXPECT_EQ(outRowCount(), 4);
}
