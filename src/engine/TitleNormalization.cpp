#include "engine/TitleNormalization.h"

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

// The articles are recognised on the text upper-cased in the user's locale. No character outside ASCII
// upper-cases into the articles' letters, space or comma without a further character next to them (ẗ
// gives T and a diaeresis, ﬆ gives ST), in any locale's rules, so the upper-cased text begins with
// "THE " exactly when the text's first four bytes are ASCII and upper-case to it, and likewise at the end.
// A test holds this against ICU's case mapping of every character, and the comparison against a whole-text
// ICU upper-casing; the check costs nothing next to case mapping every title of two catalogs.
size_t leadingArticleLength(std::string_view text)
{
    return text.size() >= kLeading.size() && asciiUpperEquals(text, kLeading) ? kLeading.size() : 0;
}

// Byte offset where the trailing article starts, or npos.
size_t trailingArticleStart(std::string_view text)
{
    if (text.size() < kTrailing.size() || !asciiUpperEquals(text.substr(text.size() - kTrailing.size()), kTrailing))
        return std::string_view::npos;
    return text.size() - kTrailing.size();
}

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
        if (!kInsignificantTable[static_cast<unsigned char>(c)])
            out.push_back(c);
}

} // namespace

bool isInsignificantChar(char c)
{
    return kInsignificantTable[static_cast<unsigned char>(c)];
}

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
