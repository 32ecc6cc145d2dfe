#pragma once
#include <QChar>
#include <QString>

namespace app {

// The file name of a path: what follows its last '/'. On this system a file name may itself hold a backslash
// or a colon, so the Windows rule (after the last '\' or ':') would cut real names apart. A path without a '/'
// is a file name already; a path ending in '/' has an empty file name.
inline QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace app
