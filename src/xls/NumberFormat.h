#pragma once
// Number format codes in two stages: parse() turns a code into sections of tokens once, format() renders a
// value from them as often as needed. Rendering appends to the caller's string and allocates nothing else.
#include "CellText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

class NumberFormat {
public:
    // Never throws on a bad code: what cannot be understood is shown literally, as the spreadsheet programs
    // tolerate codes written by other programs. Work and memory are linear in the length of the code.
    static NumberFormat parse(std::string_view code);
    // General, the format of an id without a code.
    static NumberFormat general();

    void format(double value, const NumberLocale& locale, bool date1904, std::string& out) const;
    // Strings go through the text section (the fourth one, or a last section with "@"); without one they
    // are shown as they are.
    void formatText(std::string_view text, std::string& out) const;

    bool isDateTime() const;

    enum class Op : uint8_t { None, Eq, Ne, Lt, Le, Gt, Ge };
    enum class Kind : uint8_t { Empty, General, Number, Fraction, DateTime, Text };

    enum class T : uint8_t {
        Literal,   // text at [offset, offset + length) of the section's literal buffer
        Digit,     // 0 # ?  (ch); region tells what it stands for
        Comma,     // "," until it is known to group thousands, scale by 1000 or be shown
        Point,     // the decimal point of a number, or the point before fractions of a second
        Percent,   // "%": shown, and the value is multiplied by 100
        Exponent,  // E+ / E- (ch = 'E' or 'e', width = 1 when "+" is shown for positive exponents)
        General,   // "General" inside a section
        At,        // "@"
        Slash,     // "/" of a fraction
        FixedDenominator, // the digits after "/" in "# ?/8": value in number
        Year, Month, Day, Hour, Minute, Second, // width = the number of letters
        SubSecond, // ".0", ".00", ".000": width digits
        ElapsedHours, ElapsedMinutes, ElapsedSeconds, // [h] [mm] [ss]
        AmPm,      // AM/PM
        AP,        // A/P; ch = 'A' or 'a' as written
    };
    enum class Region : uint8_t { None, Integer, Fraction, Exponent, Whole, Numerator, Denominator };

    struct Token {
        T type = T::Literal;
        Region region = Region::None;
        char ch = 0;
        uint16_t width = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t number = 0;
    };

    struct Section {
        Kind kind = Kind::Empty;
        Op op = Op::None;
        double operand = 0;
        std::vector<Token> tokens;
        std::string literals;
        // Numbers
        uint32_t integerDigits = 0;
        uint32_t fractionDigits = 0;
        uint32_t exponentDigits = 0;
        uint32_t numeratorDigits = 0;
        uint32_t denominatorDigits = 0;
        int32_t scale = 0; // power of ten: +2 per "%", -3 per trailing ","
        bool grouping = false;
        bool engineering = false; // "##0.0E+0": exponents in steps of the integer digits
        // Dates
        bool twelveHour = false;
        uint8_t subSecondDigits = 0;
        bool hasDate = false;
    };

private:
    const Section* sectionFor(double value, bool& showSign) const;

    std::vector<Section> m_sections; // number sections (at most three) first
    int m_textSection = -1;          // index into m_sections, or -1
    size_t m_numberSections = 0;
    bool m_conditional = false;
};

// General: at most 11 characters besides the sign, 15 significant digits at most, scientific when fixed
// notation does not fit.
void appendGeneral(double value, const NumberLocale& locale, std::string& out);

} // namespace xls
