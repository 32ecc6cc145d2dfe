// The wish list through the program's windows on the offscreen platform (both catalogs opened with the panels'
// buttons, then the search button) beside murrelix-cli wishlist on the same two files (a process of its own:
// start, opening both catalogs, the run). The windows' run lets messages through at its message points, keeps
// the progress window painted and runs the main window's timer; the figures show what that costs, and the
// longest stretch in which no message got through (a Stop click waits at most that long).
// Prints figures; checks nothing.
//
//   bench_gui_wishlist MASTER SLAVE [REPEATS]      (murrelix-cli from this build, or $MURRELIX_CLI)
#include "app/EmbeddedHost.h"
#include "app/MSExcel.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/StatusForm.h"
#include "host/Host.h"
#include "platform/ProgramData.h"
#include "platform/ProgramRegistry.h"
#include "platform/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

struct GuiTiming {
    double open = 0; // both panels' open commands
    double run = 0;  // the search button, outcome box and placement included
    double longestGapMs = 0;
    long messagePoints = 0;
    // When each status text was first seen at a message point, from the click on the search button.
    QList<QPair<QString, double>> phases;
    int found = -1;
    QString outcome;
};

// withHostWindow false: the host without its window, to tell what following the run in that window costs.
GuiTiming guiOnce(const QString& master, const QString& slave, bool withHostWindow)
{
    GuiTiming t;
    QTemporaryDir programFolder;
    platform::setProgramDataFolder(programFolder.path());
    platform::ScriptedDialogs dialogs;
    if (withHostWindow) {
        app::registerEmbeddedHost();
    } else {
        const std::string folder = programFolder.path().toStdString();
        platform::ProgramRegistry::instance().registerProgId(app::MSExcel::kProgId, [folder] {
            auto application = std::make_shared<host::Application>();
            application->setCurrentFolder(folder);
            return application;
        });
    }
    app::createForms(nullptr);
    app::MainForm->show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    dialogs.queueOpenFile(master);
    app::MainForm->btOpenMyCat->click();
    dialogs.queueOpenFile(slave);
    app::MainForm->btOpenOtherCat->click();
    t.open = static_cast<double>(clock.nsecsElapsed()) / 1e9;

    // A zero-time timer fires whenever the run lets messages through; the gaps between its firings are the
    // stretches in which a Stop click would have waited.
    QElapsedTimer sinceLast;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (app::StatusForm->isVisible()) {
            const QString status = app::StatusForm->Label1->text();
            if (t.phases.isEmpty() || t.phases.back().first != status)
                t.phases.append({status, static_cast<double>(clock.nsecsElapsed()) / 1e9});
            if (t.messagePoints > 0)
                t.longestGapMs = std::max(t.longestGapMs, static_cast<double>(sinceLast.nsecsElapsed()) / 1e6);
            ++t.messagePoints;
        }
        sinceLast.start();
    });
    watcher.start();
    clock.restart();
    sinceLast.start();
    app::MainForm->btFind->click();
    t.run = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    watcher.stop();

    const QStringList messages = dialogs.texts(platform::ScriptedDialogs::Kind::Message);
    t.outcome = messages.isEmpty() ? QStringLiteral("(no outcome)") : messages.front().section(QLatin1Char('\n'), 0, 0);
    t.found = app::FoundCount;
    for (const QString& text : dialogs.texts(platform::ScriptedDialogs::Kind::Error) +
                                   dialogs.texts(platform::ScriptedDialogs::Kind::Warning))
        std::fprintf(stderr, "box shown: %s\n", qPrintable(text));
    app::destroyForms();
    platform::setProgramDataFolder(QString());
    return t;
}

struct CliTiming {
    double wall = 0;
    QString outcome;
};

CliTiming cliOnce(const QString& cli, const QString& master, const QString& slave)
{
    CliTiming t;
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(cli,
                  {QStringLiteral("wishlist"), QStringLiteral("--master"), master, QStringLiteral("--slave"), slave});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "murrelix-cli failed: %s\n", process.readAllStandardError().constData());
        std::exit(1);
    }
    t.wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    t.outcome = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return t;
}

} // namespace

#include "engine/ComparisonRun.h"
struct QuietHooks : engine::RunHooks {
    void showProgress() override {}
    void hideProgress() override {}
    void setMainWindowEnabled(bool) override {}
    void setStatusText(const std::string&) override {}
    void setGauge(std::int32_t) override {}
    void pump() override {}
    bool stopRequested() override { return false; }
    void clearStopRequest() override {}
    void showOutcome(const std::string&) override {}
    void showStopped(const std::string&) override {}
    void bringResultToFront(const std::string&) override {}
};
static engine::CatalogInputs side(const host::Workbook& book)
{
    const host::Worksheet sheet = book.Sheets().Item(1);
    return {book.Name(), sheet.Name(), "1", "2", sheet.UsedRange().Rows().Count(), book.FullName()};
}
static void alone(const QString& m, const QString& s) {
    host::Application app;
    QElapsedTimer c; c.start();
    engine::RunInputs in;
    in.master = side(app.Workbooks().Open(m.toStdString()));
    in.slave = side(app.Workbooks().Open(s.toStdString()));
    double open = c.nsecsElapsed()/1e9;
    const host::Workbook report = app.Workbooks().Add();
    report.Sheets().Item(1).Name("Out");
    in.resultWorkbook = report.Name();
    QuietHooks h; std::int32_t f=0;
    c.restart();
    engine::runComparison(app, in, h, f);
    std::printf("alone open %.3f run %.3f found %d\n", open, c.nsecsElapsed()/1e9, f);
}
namespace app { extern double g_pumpSeconds; extern long g_pumps; }
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_gui_wishlist MASTER SLAVE [REPEATS]\n");
        return 2;
    }
    const QString master = QFileInfo(args[1]).absoluteFilePath();
    const QString slave = QFileInfo(args[2]).absoluteFilePath();
    const int repeats = args.size() > 3 ? std::max(1, args[3].toInt()) : 3;
    const QString cli = qEnvironmentVariableIsEmpty("MURRELIX_CLI") ? QStringLiteral(MURRELIX_CLI)
                                                                    : qEnvironmentVariable("MURRELIX_CLI");

    GuiTiming bestGui;
    bestGui.open = bestGui.run = std::numeric_limits<double>::max();
    GuiTiming bestBare = bestGui;
    CliTiming bestCli;
    bestCli.wall = std::numeric_limits<double>::max();
    double worstGap = 0;
    alone(master, slave);
    for (int i = 0; i < repeats; ++i) {
        alone(master, slave);
        const GuiTiming gui = getenv("BARE") ? guiOnce(master, slave, false) : guiOnce(master, slave, true);
        const GuiTiming bare = guiOnce(master, slave, false);
        if (bare.open + bare.run < bestBare.open + bestBare.run)
            bestBare = bare;
        const CliTiming batch = cliOnce(cli, master, slave);
        worstGap = std::max(worstGap, gui.longestGapMs);
        if (gui.open + gui.run < bestGui.open + bestGui.run)
            bestGui = gui;
        if (batch.wall < bestCli.wall)
            bestCli = batch;
    }

    const double gui = bestGui.open + bestGui.run;
    std::printf("wish list, %s against %s, best of %d\n", qPrintable(QFileInfo(slave).fileName()),
                qPrintable(QFileInfo(master).fileName()), repeats);
    std::printf("  %-52s %8.3f s  (%s)\n", "murrelix-cli wishlist (process, open, run)", bestCli.wall,
                qPrintable(bestCli.outcome));
    std::printf("  %-52s %8.3f s  (%s)\n", "windows, offscreen (open both panels, search)", gui,
                qPrintable(bestGui.outcome));
    std::printf("  %-52s %8.3f s\n", "  of which opening the two catalogs", bestGui.open);
    std::printf("  %-52s %8.3f s\n", "  of which the search command", bestGui.run);
    for (const auto& [status, at] : bestGui.phases)
        std::printf("  %-52s %8.3f s\n", qPrintable(QStringLiteral("    \"%1\" from").arg(status)), at);
    std::printf("  %-52s %8.3f s\n", "windows without the host's window (open, search)", bestBare.open + bestBare.run);
    std::printf("  %-52s %8.2f x  (goal: at most 1.30 x)\n", "windows / murrelix-cli", gui / bestCli.wall);
    std::printf("  %-52s %8ld\n", "message points that let messages through", bestGui.messagePoints);
    std::printf("  %-52s %8.1f ms (goal: under 50 ms)\n", "longest stretch without messages, worst run", worstGap);
    if (bestGui.outcome != bestCli.outcome)
        std::printf("  the two outcomes differ!\n");
    std::printf("pump seconds %.3f pumps %ld\n", app::g_pumpSeconds, app::g_pumps);
    return 0;
}
