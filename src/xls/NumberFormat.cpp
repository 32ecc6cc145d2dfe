/*
 * Compiles spreadsheet number format codes into tokens and renders values with them.
 * NumberFormat::parse splits a code at semicolons, SectionParser turns each section into tokens,
 * and finishSection settles the section's kind and the meaning of ambiguous tokens. For a value,
 * format picks a section and passes it to a Renderer, which walks the tokens in order and appends
 * text. Renderer relies on the regions and digit counts set by finishSection, so a section must be
 * finished before it is rendered. Tokens refer to their text by offset in the section's own
 * literals string.
 */
#include "NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace xls {

namespace {

using T = NumberFormat::T;
using Region = NumberFormat::Region;
using Kind = NumberFormat::Kind;
using Op = NumberFormat::Op;
using Section = NumberFormat::Section;
using Token = NumberFormat::Token;

// Excel keeps 15 significant digits; every rounding below works on these decimal digits, never on the binary
// double, so 2.675 rounds to 2.68 as a spreadsheet shows it. value = 0.d[0]d[1]...d[n-1] * 10^exp.
struct Decimal {
    // Room for the 20 digits of the largest uint64_t; there is no terminator. Trailing zeros are
    // not stored: 1200 is the digits 12 with exp 4, and zero has n = 0.
    char d[24];
    int n = 0;
    int exp = 0; // digits before the decimal point; <= 0 for values below 1

    // Positions outside the stored digits read as zero, which supplies both the trailing zeros of
    // 1200 and the leading ones of 0.001.
    char digitAt(int pos) const { return pos >= 0 && pos < n ? d[pos] : '0'; }
    int integerDigits() const { return n > 0 ? std::max(exp, 0) : 0; }
};

// Prints 15 significant digits and reads them back: 123.45 becomes 1.23450000000000e+02, so the
// digits are 12345 after stripping and exp is 2 + 1 = 3.
Decimal toDecimal(double x) // x >= 0, finite
{
    Decimal r;
    if (x == 0)
        return r;
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    const char* p = buf;
    r.d[r.n++] = *p++;
    if (*p == '.') {
        ++p;
        while (*p != 'e')
            r.d[r.n++] = *p++;
    }
    ++p;
    // from_chars does not accept a plus sign, so it is skipped by hand.
    if (*p == '+')
        ++p;
    int e = 0;
    std::from_chars(p, res.ptr, e);
    r.exp = e + 1;
    // Keeps the last stored digit non-zero; the fraction rendering in number depends on that.
    while (r.n > 0 && r.d[r.n - 1] == '0')
        --r.n;
    return r;
}

Decimal fromInteger(uint64_t v)
{
    Decimal r;
    if (v == 0)
        return r;
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    r.n = static_cast<int>(res.ptr - buf);
    std::memcpy(r.d, buf, static_cast<size_t>(r.n));
    // Set before the zeros are stripped, because it counts the integer digits of the full number.
    r.exp = r.n;
    while (r.n > 0 && r.d[r.n - 1] == '0')
        --r.n;
    return r;
}

// Keeps the first `keep` digits, rounding half away from zero.
void roundDigits(Decimal& v, long keep)
{
    if (keep >= v.n)
        return;
    // The value is below a tenth of the last place kept, so it rounds to zero: 0.0006 to two
    // decimals has exp -3 and keep = -1.
    if (keep < 0) {
        v.n = 0;
        v.exp = 0;
        return;
    }
    const bool up = v.d[keep] >= '5';
    v.n = static_cast<int>(keep);
    if (up) {
        int i = v.n - 1;
        while (i >= 0 && v.d[i] == '9')
            --i;
        // Every kept digit was 9, or none was kept, so the carry makes a new leading digit. 9.99
        // to one decimal becomes digit 1 with exp 2, that is 10; 0.006 to two decimals becomes
        // 0.01.
        if (i < 0) {
            v.d[0] = '1';
            v.n = 1;
            ++v.exp;
            return;
        }
        ++v.d[i];
        // The nines passed over have turned into zeros, and trailing zeros are not stored: 1.299
        // to two decimals ends as 1.3.
        v.n = i + 1;
    }
    while (v.n > 0 && v.d[v.n - 1] == '0')
        --v.n;
    if (v.n == 0)
        v.exp = 0;
}

// Counts the digits to keep from the left: 123.456 to one decimal keeps 3 + 1 = 4 and gives 123.5.
// With negative exp the leading zeros after the point use up places.
void roundFraction(Decimal& v, long decimals)
{
    if (v.n > 0)
        roundDigits(v, long(v.exp) + decimals);
}

void appendUnsigned(uint64_t v, std::string& out, int minWidth = 1)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    for (auto w = res.ptr - buf; w < minWidth; ++w)
        out += '0';
    out.append(buf, res.ptr);
}

void appendFixed(const Decimal& d, const NumberLocale& locale, std::string& out)
{
    // Values below 1 have no integer digits, so the zero before the separator is added here.
    if (d.integerDigits() == 0)
        out += '0';
    for (int i = 0; i < d.integerDigits(); ++i)
        out += d.digitAt(i);
    if (d.n > d.exp) {
        out += locale.decimalSeparator;
        // Starts at a negative position for small values: 0.001 has exp -2, and digitAt gives the
        // two zeros before the 1.
        for (int pos = d.exp; pos < d.n; ++pos)
            out += d.digitAt(pos);
    }
}

// Takes a copy, since it rounds to six significant digits: 123456789012 becomes 1.23457E+11. The
// value must not be zero, because the first digit is read unconditionally.
void appendScientific(Decimal d, const NumberLocale& locale, std::string& out)
{
    roundDigits(d, 6);
    out += d.d[0];
    if (d.n > 1) {
        out += locale.decimalSeparator;
        out.append(d.d + 1, static_cast<size_t>(d.n - 1));
    }
    const int e = d.exp - 1;
    out += 'E';
    out += e < 0 ? '-' : '+';
    appendUnsigned(static_cast<uint64_t>(std::abs(e)), out, 2);
}

constexpr const char* kHashes = "########";

// ---- parsing ----

size_t codePointLength(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    // A stray byte counts as one, so the parser moves forward even on text that is not valid
    // UTF-8.
    return 1;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Folds only the searched text, so `what` must be given in lower case, and `i` must not exceed the
// length of `s`.
bool startsWithNoCase(std::string_view s, size_t i, std::string_view what)
{
    if (s.size() - i < what.size())
        return false;
    for (size_t k = 0; k < what.size(); ++k) {
        if (lower(s[i + k]) != what[k])
            return false;
    }
    return true;
}

bool isDateToken(T t)
{
    switch (t) {
    case T::Year: case T::Month: case T::Day: case T::Hour: case T::Minute: case T::Second: case T::SubSecond:
    case T::ElapsedHours: case T::ElapsedMinutes: case T::ElapsedSeconds: case T::AmPm: case T::AP:
        return true;
    default:
        return false;
    }
}

// Turns the code of one section into tokens without deciding what they mean in context; "m" is
// recorded as a month here, and a comma is just a comma. The finish functions settle that once the
// whole section is known.
class SectionParser {
public:
    explicit SectionParser(Section& s) : m_s(s) {}

    void literal(std::string_view text)
    {
        if (text.empty())
            return;
        // Neighbouring pieces of text are merged into one token, provided that the earlier piece
        // ends where the string ends, because a token covers a single unbroken range.
        if (!m_s.tokens.empty() && m_s.tokens.back().type == T::Literal &&
            m_s.tokens.back().offset + m_s.tokens.back().length == m_s.literals.size()) {
            m_s.tokens.back().length += static_cast<uint32_t>(text.size());
        } else {
            Token t;
            t.offset = static_cast<uint32_t>(m_s.literals.size());
            t.length = static_cast<uint32_t>(text.size());
            m_s.tokens.push_back(t);
        }
        m_s.literals.append(text);
    }
    void token(T type, char ch = 0, uint16_t width = 0)
    {
        Token t;
        t.type = type;
        t.ch = ch;
        t.width = width;
        m_s.tokens.push_back(t);
    }

    void parse(std::string_view code)
    {
        bool modifiersOnly = true; // "[Red]" alone means General in red
        // Found once, so that a code full of opening brackets does not cause a search to the end
        // for each of them.
        const size_t lastClose = code.rfind(']');
        size_t i = 0;
        while (i < code.size()) {
            const char c = code[i];
            if (c != '[')
                modifiersOnly = false;
            switch (c) {
            case '"': {
                const size_t end = code.find('"', i + 1);
                // A quote that is not closed takes the rest of the section as text.
                const size_t stop = end == std::string_view::npos ? code.size() : end;
                literal(code.substr(i + 1, stop - i - 1));
                i = stop == code.size() ? stop : stop + 1;
                continue;
            }
            case '\\':
            case '_':
            case '*': {
                // The character after the sign is taken as a whole code point, so a multi-byte one
                // is not split. At the end of the section there is nothing to take, and the length
                // is 0.
                const size_t len = i + 1 < code.size() ? codePointLength(static_cast<unsigned char>(code[i + 1])) : 0;
                const size_t take = std::min(len, code.size() - i - 1);
                if (c == '\\')
                    literal(code.substr(i + 1, take));
                else if (c == '_')
                    literal(" ");
                // '*' repeats its character to fill the column; with a column wide enough it adds nothing.
                i += 1 + take;
                continue;
            }
            case '[':
                // A closing bracket further on guarantees that the search succeeds; without one
                // the bracket is plain text.
                if (lastClose != std::string_view::npos && lastClose > i) {
                    const size_t end = code.find(']', i);
                    bracket(code.substr(i + 1, end - i - 1));
                    i = end + 1;
                } else {
                    literal("[");
                    ++i;
                }
                continue;
            case '0': case '#': case '?':
                token(T::Digit, c);
                ++i;
                continue;
            case '.':
                token(T::Point, '.');
                ++i;
                continue;
            case ',':
                token(T::Comma, ',');
                ++i;
                continue;
            case '%':
                token(T::Percent, '%');
                ++i;
                continue;
            case '@':
                token(T::At, '@');
                ++i;
                continue;
            case '/': {
                token(T::Slash, '/');
                ++i;
                size_t j = i;
                while (j < code.size() && code[j] >= '0' && code[j] <= '9')
                    ++j;
                // Digits after the slash are a fixed denominator, as in "# ?/16": the text is kept
                // for display and the value for the arithmetic. A run that starts with 0 is left
                // to become digit placeholders.
                if (j > i && code[i] != '0') {
                    Token t;
                    t.type = T::FixedDenominator;
                    t.offset = static_cast<uint32_t>(m_s.literals.size());
                    t.length = static_cast<uint32_t>(j - i);
                    m_s.literals.append(code.substr(i, j - i));
                    uint64_t v = 0;
                    // Stops before the number can overflow, and the result is then held at
                    // 1000000000.
                    for (size_t k = i; k < j && v < 1000000000; ++k)
                        v = v * 10 + uint64_t(code[k] - '0');
                    t.number = static_cast<uint32_t>(std::min<uint64_t>(v, 1000000000));
                    m_s.tokens.push_back(t);
                    i = j;
                }
                continue;
            }
            case 'E': case 'e':
                if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
                    // The width records which sign was written: 1 for "E+", which shows a plus on
                    // exponents that are not negative, and 0 for "E-".
                    token(T::Exponent, c, code[i + 1] == '+' ? 1 : 0);
                    i += 2;
                    continue;
                }
                break;
            case 'G': case 'g':
                if (startsWithNoCase(code, i, "general")) {
                    token(T::General);
                    i += 7;
                    continue;
                }
                break;
            case 'A': case 'a':
                if (startsWithNoCase(code, i, "am/pm")) {
                    token(T::AmPm);
                    i += 5;
                    continue;
                }
                // The letter is kept, because the case written in the code decides the case shown.
                if (startsWithNoCase(code, i, "a/p")) {
                    token(T::AP, c);
                    i += 3;
                    continue;
                }
                break;
            default:
                break;
            }
            // A run of one letter becomes a single token whose width is the length of the run, so
            // "yyyy" is a year of width 4. The cap keeps the length within 16 bits.
            const char l = lower(c);
            if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
                size_t j = i;
                while (j < code.size() && lower(code[j]) == l)
                    ++j;
                const auto width = static_cast<uint16_t>(std::min<size_t>(j - i, 60000));
                const T type = l == 'y' ? T::Year : l == 'm' ? T::Month : l == 'd' ? T::Day : l == 'h' ? T::Hour : T::Second;
                token(type, 0, width);
                i = j;
                continue;
            }
            // Everything else stands for itself, such as the colon in "h:mm" or a letter without a
            // meaning.
            const size_t len = std::min(codePointLength(static_cast<unsigned char>(c)), code.size() - i);
            literal(code.substr(i, len));
            i += len;
        }
        m_modifiersOnly = modifiersOnly;
    }

    bool modifiersOnly() const { return m_modifiersOnly; }

private:
    void bracket(std::string_view content)
    {
        if (content.empty())
            return;
        if (content[0] == '$') {
            // [$€-407]: a currency symbol, then the locale it was written in.
            const size_t dash = content.find('-', 1);
            // In "[$-409]" the dash is at position 1, so the text is empty and no token is added;
            // "[$USD]" has no dash and gives the whole "USD".
            literal(content.substr(1, (dash == std::string_view::npos ? content.size() : dash) - 1));
            return;
        }
        const char l = lower(content[0]);
        if (l == 'h' || l == 'm' || l == 's') {
            bool same = true;
            for (char c : content)
                same = same && lower(c) == l;
            // The letters must all be the same, so "[hh]" counts elapsed hours while "[Magenta]",
            // which also begins with an m, falls through and is ignored.
            if (same) {
                const T type = l == 'h' ? T::ElapsedHours : l == 'm' ? T::ElapsedMinutes : T::ElapsedSeconds;
                token(type, 0, static_cast<uint16_t>(std::min<size_t>(content.size(), 60000)));
                return;
            }
        }
        if (content[0] == '<' || content[0] == '>' || content[0] == '=') {
            // The first condition in a section counts; later ones are dropped.
            if (m_s.op != Op::None)
                return;
            size_t k = 1;
            Op op = Op::Eq;
            if (content[0] == '<') {
                op = Op::Lt;
                if (content.size() > 1 && content[1] == '=') { op = Op::Le; k = 2; }
                else if (content.size() > 1 && content[1] == '>') { op = Op::Ne; k = 2; }
            } else if (content[0] == '>') {
                op = Op::Gt;
                if (content.size() > 1 && content[1] == '=') { op = Op::Ge; k = 2; }
            }
            while (k < content.size() && content[k] == ' ')
                ++k;
            double v = 0;
            const auto res = std::from_chars(content.data() + k, content.data() + content.size(), v);
            // The condition is stored only when a number follows: "[>=100]" gives Ge and 100,
            // while "[>abc]" leaves the section without a condition.
            if (res.ec == std::errc()) {
                m_s.op = op;
                m_s.operand = v;
            }
            return;
        }
        // Colours ([Red], [Color12]), [DBNum1], [NatNum1] and the like change nothing in the text.
    }

    Section& m_s;
    bool m_modifiersOnly = true;
};

// Turns a token back into the characters it was written with, for use where its special meaning
// does not apply. It adds no tokens, so references and indexes into the list stay valid while
// callers loop.
void toLiteral(Section& s, Token& t)
{
    char buf[3] = {0, 0, 0};
    std::string_view text;
    switch (t.type) {
    case T::Digit: case T::Point: case T::Percent: case T::Slash: case T::At: case T::Comma:
        buf[0] = t.ch;
        text = std::string_view(buf, 1);
        break;
    case T::Exponent:
        buf[0] = t.ch;
        buf[1] = t.width ? '+' : '-';
        text = std::string_view(buf, 2);
        break;
    // Its digits were stored in the literals when it was parsed, so changing the type is enough.
    case T::FixedDenominator:
        t.type = T::Literal;
        t.number = 0;
        return;
    case T::General:
        text = "General";
        break;
    default:
        return;
    }
    t.type = T::Literal;
    t.number = 0;
    t.offset = static_cast<uint32_t>(s.literals.size());
    t.length = static_cast<uint32_t>(text.size());
    s.literals.append(text);
}

bool isComma(const Token& t)
{
    return t.type == T::Comma;
}

// Makes two passes: the first settles fractions of a second and turns number signs into text, and
// the second decides between month and minute, which needs the neighbouring date tokens.
void finishDateTime(Section& s)
{
    s.kind = Kind::DateTime;
    auto& tk = s.tokens;
    for (size_t i = 0; i < tk.size(); ++i) {
        Token& t = tk[i];
        // A point followed by zeros, as in "ss.00", is a fraction of a second; any other point is
        // shown as it is.
        if (t.type == T::Point && i + 1 < tk.size() && tk[i + 1].type == T::Digit && tk[i + 1].ch == '0') {
            size_t j = i + 1;
            while (j < tk.size() && tk[j].type == T::Digit && tk[j].ch == '0')
                ++j;
            // Fractions of a second go to milliseconds at most, as in Excel.
            const size_t width = std::min<size_t>(j - i - 1, 3);
            t.type = T::SubSecond;
            t.width = static_cast<uint16_t>(width);
            s.subSecondDigits = std::max<uint8_t>(s.subSecondDigits, static_cast<uint8_t>(width));
            // The SubSecond token prints its digits itself, so the zeros it covers are blanked.
            // Zeros beyond the third stay as text: ".0000" shows three digits and then a 0.
            for (size_t k = i + 1; k < j; ++k) {
                if (k > i + width) {
                    toLiteral(s, tk[k]);
                } else {
                    tk[k] = Token{};
                }
            }
            i = j - 1;
            continue;
        }
        // Signs that mean something in numbers are plain text here, such as the slashes in
        // "d/m/yyyy".
        if (!isDateToken(t.type) && t.type != T::Literal)
            toLiteral(s, t);
        else if (t.type == T::AmPm || t.type == T::AP)
            s.twelveHour = true;
        else if (t.type == T::Year || t.type == T::Day)
            s.hasDate = true;
    }
    // "m" is minutes right after an hour or right before a second, a month otherwise.
    int previous = -1;
    for (size_t i = 0; i < tk.size(); ++i) {
        if (!isDateToken(tk[i].type))
            continue;
        // Three or more letters ask for a month name, so just "m" and "mm" are in doubt. In "h:mm"
        // the hour before decides and in "mm:ss" the second after; literals between them are
        // skipped. In "yyyy-mm-dd" neither applies and it stays a month.
        if (tk[i].type == T::Month && tk[i].width <= 2) {
            bool minute = previous >= 0 && (tk[size_t(previous)].type == T::Hour || tk[size_t(previous)].type == T::ElapsedHours);
            if (!minute) {
                for (size_t j = i + 1; j < tk.size(); ++j) {
                    if (isDateToken(tk[j].type)) {
                        minute = tk[j].type == T::Second || tk[j].type == T::ElapsedSeconds;
                        break;
                    }
                }
            }
            if (minute)
                tk[i].type = T::Minute;
        }
        // Set here and not in the first pass, because a month is certain only now. A section
        // without a date part skips the calendar arithmetic in dateTime.
        if (tk[i].type == T::Month)
            s.hasDate = true;
        previous = static_cast<int>(i);
    }
}

// Finds the exponent and the point, tries to read the section as a fraction, and otherwise gives
// each digit placeholder a region and works out what the commas do. The exponent is found first,
// because a point counts only in front of it.
void finishNumber(Section& s)
{
    auto& tk = s.tokens;
    constexpr size_t npos = std::numeric_limits<size_t>::max();
    size_t point = npos, exponent = npos;
    for (size_t i = 0; i < tk.size(); ++i) {
        if (tk[i].type == T::Exponent) {
            if (exponent == npos)
                exponent = i;
            else
                toLiteral(s, tk[i]);
        }
    }
    for (size_t i = 0; i < tk.size(); ++i) {
        if (tk[i].type == T::Point) {
            // With no exponent its index is the largest size_t, so the comparison holds for every
            // position.
            if (point == npos && i < exponent)
                point = i;
            else
                toLiteral(s, tk[i]);
        }
    }

    // A fraction: digits, "/", digits or a fixed denominator; no decimal point, no exponent.
    if (point == npos && exponent == npos) {
        for (size_t sl = 0; sl < tk.size(); ++sl) {
            if (tk[sl].type != T::Slash)
                continue;
            // Walks back over text and then over placeholders. In "# ?/?" the tokens are "#", a
            // space, "?", the slash and "?", so the numerator is the third token and the "#" is
            // left for the whole part.
            size_t numEnd = sl;
            while (numEnd > 0 && tk[numEnd - 1].type == T::Literal)
                --numEnd;
            size_t numBegin = numEnd;
            while (numBegin > 0 && tk[numBegin - 1].type == T::Digit)
                --numBegin;
            size_t den = sl + 1;
            while (den < tk.size() && tk[den].type == T::Literal)
                ++den;
            // Only the first slash is tried; if it has no digits on both sides, the section is
            // read as a plain number and the slash becomes text.
            if (numBegin == numEnd || den >= tk.size() ||
                (tk[den].type != T::Digit && tk[den].type != T::FixedDenominator))
                break;
            s.kind = Kind::Fraction;
            for (size_t i = 0; i < numBegin; ++i) {
                if (tk[i].type == T::Digit) {
                    tk[i].region = Region::Whole;
                    ++s.integerDigits;
                }
            }
            for (size_t i = numBegin; i < numEnd; ++i) {
                tk[i].region = Region::Numerator;
                ++s.numeratorDigits;
            }
            if (tk[den].type == T::FixedDenominator) {
                tk[den].region = Region::Denominator;
            } else {
                for (size_t i = den; i < tk.size() && tk[i].type == T::Digit; ++i) {
                    tk[i].region = Region::Denominator;
                    ++s.denominatorDigits;
                }
            }
            // Whatever found no place in the fraction is shown as written: further slashes,
            // commas, percent signs and spare digit placeholders.
            for (size_t i = 0; i < tk.size(); ++i) {
                Token& t = tk[i];
                if (i == sl)
                    continue;
                if ((t.type == T::Digit && t.region == Region::None) || t.type == T::Slash ||
                    (t.type == T::FixedDenominator && t.region == Region::None) || isComma(t) ||
                    t.type == T::Percent)
                    toLiteral(s, t);
            }
            return;
        }
    }

    s.kind = Kind::Number;
    for (size_t i = 0; i < tk.size(); ++i) {
        Token& t = tk[i];
        if (t.type == T::Digit) {
            // Digits after the exponent sign belong to it, whether or not there is a point;
            // without an exponent this test is false for every token.
            if (i > exponent) {
                t.region = Region::Exponent;
                ++s.exponentDigits;
            } else if (point != npos && i > point) {
                t.region = Region::Fraction;
                ++s.fractionDigits;
            } else {
                t.region = Region::Integer;
                if (t.ch == '#' && exponent != npos)
                    s.engineering = true;
                ++s.integerDigits;
            }
        } else if (t.type == T::Slash || t.type == T::FixedDenominator) {
            toLiteral(s, t);
        }
    }
    // A "#" before the point with more than one integer place asks for exponents in steps of that
    // many places: "##0.0E+0" has three, so its exponents are multiples of 3.
    s.engineering = s.engineering && s.integerDigits > 1;

    // Commas: between integer digits they group thousands; right after the last digit of a part each one
    // divides by 1000; anywhere else they are shown.
    bool anyComma = false;
    for (const Token& t : tk)
        anyComma = anyComma || isComma(t);
    if (anyComma) {
        uint32_t intSeen = 0, fracSeen = 0;
        std::vector<std::pair<uint32_t, uint32_t>> after(tk.size());
        for (size_t i = tk.size(); i > 0; --i) {
            // For each token, the integer and fraction placeholders to its right, stored before
            // the token itself is counted.
            after[i - 1] = {intSeen, fracSeen};
            if (tk[i - 1].type == T::Digit && tk[i - 1].region == Region::Integer)
                ++intSeen;
            if (tk[i - 1].type == T::Digit && tk[i - 1].region == Region::Fraction)
                ++fracSeen;
        }
        uint32_t digitsBefore = 0, intBefore = 0;
        for (size_t i = 0; i < tk.size(); ++i) {
            Token& t = tk[i];
            if (t.type == T::Digit && t.region != Region::Exponent) {
                ++digitsBefore;
                if (t.region == Region::Integer)
                    ++intBefore;
            }
            if (!isComma(t))
                continue;
            const bool inInteger = (point == npos || i < point) && (exponent == npos || i < exponent);
            const bool inFraction = !inInteger && (exponent == npos || i < exponent);
            // In "#,##0," the first comma has placeholders on both sides and turns on grouping,
            // while the second has none after it and divides by 1000, so 1234567 shows as 1,235.
            if (inInteger && intBefore > 0 && after[i].first > 0) {
                s.grouping = true;
            } else if ((inInteger && digitsBefore > 0 && after[i].first == 0) ||
                       (inFraction && digitsBefore > 0 && after[i].second == 0)) {
                s.scale -= 3;
            } else {
                toLiteral(s, t);
                continue;
            }
            // Blanked and not erased, because the point, the exponent and the counts above are all
            // kept by index.
            t = Token{};
        }
    }
    for (const Token& t : tk) {
        // Each percent sign moves the point two places, so 0.5 with "0%" shows 50%.
        if (t.type == T::Percent)
            s.scale += 2;
    }
    // Beyond this no double has digits left to show; the bound keeps hostile codes from inflating output.
    s.scale = std::clamp(s.scale, -1200, 1200);
}

// Settles the kind by precedence: date tokens win over digits, digits over General, and General
// over "@". Tokens that the chosen kind cannot use go back to plain text.
void finishSection(Section& s, bool modifiersOnly)
{
    bool date = false, digits = false, general = false, at = false;
    for (const Token& t : s.tokens) {
        date = date || isDateToken(t.type);
        digits = digits || t.type == T::Digit;
        general = general || t.type == T::General;
        at = at || t.type == T::At;
    }
    if (date) {
        finishDateTime(s);
    } else if (digits) {
        finishNumber(s);
    } else if (general || (modifiersOnly && s.tokens.empty())) {
        s.kind = Kind::General;
        for (Token& t : s.tokens) {
            if (t.type != T::General && t.type != T::Literal)
                toLiteral(s, t);
        }
        // A section that holds just modifiers has no tokens, so one is added for the General value
        // to be printed through.
        if (s.tokens.empty())
            s.tokens.push_back(Token{T::General, Region::None, 0, 0, 0, 0, 0});
    } else if (at) {
        s.kind = Kind::Text;
        for (Token& t : s.tokens) {
            if (t.type != T::At && t.type != T::Literal)
                toLiteral(s, t);
        }
    } else {
        // Literal text only, such as "-" or "zero": the value itself is not shown.
        s.kind = s.tokens.empty() ? Kind::Empty : Kind::Number;
        // Such a section is still rendered by number, so a negative value keeps its minus sign in
        // front of the text.
        for (Token& t : s.tokens) {
            if (t.type != T::Literal)
                toLiteral(s, t);
        }
    }
}

// ---- rendering ----

struct Renderer {
    const Section& s;
    const NumberLocale& locale;
    std::string& out;

    void literal(const Token& t) { out.append(s.literals, t.offset, t.length); }

    // The k-th (from the left) of `count` placeholders of an integer-like part showing `v`'s integer digits.
    // The leftmost placeholder takes every digit that has no placeholder of its own.
    void integerPlaceholder(const Token& t, uint32_t k, uint32_t count, const Decimal& v, bool group)
    {
        // `r` is the place of this placeholder counted from the right. With "000" and 12345 the
        // first placeholder has r = 2 and first prints the two digits above it, giving 123, and
        // the other two add 4 and 5.
        const long digits = v.integerDigits();
        const long r = long(count) - 1 - long(k);
        auto emit = [&](long indexFromRight) {
            out += v.digitAt(int(digits - 1 - indexFromRight));
            // A separator follows a digit that has a multiple of three digits to its right: in
            // 1234567 these are the 1, with six, and the 4, with three.
            if (group && indexFromRight > 0 && indexFromRight % 3 == 0)
                out += locale.thousandsSeparator;
        };
        if (k == 0) {
            for (long j = digits - 1; j > r; --j)
                emit(j);
        }
        if (r < digits) {
            emit(r);
        } else if (t.ch == '0') {
            // Padding is grouped too, so 5 with "0,000" gives 0,005. A "?" pads with spaces, also
            // in place of the separator, and a "#" prints nothing.
            out += '0';
            if (group && r > 0 && r % 3 == 0)
                out += locale.thousandsSeparator;
        } else if (t.ch == '?') {
            out += ' ';
            if (group && r > 0 && r % 3 == 0)
                out += ' ';
        }
    }

    // Takes the absolute value with its sign apart, scales and rounds it as decimal digits, splits
    // off the exponent if there is one, and only then walks the tokens. The minus sign goes in
    // front of everything, text included.
    void number(double a, bool negative)
    {
        if (negative)
            out += '-';
        Decimal v = toDecimal(a);
        // Percent signs and scaling commas just shift the decimal exponent, so no binary rounding
        // creeps in. Zero keeps exp 0.
        if (v.n > 0)
            v.exp += s.scale;
        Decimal exponentValue;
        bool exponentNegative = false;
        // The second test covers a code such as "0E+", which has an exponent sign but no places
        // after it.
        if (s.exponentDigits > 0 || hasExponent()) {
            const long period = s.engineering ? long(s.integerDigits) : 1;
            const long intPlaces = std::max<long>(s.integerDigits, 0);
            auto exponentFor = [&](long sci) {
                // Rounds down to a multiple of the period, for negative exponents too: with period
                // 3, sci = -4 gives -6, so 0.0001234 shows a mantissa of 123.4.
                if (s.engineering)
                    return (sci >= 0 ? sci / period : -((-sci + period - 1) / period)) * period;
                // Without "#" the mantissa keeps one significant integer digit; extra "0" places pad it.
                return intPlaces == 0 ? sci + 1 : sci;
            };
            long e = 0;
            if (v.n > 0) {
                const long sci = long(v.exp) - 1;
                e = exponentFor(sci);
                Decimal m = v;
                m.exp = int(long(m.exp) - e);
                roundFraction(m, s.fractionDigits);
                if (m.n > 0 && long(m.exp) + e - 1 != sci) { // rounding carried into a new digit
                    // 9.996 with "0.00E+0" rounds to 10.00, so the exponent is chosen again for
                    // one digit more, and exp = 0 + 2 - 1 = 1 makes it 1.00E+1. Without this the
                    // mantissa would have too many integer digits.
                    e = exponentFor(sci + 1);
                    m.exp = int(sci + 2 - e);
                }
                v = m;
            }
            exponentNegative = e < 0;
            exponentValue = fromInteger(static_cast<uint64_t>(std::abs(e)));
        } else {
            roundFraction(v, s.fractionDigits);
        }

        // After rounding the last stored digit is the last non-zero one.
        const long lastSignificant = v.n > 0 ? long(v.n) - 1 - long(v.exp) : -1;
        uint32_t intIndex = 0, fracIndex = 0, expIndex = 0;
        for (const Token& t : s.tokens) {
            switch (t.type) {
            case T::Literal:
                literal(t);
                break;
            case T::Digit:
                if (t.region == Region::Integer) {
                    integerPlaceholder(t, intIndex++, s.integerDigits, v, s.grouping);
                } else if (t.region == Region::Fraction) {
                    const long i = long(fracIndex++);
                    // Up to the last non-zero digit every placeholder prints a digit. Past it "0"
                    // pads with a zero, "?" with a space, and "#" adds nothing, so 1.5 with "0.0#"
                    // shows 1.5. For 0.05 the position is negative at first and digitAt returns
                    // the zero.
                    if (i <= lastSignificant)
                        out += v.digitAt(int(long(v.exp) + i));
                    else if (t.ch == '0')
                        out += '0';
                    else if (t.ch == '?')
                        out += ' ';
                } else if (t.region == Region::Exponent) {
                    integerPlaceholder(t, expIndex++, s.exponentDigits, exponentValue, false);
                }
                break;
            case T::Point:
                // In a code such as ".00" no placeholder can take the integer digits, so they are
                // printed in front of the point: 12.5 shows as 12.50.
                if (s.integerDigits == 0) {
                    for (int i = 0; i < v.integerDigits(); ++i)
                        out += v.digitAt(i);
                }
                out += locale.decimalSeparator;
                break;
            case T::Percent:
                out += '%';
                break;
            case T::Exponent:
                out += t.ch;
                // A negative exponent shows its sign with either form; the plus appears with "E+"
                // alone.
                if (exponentNegative)
                    out += '-';
                else if (t.width)
                    out += '+';
                break;
            case T::General:
                appendGeneral(a, locale, out);
                break;
            default:
                break;
            }
        }
    }

    bool hasExponent() const
    {
        for (const Token& t : s.tokens) {
            if (t.type == T::Exponent)
                return true;
        }
        return false;
    }

    // Splits off the whole part if the code has places for it, then finds a numerator over the
    // fixed denominator or over the best one that fits the places. The tokens are rendered after
    // that, since rounding may still change the whole part.
    void fraction(double a, bool negative)
    {
        const bool mixed = s.integerDigits > 0;
        uint64_t fixed = 0;
        for (const Token& t : s.tokens) {
            if (t.type == T::FixedDenominator)
                fixed = t.number;
        }
        // Beyond 15 digits a double has no fraction left to show.
        if (a >= 1e15 || (!mixed && a >= 1e9)) {
            if (negative)
                out += '-';
            appendGeneral(a, locale, out);
            return;
        }
        double whole = mixed ? std::floor(a) : 0.0;
        const double f = a - whole;
        uint64_t num = 0, den = 1;
        if (fixed > 0) {
            den = fixed;
            // Rounds to the nearest step: 2.3 in eighths has 0.3 * 8 + 0.5 = 2.9, so it shows 2/8.
            num = static_cast<uint64_t>(std::floor(f * double(fixed) + 0.5));
        } else {
            const uint32_t places = std::min<uint32_t>(s.denominatorDigits, 7);
            // The largest denominator that fits the placeholders, 99 for two of them. Seven places
            // at most are used for the search.
            const uint64_t maxDen = places == 0 ? 1 : static_cast<uint64_t>(std::pow(10.0, places)) - 1;
            // Best rational approximation with a bounded denominator (continued fractions).
            uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
            double x = f;
            for (int iter = 0; iter < 64; ++iter) {
                const double ai = std::floor(x);
                // Keeps the conversion to an integer below within range.
                if (ai > 1e15)
                    break;
                const auto a_ = static_cast<uint64_t>(ai);
                const uint64_t q2 = a_ * q1 + q0;
                // Stops while p1/q1 is still the last fraction whose denominator fits.
                if (q2 > maxDen)
                    break;
                const uint64_t p2 = a_ * p1 + p0;
                p0 = p1; q0 = q1; p1 = p2; q1 = q2;
                // The fraction is as good as exact; going on would divide by almost zero.
                if (x - ai < 1e-12)
                    break;
                x = 1.0 / (x - ai);
            }
            if (q1 == 0) {
                num = 0;
                den = 1;
            } else {
                num = p1;
                den = q1;
                // A step of partial size may come closer than the last full one. For 0.14159 and a
                // limit of 99 the loop ends at 1/7 with 0/1 before it; k = (99 - 1) / 7 = 14 gives
                // 14/99, which is nearer and is taken.
                const uint64_t k = (maxDen - q0) / q1;
                const uint64_t ps = p0 + k * p1, qs = q0 + k * q1;
                if (k > 0 && std::fabs(f - double(ps) / double(qs)) < std::fabs(f - double(p1) / double(q1))) {
                    num = ps;
                    den = qs;
                }
            }
        }
        // Rounding can fill the fraction: 2.99 in eighths gives 8/8, which becomes 3 and no
        // remainder. Without a whole part the fraction stays as it is, so 9/8 is shown.
        if (mixed && num >= den && den > 0) {
            whole += double(num / den);
            num %= den;
        }
        if (negative)
            out += '-';
        const Decimal wholeValue = fromInteger(static_cast<uint64_t>(whole));
        const Decimal numValue = fromInteger(num);
        const Decimal denValue = fromInteger(den);
        // A whole number in a mixed format leaves its fraction blank but as wide as its
        // placeholders, so that columns stay aligned.
        const bool blankFraction = mixed && num == 0;
        uint32_t wholeIndex = 0, numIndex = 0, denIndex = 0;
        for (const Token& t : s.tokens) {
            switch (t.type) {
            case T::Literal:
                literal(t);
                break;
            case T::Digit:
                if (t.region == Region::Whole) {
                    // When nothing else would show, the last whole place prints 0 even if it is a
                    // "#"; 0.25 with "# ?/?" still shows no zero.
                    if (whole == 0 && num == 0 && wholeIndex + 1 == s.integerDigits) {
                        out += '0';
                        ++wholeIndex;
                    } else {
                        integerPlaceholder(t, wholeIndex++, s.integerDigits, wholeValue, s.grouping);
                    }
                } else if (t.region == Region::Numerator) {
                    if (blankFraction)
                        out += ' ';
                    else
                        integerPlaceholder(t, numIndex++, s.numeratorDigits, numValue, false);
                } else if (t.region == Region::Denominator) {
                    // The denominator is aligned left: its digits, then the padding of the other places.
                    const uint32_t k = denIndex++;
                    if (blankFraction) {
                        // Left alignment means that the first placeholder prints the whole
                        // denominator, and the later ones add padding only where the denominator
                        // has no digit.
                        out += ' ';
                    } else if (k == 0) {
                        for (int i = 0; i < denValue.integerDigits(); ++i)
                            out += denValue.digitAt(i);
                    } else if (k >= uint32_t(denValue.integerDigits())) {
                        if (t.ch == '?')
                            out += ' ';
                        else if (t.ch == '0')
                            out += '0';
                    }
                }
                break;
            case T::Slash:
                out += blankFraction ? ' ' : '/';
                break;
            case T::FixedDenominator:
                if (blankFraction)
                    out.append(t.length, ' ');
                else
                    out.append(s.literals, t.offset, t.length);
                break;
            case T::General:
                appendGeneral(a, locale, out);
                break;
            default:
                break;
            }
        }
    }

    // Converts the serial number to a count of the smallest unit shown, splits that into day and
    // time, and works out the calendar date only if the section needs it.
    void dateTime(double v, bool date1904)
    {
        constexpr double kLastSerial1900 = 2958465; // 9999-12-31
        constexpr double kLastSerial1904 = 2957003;
        const double last = date1904 ? kLastSerial1904 : kLastSerial1900;
        // Written as a negation so that a NaN is refused as well as a negative value.
        if (!(v >= 0) || v >= last + 1) {
            out += kHashes;
            return;
        }
        static constexpr int64_t kPow10[] = {1, 10, 100, 1000};
        const int64_t unitsPerSecond = kPow10[s.subSecondDigits];
        // Rounds once, in the smallest unit shown, before anything is split. 23:59:59.7 shown in
        // whole seconds thus becomes 00:00:00 of the next day, and no field can read 60.
        const auto units = static_cast<int64_t>(std::floor(v * 86400.0 * double(unitsPerSecond) + 0.5));
        const int64_t totalSeconds = units / unitsPerSecond;
        const int64_t subSecond = units % unitsPerSecond;
        const int64_t day = totalSeconds / 86400;
        const int64_t secondOfDay = totalSeconds % 86400;
        // The rounding above can push the last moment of the range into the day after it.
        if (double(day) > last) {
            out += kHashes;
            return;
        }
        int year = 1900, month = 1, dayOfMonth = 0, weekday = 0;
        if (s.hasDate) {
            int64_t civil = 0; // days since 1970-01-01
            if (date1904) {
                // Day 0 is 1 January 1904, which is 24107 days before 1970 and was a Friday;
                // weekdays count from Sunday as 0, hence the 5.
                civil = -24107 + day;
                weekday = int((day + 5) % 7);
            } else {
                // Serial 60 is 29 February 1900, a day that never was: serials before it are one day off.
                weekday = int((day + 6) % 7);
                civil = day < 60 ? -25568 + day : -25569 + day;
            }
            if (!date1904 && day == 0) {
                // Serial 0 is shown as day 0 of January 1900, which no calendar conversion would
                // produce; a plain time with a date format ends up here.
                year = 1900; month = 1; dayOfMonth = 0;
            } else if (!date1904 && day == 60) {
                year = 1900; month = 2; dayOfMonth = 29;
            } else {
                // days_from_civil inverted (H. Hinnant's algorithm).
                const int64_t z = civil + 719468;
                // An era is 400 years of 146097 days, and the year is counted from March so that a
                // leap day comes last. Serial 61 has civil = -25508 and z = 693960: era 4, doe
                // 109572, yoe 300, doy 0 and mp 0, which gives 1 March 1900.
                const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
                const int64_t doe = z - era * 146097;
                const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
                const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
                const int64_t mp = (5 * doy + 2) / 153;
                dayOfMonth = int(doy - (153 * mp + 2) / 5 + 1);
                month = int(mp < 10 ? mp + 3 : mp - 9);
                // January and February belong to the March-based year before, so they need one
                // more.
                year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
            }
        }
        int hour = int(secondOfDay / 3600);
        const int minute = int(secondOfDay / 60 % 60);
        const int second = int(secondOfDay % 60);
        // Taken before the hour is reduced to twelve.
        const bool pm = hour >= 12;
        if (s.twelveHour) {
            hour %= 12;
            // Midnight and noon both read 12.
            if (hour == 0)
                hour = 12;
        }
        for (const Token& t : s.tokens) {
            switch (t.type) {
            case T::Literal:
                literal(t);
                break;
            case T::Year:
                if (t.width <= 2)
                    appendUnsigned(uint64_t(year % 100), out, 2);
                else
                    appendUnsigned(uint64_t(year), out, 4);
                break;
            case T::Month:
                if (t.width <= 2) {
                    // The width doubles as the minimum number of digits: "m" gives 3 and "mm"
                    // gives 03.
                    appendUnsigned(uint64_t(month), out, t.width);
                } else if (t.width == 3) {
                    out += locale.monthAbbrevs[size_t(month - 1)];
                } else if (t.width == 5) {
                    const std::string& name = locale.monthNames[size_t(month - 1)];
                    // Five letters ask for the initial alone, taken as a whole code point because
                    // the names may not be ASCII.
                    if (!name.empty())
                        out.append(name, 0, codePointLength(static_cast<unsigned char>(name[0])));
                } else {
                    out += locale.monthNames[size_t(month - 1)];
                }
                break;
            case T::Day:
                if (t.width <= 2)
                    appendUnsigned(uint64_t(dayOfMonth), out, t.width);
                else if (t.width == 3)
                    out += locale.dayAbbrevs[size_t(weekday)];
                else
                    out += locale.dayNames[size_t(weekday)];
                break;
            case T::Hour:
                appendUnsigned(uint64_t(hour), out, std::min<int>(t.width, 2));
                break;
            case T::Minute:
                appendUnsigned(uint64_t(minute), out, std::min<int>(t.width, 2));
                break;
            case T::Second:
                appendUnsigned(uint64_t(second), out, std::min<int>(t.width, 2));
                break;
            case T::SubSecond: {
                out += locale.decimalSeparator;
                char buf[4] = {'0', '0', '0', 0};
                int64_t rest = subSecond;
                // Fills the digits from the right, so leading zeros stay: 7 with three digits
                // becomes 007. A token narrower than the section's precision shows the leading
                // digits.
                for (int i = s.subSecondDigits - 1; i >= 0; --i) {
                    buf[i] = char('0' + rest % 10);
                    rest /= 10;
                }
                out.append(buf, t.width);
                break;
            }
            case T::ElapsedHours:
                // Elapsed units do not wrap: 1.5 days with "[h]:mm" shows 36:00. The width cap
                // limits the padding that a long run of letters can ask for.
                appendUnsigned(uint64_t(totalSeconds / 3600), out, std::min<int>(t.width, 20));
                break;
            case T::ElapsedMinutes:
                appendUnsigned(uint64_t(totalSeconds / 60), out, std::min<int>(t.width, 20));
                break;
            case T::ElapsedSeconds:
                appendUnsigned(uint64_t(totalSeconds), out, std::min<int>(t.width, 20));
                break;
            case T::AmPm:
                out += pm ? locale.pm : locale.am;
                break;
            case T::AP:
                out += t.ch == 'a' ? (pm ? 'p' : 'a') : (pm ? 'P' : 'A');
                break;
            default:
                break;
            }
        }
    }
};

bool matches(Op op, double operand, double v)
{
    switch (op) {
    case Op::Eq: return v == operand;
    case Op::Ne: return v != operand;
    case Op::Lt: return v < operand;
    case Op::Le: return v <= operand;
    case Op::Gt: return v > operand;
    case Op::Ge: return v >= operand;
    case Op::None: return false;
    }
    return false;
}

// A section whose condition admits negative numbers only shows them without a sign, as a second section does.
bool negativeOnly(const Section& s)
{
    // "[<0]" and "[<=-5]" admit just negative values, but "[<=0]" also admits zero and so keeps
    // the sign.
    return (s.op == Op::Lt && s.operand <= 0) || (s.op == Op::Le && s.operand < 0);
}

} // namespace

// Splits the code, parses and finishes each section, and then decides which one is for text and
// whether conditions replace the usual choice by sign. The scan skips quotes, escapes and brackets
// as SectionParser does; the two must agree, or a semicolon inside text would cut a section.
NumberFormat NumberFormat::parse(std::string_view code)
{
    NumberFormat f;
    // Split into sections at ';' outside quotes, escapes and brackets. Excel allows four; the rest is ignored.
    size_t start = 0;
    bool quoted = false;
    const size_t lastClose = code.rfind(']');
    std::vector<std::string_view> raw;
    for (size_t i = 0; i <= code.size() && raw.size() < 4; ++i) {
        if (i == code.size()) {
            raw.push_back(code.substr(start));
            break;
        }
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[' && lastClose != std::string_view::npos && lastClose > i) {
            i = code.find(']', i);
        } else if (c == ';') {
            raw.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    f.m_sections.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        SectionParser p(f.m_sections[i]);
        p.parse(raw[i]);
        // A section that is empty between semicolons stays empty and shows nothing, so "0;;" hides
        // negative numbers and zero.
        finishSection(f.m_sections[i], p.modifiersOnly() && !raw[i].empty());
    }
    // A fourth section is for text whatever it contains; with fewer sections, the last one is if
    // it has an "@" and no digits, date parts or General.
    if (raw.size() == 4) {
        f.m_textSection = 3;
    } else if (!f.m_sections.empty() && f.m_sections.back().kind == Kind::Text) {
        f.m_textSection = static_cast<int>(f.m_sections.size() - 1);
    }
    // Sections for numbers come before the text section. For the code "@" none is left, and
    // numbers are then shown as General.
    f.m_numberSections = f.m_textSection >= 0 ? size_t(f.m_textSection) : f.m_sections.size();
    // Conditions in the first two sections are the ones that count; a third section takes what is
    // left over.
    for (size_t i = 0; i < f.m_numberSections && i < 2; ++i)
        f.m_conditional = f.m_conditional || f.m_sections[i].op != Op::None;
    if (f.m_numberSections == 1 && f.m_sections[0].kind == Kind::Empty && code.empty())
        f.m_numberSections = 0; // an empty code is General
    return f;
}

NumberFormat NumberFormat::general()
{
    return NumberFormat{};
}

bool NumberFormat::isDateTime() const
{
    // The first section alone decides, even if others hold dates.
    return m_numberSections > 0 && m_sections[0].kind == Kind::DateTime;
}

// Returns the section for `v` and says whether the caller must show a minus sign; null means
// General. There are at most three number sections.
const NumberFormat::Section* NumberFormat::sectionFor(double v, bool& showSign) const
{
    const size_t n = m_numberSections;
    showSign = v < 0;
    if (n == 0)
        return nullptr;
    const auto& s = m_sections;
    if (!m_conditional) {
        // One section takes everything; with two, zero goes with the positive numbers; with three,
        // zero has its own.
        if (n == 1 || (v >= 0 && n == 2) || v > 0)
            return &s[0];
        if (v < 0) {
            // A second section writes its own mark for negative numbers, as "0;(0)" does, so the
            // minus is dropped.
            showSign = false;
            return &s[1];
        }
        return &s[2];
    }
    auto pick = [&](const Section& chosen) {
        showSign = v < 0 && !negativeOnly(chosen);
        return &chosen;
    };
    if (matches(s[0].op, s[0].operand, v))
        return pick(s[0]);
    if (n >= 2 && s[1].op != Op::None && matches(s[1].op, s[1].operand, v))
        return pick(s[1]);
    // A second section without a condition takes whatever the first one refused.
    if (n >= 2 && s[1].op == Op::None)
        return pick(s[1]);
    if (n == 3)
        return pick(s[2]);
    // No condition matched, so the first section is used. This is also how a first section without
    // a condition is reached when the second has one.
    return pick(s[0]);
}

// Renderers other than the one for dates get the absolute value and a separate sign, because the
// sign depends on the chosen section and not on the value alone.
void NumberFormat::format(double value, const NumberLocale& locale, bool date1904, std::string& out) const
{
    if (!std::isfinite(value)) {
        out += "#NUM!";
        return;
    }
    bool showSign = false;
    const Section* s = sectionFor(value, showSign);
    if (!s) {
        appendGeneral(value, locale, out);
        return;
    }
    const double a = std::fabs(value);
    const bool negative = showSign && value < 0;
    Renderer r{*s, locale, out};
    switch (s->kind) {
    case Kind::Empty:
    case Kind::Text:
        break;
    case Kind::General:
        if (negative)
            out += '-';
        for (const Token& t : s->tokens) {
            if (t.type == T::General)
                appendGeneral(a, locale, out);
            else if (t.type == T::Literal)
                r.literal(t);
        }
        break;
    case Kind::Number:
        r.number(a, negative);
        break;
    case Kind::Fraction:
        r.fraction(a, negative);
        break;
    case Kind::DateTime:
        // A negative value whose sign must be shown is passed as it is, and dateTime answers with
        // hashes; in a section for negative numbers the absolute value is shown as a date.
        r.dateTime(negative ? value : a, date1904);
        break;
    }
}

// Puts the text in place of each "@" and keeps the literals around it. A text section without "@"
// hides the text, and with no text section it passes through unchanged.
void NumberFormat::formatText(std::string_view text, std::string& out) const
{
    if (m_textSection < 0) {
        out += text;
        return;
    }
    const Section& s = m_sections[size_t(m_textSection)];
    for (const Token& t : s.tokens) {
        if (t.type == T::At)
            out += text;
        else if (t.type == T::Literal)
            out.append(s.literals, t.offset, t.length);
    }
}

// Fits the value into about eleven characters: whole numbers are printed directly, middling ones
// with as many decimals as fit, and the rest in scientific form.
void appendGeneral(double value, const NumberLocale& locale, std::string& out)
{
    if (!std::isfinite(value)) {
        out += "#NUM!";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    const double a = std::fabs(value);
    if (value < 0)
        out += '-';
    // Whole numbers of up to eleven digits are exact in a double, so they need no decimal
    // rounding.
    if (a < 1e11 && a == std::floor(a)) {
        appendUnsigned(static_cast<uint64_t>(a), out);
        return;
    }
    Decimal d = toDecimal(a);
    const int e = d.exp - 1;
    if (e >= 0 && e <= 10) {
        // Eleven characters: the integer digits, the point, and what is left for decimals.
        roundFraction(d, std::max(0, 9 - e));
        // Rounding can carry into a twelfth integer digit: 99999999999.7 becomes 100000000000 and
        // goes on to the scientific form as 1E+11.
        if (d.exp <= 11) {
            appendFixed(d, locale, out);
            return;
        }
    } else if (e >= -4 && e < 0) {
        // Nine decimals after "0." make eleven characters: 0.0001234567891 shows as 0.000123457.
        roundFraction(d, 9);
        appendFixed(d, locale, out);
        return;
    } else if (e >= -9 && e < -4) {
        // Small numbers stay fixed only when they are short, as 0.00001 is.
        Decimal t = d;
        roundFraction(t, 12);
        // The difference is the number of decimals. 0.00001 has 5 and stays fixed, while
        // 0.0000123456 has 10 and becomes 1.23456E-05; that form uses `d`, which the trial
        // rounding has not touched.
        if (t.n - t.exp <= 9) {
            appendFixed(t, locale, out);
            return;
        }
    }
    appendScientific(d, locale, out);
}

} // namespace xls
