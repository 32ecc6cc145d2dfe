// Files from the writer, read back by independent programs: python3-xlrd, Gnumeric's ssconvert, LibreOffice.
#include "WriterTestSupport.h"

#include "xls/Writer.h"

using namespace writertest;

namespace {

// Matches whole lines only; a line that merely contains the text does not count.
bool contains(const std::vector<std::string>& all, const std::string& line)
{
    return std::find(all.begin(), all.end(), line) != all.end();
}

// A macro, so that a failure is reported at the line of the test that used it.
#define EXPECT_LINE(all, line) EXPECT_TRUE(contains(all, line)) << "missing: " << (line)

// Long lines are compared without printing them whole.
::testing::AssertionResult sameLine(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    // Stops at the shorter string's end at the latest, so `at` is valid for both substr calls
    // below; when one string is a prefix of the other, its excerpt is empty. The position counts
    // bytes, not characters.
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << "lengths " << got.size() << " and " << expected.size()
                                         << ", first difference at byte " << at << ": \"" << got.substr(at, 40)
                                         << "\" instead of \"" << expected.substr(at, 40) << "\"";
}

} // namespace

// Saves the rich workbook, dumps it through xlrd and compares the dump line by line. Standard
// error goes to its own file, because xlrd can complain about a file and still exit with 0; the
// test requires that file to be empty.
TEST(WriterInterop, XlrdReadsEveryValueAndTheFormatting)
{
    TempDir dir;
    RichWorkbook rich;
    const std::string path = dir.file("rich.xls");
    xls::saveWorkbook(rich.wb, path);
    const std::string errors = dir.file("xlrd.err");
    const CommandResult r = runCommand("/usr/bin/python3 " + shellQuote(xlrdDumpScript()) + " " + shellQuote(path) +
                                       " 2>" + shellQuote(errors));
    ASSERT_EQ(r.exitCode, 0) << readFile(errors);
    EXPECT_EQ(readFile(errors), "") << "xlrd complained";
    const auto got = lines(r.out);

    const std::vector<uint16_t> dates = {RichWorkbook::kItalicDate, RichWorkbook::kShortDate};
    // Compares whole lists, so a missing, extra or reordered cell line fails as well as a wrong
    // value.
    for (size_t s = 0; s < 2; ++s)
        EXPECT_EQ(linesStartingWith(got, "cell " + std::to_string(s) + " "), expectedCellLines(rich.wb, s, dates));

    EXPECT_LINE(got, "datemode 0");
    EXPECT_LINE(got, "sheet 0 \"Каталог\" visibility=0 selected=0 active=0 rows=605 cols=5 defcolwidth=8");
    EXPECT_LINE(got, "sheet 1 \"Second\" visibility=0 selected=1 active=1 rows=3 cols=3 defcolwidth=8");
    // xlrd fills the missing font index 4 itself, so its list is indexed as XFs index fonts.
    EXPECT_LINE(got, "font 6 height=200 weight=700 italic=0 underline=0 colour=32767 name=\"Arial\"");
    EXPECT_LINE(got, "font 7 height=200 weight=400 italic=1 underline=0 colour=32767 name=\"Times New Roman\"");
    // Custom number formats start at 164; lower numbers are reserved for built-in ones, such as 7
    // below.
    EXPECT_LINE(got, "format 164 \"0.000\"");
    EXPECT_LINE(got, "format 165 \"dd.mm.yyyy\"");
    // Escaped twice, once by the dump and once for C++. The format itself reads
    // "$"#,##0.00_);\("$"#,##0.00\).
    EXPECT_LINE(got, "format 7 \"\\\"$\\\"#,##0.00_);\\\\(\\\"$\\\"#,##0.00\\\\)\"");
    // The counts catch surplus records, which the checks of single lines would let through. 21 XFs
    // means indexes 0 to 20.
    EXPECT_EQ(linesStartingWith(got, "format ").size(), 10u);
    EXPECT_EQ(linesStartingWith(got, "xf ").size(), 21u);
    // Parent 4095 (0xFFF) is the mark of a style XF, which has no parent; the cell XFs below name
    // style 0 instead.
    EXPECT_LINE(got, "xf 0 font=0 format=0 style=1 parent=4095 locked=1 halign=0 wrap=0");
    EXPECT_LINE(got, "xf 15 font=0 format=0 style=0 parent=0 locked=1 halign=0 wrap=0");
    EXPECT_LINE(got, "xf 16 font=6 format=0 style=0 parent=0 locked=1 halign=0 wrap=0");
    EXPECT_LINE(got, "xf 17 font=7 format=165 style=0 parent=0 locked=1 halign=0 wrap=0");
    EXPECT_LINE(got, "xf 20 font=0 format=0 style=0 parent=0 locked=0 halign=0 wrap=0");
    // Widths are in 1/256 of a character, so 8000 is 31.25 characters.
    EXPECT_LINE(got, "col 0 0 width=8000 xf=15 hidden=0");
    EXPECT_LINE(got, "col 0 1 width=6000 xf=15 hidden=0");
    EXPECT_LINE(got, "col 0 3 width=3000 xf=15 hidden=0");
    EXPECT_LINE(got, "col 0 4 width=3000 xf=15 hidden=0");
    // Heights are in twentieths of a point: 400 is 20 points, set explicitly, and 255 is 12.75
    // points.
    EXPECT_LINE(got, "row 0 0 height=400 custom=1 hidden=0 xf=-1");
    EXPECT_LINE(got, "row 0 1 height=255 custom=0 hidden=0 xf=-1");
}

// Gnumeric renders each cell through its format; its CSV shows what a user sees.
TEST(WriterInterop, SsconvertShowsTheCellsAsFormatted)
{
    TempDir dir;
    RichWorkbook rich;
    const std::string path = dir.file("rich.xls");
    xls::saveWorkbook(rich.wb, path);
    const std::string errors = dir.file("ssconvert.err");
    // With -S each sheet goes to its own file and %n becomes its number from 0, hence sheet0.csv
    // and sheet1.csv below.
    const CommandResult r =
        runCommand("ssconvert -S -T Gnumeric_stf:stf_assistant -O 'format=preserve' " + shellQuote(path) + " " +
                   shellQuote(dir.file("sheet%n.csv")) + " 2>" + shellQuote(errors));
    ASSERT_EQ(r.exitCode, 0) << readFile(errors);
    EXPECT_EQ(readFile(errors), "") << "Gnumeric reports what it had to mend";
    const auto first = lines(readFile(dir.file("sheet0.csv")));
    // Must be an ASSERT: the lines below index up to 604, which would run past a shorter list.
    ASSERT_EQ(first.size(), 605u);
    EXPECT_EQ(first[0], "Исполнитель,Альбом,Год,Цена,Дата");
    EXPECT_EQ(first[1], "Аквариум,\"Радио Африка\",1983,2.500,15.03.2023");
    // The 39 bytes end just after the price's comma, so this row's date is left unchecked.
    EXPECT_EQ(first[2].substr(0, 39), "\"The Beatles\",\"Abbey Road\",1969,19.999,");
    EXPECT_EQ(first[3], "\"Zoë Keating\",TRUE,FALSE,#DIV/0!,#N/A");
    EXPECT_TRUE(sameLine(first[4], rich.longText + ",,,,\u22120.1")); // Gnumeric's General uses U+2212
    EXPECT_EQ(first[604], "\"Artist 599\",\"Альбом 599\",1989,658.9,");
    const auto second = lines(readFile(dir.file("sheet1.csv")));
    ASSERT_EQ(second.size(), 3u);
    // The trailing comma stands for an empty third column: the sheet is three columns wide because
    // of its last row.
    EXPECT_EQ(second[0], "Аквариум,7,");
    EXPECT_EQ(second[2], ",,редактируемая");
}

// LibreOffice repairs broken files without a word, so what it shows is checked in full: the first sheet's
// text as shown, and the flat XML for the protection and the second sheet. One test, since it starts slowly.
TEST(WriterInterop, LibreOfficeOpensTheFile)
{
    TempDir dir;
    RichWorkbook rich;
    const std::string path = dir.file("rich.xls");
    xls::saveWorkbook(rich.wb, path);
    // A profile of its own inside the temporary directory keeps the run apart from the user's
    // settings and from a LibreOffice already running.
    const std::string profile = "-env:UserInstallation=file://" + dir.file("profile");
    const std::string errors = dir.file("soffice.err");
    // The output takes the input's base name, so the filters below produce rich.csv and rich.fods.
    // Each run overwrites the error file, so a failure message shows the latest conversion only.
    const auto convert = [&](const std::string& filter) {
        return runCommand("soffice " + shellQuote(profile) + " --headless --norestore --convert-to " +
                          shellQuote(filter) + " --outdir " + shellQuote(dir.path().string()) + " " + shellQuote(path) +
                          " >/dev/null 2>" + shellQuote(errors));
    };
    CommandResult r = convert("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true");
    ASSERT_EQ(r.exitCode, 0) << readFile(errors);
    const auto csv = lines(readFile(dir.file("rich.csv")));
    ASSERT_EQ(csv.size(), 605u);
    EXPECT_EQ(csv[0], "Исполнитель,Альбом,Год,Цена,Дата");
    // Unlike in Gnumeric's output, text containing a space is not quoted here.
    EXPECT_EQ(csv[1], "Аквариум,Радио Африка,1983,2.500,15.03.2023");
    // LibreOffice shows booleans under General as 1 and 0, as it does for python3-xlwt's files.
    EXPECT_EQ(csv[3], "Zoë Keating,1,0,#DIV/0!,#N/A");
    EXPECT_TRUE(sameLine(csv[4], rich.longText + ",,,,-0.1"));
    EXPECT_EQ(csv[604], "Artist 599,Альбом 599,1989,658.9,");

    r = convert("fods");
    ASSERT_EQ(r.exitCode, 0) << readFile(errors);
    const std::string fods = readFile(dir.file("rich.fods"));
    const size_t first = fods.find("<table:table table:name=\"Каталог\"");
    const size_t second = fods.find("<table:table table:name=\"Second\"");
    // Both positions must be valid before tag() uses them, since substr throws when started at
    // npos.
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // Cuts out the opening tag alone, up to its closing bracket, so that a protection attribute on
    // one sheet cannot be taken for the other's.
    const auto tag = [&](size_t at) { return fods.substr(at, fods.find('>', at) - at); };
    EXPECT_EQ(tag(first).find("table:protected=\"true\""), std::string::npos);
    EXPECT_NE(tag(second).find("table:protected=\"true\""), std::string::npos);
    // The search starts at the second sheet's tag. This matters for the next check, as the first
    // sheet holds the same artist name and would satisfy a search from the start.
    EXPECT_NE(fods.find("<text:p>редактируемая</text:p>", second), std::string::npos);
    EXPECT_NE(fods.find("<text:p>Аквариум</text:p>", second), std::string::npos);
}
