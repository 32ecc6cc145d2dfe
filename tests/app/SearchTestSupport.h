#pragma once
// Shared by the tests of the search command and of the comparison runs in the windows: the program's four
// windows over the embedded host (with its window), the main window shown, and catalogs opened the way the
// panels leave them (workbook open, path fields, sheet lists, stored paths and row counts).
#include "AppTestSupport.h"

#include "app/EmbeddedHost.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/SheetList.h"
#include "app/StatusForm.h"
#include "platform/Window.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace apptest {

inline const QString kResultWorkbook = QStringLiteral("Temp.xls");

class SearchTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        app::registerEmbeddedHost();
        app::createForms(nullptr);
        ASSERT_TRUE(app::MSExcel::ExcelApp);
        ASSERT_TRUE(m_dialogs.shown().empty());
        app::MainForm->show();
        app::StopRequested = false;
        app::FoundCount = 0;
    }

    void TearDown() override
    {
        app::destroyForms();
        app::MasterPath.clear();
        app::SlavePath.clear();
        app::MasterRowCount = 0;
        app::SlaveRowCount = 0;
        app::FoundCount = 0;
        app::StopRequested = false;
        AppTest::TearDown();
    }

    // Opens the workbook and fills a panel as opening it and choosing its first sheet does. The sheet list's
    // notification is held back, so that only what is set here counts.
    void openAs(bool master, const QString& path)
    {
        app::MSExcel::OpenWorkbook(path);
        const host::Workbook book = excel().ActiveWorkbook();
        const host::Worksheet sheet = book.Sheets().Item(1);
        sheet.Protect();
        app::TMainForm& form = *app::MainForm;
        app::SheetList* list = master ? form.cbMyCatLists : form.cbOtherCatLists;
        {
            const QSignalBlocker blocker(list);
            list->clearEntries();
            for (int i = 1; i <= book.Sheets().Count(); ++i)
                list->addEntry(fromHost(book.Sheets().Item(i).Name()));
            list->setItemIndex(0);
        }
        (master ? form.edMyCatPath : form.edOtherCatPath)->setText(path);
        (master ? app::MasterPath : app::SlavePath) = path;
        (master ? app::MasterRowCount : app::SlaveRowCount) = sheet.UsedRange().Rows().Count();
    }

    host::Worksheet outSheet() { return excel().Workbooks().Item(kResultWorkbook.toStdString()).Sheets().Item("Out"); }

    // Texts of row r of "Out", columns 1 .. columns.
    QStringList outRow(int r, int columns = 3)
    {
        const host::Worksheet out = outSheet();
        QStringList texts;
        for (int c = 1; c <= columns; ++c)
            texts << fromHost(out.Cells(r, c).Text());
        return texts;
    }

    int outRowCount() { return outSheet().UsedRange().Rows().Count(); }

    // The host and the windows as every way out of a run must leave them.
    void expectRestored()
    {
        EXPECT_FALSE(app::StatusForm->isVisible());
        EXPECT_TRUE(app::MainForm->isEnabled());
        EXPECT_TRUE(excel().Visible());
        EXPECT_TRUE(excel().EnableEvents());
        EXPECT_FALSE(excel().CutCopyMode());
        EXPECT_FALSE(app::StopRequested);
    }
};

} // namespace apptest
