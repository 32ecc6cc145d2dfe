/*
 * Runs the program's start and end as a whole and checks what they leave behind. createForms links
 * to a registered host, prepares the result workbook and builds the forms, whose global pointers
 * the tests then read; destroyForms quits the host and takes the forms down. The factory
 * registered before createForms decides which path is taken: a working host, none at all, or one
 * that fails part of the way. Further tests cover the end of the event loop, a second start of the
 * program and the placing of a window at the centre of the screen.
 */
#include "../platform/EventLoop.h"
#include "AppTestSupport.h"

#include "app/AboutForm.h"
#include "app/EmbeddedHost.h"
#include "app/FormNumber.h"
#include "app/Gauge.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/RadioGroup.h"
#include "app/SheetList.h"
#include "app/StatusForm.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUuid>
#include <unicode/locid.h>

using namespace app;
using namespace apptest;

namespace {

const QString kNoExcel = QStringLiteral("Не найден установленный MS Excel!.");

// Reads the screen size afresh instead of using ScreenWidth and ScreenHeight, so the expected
// position does not depend on the globals set by the program.
QPoint desktopCentre(const QWidget* window)
{
    const QSize screen = platform::primaryScreenSize();
    return platform::centeredOnScreen(platform::outerSize(window), screen.width(), screen.height());
}

// The forms are destroyed before the base class cleans up what they were built on. Some tests have
// already called destroyForms by then, so calling it a second time has to be harmless.
class StartupTest : public AppTest {
protected:
    void TearDown() override
    {
        destroyForms();
        AppTest::TearDown();
    }
};

} // namespace

TEST_F(StartupTest, LinkedStartShowsTheHostMaximisedWithTheResultWorkbookAndTheMainWindowOnTop)
{
    registerEmbeddedHost();
    createForms(nullptr);

    // The streamed text is evaluated only when the check fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(m_dialogs.shown().empty()) << m_dialogs.shown().front().text.toStdString();
    ASSERT_TRUE(MSExcel::ExcelApp);
    EXPECT_TRUE(excel().Visible());
    EXPECT_FALSE(excel().DisplayAlerts());
    ASSERT_EQ(excel().Workbooks().Count(), 1);
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().FullName()), programFile(QStringLiteral("Temp.xls")));
    EXPECT_EQ(excel().ActiveSheet().Name(), "Out");
    EXPECT_EQ(excel().ActiveSheet().Index(), 1);

    // The window is looked up by the caption the host gives it for this workbook. A change in how
    // captions are built breaks this search.
    QWidget* hostWindow = platform::findWindow(MSExcel::hostWindowCaption(QStringLiteral("Temp.xls")));
    ASSERT_NE(hostWindow, nullptr);
    EXPECT_TRUE(hostWindow->isVisible());
    EXPECT_TRUE(hostWindow->windowState().testFlag(Qt::WindowMaximized));

    EXPECT_EQ(ScreenWidth, platform::primaryScreenSize().width());
    EXPECT_EQ(ScreenHeight, platform::primaryScreenSize().height());
    EXPECT_TRUE(MainForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(MainForm->pos(), platform::centeredOnScreen(platform::outerSize(MainForm), ScreenWidth, ScreenHeight));
    // Created in their order, none of them shown yet.
    for (QWidget* form : std::initializer_list<QWidget*>{MainForm, FormNumber, StatusForm, AboutForm}) {
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(StartupTest, TheHostShowsNumbersInTheUsersRegionalSettings)
{
    // The default locale belongs to the whole process. It is put back directly after the forms are
    // created, before any check can end the test early.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // Set before the host is created, because the host takes its number format at its start.
    icu::Locale::setDefault(icu::Locale("ru", "RU"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    registerEmbeddedHost();
    createForms(nullptr);
    icu::Locale::setDefault(previous, status);

    ASSERT_TRUE(MSExcel::ExcelApp);
    // The default has been restored by now, yet the host still uses the comma: it keeps the format
    // it started with, so 1.5 is shown as "1,5".
    EXPECT_EQ(excel().numberLocale().decimalSeparator, ",");
    excel().ActiveSheet().Cells(1, 1).Value(1.5);
    EXPECT_EQ(excel().ActiveSheet().Cells(1, 1).Text(), "1,5");
}

// No host is registered, so the start takes the unlinked path: one warning, no topmost flag, and
// the timer running all the same.
TEST_F(StartupTest, StartWithoutTheSpreadsheetWarnsAndRunsUnlinked)
{
    createForms(nullptr);

    EXPECT_EQ(m_dialogs.texts(Kind::Warning), QStringList{kNoExcel});
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_FALSE(MSExcel::ExcelApp);
    EXPECT_FALSE(MainForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(MainForm->pos(), desktopCentre(MainForm));
    EXPECT_TRUE(MainForm->Timer1->isActive());
    EXPECT_EQ(MainForm->Label9->text(), QStringLiteral("Позиций в листе - 0"));
    EXPECT_EQ(MainForm->Label10->text(), QStringLiteral("Позиций в листе - 0"));

    // The commands that need the host end silently; Help has no handler at all.
    for (QPushButton* button : {MainForm->btOpenMyCat, MainForm->btOpenOtherCat, MainForm->btViewMyArtCol,
                                MainForm->btViewOtherAlbCol, MainForm->btFind, MainForm->btSave, MainForm->btHelp})
        button->click();
    // The clicks are followed by some time in the event loop, so that a timer or a queued event
    // also gets the chance to raise a dialog.
    processEventsFor(120);
    // The single dialog is still the warning from the start; none of the seven buttons added one.
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_FALSE(MSExcel::ExcelApp);
}

TEST_F(StartupTest, AnErrorDuringStartIsReportedAndTheWindowStillOpens)
{
    struct Case {
        const char* what;
        std::function<std::shared_ptr<host::Application>()> factory;
        // Tells whether ExcelApp is expected to stay set after the error: false when the host
        // never started, true when only a later step failed.
        bool linked;
    };
    // A folder that does not exist. A host given it as its current folder starts well and fails
    // only when the result workbook is to be stored there.
    const QString locked = m_dir.filePath(QStringLiteral("no-such-folder/deeper"));
    const Case cases[] = {
        {"the host cannot start", []() -> std::shared_ptr<host::Application> { throw host::Error("Сбой запуска"); },
         false},
        {"the result workbook cannot be stored",
         [locked] {
             auto application = std::make_shared<host::Application>();
             application->setCurrentFolder(locked.toStdString());
             return application;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.reset();
        // The same id is registered anew for each case, so the factory of the current case has to
        // replace the one before it.
        platform::ProgramRegistry::instance().registerProgId(MSExcel::kProgId, c.factory);
        createForms(nullptr);
        EXPECT_EQ(m_dialogs.count(Kind::Error), 1);
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        EXPECT_EQ(static_cast<bool>(MSExcel::ExcelApp), c.linked);
        // The remaining steps are skipped: no topmost placement.
        EXPECT_FALSE(MainForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Needed inside the loop: the next createForms must find neither the forms nor the host of
        // this case.
        destroyForms();
    }
}

TEST_F(StartupTest, AResultWorkbookAlreadyOpenIsReusedAndGetsItsSheetOut)
{
    // A host that already holds a workbook named Temp.xls (from a folder of its own) at start.
    platform::ProgramRegistry::instance().registerProgId(MSExcel::kProgId, [this] {
        auto application = std::make_shared<host::Application>();
        // New workbooks would be stored in the program folder, while the one already open lies in
        // the user's folder. So the check at the end, that the program folder holds no Temp.xls,
        // proves that none was created.
        application->setCurrentFolder(m_programFolder.toStdString());
        writeCatalog(userFile(QStringLiteral("Temp.xls")));
        application->Workbooks().Open(userFile(QStringLiteral("Temp.xls")).toStdString());
        return application;
    });
    createForms(nullptr);
    EXPECT_TRUE(m_dialogs.shown().empty()) << m_dialogs.shown().front().text.toStdString();
    ASSERT_EQ(excel().Workbooks().Count(), 1);
    EXPECT_EQ(fromHost(excel().ActiveWorkbook().FullName()), userFile(QStringLiteral("Temp.xls")));
    // The catalog was written without asking for a sheet of this name, so the start has to provide
    // it in the workbook it reuses.
    EXPECT_EQ(excel().ActiveSheet().Name(), "Out");
    EXPECT_FALSE(QFile::exists(programFile(QStringLiteral("Temp.xls"))));
}

TEST_F(StartupTest, EndingQuitsTheHostWithoutQuestionsAndDiscardsUnsavedWork)
{
    registerEmbeddedHost();
    createForms(nullptr);
    ASSERT_TRUE(MSExcel::ExcelApp);
    std::shared_ptr<host::Application> held = MSExcel::ExcelApp;
    // Alerts are turned on by hand so that finding them off after destroyForms shows that ending
    // the program switches them off itself.
    held->DisplayAlerts(true);
    held->ActiveSheet().Cells(4, 1).Value("report row");
    held->Workbooks().Add();

    destroyForms();
    EXPECT_FALSE(MSExcel::ExcelApp);
    EXPECT_EQ(held->Workbooks().Count(), 0);
    EXPECT_FALSE(held->DisplayAlerts());
    EXPECT_TRUE(m_dialogs.shown().empty());
    // This was the last owner, so the host is destroyed here. The search for its window has to
    // come after it.
    held.reset();
    // The host's window went with the host.
    EXPECT_EQ(platform::findWindow(MSExcel::hostWindowCaption(QStringLiteral("Temp.xls"))), nullptr);

    // The file is read from disk by a fresh host: the row typed above must not have been saved.
    host::Application reader;
    const host::Workbook stored = reader.Workbooks().Open(programFile(QStringLiteral("Temp.xls")).toStdString());
    EXPECT_EQ(stored.Sheets().Item(1).Cells(4, 1).Text(), "");
}

TEST_F(StartupTest, ClosingTheMainWindowEndsTheLoopWhileTheHostWindowIsOpen)
{
    registerEmbeddedHost();
    createForms(nullptr);
    // The automatic quit of Qt is switched off, so the loop can end only through the closed signal
    // connected below or through the watchdog.
    QApplication::setQuitOnLastWindowClosed(false);
    // Queued, so quit runs only after the handler that closes the window has returned to the loop.
    QObject::connect(MainForm, &TMainForm::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    MainForm->show();
    QWidget* hostWindow = platform::findWindow(MSExcel::hostWindowCaption(QStringLiteral("Temp.xls")));
    ASSERT_NE(hostWindow, nullptr);

    bool stillOpen = false;
    // The click has to happen inside exec, so it is put on a timer that fires once the loop is
    // running.
    QTimer::singleShot(50, MainForm, [&] {
        MainForm->btClose->click();
        // Sampled right after the click, while the loop still runs: the main window ends the
        // program even though another window is open.
        stillOpen = hostWindow->isVisible();
    });
    // A watchdog in case the loop never ends; it fails the test below.
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    watchdog.start(10000);
    QApplication::exec();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(MainForm->isVisible());
}

TEST_F(StartupTest, ASecondStartBringsTheRunningWindowBack)
{
    // A random key for each run keeps tests that run at the same time from taking each other for
    // the first instance.
    const QString key = QStringLiteral("murrelix-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto* guard = new platform::SingleInstance(key);
    ASSERT_TRUE(guard->tryToRun());
    createForms(guard);
    m_dialogs.reset();
    EXPECT_EQ(MainForm->OneInstance, guard);
    MainForm->show();
    MainForm->showMinimized();
    // Waiting for the minimised state matters: otherwise the later wait for "not minimised" could
    // succeed before anything had happened.
    ASSERT_TRUE(processEventsUntil([] { return MainForm->isMinimized(); }));

    // The second instance has the same key, so tryToRun refuses, and the running one is told to
    // bring its window back. That arrives through the event loop, hence the wait.
    platform::SingleInstance second(key);
    EXPECT_FALSE(second.tryToRun());
    EXPECT_TRUE(processEventsUntil([] { return !MainForm->isMinimized(); }));
    EXPECT_TRUE(MainForm->isVisible());
}

TEST(Placement, CentresOnTheScreenSizeReadAtStartAndGoesTopmost)
{
    struct Case {
        QSize screen;
        QSize window;
        QPoint expected;
    };
    // Each coordinate is half the difference, cut towards zero: (1024 - 615) / 2 = 204 and (768 -
    // 223) / 2 = 272. A window wider than the screen gives (1024 - 1027) / 2 = -1, not -2.
    const Case cases[] = {
        {{1024, 768}, {615, 223}, {204, 272}},
        {{1024, 768}, {1027, 223}, {-1, 272}},
        {{1024, 768}, {1024, 768}, {0, 0}},
        {{1280, 1024}, {609, 197}, {335, 413}},
    };
    for (const Case& c : cases) {
        // The globals are set by hand, so the expected positions hold whatever the real screen
        // measures.
        ScreenWidth = c.screen.width();
        ScreenHeight = c.screen.height();
        QWidget window;
        window.resize(c.window);
        placeTopmostCentered(&window);
        EXPECT_EQ(window.pos(), c.expected);
        // Changing the topmost flag must leave the size alone.
        EXPECT_EQ(window.size(), c.window);
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    // A null window is accepted and ignored; reaching the end of the test is the check.
    placeTopmostCentered(nullptr);
}
