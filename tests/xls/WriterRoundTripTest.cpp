// Written and read back: with our own reader, the model comes back; with files made by independent programs,
// a copy written by us reads in xlrd exactly as the original does.
#include "WriterTestSupport.h"

#include "Fixtures.h"
#include "xls/Reader.h"
#include "xls/Writer.h"

using namespace writertest;
using xls::Workbook;

namespace {

Workbook roundTrip(const Workbook& wb)
{
    const std::vector<uint8_t> bytes = xls::writeWorkbookToMemory(wb);
    return xls::readWorkbookFromMemory(bytes, "round trip");
}

std::string describe(const Workbook& wb, const xls::Cell& c)
{
    switch (c.type) {
    case xls::CellType::Blank:
        return "blank";
    case xls::CellType::Number:
        return "number " + numberBits(c.number);
    case xls::CellType::String:
        return "string " + std::string(wb.strings.get(c.value));
    case xls::CellType::Boolean:
        return "boolean " + std::to_string(c.value);
    case xls::CellType::Error:
        return "error " + std::to_string(c.value);
    }
    return {};
}

// What the writer keeps: every cell with its XF, rows with a record of their own, columns, sheet settings,
// the formatting tables. The writer adds ROW records, FORMAT records for the standard codes and padding
// fonts, so those are compared one way.
void expectSameContent(const Workbook& a, const Workbook& b)
{
    ASSERT_EQ(b.sheets.size(), a.sheets.size());
    EXPECT_EQ(b.activeSheet, a.activeSheet);
    EXPECT_EQ(b.date1904, a.date1904);
    EXPECT_EQ(b.xfs, a.xfs);
    ASSERT_GE(b.fonts.size(), a.fonts.size());
    EXPECT_TRUE(std::equal(a.fonts.begin(), a.fonts.end(), b.fonts.begin()));
    for (const xls::XF& xf : a.xfs)
        EXPECT_EQ(b.formatCode(xf.format), a.formatCode(xf.format)) << xf.format;
    EXPECT_EQ(b.palette, a.palette);
    for (size_t s = 0; s < a.sheets.size(); ++s) {
        SCOPED_TRACE("sheet " + a.sheets[s].name);
        const xls::Sheet& x = a.sheets[s];
        const xls::Sheet& y = b.sheets[s];
        EXPECT_EQ(y.name, x.name);
        EXPECT_EQ(y.visibility, x.visibility);
        EXPECT_EQ(y.isProtected, x.isProtected);
        EXPECT_EQ(y.selected, s == a.activeSheet);
        EXPECT_EQ(y.defaultColumnWidth, x.defaultColumnWidth);
        EXPECT_EQ(y.defaultRowHeight, x.defaultRowHeight);
        EXPECT_EQ(y.usedRowCount(), x.usedRowCount());
        for (size_t r = 0; r < x.rows.size(); ++r) {
            const auto& xc = x.rows[r].cells;
            const std::vector<xls::Cell> none;
            const auto& yc = r < y.rows.size() ? y.rows[r].cells : none;
            ASSERT_EQ(yc.size(), xc.size()) << "row " << r;
            for (size_t i = 0; i < xc.size(); ++i) {
                EXPECT_EQ(yc[i].col, xc[i].col);
                EXPECT_EQ(yc[i].xf, xc[i].xf);
                EXPECT_EQ(describe(b, yc[i]), describe(a, xc[i])) << "row " << r << " col " << xc[i].col;
            }
            if (x.rows[r].hasRecord) {
                ASSERT_LT(r, y.rows.size());
                EXPECT_TRUE(y.rows[r].hasRecord);
                EXPECT_EQ(y.rows[r].height, x.rows[r].height & 0x7FFF);
                EXPECT_EQ(y.rows[r].options, x.rows[r].options | 0x0100);
            }
        }
        ASSERT_EQ(y.columns.size(), x.columns.size());
        for (size_t i = 0; i < x.columns.size(); ++i) {
            EXPECT_EQ(y.columns[i].width, x.columns[i].width);
            EXPECT_EQ(y.columns[i].options, x.columns[i].options);
        }
    }
}

} // namespace

TEST(WriterRoundTrip, OwnReaderGetsTheWorkbookBack)
{
    RichWorkbook rich;
    rich.wb.sheets[0].columns.push_back({10, 12, 1234, 20, 1}); // hidden, formatted
    rich.wb.sheets[1].defaultColumnWidth = 12;
    rich.wb.sheets[1].defaultRowHeight = 300;
    rich.wb.palette.emplace();
    for (uint32_t i = 0; i < 56; ++i)
        (*rich.wb.palette)[i] = i * 0x030201;
    rich.wb.date1904 = true;
    const Workbook back = roundTrip(rich.wb);
    expectSameContent(rich.wb, back);
}

TEST(WriterRoundTrip, TextCutAtTheCellLimitReadsBackCut)
{
    Workbook wb = Workbook::makeDefault();
    wb.sheets[0].rows.resize(1);
    wb.sheets[0].rows[0].cells = {xls::Cell::makeString(0, 15, wb.strings.add(std::string(40000, 'q')))};
    const Workbook back = roundTrip(wb);
    EXPECT_EQ(back.strings.get(back.sheets[0].rows[0].cells[0].value), std::string(32767, 'q'));
}

// Files made by LibreOffice, Gnumeric, python3-xlwt and Spreadsheet::WriteExcel: read, written again, and read
// once more by us and by xlrd. A host that copies such a catalog's rows relies on exactly this.
class WriterRewrites : public ::testing::TestWithParam<std::string> {};

TEST_P(WriterRewrites, IndependentFileKeepsEveryCell)
{
    const std::string original = fixturePath(GetParam());
    const Workbook read = xls::readWorkbook(original);
    TempDir dir;
    const std::string copy = dir.file("copy.xls");
    xls::saveWorkbook(read, copy);
    expectSameContent(read, xls::readWorkbook(copy));

    const CommandResult b = xlrdDump({copy});
    ASSERT_EQ(b.exitCode, 0);
    // xlrd cannot read 4096-byte sectors; our copy of such a file is version 3, which it reads.
    if (GetParam() == "repacked-v4-sectors.xls")
        return;
    const CommandResult a = xlrdDump({original});
    ASSERT_EQ(a.exitCode, 0);
    const auto before = linesStartingWith(lines(a.out), "cell ");
    const auto after = linesStartingWith(lines(b.out), "cell ");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WriterRewrites,
                         ::testing::Values("libreoffice-biff8.xls", "libreoffice-numformats.xls",
                                           "libreoffice-sst-continue.xls", "repacked-v4-sectors.xls",
                                           "ssconvert-biff7-cp1251.xls", "ssconvert-biff7.xls", "ssconvert-biff8.xls",
                                           "writeexcel-catalog.xls", "writeexcel-formulas.xls",
                                           "writeexcel-long-strings.xls", "xlwt-cyrillic.xls", "xlwt-numformats.xls",
                                           "xlwt-sheets.xls", "xlwt-sst-continue.xls"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string n = param.param.substr(0, param.param.size() - 4);
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });
