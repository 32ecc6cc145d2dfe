#pragma once
// Shared by the tests of the catalog panels and of the column picker: the program's windows over the embedded
// host (with its window), the watchdog stopped so that each tick is the test's own, and catalogs written by
// python3-xlwt whose sheets have a given number of rows and a given active sheet.
#include "../platform/EventLoop.h"
#include "AppTestSupport.h"
#include "QtPrinters.h"

#include "app/EmbeddedHost.h"
#include "app/FormNumber.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/SheetList.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

namespace apptest {

struct Sheet {
    QString name;
    int rows = 0; // rows 1..rows hold "Artist r", "Album r", "Year r" in columns A to C
};

// A workbook of the given sheets; activeSheet counts from 1, as the host's indexes do.
inline QString writeSheets(const QString& path, const QList<Sheet>& sheets, int activeSheet = 1)
{
    QList<SheetSpec> specs;
    for (const Sheet& sheet : sheets) {
        SheetSpec spec{sheet.name, {}};
        for (int r = 1; r <= sheet.rows; ++r)
            spec.rows << QStringList{QStringLiteral("Artist %1").arg(r), QStringLiteral("Album %1").arg(r),
                                     QStringLiteral("Year %1").arg(r)};
        specs << spec;
    }
    writeXls(path, specs);
    if (activeSheet != 1) {
        // xlwt keeps the active sheet in WINDOW1 and the tab's selection in each WINDOW2; rewriting with both
        // set is simpler than teaching writeXls about them.
        const QString script = QStringLiteral("import sys, xlrd, xlwt\n"
                                              "src = xlrd.open_workbook(sys.argv[1])\n"
                                              "wb = xlwt.Workbook(encoding='utf-8')\n"
                                              "for i, s in enumerate(src.sheets()):\n"
                                              "    ws = wb.add_sheet(s.name)\n"
                                              "    ws.set_selected(i == int(sys.argv[2]) - 1)\n"
                                              "    for r in range(s.nrows):\n"
                                              "        for c in range(s.ncols):\n"
                                              "            if s.cell_value(r, c) != '':\n"
                                              "                ws.write(r, c, s.cell_value(r, c))\n"
                                              "wb.set_active_sheet(int(sys.argv[2]) - 1)\n"
                                              "wb.save(sys.argv[1])\n");
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), script, path, QString::number(activeSheet)});
        if (!python.waitForFinished(60000) || python.exitCode() != 0)
            throw std::runtime_error("python3-xlwt failed: " + python.readAllStandardError().toStdString());
    }
    return path;
}

// The three-sheet catalog most tests use: "Каталог" (rows rows), "Second" (1 row), "Third" (empty).
inline QString writeThreeSheets(const QString& path, int rows = 3)
{
    return writeSheets(
        path, {{QStringLiteral("Каталог"), rows}, {QStringLiteral("Second"), 1}, {QStringLiteral("Third"), 0}});
}

class PanelsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        startProgram();
    }

    void TearDown() override
    {
        app::destroyForms();
        AppTest::TearDown();
    }

    // The windows as the program makes them, linked to the embedded host, with no box shown so far and the
    // watchdog's timer stopped (the tests tick it themselves).
    void startProgram()
    {
        app::registerEmbeddedHost();
        app::createForms(nullptr);
        ASSERT_TRUE(app::MSExcel::ExcelApp);
        ASSERT_TRUE(m_dialogs.shown().empty());
        app::MainForm->Timer1->stop();
        app::MainForm->show();
    }

    void restartProgram()
    {
        app::destroyForms();
        app::MasterPath.clear();
        app::SlavePath.clear();
        app::MasterRowCount = 0;
        app::SlaveRowCount = 0;
        app::PickTarget.clear();
        m_dialogs.reset();
        startProgram();
    }

    static app::TMainForm& form() { return *app::MainForm; }

    // One tick of the watchdog, as the timer would run it.
    static void tick() { ASSERT_TRUE(QMetaObject::invokeMethod(app::MainForm, "Timer1Timer")); }
    static void pickerTick() { ASSERT_TRUE(QMetaObject::invokeMethod(app::FormNumber, "Timer1Timer")); }

    void openMaster(const QString& path)
    {
        m_dialogs.queueOpenFile(path);
        form().btOpenMyCat->click();
    }

    void openSlave(const QString& path)
    {
        m_dialogs.queueOpenFile(path);
        form().btOpenOtherCat->click();
    }

    static QStringList entries(const app::SheetList* list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->itemText(i);
        return names;
    }

    // Names of the workbooks open in the host, in its order.
    QStringList openWorkbooks()
    {
        QStringList names;
        const host::Workbooks workbooks = excel().Workbooks();
        for (int i = 1; i <= workbooks.Count(); ++i)
            names << fromHost(workbooks.Item(i).Name());
        return names;
    }

    QString activeWorkbook() { return fromHost(excel().ActiveWorkbook().Name()); }
    host::Workbook workbook(const QString& name) { return excel().Workbooks().Item(name.toStdString()); }
};

} // namespace apptest
