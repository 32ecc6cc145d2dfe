// Expected texts were confirmed with Gnumeric's ssconvert 1.12.55 (format=preserve) and LibreOffice 7.4
// ("as shown" CSV export) on an .xls written by python3-xlwt with the same codes. Where they part from Excel,
// the comment says so and the table follows Excel.
#include "xls/NumberFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using xls::formatNumber;
using xls::NumberLocale;

namespace {

enum class Loc { En, Ru };

struct Case {
    double value;
    const char* code;
    const char* expected;
    Loc locale = Loc::En;
    bool date1904 = false;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.value << " with \"" << c.code << "\"" << (c.locale == Loc::Ru ? " (ru)" : "")
              << (c.date1904 ? " (1904)" : "");
}

const NumberLocale& locale(Loc l)
{
    static const NumberLocale en = NumberLocale::enUS();
    static const NumberLocale ru = NumberLocale::ruRU();
    return l == Loc::Ru ? ru : en;
}

class FormatCase : public testing::TestWithParam<Case> {};

TEST_P(FormatCase, RendersAsExcel)
{
    const Case& c = GetParam();
    EXPECT_EQ(formatNumber(c.value, c.code, locale(c.locale), c.date1904), c.expected);
}

// General fills an 11-character column. LibreOffice and Gnumeric fill whatever width is free instead
// (123456789012 stays whole there, 1234.56789012345 keeps all its digits).
INSTANTIATE_TEST_SUITE_P(General, FormatCase, testing::Values(
    Case{0, "General", "0"},
    Case{-0.0, "General", "0"},
    Case{42, "General", "42"},
    Case{-42, "General", "-42"},
    Case{0.1, "General", "0.1"},
    Case{0.1 + 0.2, "General", "0.3"},
    Case{12345678901, "General", "12345678901"},
    Case{123456789012, "General", "1.23457E+11"},
    Case{12345678901.5, "General", "12345678902"},
    Case{99999999999.5, "General", "1E+11"},
    Case{1e15, "General", "1E+15"},
    Case{1234.56789012345, "General", "1234.56789"},
    Case{-1234.56789012345, "General", "-1234.56789"},
    Case{0.123456789012, "General", "0.123456789"},
    Case{0.000123456789, "General", "0.000123457"},
    Case{0.00001, "General", "0.00001"},
    Case{0.00001234, "General", "0.00001234"},
    Case{0.0000123457, "General", "1.23457E-05"},
    Case{1e-10, "General", "1E-10"},
    Case{-1.5e-300, "General", "-1.5E-300"},
    Case{1.7976931348623157e308, "General", "1.79769E+308"},
    Case{0.99999999999, "General", "1"},
    Case{1234.5, "General", "1234,5", Loc::Ru},
    Case{1.5e20, "General", "1,5E+20", Loc::Ru},
    Case{5, "", "5"},
    Case{5, "[Red]", "5"},
    Case{-5, "General;-General", "-5"},
    Case{-5, "\"$\"General", "-$5"}));

// 2.675 is 2.67499999999999982236431605997495353221893310546875 as a double: printf and Gnumeric show
// 2.67, Excel and LibreOffice round its 15 significant digits and show 2.68.
INSTANTIATE_TEST_SUITE_P(Numbers, FormatCase, testing::Values(
    Case{2.675, "0.00", "2.68"},
    Case{1.005, "0.00", "1.01"},
    Case{2.5, "0", "3"},
    Case{-2.5, "0", "-3"},
    Case{1234567.891, "#,##0.00", "1,234,567.89"},
    Case{1234567, "#,##0", "1,234,567"},
    Case{5, "#,##0", "5"},
    Case{5, "0,000", "0,005"},
    Case{123456789012345678.0, "#,##0", "123,456,789,012,346,000"},
    Case{1e20, "0", "100000000000000000000"},
    Case{0.1, "0.000000000000000000000", "0.100000000000000000000"},
    Case{1.23456789012345e-05, "0.000000000000000000", "0.000012345678901235"},
    Case{5, "00000", "00005"},
    Case{12, "000-0000", "000-0012"},
    Case{1234567, "000-0000", "123-4567"},
    Case{0.5, "#.##", ".5"},
    Case{1, "#.##", "1."}, // LibreOffice drops the point; Excel and Gnumeric keep it
    Case{0.5, ".00", ".50"},
    Case{12.5, ".00", "12.50"}, // Gnumeric loses the integer digits here
    Case{1.5, "0.0#", "1.5"},
    Case{1.25, "0.0#", "1.25"},
    Case{1.5, "0.0?", "1.5 "},
    Case{0.5, "0%", "50%"},
    Case{0.12345, "0.00%", "12.35%"},
    Case{1234, "0,", "1"},
    Case{1234567, "#,##0,,", "1"},
    Case{1234567, "0.0,,", "1.2"},
    Case{12345, "0.00E+00", "1.23E+04"},
    Case{0.000123, "0.00E+00", "1.23E-04"},
    Case{-0.000123, "0.00E+00", "-1.23E-04"},
    Case{1e100, "0.00E+00", "1.00E+100"},
    Case{9.999, "0.00E+00", "1.00E+01"},
    Case{0, "0.00E+00", "0.00E+00"},
    Case{100, "0.0E+00", "1.0E+02"},
    Case{0.5, "0.00E-00", "5.00E-01"},
    Case{500, "0.00E-00", "5.00E02"},
    Case{12345, "##0.0E+0", "12.3E+3"},
    Case{0.00012345, "##0.0E+0", "123.5E-6"},
    Case{12345, "00.00E+00", "01.23E+04"},
    Case{5, "0 \"kg\"", "5 kg"},
    Case{5, "\\a0", "a5"},
    Case{5, "0_)", "5 "},
    Case{5, "0*-", "5"}, // the fill repeats to the column's width, which is taken to be just wide enough
    Case{5, "[$€-407] #,##0.00", "€ 5.00"},
    Case{5, "[$RUB] 0", "RUB 5"},
    Case{-5, "\"$\"#,##0_);(\"$\"#,##0)", "($5)"},
    Case{5, "\"$\"#,##0_);(\"$\"#,##0)", "$5 "},
    // Excel and LibreOffice show a minus sign on a value that rounds to zero.
    Case{-0.001, "0.00", "-0.00"},
    Case{-0.4, "0", "-0"},
    Case{1234567.891, "#,##0.00", "1\u00A0234\u00A0567,89", Loc::Ru},
    Case{0.5, "0.0%", "50,0%", Loc::Ru},
    Case{12345, "0.00E+00", "1,23E+04", Loc::Ru},
    Case{-1234.5, "#,##0.00_);(#,##0.00)", "(1\u00A0234,50)", Loc::Ru}));

// Accounting and the sections: a negative section supplies its own sign, a zero section its own text.
INSTANTIATE_TEST_SUITE_P(Sections, FormatCase, testing::Values(
    Case{-1234.5, "#,##0.00_);[Red](#,##0.00)", "(1,234.50)"},
    Case{-5, "0;[Red](0)", "(5)"},
    Case{-5, "0;-0;\"zero\"", "-5"},
    Case{0, "0;-0;\"zero\"", "zero"},
    Case{-1, "[Red]0.00;[Blue]-0.00", "-1.00"},
    Case{0, "0.00;-0.00;;@", ""},
    Case{-5, "0;", ""},
    Case{5, ";;;", ""},
    Case{0, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", " -   "},
    Case{1234.5, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", " 1,234.50 "},
    Case{-1234.5, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", " (1,234.50)"},
    Case{5, "0;0;0;0;0", "5"}, // sections beyond four are ignored
    Case{150, "[>=100]0.0;0", "150.0"},
    Case{50, "[>=100]0.0;0", "50"},
    Case{-5, "[<0]\"neg\"0;0", "neg5"},
    // With conditions, a negative number keeps its sign unless its section admits negative numbers only.
    // Gnumeric agrees; LibreOffice shows -3 as "3" and -150 as "-150.0".
    Case{-3, "[>=100]0.0;0", "-3"},
    Case{-150, "[<=-100]0.0;0.00", "150.0"},
    Case{5, "[<=-100]0.0;[>=100]0.00;\"mid\"", "mid"},
    Case{100, "[=100]\"hundred\";0", "hundred"},
    Case{100, "[<>100]0;\"exact\"", "exact"}));

// Fractions. Gnumeric pads them differently ("5  1/4 "); LibreOffice agrees with these.
INSTANTIATE_TEST_SUITE_P(Fractions, FormatCase, testing::Values(
    Case{5.25, "# ?/?", "5 1/4"},
    Case{0.333, "# ?\?/??", "  1/3 "},
    Case{5, "# ?/?", "5    "},
    Case{0.5, "# ?/?", " 1/2"},
    Case{-5.25, "# ?/?", "-5 1/4"},
    Case{1.75, "?/?", "7/4"},
    Case{3.14159, "# ?/8", "3 1/8"},
    Case{0.999, "# ?/?", "1    "},
    Case{3.14159265, "# ??\?/???", "3  16/113"}));

// Serial 45306.6041666667 is 2024-01-15 14:30 in the 1900 system.
INSTANTIATE_TEST_SUITE_P(Dates, FormatCase, testing::Values(
    Case{45306.6041666667, "dd.mm.yyyy hh:mm", "15.01.2024 14:30"},
    Case{45306.6041666667, "mmmm d, yyyy h:mm AM/PM", "January 15, 2024 2:30 PM"},
    Case{45306.6041666667, "d-mmm-yy", "15-Jan-24"},
    Case{45306.6041666667, "mmm-yy", "Jan-24"},
    Case{45306.6041666667, "ddd dddd mmmmm", "Mon Monday J"},
    Case{45306.6041666667, "YYYY-MM-DD HH:MM", "2024-01-15 14:30"},
    Case{45306.5, "h:mm:ss AM/PM", "12:00:00 PM"},
    Case{45306, "h:mm AM/PM", "12:00 AM"},
    Case{0.25, "h AM/PM", "6 AM"},
    Case{0.5, "h:mm a/p", "12:00 p"},
    Case{0.75, "h:mm A/P", "6:00 P"},
    Case{45306.99999, "h:mm:ss", "23:59:59"},
    // 86399.9 seconds round to the next second, hence the next day; LibreOffice truncates to 23:59:59.
    Case{45306.999999, "hh:mm:ss", "00:00:00"},
    Case{45306.999999, "yyyy-mm-dd", "2024-01-16"},
    Case{0.0104166666666667, "h:mm", "0:15"},
    Case{0.0104166666666667, "mm", "01"}, // "mm" alone is the month
    Case{0.0520833333333333, "mm:ss", "15:00"},
    Case{0.0520833333333333, "[mm]:ss", "75:00"},
    Case{1.5, "[h]:mm:ss", "36:00:00"},
    Case{1.5, "[ss]", "129600"},
    Case{0.75, "h:mm:ss.00", "18:00:00.00"},
    Case{0.000011574, "mm:ss.0", "00:01.0"}, // LibreOffice truncates: 00:00.9
    Case{45306.25, "[$-409]h:mm AM/PM;@", "6:00 AM"},
    // The 1900 system counts 29 February 1900, so serials up to 60 are a day off the calendar, and
    // weekdays follow Excel's count (serial 1 is a Sunday). LibreOffice and Gnumeric use the true calendar.
    Case{0, "yyyy-mm-dd", "1900-01-00"},
    Case{1, "yyyy-mm-dd dddd", "1900-01-01 Sunday"},
    Case{59, "yyyy-mm-dd dddd", "1900-02-28 Tuesday"},
    Case{60, "yyyy-mm-dd dddd", "1900-02-29 Wednesday"},
    Case{61, "yyyy-mm-dd dddd", "1900-03-01 Thursday"},
    Case{2958465, "yyyy-mm-dd", "9999-12-31"},
    Case{0, "yyyy-mm-dd dddd", "1904-01-01 Friday", Loc::En, true},
    Case{45306, "yyyy-mm-dd", "2028-01-16", Loc::En, true},
    // Beyond the calendar Excel fills the cell with "#"; the other programs show a date.
    Case{-45306, "yyyy-mm-dd", "########"},
    Case{3000000, "yyyy-mm-dd", "########"},
    Case{2957004, "yyyy-mm-dd", "########", Loc::En, true},
    Case{-0.5, "[h]:mm", "########"},
    Case{-0.5, "[h]:mm;-[h]:mm", "-12:00"},
    Case{45306.6041666667, "dd.mm.yyyy hh:mm", "15.01.2024 14:30", Loc::Ru},
    Case{45306.6041666667, "d mmmm yyyy", "15 января 2024", Loc::Ru},
    Case{45306.6041666667, "dddd, ddd", "понедельник, пн", Loc::Ru},
    Case{0.0000115, "mm:ss.0", "00:01,0", Loc::Ru}));

TEST(NumberFormat, TextSectionAppliesToStrings)
{
    struct TextCase {
        const char* code;
        const char* expected;
    };
    const TextCase cases[] = {
        {"0.00", "abc"},            // no text section: as stored
        {"@", "abc"},
        {"\"x\"@", "xabc"},
        {"0;0;0;\"<\"@\">\"", "<abc>"},
        {"0;0;0;", ""},             // an empty text section hides strings
        {"_(@_)", " abc "},
        {"General", "abc"},
    };
    for (const auto& c : cases) {
        std::string out;
        xls::NumberFormat::parse(c.code).formatText("abc", out);
        EXPECT_EQ(out, c.expected) << c.code;
    }
    // A text-only code leaves numbers to General.
    EXPECT_EQ(formatNumber(12.5, "@", NumberLocale::enUS(), false), "12.5");
    EXPECT_EQ(formatNumber(5, "\"x\"@", NumberLocale::enUS(), false), "5");
}

TEST(NumberFormat, NonFiniteValuesShowAnError)
{
    for (const char* code : {"General", "0.00", "yyyy-mm-dd", "# ?/?"}) {
        EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN(), code, NumberLocale::enUS(), false), "#NUM!");
        EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity(), code, NumberLocale::enUS(), false), "#NUM!");
    }
}

TEST(NumberFormat, MalformedCodesRenderSomething)
{
    struct Odd {
        const char* code;
        double value;
        const char* expected;
    };
    const Odd cases[] = {
        {"\"unterminated", 5, "unterminated"},
        {"[Blue0", 5, "[Blue5"}, // an unterminated bracket is text
        {"0\\", 5, "5"},
        {"0_", 5, "5"},
        {"[>abc]0", 5, "5"},
        {"[]0", 5, "5"},
        {"0.00.00", 1.5, "1.50.00"},
        {"0E+0E+0", 12345, "1E+0E+4"},
        {"a/b", 5, "a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.code, NumberLocale::enUS(), false), c.expected) << c.code;
}

// Codes from hostile files: the work and the text must stay proportional to the code's length.
TEST(NumberFormat, HostileCodesStayLinear)
{
    const auto en = NumberLocale::enUS();
    const size_t n = 200000;
    const std::string cases[] = {
        std::string(n, '0'),
        "0." + std::string(n, '0'),
        "0.0E+" + std::string(n, '0'),
        "0" + std::string(n, '%'),
        "0" + std::string(n, ','),
        std::string(n, ';'),
        std::string(n, '['),
        std::string(n, '[') + "]",
        std::string(n, '"'),
        std::string(n, 'y') + std::string(n, 'm') + std::string(n, 'h'),
        std::string(n, '?') + "/" + std::string(n, '?'),
        "[h" + std::string(n, 'h') + "]",
        std::string(n, '\\'),
        std::string(n, '*'),
    };
    for (const auto& code : cases) {
        for (double v : {0.0, 1.5, -1e300, 1e300, 45306.5}) {
            const std::string text = formatNumber(v, code, en, false);
            EXPECT_LE(text.size(), 2 * code.size() + 2600) << code.substr(0, 20);
        }
    }
}

} // namespace
