// Workbooks that a spreadsheet program would have to repair are refused instead of written.
#include "WriterTestSupport.h"

#include "xls/Error.h"
#include "xls/Writer.h"

#include <functional>

using xls::Cell;
using xls::Workbook;

namespace {

struct InvalidCase {
    std::string name;
    std::function<void(Workbook&)> spoil;
    std::string reason; // a part of the message
};

void addSheet(Workbook& wb, const std::string& name)
{
    xls::Sheet s;
    s.name = name;
    wb.sheets.push_back(s);
}

void putCells(Workbook& wb, std::vector<Cell> cells)
{
    wb.sheets[0].rows.resize(1);
    wb.sheets[0].rows[0].cells = std::move(cells);
}

std::string repeat(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class WriterRefuses : public ::testing::TestWithParam<InvalidCase> {};

} // namespace

TEST_P(WriterRefuses, InvalidWorkbookWithAWriteError)
{
    Workbook wb = Workbook::makeDefault("Лист1");
    GetParam().spoil(wb);
    try {
        xls::writeWorkbookToMemory(wb);
        FAIL() << "written";
    } catch (const xls::Error& e) {
        EXPECT_EQ(e.kind(), xls::Error::Kind::Write);
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Не удалось записать книгу: ", 0), 0u) << message;
        EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterRefuses,
    ::testing::Values(
        InvalidCase{"NoSheets", [](Workbook& wb) { wb.sheets.clear(); }, "нет ни одного листа"},
        InvalidCase{"EmptyName", [](Workbook& wb) { wb.sheets[0].name.clear(); }, "у листа 1 нет имени"},
        InvalidCase{"NameOf32Letters", [](Workbook& wb) { wb.sheets[0].name = repeat("Ж", 32); }, "длиннее 31 символа"},
        InvalidCase{"NameOf32Units", [](Workbook& wb) { wb.sheets[0].name = repeat("x", 30) + "\xF0\x9F\x8E\xB5"; },
                    "длиннее 31 символа"},
        InvalidCase{"Colon", [](Workbook& wb) { wb.sheets[0].name = "a:b"; }, "недопустимый символ «:»"},
        InvalidCase{"Slash", [](Workbook& wb) { wb.sheets[0].name = "2024/12"; }, "недопустимый символ «/»"},
        InvalidCase{"Backslash", [](Workbook& wb) { wb.sheets[0].name = "a\\b"; }, "недопустимый символ «\\»"},
        InvalidCase{"Question", [](Workbook& wb) { wb.sheets[0].name = "Что?"; }, "недопустимый символ «?»"},
        InvalidCase{"Star", [](Workbook& wb) { wb.sheets[0].name = "*"; }, "недопустимый символ «*»"},
        InvalidCase{"Brackets", [](Workbook& wb) { wb.sheets[0].name = "[1]"; }, "недопустимый символ «[»"},
        InvalidCase{"SameNameOtherCase", [](Workbook& wb) { addSheet(wb, "лист1"); }, "«лист1» повторяется"},
        InvalidCase{"SameNameLatinCase",
                    [](Workbook& wb) {
                        wb.sheets[0].name = "Out";
                        addSheet(wb, "OUT");
                    },
                    "«OUT» повторяется"},
        InvalidCase{"ActiveSheetMissing", [](Workbook& wb) { wb.activeSheet = 1; }, "активный лист 2 не существует"},
        InvalidCase{"ActiveSheetHidden",
                    [](Workbook& wb) {
                        addSheet(wb, "Visible");
                        wb.sheets[0].visibility = xls::Visibility::Hidden;
                    },
                    "активный лист «Лист1» скрыт"},
        InvalidCase{"NoXfs", [](Workbook& wb) { wb.xfs.clear(); }, "нет форматов ячеек"},
        InvalidCase{"FontIndexFour", [](Workbook& wb) { wb.xfs[15].font = 4; }, "несуществующий шрифт 4"},
        InvalidCase{"FontPastTheEnd", [](Workbook& wb) { wb.xfs[15].font = 6; }, "несуществующий шрифт 6"},
        InvalidCase{"CustomFormatMissing", [](Workbook& wb) { wb.xfs[15].format = 170; },
                    "несуществующий формат числа 170"},
        InvalidCase{"FormatCodeTooLong",
                    [](Workbook& wb) {
                        wb.formats.push_back({164, std::string(256, '0')});
                    },
                    "формат числа 164 длиннее 255"},
        InvalidCase{"StyleOnCellXf", [](Workbook& wb) { wb.styles[0].xf = 15; }, "не является стилем"},
        InvalidCase{"CellXfPastTheEnd", [](Workbook& wb) { putCells(wb, {Cell::makeNumber(0, 16, 1)}); },
                    "несуществующий формат 16"},
        InvalidCase{"RowXfPastTheEnd",
                    [](Workbook& wb) {
                        wb.sheets[0].rows.resize(3);
                        wb.sheets[0].rows[2].hasRecord = true;
                        wb.sheets[0].rows[2].options = 0x0180;
                        wb.sheets[0].rows[2].xf = 99;
                    },
                    "строка 3"},
        InvalidCase{"ColumnXfPastTheEnd",
                    [](Workbook& wb) {
                        wb.sheets[0].columns = {{0, 2, 3000, 40, 0}};
                    },
                    "столбец 1"},
        InvalidCase{"OverlappingColumns",
                    [](Workbook& wb) {
                        wb.sheets[0].columns = {{0, 4, 3000, 15, 0}, {4, 6, 3000, 15, 0}};
                    },
                    "пересекаются"},
        InvalidCase{"UnsortedCells",
                    [](Workbook& wb) {
                        putCells(wb, {Cell::makeNumber(3, 15, 1), Cell::makeNumber(1, 15, 2)});
                    },
                    "не упорядочены"},
        InvalidCase{"TwoCellsInOneColumn",
                    [](Workbook& wb) {
                        putCells(wb, {Cell::makeNumber(3, 15, 1), Cell::makeNumber(3, 15, 2)});
                    },
                    "не упорядочены"},
        InvalidCase{"Column257", [](Workbook& wb) { putCells(wb, {Cell::makeNumber(256, 15, 1)}); }, "не упорядочены"},
        InvalidCase{"StringIdPastThePool", [](Workbook& wb) { putCells(wb, {Cell::makeString(0, 15, 7)}); },
                    "несуществующую строку"},
        InvalidCase{"UnknownErrorCode", [](Workbook& wb) { putCells(wb, {Cell::makeError(0, 15, 0x05)}); },
                    "неизвестный код ошибки 5"},
        InvalidCase{"Row65537",
                    [](Workbook& wb) {
                        wb.sheets[0].rows.resize(xls::kMaxRows + 1);
                        wb.sheets[0].rows.back().cells = {Cell::makeNumber(0, 15, 1)};
                    },
                    "больше 65 536 строк"}),
    [](const ::testing::TestParamInfo<InvalidCase>& param) { return param.param.name; });

// The limits themselves are fine, and so are names that only look alike.
TEST(WriterAccepts, NamesAndRowsAtTheLimits)
{
    Workbook wb = Workbook::makeDefault(repeat("Ж", 31));
    addSheet(wb, "Sheet1");
    addSheet(wb, "Sheet 1");
    addSheet(wb, "Лист'1 (копия)");
    addSheet(wb, "Ёлка");
    addSheet(wb, "Елка");                         // Ё and Е differ in case folding
    wb.sheets[0].rows.resize(xls::kMaxRows + 10); // empty rows past the limit are no cells
    wb.sheets[0].rows[xls::kMaxRows - 1].cells = {Cell::makeNumber(255, 15, 1)};
    wb.activeSheet = 5;
    const auto bytes = xls::writeWorkbookToMemory(wb);
    EXPECT_GT(bytes.size(), 4096u);
}
