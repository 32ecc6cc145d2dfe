// The records the writer puts in the Workbook stream, read back with the tests' own walker.
#include "WriterTestSupport.h"

#include "xls/BiffWriter.h"
#include "xls/Writer.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace writertest;
using xls::Cell;
using xls::Workbook;

namespace {

// Builds small workbooks in memory, runs them through the writer and checks the resulting BIFF
// records byte by byte. In the workbook tests, write() turns the model into a flat record list,
// substream() cuts out the globals or one sheet, and find(), count() and types() pick records
// whose fields are then read at fixed offsets. Those offsets count from the start of the body,
// after the record's type and size. The RK and string-splitting tests skip the workbook and drive
// BiffWriter and SstWriter directly. Tests share no state, since each builds its own input.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kWindow1 = 0x003D, kWindow2 = 0x023E,
                   kDimensions = 0x0200, kRow = 0x0208, kBlank = 0x0201, kMulBlank = 0x00BE, kNumber = 0x0203,
                   kRk = 0x027E, kMulRk = 0x00BD, kLabelSst = 0x00FD, kBoolErr = 0x0205, kProtect = 0x0012,
                   kScenProtect = 0x00DD, kObjProtect = 0x0063, kPassword = 0x0013, kDefColWidth = 0x0055,
                   kColInfo = 0x007D, kSst = 0x00FC, kContinue = 0x003C, kExtSst = 0x00FF, kFont = 0x0031,
                   kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293, kPalette = 0x0092;

std::vector<Record> write(const Workbook& wb)
{
    return workbookRecords(xls::writeWorkbookToMemory(wb));
}

// The records of one substream: globals for -1, else the sheet at that index, found through BOUNDSHEET.
std::vector<Record> substream(const std::vector<Record>& all, int sheet)
{
    size_t start = 0;
    if (sheet >= 0) {
        int seen = -1;
        uint32_t offset = 0;
        // The type test comes first, so seen advances on BOUNDSHEET records alone and counts
        // sheets from 0. If the index is too high, offset stays 0.
        for (const auto& r : all)
            if (r.type == kBoundSheet && ++seen == sheet)
                offset = le32(r.body.data());
        // A BOUNDSHEET body begins with the 32-bit stream position of the sheet's BOF, which has
        // to equal a record's offset exactly.
        while (start < all.size() && all[start].offset != offset)
            ++start;
        // ASSERT_ macros need a function returning void, so a failed lookup is reported here and
        // the loop below then returns an empty list.
        EXPECT_LT(start, all.size()) << "BOUNDSHEET offset does not land on a record";
    }
    std::vector<Record> out;
    // The EOF record is kept as the last element, which lets callers check how the substream ends.
    for (size_t i = start; i < all.size(); ++i) {
        out.push_back(all[i]);
        if (all[i].type == kEof)
            break;
    }
    return out;
}

std::vector<uint16_t> types(const std::vector<Record>& recs)
{
    std::vector<uint16_t> t;
    for (const auto& r : recs)
        t.push_back(r.type);
    return t;
}

// A copy, so that it may be taken from a temporary list.
std::optional<Record> find(const std::vector<Record>& recs, uint16_t type, size_t nth = 0)
{
    // nth is decremented on matching types only. With nth = 1 the first match compares 1 with 0
    // and leaves nth at 0, and the second match is returned. Too few matches give nullopt, so a
    // caller must test the result or be sure the record exists before using ->.
    for (const auto& r : recs)
        if (r.type == type && nth-- == 0)
            return r;
    return std::nullopt;
}

size_t count(const std::vector<Record>& recs, uint16_t type)
{
    return static_cast<size_t>(
        std::count_if(recs.begin(), recs.end(), [&](const Record& r) { return r.type == type; }));
}

// Appends in call order and does not sort, so callers here add a row's cells from left to right.
void put(Workbook& wb, size_t sheet, uint32_t row, Cell cell)
{
    auto& rows = wb.sheets[sheet].rows;
    // Rows are addressed by index, so any gap is filled with default rows: adding row 10 when the
    // last one is row 3 grows the vector from 4 to 11. It never shrinks or clears existing rows.
    if (rows.size() <= row)
        rows.resize(row + 1);
    rows[row].cells.push_back(cell);
}

// Needs at least one name, because the first is dereferenced to name the default workbook's sheet.
// The others are appended with the defaults of Sheet.
Workbook withSheets(std::initializer_list<const char*> names)
{
    Workbook wb = Workbook::makeDefault(*names.begin());
    for (auto it = names.begin() + 1; it != names.end(); ++it) {
        xls::Sheet s;
        s.name = *it;
        wb.sheets.push_back(s);
    }
    return wb;
}

} // namespace

TEST(WriterRecords, GlobalsComeInTheOrderSpreadsheetProgramsWrite)
{
    Workbook wb = withSheets({"Первый", "Second"});
    const auto all = write(wb);
    const auto globals = substream(all, -1);
    // The whole sequence is compared, so an extra, missing or moved record fails the test. These
    // 18 records are followed by 5 fonts, 8 formats, 16 XFs and 8 closing records, 55 in total.
    // SST and EXTSST are expected even though this workbook has no strings.
    std::vector<uint16_t> expected = {kBof,   0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042,   0x0161, 0x013D, 0x009C,
                                      0x0019, 0x0012, 0x0013, 0x0040, 0x008D, kWindow1, 0x0022, 0x000E, 0x00DA};
    expected.insert(expected.end(), 5, kFont);
    expected.insert(expected.end(), 8, kFormat); // 5-8 and 41-44
    // Sixteen XFs make 15 the highest valid index in a default workbook, which is why cells in
    // these tests can use 15 without adding formats.
    expected.insert(expected.end(), 16, kXf);
    expected.insert(expected.end(), {kStyle, 0x0160, kBoundSheet, kBoundSheet, 0x008C, kSst, kExtSst, kEof});
    EXPECT_EQ(types(globals), expected);

    const auto tabId = find(globals, 0x013D);
    ASSERT_TRUE(tabId);
    // One 16-bit little-endian id per sheet, numbered from 1.
    EXPECT_EQ(tabId->body, (std::vector<uint8_t>{1, 0, 2, 0}));

    // Each BOUNDSHEET points at its sheet's worksheet BOF, and the name follows as an 8-bit or UTF-16 string.
    for (int i = 0; i < 2; ++i) {
        const auto sheet = substream(all, i);
        ASSERT_FALSE(sheet.empty());
        EXPECT_EQ(sheet.front().type, kBof);
        // 0x0600 is the BIFF8 version and 0x0010 the worksheet substream type.
        EXPECT_EQ(le16(&sheet.front().body[0]), 0x0600);
        EXPECT_EQ(le16(&sheet.front().body[2]), 0x0010);
        EXPECT_EQ(sheet.back().type, kEof);
    }
    // BOUNDSHEET layout: stream position in bytes 0-3, visibility in 4, sheet type in 5, name
    // length in characters in 6, string flags in 7, then the name from 8.
    const auto first = find(globals, kBoundSheet, 0);
    EXPECT_EQ(first->body[6], 6);             // six characters
    EXPECT_EQ(first->body[7], 0x01);          // UTF-16
    EXPECT_EQ(le16(&first->body[8]), 0x041F); // "П"
    const auto second = find(globals, kBoundSheet, 1);
    EXPECT_EQ(second->body[7], 0x00);
    // Reading to the end of the body also proves that nothing follows the name.
    EXPECT_EQ(std::string(second->body.begin() + 8, second->body.end()), "Second");
}

// Only the active sheet is selected, whatever the model's own flags say, so WINDOW1 and WINDOW2 agree.
TEST(WriterRecords, ActiveSheetIsTheOnlySelectedOne)
{
    for (uint16_t active = 0; active < 3; ++active) {
        SCOPED_TRACE(active);
        Workbook wb = withSheets({"A", "B", "C"});
        for (auto& s : wb.sheets)
            s.selected = true;
        wb.activeSheet = active;
        const auto all = write(wb);
        const auto w1 = find(substream(all, -1), kWindow1);
        ASSERT_TRUE(w1);
        // WINDOW1 holds the active sheet's index at offset 10 and the number of selected tabs at
        // offset 14.
        EXPECT_EQ(le16(&w1->body[10]), active);
        EXPECT_EQ(le16(&w1->body[14]), 1);
        for (int i = 0; i < 3; ++i) {
            const auto w2 = find(substream(all, i), kWindow2);
            ASSERT_TRUE(w2);
            const uint16_t flags = le16(&w2->body[0]);
            // The mask covers two bits, 0x0200 for a selected sheet and 0x0400 for the displayed
            // one, which must be set or clear together. A lone 0x0200 on the active sheet would
            // pass this check and fail the next.
            EXPECT_EQ((flags & 0x0600) != 0, i == active) << "sheet " << i;
            EXPECT_EQ(flags & 0x0600, i == active ? 0x0600 : 0);
        }
    }
}

TEST(WriterRecords, HiddenFirstSheetIsNotTheFirstVisibleTab)
{
    Workbook wb = withSheets({"Hidden", "Shown"});
    wb.sheets[0].visibility = xls::Visibility::Hidden;
    wb.activeSheet = 1;
    const auto all = write(wb);
    const auto globals = substream(all, -1);
    // Offset 12 of WINDOW1 is the first visible tab. Sheet 0 is hidden, so it has to be 1.
    EXPECT_EQ(le16(&find(globals, kWindow1)->body[12]), 1);
    EXPECT_EQ(find(globals, kBoundSheet, 0)->body[4], 1);
}

TEST(WriterRecords, DimensionsAndRowsCoverExactlyTheUsedCells)
{
    Workbook wb = withSheets({"Data", "Empty"});
    put(wb, 0, 3, Cell::makeNumber(2, 15, 1));
    put(wb, 0, 3, Cell::makeNumber(4, 15, 2));
    put(wb, 0, 10, Cell::makeBlank(5, 15));
    // Makes index 20 exist. Rows 11 to 19 get neither cells nor a record of their own, so no ROW
    // is expected for them.
    wb.sheets[0].rows.resize(21);
    xls::Row& formatted = wb.sheets[0].rows[20]; // a row with a height but no cells
    formatted.hasRecord = true;
    formatted.height = 600;
    formatted.options = 0x0140;
    const auto all = write(wb);

    const auto data = substream(all, 0);
    const auto dim = find(data, kDimensions);
    ASSERT_TRUE(dim);
    // The used area comes from cells alone: rows 3 to 10 and columns 2 to 5, with both ends stored
    // as one past the last. The blank cell at row 10, column 5 counts, while row 20, which has a
    // height but no cells, does not extend it.
    EXPECT_EQ(le32(&dim->body[0]), 3u);
    EXPECT_EQ(le32(&dim->body[4]), 11u); // last row + 1
    EXPECT_EQ(le16(&dim->body[8]), 2);
    EXPECT_EQ(le16(&dim->body[10]), 6); // last column + 1

    // Rows 3 and 10 get a ROW for their cells and row 20 for its hasRecord flag.
    ASSERT_EQ(count(data, kRow), 3u);
    const auto r3 = find(data, kRow, 0);
    EXPECT_EQ(le16(&r3->body[0]), 3);
    EXPECT_EQ(le16(&r3->body[2]), 2);
    EXPECT_EQ(le16(&r3->body[4]), 5);
    EXPECT_EQ(le16(&r3->body[6]), 255); // the sheet's default height
    const auto r20 = find(data, kRow, 2);
    EXPECT_EQ(le16(&r20->body[0]), 20);
    EXPECT_EQ(le16(&r20->body[2]), 0);
    EXPECT_EQ(le16(&r20->body[4]), 0);
    EXPECT_EQ(le16(&r20->body[6]), 600);
    // 0x0140 already contains 0x0100, so the expected value equals the options set above.
    EXPECT_EQ(le16(&r20->body[12]), 0x0140 | 0x0100);

    const auto emptyDim = find(substream(all, 1), kDimensions);
    ASSERT_TRUE(emptyDim);
    // A sheet without cells still gets DIMENSIONS, with all 14 bytes zero.
    EXPECT_EQ(emptyDim->body, std::vector<uint8_t>(14, 0));
    EXPECT_EQ(count(substream(all, 1), kRow), 0u);
}

// ROW records of a block of 32 rows come before the cells of those rows.
TEST(WriterRecords, RowsAreWrittenInBlocksOf32)
{
    Workbook wb = Workbook::makeDefault();
    for (uint32_t r = 0; r < 70; ++r)
        put(wb, 0, r, Cell::makeNumber(0, 15, r));
    // One small whole number per row becomes a single RK, so each row contributes one R and one c.
    // 70 rows split into blocks of 32, 32 and 6.
    const auto sheet = substream(write(wb), 0);
    std::vector<char> shape;
    for (const auto& r : sheet)
        if (r.type == kRow || r.type == kRk)
            shape.push_back(r.type == kRow ? 'R' : 'c');
    std::string expected = std::string(32, 'R') + std::string(32, 'c') + std::string(32, 'R') + std::string(32, 'c') +
                           std::string(6, 'R') + std::string(6, 'c');
    EXPECT_EQ(std::string(shape.begin(), shape.end()), expected);
}

TEST(WriterRecords, CellsUseTheCompactRecordThatKeepsTheirValue)
{
    Workbook wb = Workbook::makeDefault();
    const uint32_t hello = wb.strings.add("Привет");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Columns 11, 13, 15 and 16 are missing, which keeps the cells at 12, 14 and 17 from having a
    // direct neighbour to merge with.
    const std::vector<Cell> cells = {
        Cell::makeBlank(0, 16),          Cell::makeBlank(1, 17),         Cell::makeBlank(2, 15),
        Cell::makeNumber(3, 15, 1),      Cell::makeNumber(4, 16, 2.5),   Cell::makeNumber(5, 15, -7.25),
        Cell::makeNumber(6, 15, 0.3333), Cell::makeString(7, 15, hello), Cell::makeBoolean(8, 15, true),
        Cell::makeError(9, 15, 0x07),    Cell::makeNumber(10, 15, nan),  Cell::makeBlank(12, 15),
        Cell::makeNumber(14, 15, 42),
    };
    // Raises the highest XF index to 17, because the cells above refer to 16 and 17.
    wb.xfs.resize(18);
    wb.sheets[0].rows.resize(1);
    wb.sheets[0].rows[0].cells = cells;
    Cell cached = Cell::makeNumber(17, 15, 9);
    cached.formula = true; // a formula's cached value is written as a plain value
    wb.sheets[0].rows[0].cells.push_back(cached);
    const auto sheet = substream(write(wb), 0);

    std::vector<uint16_t> cellTypes;
    for (const auto& r : sheet)
        if (r.type == kBlank || r.type == kMulBlank || r.type == kNumber || r.type == kRk || r.type == kMulRk ||
            r.type == kLabelSst || r.type == kBoolErr)
            cellTypes.push_back(r.type);
    // Fourteen cells become ten records. Blanks 0-2 merge into MULBLANK and numbers 3-5 into
    // MULRK, although their XFs differ. 0.3333 does not fit an RK and becomes NUMBER, which ends
    // the run. The boolean, the error and the NaN each take a BOOLERR. The cells at 12, 14 and 17
    // stand alone, so they use the single-cell records.
    EXPECT_EQ(cellTypes, (std::vector<uint16_t>{kMulBlank, kMulRk, kNumber, kLabelSst, kBoolErr, kBoolErr, kBoolErr,
                                                kBlank, kRk, kRk}));

    const auto mulBlank = find(sheet, kMulBlank);
    // Row 0, first column 0, the XFs 16, 17 and 15, then last column 2, each as 16 bits.
    EXPECT_EQ(mulBlank->body, (std::vector<uint8_t>{0, 0, 0, 0, 16, 0, 17, 0, 15, 0, 2, 0}));
    const auto mulRk = find(sheet, kMulRk);
    // Row and first column take 4 bytes, then come three pairs of a 2-byte XF and a 4-byte RK,
    // then the last column: 4 + 18 + 2 = 24. The second pair therefore starts at 10, its RK at 12,
    // the third RK at 18 and the last column at 22.
    ASSERT_EQ(mulRk->body.size(), 6u + 3 * 6);
    EXPECT_EQ(le16(&mulRk->body[2]), 3);
    EXPECT_EQ(le16(&mulRk->body[4 + 6]), 16);
    EXPECT_EQ(xls::BiffWriter::decodeRk(le32(&mulRk->body[6 + 6])), 2.5);
    EXPECT_EQ(xls::BiffWriter::decodeRk(le32(&mulRk->body[6 + 12])), -7.25);
    EXPECT_EQ(le16(&mulRk->body[22]), 5);
    const auto number = find(sheet, kNumber);
    double v;
    // The double follows row, column and XF, so it starts at byte 6. memcpy avoids reading it
    // through a misaligned pointer and takes the bytes in host order, which must be little-endian
    // like the file.
    std::memcpy(&v, &number->body[6], 8);
    EXPECT_EQ(v, 0.3333);
    const auto boolean = find(sheet, kBoolErr, 0);
    // Byte 6 holds the value and byte 7 says how to read it: 0 for a boolean, 1 for an error code.
    EXPECT_EQ(boolean->body[6], 1);
    EXPECT_EQ(boolean->body[7], 0);
    const auto error = find(sheet, kBoolErr, 1);
    EXPECT_EQ(error->body[6], 0x07);
    EXPECT_EQ(error->body[7], 1);
    const auto notANumber = find(sheet, kBoolErr, 2);
    // Column 10 identifies the NaN cell. It is stored as an error because a worksheet number
    // cannot be NaN.
    EXPECT_EQ(le16(&notANumber->body[2]), 10);
    EXPECT_EQ(notANumber->body[6], 0x24); // #NUM!
    EXPECT_EQ(notANumber->body[7], 1);
}

// An RK has 32 bits: two flag bits and 30 bits of value. The value is either a signed integer or
// the top 30 bits of a double, and one flag divides it by 100. rk tells whether some such form
// gives the number back exactly.
struct RkCase {
    double value;
    bool rk;
};

class WriterRk : public ::testing::TestWithParam<RkCase> {};

TEST_P(WriterRk, EncodesOnlyWhenTheValueComesBackBitForBit)
{
    const RkCase c = GetParam();
    uint32_t rk = 0;
    EXPECT_EQ(xls::BiffWriter::encodeRk(c.value, rk), c.rk) << c.value;
    if (c.rk) {
        // Compares bit patterns because 0.0 == -0.0 is true, so a lost sign would go unnoticed
        // with a plain comparison.
        EXPECT_EQ(numberBits(xls::BiffWriter::decodeRk(rk)), numberBits(c.value)) << c.value;
    }
}

// 536870911 and -536870912 are the limits of a signed 30-bit integer. 536870913 is past them and
// has too many significant bits for the shortened double, while 1073741824 is a power of two and
// fits that form. 1.23 is stored as 123 / 100. 0.3333 fails since 33.33 is not whole, and
// 123456789.12 fails since 12345678912 exceeds the integer range.
INSTANTIATE_TEST_SUITE_P(Values, WriterRk,
                         ::testing::Values(RkCase{0.0, true}, RkCase{-0.0, true}, RkCase{1.0, true}, RkCase{-1.0, true},
                                           RkCase{536870911.0, true}, RkCase{-536870912.0, true},
                                           RkCase{536870913.0, false}, RkCase{1073741824.0, true}, RkCase{0.5, true},
                                           RkCase{0.1, true}, RkCase{1.23, true}, RkCase{-45.67, true},
                                           RkCase{19.99, true}, RkCase{45000.5, true}, RkCase{0.3333, false},
                                           RkCase{3.141592653589793, false}, RkCase{1e300, false},
                                           RkCase{5e-324, false}, RkCase{123456789.12, false}));

TEST(WriterRecords, ProtectedSheetGetsTheProtectionBlockWithoutPassword)
{
    Workbook wb = withSheets({"Open", "Locked"});
    wb.sheets[1].isProtected = true;
    const auto all = write(wb);
    const auto open = substream(all, 0);
    EXPECT_EQ(count(open, kProtect), 0u);
    const auto locked = substream(all, 1);
    const auto t = types(locked);
    const auto at = std::find(t.begin(), t.end(), kProtect);
    ASSERT_NE(at, t.end());
    // Taking five records from PROTECT on checks the order of the block and that DEFCOLWIDTH
    // follows it directly.
    EXPECT_EQ(std::vector<uint16_t>(at, at + 5),
              (std::vector<uint16_t>{kProtect, kScenProtect, kObjProtect, kPassword, kDefColWidth}));
    for (uint16_t type : {kProtect, kScenProtect, kObjProtect})
        EXPECT_EQ(le16(find(locked, type)->body.data()), 1);
    // PASSWORD is written even without a password, with a hash of 0.
    EXPECT_EQ(le16(find(locked, kPassword)->body.data()), 0);
    // The workbook itself stays unprotected.
    EXPECT_EQ(le16(find(substream(all, -1), kProtect)->body.data()), 0);
}

TEST(WriterRecords, ColumnsAreSortedAndClampedToTheLastColumn)
{
    Workbook wb = Workbook::makeDefault();
    // Each entry is first column, last column, width, XF and options. They are given out of order,
    // and the last range ends at 256, one past the highest BIFF8 column index of 255.
    wb.sheets[0].columns = {{5, 9, 5000, 15, 0}, {0, 0, 8000, 15, 1}, {200, 256, 1000, 15, 0}};
    const auto sheet = substream(write(wb), 0);
    ASSERT_EQ(count(sheet, kColInfo), 3u);
    const std::vector<std::array<uint16_t, 3>> expected = {{0, 0, 8000}, {5, 9, 5000}, {200, 255, 1000}};
    for (size_t i = 0; i < 3; ++i) {
        const auto c = find(sheet, kColInfo, i);
        EXPECT_EQ(le16(&c->body[0]), expected[i][0]);
        EXPECT_EQ(le16(&c->body[2]), expected[i][1]);
        EXPECT_EQ(le16(&c->body[4]), expected[i][2]);
    }
    // The options are at offset 8. The hidden column was given second and comes first after
    // sorting, so its options must have moved with it.
    EXPECT_EQ(le16(&find(sheet, kColInfo, 0)->body[8]), 1); // hidden kept
}

TEST(WriterRecords, FontsFormatsStylesAndPalette)
{
    Workbook wb = Workbook::makeDefault();
    wb.fonts.resize(2); // fewer than a reader expects: padded to five
    wb.fonts[1].weight = 700;
    wb.fonts[1].name = "Times New Roman";
    // Unsorted on purpose of the checks below: id 200 appears twice, 7 replaces a standard code,
    // and 14 is outside the standard set the writer adds.
    wb.formats = {{200, "0.000"}, {14, "dd.mm.yyyy"}, {200, "0.0000"}, {7, "#,##0.00 ₽"}};
    wb.palette.emplace();
    wb.palette->fill(0);
    (*wb.palette)[0] = 0x00332211;
    const auto globals = substream(write(wb), -1);

    ASSERT_EQ(count(globals, kFont), 5u);
    const auto bold = find(globals, kFont, 1);
    // In FONT the weight is at offset 6, the name's length in characters at 14, its string flags
    // at 15 and the text from 16.
    EXPECT_EQ(le16(&bold->body[6]), 700);
    EXPECT_EQ(bold->body[14], 15);
    EXPECT_EQ(std::string(bold->body.begin() + 16, bold->body.end()), "Times New Roman");

    std::vector<std::pair<uint16_t, std::u16string>> formats;
    for (const auto& r : globals) {
        if (r.type != kFormat)
            continue;
        // A FORMAT body is the id, the length in characters and a flags byte, with text from
        // offset 5. Bit 0 of the flags selects two bytes per character, so the loop steps by 2 or
        // 1 and rebuilds the same UTF-16 text from either form.
        std::u16string code;
        const bool wide = r.body[4] & 1;
        for (size_t i = 5; i < r.body.size(); i += wide ? 2 : 1)
            code.push_back(wide ? static_cast<char16_t>(le16(&r.body[i])) : r.body[i]);
        EXPECT_EQ(le16(&r.body[2]), code.size());
        formats.emplace_back(le16(r.body.data()), code);
    }
    // Ids in ascending order; the workbook's own codes win, the last record of an id counts.
    std::vector<uint16_t> ids;
    for (const auto& f : formats)
        ids.push_back(f.first);
    // The eight standard ids plus 14 and 200. The workbook's 7 takes the place of the standard one
    // instead of adding a record, so positions 2, 4 and 9 below are ids 7, 14 and 200.
    EXPECT_EQ(ids, (std::vector<uint16_t>{5, 6, 7, 8, 14, 41, 42, 43, 44, 200}));
    EXPECT_EQ(formats[2].second, u"#,##0.00 ₽");
    EXPECT_EQ(formats[4].second, u"dd.mm.yyyy");
    EXPECT_EQ(formats[9].second, u"0.0000");
    EXPECT_EQ(formats[0].second, u"\"$\"#,##0_);\\(\"$\"#,##0\\)"); // the built-in code

    const auto style = find(globals, kStyle);
    // The first word is 0x8000: the top bit marks a built-in style and the low bits give XF 0.
    EXPECT_EQ(style->body, (std::vector<uint8_t>{0x00, 0x80, 0x00, 0xFF}));
    const auto palette = find(globals, kPalette);
    ASSERT_TRUE(palette);
    // A 16-bit count, then 56 colours of 4 bytes. The first is 0x00332211 stored little-endian,
    // hence 11 22 33 00.
    ASSERT_EQ(palette->body.size(), 2u + 56 * 4);
    EXPECT_EQ(le16(palette->body.data()), 56);
    EXPECT_EQ((std::vector<uint8_t>(palette->body.begin() + 2, palette->body.begin() + 6)),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x00}));

    // Without a palette in the model no PALETTE record is written.
    EXPECT_FALSE(find(substream(write(Workbook::makeDefault()), -1), kPalette));
}

TEST(WriterRecords, EverySheetIsWrittenAsAWorksheet)
{
    Workbook wb = withSheets({"Data", "Chart"});
    wb.sheets[1].kind = xls::SheetKind::Chart;
    const auto all = write(wb);
    // Byte 5 of BOUNDSHEET is the sheet type, and 0 means worksheet. It has to agree with the type
    // in the sheet's own BOF, checked next.
    EXPECT_EQ(find(substream(all, -1), kBoundSheet, 1)->body[5], 0);
    EXPECT_EQ(le16(&substream(all, 1).front().body[2]), 0x0010);
}

// --- the shared string table ---

TEST(WriterSst, EqualStringsAreStoredOnceAndCellsPointAtThem)
{
    Workbook wb = withSheets({"One", "Two"});
    const uint32_t a1 = wb.strings.add("Кино");
    const uint32_t b = wb.strings.add("Aquarium");
    const uint32_t a2 = wb.strings.add("Кино"); // the same text under another id
    wb.strings.add("never used");
    put(wb, 0, 0, Cell::makeString(0, 15, a1));
    put(wb, 0, 0, Cell::makeString(1, 15, b));
    put(wb, 0, 1, Cell::makeString(0, 15, a2));
    put(wb, 1, 0, Cell::makeString(3, 15, b));
    put(wb, 1, 5, Cell::makeString(0, 15, a1));
    const auto all = write(wb);
    const SstContents sst = decodeSst(all);
    // total counts the string cells of both sheets, unique the distinct texts they use. The unused
    // string appears in neither count.
    EXPECT_EQ(sst.total, 5u);
    EXPECT_EQ(sst.unique, 2u);
    EXPECT_EQ(sst.strings, (std::vector<std::u16string>{u"Кино", u"Aquarium"}));
    std::vector<uint32_t> indexes;
    // Walks the records of both sheets in stream order. The table index is at offset 6 of
    // LABELSST, and a1 and a2 both map to 0 although their ids in the model differ.
    for (const auto& r : all)
        if (r.type == kLabelSst)
            indexes.push_back(le32(&r.body[6]));
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 0, 1, 0}));
}

// Where a string meets the end of a record: the header never splits, and characters that cross into a
// CONTINUE are preceded there by a flags byte of their own width.
struct SplitCase {
    size_t bytesLeft;   // room left in the SST record before the string under test
    bool wide;          // the string under test needs UTF-16
    size_t length;      // its length in characters
    bool headerMovesOn; // its header goes to the CONTINUE
};

class WriterSstSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WriterSstSplit, StringsCrossRecordsAsReadersExpect)
{
    const SplitCase c = GetParam();
    std::vector<uint8_t> buf;
    xls::BiffWriter out(buf);
    // The filler takes the SST record to exactly `bytesLeft` bytes short of the limit: 8 bytes of counts, then
    // a 3-byte header and its characters.
    const std::u16string filler(xls::kMaxRecordBody - 8 - 3 - c.bytesLeft, u'f');
    std::u16string probe;
    for (size_t i = 0; i < c.length; ++i)
        probe.push_back(c.wide ? static_cast<char16_t>(0x0410 + i % 32) : static_cast<char16_t>('a' + i % 26));
    const std::u16string after = u"после";
    {
        // Both counts are 3: three different strings, each counted as used once.
        xls::SstWriter sst(out, 3, 3);
        sst.add(filler);
        sst.add(probe);
        sst.add(after);
        sst.finish();
    }
    out.close();
    const auto recs = records(buf);
    for (const auto& r : recs)
        EXPECT_LE(r.body.size(), xls::kMaxRecordBody);
    const SstContents sst = decodeSst(recs);
    EXPECT_EQ(sst.strings, (std::vector<std::u16string>{filler, probe, after}));
    // At least SST, one CONTINUE and EXTSST, which makes the indexing below valid.
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ(recs[0].type, kSst);
    EXPECT_EQ(recs[1].type, kContinue);
    if (c.headerMovesOn) {
        // The unused bytes are left out of the record, not padded, so it ends bytesLeft short of
        // the limit.
        EXPECT_EQ(recs[0].body.size(), xls::kMaxRecordBody - c.bytesLeft);
        EXPECT_EQ(le16(&recs[1].body[0]), c.length); // the CONTINUE starts with the string's header
    } else if (c.length == 0) {
        EXPECT_EQ(recs[0].body.size(), xls::kMaxRecordBody); // the empty string's header just fits
        EXPECT_EQ(le16(&recs[1].body[0]), after.size());
    } else {
        EXPECT_EQ(recs[1].body[0], c.wide ? 0x01 : 0x00); // a fresh flags byte before the characters
    }
    // The last record is EXTSST; its one bucket starts at the first string.
    EXPECT_EQ(recs.back().type, kExtSst);
    // The first word is the number of strings per bucket. Each bucket then holds a 32-bit stream
    // position and the string's 16-bit offset within its record.
    EXPECT_EQ(le16(&recs.back().body[0]), 8);
    EXPECT_EQ(le32(&recs.back().body[2]), sst.starts[0].first);
    EXPECT_EQ(le16(&recs.back().body[6]), sst.starts[0].second);
}

// A header stays if its 3 bytes and one whole character fit: 4 bytes for 8-bit text, 5 for UTF-16.
// So 4 bytes keep a narrow string but move a wide one, and with 6 a wide string places one
// character and leaves a byte unused. An empty string needs just the 3 bytes. The 20000-character
// strings run through several CONTINUE records.
INSTANTIATE_TEST_SUITE_P(Boundaries, WriterSstSplit,
                         ::testing::Values(SplitCase{0, false, 10, true}, SplitCase{1, false, 10, true},
                                           SplitCase{2, false, 10, true}, SplitCase{3, false, 10, true},
                                           SplitCase{4, false, 10, false}, SplitCase{4, true, 10, true},
                                           SplitCase{5, true, 10, false}, SplitCase{6, true, 10, false},
                                           SplitCase{7, true, 10, false}, SplitCase{3, false, 0, false},
                                           SplitCase{100, false, 20000, false}, SplitCase{100, true, 20000, false}));

TEST(WriterSst, ManyStringsGetBucketsInExtSst)
{
    Workbook wb = Workbook::makeDefault();
    for (uint32_t i = 0; i < 3000; ++i) {
        // The number makes each text distinct, so nothing is merged, and alternating alphabets mix
        // 8-bit and UTF-16 strings in the table.
        const std::string text = (i % 2 ? "Исполнитель " : "Artist ") + std::to_string(i);
        put(wb, 0, i, Cell::makeString(0, 15, wb.strings.add(text)));
    }
    const auto all = write(wb);
    const SstContents sst = decodeSst(all);
    ASSERT_EQ(sst.strings.size(), 3000u);
    EXPECT_EQ(sst.strings[2999], u"Исполнитель 2999");
    EXPECT_GT(count(all, kContinue), 3u);
    for (const auto& r : all)
        EXPECT_LE(r.body.size(), xls::kMaxRecordBody);

    const auto ext = find(all, kExtSst);
    ASSERT_TRUE(ext);
    const uint16_t perBucket = le16(ext->body.data());
    EXPECT_EQ(perBucket, 24); // 3000 strings in at most 128 buckets
    // Two bytes for the bucket size, then 8 bytes per bucket. 3000 / 128 rounds up to 24 strings
    // per bucket, and 3000 / 24 gives 125 buckets.
    const size_t buckets = (ext->body.size() - 2) / 8;
    EXPECT_EQ(buckets, 125u);
    for (size_t b = 0; b < buckets; ++b) {
        // Bucket b describes string b * 24, so the last one, 124, points at string 2976.
        EXPECT_EQ(le32(&ext->body[2 + 8 * b]), sst.starts[b * perBucket].first) << b;
        EXPECT_EQ(le16(&ext->body[6 + 8 * b]), sst.starts[b * perBucket].second) << b;
    }
}

TEST(WriterSst, TextIsCutAtTheCellLimitWithoutBreakingASurrogatePair)
{
    Workbook wb = Workbook::makeDefault();
    // The pair would end at unit 32768, one over the limit. Cutting at 32767 would leave half of
    // it, so the whole character is dropped and 32766 units remain.
    std::string emojiAtCut(32766, 'x');
    emojiAtCut += "\xF0\x9F\x8E\xB5"; // U+1F3B5 takes units 32767 and 32768
    const std::vector<std::string> texts = {std::string(40000, 'a'), std::string(32767, 'b'), emojiAtCut};
    // 33000 characters take 66000 bytes in UTF-8. The result must still have 32767 characters,
    // which shows that the limit counts UTF-16 units, not bytes.
    std::string cyrillic;
    for (int i = 0; i < 33000; ++i)
        cyrillic += "Ж";
    for (size_t i = 0; i < texts.size(); ++i)
        put(wb, 0, static_cast<uint32_t>(i), Cell::makeString(0, 15, wb.strings.add(texts[i])));
    put(wb, 0, 3, Cell::makeString(0, 15, wb.strings.add(cyrillic)));
    const SstContents sst = decodeSst(write(wb));
    ASSERT_EQ(sst.strings.size(), 4u);
    EXPECT_EQ(sst.strings[0], std::u16string(32767, u'a'));
    EXPECT_EQ(sst.strings[1], std::u16string(32767, u'b'));
    EXPECT_EQ(sst.strings[2], std::u16string(32766, u'x'));
    EXPECT_EQ(sst.strings[3], std::u16string(32767, u'Ж'));
}

TEST(WriterSst, Utf8BecomesUtf16WithReplacementForBrokenBytes)
{
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // A broken sequence gives one U+FFFD as a whole, even for the three bytes of an encoded
    // surrogate, and the text after it survives. The literal with \xFF is split because the hex
    // escape would otherwise take the b as another digit.
    const std::vector<Case> cases = {
        {"Zoë", u"Zoë"}, // Latin-1: written as 8-bit
        {"Мумий Тролль", u"Мумий Тролль"},
        {"\xF0\x9F\x8E\xB5 Song", u"\U0001F3B5 Song"}, // outside the BMP: a surrogate pair
        {"a\xFF"
         "b",
         u"a\uFFFDb"},                 // not UTF-8 at all
        {"c\xD0", u"c\uFFFD"},         // cut in the middle of a character
        {"\xC0\xAF", u"\uFFFD"},       // overlong
        {"\xED\xA0\x80!", u"\uFFFD!"}, // an encoded surrogate
        {"", u""},
    };
    Workbook wb = Workbook::makeDefault();
    // The texts are all different, so none are merged and string i in the table belongs to case i.
    // The empty string gets an entry too.
    for (size_t i = 0; i < cases.size(); ++i)
        put(wb, 0, static_cast<uint32_t>(i), Cell::makeString(0, 15, wb.strings.add(cases[i].utf8)));
    const auto all = write(wb);
    const SstContents sst = decodeSst(all);
    ASSERT_EQ(sst.strings.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sst.strings[i], cases[i].expected) << i;
    const auto sstRecord = find(all, kSst);
    // After 8 bytes of counts and the first string's 2-byte length comes its flags byte.
    EXPECT_EQ(sstRecord->body[8 + 2], 0x00); // "Zoë" fits 8 bits
}
