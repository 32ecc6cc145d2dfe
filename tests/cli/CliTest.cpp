// murrelix-cli's own commands (sheets, cat) and its argument handling, run in-process.
#include "cli/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

const std::string kData = std::string(MURRELIX_SOURCE_DIR) + "/tests/xls/data/";

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The two streams are kept apart so that a test can tell which one a text went to; every failure
// test here expects out to stay empty.
Result run(std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

// Counts line breaks, not lines: a message without a final break counts 0, so a result of 1 also
// rules out a second terminated line.
size_t lines(const std::string& s)
{
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

} // namespace

TEST(CliSheets, ListsEverySheetInOrderWithItsUsedRows)
{
    const auto r = run({"sheets", kData + "writeexcel-chart.xls"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The chart sheet keeps its place in the list with 0 rows.
    EXPECT_EQ(r.out, "Data\t4\nChart\t0\nAfter\t5\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run({"sheets", kData + "xlwt-edges.xls"}).out, "Края\t41\nПусто\t0\n");
}

TEST(CliCat, EscapesControlCharactersAndEndsLinesAtTheLastText)
{
    const auto r = run({"cat", kData + "xlwt-edges.xls"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> l;
    for (std::string line; std::getline(in, line);)
        l.push_back(line);
    ASSERT_EQ(l.size(), 41u); // rows 1..used range, the formatted blank row included, as an empty line
    EXPECT_EQ(l[0], "overwritten");
    // The only real tab here separates two cells; the tab, line feed, carriage return and
    // backslash inside the cells come out as two characters each, so a row stays on one line.
    EXPECT_EQ(l[1], "tab\\there\tline\\nbreak\\r\\\\end");
    // Two empty cells before the text in column 3 give two tabs, which keeps the columns aligned.
    EXPECT_EQ(l[2], "\t\t0.1");
    EXPECT_EQ(l[9], "\t\t0.01");
    EXPECT_EQ(l[40], ""); // only a blank with a fill: no text, so no tabs either
}

TEST(CliCat, ChoosesTheSheet)
{
    // The sheet has five used rows with text in row 5, column 2 only: four empty lines, then one
    // tab before the text.
    EXPECT_EQ(run({"cat", kData + "writeexcel-chart.xls", "--sheet", "After"}).out, "\n\n\n\n\tbelow the chart sheet\n");
    // Sheet names are unique ignoring case, so a name in other case still finds its sheet.
    EXPECT_EQ(run({"cat", "--sheet=after", kData + "writeexcel-chart.xls"}).status, 0);
    EXPECT_EQ(run({"cat", kData + "writeexcel-chart.xls", "--sheet", "Chart"}).out, "");
    // Without a sheet option the first sheet is printed, here its 4 used rows.
    const auto first = run({"cat", kData + "writeexcel-chart.xls"});
    EXPECT_EQ(first.out, "Artist\tYear\nKino\t1988\nAria\t1987\nABBA\t1976\n");

    const auto missing = run({"cat", kData + "writeexcel-chart.xls", "--sheet", "Nope"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(lines(missing.err), 1u);
    EXPECT_NE(missing.err.find("«Nope»"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
}

TEST(CliErrors, FileProblemsAreOneLineAndStatusOne)
{
    // A path that does not exist, a directory, and a file that is no workbook.
    for (const std::string& file : std::vector<std::string>{"/nonexistent/a.xls", kData,
                                                           std::string(MURRELIX_SOURCE_DIR) + "/README.md"}) {
        for (const char* command : {"sheets", "cat"}) {
            const auto r = run({command, file});
            EXPECT_EQ(r.status, 1) << command << " " << file;
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            EXPECT_NE(r.err.find("«" + file + "»"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(CliErrors, WrongArgumentsPrintUsageWithStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "a.xls"},
        {"sheets"},
        {"sheets", "a.xls", "b.xls"},
        {"sheets", "a.xls", "--sheet", "X"}, // sheets takes no sheet
        {"cat", "a.xls", "--sheet"},
        {"cat", "a.xls", "--sheet", "A", "--sheet", "B"},
        {"cat", "--bogus", "a.xls"},
    };
    // Usage after a mistake goes to err with status 2, which keeps it apart from the status 1 of
    // file problems.
    for (const auto& args : cases) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("Использование"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Help that was asked for goes to out with status 0, and a command followed by it needs no
    // file.
    const std::vector<std::vector<std::string>> helps = {{"--help"}, {"cat", "--help"}, {"sheets", "-h"}};
    for (const auto& help : helps) {
        const auto r = run(help);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("murrelix-cli cat"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // "--" ends the options, so a file may start with a dash.
    EXPECT_EQ(run({"sheets", "--", "-missing.xls"}).status, 1);
}
