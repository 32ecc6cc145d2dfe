/*
 * Drives the functions of MSExcel against a host that runs inside the test process and checks the
 * shared pointer MSExcel::ExcelApp before and after each step. Where a host may start,
 * registerCountingHost has to come first, and m_starts then tells how often it was launched.
 * Results are read back from the host itself through excel(), or from disk through a second host,
 * so a function is not judged by its own answer alone. Questions and warnings go to scripted
 * dialogs, which record each text and hand out answers queued beforehand. The last test covers
 * guarded, the wrapper that turns exceptions into an error dialog or into silence.
 */
#include "AppTestSupport.h"

#include "app/Guarded.h"
#include "app/MSExcel.h"

using namespace app;
using namespace apptest;

namespace {

// These texts are compared whole with what the dialogs recorded, so a new wording in the program
// has to be repeated here.
const QString kExists = QStringLiteral("Книга с таким именем уже существует.");
const QString kAlreadyOpen = QStringLiteral("Книга с таким именем уже открыта.");
const QString kOddExtension = QStringLiteral("Вы задали имя книги с нестандартным расширением. Продолжить?");

class MSExcelTest : public AppTest {};

} // namespace

TEST_F(MSExcelTest, EmptyExcelAppAnswersWithoutStartingAnything)
{
    registerCountingHost();
    const QString path = writeCatalog(userFile(QStringLiteral("catalog.xls")));

    // A null name, a bare name and the full path of a file that exists on disk: with no host
    // running, none of them may count as open, and acting on them must have no effect.
    for (const QString& name : {QString(), QStringLiteral("Temp.xls"), path}) {
        EXPECT_FALSE(MSExcel::IsWorkbookOpen(name));
        EXPECT_EQ(MSExcel::WorkbookIndexByFullName(name), 0);
        EXPECT_EQ(MSExcel::WorkbookSheetCount(name), 0);
        MSExcel::ActivateWorkbook(name);
        MSExcel::CloseWorkbook(name);
    }
    EXPECT_EQ(MSExcel::ActiveSheetRowCount(), 0);
    MSExcel::StopExcel();

    // The host was registered and could have been started, so zero starts shows that the calls
    // above checked for a running host first.
    EXPECT_EQ(m_starts, 0);
    EXPECT_FALSE(MSExcel::ExcelApp);
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(MSExcelTest, CreateAndOpenStartTheHostVisibleWhenEmpty)
{
    registerCountingHost();
    const QString path = writeCatalog(userFile(QStringLiteral("catalog.xls")));

    // No RunExcel comes before this call: opening a workbook has to start the host by itself.
    MSExcel::OpenWorkbook(path);
    ASSERT_TRUE(MSExcel::ExcelApp);
    EXPECT_TRUE(excel().Visible());
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().FullName()), path);
    // Stopping here empties ExcelApp, so CreateWorkbook below also begins without a host. That is
    // why two starts are expected at the end.
    MSExcel::StopExcel();
    EXPECT_FALSE(MSExcel::ExcelApp);

    MSExcel::CreateWorkbook(QStringLiteral("Temp.xls"));
    ASSERT_TRUE(MSExcel::ExcelApp);
    EXPECT_TRUE(excel().Visible());
    EXPECT_EQ(m_starts, 2);
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(MSExcelTest, RunExcelStartsOnceAndLeavesVisibilityOfARunningHostAlone)
{
    registerCountingHost();
    MSExcel::RunExcel(false);
    ASSERT_TRUE(MSExcel::ExcelApp);
    EXPECT_FALSE(excel().Visible());

    // The argument matters only when the call really starts the host. Here one is already running
    // hidden, and asking for a visible one leaves it hidden.
    MSExcel::RunExcel(true);
    EXPECT_FALSE(excel().Visible());
    // Visibility is now set directly in the host, to check the opposite case: RunExcel(false) must
    // not hide a host that is showing.
    excel().Visible(true);
    MSExcel::RunExcel(false);
    EXPECT_TRUE(excel().Visible());
    EXPECT_EQ(m_starts, 1);
}

TEST_F(MSExcelTest, StartingWithoutARegisteredHostIsAnErrorOfTheCaller)
{
    // No host was registered in this test, so the start itself throws. This direct call bypasses
    // guarded and therefore adds no dialog to the count below.
    EXPECT_THROW(MSExcel::RunExcel(true), std::exception);
    EXPECT_FALSE(MSExcel::ExcelApp);
    // Through the handler wrapper the error is reported with its text and the program goes on.
    EXPECT_FALSE(guarded([] { MSExcel::OpenWorkbook(QStringLiteral("/nowhere/catalog.xls")); }));
    // ASSERT rather than EXPECT, because front() on the next line needs at least one text.
    ASSERT_EQ(m_dialogs.count(Kind::Error), 1);
    EXPECT_TRUE(m_dialogs.texts(Kind::Error).front().contains(QStringLiteral("Excel.Application")));
}

TEST_F(MSExcelTest, CreateWorkbookStoresABlankWorkbookInTheHostFolderAndLeavesItActive)
{
    registerCountingHost();
    // A user's file of the same name in the process's current folder must survive.
    const QString previous = QDir::currentPath();
    // With the user's folder as the current one, a bare "Temp.xls" resolved against the process
    // would hit the user's file, which the steps below would notice.
    QDir::setCurrent(m_userFolder);
    QFile user(userFile(QStringLiteral("Temp.xls")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("the user's own file");
    user.close();

    MSExcel::CreateWorkbook(QStringLiteral("Temp.xls"));
    // Restored before the first ASSERT, since a failed ASSERT leaves the test at once and the
    // tests after it would run in the wrong folder.
    QDir::setCurrent(previous);

    ASSERT_TRUE(MSExcel::ExcelApp);
    EXPECT_EQ(excel().Workbooks().Count(), 1); // the blank one used for the copy is closed again
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().Name()), QStringLiteral("Temp.xls"));
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().FullName()), programFile(QStringLiteral("Temp.xls")));
    EXPECT_TRUE(QFile::exists(programFile(QStringLiteral("Temp.xls"))));
    // The same QFile is opened again for reading; this works because it was closed after writing.
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), QByteArray("the user's own file"));

    // Found by its name, but not by that bare name as a full name once stored.
    EXPECT_TRUE(MSExcel::IsWorkbookOpen(QStringLiteral("Temp.xls")));
    EXPECT_EQ(MSExcel::WorkbookIndexByFullName(QStringLiteral("Temp.xls")), 0);
    // Indexes count from 1, so 0 is free to mean "not open".
    EXPECT_EQ(MSExcel::WorkbookIndexByFullName(programFile(QStringLiteral("Temp.xls"))), 1);
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(MSExcelTest, CreateAndOpenWarnAboutAnOpenFullNameAndChangeNothing)
{
    registerCountingHost();
    const QString first = writeCatalog(userFile(QStringLiteral("first.xls")));
    const QString second = writeCatalog(userFile(QStringLiteral("second.xls")));
    MSExcel::OpenWorkbook(first);
    MSExcel::OpenWorkbook(second);
    // Two workbooks with the second one active is the state that both refused calls below have to
    // preserve.
    ASSERT_EQ(excel().Workbooks().Count(), 2);

    MSExcel::OpenWorkbook(first);
    EXPECT_EQ(m_dialogs.texts(Kind::Warning), QStringList{kAlreadyOpen});
    // Not activated either: the active workbook stays the one opened last.
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().FullName()), second);

    MSExcel::CreateWorkbook(first);
    // The records are not reset between the two calls, so the list holds both texts in order: one
    // wording for opening, another for creating.
    EXPECT_EQ(m_dialogs.texts(Kind::Warning), (QStringList{kAlreadyOpen, kExists}));
    EXPECT_EQ(excel().Workbooks().Count(), 2);
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().FullName()), second);
}

TEST_F(MSExcelTest, NamesThatDifferInLetterCaseAreDifferentWorkbooks)
{
    registerCountingHost();
    // Separate folders keep the two catalogs apart as files, so only the comparison of names is
    // under test.
    QDir().mkpath(userFile(QStringLiteral("upper")));
    const QString lower = writeCatalog(userFile(QStringLiteral("catalog.xls")));
    const QString upper = writeCatalog(userFile(QStringLiteral("upper/Catalog.xls")));
    MSExcel::OpenWorkbook(lower);

    EXPECT_TRUE(MSExcel::IsWorkbookOpen(QStringLiteral("catalog.xls")));
    EXPECT_FALSE(MSExcel::IsWorkbookOpen(QStringLiteral("Catalog.xls")));
    // A trailing space is enough to make the name a different one: nothing is trimmed before
    // comparing.
    EXPECT_FALSE(MSExcel::IsWorkbookOpen(QStringLiteral("catalog.xls ")));
    EXPECT_EQ(MSExcel::WorkbookIndexByFullName(lower), 1);
    // toUpper changes the folders as well as the file name, and the full name then matches no open
    // workbook.
    EXPECT_EQ(MSExcel::WorkbookIndexByFullName(lower.toUpper()), 0);
    EXPECT_EQ(MSExcel::WorkbookIndexByFullName(QString()), 0);

    // The other spelling is another workbook: it opens beside the first without a warning.
    MSExcel::OpenWorkbook(upper);
    EXPECT_EQ(excel().Workbooks().Count(), 2);
    // The index follows the order of opening: lower is 1 and upper is 2.
    EXPECT_EQ(MSExcel::WorkbookIndexByFullName(upper), 2);
    EXPECT_TRUE(MSExcel::IsWorkbookOpen(QStringLiteral("Catalog.xls")));
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(MSExcelTest, UnicodeNamesCompareExactly)
{
    registerCountingHost();
    const QString path = writeCatalog(userFile(QStringLiteral("Каталог ё.xls")));
    MSExcel::OpenWorkbook(path);
    EXPECT_TRUE(MSExcel::IsWorkbookOpen(QStringLiteral("Каталог ё.xls")));
    // Only ё and е differ here, and in the next check only the case of the first letter. Neither
    // pair may be treated as equal.
    EXPECT_FALSE(MSExcel::IsWorkbookOpen(QStringLiteral("Каталог е.xls")));
    EXPECT_FALSE(MSExcel::IsWorkbookOpen(QStringLiteral("каталог ё.xls")));
    EXPECT_EQ(MSExcel::WorkbookIndexByFullName(path), 1);
}

TEST_F(MSExcelTest, CountsActivationAndClosing)
{
    registerCountingHost();
    // The second argument is the number of rows on the first sheet. The values 7 and 2 differ so
    // that the row count shows which workbook is active.
    const QString first = writeCatalog(userFile(QStringLiteral("first.xls")), 7);
    const QString second = writeCatalog(userFile(QStringLiteral("second.xls")), 2);
    MSExcel::OpenWorkbook(first);
    MSExcel::OpenWorkbook(second);

    EXPECT_EQ(MSExcel::WorkbookSheetCount(first), 3);
    EXPECT_EQ(MSExcel::WorkbookSheetCount(userFile(QStringLiteral("absent.xls"))), 0);
    // The workbook opened last is active, hence 2 rows. After first is activated the same call
    // gives 7.
    EXPECT_EQ(MSExcel::ActiveSheetRowCount(), 2);

    MSExcel::ActivateWorkbook(first);
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().FullName()), first);
    EXPECT_EQ(MSExcel::ActiveSheetRowCount(), 7);
    // An unknown name leaves the active workbook as it was.
    MSExcel::ActivateWorkbook(userFile(QStringLiteral("absent.xls")));
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().FullName()), first);

    // A name that is not open closes nothing; an open one closes the active workbook.
    MSExcel::CloseWorkbook(userFile(QStringLiteral("absent.xls")));
    EXPECT_EQ(excel().Workbooks().Count(), 2);
    // The named workbook is also the active one here, so this call cannot tell which of the two
    // rules applies. The next test separates them.
    MSExcel::CloseWorkbook(first);
    ASSERT_EQ(excel().Workbooks().Count(), 1);
    EXPECT_EQ(fromHost(excel().Workbooks().Item(1).FullName()), second);
}

TEST_F(MSExcelTest, CloseWorkbookClosesTheActiveWorkbookNotTheOneNamed)
{
    registerCountingHost();
    const QString first = writeCatalog(userFile(QStringLiteral("first.xls")));
    const QString second = writeCatalog(userFile(QStringLiteral("second.xls")));
    MSExcel::OpenWorkbook(first);
    MSExcel::OpenWorkbook(second);

    // The name only decides whether anything is closed. Since first is open, the active workbook
    // goes, which is second, and first stays open although it was the one named.
    MSExcel::CloseWorkbook(first);
    ASSERT_EQ(excel().Workbooks().Count(), 1);
    EXPECT_EQ(fromHost(excel().Workbooks().Item(1).FullName()), first);
}

TEST_F(MSExcelTest, StopExcelQuitsDiscardingUnsavedWorkbooks)
{
    registerCountingHost();
    MSExcel::CreateWorkbook(QStringLiteral("Temp.xls"));
    // A second owner keeps the host alive after StopExcel has emptied ExcelApp; without it there
    // would be no workbook list left to look at.
    std::shared_ptr<host::Application> held = MSExcel::ExcelApp;
    // Two kinds of unsaved work: a changed cell in a stored workbook and a new workbook that was
    // never stored.
    held->ActiveSheet().Cells(1, 1).Value("unsaved");
    held->Workbooks().Add();

    MSExcel::StopExcel();
    EXPECT_FALSE(MSExcel::ExcelApp);
    EXPECT_EQ(held->Workbooks().Count(), 0);

    // A separate host reads the file from disk, so an empty cell proves that the change was not
    // saved on quitting.
    host::Application reader;
    const host::Workbook stored = reader.Workbooks().Open(programFile(QStringLiteral("Temp.xls")).toStdString());
    EXPECT_EQ(stored.Sheets().Item(1).Cells(1, 1).Text(), "");
}

TEST_F(MSExcelTest, IsProgIdRegisteredAsksTheRegistryOnly)
{
    // Asked before the registration, so the later answer of true can only come from
    // registerCountingHost.
    EXPECT_FALSE(MSExcel::IsProgIdRegistered(QStringLiteral("Excel.Application")));
    registerCountingHost();
    struct Case {
        QString progId;
        bool registered;
    };
    // The id has to match exactly: other letter case, a trailing space, an empty id and another
    // program's id all give false.
    const Case cases[] = {
        {QStringLiteral("Excel.Application"), true},   {QStringLiteral("excel.application"), false},
        {QStringLiteral("Excel.Application "), false}, {QString(), false},
        {QStringLiteral("Word.Application"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MSExcel::IsProgIdRegistered(c.progId), c.registered) << c.progId.toStdString();
    EXPECT_EQ(m_starts, 0);
    EXPECT_FALSE(MSExcel::ExcelApp);
}

TEST_F(MSExcelTest, CheckWorkbookExtensionAsksUnlessTheExtensionIsXls)
{
    struct Case {
        QString name;
        bool asks;
    };
    // The extension is what follows the last dot, provided no slash, backslash or colon comes
    // after that dot. So "c:catalog.xls" passes without a question, while in "C:dir.xls:catalog"
    // the dot belongs to an earlier part and the user is asked.
    const Case cases[] = {
        {QStringLiteral("Report.XLS"), false},
        {QStringLiteral("a.XlS"), false},
        {QStringLiteral("/home/user/catalog.xls"), false},
        {QStringLiteral("C:\\dir\\catalog.xls"), false},
        {QStringLiteral("catalog.xlsx"), true},
        {QStringLiteral("catalog.xls "), true},
        {QStringLiteral("catalog."), true},
        {QStringLiteral("catalog"), true},
        {QString(), true},
        {QStringLiteral("C:\\dir.xls\\catalog"), true},
        {QStringLiteral("/home/user/dir.xls/catalog"), true},
        {QStringLiteral("c:catalog.xls"), false},
        {QStringLiteral("C:dir.xls:catalog"), true},
        // Only A-Z are lowered: a Cyrillic look-alike or a long s (whose case fold is "s") is no "xls".
        {QStringLiteral("catalog.хls"), true},
        {QStringLiteral("catalog.XLſ"), true},
    };
    for (const Case& c : cases) {
        // Each case starts with no recorded texts and no queued answers, so a leftover from one
        // name cannot satisfy the next.
        m_dialogs.reset();
        // An answer is queued only where a question is expected. A question that is not asked
        // leaves the answer unused, and one too many shows up among the recorded texts.
        if (c.asks)
            m_dialogs.queueYesCancel(platform::Answer::Yes);
        EXPECT_NO_THROW(MSExcel::CheckWorkbookExtension(c.name)) << c.name.toStdString();
        EXPECT_EQ(m_dialogs.texts(Kind::WarningYesCancel), c.asks ? QStringList{kOddExtension} : QStringList{})
            << c.name.toStdString();
        EXPECT_TRUE(m_dialogs.allAnswersUsed());
    }
    m_dialogs.reset();
}

TEST_F(MSExcelTest, CancelOnTheExtensionQuestionEndsSilentlyBeforeTheHostStarts)
{
    registerCountingHost();
    const QString path = writeCatalog(userFile(QStringLiteral("catalog.dat")));

    m_dialogs.queueYesCancel(platform::Answer::Cancel);
    // Called directly, the cancelled command lets SilentAbort out to its caller. ExcelApp stays
    // empty because the question comes before the start.
    EXPECT_THROW(MSExcel::OpenWorkbook(path), SilentAbort);
    EXPECT_FALSE(MSExcel::ExcelApp);

    bool after = false;
    // The same cancel again, now through guarded: the exception is swallowed, no error is shown,
    // and the flag shows that the rest of the handler was skipped.
    m_dialogs.queueYesCancel(platform::Answer::Cancel);
    EXPECT_FALSE(guarded([&] {
        MSExcel::OpenWorkbook(path);
        after = true;
    }));
    EXPECT_FALSE(after);
    EXPECT_EQ(m_starts, 0);
    EXPECT_EQ(m_dialogs.count(Kind::Error), 0);
    // One question for each of the two cancelled calls; the answer is not remembered between them.
    EXPECT_EQ(m_dialogs.count(Kind::WarningYesCancel), 2);

    // Yes goes on under the name given.
    m_dialogs.queueYesCancel(platform::Answer::Yes);
    MSExcel::OpenWorkbook(path);
    ASSERT_TRUE(MSExcel::ExcelApp);
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().Name()), QStringLiteral("catalog.dat"));
    EXPECT_TRUE(m_dialogs.allAnswersUsed());
}

// guarded returns true only when the function ends normally. A silent abort gives false just like
// a real error, so callers cannot tell the two apart by the result.
TEST(Guarded, ReportsErrorsWithTheirTextAndSwallowsTheSilentAbort)
{
    platform::ScriptedDialogs dialogs;
    EXPECT_TRUE(guarded([] {}));
    EXPECT_FALSE(guarded([] { throw host::Error("Файл не найден: каталог.xls"); }));
    EXPECT_FALSE(guarded([] { throw std::runtime_error("plain"); }));
    EXPECT_FALSE(guarded([] { throw SilentAbort(); }));
    // An int carries no text, so the general message for an unknown error is shown instead.
    EXPECT_FALSE(guarded([] { throw 42; }));
    // Four functions throw but three texts are recorded: SilentAbort leaves nothing behind.
    EXPECT_EQ(dialogs.texts(Kind::Error),
              (QStringList{QStringLiteral("Файл не найден: каталог.xls"), QStringLiteral("plain"),
                           QStringLiteral("Неизвестная ошибка.")}));
    EXPECT_EQ(dialogs.shown().size(), 3u);
}
