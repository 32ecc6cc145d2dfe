// Saving a comparison's result as a report: when the Save button acts at all, the proposed name, the final
// name after the ".xls" rule, the overwrite questions and what a failed save leaves behind. The result is set
// up directly in the host, without running a search; saved reports are read back with python3-xlrd.
#include "AppTestSupport.h"

#include "app/MainForm.h"
#include "app/Program.h"

#include <QFileInfo>
#include <QLocale>
#include <QPushButton>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace app;
using namespace apptest;

namespace {

// The name the result workbook carries until a save renames it, so IsWorkbookOpen(kResult) tells
// the tests whether a save took effect.
const QString kResult = QStringLiteral("Temp.xls");
// A single-digit hour and two-digit minutes and seconds: with "H:mm:ss" this reads 9:05:07, and
// 9_05_07 once the colons are replaced.
const QDateTime kMorning(QDate(2024, 12, 21), QTime(9, 5, 7));

// A file that cannot be opened gives an empty array, the same as an empty file. Comparisons of
// before and after therefore start from a file that writeXls has just made.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of one cell of the sheet "Out" as python3-xlrd reads the file; row and column from 0.
QString outCellByXlrd(const QString& path, int row, int column)
{
    QProcess python;
    // Python sees the path, row and column as argv[1] to argv[3]. The script writes encoded bytes
    // to stdout.buffer, which keeps Cyrillic text independent of the console's locale.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlrd\n"
                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('Out')\n"
                        "sys.stdout.buffer.write(s.cell_value(int(sys.argv[2]), int(sys.argv[3])).encode())\n"),
         path, QString::number(row), QString::number(column)});
    // A failure comes back as the cell's text, so the caller's comparison fails and prints
    // Python's own error. waitForFinished also returns false when the interpreter could not be
    // started.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("<xlrd failed: %1>").arg(QString::fromUtf8(python.readAllStandardError()));
    return QString::fromUtf8(python.readAllStandardOutput());
}

// Each test starts with a linked host, the forms created, a fixed clock and one found row waiting
// in "Out". A test then queues the answers for the dialogs, clicks Save and looks at the recorded
// dialogs, the files and the host.
class SaveTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The host is registered before the forms are created, because right after createForms the
        // link to it is expected to be up, without any dialog having been shown.
        registerCountingHost();
        createForms(nullptr);
        ASSERT_TRUE(MSExcel::ExcelApp);
        ASSERT_TRUE(m_dialogs.shown().empty());
        // A fixed clock makes the proposed file name predictable; a test that needs another time
        // replaces this function.
        MainForm->reportClock = [] { return kMorning; };
        fillResult();
    }

    void TearDown() override
    {
        // The forms go before the base class tears down its part. FoundCount is a global that
        // outlives them, so it is put back to 0 for the next test.
        destroyForms();
        FoundCount = 0;
        AppTest::TearDown();
    }

    // What a run that found one row leaves behind: a header and the row in "Out" of "Temp.xls". Makes the result
    // workbook afresh when the last save renamed it.
    void fillResult(int found = 1)
    {
        // After a successful save the workbook goes by the report's name, so Temp.xls counts as
        // not open and a new one is made with its sheet named "Out". After a cancelled or failed
        // save the existing one is used again.
        if (!MSExcel::IsWorkbookOpen(kResult)) {
            MSExcel::CreateWorkbook(kResult);
            excel().ActiveSheet().Name("Out");
        }
        // The host counts cells from 1 and xlrd from 0: the row written to Cells(4, 1) is read
        // back as outCellByXlrd(path, 3, 0).
        const host::Worksheet out = excel().Workbooks().Item(kResult.toStdString()).Sheets().Item("Out");
        out.Cells(1, 1).Value("WishList");
        if (found > 0)
            out.Cells(4, 1).Value("Артист");
        // With found equal to 0, a row 4 written by an earlier call stays in the sheet; FoundCount
        // alone says that there is nothing to save.
        FoundCount = found;
    }

    void clickSave() { MainForm->btSave->click(); }

    // Relies on the result being the active workbook, which after a save goes by the name of the
    // report.
    QString resultName() { return fromHost(excel().ActiveWorkbook().Name()); }
};

// Calls the name function directly, without host or forms. The formats are passed in and the
// locale is the C one, so the expected names do not depend on the machine.
TEST(ReportNameTest, DateAndTimeFromTheGivenFormatsWithSeparatorsMadeSafe)
{
    struct Case {
        const char* what;
        QDateTime now;
        QString dateFormat;
        QString timeFormat;
        QString expected;
    };
    const QDate day(2024, 12, 21);
    // Midnight is judged by whole seconds: 0:00:00.999 still drops the time, while 0:00:01 gives
    // 0_00_01. The separators are replaced in the date as well as in the time: 12/21/24 becomes
    // 12_21_24, and 21:05:07 in "h:mm:ss AP" becomes 9_05_07 PM.
    const Case cases[] = {
        {"dotted date, colons in the time", kMorning, QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"),
         QStringLiteral("Report_(21.12.2024 9_05_07).xls")},
        {"the first second after midnight drops the time and its space", QDateTime(day, QTime(0, 0, 0, 999)),
         QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"), QStringLiteral("Report_(21.12.2024).xls")},
        {"one second later the time is back", QDateTime(day, QTime(0, 0, 1)), QStringLiteral("dd.MM.yyyy"),
         QStringLiteral("H:mm:ss"), QStringLiteral("Report_(21.12.2024 0_00_01).xls")},
        {"noon is not midnight", QDateTime(day, QTime(12, 0, 0)), QStringLiteral("dd.MM.yyyy"),
         QStringLiteral("H:mm:ss"), QStringLiteral("Report_(21.12.2024 12_00_00).xls")},
        {"slashes of the date would make folders", QDateTime(day, QTime(21, 5, 7)), QStringLiteral("M/d/yy"),
         QStringLiteral("h:mm:ss AP"), QStringLiteral("Report_(12_21_24 9_05_07 PM).xls")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(proposedReportName(c.now, c.dateFormat, c.timeFormat, QLocale::c()), c.expected);
    }
}

// Four separate reasons for the button to do nothing. In each case the click must end before the
// file dialog, without a message and without a file.
TEST_F(SaveTest, NothingHappensWhenThereIsNoResultToSave)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // The case that resets ExcelApp has to stay last: the loop does not link the host again, and
    // fillResult works through MSExcel at the start of every case.
    const Case cases[] = {
        {"no search yet", [] { FoundCount = 0; }},
        {"a search that found nothing", [this] { fillResult(0); }},
        {"the user closed the result workbook", [this] { excel().Workbooks().Item(kResult.toStdString()).Close(); }},
        {"the host is not linked", [] { MSExcel::ExcelApp.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case a complete result first, so that what arrange takes away is the one
        // thing missing. It also makes the workbook again after the case that closed it.
        fillResult();
        c.arrange();
        clickSave();
        // No dialog is even asked for: a save dialog would have been recorded as unexpected.
        EXPECT_TRUE(m_dialogs.shown().empty());
        EXPECT_TRUE(QDir(m_userFolder).isEmpty());
    }
}

// The whole path of a good save: the dialog is offered the right name and filter, the file holds
// the result, and the host's workbook has taken the file's name.
TEST_F(SaveTest, SavesUnderTheChosenNameAndASecondClickDoesNothing)
{
    const QString report = userFile(QStringLiteral("report.xls"));
    // The answer must be queued before the click, because the dialog is answered from the queue
    // while the click is still being handled.
    m_dialogs.queueSaveFile(report);
    clickSave();

    ASSERT_EQ(m_dialogs.count(Kind::SaveFile), 1);
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
    const platform::FileDialogSpec& asked = m_dialogs.shown().front().spec;
    const QLocale locale = QLocale::system();
    // The button takes its formats from the system locale, so the expected name is built the same
    // way here. The next two checks hold whatever that locale is.
    EXPECT_EQ(asked.fileName, proposedReportName(kMorning, locale.dateFormat(QLocale::ShortFormat),
                                                 locale.timeFormat(QLocale::LongFormat), locale));
    EXPECT_TRUE(asked.fileName.startsWith(QStringLiteral("Report_(")));
    EXPECT_FALSE(asked.fileName.contains(QLatin1Char(':')) || asked.fileName.contains(QLatin1Char('/')));
    EXPECT_EQ(asked.filter, QStringLiteral("Файл Excel|*.xls"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("xls"));
    EXPECT_TRUE(asked.overwritePrompt);

    // xlrd reads the file from disk, so this proves what was written there and not merely what the
    // host shows.
    EXPECT_EQ(outCellByXlrd(report, 3, 0), QStringLiteral("Артист"));
    EXPECT_EQ(resultName(), QStringLiteral("report.xls"));
    EXPECT_FALSE(MSExcel::IsWorkbookOpen(kResult));
    // The count survives the save. The second click below therefore does nothing because Temp.xls
    // is no longer open, not because the count was cleared.
    EXPECT_EQ(FoundCount, 1);

    m_dialogs.reset();
    clickSave();
    EXPECT_TRUE(m_dialogs.shown().empty());
}

// Two clicks with different clocks must propose different names, so the name cannot have been
// worked out once and kept.
TEST_F(SaveTest, TheClockIsReadAtEveryClick)
{
    const QDateTime midnight(QDate(2024, 12, 21), QTime(0, 0, 0));
    MainForm->reportClock = [midnight] { return midnight; };
    // An empty answer stands for a cancelled dialog. That leaves the result unsaved, so the second
    // click has something to offer again.
    m_dialogs.queueSaveFile(std::nullopt);
    clickSave();
    MainForm->reportClock = [] { return kMorning; };
    m_dialogs.queueSaveFile(std::nullopt);
    clickSave();

    ASSERT_EQ(m_dialogs.count(Kind::SaveFile), 2);
    // With a dotted date this is "Report_(21.12.2024).xls". Taking off the five characters of
    // ").xls" leaves "Report_(21.12.2024", which the morning's name must continue with a space.
    const QString atMidnight = m_dialogs.shown()[0].spec.fileName;
    const QString inTheMorning = m_dialogs.shown()[1].spec.fileName;
    // The same day; only the morning's name goes on with a space and the time.
    EXPECT_TRUE(inTheMorning.startsWith(atMidnight.chopped(QStringLiteral(").xls").size()) + QLatin1Char(' ')))
        << atMidnight.toStdString() << " / " << inTheMorning.toStdString();
    // Cancelling changed nothing.
    EXPECT_TRUE(MSExcel::IsWorkbookOpen(kResult));
    EXPECT_TRUE(QDir(m_userFolder).isEmpty());
}

// The suffix rule looks for ".xls" in any letter case and in the whole path, not just at the end
// of the file name.
TEST_F(SaveTest, XlsIsAppendedUnlessFoundAnywhereInThePath)
{
    // A folder whose own name contains ".xls": for old.xls/result.txt the folder satisfies the
    // rule, and the file keeps its .txt name.
    QDir().mkpath(userFile(QStringLiteral("old.xls")));
    struct Case {
        QString chosen;
        QString saved;
    };
    const Case cases[] = {
        {QStringLiteral("result.txt"), QStringLiteral("result.txt.xls")},
        {QStringLiteral("result"), QStringLiteral("result.xls")},
        {QStringLiteral("result.XLS"), QStringLiteral("result.XLS")},
        {QStringLiteral("Result.xLs"), QStringLiteral("Result.xLs")},
        {QStringLiteral("old.xls/result.txt"), QStringLiteral("old.xls/result.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // The save of the previous case renamed the result workbook, so each case needs a fresh
        // Temp.xls.
        fillResult();
        m_dialogs.reset();
        m_dialogs.queueSaveFile(userFile(c.chosen));
        clickSave();
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        EXPECT_EQ(outCellByXlrd(userFile(c.saved), 3, 0), QStringLiteral("Артист"));
        // The host names a workbook by its file name alone, so old.xls/result.txt is expected as
        // result.txt.
        EXPECT_EQ(resultName(), QFileInfo(c.saved).fileName());
        if (c.saved != c.chosen) {
            // When a suffix was added, the name as typed must not exist as a second file.
            EXPECT_FALSE(QFile::exists(userFile(c.chosen)));
        }
    }
}

// The dialog asks about the name it returns; when ".xls" is appended afterwards the program asks itself.
TEST_F(SaveTest, AnExistingFileBehindTheAppendedNameIsReplacedOnlyAfterAYes)
{
    // The name that "result.txt" turns into once the suffix is added. The dialog only ever sees
    // result.txt, which does not exist.
    const QString existing = userFile(QStringLiteral("result.txt.xls"));
    writeXls(existing, {{QStringLiteral("Out"), {{QStringLiteral("старый отчёт")}}}});
    const QByteArray before = fileBytes(existing);

    m_dialogs.queueSaveFile(userFile(QStringLiteral("result.txt")));
    m_dialogs.queueYesCancel(platform::Answer::Cancel);
    clickSave();
    // The question names the full path with the suffix added, which is the file that would be
    // lost.
    ASSERT_EQ(m_dialogs.texts(Kind::WarningYesCancel),
              QStringList{QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(existing)});
    // Cancel must leave the old report byte for byte the same and the result still open as
    // Temp.xls, ready for the second attempt below.
    EXPECT_EQ(fileBytes(existing), before);
    EXPECT_TRUE(MSExcel::IsWorkbookOpen(kResult));

    m_dialogs.reset();
    m_dialogs.queueSaveFile(userFile(QStringLiteral("result.txt")));
    m_dialogs.queueYesCancel(platform::Answer::Yes);
    clickSave();
    EXPECT_EQ(m_dialogs.count(Kind::WarningYesCancel), 1);
    // After Yes the cell at row 4 exists. The old file had one row only, so this text can come
    // only from the new result.
    EXPECT_EQ(outCellByXlrd(existing, 3, 0), QStringLiteral("Артист"));
    EXPECT_FALSE(QFile::exists(userFile(QStringLiteral("result.txt"))));
}

TEST_F(SaveTest, AFailedSaveShowsTheReasonAndLeavesEverythingAsItWas)
{
    // A catalog open under the name the user picks elsewhere: the host refuses to have two of that name.
    writeCatalog(userFile(QStringLiteral("catalog.xls")));
    // Opened in the host, so that its name is taken for as long as the test runs.
    excel().Workbooks().Open(userFile(QStringLiteral("catalog.xls")).toStdString());
    // The folder exists, so the second case can fail only because of the workbook's name and not
    // because of a missing folder.
    QDir().mkpath(userFile(QStringLiteral("reports")));
    struct Case {
        QString chosen;
        QString reason;
    };
    const Case cases[] = {
        {userFile(QStringLiteral("no-such-folder/report.xls")), QStringLiteral("не существует")},
        {userFile(QStringLiteral("reports/catalog.xls")), QStringLiteral("книга с таким именем уже открыта")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        m_dialogs.reset();
        m_dialogs.queueSaveFile(c.chosen);
        clickSave();
        // A failed save is reported as a warning with the reason in it, and not through the error
        // dialog.
        ASSERT_EQ(m_dialogs.count(Kind::Warning), 1);
        EXPECT_EQ(m_dialogs.count(Kind::Error), 0);
        const QString shown = m_dialogs.texts(Kind::Warning).front();
        EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
        // Neither failure may leave a file at the chosen path, and the result must keep its name
        // and its count so that it can be saved again.
        EXPECT_FALSE(QFile::exists(c.chosen));
        EXPECT_TRUE(MSExcel::IsWorkbookOpen(kResult));
        EXPECT_EQ(FoundCount, 1);
    }

    // Nothing was lost: the same result can be saved somewhere else straight away.
    m_dialogs.reset();
    m_dialogs.queueSaveFile(userFile(QStringLiteral("reports/report.xls")));
    clickSave();
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(outCellByXlrd(userFile(QStringLiteral("reports/report.xls")), 3, 0), QStringLiteral("Артист"));
}

// A folder nobody may write into. Permissions do not stop the superuser, so the immutable attribute is tried
// as well; whichever was set is taken back, or the temporary folder could not be removed.
class LockedFolder {
public:
    // The write bits go first. Only if a file can still be created, as for the superuser, is the
    // immutable attribute tried. Neither step is certain to work, so the user of the class has to
    // ask writable() afterwards.
    explicit LockedFolder(const QString& path) : m_path(path)
    {
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (writable() && setImmutable(true))
            m_immutable = true;
    }
    ~LockedFolder()
    {
        // The attribute has to be cleared before the permissions are restored, because the system
        // refuses to change the mode of an immutable folder.
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A copy would lift the lock in its own destructor while the other object still counted on it.
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool writable() const
    {
        // Really creates a file instead of reading the permission bits, which do not bind the
        // superuser. The probe is removed again, so it does not appear in a later listing of the
        // folder.
        const QString probe = m_path + QStringLiteral("/.probe");
        const int fd = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(QFile::encodeName(probe).constData());
        return true;
    }

private:
    // Returns false when the folder cannot be opened, when the file system has no such flags, or
    // when the process lacks the right to change them.
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            // The current flags are read first and just the one bit is changed, so the other
            // attributes of the folder are kept.
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    // True only if this object set the attribute, so the destructor does not touch flags it did
    // not change.
    bool m_immutable = false;
};

TEST_F(SaveTest, AFolderThatCannotBeWrittenKeepsTheOldReport)
{
    const QString folder = userFile(QStringLiteral("locked"));
    QDir().mkpath(folder);
    const QString old = folder + QStringLiteral("/report.xls");
    writeXls(old, {{QStringLiteral("Out"), {{QStringLiteral("старый отчёт")}}}});
    const QByteArray before = fileBytes(old);
    {
        // The lock lasts for this block only. It is lifted at the closing brace and also when the
        // skip below returns early, so the temporary folder can be removed in either case.
        const LockedFolder locked(folder);
        if (locked.writable())
            GTEST_SKIP() << "this system lets the test write into any folder";
        m_dialogs.queueSaveFile(old);
        clickSave();
    }
    ASSERT_EQ(m_dialogs.count(Kind::Warning), 1);
    EXPECT_EQ(m_dialogs.count(Kind::Error), 0);
    const QString shown = m_dialogs.texts(Kind::Warning).front();
    EXPECT_TRUE(shown.contains(old) && shown.contains(QStringLiteral("нет прав на запись"))) << shown.toStdString();
    EXPECT_EQ(fileBytes(old), before);
    // Hidden entries are listed too, so a temporary file left by the failed save would show up
    // here, even one whose name starts with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.xls")});
    EXPECT_TRUE(MSExcel::IsWorkbookOpen(kResult));
}

} // namespace
