#include "engine/ComparisonKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EqualityCase {
    const char* locale;
    std::string a;
    std::string b;
    bool equal;
};

void PrintTo(const EqualityCase& c, std::ostream* os)
{
    *os << c.locale << ": \"" << c.a << "\" vs \"" << c.b << "\"";
}

class KeyCollatorTest : public testing::TestWithParam<EqualityCase> {};

// Equality and sort keys must agree in both directions: the searches index sort keys, and the plain
// comparison is what the user expects of them.
TEST_P(KeyCollatorTest, EqualKeysHaveEqualSortKeys)
{
    const EqualityCase& c = GetParam();
    const engine::KeyCollator collator(c.locale);
    EXPECT_EQ(collator.equal(c.a, c.b), c.equal);
    EXPECT_EQ(collator.sortKey(c.a) == collator.sortKey(c.b), c.equal);
    // The key lists end every sort key with a NUL and find a key's end by it.
    EXPECT_EQ(collator.sortKey(c.a).find('\0'), std::string::npos);
    EXPECT_EQ(collator.sortKey(c.b).find('\0'), std::string::npos);
    // Appending to a buffer that holds other keys gives the same key.
    std::string shared = "prefix";
    std::u16string scratch;
    collator.appendSortKey(c.a, shared, scratch);
    EXPECT_EQ(shared, "prefix" + collator.sortKey(c.a));
}

const char* const kLocales[] = {"ru_RU", "en_US"};

std::vector<EqualityCase> cases()
{
    const std::pair<std::string, std::string> equal[] = {
        {"", ""},
        {"BeatlesAbbeyRoad", "BEATLESabbeyroad"},
        {"МумийТролль", "мУМИЙтРОЛЛЬ"}, // Cyrillic case folds like Latin
        {"ЁЛКА", "ёлка"},
        {"Ärzte", "äRZTE"},
        {"caf\u00E9", "cafe\u0301"}, // precomposed and decomposed spellings of one letter
        {"ΣΟΦΙΑ", "σοφια"},
    };
    const std::pair<std::string, std::string> unequal[] = {
        {"ёлка", "елка"}, // ё is a letter of its own, not an accented е
        {"Ёлка", "Елка"},
        {"Ärzte", "Arzte"}, // accents are kept
        {"cafe", "café"},
        {"AC/DC", "ACDC"}, // punctuation and spaces count unless the titles are normalised
        {"Guns N' Roses", "Guns N Roses"},
        {"a b", "ab"},
        {"a\tb", "ab"},
        {"", " "},
        {"Abba", "Аbba"}, // the second starts with Cyrillic А
        {"ß", "ss"},
    };
    std::vector<EqualityCase> all;
    for (const char* locale : kLocales) {
        for (const auto& [a, b] : equal)
            all.push_back({locale, a, b, true});
        for (const auto& [a, b] : unequal)
            all.push_back({locale, a, b, false});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Locales, KeyCollatorTest, testing::ValuesIn(cases()));

TEST(KeyCollatorLocaleTest, DefaultLocaleAndTailoringsAreHonoured)
{
    EXPECT_TRUE(engine::KeyCollator().equal("ABC", "abc"));
    // Hungarian treats "ccs" as a doubled "cs": the user's locale decides, not a fixed table.
    const engine::KeyCollator hungarian("hu_HU");
    EXPECT_TRUE(hungarian.equal("ccs", "cscs"));
    EXPECT_EQ(hungarian.sortKey("ccs"), hungarian.sortKey("CSCS"));
    EXPECT_FALSE(engine::KeyCollator("en_US").equal("ccs", "cscs"));
}

TEST(KeyCollatorLocaleTest, PosixLocaleStillIgnoresCase)
{
    // What ICU makes of LC_ALL=C; its own collation would tell "ABC" from "abc".
    const engine::KeyCollator posix("en_US_POSIX");
    EXPECT_TRUE(posix.equal("ABC", "abc"));
    EXPECT_TRUE(posix.equal("ЁЛКА", "ёлка"));
    EXPECT_FALSE(posix.equal("ёлка", "елка"));
}

TEST(KeyCollatorLocaleTest, IllFormedTextStillGetsAKey)
{
    const engine::KeyCollator collator("en_US");
    const std::string broken = "ab\xC3";
    EXPECT_FALSE(collator.sortKey(broken).empty());
    EXPECT_NE(collator.sortKey(broken), collator.sortKey("ab"));
}

} // namespace
