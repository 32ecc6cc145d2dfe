// Workbook life cycle: Add, Open, Close, activation, Quit, names, saving, and the errors of each.
#include "HostTestSupport.h"

#include "host/Host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

// dir is declared before app, so the host is destroyed while its folder still exists.
class WorkbooksTest : public ::testing::Test {
protected:
    // Bare file names resolve against this folder, which keeps files such as Temp.xls inside the
    // temporary directory.
    void SetUp() override { app.setCurrentFolder(dir.path().string()); }

    TempDir dir;
    host::Application app;
};

// Returns the message of a host::Error, or the marker "<no error>", so a test can demand an exact
// text or merely that something was thrown. Any other exception type passes through and fails the
// test.
template <class F> std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const host::Error& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace

TEST_F(WorkbooksTest, NewWorkbooksAreNumberedActiveAndUnsaved)
{
    auto first = app.Workbooks().Add();
    auto second = app.Workbooks().Add();
    EXPECT_EQ(first.Name(), "Книга1");
    EXPECT_EQ(second.Name(), "Книга2");
    // A workbook that was never saved has no folder: its full name equals its name and its path is
    // empty.
    EXPECT_EQ(second.FullName(), "Книга2");
    EXPECT_EQ(second.Path(), "");
    EXPECT_EQ(app.ActiveWorkbook(), second);
    EXPECT_EQ(app.Workbooks().Count(), 2);
    EXPECT_EQ(app.ActiveSheet().Name(), "Лист1");
    EXPECT_EQ(second.Sheets().Count(), 1);
    // Item() takes a position counted from 1 or a name; comparing handles checks that both lead to
    // the same workbook.
    EXPECT_EQ(app.Workbooks().Item(1), first);
    EXPECT_EQ(app.Workbooks().Item("Книга1"), first);
}

// The scratch workbook is made as the program makes it: a blank workbook saved by a bare name, closed,
// and opened again from the host's current folder.
TEST_F(WorkbooksTest, BareNameResolvesAgainstTheCurrentFolder)
{
    app.Workbooks().Add();
    app.ActiveWorkbook().SaveCopyAs("Temp.xls");
    EXPECT_EQ(app.ActiveWorkbook().Name(), "Книга1"); // SaveCopyAs does not rename
    // With nothing left open, the workbook that Open returns next must come from the file on disk.
    app.ActiveWorkbook().Close();
    EXPECT_EQ(app.Workbooks().Count(), 0);
    auto temp = app.Workbooks().Open("Temp.xls");
    EXPECT_EQ(app.ActiveWorkbook(), temp);
    EXPECT_EQ(temp.Name(), "Temp.xls");
    // The name was given bare, yet the full name includes the folder it was resolved against.
    EXPECT_EQ(temp.FullName(), dir.file("Temp.xls"));
    EXPECT_EQ(temp.Path(), dir.path().string());
    EXPECT_TRUE(fs::exists(dir.file("Temp.xls")));
    app.ActiveSheet().Name("Out");
    EXPECT_EQ(temp.Sheets().Item(1).Name(), "Out");
}

TEST_F(WorkbooksTest, ClosingTheActiveWorkbookActivatesTheMostRecentOther)
{
    auto a = app.Workbooks().Add();
    auto b = app.Workbooks().Add();
    auto c = app.Workbooks().Add();
    a.Activate(); // activation order now b, c, a
    a.Close();
    // Without a the order is b, c, so the last used, c, takes over, not b, which now stands first
    // in the collection.
    EXPECT_EQ(app.ActiveWorkbook(), c);
    b.Activate();
    c.Close(dir.file("ignored.xls")); // not active: b stays active, and the argument saves nothing
    EXPECT_EQ(app.ActiveWorkbook(), b);
    EXPECT_FALSE(fs::exists(dir.file("ignored.xls")));
    b.Close();
    EXPECT_EQ(app.Workbooks().Count(), 0);
    // With no workbook open, asking for the active one is an error, not an empty handle.
    EXPECT_NE(errorOf([&] { app.ActiveWorkbook(); }), "<no error>");
}

TEST_F(WorkbooksTest, HandlesOfAClosedWorkbookThrow)
{
    auto wb = app.Workbooks().Add();
    auto sheet = wb.Sheets().Item(1);
    auto cell = sheet.Cells(1, 1);
    wb.Close();
    EXPECT_FALSE(wb.isOpen());
    // Workbook, sheet and cell handles were all taken before the close, and each must notice that
    // its workbook is gone. Closing a second time is an error too, while isOpen() above answers
    // without throwing.
    const std::vector<std::function<void()>> uses = {
        [&] { wb.Name(); },       [&] { wb.Sheets(); },  [&] { wb.Activate(); },     [&] { wb.SaveAs("x.xls"); },
        [&] { wb.Close(); },      [&] { sheet.Name(); }, [&] { sheet.Cells(1, 1); }, [&] { cell.Text(); },
        [&] { cell.Value("x"); }, [&] { cell.Copy(); },  [&] { sheet.UsedRange(); }, [&] { sheet.Paste(); },
    };
    // The index in the failure output counts from 0 along the rows of the list, so "use 4" is the
    // second wb.Close().
    for (size_t i = 0; i < uses.size(); ++i)
        EXPECT_EQ(errorOf(uses[i]), "Книга уже закрыта: с ней больше нельзя работать.") << "use " << i;
}

TEST_F(WorkbooksTest, OpeningTheSameFileAgainActivatesIt)
{
    const std::string path = writeCatalog(dir);
    auto first = app.Workbooks().Open(path);
    // Takes activation away from the first workbook, so the check below proves that the repeated
    // Open gives it back.
    app.Workbooks().Add();
    auto again = app.Workbooks().Open(path);
    EXPECT_EQ(again, first);
    EXPECT_EQ(app.ActiveWorkbook(), first);
    EXPECT_EQ(app.Workbooks().Count(), 2);
}

// Linux file names are case-sensitive, so these are two files and two workbooks; one name in two folders
// is refused, as a spreadsheet refuses it.
TEST_F(WorkbooksTest, WorkbookNamesAreExact)
{
    // Must exist before the third catalog is written, because the Python script saves straight
    // into it and a failing script throws.
    fs::create_directory(dir.path() / "other");
    const std::string lower = writeCatalog(dir, "catalog.xls");
    const std::string upper = writeCatalog(dir, "Catalog.xls");
    const std::string elsewhere = writeCatalog(dir, "other/catalog.xls");
    auto a = app.Workbooks().Open(lower);
    auto b = app.Workbooks().Open(upper);
    EXPECT_NE(a, b);
    EXPECT_EQ(app.Workbooks().Item("Catalog.xls"), b);
    EXPECT_EQ(errorOf([&] { app.Workbooks().Item("CATALOG.XLS"); }), "Книга «CATALOG.XLS» не открыта.");
    EXPECT_EQ(errorOf([&] { app.Workbooks().Open(elsewhere); }),
              "Книга с именем «catalog.xls» уже открыта. Две книги с одинаковыми именами нельзя открыть "
              "одновременно, даже если они лежат в разных папках.");
    // The refused Open leaves both the active workbook and the count as they were.
    EXPECT_EQ(app.ActiveWorkbook(), b);
    EXPECT_EQ(app.Workbooks().Count(), 2);
}

// make receives the path and puts the bad file there, or does nothing for the missing one. name is
// used unchanged as the test's name, so it can hold no spaces.
struct BadFile {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* messagePart; // from the reader's message
};

class OpenBadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(OpenBadFileTest, IsRefusedWithTheReadersMessage)
{
    TempDir dir;
    host::Application app;
    app.setCurrentFolder(dir.path().string());
    // One workbook is open beforehand, so a failed Open can be shown to leave the count and the
    // active workbook alone.
    app.Workbooks().Add();
    const std::string path = dir.file("bad.xls");
    GetParam().make(path);
    // Stays empty for a missing file, a folder and an empty file, so the byte comparison at the
    // end runs for the text and zip cases.
    const std::string before = fs::exists(path) && fs::is_regular_file(path) ? readBytes(path) : "";
    const std::string message = errorOf([&] { app.Workbooks().Open(path); });
    EXPECT_NE(message, "<no error>");
    EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
    EXPECT_EQ(app.Workbooks().Count(), 1);
    EXPECT_EQ(app.ActiveWorkbook().Name(), "Книга1");
    if (!before.empty()) {
        EXPECT_EQ(readBytes(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenBadFileTest,
    ::testing::Values(
        BadFile{"missing", [](const std::string&) {}, "bad.xls"},
        BadFile{"text", [](const std::string& p) { std::ofstream(p) << "Artist;Album\nA;B\n"; }, "bad.xls"},
        BadFile{"empty", [](const std::string& p) { std::ofstream{p}; }, "bad.xls"},
        BadFile{"folder", [](const std::string& p) { fs::create_directory(p); }, "bad.xls"},
        BadFile{"zip", [](const std::string& p) { std::ofstream(p, std::ios::binary) << "PK\x03\x04rest"; },
                "bad.xls"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WorkbooksTest, CollectionIndexErrors)
{
    auto wb = app.Workbooks().Add();
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Valid positions run from 1 to the count, so with one item both 0 and 2 are out of range. The
    // messages repeat the number or name asked for.
    const Case cases[] = {
        {[&] { app.Workbooks().Item(0); }, "Нет открытой книги с номером 0: открыто книг — 1."},
        {[&] { app.Workbooks().Item(2); }, "Нет открытой книги с номером 2: открыто книг — 1."},
        {[&] { wb.Sheets().Item(2); }, "В книге «Книга1» нет листа с номером 2: листов — 1."},
        {[&] { wb.Sheets().Item("Out"); }, "В книге «Книга1» нет листа «Out»."},
        {[&] { app.Workbooks().Open(""); }, "Не задано имя файла книги."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.call), c.message);
}

TEST_F(WorkbooksTest, SaveAsRenamesAndSaveCopyAsDoesNot)
{
    auto wb = app.Workbooks().Add();
    wb.Sheets().Item(1).Cells(1, 1).Value("kept");
    // A copy leaves the workbook's name alone; the SaveAs that follows moves the workbook to its
    // new file.
    wb.SaveCopyAs(dir.file("copy.xls"));
    EXPECT_EQ(wb.Name(), "Книга1");
    wb.SaveAs(dir.file("report.xls"));
    EXPECT_EQ(wb.Name(), "report.xls");
    EXPECT_EQ(wb.FullName(), dir.file("report.xls"));
    for (const char* file : {"copy.xls", "report.xls"}) {
        // xlrd counts rows and columns from 0, so its cell (0, 0) is Cells(1, 1) here. The line
        // break in the expected text comes from Python's print.
        const std::string out = runPython(dir, "import xlrd\nprint(xlrd.open_workbook('" + dir.file(file) +
                                                   "').sheet_by_index(0).cell_value(0, 0))\n");
        EXPECT_EQ(out, "kept\n") << file;
    }
    wb.Sheets().Item(1).Cells(1, 1).Value("changed");
    // Works without a file name because SaveAs has already tied the workbook to report.xls; a
    // workbook never saved gets an error instead.
    wb.Save();
    EXPECT_EQ(runPython(dir, "import xlrd\nprint(xlrd.open_workbook('" + dir.file("report.xls") +
                                 "').sheet_by_index(0).cell_value(0, 0))\n"),
              "changed\n");
}

TEST_F(WorkbooksTest, SaveErrors)
{
    const std::string catalog = writeCatalog(dir);
    const std::string catalogBytes = readBytes(catalog);
    // The catalog has to stay open, since the refusals below rest on another open workbook holding
    // that name.
    app.Workbooks().Open(catalog);
    auto wb = app.Workbooks().Add();
    EXPECT_EQ(errorOf([&] { wb.Save(); }), "Книга «Книга1» ещё ни разу не сохранялась: выберите для неё имя файла.");
    // Another open workbook's file or name: refused, so a catalog can never be overwritten from here.
    EXPECT_EQ(errorOf([&] { wb.SaveAs(catalog); }),
              "Нельзя сохранить книгу под именем «catalog.xls»: книга с таким именем уже открыта. Закройте её "
              "или выберите другое имя.");
    EXPECT_NE(errorOf([&] { wb.SaveCopyAs(catalog); }), "<no error>");
    // Both refusals must come before the file is touched, so its bytes are still the ones read at
    // the start.
    EXPECT_EQ(readBytes(catalog), catalogBytes);
    // A folder that does not exist: the writer's reason, and the workbook keeps its name.
    EXPECT_NE(errorOf([&] { wb.SaveAs(dir.file("missing/report.xls")); }), "<no error>");
    // The new name is taken on only once the write has succeeded.
    EXPECT_EQ(wb.Name(), "Книга1");
}

TEST_F(WorkbooksTest, OpeningAndQuittingNeverWriteTheFile)
{
    const std::string catalog = writeCatalog(dir);
    const std::string before = readBytes(catalog);
    // The time stamp catches a rewrite that would leave identical bytes behind.
    const auto stamp = fs::last_write_time(catalog);
    auto wb = app.Workbooks().Open(catalog);
    wb.Sheets().Item(2).Cells(5, 5).Value("changed in memory");
    // Protects a sheet of the catalog, so it has to run before the Add below makes the new
    // workbook active. Together with the changed cell it leaves Quit with unsaved changes that it
    // must drop.
    app.ActiveSheet().Protect({}, {}, {}, {}, {}, false);
    app.Workbooks().Add();
    app.Quit();
    EXPECT_EQ(app.Workbooks().Count(), 0);
    EXPECT_FALSE(app.CutCopyMode());
    EXPECT_EQ(readBytes(catalog), before);
    EXPECT_EQ(fs::last_write_time(catalog), stamp);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    // The directory iterator gives no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    // script.py is left behind by runPython; any further file, such as a temporary or backup copy,
    // fails the test.
    EXPECT_EQ(left, (std::vector<std::string>{"catalog.xls", "script.py"}));
}
