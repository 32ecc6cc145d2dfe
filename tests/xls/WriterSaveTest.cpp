// Saving replaces the target in one step; a failed save leaves the old file as it was and no litter.
#include "WriterTestSupport.h"

#include "xls/AtomicFile.h"
#include "xls/Error.h"
#include "xls/Writer.h"

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace writertest;
namespace fs = std::filesystem;

namespace {

xls::Workbook smallWorkbook(const std::string& text)
{
    xls::Workbook wb = xls::Workbook::makeDefault("Out");
    wb.sheets[0].rows.resize(1);
    wb.sheets[0].rows[0].cells = {xls::Cell::makeString(0, 15, wb.strings.add(text))};
    return wb;
}

std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The message of the xls::Error that `save` throws; fails the test when it throws none or another kind.
std::string failureOf(const std::function<void()>& save)
{
    try {
        save();
    } catch (const xls::Error& e) {
        EXPECT_EQ(e.kind(), xls::Error::Kind::Write);
        return e.what();
    }
    ADD_FAILURE() << "saved";
    return {};
}

} // namespace

TEST(WriterSave, ReplacesAnExistingFileWithTheNewWorkbook)
{
    TempDir dir;
    const std::string path = dir.file("Report_(21.12.2024 9_05_07).xls");
    writeFile(path, std::vector<uint8_t>(100000, 'x'));
    xls::saveWorkbook(smallWorkbook("новый отчёт"), path);
    const std::string bytes = readFile(path);
    EXPECT_EQ(bytes, [] {
        const auto v = xls::writeWorkbookToMemory(smallWorkbook("новый отчёт"));
        return std::string(v.begin(), v.end());
    }());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"Report_(21.12.2024 9_05_07).xls"});
    const CommandResult r = xlrdDump({path});
    EXPECT_NE(r.out.find("cell 0 0 0 s \"новый отчёт\""), std::string::npos) << r.out;
}

TEST(WriterSave, NewFileGetsTheModeThatTheUmaskAllows)
{
    TempDir dir;
    const mode_t old = umask(027);
    xls::saveWorkbook(smallWorkbook("a"), dir.file("a.xls"));
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(dir.file("a.xls").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WriterSave, RelativePathIsSavedInTheCurrentFolder)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    xls::saveWorkbook(smallWorkbook("a"), "Temp.xls");
    fs::current_path(before);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"Temp.xls"});
}

// The tests run as root, for whom permissions do not stop a write, so the failures are made by paths that no
// one can write through, and by a file size limit standing in for a full disk.
struct FailureCase {
    std::string name;
    std::function<std::string(const TempDir&)> target; // sets up the folder, returns the path to save to
    std::string reason;
};

class WriterSaveFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriterSaveFails, LeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    const std::string old("old report bytes \x00\x01\x02", 20);
    writeFile(dir.file("keep.xls"), std::vector<uint8_t>(old.begin(), old.end()));
    const std::string path = GetParam().target(dir);
    const auto before = entries(dir.path());
    const std::string message = failureOf([&] { xls::saveWorkbook(smallWorkbook("новый"), path); });
    EXPECT_EQ(message.rfind("Не удалось сохранить файл «" + path + "»: ", 0), 0u) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_EQ(readFile(dir.file("keep.xls")), old);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterSaveFails,
    ::testing::Values(FailureCase{"MissingFolder",
                                  [](const TempDir& d) { return d.file("нет такой папки/report.xls"); }, "папка «"},
                      FailureCase{"ParentIsAFile", [](const TempDir& d) { return d.file("keep.xls") + "/report.xls"; },
                                  "ведёт не в папку"},
                      FailureCase{"TargetIsAFolder",
                                  [](const TempDir& d) {
                                      fs::create_directory(d.file("report.xls"));
                                      writeFile(d.file("report.xls") + "/inside", {1, 2, 3});
                                      return d.file("report.xls");
                                  },
                                  "по этому пути находится папка"},
                      FailureCase{"TrailingSlash", [](const TempDir& d) { return d.file("keep.xls") + "/"; },
                                  "по этому пути находится папка"},
                      FailureCase{"EmptyPath", [](const TempDir&) { return std::string(); }, "не указано имя файла"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST(WriterSave, MissingFolderIsNamed)
{
    TempDir dir;
    const std::string folder = dir.file("нет такой папки");
    const std::string message = failureOf([&] { xls::saveWorkbook(smallWorkbook("a"), folder + "/r.xls"); });
    EXPECT_NE(message.find("папка «" + folder + "» не существует"), std::string::npos) << message;
}

// An invalid workbook is refused before anything is written: the old file keeps its bytes.
TEST(WriterSave, InvalidWorkbookNeverTouchesTheDisk)
{
    TempDir dir;
    const std::string path = dir.file("report.xls");
    writeFile(path, {9, 8, 7});
    xls::Workbook wb = smallWorkbook("a");
    wb.sheets[0].name = "a/b";
    const std::string message = failureOf([&] { xls::saveWorkbook(wb, path); });
    EXPECT_EQ(message.rfind("Не удалось сохранить файл «" + path + "»: имя листа «a/b»", 0), 0u) << message;
    EXPECT_EQ(readFile(path), std::string("\x09\x08\x07"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"report.xls"});
}

// A write that the file system cuts short, as a full disk does. RLIMIT_FSIZE makes write() fail with EFBIG
// once the file would grow past the limit; SIGXFSZ is ignored so that the call returns the error instead.
TEST(WriterSave, WriteCutShortLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("report.xls");
    writeFile(path, {1, 2, 3, 4});
    xls::Workbook wb = smallWorkbook(std::string(100000, 'z'));

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        xls::saveWorkbook(wb, path);
    } catch (const xls::Error& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(message.find("файл больше, чем допускает файловая система"), std::string::npos) << message;
    EXPECT_EQ(readFile(path), std::string("\x01\x02\x03\x04"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"report.xls"});
}

TEST(WriterSave, AtomicWriteOfRawBytes)
{
    TempDir dir;
    const std::string path = dir.file("data.bin");
    const std::vector<uint8_t> bytes = {0, 1, 2, 255};
    xls::writeFileAtomically(path, bytes);
    xls::writeFileAtomically(path, bytes); // over itself
    EXPECT_EQ(readFile(path), std::string("\x00\x01\x02\xFF", 4));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"data.bin"});
}
