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

// A report past the header's 109 FAT slots (about 7 MB), so that its FAT needs DIFAT sectors.
xls::Workbook fullReport()
{
    xls::Workbook wb = xls::Workbook::makeDefault("Out");
    auto& rows = wb.sheets[0].rows;
    rows.resize(xls::kMaxRows);
    for (uint32_t r = 0; r < xls::kMaxRows; ++r) {
        auto& cells = rows[r].cells;
        cells.push_back(xls::Cell::makeString(0, 15, wb.strings.add("Исполнитель " + std::to_string(r % 9000))));
        cells.push_back(xls::Cell::makeString(1, 15, wb.strings.add("Album " + std::to_string(r))));
        for (uint16_t c = 2; c < 8; ++c)
            cells.push_back(xls::Cell::makeNumber(c, 15, r / 7.0 + c));
    }
    return wb;
}

// A shared string table of several MiB, with Latin-1 and UTF-16 strings and one that spans several CONTINUE
// records, ahead of three sheets: the sheets' offsets are only known long after their BOUNDSHEET records
// have left a save's buffer.
xls::Workbook largeStringTable()
{
    xls::Workbook wb = xls::Workbook::makeDefault("Первый");
    for (const char* name : {"Второй", "Третий"}) {
        wb.sheets.push_back(wb.sheets[0]);
        wb.sheets.back().name = name;
    }
    auto& rows = wb.sheets[0].rows;
    rows.resize(30000);
    for (uint32_t r = 0; r < rows.size(); ++r) {
        const std::string n = std::to_string(r);
        rows[r].cells = {xls::Cell::makeString(0, 15, wb.strings.add("Песня номер " + n + std::string(r % 97, '.'))),
                         xls::Cell::makeString(1, 15, wb.strings.add("Title " + n + std::string(r % 89, 'x')))};
    }
    rows[123].cells.push_back(xls::Cell::makeString(2, 15, wb.strings.add(std::string(30000, 'q'))));
    wb.sheets[1].rows.resize(2);
    wb.sheets[1].rows[1].cells = {xls::Cell::makeNumber(3, 15, 2.5)};
    wb.sheets[2].rows.resize(1);
    wb.sheets[2].rows[0].cells = {xls::Cell::makeString(0, 15, wb.strings.add("Title 7"))};
    wb.activeSheet = 2;
    return wb;
}

std::vector<uint8_t> bytesOf(const std::string& path)
{
    const std::string s = readFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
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

// A save writes the file as it serialises it; the bytes are those of the workbook serialised in memory.
struct SameBytesCase {
    std::string name;
    std::function<xls::Workbook()> workbook;
    size_t minimumSize; // makes sure the case is as large as its name says
};

class WriterSaveSameBytes : public ::testing::TestWithParam<SameBytesCase> {};

TEST_P(WriterSaveSameBytes, AsInMemory)
{
    const xls::Workbook wb = GetParam().workbook();
    const std::vector<uint8_t> expected = xls::writeWorkbookToMemory(wb);
    ASSERT_GE(expected.size(), GetParam().minimumSize);
    TempDir dir;
    const std::string path = dir.file("report.xls");
    xls::saveWorkbook(wb, path);
    const std::vector<uint8_t> saved = bytesOf(path);
    ASSERT_EQ(saved.size(), expected.size());
    const auto diff = std::mismatch(saved.begin(), saved.end(), expected.begin());
    EXPECT_TRUE(diff.first == saved.end()) << "first difference at byte " << (diff.first - saved.begin());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterSaveSameBytes,
    ::testing::Values(SameBytesCase{"Small", [] { return smallWorkbook("новый отчёт"); }, 0},
                      SameBytesCase{"FatNeedsDifat", fullReport, size_t(8) << 20},
                      SameBytesCase{"LargeStringTable", largeStringTable, size_t(4) << 20}),
    [](const ::testing::TestParamInfo<SameBytesCase>& param) { return param.param.name; });

TEST(WriterSave, FatNeedsDifatAndLargeStringTableReadBack)
{
    TempDir dir;
    xls::saveWorkbook(fullReport(), dir.file("full.xls"));
    EXPECT_GT(le32(&bytesOf(dir.file("full.xls"))[0x48]), 0u) << "expected DIFAT sectors";
    xls::saveWorkbook(largeStringTable(), dir.file("sst.xls"));
    const CommandResult r = xlrdDump({dir.file("sst.xls")});
    EXPECT_NE(r.out.find("cell 1 1 3 n "), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("cell 2 0 0 s \"Title 7\""), std::string::npos);
}

// An invalid workbook is refused before anything is written: the old file keeps its bytes and no temporary
// file is left. Column descriptions are checked along with the rest, although they are written late in the
// stream, after a first sheet that fills a save's buffer many times over.
struct InvalidSaveCase {
    std::string name;
    std::function<void(xls::Workbook&)> spoil;
    std::string reason;
};

class WriterSaveRefuses : public ::testing::TestWithParam<InvalidSaveCase> {};

TEST_P(WriterSaveRefuses, InvalidWorkbookNeverTouchesTheDisk)
{
    TempDir dir;
    const std::string path = dir.file("report.xls");
    writeFile(path, {9, 8, 7});
    xls::Workbook wb = largeStringTable();
    GetParam().spoil(wb);
    const std::string message = failureOf([&] { xls::saveWorkbook(wb, path); });
    EXPECT_EQ(message.rfind("Не удалось сохранить файл «" + path + "»: " + GetParam().reason, 0), 0u) << message;
    EXPECT_EQ(readFile(path), std::string("\x09\x08\x07"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"report.xls"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterSaveRefuses,
    ::testing::Values(InvalidSaveCase{"SheetName", [](xls::Workbook& wb) { wb.sheets[0].name = "a/b"; },
                                      "имя листа «a/b»"},
                      InvalidSaveCase{"OverlappingColumnsOnTheLastSheet",
                                      [](xls::Workbook& wb) {
                                          wb.sheets[2].columns = {{0, 4, 3000, 15, 0}, {4, 6, 3000, 15, 0}};
                                      },
                                      "описания ширины столбцов на листе «Третий» пересекаются"},
                      InvalidSaveCase{"ColumnXfOnTheLastSheet",
                                      [](xls::Workbook& wb) { wb.sheets[2].columns = {{1, 1, 3000, 400, 0}}; },
                                      "столбец 2 на листе «Третий» ссылается на несуществующий формат 400"}),
    [](const ::testing::TestParamInfo<InvalidSaveCase>& param) { return param.param.name; });

// A write that the file system cuts short, as a full disk does. RLIMIT_FSIZE makes write() fail with EFBIG
// once the file would grow past the limit; SIGXFSZ is ignored so that the call returns the error instead.
// The limit falls in the stream's last piece, in a piece between others, and in the sectors after the stream.
struct CutShortCase {
    std::string name;
    std::function<xls::Workbook()> workbook;
    std::function<rlim_t(size_t fileSize)> limit;
};

class WriterSaveCutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(WriterSaveCutShort, LeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("report.xls");
    writeFile(path, {1, 2, 3, 4});
    const xls::Workbook wb = GetParam().workbook();
    const rlim_t limit = GetParam().limit(xls::writeWorkbookToMemory(wb).size());

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = limit;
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

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterSaveCutShort,
    ::testing::Values(CutShortCase{"SmallWorkbook", [] { return smallWorkbook(std::string(100000, 'z')); },
                                   [](size_t) { return rlim_t(8192); }},
                      CutShortCase{"InTheMiddleOfTheStream", largeStringTable,
                                   [](size_t size) { return rlim_t(size / 2); }},
                      CutShortCase{"InTheSectorsAfterTheStream", fullReport,
                                   [](size_t size) { return rlim_t(size - 256); }}),
    [](const ::testing::TestParamInfo<CutShortCase>& param) { return param.param.name; });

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
