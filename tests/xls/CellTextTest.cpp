/*
 * Checks how CellTextRenderer turns cells into display text and how NumberLocale takes its
 * separators, names and date pattern from ICU. The CellText tests build a Book, append XFs and
 * formats through xfFor, and render cells that carry the returned XF index. Several of them change
 * the workbook while a renderer is alive, so the renderer has to look formats up at the time of
 * the call. The NumberLocale tests switch ICU's process-wide default locale and put it back
 * afterwards.
 */
#include "xls/CellText.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

using namespace xls;

namespace {

// A workbook with the default XFs plus one cell XF per format id given.
struct Book {
    // The default workbook holds sixteen XFs, so the first xfFor call returns 16. Index 15 is the
    // plain General cell XF used below.
    Workbook wb = Workbook::makeDefault();

    // Returns the new XF's index, the second argument of the Cell::make functions. Each call
    // appends, so asking twice for one format id gives two XFs.
    uint16_t xfFor(uint16_t formatId)
    {
        XF xf;
        xf.format = formatId;
        wb.xfs.push_back(xf);
        return static_cast<uint16_t>(wb.xfs.size() - 1);
    }
    // Adds the FORMAT record and then an XF pointing to it. An id that already has a record gets a
    // second one, and the later record is the one rendered.
    uint16_t xfFor(uint16_t formatId, std::string code)
    {
        wb.formats.push_back(Format{formatId, std::move(code)});
        return xfFor(formatId);
    }
};

TEST(CellText, ValuesOfEachType)
{
    Book b;
    // String cells hold this table index, not the text itself.
    const uint32_t s = b.wb.strings.add("Кино — Группа крови");
    CellTextRenderer r(b.wb, NumberLocale::enUS());
    EXPECT_EQ(r.text(Cell::makeBlank(0, 15)), "");
    EXPECT_EQ(r.text(Cell::makeString(0, 15, s)), "Кино — Группа крови");
    EXPECT_EQ(r.text(Cell::makeNumber(0, 15, 1988)), "1988");
    EXPECT_EQ(r.text(Cell::makeBoolean(0, 15, true)), "TRUE");
    EXPECT_EQ(r.text(Cell::makeBoolean(0, 15, false)), "FALSE");

    const std::pair<uint8_t, const char*> errors[] = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"},
                                                      {0x17, "#REF!"},  {0x1D, "#NAME?"},  {0x24, "#NUM!"},
                                                      {0x2A, "#N/A"}};
    for (const auto& [code, text] : errors)
        EXPECT_EQ(r.text(Cell::makeError(0, 15, code)), text);

    // Cached formula results look like plain values of their type.
    Cell f = Cell::makeNumber(0, b.xfFor(2), 2.675);
    // The flag must not change the rendering: 2.675 through built-in 2 still rounds to 2.68, as a
    // plain number does.
    f.formula = true;
    EXPECT_EQ(r.text(f), "2.68");
    Cell fs = Cell::makeString(0, 15, s);
    fs.formula = true;
    EXPECT_EQ(r.text(fs), "Кино — Группа крови");

    // Boolean words come from the renderer's locale, not from the workbook, which both renderers
    // share.
    CellTextRenderer ru(b.wb, NumberLocale::ruRU());
    EXPECT_EQ(ru.text(Cell::makeBoolean(0, 15, true)), "ИСТИНА");
    EXPECT_EQ(ru.text(Cell::makeBoolean(0, 15, false)), "ЛОЖЬ");
}

TEST(CellText, BadIndexesFallBackInsteadOfFailing)
{
    Book b;
    const uint16_t unknownId = b.xfFor(200); // no FORMAT record, not a built-in
    const uint16_t cjk = b.xfFor(30);        // a CJK built-in without a code here
    CellTextRenderer r(b.wb, NumberLocale::enUS());
    EXPECT_EQ(r.text(Cell::makeNumber(0, 4000, 0.5)), "0.5");       // XF out of range: General
    EXPECT_EQ(r.text(Cell::makeNumber(0, unknownId, 0.5)), "0.5");
    EXPECT_EQ(r.text(Cell::makeNumber(0, cjk, 0.5)), "0.5");
    EXPECT_EQ(r.text(Cell::makeString(0, 15, 12345)), "");          // string id out of range
    // Both indexes are bad here, so the General fallback and the empty text have to work together.
    EXPECT_EQ(r.text(Cell::makeString(0, 4000, 12345)), "");
}

TEST(CellText, BuiltInFormats)
{
    struct Row {
        uint16_t id;
        double value;
        const char* en;
        const char* ru;
    };
    // 45306 is 15 January 2024 and the fraction .6041666667 is 14:30. Ids 14 and 22 follow the
    // locale's date order, not just its separators. Id 45 drops whole hours, so 0.0520833 of a day
    // (75 minutes) shows as 15:00, while id 46 counts elapsed hours and shows 1.5 days as
    // 36:00:00. The trailing spaces are part of the expected text: they keep the room of a closing
    // parenthesis.
    const Row rows[] = {
        {0, 1234.5, "1234.5", "1234,5"},
        {1, 1234.5, "1235", "1235"},
        {2, 1234.5, "1234.50", "1234,50"},
        {3, 1234.5, "1,235", "1\u00A0235"},
        {4, -1234.5, "-1,234.50", "-1\u00A0234,50"},
        {5, -1234.5, "($1,235)", "($1\u00A0235)"},
        {7, 1234.5, "$1,234.50 ", "$1\u00A0234,50 "},
        {9, 0.25, "25%", "25%"},
        {10, 0.25, "25.00%", "25,00%"},
        {11, 1234.5, "1.23E+03", "1,23E+03"},
        {12, 1.5, "1 1/2", "1 1/2"},
        {13, 0.75, "  3/4 ", "  3/4 "},
        {14, 45306.6041666667, "1/15/2024", "15.01.2024"},
        {15, 45306, "15-Jan-24", "15-янв.-24"},
        {16, 45306, "15-Jan", "15-янв."},
        {17, 45306, "Jan-24", "янв.-24"},
        {18, 0.6041666667, "2:30 PM", "2:30 PM"},
        {19, 0.6041666667, "2:30:00 PM", "2:30:00 PM"},
        {20, 0.6041666667, "14:30", "14:30"},
        {21, 0.6041666667, "14:30:00", "14:30:00"},
        {22, 45306.6041666667, "1/15/2024 14:30", "15.01.2024 14:30"},
        {37, -1234.5, "(1,235)", "(1\u00A0235)"},
        {39, 1234.5, "1,234.50 ", "1\u00A0234,50 "},
        {41, 0, " - ", " - "},
        {42, 1234.5, " $1,235 ", " $1\u00A0235 "},
        {44, -1234.5, " $(1,234.50)", " $(1\u00A0234,50)"},
        {45, 0.0520833333333333, "15:00", "15:00"},
        {46, 1.5, "36:00:00", "36:00:00"},
        {47, 0.0520833333333333, "15:00.0", "15:00,0"},
        {48, 12345, "12.3E+3", "12,3E+3"},
        {49, 12.5, "12.5", "12,5"},
    };
    Book b;
    CellTextRenderer en(b.wb, NumberLocale::enUS());
    CellTextRenderer ru(b.wb, NumberLocale::ruRU());
    for (const Row& row : rows) {
        // The XF is added after both renderers were made, so each must see XFs that did not exist
        // when it was constructed.
        const uint16_t xf = b.xfFor(row.id);
        EXPECT_EQ(en.text(Cell::makeNumber(0, xf, row.value)), row.en) << "id " << row.id;
        EXPECT_EQ(ru.text(Cell::makeNumber(0, xf, row.value)), row.ru) << "id " << row.id;
    }
}

TEST(CellText, ShortDateIgnoresTheStoredCode)
{
    // Some writers store a FORMAT record for id 14; Excel still shows the system's short date.
    Book b;
    // The stored code would give 2024-01-15; the expected text is the Russian short date instead.
    const uint16_t xf = b.xfFor(14, "yyyy-mm-dd");
    CellTextRenderer r(b.wb, NumberLocale::ruRU());
    EXPECT_EQ(r.text(Cell::makeNumber(0, xf, 45306)), "15.01.2024");
    // The same serial lies 1462 days later in the 1904 system. The existing renderer must notice
    // the switch, so the flag cannot be fixed at construction.
    b.wb.date1904 = true;
    EXPECT_EQ(r.text(Cell::makeNumber(0, xf, 45306)), "16.01.2028");
}

TEST(CellText, FileFormatsOverrideBuiltInsAndMayArriveLater)
{
    Book b;
    const uint16_t price = b.xfFor(164, "#,##0.00 [$₽-419]");
    const uint16_t two = b.xfFor(2, "0.000"); // a FORMAT record for a built-in id wins
    const uint32_t title = b.wb.strings.add("Aquarium");
    CellTextRenderer r(b.wb, NumberLocale::enUS());
    EXPECT_EQ(r.text(Cell::makeNumber(0, price, 1499)), "1,499.00 ₽");
    EXPECT_EQ(r.text(Cell::makeNumber(0, two, 1.5)), "1.500");

    // The host appends formats and XFs while a renderer is alive (pasting rows from another workbook).
    const uint16_t later = b.xfFor(165, "\"[\"@\"]\"");
    // In this code @ stands for the cell's string and the quoted brackets are literal text.
    EXPECT_EQ(r.text(Cell::makeString(0, later, title)), "[Aquarium]");
    // The price XF has already been rendered with the old code. The new record must still win, so
    // a parsed format remembered by id alone would fail here with 1,499.40 ₽.
    b.wb.formats.push_back(Format{164, "0"});
    EXPECT_EQ(r.text(Cell::makeNumber(0, price, 1499.4)), "1499");
}

TEST(CellText, AppendTextAddsToTheBuffer)
{
    Book b;
    const uint16_t pct = b.xfFor(9);
    CellTextRenderer r(b.wb, NumberLocale::enUS());
    std::string line = "x=";
    r.appendText(Cell::makeNumber(0, pct, 0.5), line);
    line += ';';
    // A boolean ignores the XF's percent format and is appended after what the buffer already
    // holds.
    r.appendText(Cell::makeBoolean(0, pct, true), line);
    EXPECT_EQ(line, "x=50%;TRUE");
    EXPECT_EQ(r.locale().decimalSeparator, ".");
}

TEST(NumberLocale, RussianNamesAreIcus)
{
    // The default locale is shared by the whole process, so later tests would see Russian if it
    // were not saved and restored.
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("ru", "RU"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    // system() reads ICU's default at this moment, so the call has to stand between the two
    // setDefault calls.
    const NumberLocale fromIcu = NumberLocale::system();
    icu::Locale::setDefault(saved, status);

    const NumberLocale ru = NumberLocale::ruRU();
    EXPECT_EQ(fromIcu.decimalSeparator, ru.decimalSeparator);
    EXPECT_EQ(fromIcu.thousandsSeparator, ru.thousandsSeparator);
    EXPECT_EQ(fromIcu.monthNames, ru.monthNames);
    EXPECT_EQ(fromIcu.monthAbbrevs, ru.monthAbbrevs);
    EXPECT_EQ(fromIcu.dayNames, ru.dayNames);
    EXPECT_EQ(fromIcu.dayAbbrevs, ru.dayAbbrevs);
    EXPECT_EQ(fromIcu.trueText, ru.trueText);
    // ICU's short pattern is "dd.MM.y", a four-digit year already.
    EXPECT_EQ(fromIcu.shortDatePattern, "dd.MM.y");
}

TEST(NumberLocale, SystemLocale)
{
    struct Expect {
        const char* locale;
        const char* decimal;
        const char* thousands;
        const char* shortDate;
        const char* shortDateText; // 45306 through built-in 14
    };
    // ICU's own short patterns for en_US and de_DE have a two-digit year; the expected ones are
    // widened to yyyy. Russian needs no widening, and its single y prints the full year as well.
    const Expect cases[] = {
        {"en_US_POSIX", ".", ",", "M/d/yyyy", "1/15/2024"}, // what ICU makes of LC_ALL=C
        {"en_US", ".", ",", "M/d/yyyy", "1/15/2024"},
        {"de_DE", ",", ".", "dd.MM.yyyy", "15.01.2024"},
        {"ru_RU", ",", "\u00A0", "dd.MM.y", "15.01.2024"},
    };
    const icu::Locale saved = icu::Locale::getDefault();
    // Taken before the loop changes the default, for the check at the end.
    const NumberLocale before = NumberLocale::system();
    for (const auto& c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        const NumberLocale l = NumberLocale::system();
        EXPECT_EQ(l.decimalSeparator, c.decimal) << c.locale;
        EXPECT_EQ(l.thousandsSeparator, c.thousands) << c.locale;
        EXPECT_EQ(l.shortDatePattern, c.shortDate) << c.locale;
        Workbook wb = Workbook::makeDefault();
        XF xf;
        xf.format = 14;
        wb.xfs.push_back(xf);
        CellTextRenderer r(wb, l);
        // Index 16 is the XF just pushed behind the sixteen default ones.
        EXPECT_EQ(r.text(Cell::makeNumber(0, 16, 45306)), c.shortDateText) << c.locale;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
    // Month names differ between the languages tried, so they show whether the starting locale is
    // back.
    EXPECT_EQ(NumberLocale::system().monthNames, before.monthNames) << "restored to " << saved.getName();
}

} // namespace
