#include "engine/ComparisonKey.h"
#include "engine/KeyBuilder.h"
#include "engine/KeySearch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using engine::Action;
using Catalog = std::vector<std::pair<std::string, std::string>>; // artist, album of sheet rows 1, 2, ...
using Report = std::vector<std::int32_t>;                          // source sheet rows in report order

engine::KeyList makeKeys(const Catalog& catalog, const engine::KeyCollator& collator, bool clean, unsigned threads)
{
    engine::KeyList list;
    engine::KeyBuilder builder(collator, clean, threads);
    builder.start(list, static_cast<std::int32_t>(catalog.size()));
    for (size_t i = 0; i < catalog.size(); ++i)
        builder.add(catalog[i].first, catalog[i].second);
    EXPECT_TRUE(builder.finish({}));
    return list;
}

Catalog rows(std::initializer_list<std::pair<const char*, const char*>> list);

Report indexedReport(Action action, const Catalog& master, const Catalog& slave, bool clean,
                     const engine::KeyCollator& collator, unsigned threads = 0)
{
    const engine::KeyList masterKeys = makeKeys(master, collator, clean, threads);
    const engine::KeyList slaveKeys = makeKeys(slave, collator, clean, threads);
    const engine::KeySearch search(action, masterKeys, slaveKeys);
    Report report;
    for (std::int32_t i = 0; i < search.outerCount(); ++i)
        for (std::int32_t n = search.copiesOf(i); n > 0; --n)
            report.push_back(i + 1);
    return report;
}

// The searches as plain nested loops over every pair, in list order, comparing texts with the collator.
// This is the reference the index must reproduce row for row.
Report loopReport(Action action, const Catalog& master, const Catalog& slave, bool clean,
                  const engine::KeyCollator& collator)
{
    std::vector<std::string> masterKeys;
    std::vector<std::string> slaveKeys;
    for (const auto& [artist, album] : master)
        masterKeys.push_back(engine::makeComparisonKey(artist, album, clean));
    for (const auto& [artist, album] : slave)
        slaveKeys.push_back(engine::makeComparisonKey(artist, album, clean));

    Report report;
    switch (action) {
    case Action::MakeWishList:
        for (size_t i = 0; i < slaveKeys.size(); ++i) {
            // Starts false: a Slave row is wished for when no Master row has its key, also when the Master
            // has no rows at all.
            bool found = false;
            for (size_t j = 0; j < masterKeys.size(); ++j) {
                if (collator.equal(masterKeys[j], slaveKeys[i])) {
                    found = true;
                    break;
                }
                found = false;
            }
            if (!found)
                report.push_back(static_cast<std::int32_t>(i + 1));
        }
        break;
    case Action::FindSlaveDuplicates:
        for (size_t i = 0; i < slaveKeys.size(); ++i) {
            bool found = false;
            for (size_t j = 0; j < masterKeys.size(); ++j) {
                if (collator.equal(masterKeys[j], slaveKeys[i])) {
                    found = true;
                    break;
                }
            }
            if (found)
                report.push_back(static_cast<std::int32_t>(i + 1));
        }
        break;
    case Action::FindMasterDuplicates:
        for (size_t i = 0; i < masterKeys.size(); ++i)
            for (size_t j = 0; j < masterKeys.size(); ++j) {
                if (masterKeys[j].empty() || masterKeys[i].empty())
                    continue;
                if (collator.equal(masterKeys[j], masterKeys[i]) && j != i)
                    report.push_back(static_cast<std::int32_t>(i + 1));
            }
        break;
    }
    return report;
}

// Few pieces, so that keys collide often and in every way the comparison knows: case, articles,
// punctuation, precomposed and decomposed accents, ё against е, ignorable controls, empty cells.
const char* const kPieces[] = {"The ", "the ", "THE", ",The", ", the", "A", "a", "Б", "б", "ё", "е", "Ё",
                               "-",    " ",    "'",   "é",    "e\u0301", "e", "\x01", "1", "",  "Zz"};

std::string randomTitle(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(0, 2);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::string text;
    for (int n = count(random); n > 0; --n)
        text += kPieces[piece(random)];
    return text;
}

Catalog randomCatalog(std::mt19937& random, size_t maxRows)
{
    std::uniform_int_distribution<size_t> rows(0, maxRows);
    Catalog catalog(rows(random));
    for (auto& [artist, album] : catalog) {
        artist = randomTitle(random);
        album = randomTitle(random);
    }
    return catalog;
}

TEST(KeySearchTest, IndexGivesTheRowsOrderAndCountsOfTheNestedLoops)
{
    std::mt19937 random(20240611);
    const engine::KeyCollator ru("ru_RU");
    const engine::KeyCollator en("en_US");
    const Action actions[] = {Action::MakeWishList, Action::FindSlaveDuplicates, Action::FindMasterDuplicates};
    size_t reported[3] = {};
    for (int round = 0; round < 400; ++round) {
        const Catalog master = randomCatalog(random, round % 10 == 0 ? 3 : 60);
        const Catalog slave = randomCatalog(random, 60);
        const bool clean = round % 2 == 0;
        const engine::KeyCollator& collator = round % 3 == 0 ? en : ru;
        for (Action action : actions) {
            const Report expected = loopReport(action, master, slave, clean, collator);
            ASSERT_EQ(indexedReport(action, master, slave, clean, collator), expected)
                << "round " << round << " action " << static_cast<int>(action);
            reported[static_cast<int>(action)] += expected.size();
        }
    }
    // The catalogs must really collide, or the comparison proves little: every search reports thousands of
    // rows, and the wish list leaves thousands out.
    for (size_t n : reported)
        EXPECT_GT(n, 2000u);
    std::printf("reported: wish list %zu, Slave duplicates %zu, Master duplicates %zu\n", reported[0], reported[1],
                reported[2]);
}

TEST(KeySearchTest, WorkerThreadsGiveTheSameKeys)
{
    std::mt19937 random(7);
    const engine::KeyCollator collator("ru_RU");
    Catalog master;
    for (int i = 0; i < 5000; ++i)
        master.emplace_back(randomTitle(random), randomTitle(random));
    const engine::KeyList inline0 = makeKeys(master, collator, true, 0);
    const engine::KeyList threaded = makeKeys(master, collator, true, 4);
    ASSERT_EQ(inline0.size(), threaded.size());
    for (std::int32_t i = 0; i < inline0.size(); ++i) {
        const std::string key = engine::makeComparisonKey(master[static_cast<size_t>(i)].first,
                                                          master[static_cast<size_t>(i)].second, true);
        ASSERT_EQ(threaded.sortKey(i), collator.sortKey(key)) << "row " << i;
        ASSERT_EQ(inline0.sortKey(i), threaded.sortKey(i)) << "row " << i;
        ASSERT_EQ(threaded.keyEmpty(i), key.empty()) << "row " << i;
        ASSERT_EQ(threaded.hash(i), engine::KeyList::hashOf(threaded.sortKey(i))) << "row " << i;
    }
    const Catalog none;
    EXPECT_EQ(indexedReport(Action::FindMasterDuplicates, master, none, true, collator, 4),
              loopReport(Action::FindMasterDuplicates, master, none, true, collator));
}

// Keys lie back to back in chunks of rows. A sort key can begin another one (that of "é" begins that of "é"
// with a second accent); it must not match it, also where one of them is the last of its chunk or list.
TEST(KeySearchTest, SortKeysThatBeginOtherKeysDoNotMatchThemAtChunkEnds)
{
    const engine::KeyCollator collator("ru_RU");
    const std::string one = "\u00E9";        // é
    const std::string two = "e\u0301\u0301"; // e with two acute accents
    ASSERT_EQ(collator.sortKey(two).substr(0, collator.sortKey(one).size()), collator.sortKey(one));
    const auto last = static_cast<size_t>(engine::KeyList::kChunkRows) - 1;
    Catalog master;
    for (size_t r = 0; r <= last + 1; ++r)
        master.emplace_back("Artist " + std::to_string(r), "Album");
    for (const unsigned threads : {0u, 2u}) {
        master[last] = {two, ""};     // the last of the first chunk
        master[last + 1] = {one, ""}; // alone in the last chunk
        EXPECT_EQ(indexedReport(Action::MakeWishList, master, rows({{"\u00E9", ""}, {"e\u0301\u0301", ""}}), false,
                                collator, threads),
                  Report{});
        master[last + 1] = {"x", ""};
        EXPECT_EQ(
            indexedReport(Action::MakeWishList, master, rows({{"\u00E9", ""}, {"e", ""}}), false, collator, threads),
            (Report{1, 2}));
        master[last] = {"x", ""};
        master[last + 1] = {one, ""};
        EXPECT_EQ(indexedReport(Action::FindSlaveDuplicates, master, rows({{"e\u0301\u0301", ""}, {"e\u0301", ""}}),
                                false, collator, threads),
                  Report{2});
    }
}

TEST(KeySearchTest, WaitingForKeysCanBeAbandoned)
{
    const engine::KeyCollator collator("ru_RU");
    engine::KeyList list;
    // One worker for many rows: it cannot have made them all by the time the wait begins.
    engine::KeyBuilder builder(collator, true, 1);
    builder.start(list, 200000);
    for (std::int32_t i = 0; i < 200000; ++i)
        builder.add("Artist " + std::to_string(i), "Album");
    int idles = 0;
    // A stop asked for while the last keys are made: the wait ends at once and the workers drop the rest.
    EXPECT_FALSE(builder.finish([&] { return ++idles == 1; }));
    EXPECT_EQ(idles, 1);
}

struct SearchCase {
    const char* name;
    Action action;
    Catalog master;
    Catalog slave;
    bool clean;
    Report expected;
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeySearchCaseTest : public testing::TestWithParam<SearchCase> {};

TEST_P(KeySearchCaseTest, ReportsTheExpectedRows)
{
    const SearchCase& c = GetParam();
    const engine::KeyCollator collator("ru_RU");
    EXPECT_EQ(indexedReport(c.action, c.master, c.slave, c.clean, collator), c.expected);
    EXPECT_EQ(loopReport(c.action, c.master, c.slave, c.clean, collator), c.expected);
}

Catalog rows(std::initializer_list<std::pair<const char*, const char*>> list)
{
    Catalog catalog;
    for (const auto& [a, b] : list)
        catalog.emplace_back(a, b);
    return catalog;
}

// Rows 1..n of a Master where rows `group` share a key and the others are all different.
Catalog masterWithGroup(int n, std::initializer_list<int> group)
{
    Catalog catalog;
    for (int r = 1; r <= n; ++r)
        catalog.emplace_back("Artist " + std::to_string(r), "Album");
    for (int r : group)
        catalog[static_cast<size_t>(r - 1)] = {"Same", "Title"};
    return catalog;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeySearchCaseTest,
    testing::Values(
        SearchCase{"WishIgnoresCase", Action::MakeWishList, rows({{"Beatles", "Help"}}),
                   rows({{"BEATLES", "help"}, {"Beatles", "Help!"}}), false, {2}},
        SearchCase{"WishEqualSlaveRowsBothReported", Action::MakeWishList, rows({{"x", "y"}}),
                   rows({{"a", "b"}, {"A", "B"}, {"x", "Y"}}), false, {1, 2}},
        SearchCase{"WishEmptyKeyMatchesEmptyMasterKey", Action::MakeWishList, rows({{"", ""}}),
                   rows({{"", ""}, {"a", ""}}), false, {2}},
        SearchCase{"WishEmptyKeyReportedOtherwise", Action::MakeWishList, rows({{"a", "b"}}), rows({{"", ""}}), false,
                   {1}},
        SearchCase{"WishKeysJoinWithoutSeparator", Action::MakeWishList, rows({{"AB", "C"}}), rows({{"A", "BC"}}),
                   false, {}},
        SearchCase{"WishNormalisedTitlesMatch", Action::MakeWishList, rows({{"The Beatles", "Abbey Road"}}),
                   rows({{"BEATLES", "abbey-road"}, {"Beatles, The", "Abbey Road"}}), true, {2}},
        SearchCase{"WishEmptyMasterReportsEverySlaveRow", Action::MakeWishList, {}, rows({{"a", "b"}, {"", ""}}),
                   false, {1, 2}},
        SearchCase{"WishEmptySlave", Action::MakeWishList, rows({{"a", "b"}}), {}, false, {}},
        SearchCase{"SlaveDupOnceForThreeMasterRows", Action::FindSlaveDuplicates,
                   rows({{"a", "b"}, {"A", "B"}, {"a", "B"}}), rows({{"x", ""}, {"a", "b"}}), false, {2}},
        SearchCase{"SlaveDupEmptyKeys", Action::FindSlaveDuplicates, rows({{"q", "q"}, {"", ""}}),
                   rows({{"", ""}, {"z", "z"}}), false, {1}},
        SearchCase{"SlaveDupEmptyMaster", Action::FindSlaveDuplicates, {}, rows({{"a", "b"}}), false, {}},
        SearchCase{"SlaveDupEqualSlaveRowsAlone", Action::FindSlaveDuplicates, rows({{"m", "m"}, {"a", "b"}}),
                   rows({{"a", "b"}, {"s", "s"}, {"S", "S"}, {"A", "b"}}), false, {1, 4}},
        SearchCase{"MasterDupPair", Action::FindMasterDuplicates, masterWithGroup(10, {5, 9}), {}, false, {5, 9}},
        SearchCase{"MasterDupTriple", Action::FindMasterDuplicates, masterWithGroup(8, {2, 3, 7}), {}, false,
                   {2, 2, 3, 3, 7, 7}},
        SearchCase{"MasterDupEmptyKeysNeverReported", Action::FindMasterDuplicates,
                   rows({{"", ""}, {"a", "b"}, {"", ""}, {"", ""}}), {}, false, {}},
        SearchCase{"MasterDupCaseOnly", Action::FindMasterDuplicates, rows({{"abc", "d"}, {"x", "y"}, {"ABC", "D"}}),
                   {}, false, {1, 3}},
        // A key of one ignorable control collates equal to the empty key, yet only empty texts are skipped.
        SearchCase{"MasterDupIgnorableIsNotEmpty", Action::FindMasterDuplicates,
                   rows({{"", ""}, {"\x01", ""}, {"\x02", ""}}), {}, false, {2, 3}},
        SearchCase{"MasterDupPunctuationOnlyRowsAreEmptyWhenNormalised", Action::FindMasterDuplicates,
                   rows({{"-", "-"}, {"?", ""}, {"The ", "The "}}), {}, true, {}},
        SearchCase{"MasterDupNone", Action::FindMasterDuplicates, rows({{"a", "b"}, {"c", "d"}}), {}, false, {}}));

} // namespace
