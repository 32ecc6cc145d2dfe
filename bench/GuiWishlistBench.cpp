// The wish list through the program's windows on the offscreen platform (both catalogs opened with the panels'
// buttons, then the search button) beside murrelix-cli wishlist on the same two files (a process of its own:
// start, opening both catalogs, the run). The windows' run lets messages through at its message points, keeps
// the progress window painted and runs the main window's timer; the figures show what that costs, what the
// host's window following the run costs, what the engine's run alone takes in this same process, and the
// longest stretch in which no message got through (a Stop click waits at most that long).
// Prints figures; checks nothing.
//
//   bench_gui_wishlist MASTER SLAVE [REPEATS]      (murrelix-cli from this build, or $MURRELIX_CLI)
#include "app/EmbeddedHost.h"
#include "app/MSExcel.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/StatusForm.h"
#include "engine/ComparisonRun.h"
#include "host/Host.h"
#include "platform/ProgramData.h"
#include "platform/ProgramRegistry.h"
#include "platform/ScriptedDialogs.h"

#include <QApplication>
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

double seconds(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

struct GuiTiming {
    double open = std::numeric_limits<double>::max(); // both panels' open commands
    double run = 0; // the search button: checks, the run, the outcome box, the windows placed
    double longestGapMs = 0;
    long messagePoints = 0;
    // When each status text was first seen at a message point, counted from the click on the search button.
    QList<QPair<QString, double>> phases;
    QString outcome;

    double total() const { return open + run; }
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
    t.open = seconds(clock);

    // A zero-time timer fires whenever the run lets messages through; the gaps between its firings are the
    // stretches in which a Stop click would have waited.
    QElapsedTimer sinceLast;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (app::StatusForm->isVisible()) {
            const QString status = app::StatusForm->Label1->text();
            if (t.phases.isEmpty() || t.phases.back().first != status)
                t.phases.append({status, seconds(clock)});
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
    t.run = seconds(clock);
    watcher.stop();

    const QStringList messages = dialogs.texts(platform::ScriptedDialogs::Kind::Message);
    t.outcome = messages.isEmpty() ? QStringLiteral("(no outcome)") : messages.front().section(QLatin1Char('\n'), 0, 0);
    for (const QString& text : dialogs.texts(platform::ScriptedDialogs::Kind::Error) +
                                   dialogs.texts(platform::ScriptedDialogs::Kind::Warning))
        std::fprintf(stderr, "box shown: %s\n", qPrintable(text));
    app::destroyForms();
    platform::ProgramRegistry::instance().clear();
    platform::setProgramDataFolder(QString());
    return t;
}

class QuietHooks : public engine::RunHooks {
public:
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

engine::CatalogInputs catalog(const host::Workbook& book)
{
    const host::Worksheet sheet = book.Sheets().Item(1);
    return {book.Name(), sheet.Name(), "1", "2", sheet.UsedRange().Rows().Count(), book.FullName()};
}

// The engine's run over a host of this process, with hooks that do nothing: the part of the windows' time
// that is not theirs.
double engineOnce(const QString& master, const QString& slave)
{
    host::Application application;
    engine::RunInputs inputs;
    inputs.master = catalog(application.Workbooks().Open(master.toStdString()));
    inputs.slave = catalog(application.Workbooks().Open(slave.toStdString()));
    const host::Workbook report = application.Workbooks().Add();
    report.Sheets().Item(1).Name("Out");
    inputs.resultWorkbook = report.Name();
    QuietHooks hooks;
    std::int32_t found = 0;
    QElapsedTimer clock;
    clock.start();
    engine::runComparison(application, inputs, hooks, found);
    return seconds(clock);
}

struct CliTiming {
    double wall = std::numeric_limits<double>::max();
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
    t.wall = seconds(clock);
    t.outcome = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return t;
}

void row(const QString& what, const QString& figure)
{
    std::printf("  %s %s\n", qPrintable(what.leftJustified(56, QLatin1Char(' '))), qPrintable(figure));
}

QString secondsText(double s)
{
    return QStringLiteral("%1 s").arg(s, 8, 'f', 3);
}

} // namespace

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

    // Interleaved, so that a busy moment of the machine weighs on every contender alike; the best of each.
    GuiTiming gui;
    GuiTiming bare;
    CliTiming batch;
    double engineRun = std::numeric_limits<double>::max();
    double worstGapMs = 0;
    for (int i = 0; i < repeats; ++i) {
        const GuiTiming g = guiOnce(master, slave, true);
        worstGapMs = std::max(worstGapMs, g.longestGapMs);
        if (g.total() < gui.total())
            gui = g;
        const GuiTiming b = guiOnce(master, slave, false);
        if (b.total() < bare.total())
            bare = b;
        const CliTiming c = cliOnce(cli, master, slave);
        if (c.wall < batch.wall)
            batch = c;
        engineRun = std::min(engineRun, engineOnce(master, slave));
    }

    std::printf("wish list, %s against %s, best of %d\n", qPrintable(QFileInfo(slave).fileName()),
                qPrintable(QFileInfo(master).fileName()), repeats);
    row(QStringLiteral("murrelix-cli wishlist (process, open, run)"),
        secondsText(batch.wall) + QStringLiteral("  (%1)").arg(batch.outcome));
    row(QStringLiteral("windows, offscreen (open both panels, search)"),
        secondsText(gui.total()) + QStringLiteral("  (%1)").arg(gui.outcome));
    row(QStringLiteral("  opening the two catalogs"), secondsText(gui.open));
    row(QStringLiteral("  the search command"), secondsText(gui.run));
    for (const auto& [status, at] : gui.phases)
        row(QStringLiteral("    \"%1\" from").arg(status), secondsText(at));
    row(QStringLiteral("windows without the host's window"), secondsText(bare.total()));
    row(QStringLiteral("the engine's run alone, in this process"), secondsText(engineRun));
    row(QStringLiteral("windows / murrelix-cli"),
        QStringLiteral("%1 x  (goal: at most 1.30 x)").arg(gui.total() / batch.wall, 8, 'f', 2));
    row(QStringLiteral("message points that let messages through"), QStringLiteral("%1").arg(gui.messagePoints, 8));
    row(QStringLiteral("longest stretch without messages, worst run"),
        QStringLiteral("%1 ms (goal: under 50 ms)").arg(worstGapMs, 8, 'f', 1));
    if (gui.outcome != batch.outcome || bare.outcome != batch.outcome)
        std::printf("  the outcomes differ!\n");
    return 0;
}
