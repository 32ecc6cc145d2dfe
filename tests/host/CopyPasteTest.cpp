// Row copy and paste between workbooks: values, formats remapped into the destination's style tables, row
// heights, the clipboard's life, and the result read back by an independent reader.
#include "HostTestSupport.h"

#include "host/Host.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace {

template <class F> std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const host::Error& e) {
        return e.what();
    }
    return "<no error>";
}

class CopyPasteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.setCurrentFolder(dir.path().string());
        m_source = app.Workbooks().Open(writeCatalog(dir)).Sheets().Item(1);
        m_result = app.Workbooks().Add();
        m_result->Sheets().Item(1).Name("Out");
    }

    // The program's copy sequence: copy the source row, activate the result, select the row, paste.
    void copyRow(const host::Worksheet& from, int row, int to)
    {
        from.Rows(row).Copy();
        result().Activate();
        app.ActiveSheet().Rows().Item(to).Select();
        app.ActiveSheet().Paste();
    }

    const xls::XF& xfAt(int row, int col) const
    {
        const auto& model = result().model();
        return model.xfs.at(model.sheets[0].cell(static_cast<uint32_t>(row - 1), static_cast<uint16_t>(col - 1))->xf);
    }

    host::Worksheet source() const { return *m_source; }
    host::Workbook result() const { return *m_result; }

    TempDir dir;
    host::Application app;
    std::optional<host::Worksheet> m_source;
    std::optional<host::Workbook> m_result;
};

} // namespace

TEST_F(CopyPasteTest, RowIsCopiedWithItsFormatsRemapped)
{
    copyRow(source(), 3, 4);
    const auto& model = result().model();
    auto out = result().Sheets().Item(1);
    EXPECT_EQ(out.Cells(4, 1).Text(), "Пинк Флойд");
    EXPECT_EQ(out.Cells(4, 2).Text(), "Animals");
    EXPECT_EQ(out.Cells(4, 3).Text(), "3.142");

    const xls::Font* artistFont = model.font(xfAt(4, 1).font);
    ASSERT_NE(artistFont, nullptr);
    EXPECT_EQ(artistFont->name, "Times New Roman");
    EXPECT_EQ(artistFont->weight, 700);
    EXPECT_EQ(artistFont->height, 240);

    const xls::XF& album = xfAt(4, 2);
    EXPECT_EQ(album.alignment & 0x07, 2);       // centred
    EXPECT_EQ(album.border1 & 0x0F, 1);         // thin left
    EXPECT_EQ((album.border1 >> 12) & 0x0F, 5); // thick bottom
    EXPECT_EQ(album.border2 >> 26, 1u);         // solid fill
    EXPECT_EQ(album.fillColors & 0x7F, 0x0D);   // yellow
    EXPECT_EQ(model.font(album.font)->weight, 400);

    const xls::XF& number = xfAt(4, 3);
    EXPECT_GE(number.format, 164);
    EXPECT_EQ(model.formatCode(number.format).value_or(""), "0.000");

    const xls::Row& row = model.sheets[0].rows[3];
    EXPECT_EQ(row.height & 0x7FFF, 600);
    EXPECT_EQ(app.ActiveWorkbook(), result());
    EXPECT_EQ(app.Selection().Row(), 4);
}

TEST_F(CopyPasteTest, StylesAreAddedOnceAndShared)
{
    copyRow(source(), 3, 4);
    const auto& model = result().model();
    const size_t fonts = model.fonts.size(), formats = model.formats.size(), xfs = model.xfs.size();
    copyRow(source(), 3, 5);
    copyRow(source(), 4, 6);
    // The same look from a second workbook maps onto the same destination XFs.
    auto twin = app.Workbooks().Open(writeCatalog(dir, "twin.xls")).Sheets().Item(1);
    copyRow(twin, 3, 7);
    EXPECT_EQ(model.fonts.size(), fonts);
    EXPECT_EQ(model.formats.size(), formats);
    EXPECT_EQ(model.xfs.size(), xfs);
    for (int col = 1; col <= 3; ++col) {
        const auto& cells = model.sheets[0];
        EXPECT_EQ(cells.cell(3, static_cast<uint16_t>(col - 1))->xf, cells.cell(6, static_cast<uint16_t>(col - 1))->xf);
    }
    // A plain source() cell lands on the destination's own default look.
    EXPECT_EQ(model.sheets[0].cell(5, 0)->xf, 15);
}

TEST_F(CopyPasteTest, PasteReplacesTheDestinationRow)
{
    auto out = result().Sheets().Item(1);
    for (int col = 1; col <= 5; ++col)
        out.Cells(4, col).Value("old " + std::to_string(col));
    copyRow(source(), 5, 4);
    EXPECT_EQ(out.Cells(4, 1).Text(), "Artist 4");
    EXPECT_EQ(out.Cells(4, 2).Text(), "Album 4");
    for (int col = 3; col <= 5; ++col)
        EXPECT_EQ(out.Cells(4, col).Text(), "") << col;
    EXPECT_EQ(result().model().sheets[0].rows[3].cells.size(), 2u);
    // An empty source() row empties the destination row.
    copyRow(source(), 1, 4);
    EXPECT_EQ(out.UsedRange().Rows().Count(), 0);
}

TEST_F(CopyPasteTest, CopyOutlivesItsWorkbook)
{
    source().Rows(3).Copy();
    source().Parent().Close();
    result().Activate();
    app.ActiveSheet().Rows().Item(2).Select();
    app.ActiveSheet().Paste();
    auto out = result().Sheets().Item(1);
    EXPECT_EQ(out.Cells(2, 1).Text(), "Пинк Флойд");
    EXPECT_EQ(out.Cells(2, 3).Text(), "3.142");
    EXPECT_EQ(result().model().font(xfAt(2, 1).font)->name, "Times New Roman");
}

TEST_F(CopyPasteTest, ClipboardLifeAndPasteErrors)
{
    auto out = result().Sheets().Item(1);
    EXPECT_FALSE(app.CutCopyMode());
    EXPECT_EQ(errorOf([&] { out.Paste(); }), "Нечего вставлять: сначала скопируйте ячейки.");
    source().Rows(3).Copy();
    EXPECT_TRUE(app.CutCopyMode());
    result().Activate();
    out.Cells(1, 2).Select();
    EXPECT_EQ(errorOf([&] { out.Paste(); }),
              "Скопированные строки можно вставить только в строки целиком (начиная со столбца A).");
    out.Rows(65536).Select();
    out.Paste(); // the last row fits
    EXPECT_EQ(out.Cells(65536, 1).Text(), "Пинк Флойд");
    source().Parent().Activate();
    app.CutCopyMode(false);
    EXPECT_FALSE(app.CutCopyMode());
    result().Activate();
    EXPECT_EQ(errorOf([&] { out.Paste(); }), "Нечего вставлять: сначала скопируйте ячейки.");
}

TEST_F(CopyPasteTest, CellBlocksPasteAtTheSelection)
{
    // Not used by the program's run, but the host window's users can copy any block.
    source().Cells(3, 2).Copy();
    result().Activate();
    auto out = result().Sheets().Item(1);
    out.Cells(10, 5).Value("neighbour");
    out.Cells(10, 4).Select();
    out.Paste();
    EXPECT_EQ(out.Cells(10, 4).Text(), "Animals");
    EXPECT_EQ(out.Cells(10, 5).Text(), "neighbour");
    EXPECT_EQ(xfAt(10, 4).alignment & 0x07, 2);
    // Within one workbook the XF is kept as it is.
    const uint16_t xf = result().model().sheets[0].cell(9, 3)->xf;
    out.Rows(10).Copy();
    out.Rows(11).Select();
    out.Paste();
    EXPECT_EQ(result().model().sheets[0].cell(10, 3)->xf, xf);
    EXPECT_EQ(out.Cells(11, 5).Text(), "neighbour");
}

// A source() with its own palette: a new result() workbook takes the palette, so the colour stays exact; a
// destination that already relies on its palette gets the nearest colour it has.
TEST_F(CopyPasteTest, CustomPaletteColours)
{
    const std::string path = dir.file("palette.xls");
    runPython(dir, R"(
import xlwt
xlwt.add_palette_colour('rose', 0x21)
wb = xlwt.Workbook()
wb.set_colour_RGB(0x21, 251, 228, 228)
ws = wb.add_sheet('Pink')
ws.write(0, 0, 'rose', xlwt.easyxf('pattern: pattern solid, fore_colour rose'))
wb.save(')" + path + "')\n");
    auto pink = app.Workbooks().Open(path).Sheets().Item(1);
    copyRow(pink, 1, 1);
    const auto& model = result().model();
    const uint32_t fill = xfAt(1, 1).fillColors & 0x7F;
    ASSERT_TRUE(model.palette.has_value());
    EXPECT_EQ((*model.palette)[fill - 8], 251u | (228u << 8) | (228u << 16));

    // The catalog uses yellow from its (default) palette: the rose becomes the nearest, light yellow.
    auto catalogBook = source().Parent();
    catalogBook.Sheets().Item(2).Activate();
    pink.Rows(1).Copy();
    catalogBook.Activate();
    app.ActiveSheet().Rows().Item(3).Select();
    app.ActiveSheet().Paste();
    const auto& catalog = catalogBook.model();
    EXPECT_FALSE(catalog.palette.has_value());
    const auto& xf = catalog.xfs[catalog.sheets[1].cell(2, 0)->xf];
    EXPECT_EQ(xf.fillColors & 0x7F, 0x1A); // #FFFFCC
}

TEST_F(CopyPasteTest, PastedRowsReadBackWithAnIndependentReader)
{
    copyRow(source(), 3, 4);
    copyRow(source(), 6, 5);
    result().Sheets().Item(1).Cells(1, 1).Value("Diff. Report - ");
    result().SaveAs(dir.file("report.xls"));
    const std::string out = runPython(dir, R"(
import xlrd
book = xlrd.open_workbook(')" + dir.file("report.xls") +
                                               R"(', formatting_info=True)
sheet = book.sheet_by_name('Out')
def xf(r, c):
    return book.xf_list[sheet.cell_xf_index(r, c)]
print(sheet.nrows, sheet.cell_value(0, 0))
print(sheet.cell_value(3, 0), sheet.cell_value(3, 1), sheet.cell_value(3, 2), sheet.cell_value(4, 1))
font = book.font_list[xf(3, 0).font_index]
print(font.name, font.bold, font.height)
print(book.format_map[xf(3, 2).format_key].format_str)
print(xf(3, 1).alignment.hor_align, xf(3, 1).border.left_line_style, xf(3, 1).border.bottom_line_style)
print(sheet.rowinfo_map[3].height)
)");
    EXPECT_EQ(out, "5 Diff. Report - \n"
                   "Пинк Флойд Animals 3.14159 Album 5\n"
                   "Times New Roman 1 240\n"
                   "0.000\n"
                   "2 1 5\n"
                   "600\n");
}

// A workbook that counts days from 1904 (made on a Mac) pasted into one counting from 1900: the date shows
// the same day, and plain numbers keep their value.
TEST_F(CopyPasteTest, DatesKeepTheirDayAcrossDateSystems)
{
    const std::string path = dir.file("mac.xls");
    runPython(dir, R"(
import datetime, xlwt
wb = xlwt.Workbook()
wb.dates_1904 = True
ws = wb.add_sheet('Mac')
ws.write(0, 0, datetime.date(2024, 12, 21), xlwt.easyxf(num_format_str='DD.MM.YYYY'))
ws.write(0, 1, 5.0, xlwt.easyxf(num_format_str='0.00'))
wb.save(')" + path + "')\n");
    auto mac = app.Workbooks().Open(path).Sheets().Item(1);
    ASSERT_TRUE(mac.Parent().model().date1904);
    EXPECT_EQ(mac.Cells(1, 1).Text(), "21.12.2024");
    copyRow(mac, 1, 1);
    auto out = result().Sheets().Item(1);
    EXPECT_FALSE(result().model().date1904);
    EXPECT_EQ(out.Cells(1, 1).Text(), "21.12.2024");
    EXPECT_EQ(out.Cells(1, 2).Text(), "5.00");
    EXPECT_EQ(result().model().sheets[0].cell(0, 0)->number, 44185.0 + 1462.0);
}

// A text pasted again and again is stored once; clearing the result sheet gives the memory of its old
// strings back, and pastes after that still bring the right texts.
TEST_F(CopyPasteTest, StringsAreSharedAndFreedByClear)
{
    auto out = result().Sheets().Item(1);
    out.Cells(1, 1).Value("header");
    const auto& strings = result().model().strings;
    const uint32_t before = strings.size();
    for (int r = 1; r <= 100; ++r)
        copyRow(source(), 4, r + 1);
    EXPECT_EQ(strings.size(), before + 2); // "Artist 3" and "Album 3"

    auto big = app.Workbooks().Add().Sheets().Item(1);
    for (int r = 1; r <= 5000; ++r)
        big.Cells(r, 1).Value("unique " + std::to_string(r));
    for (int r = 1; r <= 5000; ++r)
        copyRow(big, r, r);
    EXPECT_GE(strings.size(), 5000u);
    result().Sheets().Item(1).Cells().Clear();
    EXPECT_LT(strings.size(), 10u);
    copyRow(big, 4321, 1);
    copyRow(source(), 4, 2);
    EXPECT_EQ(out.Cells(1, 1).Text(), "unique 4321");
    EXPECT_EQ(out.Cells(2, 1).Text(), "Artist 3");
}
