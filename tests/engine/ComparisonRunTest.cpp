/*
 * Runs engine::runComparison on a host with three open workbooks and checks the report, the count
 * found, the calls made to the windows and the state the host is left in. The fixture fills the
 * Master and Slave sheets, starts an action and reads sheet "Out" back, while RecordingHooks takes
 * the place of the windows and can request a stop from inside a pump. The tests go from report
 * layout and call order through empty rows, duplicates, stops, throttling and large catalogs to
 * failures. Sheets, hooks and found are shared by all runs of one test, so a second run sees what
 * the first one left.
 */
#include "engine/ComparisonRun.h"
#include "engine/Error.h"

#include "host/Host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Action;
using Rows = std::vector<std::vector<std::string>>;

// Records what the run asks of the windows, and what state the host was in when it asked.
class RecordingHooks : public engine::RunHooks {
public:
    explicit RecordingHooks(host::Application& app) : m_app(app) {}

    void showProgress() override { events.push_back("show"); }
    void hideProgress() override { events.push_back("hide"); }
    void setMainWindowEnabled(bool enabled) override { events.push_back(enabled ? "enable" : "disable"); }
    void setStatusText(const std::string& text) override
    {
        events.push_back("status " + text);
        // Once false the flag stays false, so a single status text set while the host is visible
        // or has events on fails the later check.
        hostHiddenWhileBusy = hostHiddenWhileBusy && !m_app.Visible() && !m_app.EnableEvents();
    }
    void setGauge(std::int32_t value) override
    {
        // All values are kept in gauge, but only the two ends go into events, so that the expected
        // sequences do not depend on intermediate percentages.
        gauge.push_back(value);
        if (value == 0 || value == 100)
            events.push_back("gauge " + std::to_string(value));
    }
    void pump() override
    {
        // Counted before the callback runs, so onPump sees 1 at the first pump; the stop tests
        // rely on this when they compare with 6 or 7.
        ++pumps;
        if (onPump)
            onPump(*this);
    }
    bool stopRequested() override { return stop; }
    void clearStopRequest() override
    {
        stop = false;
        events.push_back("clear");
    }
    void showOutcome(const std::string& text) override
    {
        outcome = text;
        events.push_back("outcome");
        // Sampled at the moment the message would appear, because a check after the run could not
        // tell whether the host was restored before or after it.
        hostRestoredBeforeMessage = m_app.Visible() && m_app.EnableEvents() && !m_app.CutCopyMode();
    }
    void showStopped(const std::string& text) override
    {
        outcome = text;
        events.push_back("stopped");
        hostRestoredBeforeMessage = m_app.Visible() && m_app.EnableEvents() && !m_app.CutCopyMode();
    }
    void bringResultToFront(const std::string& workbook) override { events.push_back("front " + workbook); }
    std::chrono::nanoseconds pumpInterval() const override { return interval; }

    std::vector<std::string> events;
    std::vector<std::int32_t> gauge;
    std::string outcome;
    int pumps = 0;
    bool stop = false;
    bool hostHiddenWhileBusy = true;
    bool hostRestoredBeforeMessage = false;
    std::function<void(RecordingHooks&)> onPump;
    // Zero makes every message point pump, which lets the tests count pumps exactly.
    std::chrono::nanoseconds interval{0};

private:
    host::Application& m_app;
};

// Empty strings are skipped, so such cells stay untouched. Nothing is cleared either: filling a
// sheet again with fewer rows leaves the old ones below.
void fill(const host::Worksheet& sheet, const Rows& rows)
{
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].empty())
                sheet.Cells(static_cast<int>(r + 1), static_cast<int>(c + 1)).Value(rows[r][c]);
}

// Reads columns 1 to 4 and drops empty cells at the end of each row, so an empty row becomes {}
// and expected rows can be written without padding. The row count serves as the last row number,
// which fits a report that starts in row 1.
Rows contents(const host::Worksheet& sheet)
{
    Rows rows;
    const int last = sheet.UsedRange().Rows().Count();
    for (int r = 1; r <= last; ++r) {
        std::vector<std::string> row;
        for (int c = 1; c <= 4; ++c)
            row.push_back(sheet.Cells(r, c).Text());
        while (!row.empty() && row.back().empty())
            row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

// The result workbook and two catalogs open in one host, as the program has them before a run.
class ComparisonRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        result.Sheets().Item(1).Name("Out");
        // The host must start visible, or the checks that a run shows it again would fail for runs
        // that merely put back the earlier state.
        app.Visible(true);
        // The result workbook keeps the name the host gave it, so expected texts use result.Name()
        // and not a fixed file name.
        in.resultWorkbook = result.Name();
        in.master = {master.Name(), "Лист1", "1", "2", 0, "/home/user/Мои каталоги/Master.xls"};
        in.slave = {slave.Name(), "Лист1", "1", "2", 0, "/home/user/Slave.xls"};
        in.collationLocale = "ru_RU";
    }

    void setMaster(const Rows& rows)
    {
        fill(master.Sheets().Item(1), rows);
        // The count comes from the given rows and not from the used range, so empty rows at the
        // end still belong to the catalog.
        in.master.rowCount = static_cast<std::int32_t>(rows.size());
    }
    void setSlave(const Rows& rows)
    {
        fill(slave.Sheets().Item(1), rows);
        in.slave.rowCount = static_cast<std::int32_t>(rows.size());
    }
    Rows out() const { return contents(result.Sheets().Item("Out")); }

    engine::RunEnd run(Action action)
    {
        in.action = action;
        return engine::runComparison(app, in, hooks, found);
    }

    void expectHostRestored()
    {
        EXPECT_TRUE(app.Visible());
        EXPECT_TRUE(app.EnableEvents());
        EXPECT_FALSE(app.CutCopyMode());
    }

    // Must stay the first member: the workbooks and the hooks are initialized from it, and members
    // are built in order of declaration.
    host::Application app;
    host::Workbook result{app.Workbooks().Add()};
    host::Workbook master{app.Workbooks().Add()};
    host::Workbook slave{app.Workbooks().Add()};
    engine::RunInputs in;
    RecordingHooks hooks{app};
    // Starts at a value no run reports, so a run that never writes it cannot pass as one that
    // found 0.
    std::int32_t found = -1;
};

// The pairs differ in ways the comparison must ignore: letter case, a leading "The", and
// punctuation, as in "AC/DC" and "ACDC" or "Abbey Road" and "abbey-road". Only the first two
// columns are compared; the others show that whole rows are copied.
const Rows kMaster = {{"Artist", "Album"}, {"The Beatles", "Abbey Road", "1969"}, {"AC/DC", "Back In Black"}};
const Rows kSlave = {{"ARTIST", "album"},      {"Queen", "Innuendo", "1991", "EMI"}, {"", ""},
                     {"Beatles", "abbey-road"}, {"Queen", "Innuendo", "1991"},        {"ACDC", "back in black"}};

struct LayoutCase {
    Action action;
    Rows expected;
    std::string outcomeFirstLine;
};

class ComparisonRunLayoutTest : public ComparisonRunTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(ComparisonRunLayoutTest, WritesHeaderAndWholeRowsInOrder)
{
    const LayoutCase& c = GetParam();
    setMaster(kMaster);
    setSlave(kSlave);
    EXPECT_EQ(run(c.action), engine::RunEnd::Completed);
    EXPECT_EQ(out(), c.expected);
    // Every row below the header is one find. The Master report has two header rows and the others
    // three, so six expected rows give 6 - 3 = 3 for the Slave actions.
    EXPECT_EQ(found, static_cast<std::int32_t>(c.expected.size()) - (c.action == Action::FindMasterDuplicates ? 2 : 3));
    // A text without a line break is compared whole, because find then returns npos and substr
    // takes everything.
    EXPECT_EQ(hooks.outcome.substr(0, hooks.outcome.find('\n')), c.outcomeFirstLine);
    expectHostRestored();
    EXPECT_TRUE(hooks.hostHiddenWhileBusy);
    EXPECT_TRUE(hooks.hostRestoredBeforeMessage);
    EXPECT_EQ(app.ActiveWorkbook(), result);
}

// The wish list holds the Slave rows with no match in Master, in sheet order and with repeats, so
// both Queen rows appear. The Slave duplicates are the rows that do match, and the Master action
// compares Master with itself, where these three rows all differ.
INSTANTIATE_TEST_SUITE_P(
    Actions, ComparisonRunLayoutTest,
    testing::Values(LayoutCase{Action::MakeWishList,
                               {{"Diff. Report - "},
                                {"MasterFile - Master.xls"},
                                {"SlaveFile - Slave.xls"},
                                {"Queen", "Innuendo", "1991", "EMI"},
                                {}, // the empty Slave row: no Master row has an empty key
                                {"Queen", "Innuendo", "1991"}},
                               "Найдено 3 позиций!"},
                    LayoutCase{Action::FindSlaveDuplicates,
                               {{"Duplicates Report - "},
                                {"MasterFile - Master.xls"},
                                {"SlaveFile - Slave.xls"},
                                {"ARTIST", "album"},
                                {"Beatles", "abbey-road"},
                                {"ACDC", "back in black"}},
                               "Найдено 3 позиций!"},
                    LayoutCase{Action::FindMasterDuplicates,
                               {{"Duplicates Report - "}, {"MasterFile - Master.xls"}},
                               "Ничего не найдено!"}));

TEST_F(ComparisonRunTest, CompletedRunFollowsTheCompletionSequence)
{
    setMaster({{"a", "b"}});
    setSlave({{"c", "d"}});
    run(Action::MakeWishList);
    // The windows are back ("hide", "enable") before the outcome is shown, and the result comes to
    // the front only after that.
    const std::vector<std::string> expected = {"show", "disable", "status Читаю - " + master.Name(), "gauge 0",
                                               "gauge 100", "gauge 0", "status Читаю - " + slave.Name(),
                                               "status Сравниваю позиции...", "gauge 100", "hide", "enable",
                                               "outcome", "front " + result.Name()};
    EXPECT_EQ(hooks.events, expected);
    EXPECT_EQ(hooks.outcome, "Найдено 1 позиций!\n\rСохраните Temp.xls для дальнейшего использования.\n\r"
                             "Иначе, при закрытии программы, результат не будет сохранён!");
}

TEST_F(ComparisonRunTest, OneRowMasterShowsZeroThenHundredThenZero)
{
    setMaster({{"a", "b"}});
    run(Action::FindMasterDuplicates);
    // Reading the single row goes from 0 to 100, then the gauge is set back to 0 for the
    // comparison and ends at 100.
    EXPECT_EQ(hooks.gauge, (std::vector<std::int32_t>{0, 100, 0, 100}));
}

TEST_F(ComparisonRunTest, EmptyMasterWishesForEverySlaveRow)
{
    setSlave({{"", ""}, {"a", "b"}});
    EXPECT_EQ(run(Action::MakeWishList), engine::RunEnd::Completed);
    // With no Master rows nothing can match, so even the empty Slave row is wished for: 3 header
    // rows + 2 = 5.
    EXPECT_EQ(found, 2);
    EXPECT_EQ(out().size(), 5u);
    // Overwrites row 1 and sets the count to 1, so the old row 2 is no longer part of the catalog.
    setSlave({{"a", "b"}});
    run(Action::FindSlaveDuplicates);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(hooks.outcome, "Ничего не найдено!");
}

TEST_F(ComparisonRunTest, RowsBeyondTheSheetHaveEmptyKeys)
{
    // The count was recorded before the sheet lost its rows 2 and 3.
    setMaster({{"a", "b"}});
    in.master.rowCount = 3;
    // Master rows 2 and 3 read as empty, so the empty Slave row has a match and only the second
    // row is reported.
    setSlave({{"", ""}, {"x", "y"}});
    run(Action::MakeWishList);
    EXPECT_EQ(out(), (Rows{{"Diff. Report - "}, {"MasterFile - Master.xls"}, {"SlaveFile - Slave.xls"}, {"x", "y"}}));
    run(Action::FindMasterDuplicates);
    // Rows 2 and 3 have equal keys, but empty ones, which do not count as duplicates of each
    // other.
    EXPECT_EQ(found, 0);
}

TEST_F(ComparisonRunTest, DuplicateGroupsGiveOneCopyPerOtherRow)
{
    // Three rows share a key, and each is copied once for each of the other two: 3 * 2 = 6 copies,
    // grouped by source row in sheet order. The two empty rows add none.
    setMaster({{"a", "1"}, {"Same", "X"}, {"same", "x"}, {"b", "2"}, {"", ""}, {"", ""}, {"SAME", "X"}});
    run(Action::FindMasterDuplicates);
    EXPECT_EQ(out(), (Rows{{"Duplicates Report - "},
                           {"MasterFile - Master.xls"},
                           {"Same", "X"},
                           {"Same", "X"},
                           {"same", "x"},
                           {"same", "x"},
                           {"SAME", "X"},
                           {"SAME", "X"}}));
    EXPECT_EQ(found, 6);
}

TEST_F(ComparisonRunTest, StopWhileReadingLeavesTheHeaderOnly)
{
    setMaster(kMaster);
    setSlave(kSlave);
    // Requests a stop at every pump, so the later check that stop is false also shows that nothing
    // pumped after the request was cleared.
    hooks.onPump = [](RecordingHooks& h) { h.stop = true; };
    EXPECT_EQ(run(Action::MakeWishList), engine::RunEnd::Stopped);
    EXPECT_EQ(out().size(), 3u);
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(hooks.stop);
    EXPECT_EQ(hooks.outcome, "Отменено пользователем!.");
    const std::vector<std::string> expected = {"show",    "disable", "status Читаю - " + master.Name(),
                                               "clear",   "gauge 0", "hide",
                                               "enable",  "stopped"};
    EXPECT_EQ(hooks.events, expected);
    EXPECT_TRUE(hooks.hostRestoredBeforeMessage);
    expectHostRestored();
}

TEST_F(ComparisonRunTest, StopWhileComparingKeepsTheRowsCopiedSoFar)
{
    // This key matches no Slave row, so each compared row is copied and found equals the number of
    // rows compared before the stop.
    setMaster({{"m", "m"}});
    setSlave({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    // Pumps: one per row read (1 + 4), then one per compared Slave row; stop after the second compared row.
    hooks.onPump = [](RecordingHooks& h) { h.stop = h.pumps == 7; };
    EXPECT_EQ(run(Action::MakeWishList), engine::RunEnd::Stopped);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(out().size(), 5u);
    EXPECT_EQ(hooks.events.back(), "stopped");
    expectHostRestored();
}

TEST_F(ComparisonRunTest, StopBetweenTheCopiesOfOneRowOfALargeGroup)
{
    // A full run would make 5 * 4 = 20 copies; stopping after the first leaves two header rows and
    // one copy.
    Rows rows(5, std::vector<std::string>{"same", "x"});
    setMaster(rows);
    // Pumps: one per row read (5), then the first copy of row 1 is followed by a message point.
    hooks.onPump = [](RecordingHooks& h) { h.stop = h.pumps == 6; };
    EXPECT_EQ(run(Action::FindMasterDuplicates), engine::RunEnd::Stopped);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(out().size(), 3u);
    expectHostRestored();
}

TEST_F(ComparisonRunTest, PumpingIsThrottled)
{
    Rows rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({"a" + std::to_string(i), "b"});
    setMaster(rows);
    setSlave(rows);
    hooks.interval = std::chrono::hours(1);
    run(Action::MakeWishList);
    // The first message point pumps whatever the interval; the rest fall within the hour and are
    // skipped.
    EXPECT_EQ(hooks.pumps, 1);
    hooks.pumps = 0;
    hooks.interval = std::chrono::nanoseconds(0);
    run(Action::MakeWishList);
    EXPECT_EQ(hooks.pumps, 6000); // every row read and every compared Slave row
}

TEST_F(ComparisonRunTest, LargeCatalogsUseWorkerThreadsWithTheSameResult)
{
    Rows masterRows;
    Rows slaveRows;
    for (int i = 0; i < 3000; ++i) {
        // Master holds artists 0 to 1499 twice each and Slave holds 0 to 2999 once, so Slave rows
        // 1500 to 2999 are missing from Master. The 1500 Master pairs give two copies each, 3000
        // in all.
        masterRows.push_back({"Artist " + std::to_string(i % 1500), "Album"});
        slaveRows.push_back({"ARTIST " + std::to_string(i), "album"});
    }
    setMaster(masterRows);
    setSlave(slaveRows);
    run(Action::MakeWishList);
    EXPECT_EQ(found, 1500);
    const Rows report = out();
    // Index 3 is the first row below the three header rows; with the check of the last row it
    // shows that sheet order is kept at this size.
    EXPECT_EQ(report[3], (std::vector<std::string>{"ARTIST 1500", "album"}));
    EXPECT_EQ(report.back(), (std::vector<std::string>{"ARTIST 2999", "album"}));
    run(Action::FindMasterDuplicates);
    EXPECT_EQ(found, 3000);
}

TEST_F(ComparisonRunTest, ReportLargerThanTheSheetEndsWithAMessage)
{
    // 257 equal rows give 257 * 256 copies, more than the 65,534 rows below the two header rows.
    setMaster(Rows(257, {"Same", "Title"}));
    try {
        run(Action::FindMasterDuplicates);
        ADD_FAILURE() << "no error";
    } catch (const engine::Error& e) {
        EXPECT_NE(std::string(e.what()).find("65534"), std::string::npos) << e.what();
    }
    // The copies that fit are kept and counted: 65534 rows below 2 header rows end exactly at row
    // 65536.
    EXPECT_EQ(found, 65534);
    EXPECT_EQ(result.Sheets().Item("Out").Cells(65536, 1).Text(), "Same");
    expectHostRestored();
    EXPECT_EQ(hooks.events.back(), "enable");
}

// One way to make valid inputs fail. hostError tells which error type must arrive, and message is
// looked for in engine errors only.
struct FailureCase {
    const char* name;
    std::function<void(engine::RunInputs&)> spoil;
    bool hostError;
    std::string message; // a part of the message
    // Set where the failure comes before the first message point. Only there can a stop be
    // requested beforehand: in the other cases the run could end as stopped before it reached the
    // failure.
    bool beforeFirstMessagePoint = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes, so it must stay in the namespace of FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ComparisonRunFailureTest : public ComparisonRunTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ComparisonRunFailureTest, RestoresWindowsAndHostThenRethrows)
{
    const FailureCase& c = GetParam();
    setMaster(kMaster);
    setSlave(kSlave);
    // A leftover from an earlier run, so the check for 0 shows that the run resets the count even
    // when it fails.
    found = 7;
    c.spoil(in);
    // A stop request that the failure overtook must not survive the run.
    hooks.stop = c.beforeFirstMessagePoint;
    try {
        run(Action::MakeWishList);
        ADD_FAILURE() << "no error";
    } catch (const host::Error& e) {
        EXPECT_TRUE(c.hostError) << e.what();
    } catch (const engine::Error& e) {
        EXPECT_FALSE(c.hostError) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(hooks.stop);
    // With "enable" last, neither an outcome nor a stopped message was shown; the caller gets the
    // exception instead.
    EXPECT_EQ(hooks.events.back(), "enable");
    EXPECT_NE(std::find(hooks.events.begin(), hooks.events.end(), "hide"), hooks.events.end());
    expectHostRestored();
}

// The Slave column and the result workbook fail with a stop already requested, so both must be
// checked before any row is read. Column texts are refused when above 256, when zero in any
// spelling such as "00", and when they contain a space.
INSTANTIATE_TEST_SUITE_P(
    Failures, ComparisonRunFailureTest,
    testing::Values(
        FailureCase{"ColumnBeyondSheet", [](engine::RunInputs& i) { i.slave.albumColumn = "257"; }, false, "256", true},
        FailureCase{"ColumnBeyond32Bits", [](engine::RunInputs& i) { i.master.artistColumn = "99999999999"; }, false,
                    "256"},
        FailureCase{"ColumnZero", [](engine::RunInputs& i) { i.master.albumColumn = "00"; }, false, "большим 0"},
        FailureCase{"ColumnNotANumber", [](engine::RunInputs& i) { i.master.albumColumn = " 1"; }, false, "\" 1\""},
        FailureCase{"WorkbookNotOpen", [](engine::RunInputs& i) { i.slave.workbookName = "Нет.xls"; }, true, ""},
        FailureCase{"SheetMissing", [](engine::RunInputs& i) { i.master.sheetName = "Нет"; }, true, ""},
        FailureCase{"ResultWorkbookMissing", [](engine::RunInputs& i) { i.resultWorkbook = "Temp.xls"; }, true, "", true}));

TEST(ComparisonRunColumnTest, ColumnNumbersAsTyped)
{
    EXPECT_EQ(engine::columnNumber("1"), 1);
    EXPECT_EQ(engine::columnNumber("01"), 1);
    // Leading zeros do not count towards the size, however many there are.
    EXPECT_EQ(engine::columnNumber("0000000000000000000256"), 256);
    // "4294967297" is 2^32 + 1 and would become a valid 1 if cut to 32 bits, so the range must be
    // checked before any narrowing.
    for (const char* bad : {"", "0", "257", "1a", "-1", "+1", "4294967297"})
        EXPECT_THROW(engine::columnNumber(bad), engine::Error) << bad;
}

} // namespace
