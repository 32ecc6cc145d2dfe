// How the host's window copes with a sheet as large as the format allows: showing it, drawing its first and
// last screens, scrolling through it, and following a comparison that copies a row at a time.
// Prints figures; run it as bench_hostview_grid [rows] (default 65536).
#include "host/Host.h"
#include "hostview/HostWindow.h"
#include "hostview/SheetModel.h"

#include "xls/Workbook.h"
#include "xls/Writer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// A catalog of `rows` rows of eight columns, built in the model and saved by our writer.
void writeCatalog(const std::string& path, int rows)
{
    xls::Workbook book = xls::Workbook::makeDefault("Каталог");
    xls::Sheet& sheet = book.sheets[0];
    sheet.rows.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        xls::Row& row = sheet.rows[static_cast<size_t>(r)];
        for (uint16_t c = 0; c < 8; ++c) {
            if (c == 7) {
                row.cells.push_back(xls::Cell::makeNumber(c, 15, 1950.0 + r % 70));
            } else {
                const std::string text = "Артист " + std::to_string(r) + " / " + std::to_string(c);
                row.cells.push_back(xls::Cell::makeString(c, 15, book.strings.add(text)));
            }
        }
    }
    xls::saveWorkbook(book, path);
}

// Paints the visible cells at once, as the window system's next expose would.
void drawGrid(QTableView* grid)
{
    grid->viewport()->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : host::kMaxRows;
    if (rows < 1 || rows > host::kMaxRows) {
        std::fprintf(stderr, "rows must be 1..%d\n", host::kMaxRows);
        return 2;
    }
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("catalog.xls")).toStdString();
    writeCatalog(path, rows);

    host::Application app;
    app.setCurrentFolder(dir.path().toStdString());
    hostview::HostWindow window(app);
    app.Visible(true);
    window.resize(1280, 900);
    qapp.processEvents();

    QElapsedTimer timer;
    timer.start();
    app.Workbooks().Open(path);
    const double openMs = ms(timer);
    timer.restart();
    qapp.processEvents();
    drawGrid(window.grid());
    const double firstScreenMs = ms(timer);

    timer.restart();
    window.grid()->scrollToBottom();
    qapp.processEvents();
    drawGrid(window.grid());
    const double lastScreenMs = ms(timer);

    // Paging through the whole sheet, one screen at a time, as holding Page Down would.
    QScrollBar* bar = window.grid()->verticalScrollBar();
    bar->setValue(0);
    timer.restart();
    int screens = 0;
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep()) * 64, ++screens) {
        bar->setValue(value);
        drawGrid(window.grid());
    }
    const double pagingMs = ms(timer);

    // A comparison copying every row into another workbook while the window shows the destination, letting
    // events through after every row as the comparison does.
    const host::Worksheet source = app.ActiveSheet();
    app.Workbooks().Add();
    const host::Worksheet out = app.ActiveSheet();
    timer.restart();
    for (int r = 1; r <= rows; ++r) {
        source.Rows(r).Copy();
        out.Rows().Item(r).Select();
        out.Paste();
        qapp.processEvents();
    }
    app.CutCopyMode(false);
    qapp.processEvents();
    const double copyMs = ms(timer);

    // As the comparison runs it: the host hidden while it copies.
    app.Workbooks().Add();
    const host::Worksheet hiddenOut = app.ActiveSheet();
    app.Visible(false);
    timer.restart();
    for (int r = 1; r <= rows; ++r) {
        source.Rows(r).Copy();
        hiddenOut.Rows().Item(r).Select();
        hiddenOut.Paste();
        qapp.processEvents();
    }
    app.CutCopyMode(false);
    qapp.processEvents();
    const double hiddenCopyMs = ms(timer);
    app.Visible(true);

    // The same without a window, to tell the window's share from the host's own work.
    host::Application bare;
    timer.restart();
    bare.Workbooks().Open(path);
    const double bareOpenMs = ms(timer);
    const host::Worksheet bareSource = bare.ActiveSheet();
    bare.Workbooks().Add();
    const host::Worksheet bareOut = bare.ActiveSheet();
    timer.restart();
    for (int r = 1; r <= rows; ++r) {
        bareSource.Rows(r).Copy();
        bareOut.Rows().Item(r).Select();
        bareOut.Paste();
    }
    const double bareCopyMs = ms(timer);

    std::printf("rows: %d x 8 columns\n", rows);
    std::printf("open the workbook, no window:                %.1f ms\n", bareOpenMs);
    std::printf("open the workbook with the window following: %.1f ms\n", openMs);
    std::printf("first screen drawn:                         %.1f ms\n", firstScreenMs);
    std::printf("last screen drawn (scrolled to the bottom):  %.1f ms\n", lastScreenMs);
    std::printf("%d screens drawn across the sheet:          %.1f ms (%.2f ms each)\n", screens, pagingMs,
                screens ? pagingMs / screens : 0.0);
    std::printf("copy/select/paste every row, window shown:  %.1f ms (%.1f us per row)\n", copyMs,
                copyMs * 1000.0 / rows);
    std::printf("copy/select/paste every row, window hidden: %.1f ms (%.1f us per row)\n", hiddenCopyMs,
                hiddenCopyMs * 1000.0 / rows);
    std::printf("copy/select/paste every row, no window:     %.1f ms (%.1f us per row)\n", bareCopyMs,
                bareCopyMs * 1000.0 / rows);
    return 0;
}
