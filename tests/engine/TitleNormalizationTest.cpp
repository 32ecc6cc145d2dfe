#include "engine/ComparisonKey.h"
#include "engine/TitleNormalization.h"

#include <gtest/gtest.h>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <random>
#include <string>

namespace {

enum class Op { Article, LeadingArticle, Insignificant };

struct NormCase {
    Op op;
    std::string text;
    std::string expected;
};

void PrintTo(const NormCase& c, std::ostream* os)
{
    *os << static_cast<int>(c.op) << " \"" << c.text << "\"";
}

class TitleNormalizationTest : public testing::TestWithParam<NormCase> {};

TEST_P(TitleNormalizationTest, GivesTheLooseForm)
{
    const NormCase& c = GetParam();
    const std::string input = c.text;
    std::string result;
    switch (c.op) {
    case Op::Article:
        result = engine::StripArticle(input);
        break;
    case Op::LeadingArticle:
        result = engine::StripLeadingArticle(input);
        break;
    case Op::Insignificant:
        result = engine::StripInsignificantChars(input);
        break;
    }
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(input, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TitleNormalizationTest,
    testing::Values(NormCase{Op::Article, "The Beatles", "Beatles"}, NormCase{Op::Article, "the beatles", "beatles"},
                    NormCase{Op::Article, "Beatles,The", "Beatles"}, NormCase{Op::Article, "The Cure,The", "Cure"},
                    NormCase{Op::Article, "Beatles, The", "Beatles, The"},
                    NormCase{Op::Article, "Theatre Of Tragedy", "Theatre Of Tragedy"},
                    NormCase{Op::Article, "The", "The"}, NormCase{Op::Article, "THE ", ""},
                    NormCase{Op::Article, "tHe ,the", ""}, // both rules apply, one after the other
                    NormCase{Op::Article, "Best Of The Beatles", "Best Of The Beatles"},
                    NormCase{Op::LeadingArticle, "Best Of The Beatles", "Best Of The Beatles"},
                    NormCase{Op::LeadingArticle, "The Wall", "Wall"},
                    NormCase{Op::LeadingArticle, "Wall,The", "Wall,The"}, NormCase{Op::LeadingArticle, "", ""},
                    NormCase{Op::Article, "", ""}, NormCase{Op::Article, ",THE", ""},
                    NormCase{Op::Article, "THE,THE", "THE"}, // "THE," does not start with "THE ", so only the tail goes
                    NormCase{Op::Article, "The  Beatles", " Beatles"}, // one space belongs to the article
                    NormCase{Op::Article, "\tThe Beatles", "\tThe Beatles"},
                    // Texts are Unicode: the case of other letters and scripts is kept, and non-ASCII next to
                    // the article neither hides it nor fakes it.
                    NormCase{Op::Article, "The Ёлка,the", "Ёлка"}, NormCase{Op::Article, "Straße,The", "Straße"},
                    NormCase{Op::Article, "Thé Beatles", "Thé Beatles"},
                    NormCase{Op::Article, "Beatles,Thé", "Beatles,Thé"},
                    NormCase{Op::Article, "ẗhe Band", "ẗhe Band"}, // upper-cases to T + diaeresis, not "THE "
                    NormCase{Op::Article, "ＴＨＥ Band", "ＴＨＥ Band"}, // full-width letters are other letters
                    NormCase{Op::Article, "ß,the", "ß"}, NormCase{Op::Article, "ßß,THE", "ßß"},
                    NormCase{Op::Insignificant, "AC/DC", "ACDC"}, NormCase{Op::Insignificant, "Guns N' Roses", "GunsNRoses"},
                    NormCase{Op::Insignificant, "Blink-182", "Blink182"},
                    NormCase{Op::Insignificant, "Мумий Тролль", "МумийТролль"}, NormCase{Op::Insignificant, "-", ""},
                    NormCase{Op::Insignificant, "", ""},
                    NormCase{Op::Insignificant, " _-',./\\[]{}()&?!#%|<>;:$\"`~+=*@", ""},
                    // Kept: circumflex, tab, digits, no-break space, typographic quotes and dashes.
                    NormCase{Op::Insignificant, "a^b\tc 9\u00A0«x»—y…", "a^b\tc9\u00A0«x»—y…"}));

const char* const kCaseLocales[] = {"", "en", "ru", "tr", "az", "lt", "el", "nl"};

// The articles are looked for without case-mapping the text; that is exact only while no character outside
// ASCII upper-cases into T, H, E, space or comma unaccompanied. These four do, each with a further character
// beside the article letter, which breaks the article.
TEST(TitleNormalizationUnicodeTest, NoOtherCharacterUpperCasesIntoTheArticles)
{
    for (const char* locale : kCaseLocales) {
        for (UChar32 cp = 0x80; cp <= 0x10FFFF; ++cp) {
            if (U_IS_SURROGATE(cp))
                continue;
            UChar source[2];
            int32_t length = 0;
            U16_APPEND_UNSAFE(source, length, cp);
            UChar upper[8];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = u_strToUpper(upper, 8, source, length, locale, &status);
            ASSERT_TRUE(U_SUCCESS(status));
            bool articleChar = false;
            for (int32_t i = 0; i < n; ++i)
                articleChar = articleChar || upper[i] == u'T' || upper[i] == u'H' || upper[i] == u'E' ||
                              upper[i] == u' ' || upper[i] == u',';
            if (articleChar) {
                EXPECT_TRUE(cp == 0x1E96 || cp == 0x1E97 || cp == 0xFB05 || cp == 0xFB06)
                    << "U+" << std::hex << cp << " in locale \"" << locale << "\"";
            }
        }
    }
}

// The article rules as written: upper-case the whole text in the locale, test the pattern on the copy, and
// map the copy's boundary back to the text through ICU's record of the edits.
std::string referenceStrip(std::string_view text, const char* locale, bool trailingToo)
{
    const auto strip = [locale](std::string_view t, std::string_view pattern, bool fromEnd) -> std::string_view {
        std::string upper;
        icu::StringByteSink<std::string> sink(&upper);
        icu::Edits edits;
        UErrorCode status = U_ZERO_ERROR;
        icu::CaseMap::utf8ToUpper(locale, 0, icu::StringPiece(t.data(), static_cast<int32_t>(t.size())), sink,
                                  &edits, status);
        if (upper.size() < pattern.size())
            return t;
        const size_t at = fromEnd ? upper.size() - pattern.size() : 0;
        if (std::string_view(upper).substr(at, pattern.size()) != pattern)
            return t;
        icu::Edits::Iterator it = edits.getFineIterator();
        const auto source =
            static_cast<size_t>(it.sourceIndexFromDestinationIndex(static_cast<int32_t>(fromEnd ? at : 4), status));
        return fromEnd ? t.substr(0, source) : t.substr(source);
    };
    std::string_view rest = strip(text, "THE ", false);
    if (trailingToo)
        rest = strip(rest, ",THE", true);
    return std::string(rest);
}

TEST(TitleNormalizationUnicodeTest, AgreesWithWholeTextUpperCasing)
{
    const char* const pieces[] = {"t", "T", "h", "H", "e", "E", " ", ",", "\u1E97", "\u1E96", "\uFB06", "\uFB05",
                                  "ß", "i", "ı", "İ", "\u0307", "\u0301", "ά", "σ", "ς", "ё", "x", "The ", ",the"};
    std::mt19937 random(5);
    std::uniform_int_distribution<int> count(0, 7);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    int articles = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = count(random); n > 0; --n)
            text += pieces[piece(random)];
        for (const char* locale : {"", "tr", "lt", "el"}) {
            ASSERT_EQ(engine::StripArticle(text), referenceStrip(text, locale, true)) << text << " " << locale;
            ASSERT_EQ(engine::StripLeadingArticle(text), referenceStrip(text, locale, false)) << text << " " << locale;
        }
        articles += engine::StripArticle(text) != text;
    }
    EXPECT_GT(articles, 1000);
}

TEST(ComparisonKeyTest, JoinsArtistAndAlbumAfterNormalisation)
{
    struct {
        const char* artist;
        const char* album;
        bool clean;
        const char* key;
    } const cases[] = {
        {"The Beatles", "Abbey Road", true, "BeatlesAbbeyRoad"},
        {"BEATLES", "abbey-road", true, "BEATLESabbeyroad"},
        {"Beatles, The", "Wall,The", true, "BeatlesTheWallThe"},
        {"The Cure,The", "The Head On The Door", true, "CureHeadOnTheDoor"},
        {"-", "-", true, ""},
        {"The Beatles", "Abbey Road", false, "The BeatlesAbbey Road"},
        {"AB", "C", false, "ABC"},
        {"", "", false, ""},
        // The article is recognised before punctuation goes: "The-Band" keeps its "The".
        {"The-Band", "x", true, "TheBandx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::makeComparisonKey(c.artist, c.album, c.clean), c.key) << c.artist << " / " << c.album;
}

} // namespace
