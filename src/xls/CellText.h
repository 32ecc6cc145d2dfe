#pragma once
// The text of a cell as a spreadsheet shows it when its column is wide enough.
#include "Workbook.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace xls {

// What the displayed text takes from the user's regional settings. Format codes always store "." and ","
// and the order of the short date (built-in format 14) comes from here.
struct NumberLocale {
    std::string decimalSeparator = ".";
    std::string thousandsSeparator = ",";
    std::string shortDatePattern = "M/d/yyyy"; // ICU/Qt-style pattern for built-in format 14
    std::string timeSeparator = ":";
    std::string am = "AM";
    std::string pm = "PM";
    std::array<std::string, 12> monthNames{"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 12> monthAbbrevs{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 7> dayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::array<std::string, 7> dayAbbrevs{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string trueText = "TRUE";
    std::string falseText = "FALSE";

    static NumberLocale enUS() { return {}; }
    static NumberLocale ruRU();
    // The user's regional settings, from ICU's default locale; en-US for the "C"/POSIX locale.
    static NumberLocale system();
};

// Renders a number through a format code (the whole code, all its sections).
std::string formatNumber(double value, std::string_view formatCode, const NumberLocale& locale, bool date1904);

// Renders cells of one workbook. Parsed formats are cached per format id, so a renderer is cheap to use for
// every cell of a sheet; it tolerates XFs and formats appended to the workbook after it was made.
// Not thread-safe.
class CellTextRenderer {
public:
    CellTextRenderer(const Workbook& workbook, NumberLocale locale);
    ~CellTextRenderer();
    CellTextRenderer(const CellTextRenderer&) = delete;
    CellTextRenderer& operator=(const CellTextRenderer&) = delete;

    std::string text(const Cell& cell) const;
    void appendText(const Cell& cell, std::string& out) const;
    const NumberLocale& locale() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace xls
