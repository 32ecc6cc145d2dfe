// Where the time of a comparison goes: opening the catalogs in the host, the run itself (reading cells,
// making keys, searching, copying reported rows) and saving the report. Prints figures; checks nothing.
//   bench_compare MASTER SLAVE [REPEATS]
//   bench_compare --master-duplicates CATALOG... [REPEATS via MURRELIX_REPEATS]
#include "engine/ComparisonRun.h"

#include "host/Host.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Hooks that let a run go through without windows: each override is empty except pump, which
// counts its calls, and stopRequested, which answers false so that no run is cut short.
class QuietHooks : public engine::RunHooks {
public:
    void showProgress() override {}
    void hideProgress() override {}
    void setMainWindowEnabled(bool) override {}
    void setStatusText(const std::string&) override {}
    void setGauge(std::int32_t) override {}
    void pump() override { ++pumps; }
    bool stopRequested() override { return false; }
    void clearStopRequest() override {}
    void showOutcome(const std::string&) override {}
    void showStopped(const std::string&) override {}
    void bringResultToFront(const std::string&) override {}
    long pumps = 0;
};

struct Timing {
    double open = 0;
    double run = 0;
    double save = 0;
    std::int32_t found = 0;
    std::int32_t rows = 0;
    long pumps = 0;
};

engine::CatalogInputs side(const host::Workbook& book)
{
    const host::Worksheet sheet = book.Sheets().Item(1);
    return {book.Name(), sheet.Name(), "1", "2", sheet.UsedRange().Rows().Count(), book.FullName()};
}

// Every call builds its own host and opens the catalogs afresh, so nothing opened in one repeat is
// still open in the next. The host's construction falls before the first clock reading and is not
// timed.
Timing once(engine::Action action, const std::string& masterFile, const std::string& slaveFile)
{
    Timing t;
    host::Application app;
    const auto start = Clock::now();
    engine::RunInputs in;
    in.action = action;
    in.master = side(app.Workbooks().Open(masterFile));
    // A search for duplicates within the master opens one catalog only; in.slave then stays as
    // RunInputs constructs it and slaveFile is not used.
    if (action != engine::Action::FindMasterDuplicates)
        in.slave = side(app.Workbooks().Open(slaveFile));
    // This figure includes side(), and so the counting of used rows, besides the opening itself.
    t.open = seconds(start);
    // The result workbook is added and its sheet named between the two clocks, so this work counts
    // neither as opening nor as running.
    const host::Workbook report = app.Workbooks().Add();
    report.Sheets().Item(1).Name("Out");
    in.resultWorkbook = report.Name();
    QuietHooks hooks;
    const auto run = Clock::now();
    engine::runComparison(app, in, hooks, t.found);
    t.run = seconds(run);
    const std::string out = (std::filesystem::temp_directory_path() / "murrelix-bench-report.xls").string();
    const auto save = Clock::now();
    report.SaveCopyAs(out);
    t.save = seconds(save);
    std::filesystem::remove(out);
    t.rows = in.master.rowCount + in.slave.rowCount;
    t.pumps = hooks.pumps;
    return t;
}

// The repeat with the smallest sum of the three times is kept whole, so the printed figures belong
// to one run. With 1.0 + 2.0 + 0.5 s and then 0.8 + 2.4 + 0.5 s the first stays, although the
// second opened faster.
Timing best(engine::Action action, const std::string& master, const std::string& slave, int repeats)
{
    Timing b;
    for (int i = 0; i < repeats; ++i) {
        const Timing t = once(action, master, slave);
        // The first run is taken unconditionally: b starts with zero times, which no measured
        // total could beat.
        if (i == 0 || t.open + t.run + t.save < b.open + b.run + b.save)
            b = t;
    }
    return b;
}

void print(const char* what, const Timing& t)
{
    // The divisor is at least 1, so a row count of zero does not divide by zero. A run of 0.5 s
    // over 100000 rows prints as 5.00 us/row.
    std::printf("%-34s rows %6d  open %6.3f s  run %6.3f s (%5.2f us/row)  save %6.3f s  reported %6d  pumps %ld\n",
                what, t.rows, t.open, t.run, t.run * 1e6 / std::max(t.rows, 1), t.save, t.found, t.pumps);
}

} // namespace

int main(int argc, char** argv)
{
    const char* env = std::getenv("MURRELIX_REPEATS");
    // Text that atoi can't read gives 0, which is raised to one run; an unset variable means
    // three.
    const int repeats = env ? std::max(1, std::atoi(env)) : 3;
    // Tested before the plain form, because the option with a single catalog also makes argc 3.
    if (argc >= 3 && std::string(argv[1]) == "--master-duplicates") {
        for (int i = 2; i < argc; ++i)
            print(("master-duplicates " + std::filesystem::path(argv[i]).filename().string()).c_str(),
                  best(engine::Action::FindMasterDuplicates, argv[i], {}, repeats));
    } else if (argc == 3) {
        print("wishlist", best(engine::Action::MakeWishList, argv[1], argv[2], repeats));
        print("slave-duplicates", best(engine::Action::FindSlaveDuplicates, argv[1], argv[2], repeats));
    } else {
        std::fprintf(stderr, "usage: bench_compare MASTER SLAVE | bench_compare --master-duplicates CATALOG...\n");
        return 2;
    }
    // The peak covers the whole process, every repeat and action together, so it can't be assigned
    // to one printed line. Linux gives it in kilobytes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
