// Writes a workbook as a report save does and prints the speed beside reading the same file back.
//
//   bench_write [FILE] [REPEAT]
//
// With FILE (a catalog, e.g. from gen_catalog.py) its workbook is read and then written, in memory and to
// disk through the atomic save; without it a catalog-sized report of 65,536 rows x 8 columns is built in
// memory. The best of REPEAT runs (default 5) is reported.
#include "xls/Error.h"
#include "xls/Reader.h"
#include "xls/Writer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Artist and album text repeats as in a real catalog; years, counts and prices are numbers, some of them
// not exact in RK form.
xls::Workbook generatedReport()
{
    xls::Workbook wb = xls::Workbook::makeDefault("Out");
    auto& rows = wb.sheets[0].rows;
    rows.resize(xls::kMaxRows);
    for (uint32_t r = 0; r < xls::kMaxRows; ++r) {
        auto& cells = rows[r].cells;
        cells.reserve(8);
        const std::string n = std::to_string(r);
        cells.push_back(xls::Cell::makeString(0, 15, wb.strings.add("Исполнитель " + std::to_string(r % 9000))));
        cells.push_back(xls::Cell::makeString(1, 15, wb.strings.add("Album title number " + n)));
        cells.push_back(xls::Cell::makeNumber(2, 15, 1950 + r % 70));
        cells.push_back(xls::Cell::makeString(3, 15, wb.strings.add(r % 3 ? "CD" : "LP")));
        cells.push_back(xls::Cell::makeNumber(4, 15, r % 20 + 1));
        cells.push_back(xls::Cell::makeNumber(5, 15, 9.99 + r % 100));
        cells.push_back(xls::Cell::makeNumber(6, 15, r / 7.0));
        cells.push_back(xls::Cell::makeString(7, 15, wb.strings.add("Label " + std::to_string(r % 500))));
    }
    return wb;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string source = argc > 1 ? argv[1] : "";
    const int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        double readBest = 0;
        xls::Workbook wb;
        if (source.empty()) {
            wb = generatedReport();
        } else {
            readBest = 1e30;
            for (int i = 0; i < repeat; ++i) {
                const auto a = Clock::now();
                wb = xls::readWorkbook(source);
                readBest = std::min(readBest, seconds(a, Clock::now()));
            }
        }
        size_t cells = 0;
        for (const auto& s : wb.sheets)
            for (const auto& r : s.rows)
                cells += r.cells.size();

        const auto dir = std::filesystem::temp_directory_path() / ("murrelix-bench-write-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string target = (dir / "report.xls").string();
        double memoryBest = 1e30;
        double saveBest = 1e30;
        size_t bytes = 0;
        for (int i = 0; i < repeat; ++i) {
            const auto a = Clock::now();
            bytes = xls::writeWorkbookToMemory(wb).size();
            const auto b = Clock::now();
            xls::saveWorkbook(wb, target);
            const auto c = Clock::now();
            memoryBest = std::min(memoryBest, seconds(a, b));
            saveBest = std::min(saveBest, seconds(b, c));
        }
        double readBackBest = 1e30;
        for (int i = 0; i < repeat; ++i) {
            const auto a = Clock::now();
            const xls::Workbook back = xls::readWorkbook(target);
            readBackBest = std::min(readBackBest, seconds(a, Clock::now()));
        }
        std::filesystem::remove_all(dir);

        const double mb = static_cast<double>(bytes) / 1e6;
        std::printf("write cells=%zu file_mb=%.2f memory_seconds=%.4f memory_mb_per_s=%.1f ns_per_cell=%.1f "
                    "save_seconds=%.4f read_back_seconds=%.4f",
                    cells, mb, memoryBest, mb / memoryBest, cells ? memoryBest * 1e9 / static_cast<double>(cells) : 0.0,
                    saveBest, readBackBest);
        if (!source.empty())
            std::printf(" source_read_seconds=%.4f save_vs_read=%.2f", readBest, saveBest / readBest);
        std::printf(" peak_rss_mb=%.1f\n", peakRssMb());
    } catch (const xls::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
