#pragma once
#include <QString>

namespace platform {

// The per-user program folder (the application data location), created on demand: the host's current
// folder, where the result workbook "Temp.xls" lives. Tests point it elsewhere with
// QStandardPaths::setTestModeEnabled or XDG_DATA_HOME, or with setProgramDataFolder.
QString programDataFolder();
// Overrides the folder (tests); an empty text returns to the standard location.
void setProgramDataFolder(const QString& folder);

} // namespace platform
