#include "platform/SingleInstance.h"

#include "EventLoop.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using platform::SingleInstance;

// The second copy is this same test program started again with one test selected and the role in the
// environment: it plays a program start and reports through its exit status and its output.
namespace {

const char* const kRoleVariable = "MURRELIX_SINGLE_INSTANCE_ROLE";
const char* const kKeyVariable = "MURRELIX_SINGLE_INSTANCE_KEY";

enum ChildExit { kRanAsPrimary = 10, kEndedAsSecond = 11 };

QString uniqueKey()
{
    return QStringLiteral("MurrelixTest-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QProcess* startChild(const QString& role, const QString& key, QObject* parent = nullptr)
{
    auto* child = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRoleVariable), role);
    env.insert(QString::fromLatin1(kKeyVariable), key);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::SeparateChannels);
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SingleInstanceChild.Run")});
    return child;
}

bool waitForLine(QProcess& child, const QByteArray& line, QByteArray& seen, int timeoutMs = 10000)
{
    return processEventsUntil(
        [&] {
            seen += child.readAllStandardOutput();
            return seen.contains(line);
        },
        timeoutMs);
}

} // namespace

// Not a test of its own: the body of the second process. Skipped in a normal run.
TEST(SingleInstanceChild, Run)
{
    const QByteArray role = qgetenv(kRoleVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as the helper process of the single-instance tests";
    SingleInstance guard(QString::fromUtf8(qgetenv(kKeyVariable)));
    const bool primary = guard.tryToRun();
    if (!primary) {
        std::fflush(stdout);
        std::_Exit(kEndedAsSecond);
    }
    std::printf("listening\n");
    std::fflush(stdout);
    if (role == "crash")
        ::raise(SIGKILL); // nothing runs on the way out, no core file: the socket stays behind as after a crash
    // "wait": stay up until asked to come to the front once, then end normally.
    bool activated = false;
    QObject::connect(&guard, &SingleInstance::activationRequested, [&activated] { activated = true; });
    processEventsUntil([&] { return activated; }, 20000);
    std::printf(activated ? "activated\n" : "timeout\n");
    std::fflush(stdout);
    std::_Exit(kRanAsPrimary);
}

TEST(SingleInstance, SecondStartEndsAndAsksFirstToComeForward)
{
    const QString key = uniqueKey();
    SingleInstance first(key);
    ASSERT_TRUE(first.tryToRun());
    EXPECT_TRUE(first.isPrimary());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&activations] { ++activations; });

    for (int start = 1; start <= 2; ++start) {
        QProcess* second = startChild(QStringLiteral("wait"), key);
        ASSERT_TRUE(processEventsUntil([&] { return second->state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), kEndedAsSecond) << second->readAllStandardError().toStdString();
        EXPECT_TRUE(processEventsUntil([&] { return activations == start; })) << "start " << start;
        delete second;
    }
}

TEST(SingleInstance, RunningCopyInAnotherProcessKeepsTheGuard)
{
    const QString key = uniqueKey();
    QProcess* first = startChild(QStringLiteral("wait"), key);
    QByteArray output;
    ASSERT_TRUE(waitForLine(*first, "listening", output)) << first->readAllStandardError().toStdString();

    SingleInstance second(key);
    EXPECT_FALSE(second.tryToRun());
    EXPECT_FALSE(second.isPrimary());
    EXPECT_TRUE(waitForLine(*first, "activated", output)) << output.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return first->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(first->exitCode(), kRanAsPrimary);
    delete first;

    // Once the first copy has ended normally its socket is gone and the next start runs.
    SingleInstance third(key);
    EXPECT_TRUE(third.tryToRun());
}

TEST(SingleInstance, CrashedCopyDoesNotBlockNextStart)
{
    const QString key = uniqueKey();
    QProcess* crashed = startChild(QStringLiteral("crash"), key);
    ASSERT_TRUE(processEventsUntil([&] { return crashed->state() == QProcess::NotRunning; }, 20000));
    ASSERT_TRUE(crashed->readAllStandardOutput().contains("listening"));
    EXPECT_EQ(crashed->exitStatus(), QProcess::CrashExit);
    delete crashed;

    SingleInstance next(key);
    EXPECT_TRUE(next.tryToRun());
    int activations = 0;
    QObject::connect(&next, &SingleInstance::activationRequested, [&activations] { ++activations; });

    // And the copy that took over is a working guard.
    QProcess* later = startChild(QStringLiteral("wait"), key);
    ASSERT_TRUE(processEventsUntil([&] { return later->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(later->exitCode(), kEndedAsSecond);
    EXPECT_TRUE(processEventsUntil([&] { return activations == 1; }));
    delete later;
}

TEST(SingleInstance, KeysAndUsersGetSeparateGuards)
{
    SingleInstance a(uniqueKey()), b(uniqueKey());
    EXPECT_NE(a.serverName(), b.serverName());
    EXPECT_TRUE(a.tryToRun());
    EXPECT_TRUE(b.tryToRun());
    EXPECT_TRUE(a.tryToRun()) << "asking again keeps the guard";

    // The name carries the user, so two users on one machine each run a copy.
    const QString key = uniqueKey();
    EXPECT_TRUE(SingleInstance(key).serverName().startsWith(key + QLatin1Char('-')));
    EXPECT_GT(SingleInstance(key).serverName().size(), key.size() + 1);
}

TEST(SingleInstance, StrayConnectionWithoutRequestDoesNotActivate)
{
    const QString key = uniqueKey();
    SingleInstance guard(key);
    ASSERT_TRUE(guard.tryToRun());
    int activations = 0;
    QObject::connect(&guard, &SingleInstance::activationRequested, [&activations] { ++activations; });

    QLocalSocket stray;
    stray.connectToServer(guard.serverName());
    ASSERT_TRUE(stray.waitForConnected(5000));
    stray.write("hello\n");
    stray.flush();
    processEventsFor(100);
    stray.disconnectFromServer();
    processEventsFor(100);
    EXPECT_EQ(activations, 0);
}
