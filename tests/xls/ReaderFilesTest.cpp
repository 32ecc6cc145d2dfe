// The reader on real files from independent writers (LibreOffice, Gnumeric, xlwt, Spreadsheet::WriteExcel),
// cell by cell against python3-xlrd reading the same file.
#include "Fixtures.h"

#include "xls/Error.h"
#include "xls/Reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using xls::CellType;

namespace {

// Tests the workbook reader on real .xls files. The main test collects the files, has a Python
// script read each one through xlrd, parses the script's tab-separated answer and matches it with
// the reader's own cells. The other tests check known facts about chosen workbooks, or expect
// damaged files and bad paths to raise an xls::Error of a given kind. Python with xlrd and the
// damaged fixtures are optional: a test that lacks them is skipped.
const std::string kOwnData = std::string(MURRELIX_SOURCE_DIR) + "/tests/xls/data";

// Applied to the reader's strings before comparing, because parseXlrd keeps names and values in
// escaped form. The backslash is escaped as well, so a real tab and a typed backslash followed by
// t stay different.
std::string escape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool haveXlrd()
{
    return std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") == 0;
}

std::string runXlrd(const std::string& path)
{
    // Both paths are in single quotes, so spaces in them survive the shell.
    const std::string command =
        "/usr/bin/python3 '" + std::string(MURRELIX_SOURCE_DIR) + "/tests/xls/xlrd_cells.py' '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buf[65536];
    // xlrd's complaints about a file go to its stderr; an empty answer is what counts here.
    size_t n;
    // Appends exactly the n bytes received, so neither a short read nor a zero byte in the output
    // spoils the result.
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

// One sheet as the script reports it. The cell key is the zero-based row and column.
struct XlrdSheet {
    std::string name;
    uint32_t rows = 0;
    std::map<std::pair<uint32_t, uint16_t>, std::pair<std::string, std::string>> cells; // kind, value
};

// A line S, name, row count opens a sheet; a line C, row, column, kind, value adds a cell to the
// sheet opened last. So "C 0 1 s Kino", with tabs between the fields, stores {"s", "Kino"} under
// {0, 1}.
std::vector<XlrdSheet> parseXlrd(const std::string& text)
{
    std::vector<XlrdSheet> sheets;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        // The rest after the last tab is pushed even when empty, so a cell holding an empty string
        // still has its five fields.
        f.push_back(line.substr(start));
        // Lines of any other shape are passed over. A cell line before the first sheet line is
        // dropped too, since back() on an empty vector is undefined.
        if (f[0] == "S" && f.size() == 3)
            sheets.push_back({f[1], static_cast<uint32_t>(std::stoul(f[2])), {}});
        else if (f[0] == "C" && f.size() == 5 && !sheets.empty())
            sheets.back().cells[{std::stoul(f[1]), static_cast<uint16_t>(std::stoul(f[2]))}] = {f[3], f[4]};
    }
    return sheets;
}

std::vector<std::string> readableFixtures()
{
    std::vector<std::string> files;
    for (const auto& dir : {std::string(MURRELIX_FIXTURES), kOwnData}) {
        // directory_iterator throws on a missing folder, so the folder is tested first.
        if (!fs::is_directory(dir))
            continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            const auto p = e.path();
            // The fixtures folder marks the readable workbooks with their expected sheet list.
            if (p.extension() == ".xls" && (dir == kOwnData || fs::exists(fs::path(p).replace_extension(".sheets"))))
                files.push_back(p.string());
        }
    }
    // Directory order is unspecified; sorting gives the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Worksheets are paired by position. Each of the reader's cells is looked up on xlrd's side, and
// the final count then shows whether xlrd has cells that the reader lost.
TEST(ReaderFiles, AgreesWithXlrdCellByCell)
{
    if (!haveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const auto files = readableFixtures();
    // With no files the loop would pass without checking anything.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        const auto expected = parseXlrd(runXlrd(file));
        if (expected.empty()) {
            // xlrd refuses some files that the spreadsheet programs open (its compound-file checks are
            // stricter); the interop tests cover those through the other readers.
            std::cout << "xlrd cannot read " << file << "; not compared\n";
            continue;
        }
        const xls::Workbook wb = xls::readWorkbook(file);
        // xlrd keeps formatted blanks only for BIFF8 (formatting_info is not implemented for BIFF5/7).
        const bool withBlanks = wb.biff == xls::Biff::Biff8;
        std::vector<const xls::Sheet*> worksheets;
        for (const auto& s : wb.sheets) {
            if (s.kind == xls::SheetKind::Worksheet)
                worksheets.push_back(&s);
            else
                EXPECT_EQ(s.usedRowCount(), 0u) << s.name;
        }
        // Must be fatal: the loop below indexes both lists with the same i.
        ASSERT_EQ(worksheets.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& ours = *worksheets[i];
            const auto& theirs = expected[i];
            SCOPED_TRACE(theirs.name);
            EXPECT_EQ(escape(ours.name), theirs.name);
            size_t compared = 0;
            uint32_t lastRow = 0;
            for (uint32_t r = 0; r < ours.rows.size(); ++r) {
                for (const auto& c : ours.rows[r].cells) {
                    if (c.type == CellType::Blank && !withBlanks)
                        continue;
                    // Set only after the blanks to be ignored are skipped, so for BIFF5/7 it is
                    // the one-based row of the last cell with content.
                    lastRow = r + 1;
                    ++compared;
                    const auto it = theirs.cells.find({r, c.col});
                    if (it == theirs.cells.end()) {
                        ADD_FAILURE() << "R" << r + 1 << "C" << c.col + 1 << ": xlrd has no cell";
                        continue;
                    }
                    const auto& [kind, value] = it->second;
                    switch (c.type) {
                    case CellType::String:
                        EXPECT_EQ(kind, "s") << "R" << r + 1 << "C" << c.col + 1;
                        EXPECT_EQ(escape(wb.strings.get(c.value)), value) << "R" << r + 1 << "C" << c.col + 1;
                        break;
                    case CellType::Number:
                        EXPECT_EQ(kind, "n") << "R" << r + 1 << "C" << c.col + 1;
                        // Compared without tolerance, so the script's text has to carry enough
                        // digits to give back the same double.
                        EXPECT_EQ(c.number, std::strtod(value.c_str(), nullptr)) << "R" << r + 1 << "C" << c.col + 1;
                        break;
                    case CellType::Boolean:
                        // Kind and value are joined and checked together: TRUE is "b1", and error
                        // code 0x07 is "e7".
                        EXPECT_EQ(kind + value, "b" + std::to_string(c.value)) << "R" << r + 1 << "C" << c.col + 1;
                        break;
                    case CellType::Error:
                        EXPECT_EQ(kind + value, "e" + std::to_string(c.value)) << "R" << r + 1 << "C" << c.col + 1;
                        break;
                    case CellType::Blank:
                        EXPECT_EQ(kind, "blank") << "R" << r + 1 << "C" << c.col + 1;
                        break;
                    }
                }
            }
            EXPECT_EQ(compared, theirs.cells.size());
            // usedRowCount counts formatted blanks, which are absent from xlrd's answer for
            // BIFF5/7. With data down to row 5 and a formatted blank in row 9 it gives 9, while
            // lastRow gives 5.
            EXPECT_EQ(withBlanks ? ours.usedRowCount() : lastRow, theirs.rows);
        }
    }
}

TEST(ReaderFiles, ChartSubstreamsAreSkippedAndListed)
{
    const auto wb = xls::readWorkbook(kOwnData + "/writeexcel-chart.xls");
    ASSERT_EQ(wb.sheets.size(), 3u);
    EXPECT_EQ(wb.sheets[0].name, "Data");
    EXPECT_EQ(wb.sheets[0].usedRowCount(), 4u); // the embedded chart's records are not cells
    EXPECT_EQ(wb.sheets[1].name, "Chart");
    EXPECT_EQ(wb.sheets[1].kind, xls::SheetKind::Chart);
    EXPECT_EQ(wb.sheets[1].usedRowCount(), 0u);
    // The tab after the chart still has its own rows, so skipping the chart did not lose the place
    // in the stream.
    EXPECT_EQ(wb.sheets[2].usedRowCount(), 5u);
}

TEST(ReaderFiles, EdgesOfTheUsedRangeAndSheetState)
{
    const auto wb = xls::readWorkbook(kOwnData + "/xlwt-edges.xls");
    const auto& s = wb.sheets.at(0);
    EXPECT_EQ(s.usedRowCount(), 41u); // a formatted blank far below the data counts
    EXPECT_EQ(s.rows.size(), 41u);
    EXPECT_TRUE(s.isProtected);
    EXPECT_TRUE(s.selected);
    EXPECT_FALSE(wb.sheets.at(1).selected);
    EXPECT_EQ(wb.sheets.at(1).usedRowCount(), 0u);
    // Stops the test before the next line dereferences a missing cell.
    ASSERT_TRUE(s.cell(0, 0));
    EXPECT_EQ(wb.strings.get(s.cell(0, 0)->value), "overwritten");
}

struct BrokenFixture {
    const char* file;
    xls::Error::Kind kind;
};

class ReaderBrokenFiles : public ::testing::TestWithParam<BrokenFixture> {};

// Besides the kind, the message must contain the full path, so a user can tell which file failed.
TEST_P(ReaderBrokenFiles, FailWithTheirKind)
{
    const std::string path = fixturePath(GetParam().file);
    if (!fs::exists(path))
        GTEST_SKIP() << path << " is not there";
    try {
        xls::readWorkbook(path);
        // Reached only when the file was read without an error; FAIL also returns from the test.
        FAIL() << "no error";
    } catch (const xls::Error& e) {
        EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// Each fixture expects a different kind, so a reader that lumped failures together would not pass.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderBrokenFiles,
                         ::testing::Values(BrokenFixture{"cycle.xls", xls::Error::Kind::Corrupt},
                                           BrokenFixture{"encrypted.xls", xls::Error::Kind::Encrypted},
                                           BrokenFixture{"truncated.xls", xls::Error::Kind::Truncated},
                                           BrokenFixture{"not-compound.xls", xls::Error::Kind::NotCompoundFile},
                                           BrokenFixture{"no-workbook-stream.xls", xls::Error::Kind::NoWorkbookStream},
                                           BrokenFixture{"xlsx-renamed.xls", xls::Error::Kind::Ooxml}));

TEST(ReaderFiles, IoErrors)
{
    // Pairs a path with a piece of the expected message: one path does not exist, the other is a
    // folder rather than a file.
    for (const auto& [path, part] : {std::pair<std::string, std::string>{"/nonexistent/catalog.xls", "не найден"},
                                     {kOwnData, "папка"}}) {
        try {
            xls::readWorkbook(path);
            // Not fatal, unlike FAIL, so the second path is still tried after the first one fails.
            ADD_FAILURE() << path;
        } catch (const xls::Error& e) {
            EXPECT_EQ(e.kind(), xls::Error::Kind::Io);
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}
