// Reads a workbook and renders the displayed text of every cell, as the comparison runs do, and prints
// the speed and the peak memory. scripts/bench.sh sets these figures beside libfreexl's and xlrd's.
//
//   bench_read FILE [REPEAT]
//
// The best of REPEAT runs (default 5) is reported: the others only differ by what the machine was doing.
// Peak RSS is the process's high-water mark, so it includes the program itself (printed apart as base).
#include "xls/CellText.h"
#include "xls/Error.h"
#include "xls/Reader.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

struct Pass {
    double readSeconds = 0;
    double renderSeconds = 0;
    size_t cells = 0;
    size_t textBytes = 0;
};

Pass readAndRender(const std::string& path)
{
    Pass pass;
    const auto start = std::chrono::steady_clock::now();
    const xls::Workbook workbook = xls::readWorkbook(path);
    const auto read = std::chrono::steady_clock::now();
    const xls::CellTextRenderer renderer(workbook, xls::NumberLocale::enUS());
    std::string text;
    for (const auto& sheet : workbook.sheets) {
        for (const auto& row : sheet.rows) {
            for (const auto& cell : row.cells) {
                text.clear();
                renderer.appendText(cell, text);
                pass.textBytes += text.size();
                ++pass.cells;
            }
        }
    }
    const auto done = std::chrono::steady_clock::now();
    pass.readSeconds = std::chrono::duration<double>(read - start).count();
    pass.renderSeconds = std::chrono::duration<double>(done - read).count();
    return pass;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEAT]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const double baseMb = peakRssMb();
    std::error_code ec;
    const auto fileBytes = std::filesystem::file_size(path, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), ec.message().c_str());
        return 1;
    }
    try {
        Pass best;
        double bestTotal = 1e30;
        for (int i = 0; i < repeat; ++i) {
            const Pass pass = readAndRender(path);
            if (pass.readSeconds + pass.renderSeconds < bestTotal) {
                bestTotal = pass.readSeconds + pass.renderSeconds;
                best = pass;
            }
        }
        const double fileMb = static_cast<double>(fileBytes) / 1e6;
        std::printf("ours seconds=%.4f read_seconds=%.4f render_seconds=%.4f mb_per_s=%.1f cells=%zu "
                    "ns_per_cell=%.1f text_bytes=%zu file_mb=%.2f peak_rss_mb=%.1f base_rss_mb=%.1f\n",
                    bestTotal, best.readSeconds, best.renderSeconds, fileMb / bestTotal, best.cells,
                    best.cells ? bestTotal * 1e9 / static_cast<double>(best.cells) : 0.0, best.textBytes, fileMb,
                    peakRssMb(), baseMb);
    } catch (const xls::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
