// Sheets and cells: names, cell addresses, used range, values and texts, clearing, protection.
#include "HostTestSupport.h"

#include "host/Host.h"
#include "xls/Reader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hosttest;

namespace {

// Runs one call and turns its outcome into a string: the message of a host::Error, or the marker
// "<no error>". One EXPECT_EQ can then check acceptance and refusal alike. An exception of another
// type is not caught here and fails the test through gtest.
template <class F> std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const host::Error& e) {
        return e.what();
    }
    return "<no error>";
}

// Tail shared by most refusals: the expected texts below are a specific first sentence plus this
// rule. The message for invalid UTF-8 stands alone without it.
const std::string kNameRule = "Имя листа должно содержать от 1 до 31 символа, не может содержать символы "
                              ": \\ / ? * [ ] и не может начинаться или заканчиваться апострофом.";

// One rename attempt and the exact message it must give.
struct NameCase {
    std::string name;
    std::string error; // empty: accepted
};

class SheetNameTest : public ::testing::TestWithParam<NameCase> {};

// Each case starts from a fresh workbook whose sheet is named "Лист2", so an accepted name and a
// kept one can be told apart.
TEST_P(SheetNameTest, RenameFollowsTheSpreadsheetRules)
{
    host::Application app;
    auto wb = app.Workbooks().Add();
    auto sheet = wb.Sheets().Item(1);
    // Fixes a known starting name. The case "лист2" depends on it: the sheet must not collide with
    // itself when only the letter case changes.
    sheet.Name("Лист2");
    // Uniqueness against other sheets needs a file with several (SheetNamesAreUniqueIgnoringCase).
    const auto& c = GetParam();
    const std::string message = errorOf([&] { sheet.Name(c.name); });
    if (c.error.empty()) {
        EXPECT_EQ(message, "<no error>");
        EXPECT_EQ(sheet.Name(), c.name);
        // The new name must also work as a lookup key and lead to the same sheet.
        EXPECT_EQ(wb.Sheets().Item(c.name), sheet);
    } else {
        EXPECT_EQ(message, c.error);
        // A refused rename leaves the old name in place.
        EXPECT_EQ(sheet.Name(), "Лист2");
    }
}

// The limit of 31 counts characters, not bytes: the Cyrillic name is exactly 31 characters long
// but takes more bytes in UTF-8, and it is accepted. The strings of 31 and 32 letters sit on both
// sides of the limit. An apostrophe is refused only at either end, so "it's" passes. The byte 0xFF
// never occurs in UTF-8, which gives the last case its own message.
INSTANTIATE_TEST_SUITE_P(Names, SheetNameTest,
                         ::testing::Values(NameCase{"Out", ""},
                                           NameCase{"лист2", ""} /* its own name in another case */,
                                           NameCase{std::string(31, 'a'), ""},
                                           NameCase{"Каталог музыки 2024 года — полн", ""}, NameCase{"it's", ""},
                                           NameCase{"", "Имя листа не может быть пустым. " + kNameRule},
                                           NameCase{std::string(32, 'a'), "Слишком длинное имя листа «" +
                                                                              std::string(32, 'a') + "». " + kNameRule},
                                           NameCase{"a:b", "Недопустимое имя листа «a:b». " + kNameRule},
                                           NameCase{"a\\b", "Недопустимое имя листа «a\\b». " + kNameRule},
                                           NameCase{"a/b", "Недопустимое имя листа «a/b». " + kNameRule},
                                           NameCase{"a?b", "Недопустимое имя листа «a?b». " + kNameRule},
                                           NameCase{"a*b", "Недопустимое имя листа «a*b». " + kNameRule},
                                           NameCase{"[a]", "Недопустимое имя листа «[a]». " + kNameRule},
                                           NameCase{"'a", "Недопустимое имя листа «'a». " + kNameRule},
                                           NameCase{"a'", "Недопустимое имя листа «a'». " + kNameRule},
                                           NameCase{"\xff", "Имя листа содержит недопустимые байты (не UTF-8)."}));

// Gives each test its own folder, set as the host's current folder. Since dir is declared before
// app, app is destroyed first, while dir still exists.
class WorksheetTest : public ::testing::Test {
protected:
    void SetUp() override { app.setCurrentFolder(dir.path().string()); }

    TempDir dir;
    host::Application app;
};

} // namespace

// Lookup and the uniqueness check both ignore letter case, for Cyrillic as well as Latin names.
// Both rename directions are tried, so the result does not depend on which sheet comes first.
TEST_F(WorksheetTest, SheetNamesAreUniqueIgnoringCase)
{
    auto wb = app.Workbooks().Open(writeCatalog(dir));
    auto first = wb.Sheets().Item(1);
    auto second = wb.Sheets().Item("SECOND");
    EXPECT_EQ(second.Index(), 2);
    EXPECT_EQ(wb.Sheets().Item("каталог"), first);
    // The message quotes the name as it was passed in, not as the existing sheet spells it.
    EXPECT_EQ(errorOf([&] { second.Name("КАТАЛОГ"); }),
              "В книге «catalog.xls» уже есть лист с именем «КАТАЛОГ». Имена листов не должны совпадать (без "
              "учёта регистра букв).");
    EXPECT_EQ(errorOf([&] { first.Name("second"); }),
              "В книге «catalog.xls» уже есть лист с именем «second». Имена листов не должны совпадать (без учёта "
              "регистра букв).");
}

// Host addresses count from 1. The cases take the first and last valid cell, then step one past
// each edge: row 0, column 0, row 65537 and column 257.
TEST_F(WorksheetTest, CellAddressesStayOnTheSheet)
{
    auto sheet = app.Workbooks().Add().Sheets().Item(1);
    struct Case {
        int row, column;
        bool ok;
    };
    for (const Case c : {Case{1, 1, true}, Case{65536, 256, true}, Case{0, 1, false}, Case{1, 0, false},
                         Case{65537, 1, false}, Case{1, 257, false}, Case{-1, -1, false}}) {
        const std::string message = errorOf([&] { sheet.Cells(c.row, c.column); });
        if (c.ok) {
            EXPECT_EQ(message, "<no error>");
        } else {
            EXPECT_EQ(message, "Ячейка (строка " + std::to_string(c.row) + ", столбец " + std::to_string(c.column) +
                                   ") за пределами листа: на листе 65536 строк и 256 столбцов.");
        }
    }
    // Rows(n) and Rows().Item(n) are two ways to the same row, and both must check the range.
    EXPECT_NE(errorOf([&] { sheet.Rows(65537); }), "<no error>");
    EXPECT_NE(errorOf([&] { sheet.Rows().Item(0); }), "<no error>");
    EXPECT_EQ(sheet.Rows().Count(), 65536);
    EXPECT_EQ(sheet.Rows().Item(65536).Row(), 65536);
    // Count of a cell range is rows times columns, here 16,777,216, which still fits in an int.
    EXPECT_EQ(sheet.Cells().Count(), 65536 * 256);
}

// The used range counts from row 1 whatever row the data starts on, so reading rows 1..Count reads all of
// it; a formatted blank counts as used.
TEST_F(WorksheetTest, UsedRangeStartsAtRowOne)
{
    const std::string path = dir.file("below.xls");
    // xlwt counts from zero: range(4, 9) fills sheet rows 5 to 9 in columns B and D, and the
    // styled blank at (11, 2) lands on row 12.
    runPython(dir, R"(
import xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet('Data below')
for r in range(4, 9):
    ws.write(r, 1, 'Artist %d' % r)
    ws.write(r, 3, 'Album %d' % r)
ws2 = wb.add_sheet('Blank styled')
ws2.write(0, 0, 'a')
ws2.write(11, 2, None, xlwt.easyxf('pattern: pattern solid, fore_colour red'))
wb.add_sheet('Empty')
wb.save(')" + path + "')\n");
    auto wb = app.Workbooks().Open(path);
    auto below = wb.Sheets().Item(1);
    // Nine rows, not five: the four empty rows above the data are counted, so the last row number
    // and the count agree.
    EXPECT_EQ(below.UsedRange().Rows().Count(), 9);
    EXPECT_EQ(below.UsedRange().Row(), 1);
    // The range also starts at column 1, although the data begins in column B.
    EXPECT_EQ(below.UsedRange().Column(), 1);
    EXPECT_EQ(below.Cells(9, 2).Text(), "Artist 8");
    EXPECT_EQ(below.Cells(1, 2).Text(), "");
    EXPECT_EQ(wb.Sheets().Item(2).UsedRange().Rows().Count(), 12);
    // A sheet without cells has a used range of zero rows, so a loop from 1 to Count does not run.
    EXPECT_EQ(wb.Sheets().Item(3).UsedRange().Rows().Count(), 0);
    wb.Sheets().Item(3).Activate();
    EXPECT_EQ(app.ActiveSheet().Name(), "Empty");
}

TEST_F(WorksheetTest, ValuesKeepTheirFormatAndShowAsText)
{
    auto wb = app.Workbooks().Open(writeCatalog(dir));
    auto sheet = wb.Sheets().Item(1);
    // The model counts from zero, so cell(2, 0) is the host's Cells(3, 1). The format index is
    // taken before the write to compare with it afterwards.
    const uint16_t xf = wb.model().sheets[0].cell(2, 0)->xf;
    // The trailing space matters: the text must come back untrimmed.
    sheet.Cells(3, 1).Value("Diff. Report - ");
    EXPECT_EQ(sheet.Cells(3, 1).Text(), "Diff. Report - ");
    EXPECT_EQ(wb.model().sheets[0].cell(2, 0)->xf, xf);
    sheet.Cells(3, 3).Value(2.5);
    EXPECT_EQ(sheet.Cells(3, 3).Text(), "2.500"); // through the cell's "0.000"
    sheet.Cells(20, 4).Value("123");              // text stays text
    EXPECT_EQ(wb.model().sheets[0].cell(19, 3)->type, xls::CellType::String);
    // Writing to row 20 stretches the used range down to it.
    EXPECT_EQ(sheet.UsedRange().Rows().Count(), 20);
}

TEST_F(WorksheetTest, ClearEmptiesEveryCellAndItsFormat)
{
    auto wb = app.Workbooks().Open(writeCatalog(dir));
    auto sheet = wb.Sheets().Item(1);
    // Clearing a row must leave the next one alone, which the two checks below confirm.
    sheet.Rows(5).Clear();
    EXPECT_EQ(sheet.Cells(5, 1).Text(), "");
    EXPECT_EQ(sheet.Cells(6, 1).Text(), "Artist 5");
    sheet.Cells(6, 2).Clear();
    EXPECT_EQ(sheet.Cells(6, 1).Text(), "Artist 5");
    // The cell is gone from the model rather than left as an empty one, while its neighbour in the
    // same row stays.
    EXPECT_EQ(wb.model().sheets[0].cell(5, 1), nullptr);
    sheet.Cells().Clear();
    // Zero rows proves that the formats went too, because a formatted blank would still count as
    // used.
    EXPECT_EQ(sheet.UsedRange().Rows().Count(), 0);
    EXPECT_EQ(sheet.Cells(3, 1).Text(), "");
    EXPECT_EQ(wb.model().sheets[0].cell(2, 0), nullptr);
    // A value written after the clear starts from the default format, not the old bold one.
    sheet.Cells(3, 1).Value("new");
    EXPECT_EQ(wb.model().sheets[0].cell(2, 0)->xf, 15);
    // Clearing all cells of one sheet does not reach the workbook's other sheet.
    EXPECT_EQ(wb.Sheets().Item(2).Cells(1, 1).Text(), "x");
}

TEST_F(WorksheetTest, ProtectedSheetIsReadOnly)
{
    auto wb = app.Workbooks().Open(writeCatalog(dir));
    auto sheet = app.ActiveSheet();
    EXPECT_FALSE(sheet.ProtectContents());
    // The empty arguments leave the first five options unset. The first one is the password, which
    // is refused further down when given.
    sheet.Protect({}, {}, {}, {}, {}, false);
    EXPECT_TRUE(sheet.ProtectContents());
    EXPECT_EQ(sheet.Cells(3, 2).Text(), "Animals");
    sheet.Rows(4).Copy(); // reading and copying stay allowed
    const std::string refused = "Лист «Каталог» защищён: изменять его ячейки нельзя.";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // The calls are stored and run only in the loop below, so each refusal is checked on its own
    // and labelled by its name if it fails.
    const Case cases[] = {
        {"value", [&] { sheet.Cells(1, 1).Value("x"); }, refused},
        {"number", [&] { sheet.Cells(1, 1).Value(1.0); }, refused},
        {"clear", [&] { sheet.Cells().Clear(); }, refused},
        {"clear row", [&] { sheet.Rows(3).Clear(); }, refused},
        {"paste", [&] { sheet.Paste(); }, refused},
        {"rename", [&] { sheet.Name("Out"); }, "Лист «Каталог» защищён: переименовать его нельзя."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.call), c.message) << c.what;
    // Neither the refused clear nor the refused paste changed anything: row 4 still has its text.
    EXPECT_EQ(sheet.Cells(4, 1).Text(), "Artist 3");
    EXPECT_EQ(errorOf([&] { sheet.Protect("secret"); }), "Защита листа паролем не поддерживается.");
    EXPECT_FALSE(wb.Sheets().Item(2).ProtectContents());
    // The protection is saved with the workbook.
    wb.SaveCopyAs(dir.file("protected.xls"));
    // The copy is read back with the file reader, not through the host, so the flags come from the
    // saved file itself.
    const xls::Workbook back = xls::readWorkbook(dir.file("protected.xls"));
    EXPECT_TRUE(back.sheets[0].isProtected);
    EXPECT_FALSE(back.sheets[1].isProtected);
}

TEST_F(WorksheetTest, SelectWorksOnlyOnTheActiveSheet)
{
    auto wb = app.Workbooks().Open(writeCatalog(dir));
    // Add makes the new workbook active, so the sheets of wb are no longer on the active workbook.
    auto other = app.Workbooks().Add();
    EXPECT_EQ(errorOf([&] { wb.Sheets().Item(1).Cells(2, 2).Select(); }),
              "Выделить ячейки можно только на активном листе активной книги.");
    other.Sheets().Item(1).Cells(7, 3).Select();
    EXPECT_EQ(app.ActiveCell().Row(), 7);
    EXPECT_EQ(app.ActiveCell().Column(), 3);
    wb.Sheets().Item(2).Activate(); // activates its workbook too
    EXPECT_EQ(app.ActiveWorkbook(), wb);
    app.ActiveSheet().Rows().Item(4).Select();
    // Selecting a whole row puts the active cell in its first column.
    EXPECT_EQ(app.ActiveCell().Column(), 1);
    // A selection of rows counts rows, so one row gives 1 and not its 256 cells.
    EXPECT_EQ(app.Selection().Count(), 1);
    EXPECT_TRUE(app.Selection().isRows());
    other.Activate();
    EXPECT_EQ(app.ActiveCell().Row(), 7); // each sheet keeps its own active cell
}
