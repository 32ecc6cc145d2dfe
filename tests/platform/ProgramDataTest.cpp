/*
 * Checks that programDataFolder() gives Qt's per-user data location, or the path set as an
 * override, and creates the folder when asked. The override is process-wide, so each test sets it
 * before asking.
 */
#include "platform/ProgramData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

TEST(ProgramDataFolder, IsTheUsersAppDataLocationCreatedOnDemand)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // On Linux Qt builds the location from this variable, which keeps the test inside the
    // temporary folder. With an empty organization name the path is just the home folder plus
    // "Murrelix".
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Murrelix"));
    setProgramDataFolder(QString());

    const QString folder = programDataFolder();
    EXPECT_EQ(folder, QDir(home.path()).filePath(QStringLiteral("Murrelix")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(folder).isWritable());

    // Removed behind the program's back (the user cleaned up): made again on the next ask.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(programDataFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    qunsetenv("XDG_DATA_HOME");
}

TEST(ProgramDataFolder, OverrideIsMadeAbsoluteAndCreated)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // The ".." is resolved, so "a/b/../c" becomes "a/c".
    const QString nested = base.filePath(QStringLiteral("a/b/../c"));
    setProgramDataFolder(nested);
    EXPECT_EQ(programDataFolder(), base.filePath(QStringLiteral("a/c")));
    EXPECT_TRUE(QFileInfo(base.filePath(QStringLiteral("a/c"))).isDir());

    // Test mode moves Qt's location away from the user's real data before the override is
    // withdrawn.
    QStandardPaths::setTestModeEnabled(true);
    setProgramDataFolder(QString());
    EXPECT_EQ(programDataFolder(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QStandardPaths::setTestModeEnabled(false);
}
