#pragma once
// Workbooks for the window's tests, written by python3-xlwt (an independent writer) into a temporary folder.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

inline const char* const kThreeSheetsScript = R"PY(
import sys, xlwt
wb = xlwt.Workbook(encoding='utf-8')
s = wb.add_sheet('Каталог')
s.write(0, 0, 'Исполнитель'); s.write(0, 1, 'Альбом'); s.write(0, 2, 'Год')
s.write(1, 0, 'The Beatles'); s.write(1, 1, 'Abbey Road'); s.write(1, 2, 1969)
s.write(2, 0, 'Кино'); s.write(2, 1, 'Группа крови'); s.write(2, 2, 3.5)
s.write(9, 3, 'далеко')
s.write(65535, 255, 'угол')
wb.add_sheet('Second').write(0, 0, 'second sheet')
wb.add_sheet('Third')
wb.save(sys.argv[1])
)PY";

inline const char* const kFullSheetScript = R"PY(
import sys, xlwt
wb = xlwt.Workbook(encoding='utf-8')
s = wb.add_sheet('Big')
for r in range(65536):
    row = s.row(r)
    row.write(0, 'Исполнитель %d' % (r + 1))
    row.write(1, r + 1)
    if r % 1000 == 0:
        s.flush_row_data()
wb.save(sys.argv[1])
)PY";

// Runs the script with the target path; returns the error text, empty on success.
inline std::string writeWithXlwt(const char* script, const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(180000))
        return "python3 did not finish";
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return "python3-xlwt failed: " + python.readAllStandardError().toStdString();
    return {};
}
