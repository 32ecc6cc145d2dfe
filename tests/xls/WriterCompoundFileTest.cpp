// The compound file around the workbook stream: small streams, and streams whose FAT outgrows the header's
// 109 slots so that DIFAT sectors are needed (reports over about 7 MB).
#include "WriterTestSupport.h"

#include "xls/CompoundFileWriter.h"
#include "xls/Writer.h"

using namespace writertest;
using xls::CompoundFileWriter;

namespace {

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + i / 8192);
    return v;
}

std::vector<uint8_t> compoundFileOf(const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> file = CompoundFileWriter::begin(stream.size());
    file.insert(file.end(), stream.begin(), stream.end());
    CompoundFileWriter::finish(file);
    return file;
}

// The smallest padded stream size whose layout needs `difat` DIFAT sectors.
size_t firstSizeWithDifat(uint32_t difat)
{
    size_t lo = 4096, hi = size_t(1) << 32;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2 / 4096 * 4096;
        if (CompoundFileWriter::layoutFor(mid).difatSectors >= difat)
            hi = mid;
        else
            lo = mid + 4096;
    }
    return lo;
}

// xlrd's own compound-file reader is strict: it checks the FAT, the DIFAT and the directory, and reports
// anything odd to its log. Prints the stream's length and whether it equals the reference file.
CommandResult xlrdStream(const std::string& file, const std::string& reference)
{
    const std::string script = "import sys, xlrd.compdoc as c\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "doc = c.CompDoc(data, logfile=sys.stdout)\n"
                               "s = doc.get_named_stream('Workbook')\n"
                               "ref = open(sys.argv[2], 'rb').read()\n"
                               "print(len(s), s[:len(ref)] == ref, s[len(ref):].count(0) == len(s) - len(ref))\n";
    return runCommand("/usr/bin/python3 -c " + shellQuote(script) + " " + shellQuote(file) + " " +
                      shellQuote(reference));
}

class WriterCompoundFile : public ::testing::TestWithParam<size_t> {};

} // namespace

TEST_P(WriterCompoundFile, StreamComesBackWhole)
{
    const size_t size = GetParam();
    const std::vector<uint8_t> stream = pattern(size);
    const std::vector<uint8_t> file = compoundFileOf(stream);
    const auto l = CompoundFileWriter::layoutFor(size);
    const size_t padded = std::max<size_t>(4096, (size + 4095) / 4096 * 4096);

    // Header: version 3, 512-byte sectors, no MiniFAT, the FAT and DIFAT counts that the layout needs.
    EXPECT_EQ(le32(&file[0]), 0xE011CFD0u);
    EXPECT_EQ(le16(&file[0x1A]), 3);
    EXPECT_EQ(le16(&file[0x1E]), 9);
    EXPECT_EQ(le32(&file[0x3C]), 0xFFFFFFFEu);
    EXPECT_EQ(le32(&file[0x40]), 0u);
    const uint32_t fat = le32(&file[0x2C]);
    const uint32_t difat = le32(&file[0x48]);
    EXPECT_EQ(difat, fat > 109 ? (fat - 109 + 126) / 127 : 0);
    const size_t sectors = padded / 512 + fat + difat + 1;
    EXPECT_EQ(file.size(), 512 + sectors * 512);
    EXPECT_GE(size_t(fat) * 128, sectors);
    EXPECT_LT(size_t(fat - 1) * 128, sectors) << "more FAT sectors than needed";
    EXPECT_EQ(fat, l.fatSectors);

    // The tests' own walker follows the FAT (and the DIFAT) to the same bytes.
    std::vector<uint8_t> back = compoundStream(file, u"Workbook");
    ASSERT_EQ(back.size(), padded);
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), back.begin()));
    EXPECT_TRUE(
        std::all_of(back.begin() + static_cast<std::ptrdiff_t>(size), back.end(), [](uint8_t b) { return b == 0; }));

    TempDir dir;
    writeFile(dir.file("file.cfb"), file);
    writeFile(dir.file("stream.bin"), stream);
    const CommandResult r = xlrdStream(dir.file("file.cfb"), dir.file("stream.bin"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::to_string(padded) + " True True\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, WriterCompoundFile,
                         ::testing::Values(size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097),
                                           size_t(64 * 1024 - 1), size_t(1) << 20,
                                           firstSizeWithDifat(1) - 4096,    // 109 FAT sectors, header only
                                           firstSizeWithDifat(1) - 1,       // the same, padded up
                                           firstSizeWithDifat(1),           // the first DIFAT sector
                                           firstSizeWithDifat(2) + 12345)); // a chain of two DIFAT sectors

// A report of 65,536 rows of 8 columns is past the 109-sector FAT: xlrd reads it all.
TEST(WriterCompoundFileLarge, FullReportNeedsDifatAndReadsBack)
{
    xls::Workbook wb = xls::Workbook::makeDefault("Out");
    auto& rows = wb.sheets[0].rows;
    rows.resize(xls::kMaxRows);
    for (uint32_t r = 0; r < xls::kMaxRows; ++r) {
        auto& cells = rows[r].cells;
        cells.reserve(8);
        cells.push_back(xls::Cell::makeString(0, 15, wb.strings.add("Исполнитель " + std::to_string(r))));
        cells.push_back(xls::Cell::makeString(1, 15, wb.strings.add("Album " + std::to_string(r % 5000))));
        for (uint16_t c = 2; c < 8; ++c)
            cells.push_back(xls::Cell::makeNumber(c, 15, r + c / 3.0));
    }
    TempDir dir;
    const std::string path = dir.file("big.xls");
    xls::saveWorkbook(wb, path);
    const std::vector<uint8_t> file = [&] {
        const std::string s = readFile(path);
        return std::vector<uint8_t>(s.begin(), s.end());
    }();
    EXPECT_GT(le32(&file[0x48]), 0u) << "expected DIFAT sectors";
    const std::string script =
        "import sys, xlrd, struct\n"
        "b = xlrd.open_workbook(sys.argv[1], logfile=sys.stdout)\n"
        "s = b.sheet_by_index(0)\n"
        "print(s.nrows, s.ncols)\n"
        "for r in (0, 32767, 65535):\n"
        "    print(s.cell_value(r, 0), s.cell_value(r, 1), struct.pack('>d', s.cell_value(r, 7)).hex())\n";
    const CommandResult r = runCommand("/usr/bin/python3 -c " + shellQuote(script) + " " + shellQuote(path));
    EXPECT_EQ(r.exitCode, 0);
    std::string expected = "65536 8\n";
    for (uint32_t row : {0u, 32767u, 65535u})
        expected += "Исполнитель " + std::to_string(row) + " Album " + std::to_string(row % 5000) + " " +
                    numberBits(row + 7 / 3.0) + "\n";
    EXPECT_EQ(r.out, expected);
}
