#pragma once
// Shared by the program shell's tests: a program folder of their own, workbooks written by python3-xlwt (an
// independent writer), a registry whose spreadsheet factory counts its starts, and a clean slate between
// tests (no host linked, no windows, scripted dialogs).
#include "app/MSExcel.h"
#include "host/Host.h"
#include "platform/ProgramData.h"
#include "platform/ProgramRegistry.h"
#include "platform/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace apptest {

using Kind = platform::ScriptedDialogs::Kind;

inline QString fromHost(const std::string& text)
{
    return QString::fromStdString(text);
}

// Writes an .xls file with python3-xlwt. Each sheet is given as its name and rows of cell texts.
struct SheetSpec {
    QString name;
    QList<QStringList> rows;
};

inline void writeXls(const QString& path, const QList<SheetSpec>& sheets)
{
    QString script = QStringLiteral("import sys, xlwt\nwb = xlwt.Workbook(encoding='utf-8')\n");
    const auto quoted = [](QString text) {
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QStringLiteral("u'") + text + QLatin1Char('\'');
    };
    for (const SheetSpec& sheet : sheets) {
        script += QStringLiteral("ws = wb.add_sheet(%1)\n").arg(quoted(sheet.name));
        for (int r = 0; r < sheet.rows.size(); ++r) {
            for (int c = 0; c < sheet.rows[r].size(); ++c) {
                if (!sheet.rows[r][c].isEmpty())
                    script += QStringLiteral("ws.write(%1, %2, %3)\n").arg(r).arg(c).arg(quoted(sheet.rows[r][c]));
            }
        }
    }
    script += QStringLiteral("wb.save(sys.argv[1])\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        throw std::runtime_error("python3-xlwt failed: " + python.readAllStandardError().toStdString());
}

// A catalog of three sheets; the first holds `rows` rows.
inline QString writeCatalog(const QString& path, int rows = 3)
{
    SheetSpec first{QStringLiteral("Каталог"), {}};
    for (int r = 1; r <= rows; ++r)
        first.rows << QStringList{QStringLiteral("Artist %1").arg(r), QStringLiteral("Album %1").arg(r)};
    writeXls(path, {first, {QStringLiteral("Second"), {{QStringLiteral("x")}}}, {QStringLiteral("Third"), {}}});
    return path;
}

// Every test starts unlinked, with an empty registry, its own program folder and scripted dialogs, and
// leaves nothing of the host behind.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_programFolder = m_dir.filePath(QStringLiteral("program"));
        m_userFolder = m_dir.filePath(QStringLiteral("user"));
        QDir().mkpath(m_programFolder);
        QDir().mkpath(m_userFolder);
        platform::setProgramDataFolder(m_programFolder);
        platform::ProgramRegistry::instance().clear();
        app::MSExcel::ExcelApp.reset();
    }

    void TearDown() override
    {
        app::MSExcel::ExcelApp.reset();
        platform::ProgramRegistry::instance().clear();
        platform::setProgramDataFolder(QString());
        EXPECT_FALSE(m_dialogs.hadUnexpected());
    }

    // Registers a factory of bare hosts (no window) whose current folder is the program folder.
    void registerCountingHost()
    {
        platform::ProgramRegistry::instance().registerProgId(app::MSExcel::kProgId, [this] {
            ++m_starts;
            auto application = std::make_shared<host::Application>();
            application->setCurrentFolder(m_programFolder.toStdString());
            return application;
        });
    }

    QString userFile(const QString& name) const { return m_userFolder + QLatin1Char('/') + name; }
    QString programFile(const QString& name) const { return m_programFolder + QLatin1Char('/') + name; }

    host::Application& excel() { return *app::MSExcel::ExcelApp; }

    QTemporaryDir m_dir;
    QString m_programFolder;
    QString m_userFolder;
    platform::ScriptedDialogs m_dialogs;
    int m_starts = 0;
};

} // namespace apptest
