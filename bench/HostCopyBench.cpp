// How long the host takes for what a comparison asks of it on a full sheet: opening the catalog, reading two
// columns of cell texts for every row, and copying every row by Copy/Select/Paste into a result workbook that
// is then saved. The copy and save should take less time than reading the catalog, and the peak memory stay
// within twice the size of the files.
//
//   bench_host_copy [catalog.xls]
// Without an argument a catalog of 65,536 rows of 8 columns is written once by python3-xlwt and kept in the
// system's temporary folder.
#include "host/Host.h"
#include "xls/Writer.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 65536;

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double currentRssMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double mib(uintmax_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::string makeCatalog()
{
    const fs::path path = fs::temp_directory_path() / "murrelix-bench-catalog-65536x8.xls";
    if (fs::exists(path))
        return path.string();
    const fs::path script = fs::temp_directory_path() / "murrelix-bench-catalog.py";
    std::ofstream(script) << R"(# -*- coding: utf-8 -*-
import sys, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet(u'Каталог')
bold = xlwt.easyxf('font: bold on')
money = xlwt.easyxf(num_format_str='#,##0.00')
date = xlwt.easyxf(num_format_str='DD.MM.YYYY')
for r in range(65536):
    ws.write(r, 0, u'Исполнитель %d' % (r % 5000), bold if r % 7 == 0 else xlwt.Style.default_style)
    ws.write(r, 1, 'Album title number %d' % r)
    ws.write(r, 2, 1960 + r % 60)
    ws.write(r, 3, u'Жанр %d' % (r % 40))
    ws.write(r, 4, 'CD')
    ws.write(r, 5, (r % 1000) * 1.25, money)
    ws.write(r, 6, 30000 + r % 9000, date)
    ws.write(r, 7, 'Note %d' % (r * 7919 % 100000))
wb.save(sys.argv[1])
)";
    const std::string tmp = path.string() + ".part";
    const std::string command = "/usr/bin/python3 " + script.string() + " " + tmp;
    std::printf("writing the catalog with python3-xlwt (once) ...\n");
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "python3-xlwt failed\n");
        std::exit(1);
    }
    fs::rename(tmp, path);
    return path.string();
}

template <class F> double seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string catalog = argc > 1 ? argv[1] : makeCatalog();
    const fs::path outDir = fs::temp_directory_path() / ("murrelix-bench-" + std::to_string(getpid()));
    fs::create_directories(outDir);
    const double baseline = currentRssMiB();

    try {
        host::Application app;
        app.setCurrentFolder(outDir.string());

        int rows = 0;
        const double open = seconds([&] {
            app.Workbooks().Open(catalog);
            rows = app.ActiveSheet().UsedRange().Rows().Count();
        });
        auto sheet = app.ActiveSheet();
        const double afterOpen = currentRssMiB();

        size_t textBytes = 0;
        const double read = seconds([&] {
            for (int r = 1; r <= rows; ++r)
                textBytes += sheet.Cells(r, 1).Text().size() + sheet.Cells(r, 2).Text().size();
        });

        auto result = app.Workbooks().Add();
        result.Sheets().Item(1).Name("Out");
        const int copied = std::min(rows, kRows);
        const double copy = seconds([&] {
            for (int r = 1; r <= copied; ++r) {
                sheet.Rows(r).Copy();
                result.Activate();
                app.ActiveSheet().Rows().Item(r).Select();
                app.ActiveSheet().Paste();
            }
            app.CutCopyMode(false);
        });
        const double afterCopy = currentRssMiB();
        const std::string report = (outDir / "report.xls").string();
        const double save = seconds([&] { result.SaveAs(report); });
        // Read before the in-memory serialisation below, which holds a whole copy of the file that the save
        // itself streams and never holds.
        const double peak = peakRssMiB();
        // The writer's share of the save, without the file system's.
        size_t serialised = 0;
        const double serialise = seconds([&] { serialised = xls::writeWorkbookToMemory(result.model()).size(); });

        const auto catalogSize = fs::file_size(catalog);
        const auto reportSize = fs::file_size(report);
        std::printf("catalog            %s (%.1f MiB, %d rows)\n", catalog.c_str(), mib(catalogSize), rows);
        std::printf("open catalog       %8.3f s\n", open);
        std::printf("read 2 x %d texts %8.3f s  (%.1f MiB of text)\n", rows, read, mib(textBytes));
        std::printf("copy %d rows     %8.3f s\n", copied, copy);
        std::printf("save report        %8.3f s  (%.1f MiB; serialising alone %.3f s, %.1f MiB)\n", save,
                    mib(reportSize), serialise, mib(serialised));
        std::printf("copy alone         %8.3f s  vs open + read %.3f s: %s\n", copy, open + read,
                    copy < open + read ? "faster" : "SLOWER");
        std::printf("copy + save        %8.3f s  vs open + read %.3f s: %s\n", copy + save, open + read,
                    copy + save < open + read ? "faster" : "SLOWER");
        std::printf("RSS above start    %8.1f MiB after open, %.1f MiB after copy\n", afterOpen - baseline,
                    afterCopy - baseline);
        std::printf("peak RSS           %8.1f MiB (%.1f MiB above start); files %.1f MiB: %.2fx\n", peak,
                    peak - baseline, mib(catalogSize + reportSize), (peak - baseline) / mib(catalogSize + reportSize));
        app.Quit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(outDir);
        return 1;
    }
    fs::remove_all(outDir);
    return 0;
}
