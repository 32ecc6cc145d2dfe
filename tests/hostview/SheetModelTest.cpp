/*
 * Tests the table model behind the grid directly, without a window. A model starts empty, takes
 * its shape from setSheet, and then answers each data() call from the host's sheet, so it must
 * also cope with a sheet whose workbook has closed. Model indexes count from zero, while row
 * headers and the arguments of rowsChanged count from 1 like the host. The last test reads a full
 * sheet cell by cell and prints how long it took.
 */
#include "hostview/SheetModel.h"

#include "XlwtWorkbooks.h"

#include "host/Host.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

using hostview::SheetModel;

// Column names are counted in letters without a zero: 26 single letters fill 0 to 25, and 676
// pairs fill 26 to 701, so 702 is the first with three. The function is not limited to the 256
// columns of a sheet, and a negative column gives an empty name.
TEST(SheetModel, ColumnNamesRunFromAToIV)
{
    struct Case {
        int column;
        const char* name;
    };
    const Case cases[] = {{0, "A"},   {1, "B"},    {25, "Z"},   {26, "AA"},   {27, "AB"}, {51, "AZ"},
                          {52, "BA"}, {255, "IV"}, {701, "ZZ"}, {702, "AAA"}, {-1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(SheetModel::columnName(c.column), QString::fromLatin1(c.name)) << c.column;
}

TEST(SheetModel, HeadersAndShapeOfAnEmptyAndAShownSheet)
{
    host::Application app;
    SheetModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    // Without a sheet there is no valid index at all.
    EXPECT_FALSE(model.index(0, 0).isValid());

    app.Workbooks().Add();
    model.setSheet(app.ActiveSheet());
    EXPECT_EQ(model.rowCount(), 65536);
    EXPECT_EQ(model.columnCount(), 256);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0) << "a table has no children";
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    EXPECT_EQ(model.headerData(255, Qt::Horizontal).toString(), QStringLiteral("IV"));
    // Headers end with the sheet: one past the last column or row, or a negative number, gives no
    // value.
    EXPECT_FALSE(model.headerData(256, Qt::Horizontal).isValid());
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.headerData(65535, Qt::Vertical).toString(), QStringLiteral("65536"));
    EXPECT_FALSE(model.headerData(65536, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(-1, Qt::Vertical).isValid());
}

TEST(SheetModel, ClosedWorkbookGivesEmptyCellsNotACrash)
{
    host::Application app;
    const host::Workbook book = app.Workbooks().Add();
    app.ActiveSheet().Cells(1, 1).Value("x");
    SheetModel model;
    model.setSheet(app.ActiveSheet());
    // Makes sure the text was there, so its absence below can only come from closing the workbook.
    ASSERT_EQ(model.index(0, 0).data().toString(), QStringLiteral("x"));
    book.Close();
    // Between the host's notice and the window's reaction the model still points at the dead sheet.
    EXPECT_FALSE(model.index(0, 0).data().isValid());
    EXPECT_FALSE(model.index(0, 0).data(Qt::TextAlignmentRole).isValid());
}

TEST(SheetModel, RowsChangedIsClampedToTheSheet)
{
    host::Application app;
    app.Workbooks().Add();
    SheetModel model;
    model.setSheet(app.ActiveSheet());
    std::vector<std::pair<int, int>> changed;
    // The signal is delivered directly within the call, so no event loop is needed before
    // checking.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&changed](const QModelIndex& from, const QModelIndex& to) {
                         EXPECT_TRUE(from.isValid() && to.isValid());
                         changed.emplace_back(from.row(), to.row());
                     });
    // Host rows 0 to 70000 are cut to 1 to 65536, which are model rows 0 to 65535.
    model.rowsChanged(0, 70000);
    // A range whose end lies before its start emits nothing, which is why only two signals are
    // expected.
    model.rowsChanged(5, 3);
    model.rowsChanged(65536, 65536);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0], std::make_pair(0, 65535));
    EXPECT_EQ(changed[1], std::make_pair(65535, 65535));
}

// A catalog as large as a sheet can be: opening it in the grid must not touch its rows. The figures are
// printed, not asserted; the assertions are about the texts.
TEST(SheetModel, FullSheetIsAnsweredCellByCell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("full.xls"));
    ASSERT_EQ(writeWithXlwt(kFullSheetScript, path), "");
    host::Application app;
    app.Workbooks().Open(path.toStdString());

    SheetModel model;
    QElapsedTimer timer;
    timer.start();
    model.setSheet(app.ActiveSheet());
    const qint64 setNs = timer.nsecsElapsed();
    EXPECT_EQ(model.rowCount(), 65536);

    timer.restart();
    qsizetype chars = 0;
    // Reads only the first column, one data() call per row, so 65,536 cells are timed.
    for (int row = 0; row < model.rowCount(); ++row)
        chars += model.index(row, 0).data().toString().size();
    const qint64 scanNs = timer.nsecsElapsed();
    EXPECT_GT(chars, 0);

    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Исполнитель 1"));
    EXPECT_EQ(model.index(65535, 0).data().toString(), QStringLiteral("Исполнитель 65536"));
    EXPECT_EQ(model.index(65535, 1).data().toString(), QStringLiteral("65536"));
    // A cell that does not exist gives an invalid value rather than an empty string.
    EXPECT_FALSE(model.index(65535, 2).data().isValid());
    // The timer counts nanoseconds: dividing by 1e6 gives milliseconds, and dividing by the cells
    // and by 1e3 gives microseconds per cell.
    std::printf("[ figures  ] setSheet %.3f ms; data() for 65,536 cells %.1f ms (%.2f us per cell)\n",
                static_cast<double>(setNs) / 1e6, static_cast<double>(scanNs) / 1e6,
                static_cast<double>(scanNs) / 65536.0 / 1e3);
}
