/*
 * Compares sheet names without regard to case and validates new ones. Comparison tries equal
 * bytes, then a plain ASCII loop, and converts to UTF-16 through ICU only when a name has other
 * characters. Validation decodes the UTF-8 once, checking characters and counting length together,
 * and throws on the first broken rule.
 */
#include "host/HostData.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace host {

namespace {

bool isAscii(std::string_view s)
{
    // The bytes are read as unsigned because a signed char is negative from 0x80 up and would pass
    // the test.
    for (unsigned char c : s) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool sameSheetName(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (lowerAscii(a[i]) != lowerAscii(b[i]))
                return false;
        }
        return true;
    }
    // Cyrillic names ("Лист1" and "ЛИСТ1") are the same sheet too, so fold the full Unicode case.
    const auto ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const auto ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

void checkSheetName(std::string_view name)
{
    const std::string rule = "Имя листа должно содержать от 1 до 31 символа, не может содержать символы "
                             ": \\ / ? * [ ] и не может начинаться или заканчиваться апострофом.";
    if (name.empty())
        throw Error("Имя листа не может быть пустым. " + rule);
    // The file stores sheet names in UTF-16, and the 31-character limit counts its code units.
    size_t units = 0;
    int32_t i = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    while (i < length) {
        UChar32 c;
        // Moves i past the whole sequence and leaves c negative when the bytes are malformed.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            throw Error("Имя листа содержит недопустимые байты (не UTF-8).");
        if (c < 0x20 || c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']')
            throw Error("Недопустимое имя листа " + inQuotes(name) + ". " + rule);
        // A character above 0xFFFF takes a surrogate pair, so 30 letters and one emoji make 32
        // units and are refused.
        units += c > 0xFFFF ? 2 : 1;
    }
    if (units > 31)
        throw Error("Слишком длинное имя листа " + inQuotes(name) + ". " + rule);
    // Needs the empty-name check above. Testing single bytes is enough, since UTF-8 never uses an
    // ASCII byte inside a longer sequence.
    if (name.front() == '\'' || name.back() == '\'')
        throw Error("Недопустимое имя листа " + inQuotes(name) + ". " + rule);
}

} // namespace host
