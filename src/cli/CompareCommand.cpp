/*
 * Runs a catalog comparison from the command line. compareCommand parses the options, refuses a
 * report path that names a catalog, opens the catalogs and a new report workbook in one host
 * application, and hands them to engine::runComparison. BatchHooks carries progress and the
 * outcome text back, and an interrupt reaches the engine through a flag that the hooks report when
 * asked. Argument mistakes end with status 2, an interrupted run with 130, and host, workbook or
 * engine errors with 1.
 */
#include "cli/CompareCommand.h"

#include "cli/Commands.h"

#include "engine/ComparisonRun.h"
#include "engine/Error.h"

#include "host/Host.h"

#include "xls/CellText.h"
#include "xls/Error.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace cli {

namespace {

namespace fs = std::filesystem;

// Shared by the signal handler and BatchHooks; volatile sig_atomic_t is a type that a handler may
// portably write.
volatile std::sig_atomic_t g_interrupted = 0;
bool g_quickExit = false;

// Only sets the flag. The run ends at its next stopRequested check, where it can still restore its
// state.
extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
}

// Keeps mistakes in the arguments apart from other failures, so that compareCommand can answer
// them with the usage text and status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One catalog as the user named it. The columns stay text because the engine takes them as text
// and converts them itself; without a sheet name the first sheet is read.
struct Side {
    std::optional<std::string> file;
    std::optional<std::string> sheet;
    std::string artistColumn = "1";
    std::string albumColumn = "2";
};

// For master-duplicates the slave side never gets a file, since its options are refused there.
struct Options {
    engine::Action action = engine::Action::MakeWishList;
    Side master;
    Side slave;
    bool exact = false;
    std::optional<std::string> out;
    bool help = false;
};

void printUsage(std::ostream& os, std::string_view command)
{
    os << "Использование:\n"
       << "  murrelix-cli " << command << " --master ФАЙЛ [--master-sheet ЛИСТ] [--master-columns ARTIST,ALBUM]";
    if (command != "master-duplicates")
        os << "\n      --slave ФАЙЛ [--slave-sheet ЛИСТ] [--slave-columns ARTIST,ALBUM]";
    os << "\n      [--exact] [--out ОТЧЁТ.xls]\n"
       << "Листы по умолчанию первые, колонки 1,2. --exact сравнивает названия как есть, не пропуская\n"
       << "артикль THE, пробелы и знаки препинания. --out записывает отчёт (лист \"Out\") в файл.\n";
}

// Splits the text at its only comma and passes both halves to engine::columnNumber. The numbers it
// returns are dropped: the call is made for its exception, which is turned into a UsageError
// naming the option. "1,2" is accepted, while "1", "1,2,3", "1," and "0,2" are refused.
void parseColumns(const std::string& text, Side& side, const std::string& option)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
        throw UsageError(option + ": нужны два номера колонок через запятую, например 1,2");
    side.artistColumn = text.substr(0, comma);
    side.albumColumn = text.substr(comma + 1);
    try {
        engine::columnNumber(side.artistColumn);
        engine::columnNumber(side.albumColumn);
    } catch (const engine::Error& e) {
        throw UsageError(option + ": " + e.what());
    }
    if (side.artistColumn == side.albumColumn)
        throw UsageError(option + ": номера колонок Artist и Album не могут быть одинаковыми!");
}

// Reads the options from left to right; a repeated option replaces the earlier value. Required
// options are checked after the loop and skipped under --help, so help needs no file, though an
// unknown argument beside it is still an error.
Options parseOptions(std::string_view command, const std::vector<std::string>& args)
{
    Options o;
    // The last action is the fallback for any other word, so the caller must have checked the name
    // with isCompareCommand.
    o.action = command == "wishlist"           ? engine::Action::MakeWishList
               : command == "slave-duplicates" ? engine::Action::FindSlaveDuplicates
                                               : engine::Action::FindMasterDuplicates;
    const bool withSlave = o.action != engine::Action::FindMasterDuplicates;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Splits "--out=a.xls" into "--out" and "a.xls". Only the first equals sign counts, so a
        // value may contain more of them.
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Taking the next word advances i, which keeps the loop from reading that value as an
        // option. Each branch may therefore call this once at most. A value may begin with dashes.
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw UsageError("после " + name + " нужно значение");
            return args[++i];
        };
        const auto flag = [&] {
            if (inlineValue)
                throw UsageError(name + " не принимает значения");
        };
        if (name == "--help" || name == "-h") {
            flag();
            o.help = true;
        } else if (name == "--master") {
            o.master.file = value();
        } else if (name == "--master-sheet") {
            o.master.sheet = value();
        } else if (name == "--master-columns") {
            parseColumns(value(), o.master, name);
        } else if (withSlave && name == "--slave") {
            o.slave.file = value();
        } else if (withSlave && name == "--slave-sheet") {
            o.slave.sheet = value();
        } else if (withSlave && name == "--slave-columns") {
            parseColumns(value(), o.slave, name);
        } else if (name == "--exact") {
            flag();
            o.exact = true;
        } else if (name == "--out") {
            o.out = value();
        } else {
            // No branch has called value(), so i still stands at the unknown word, and it is shown
            // whole with its "=value" part.
            throw UsageError("неизвестный аргумент: " + args[i]);
        }
    }
    if (o.help)
        return o;
    if (!o.master.file)
        throw UsageError("не указан файл Master (--master)");
    if (withSlave && !o.slave.file)
        throw UsageError("не указан файл Slave (--slave)");
    if (o.out && o.out->empty())
        throw UsageError("пустое имя файла отчёта (--out)");
    return o;
}

// Existing files are compared by identity, so a link to a catalog counts as the catalog. A report
// that does not exist yet has no identity, and then the absolute, normalised paths are compared:
// with /d as the current folder, "x/../a.xls" matches "/d/a.xls".
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec))
        return true;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && ca == cb;
}

// Shows the gauge as a bar on a terminal; elsewhere the batch tool stays quiet until its result.
class BatchHooks : public engine::RunHooks {
public:
    // The terminal check is on stderr, where the bar is drawn: redirecting stdout keeps the bar,
    // and redirecting stderr keeps the escape codes out of the file.
    BatchHooks() : m_bar(::isatty(STDERR_FILENO) == 1) {}

    void showProgress() override {}
    void hideProgress() override
    {
        // Erases the bar so that the next message starts on an empty line. Nothing is sent when no
        // bar has been drawn since the last call.
        if (m_bar && m_drawn)
            std::cerr << "\r\033[K" << std::flush;
        m_drawn = false;
    }
    // The batch tool has no window, so the hooks that act on windows are empty.
    void setMainWindowEnabled(bool) override {}
    void setStatusText(const std::string& text) override
    {
        m_status = text;
        draw();
    }
    void setGauge(std::int32_t value) override
    {
        m_gauge = value;
        draw();
    }
    void pump() override {}
    bool stopRequested() override { return g_interrupted != 0; }
    void clearStopRequest() override { g_interrupted = 0; }
    // A run ends with either an outcome or a stop message, so both share one field, which
    // compareCommand prints afterwards.
    void showOutcome(const std::string& text) override { m_outcome = text; }
    void showStopped(const std::string& text) override { m_outcome = text; }
    void bringResultToFront(const std::string&) override {}

    const std::string& outcome() const { return m_outcome; }

private:
    void draw()
    {
        if (!m_bar)
            return;
        const int width = 30;
        // A gauge of 50 fills 50 * 30 / 100 = 15 of the 30 places. Without the clamp, a value
        // outside 0 to 100 would make one of the two lengths below negative, and the cast to
        // size_t would turn it into a huge one.
        const int filled = std::clamp(m_gauge, 0, 100) * width / 100;
        std::cerr << "\r\033[K[" << std::string(static_cast<size_t>(filled), '#')
                  << std::string(static_cast<size_t>(width - filled), ' ') << "] " << m_gauge << "% " << m_status
                  << std::flush;
        m_drawn = true;
    }

    bool m_bar;
    bool m_drawn = false;
    std::int32_t m_gauge = 0;
    std::string m_status;
    std::string m_outcome;
};

// A private folder for copies of catalogs, removed with everything in it.
class ScratchFolder {
public:
    ~ScratchFolder() { remove(); }
    // Clearing the path makes another call do nothing, which the destructor relies on after an
    // explicit remove(). Deletion errors are ignored: a folder left behind does not change the
    // result of the command.
    void remove()
    {
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove_all(m_path, ec);
            m_path.clear();
        }
    }
    // Creates the folder on first use, so a run that needs no copy creates none. mkdtemp
    // overwrites the X characters in place, hence the writable string.
    const fs::path& path()
    {
        if (m_path.empty()) {
            std::string pattern = (fs::temp_directory_path() / "murrelix-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                throw host::Error("Не удалось создать временную папку для копии каталога.");
            m_path = pattern;
        }
        return m_path;
    }

private:
    fs::path m_path;
};

// True when a different file with the same base name is open. The same file reached by another
// spelling of its path does not count.
bool isOpenUnderOtherPath(host::Application& app, const std::string& file)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    host::Workbooks books = app.Workbooks();
    for (int i = 1; i <= books.Count(); ++i) {
        const host::Workbook book = books.Item(i);
        if (book.Name() == absolute.filename().string() && !sameFile(book.FullName(), absolute.string()))
            return true;
    }
    return false;
}

// Opens one catalog and describes it for the engine, which later looks up the workbook and sheet
// by the names recorded here. workbookName is therefore the name of what was opened, even if that
// is the copy, while path stays the user's.
engine::CatalogInputs openCatalog(host::Application& app, const Side& side, ScratchFolder& scratch)
{
    std::string file = *side.file;
    // Two open workbooks cannot share a name, yet two catalogs in different folders often do
    // ("catalog.xls"). The second is read from a copy under another name; the report header still names
    // the user's file.
    if (isOpenUnderOtherPath(app, file)) {
        const fs::path original(file);
        // "catalog.xls" is copied as "catalog (Slave).xls", with its extension kept.
        const fs::path copy = scratch.path() / (original.stem().string() + " (Slave)" + original.extension().string());
        std::error_code ec;
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing, ec);
        if (ec)
            throw host::Error("Не удалось прочитать файл «" + file + "»: " + ec.message());
        file = copy.string();
    }
    const host::Workbook book = app.Workbooks().Open(file);
    const host::Worksheet sheet = side.sheet ? book.Sheets().Item(*side.sheet) : book.Sheets().Item(1);
    engine::CatalogInputs in;
    in.workbookName = book.Name();
    in.sheetName = sheet.Name();
    in.artistColumn = side.artistColumn;
    in.albumColumn = side.albumColumn;
    // The engine reads rows 1 to this count.
    in.rowCount = sheet.UsedRange().Rows().Count();
    in.path = *side.file;
    return in;
}

// After its first line the engine's message goes on with advice about saving a workbook, which
// does not apply here. A text without line breaks is returned whole, because the search then gives
// npos.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

} // namespace

void setQuickExit(bool on)
{
    g_quickExit = on;
}

bool isCompareCommand(std::string_view command)
{
    return command == "wishlist" || command == "slave-duplicates" || command == "master-duplicates";
}

int compareCommand(std::string_view command, const std::vector<std::string>& args)
{
    Options options;
    try {
        options = parseOptions(command, args);
    } catch (const UsageError& e) {
        std::cerr << "murrelix-cli " << command << ": " << e.what() << "\n";
        printUsage(std::cerr, command);
        return kExitUsage;
    }
    if (options.help) {
        printUsage(std::cout, command);
        return kExitOk;
    }
    const bool withSlave = options.action != engine::Action::FindMasterDuplicates;
    // Checked before any catalog is opened, so nothing has been read or written when the command
    // refuses. A side without a file is skipped.
    if (options.out) {
        // The report must never replace a catalog, whatever way the path is spelled.
        for (const Side* side : {&options.master, &options.slave}) {
            if (side->file && sameFile(*options.out, *side->file)) {
                std::cerr << "murrelix-cli " << command << ": файл отчёта " << *options.out
                          << " совпадает с файлом каталога; отчёт не записан в файл каталога\n";
                return kExitUsage;
            }
        }
    }

    try {
        // Declared before app and so destroyed after it: the folder with the copy outlives the
        // workbooks.
        ScratchFolder scratch;
        host::Application app;
        app.setNumberLocale(xls::NumberLocale::system());
        engine::RunInputs in;
        in.action = options.action;
        // Loose matching is the default, and --exact switches it off.
        in.cleanSymbols = !options.exact;
        in.master = openCatalog(app, options.master, scratch);
        if (withSlave)
            in.slave = openCatalog(app, options.slave, scratch);
        const host::Workbook report = app.Workbooks().Add();
        report.Sheets().Item(1).Name("Out");
        // The engine finds the report workbook by this name, both for the header and for each
        // copied row.
        in.resultWorkbook = report.Name();

        BatchHooks hooks;
        // The flag is cleared before the handler is installed; the other way round, an interrupt
        // arriving in between would be lost.
        g_interrupted = 0;
        const auto previous = std::signal(SIGINT, onInterrupt);
        std::int32_t found = 0;
        engine::RunEnd end;
        try {
            end = engine::runComparison(app, in, hooks, found);
        } catch (...) {
            // The earlier handler is put back on this path as on the normal one, so that an
            // interrupt after the run is no longer swallowed by the flag.
            std::signal(SIGINT, previous);
            throw;
        }
        std::signal(SIGINT, previous);
        // A stopped run leaves before the save, so no report is written. 130 is the shell
        // convention of 128 plus the signal number, 2 for SIGINT.
        if (end == engine::RunEnd::Stopped) {
            std::cerr << hooks.outcome() << "\n";
            return 130;
        }
        if (options.out) {
            // The catalogs are not needed for the save: closing them (which never writes to them) first
            // keeps the save's buffers from adding to their memory.
            for (const std::string* name : {&in.master.workbookName, &in.slave.workbookName}) {
                // The slave name stays empty for master-duplicates, where no second catalog was
                // opened.
                if (!name->empty())
                    app.Workbooks().Item(*name).Close();
            }
            // Saved before the outcome is printed: if the save throws, no success line appears on
            // stdout.
            report.SaveCopyAs(*options.out);
        }
        std::cout << firstLine(hooks.outcome()) << "\n";
        if (g_quickExit) {
            // Everything the command leaves behind is written. Freeing the catalogs' hundreds of thousands
            // of cells would take longer than the report took to save, and the process ends anyway.
            scratch.remove();
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            // _Exit runs no destructors or exit handlers. Without the explicit remove() and
            // flushes above, the scratch folder would stay behind and buffered output could be
            // lost.
            std::_Exit(kExitOk);
        }
        return kExitOk;
    } catch (const host::Error& e) {
        std::cerr << "murrelix-cli " << command << ": " << e.what() << "\n";
    } catch (const xls::Error& e) {
        std::cerr << "murrelix-cli " << command << ": " << e.what() << "\n";
    } catch (const engine::Error& e) {
        std::cerr << "murrelix-cli " << command << ": " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "murrelix-cli " << command << ": недостаточно памяти\n";
    }
    // Reached only from the handlers above. Unwinding has already destroyed scratch, so the
    // temporary copy is gone here too.
    return kExitFileError;
}

} // namespace cli
