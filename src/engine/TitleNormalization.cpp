#include "engine/TitleNormalization.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/locid.h>

#include <array>

namespace engine {

namespace {

constexpr std::string_view kInsignificant = " _-',./\\[]{}()&?!#%|<>;:$\"`~+=*@";
static_assert(kInsignificant.size() == 32);

constexpr std::array<bool, 256> makeInsignificantTable()
{
    std::array<bool, 256> table{};
    for (char c : kInsignificant)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> kInsignificantTable = makeInsignificantTable();

constexpr std::string_view kLeading = "THE ";
constexpr std::string_view kTrailing = ",THE";

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool asciiUpperEquals(std::string_view text, std::string_view upperPattern)
{
    for (size_t i = 0; i < upperPattern.size(); ++i)
        if (asciiUpper(text[i]) != upperPattern[i])
            return false;
    return true;
}

// Upper-cases the whole text in the user's locale and maps the boundary `fromEnd ? size-4 : 4` of the
// upper-cased copy back to a byte offset of the text. Upper-casing may change lengths (ß -> SS), so offsets
// of the copy are not offsets of the text; ICU's edit record translates them. Returns npos when the copy
// does not carry the pattern there.
size_t articleBoundary(std::string_view text, std::string_view pattern, bool fromEnd)
{
    std::string upper;
    icu::StringByteSink<std::string> sink(&upper);
    icu::Edits edits;
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToUpper(icu::Locale::getDefault().getName(), 0,
                              icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, &edits,
                              status);
    if (U_FAILURE(status) || upper.size() < pattern.size())
        return std::string_view::npos;
    const size_t at = fromEnd ? upper.size() - pattern.size() : 0;
    if (std::string_view(upper).substr(at, pattern.size()) != pattern)
        return std::string_view::npos;
    icu::Edits::Iterator it = edits.getFineIterator();
    const int32_t source =
        it.sourceIndexFromDestinationIndex(static_cast<int32_t>(fromEnd ? at : pattern.size()), status);
    if (U_FAILURE(status) || source < 0 || static_cast<size_t>(source) > text.size())
        return std::string_view::npos;
    return static_cast<size_t>(source);
}

// Byte length of the leading article, or 0.
size_t leadingArticleLength(std::string_view text)
{
    if (text.size() < kLeading.size())
        return 0;
    // ASCII characters upper-case on their own, whatever follows them, so when the first four bytes are
    // ASCII they alone decide and the common case needs no case mapping of the whole text.
    if (isAscii(text.substr(0, kLeading.size())))
        return asciiUpperEquals(text, kLeading) ? kLeading.size() : 0;
    const size_t boundary = articleBoundary(text, kLeading, false);
    return boundary == std::string_view::npos ? 0 : boundary;
}

// Byte offset where the trailing article starts, or npos.
size_t trailingArticleStart(std::string_view text)
{
    if (text.size() < kTrailing.size())
        return std::string_view::npos;
    const std::string_view tail = text.substr(text.size() - kTrailing.size());
    if (isAscii(tail))
        return asciiUpperEquals(tail, kTrailing) ? text.size() - kTrailing.size() : std::string_view::npos;
    return articleBoundary(text, kTrailing, true);
}

} // namespace

bool isInsignificantChar(char c)
{
    return kInsignificantTable[static_cast<unsigned char>(c)];
}

namespace {

std::string_view withoutLeadingArticle(std::string_view text)
{
    return text.substr(leadingArticleLength(text));
}

std::string_view withoutArticles(std::string_view text)
{
    std::string_view rest = withoutLeadingArticle(text);
    const size_t trailing = trailingArticleStart(rest);
    if (trailing != std::string_view::npos)
        rest = rest.substr(0, trailing);
    return rest;
}

void appendSignificant(std::string_view text, std::string& out)
{
    // The set is ASCII, and UTF-8 never uses ASCII bytes inside a multi-byte character, so a byte filter is
    // a character filter.
    for (char c : text)
        if (!isInsignificantChar(c))
            out.push_back(c);
}

} // namespace

std::string StripLeadingArticle(std::string_view text)
{
    return std::string(withoutLeadingArticle(text));
}

std::string StripArticle(std::string_view text)
{
    return std::string(withoutArticles(text));
}

std::string StripInsignificantChars(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    appendSignificant(text, result);
    return result;
}

void appendLooseArtist(std::string_view text, std::string& out)
{
    appendSignificant(withoutArticles(text), out);
}

void appendLooseAlbum(std::string_view text, std::string& out)
{
    appendSignificant(withoutLeadingArticle(text), out);
}

} // namespace engine
