// Displayed text of every cell of a catalog-sized sheet, the work behind reading a catalog through the host.
// Prints figures; no thresholds. With a file argument it reads that workbook first (a catalog from
// gen_catalog.py) and renders every sheet; without one it renders a generated 65,536 x 8 sheet twice, once
// with a date column and once with that column in General, to show what dates cost.
#include "xls/CellText.h"
#include "xls/Reader.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace xls;
using Clock = std::chrono::steady_clock;

namespace {

Workbook makeCatalog(bool dateColumn)
{
    Workbook wb = Workbook::makeDefault("Catalog");
    wb.formats.push_back(Format{164, "dd.mm.yyyy"});
    XF price;
    price.format = 2; // 0.00
    XF date;
    date.format = dateColumn ? 164 : 0;
    wb.xfs.push_back(price);
    wb.xfs.push_back(date);
    const auto priceXf = static_cast<uint16_t>(wb.xfs.size() - 2);
    const auto dateXf = static_cast<uint16_t>(wb.xfs.size() - 1);
    const char* artists[] = {"Кино", "Aquarium", "The Beatles", "Земфира", "Pink Floyd", "Мумий Тролль"};
    const char* albums[] = {"Группа крови", "Radio Africa", "Abbey Road", "Прости меня моя любовь",
                            "The Dark Side of the Moon", "Морская"};
    Sheet& sheet = wb.sheets[0];
    sheet.rows.resize(kMaxRows);
    uint32_t seed = 12345;
    for (uint32_t r = 0; r < kMaxRows; ++r) {
        seed = seed * 1103515245 + 12345;
        auto& cells = sheet.rows[r].cells;
        cells.push_back(Cell::makeString(0, 15, wb.strings.add(artists[seed % 6])));
        cells.push_back(Cell::makeString(1, 15, wb.strings.add(albums[(seed >> 8) % 6])));
        cells.push_back(Cell::makeNumber(2, 15, 1960 + (seed >> 4) % 60));
        cells.push_back(Cell::makeString(3, 15, wb.strings.add("CD")));
        cells.push_back(Cell::makeString(4, 15, wb.strings.add("Мелодия")));
        cells.push_back(Cell::makeString(5, 15, wb.strings.add("RU")));
        cells.push_back(Cell::makeNumber(6, priceXf, double((seed >> 3) % 100000) / 100.0));
        cells.push_back(Cell::makeNumber(7, dateXf, 30000 + double((seed >> 5) % 15000) + 0.25));
    }
    return wb;
}

// Renders every cell the way the host serves Cells(r, c).Text; returns bytes of text.
size_t renderAll(const Workbook& wb, const NumberLocale& locale, double& seconds)
{
    CellTextRenderer renderer(wb, locale);
    std::string text;
    size_t bytes = 0;
    const auto start = Clock::now();
    for (const Sheet& sheet : wb.sheets) {
        for (const Row& row : sheet.rows) {
            for (const Cell& cell : row.cells) {
                text.clear();
                renderer.appendText(cell, text);
                bytes += text.size();
            }
        }
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return bytes;
}

size_t cellCount(const Workbook& wb)
{
    size_t n = 0;
    for (const Sheet& s : wb.sheets)
        for (const Row& r : s.rows)
            n += r.cells.size();
    return n;
}

void report(const char* what, const Workbook& wb, const NumberLocale& locale)
{
    double best = 1e9;
    size_t bytes = 0;
    for (int i = 0; i < 5; ++i) {
        double s = 0;
        bytes = renderAll(wb, locale, s);
        best = std::min(best, s);
    }
    const size_t cells = cellCount(wb);
    std::printf("%-28s %9zu cells  %8.4f s  %7.1f ns/cell  %7.1f MB/s of text\n", what, cells, best,
                best * 1e9 / double(cells), double(bytes) / best / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    const NumberLocale ru = NumberLocale::ruRU();
    if (argc > 1) {
        const auto start = Clock::now();
        const Workbook wb = readWorkbook(argv[1]);
        const double read = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("read %s: %.4f s\n", argv[1], read);
        report("render (ru-RU)", wb, ru);
        return 0;
    }
    const Workbook withDates = makeCatalog(true);
    const Workbook withoutDates = makeCatalog(false);
    report("date column, ru-RU", withDates, ru);
    report("General column, ru-RU", withoutDates, ru);
    report("date column, en-US", withDates, NumberLocale::enUS());
    return 0;
}
