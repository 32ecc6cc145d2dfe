/*
 * Builds the number and date conventions of the process's default locale from ICU data. system()
 * starts with a default NumberLocale and overwrites it group by group: separators, short date
 * pattern, month and day names, AM/PM texts. A group that ICU cannot supply keeps its default. ICU
 * text passes through utf8(), the date pattern also through widenYear(), and the words for true
 * and false come from a table keyed by language.
 */
#include "CellText.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cstring>
#include <memory>

namespace xls {

namespace {

std::string utf8(const icu::UnicodeString& s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Windows short dates show four-digit years where ICU's short pattern has two ("M/d/yy" for en-US), and
// Excel's built-in date format follows Windows.
std::string widenYear(const std::string& pattern)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        // Text in quotes is literal, so a "y" in it is no year field. A doubled quote flips the
        // flag twice and leaves the state as it was.
        if (c == '\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == 'y') {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == 'y')
                ++j;
            // Only a run of exactly two is widened: "M/d/yy" gives "M/d/yyyy", while "y" and
            // "yyyy" pass unchanged.
            out += j - i == 2 ? "yyyy" : pattern.substr(i, j - i);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

struct BooleanTexts {
    const char* language;
    const char* trueText;
    const char* falseText;
};

// What a spreadsheet of that language shows for TRUE and FALSE; ICU has no data for these.
constexpr BooleanTexts kBooleans[] = {
    {"ru", "ИСТИНА", "ЛОЖЬ"}, {"de", "WAHR", "FALSCH"}, {"fr", "VRAI", "FAUX"},
    {"es", "VERDADERO", "FALSO"}, {"it", "VERO", "FALSO"},
};

} // namespace

NumberLocale NumberLocale::system()
{
    const icu::Locale& locale = icu::Locale::getDefault();
    const std::string language = locale.getLanguage();
    // A process without a real language setting, such as one in the POSIX locale, gets the fixed
    // en-US conventions.
    if (language.empty() || language == "root" || std::strcmp(locale.getVariant(), "POSIX") == 0)
        return enUS();

    NumberLocale l;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        l.decimalSeparator = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        l.thousandsSeparator = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    }
    std::unique_ptr<icu::DateFormat> shortDate(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    // A null pointer or another kind of formatter fails the cast, and the default pattern stays.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(shortDate.get())) {
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        l.shortDatePattern = widenYear(utf8(pattern));
    }
    // ICU calls do nothing when handed a failed status, so an earlier failure must not carry over.
    status = U_ZERO_ERROR;
    const icu::DateFormatSymbols names(locale, status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        using S = icu::DateFormatSymbols;
        const icu::UnicodeString* months = names.getMonths(count, S::FORMAT, S::WIDE);
        for (int32_t i = 0; i < count && i < 12; ++i)
            l.monthNames[size_t(i)] = utf8(months[i]);
        months = names.getMonths(count, S::FORMAT, S::ABBREVIATED);
        for (int32_t i = 0; i < count && i < 12; ++i)
            l.monthAbbrevs[size_t(i)] = utf8(months[i]);
        // ICU's weekday arrays start at index 1 (Sunday).
        const icu::UnicodeString* days = names.getWeekdays(count, S::FORMAT, S::WIDE);
        for (int32_t i = 1; i < count && i <= 7; ++i)
            l.dayNames[size_t(i - 1)] = utf8(days[i]);
        days = names.getWeekdays(count, S::FORMAT, S::ABBREVIATED);
        for (int32_t i = 1; i < count && i <= 7; ++i)
            l.dayAbbrevs[size_t(i - 1)] = utf8(days[i]);
        const icu::UnicodeString* ampm = names.getAmPmStrings(count);
        if (count >= 2) {
            l.am = utf8(ampm[0]);
            l.pm = utf8(ampm[1]);
        }
    }
    for (const auto& b : kBooleans) {
        // Only the language is compared, so "de" serves Germany and Austria alike; an unlisted
        // language keeps the default words.
        if (language == b.language) {
            l.trueText = b.trueText;
            l.falseText = b.falseText;
        }
    }
    return l;
}

} // namespace xls
