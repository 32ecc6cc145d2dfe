#include "engine/ComparisonKey.h"
#include "engine/TitleNormalization.h"

#include <gtest/gtest.h>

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
