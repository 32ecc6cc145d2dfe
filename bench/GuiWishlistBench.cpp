// The wish list through the program's windows on the offscreen platform (both catalogs opened with the panels'
// buttons, then the search button) beside murrelix-cli wishlist on the same two files (a process of its own:
// start, opening both catalogs, the run). The windows' run lets messages through at its message points, keeps
// the progress window painted and runs the main window's timer; the figures show what that costs, and the
// longest stretch in which no message got through (a Stop click waits at most that long).
// Prints figures; checks nothing.
//
//   bench_gui_wishlist MASTER SLAVE [REPEATS]      (murrelix-cli from this build, or $MURRELIX_CLI)
#include "app/EmbeddedHost.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/StatusForm.h"
#include "platform/ProgramData.h"
#include "platform/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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
    int found = -1;
    QString outcome;
};

GuiTiming guiOnce(const QString& master, const QString& slave)
{
    GuiTiming t;
    QTemporaryDir programFolder;
    platform::setProgramDataFolder(programFolder.path());
    platform::ScriptedDialogs dialogs;
    app::registerEmbeddedHost();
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
    CliTiming bestCli;
    bestCli.wall = std::numeric_limits<double>::max();
    double worstGap = 0;
    for (int i = 0; i < repeats; ++i) {
        const GuiTiming gui = guiOnce(master, slave);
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
    std::printf("  %-52s %8.2f x  (goal: at most 1.30 x)\n", "windows / murrelix-cli", gui / bestCli.wall);
    std::printf("  %-52s %8ld\n", "message points that let messages through", bestGui.messagePoints);
    std::printf("  %-52s %8.1f ms (goal: under 50 ms)\n", "longest stretch without messages, worst run", worstGap);
    if (bestGui.outcome != bestCli.outcome)
        std::printf("  the two outcomes differ!\n");
    return 0;
}
