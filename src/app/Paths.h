#pragma once
#include <QChar>
#include <QString>

#include <string>

namespace app {

// The file name of a path: what follows its last '/'. On this system a file name may itself hold a backslash
// or a colon, so the Windows rule (after the last '\' or ':') would cut real names apart. A path without a '/'
// is a file name already; a path ending in '/' has an empty file name.
inline QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Texts cross to the host, whose strings are UTF-8, and back.
inline std::string toHost(const QString& text)
{
    return text.toStdString();
}

inline QString fromHost(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace app
