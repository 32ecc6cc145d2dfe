#include "engine/ComparisonRun.h"

#include "engine/ComparisonKey.h"
#include "engine/Error.h"
#include "engine/KeyBuilder.h"
#include "engine/PercentOf.h"

#include "host/Host.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

namespace engine {

namespace {

// Rows below this are keyed on the run's own thread: starting workers would cost more than it saves.
constexpr std::int32_t kThreadedRows = 4096;

// The run passes a message point after every row and every compared item. Pumping the window system at
// each of them would cost more than the comparison itself, so the real pump happens once per interval;
// the stop flag is cheap and is read at every point.
class MessagePoints {
public:
    explicit MessagePoints(RunHooks& hooks)
        : m_hooks(hooks), m_interval(hooks.pumpInterval()), m_last(std::chrono::steady_clock::now() - m_interval)
    {
    }

    // True when the user has asked to stop.
    bool pass()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last >= m_interval) {
            m_hooks.pump();
            m_last = std::chrono::steady_clock::now();
        }
        return m_hooks.stopRequested();
    }

private:
    RunHooks& m_hooks;
    std::chrono::nanoseconds m_interval;
    std::chrono::steady_clock::time_point m_last;
};

class Gauge {
public:
    explicit Gauge(RunHooks& hooks) : m_hooks(hooks) {}
    void set(std::int32_t value)
    {
        if (m_value != value) {
            m_value = value;
            m_hooks.setGauge(value);
        }
    }

private:
    RunHooks& m_hooks;
    std::optional<std::int32_t> m_value;
};

struct Columns {
    std::int32_t artist = 0;
    std::int32_t album = 0;
};

class Run {
public:
    Run(host::Application& app, const RunInputs& inputs, RunHooks& hooks, std::int32_t& foundCount)
        : m_app(app), m_in(inputs), m_hooks(hooks), m_foundCount(foundCount), m_points(hooks), m_gauge(hooks)
    {
    }

    RunEnd execute();
    void restoreAfterFailure() noexcept;

private:
    bool masterOnly() const { return m_in.action == Action::FindMasterDuplicates; }
    std::int32_t headerHeight() const { return masterOnly() ? 2 : 3; }
    void writeHeader();
    bool readSheet(const CatalogInputs& side, Columns columns, KeyList& list);
    bool compare(KeyList& master, KeyList& slave);
    void copyRow(const CatalogInputs& source, std::int32_t sheetRow);
    void restoreHost();
    RunEnd stop();
    RunEnd complete();

    host::Application& m_app;
    const RunInputs& m_in;
    RunHooks& m_hooks;
    std::int32_t& m_foundCount;
    MessagePoints m_points;
    Gauge m_gauge;
    std::int32_t m_nextResultRow = 1;
    std::optional<KeyCollator> m_collator;
    std::optional<KeyBuilder> m_builder;
};

void Run::writeHeader()
{
    host::Worksheet out = m_app.ActiveSheet();
    out.Cells(1, 1).Value(m_in.action == Action::MakeWishList ? "Diff. Report - " : "Duplicates Report - ");
    out.Cells(2, 1).Value("MasterFile - " + fileNameOf(m_in.master.path));
    if (!masterOnly())
        out.Cells(3, 1).Value("SlaveFile - " + fileNameOf(m_in.slave.path));
}

bool Run::readSheet(const CatalogInputs& side, Columns columns, KeyList& list)
{
    const host::Worksheet sheet = m_app.Workbooks().Item(side.workbookName).Sheets().Item(side.sheetName);
    m_hooks.setStatusText("Читаю - " + side.workbookName);
    const std::int32_t rows = std::max(side.rowCount, 0);
    m_builder->start(list, rows);
    for (std::int32_t i = 0; i < rows; ++i) {
        const int r = i + 1;
        m_builder->add(sheet.Cells(r, columns.artist).Text(), sheet.Cells(r, columns.album).Text());
        if (m_points.pass())
            return false;
        m_gauge.set(PercentOf(rows, i));
    }
    return true;
}

void Run::copyRow(const CatalogInputs& source, std::int32_t sheetRow)
{
    // A full Slave sheet that is wished for entirely, or a large group of equal Master rows, gives more rows
    // than the report sheet holds below its header.
    if (m_nextResultRow + headerHeight() > host::kMaxRows)
        throw Error("Результат не помещается на лист отчёта: в листе не больше " + std::to_string(host::kMaxRows) +
                    " строк. Скопировано позиций: " + std::to_string(m_foundCount) + ".");
    host::Workbooks books = m_app.Workbooks();
    books.Item(source.workbookName).Activate();
    books.Item(source.workbookName).Sheets().Item(source.sheetName).Rows(sheetRow).Copy();
    books.Item(m_in.resultWorkbook).Activate();
    m_app.ActiveSheet().Rows().Item(m_nextResultRow + headerHeight()).Select();
    m_app.ActiveSheet().Paste();
    ++m_foundCount;
    ++m_nextResultRow;
}

bool Run::compare(KeyList& master, KeyList& slave)
{
    std::vector<std::int32_t> copies;
    {
        const KeySearch search(m_in.action, master, slave);
        copies.resize(static_cast<size_t>(search.outerCount()));
        for (std::int32_t i = 0; i < search.outerCount(); ++i)
            copies[static_cast<size_t>(i)] = search.copiesOf(i);
    }
    // The answers are all the copying needs: the keys, the index and the workers go before the report grows.
    master = KeyList();
    slave = KeyList();
    m_builder.reset();
    const CatalogInputs& source = masterOnly() ? m_in.master : m_in.slave;
    const auto outer = static_cast<std::int32_t>(copies.size());
    for (std::int32_t i = 0; i < outer; ++i) {
        // A row of a large group of equal keys is copied many times: a message point between its copies
        // keeps a Stop click from waiting for the whole group.
        for (std::int32_t n = copies[static_cast<size_t>(i)]; n > 0; --n) {
            copyRow(source, i + 1);
            if (n > 1 && m_points.pass())
                return false;
        }
        if (m_points.pass())
            return false;
        m_gauge.set(PercentOf(outer, i));
    }
    return true;
}

void Run::restoreHost()
{
    m_app.EnableEvents(true);
    m_app.CutCopyMode(false);
    m_app.Visible(true);
}

RunEnd Run::stop()
{
    m_hooks.clearStopRequest();
    m_gauge.set(0);
    m_hooks.hideProgress();
    m_hooks.setMainWindowEnabled(true);
    restoreHost();
    m_builder.reset();
    m_hooks.showStopped(kStoppedMessage);
    return RunEnd::Stopped;
}

RunEnd Run::complete()
{
    m_gauge.set(100);
    m_hooks.hideProgress();
    m_hooks.setMainWindowEnabled(true);
    restoreHost();
    m_hooks.showOutcome(outcomeMessage(m_foundCount));
    m_builder.reset();
    m_hooks.bringResultToFront(m_in.resultWorkbook);
    return RunEnd::Completed;
}

void Run::restoreAfterFailure() noexcept
{
    // Each step on its own: one that fails must not keep the others from putting the program back into
    // its state between runs.
    const auto attempt = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    m_builder.reset();
    attempt([&] { m_hooks.clearStopRequest(); });
    attempt([&] { m_gauge.set(0); });
    attempt([&] { m_hooks.hideProgress(); });
    attempt([&] { m_hooks.setMainWindowEnabled(true); });
    attempt([&] { m_app.EnableEvents(true); });
    attempt([&] { m_app.CutCopyMode(false); });
    attempt([&] { m_app.Visible(true); });
}

RunEnd Run::execute()
{
    m_hooks.showProgress();
    m_hooks.setMainWindowEnabled(false);
    m_app.Visible(false);
    m_app.EnableEvents(false);
    m_app.Workbooks().Item(m_in.resultWorkbook).Activate();
    writeHeader();
    const Columns masterColumns{columnNumber(m_in.master.artistColumn), columnNumber(m_in.master.albumColumn)};
    Columns slaveColumns;
    if (!masterOnly())
        slaveColumns = {columnNumber(m_in.slave.artistColumn), columnNumber(m_in.slave.albumColumn)};
    m_foundCount = 0;
    m_nextResultRow = 1;

    m_collator.emplace(m_in.collationLocale);
    const std::int64_t rows =
        static_cast<std::int64_t>(std::max(m_in.master.rowCount, 0)) + (masterOnly() ? 0 : std::max(m_in.slave.rowCount, 0));
    m_builder.emplace(*m_collator, m_in.cleanSymbols, rows >= kThreadedRows ? KeyBuilder::defaultThreads() : 0u);

    KeyList master;
    KeyList slave;
    if (!readSheet(m_in.master, masterColumns, master))
        return stop();
    m_gauge.set(100);
    m_gauge.set(0);
    if (!masterOnly() && !readSheet(m_in.slave, slaveColumns, slave))
        return stop();
    m_gauge.set(0);
    m_hooks.setStatusText("Сравниваю позиции...");
    // The keys of the last rows may still be in the making; the window stays alive meanwhile.
    if (!m_builder->finish([this] { return m_points.pass(); }))
        return stop();
    if (!compare(master, slave))
        return stop();
    return complete();
}

} // namespace

std::string outcomeMessage(std::int32_t FoundCount)
{
    if (FoundCount == 0)
        return "Ничего не найдено!";
    // The line breaks are line feed then carriage return, as the message has always had them.
    return "Найдено " + std::to_string(FoundCount) + " позиций!\n\rСохраните Temp.xls для дальнейшего использования." +
           "\n\rИначе, при закрытии программы, результат не будет сохранён!";
}

std::int32_t columnNumber(const std::string& text)
{
    bool digits = !text.empty();
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (!digits)
        throw Error("Номер колонки \"" + text + "\" должен быть целым числом, большим 0!");
    // Leading zeros are allowed ("01" is column 1), so the length alone says nothing about the size.
    std::int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > host::kMaxColumns)
            throw Error("Номер колонки " + text + " больше числа колонок листа (" +
                        std::to_string(host::kMaxColumns) + ")!");
    }
    if (value == 0)
        throw Error("Номер колонки \"" + text + "\" должен быть целым числом, большим 0!");
    return static_cast<std::int32_t>(value);
}

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

RunEnd runComparison(host::Application& app, const RunInputs& inputs, RunHooks& hooks, std::int32_t& FoundCount)
{
    FoundCount = 0;
    Run run(app, inputs, hooks, FoundCount);
    try {
        return run.execute();
    } catch (...) {
        run.restoreAfterFailure();
        throw;
    }
}

} // namespace engine
