#include "platform/ProgramData.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {

QString& overrideFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString programDataFolder()
{
    QString folder = overrideFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a usable location the scratch workbook would land in whatever the current directory is,
    // possibly the user's documents; the temporary folder is at least the program's to clutter.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("Murrelix"));
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    QDir().mkpath(folder);
    return folder;
}

void setProgramDataFolder(const QString& folder)
{
    overrideFolder() = folder;
}

} // namespace platform
