// The reader over hand-built BIFF streams: one record feature at a time, wrapped in a compound file.
#include "ReaderTestSupport.h"

#include "xls/Error.h"
#include "xls/Reader.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace readertest;
using xls::CellType;
using xls::Error;
using xls::Workbook;

namespace {

// Builds BIFF streams record by record in memory and checks what the reader makes of them. The
// usual path is oneSheet for the globals and one worksheet, inCompoundFile for the container, then
// read for streams that must parse or readError for those that must throw. Tests needing several
// sheets or unusual globals drive the Biff builder directly. A sheet's offset is not known when
// its BOUNDSHEET record is written, so the builder returns a position that is patched once the
// substream's start is reached. BIFF5 streams are mostly stored under the name Book, the others
// under Workbook.
Bytes inCompoundFile(const Bytes& stream, std::u16string name = u"Workbook")
{
    CfbBuilder b;
    b.add(std::move(name), stream);
    return b.build();
}

Workbook read(const Bytes& stream, const xls::ReadOptions& options = {}, std::u16string name = u"Workbook")
{
    return xls::readWorkbookFromMemory(inCompoundFile(stream, std::move(name)), "test.xls", options);
}

// Turns the expected exception into a value the caller can inspect. If nothing is thrown, the
// failure is recorded and an error of kind Write comes back, which no caller here expects, so the
// caller's own check fails too.
Error readError(const Bytes& image)
{
    try {
        xls::readWorkbookFromMemory(image, "test.xls");
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return Error(Error::Kind::Write, "");
}

// Globals of one worksheet, then the sheet's records from `cells`, wrapped up with EOFs and the offset patched.
Bytes oneSheet(const std::function<void(Biff&)>& cells, const std::function<void(Biff&)>& globals = {},
               bool biff8 = true)
{
    Biff b;
    // Set before the first record, so the whole stream is built for one version.
    b.biff8 = biff8;
    b.bof(0x0005);
    if (globals)
        globals(b);
    const size_t at = b.boundSheet("Sheet1");
    b.eof();
    // The offset now points at the worksheet's BOF, written next. Patching after that BOF would
    // send the reader past it.
    b.patch32(at, static_cast<uint32_t>(b.offset()));
    b.bof(0x0010);
    cells(b);
    b.eof();
    return b.s.b;
}

std::string text(const Workbook& wb, uint32_t row, uint16_t col, size_t sheet = 0)
{
    const auto* c = wb.sheets.at(sheet).cell(row, col);
    // A missing cell or one of another type gives a marker text, so the test fails with a readable
    // mismatch instead of dereferencing null.
    if (!c || c->type != CellType::String)
        return "<not a string>";
    return std::string(wb.strings.get(c->value));
}

// SST body pieces.
Bytes sstString8(std::string_view s)
{
    // A 16-bit character count, a flag byte of 0 for 8-bit characters, then the characters: "Kino"
    // becomes 04 00 00 4B 69 6E 6F.
    Out o;
    o.u16(static_cast<uint16_t>(s.size())).u8(0).bytes(s);
    return o.b;
}

} // namespace

TEST(ReaderSst, StringsCrossContinueWithFreshFlagsAndSkippedExtras)
{
    // String 0: plain. String 1: 8-bit start, the CONTINUE switches to UTF-16 for the rest.
    // String 2: split right after its header, so the CONTINUE holds only a flag byte and characters.
    // String 3: rich text and phonetic data whose runs cross a boundary with no flag byte.
    // String 4: starts a new CONTINUE with its own header (no flag byte before it).
    Out sst;
    // The first count is the total of references, the second the number of distinct strings; only
    // the second matches the five strings that follow.
    sst.u32(10).u32(5);
    sst.bytes(sstString8("Kino"));
    // Six characters are promised and three given. The other three open the next CONTINUE after
    // its flag byte 0x01, two bytes each.
    sst.u16(6).u8(0).bytes("abc");
    Out c1;
    c1.u8(0x01).utf16(u"ЖЗИ");
    // Header of string 2, the last bytes of this record: three characters, marked as 8-bit. The
    // flag byte opening the next record overrides that with UTF-16.
    c1.u16(3).u8(0x00);
    Out c2;
    c2.u8(0x01).utf16(u"Юля");
    // Flags 0x0C announce formatting runs (0x08) and phonetic data (0x04): two runs of four bytes
    // and six phonetic bytes. Only the first run fits before the boundary.
    c2.u16(2).u8(0x0C).u16(2).u32(6).bytes("AB").u32(0x00010000);
    Out c3;
    // The second run and the six phonetic bytes. The break falls outside the characters, so there
    // is no flag byte here; a reader that took the first byte for one would be a byte off and
    // misread "last".
    c3.u32(0x00020001).bytes("phonet");
    c3.bytes(sstString8("last"));

    Bytes stream = oneSheet(
        [](Biff& b) {
            for (uint16_t i = 0; i < 5; ++i)
                b.labelSst(i, 0, i);
        },
        [&](Biff& b) {
            // The CONTINUE records must follow the SST directly, as they extend the record before
            // them.
            b.rec(0x00FC, sst.b);
            b.rec(0x003C, c1.b);
            b.rec(0x003C, c2.b);
            b.rec(0x003C, c3.b);
        });
    const Workbook wb = read(stream);
    EXPECT_EQ(text(wb, 0, 0), "Kino");
    EXPECT_EQ(text(wb, 1, 0), "abcЖЗИ");
    EXPECT_EQ(text(wb, 2, 0), "Юля");
    EXPECT_EQ(text(wb, 3, 0), "AB");
    EXPECT_EQ(text(wb, 4, 0), "last");
}

TEST(ReaderSst, DistrustsCounts)
{
    // "unique" claims four billion strings: only what is there is read, and nothing is reserved by it.
    Out sst;
    sst.u32(0xFFFFFFFF).u32(0xFFFFFFFF).bytes(sstString8("one")).bytes(sstString8("two"));
    const Workbook wb = read(oneSheet([](Biff& b) { b.labelSst(0, 0, 1); }, [&](Biff& b) { b.rec(0x00FC, sst.b); }));
    EXPECT_EQ(text(wb, 0, 0), "two");

    // An index beyond the strings read is an error, not a read past the pool.
    const auto e = readError(inCompoundFile(
        oneSheet([](Biff& b) { b.labelSst(0, 0, 2); }, [&](Biff& b) { b.rec(0x00FC, sst.b); })));
    EXPECT_EQ(e.kind(), Error::Kind::Corrupt);

    // A phonetic size larger than the record is refused rather than skipped past the end.
    Out bad;
    // One character and a phonetic size of 0x7FFFFFFF, while the record ends right after the "x".
    bad.u32(1).u32(1).u16(1).u8(0x04).u32(0x7FFFFFFF).bytes("x");
    EXPECT_EQ(readError(inCompoundFile(oneSheet([](Biff&) {}, [&](Biff& b) { b.rec(0x00FC, bad.b); }))).kind(),
              Error::Kind::Corrupt);
}

// An RK packs a number into 32 bits. Bit 1 marks the upper 30 bits as a signed integer; without it
// they are the top bits of a double whose other bits are zero. Bit 0 asks for a division by 100.
// So (12345 << 2) | 3 is 12345 / 100 = 123.45, and 0x3FF80000 is the top half of 1.5.
struct RkCase {
    uint32_t rk;
    double expected;
};

class ReaderRk : public ::testing::TestWithParam<RkCase> {};

TEST_P(ReaderRk, DecodesLikeExcel)
{
    const uint32_t rk = GetParam().rk;
    const double expected = GetParam().expected;
    const Workbook wb = read(oneSheet([&](Biff& b) { b.rk(0, 0, rk); }));
    const auto* c = wb.sheets[0].cell(0, 0);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->type, CellType::Number);
    EXPECT_EQ(c->number, expected); // exact: dividing by 100 is not multiplying by 0.01
}

// Negative integers are multiplied by 4 because shifting a negative value left was undefined
// before C++20. -5 * 4 is 0xFFFFFFEC, with the integer flag 0xFFFFFFEE, and the decoder must
// extend the sign when it shifts back. The two 30-bit limits check the same at the extremes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderRk,
    ::testing::Values(RkCase{(1u << 2) | 2, 1.0}, RkCase{static_cast<uint32_t>(-5 * 4) | 2, -5.0},
                      RkCase{(536870911u << 2) | 2, 536870911.0},                  // largest 30-bit integer
                      RkCase{static_cast<uint32_t>(-536870912 * 4) | 2, -536870912.0}, // smallest
                      RkCase{(12345u << 2) | 3, 123.45}, RkCase{(static_cast<uint32_t>(-1) << 2) | 3, -0.01},
                      RkCase{0x3FF80000, 1.5}, RkCase{0x3FF80000 | 1, 0.015}, RkCase{0xC0240000, -10.0},
                      RkCase{0, 0.0}));

TEST(ReaderCells, MulRkMulBlankAndOrder)
{
    const Workbook wb = read(oneSheet([](Biff& b) {
        Out m;
        // MULRK: row 2, first column 1, three pairs of XF and RK, last column 3. The values are 7,
        // 1.5 and 250 / 100 = 2.5.
        m.u16(2).u16(1).u16(21).u32((7u << 2) | 2).u16(22).u32(0x3FF80000).u16(23).u32((250u << 2) | 3).u16(3);
        b.rec(0x00BD, m.b);
        Out blanks;
        // MULBLANK: row 4, first column 0, an XF for each column (30 and 31), last column 1.
        blanks.u16(4).u16(0).u16(30).u16(31).u16(1);
        b.rec(0x00BE, blanks.b);
        // Out of order and duplicated: sorted by column, the last record wins.
        b.number(0, 5, 5.0).number(0, 1, 1.0).number(0, 5, 55.0).label(0, 3, "x");
    }));
    const auto& s = wb.sheets[0];
    // Rows are indexed by number, so the blanks in row 4 make five entries, with rows 1 and 3
    // empty.
    ASSERT_EQ(s.rows.size(), 5u);
    ASSERT_EQ(s.rows[2].cells.size(), 3u);
    EXPECT_EQ(s.cell(2, 1)->number, 7.0);
    EXPECT_EQ(s.cell(2, 1)->xf, 21);
    EXPECT_EQ(s.cell(2, 2)->number, 1.5);
    EXPECT_EQ(s.cell(2, 3)->number, 2.5);
    EXPECT_EQ(s.cell(2, 3)->xf, 23);
    EXPECT_EQ(s.cell(4, 1)->type, CellType::Blank);
    EXPECT_EQ(s.cell(4, 1)->xf, 31);
    ASSERT_EQ(s.rows[0].cells.size(), 3u);
    EXPECT_EQ(s.rows[0].cells[0].col, 1);
    EXPECT_EQ(s.rows[0].cells[1].col, 3);
    EXPECT_EQ(s.rows[0].cells[2].number, 55.0);
    // Formatted blanks count for the used range, DIMENSIONS does not.
    EXPECT_EQ(s.usedRowCount(), 5u);
}

TEST(ReaderCells, InconsistentMulRkIsCorrupt)
{
    Out m;
    // Five columns need five pairs of six bytes, 30 in all, and only 12 are there.
    m.u16(0).u16(1).u16(15).u32(2).u16(15).u32(6).u16(5); // two values, columns 1..5
    const auto e = readError(inCompoundFile(oneSheet([&](Biff& b) { b.rec(0x00BD, m.b); })));
    EXPECT_EQ(e.kind(), Error::Kind::Corrupt);
    EXPECT_NE(std::string(e.what()).find("0x00BD"), std::string::npos) << e.what();
}

TEST(ReaderCells, FormulaResults)
{
    // Writes a FORMULA record in column 0. If the last two result bytes are FF FF, the result is
    // not a number: byte 0 gives its type (0 string, 1 boolean, 2 error, 3 empty string) and byte
    // 2 the boolean or error code. Otherwise the eight bytes are a little-endian double.
    auto formula = [](Biff& b, uint16_t row, std::array<uint8_t, 8> result) {
        Out o;
        o.u16(row).u16(0).u16(15);
        for (uint8_t x : result)
            o.u8(x);
        o.u16(0).u32(0).u16(3).u8(0x1E).u16(1); // tokens: =1
        b.rec(0x0006, o.b);
    };
    const Workbook wb = read(oneSheet([&](Biff& b) {
        formula(b, 0, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}); // string: in the STRING record after SHRFMLA
        // Stands between the FORMULA and its STRING; the reader must still connect the two.
        b.rec(0x04BC, Bytes(10, 0));
        Out str;
        str.u16(5).u8(1).utf16(u"Текст");
        b.rec(0x0207, str.b);
        formula(b, 1, {1, 0, 1, 0, 0, 0, 0xFF, 0xFF});    // TRUE
        formula(b, 2, {2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF}); // #DIV/0!
        formula(b, 3, {3, 0, 0, 0, 0, 0, 0xFF, 0xFF});    // empty string
        // Read from the end, the bytes form 0x4045000000000000, which is 42.0.
        formula(b, 4, {0, 0, 0, 0, 0, 0, 0x45, 0x40});    // 42.0
        formula(b, 5, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF});    // string whose STRING never comes
        // Another cell record ends the wait for row 5's string, which is then expected to be
        // empty. If the wait went on, the stray STRING below would put "bad" into row 5.
        b.number(6, 0, 1);
        Out stray;
        stray.u16(3).u8(0).bytes("bad");
        b.rec(0x0207, stray.b); // a STRING without a FORMULA before it changes nothing
    }));
    const auto& s = wb.sheets[0];
    EXPECT_EQ(text(wb, 0, 0), "Текст");
    EXPECT_TRUE(s.cell(0, 0)->formula);
    EXPECT_EQ(s.cell(1, 0)->type, CellType::Boolean);
    EXPECT_EQ(s.cell(1, 0)->value, 1u);
    EXPECT_EQ(s.cell(2, 0)->type, CellType::Error);
    EXPECT_EQ(s.cell(2, 0)->value, 0x07u);
    EXPECT_EQ(text(wb, 3, 0), "");
    EXPECT_EQ(s.cell(4, 0)->number, 42.0);
    EXPECT_EQ(text(wb, 5, 0), "");
    EXPECT_EQ(s.cell(6, 0)->number, 1.0);
}

TEST(ReaderBiff5, ByteStringsInTheCodepage)
{
    const std::string cyr = "\xCA\xE8\xED\xEE"; // "Кино" in cp1251
    // Built by hand rather than through oneSheet because the sheet name has to be in cp1251 and
    // CODEPAGE must be optional.
    auto book = [&](bool withCodepage) {
        Biff b;
        b.biff8 = false;
        b.bof(0x0005);
        if (withCodepage)
            b.rec(0x0042, Out().u16(1251).b);
        const size_t at = b.boundSheet("\xCB\xE8\xF1\xF2"); // "Лист"
        b.eof();
        b.patch32(at, static_cast<uint32_t>(b.offset()));
        b.bof(0x0010);
        b.label(0, 0, cyr);
        Out rs;
        // BIFF5 strings have a 16-bit length and no flag byte; the number of formatting runs
        // follows the text as a single byte.
        rs.u16(0).u16(1).u16(15).u16(2).bytes("\xDF\xFF").u8(0); // RSTRING "Яя", no runs
        b.rec(0x00D6, rs.b);
        b.eof();
        return b.s.b;
    };
    const Workbook wb = read(book(true), {}, u"Book");
    EXPECT_EQ(wb.biff, xls::Biff::Biff5);
    EXPECT_EQ(wb.codepage, 1251);
    EXPECT_EQ(wb.sheets[0].name, "Лист");
    EXPECT_EQ(text(wb, 0, 0), "Кино");
    EXPECT_EQ(text(wb, 0, 1), "Яя");

    // Without CODEPAGE: cp1252 unless the caller says otherwise.
    EXPECT_EQ(text(read(book(false), {}, u"Book"), 0, 0), "Êèíî");
    // Only the fallback differs from the check above: the bytes CA E8 ED EE are "Êèíî" in cp1252
    // and "Кино" in cp1251.
    xls::ReadOptions options;
    options.fallbackCodepage = 1251;
    EXPECT_EQ(text(read(book(false), options, u"Book"), 0, 0), "Кино");
}

TEST(ReaderBiff5, XfIsConvertedToBiff8Layout)
{
    Biff b;
    b.biff8 = false;
    b.bof(0x0005);
    Out xf;
    // font 5, format 164, cell XF; centred with wrap; 90° counter-clockwise; pattern 1 colours 10/11;
    // bottom thin in colour 12; top medium, left thin, right dashed; top colour 13, left 14, right 15.
    xf.u16(5).u16(164).u16(0x0001).u8(0x0A).u8(0x02 | 0xF8);
    // BIFF5 keeps the bottom border next to the fill: colours in bits 0 and 7, pattern in bit 16,
    // bottom style in bit 22 and bottom colour in bit 25.
    xf.u32(10 | (11u << 7) | (1u << 16) | (1u << 22) | (12u << 25));
    // The other three borders: styles for top, left and right from bits 0, 3 and 6, and their
    // colours from bits 9, 16 and 23.
    xf.u32(2 | (1u << 3) | (3u << 6) | (13u << 9) | (14u << 16) | (15u << 23));
    b.rec(0x00E0, xf.b);
    b.eof();
    const Workbook wb = read(b.s.b, {}, u"Book");
    ASSERT_EQ(wb.xfs.size(), 1u);
    const auto& x = wb.xfs[0];
    EXPECT_EQ(x.font, 5);
    EXPECT_EQ(x.format, 164);
    EXPECT_EQ(x.alignment, 0x0A);
    // The source byte is 0xFA. Its low bits hold orientation 2, which becomes 90 degrees, and the
    // rest stays as the used-attribute flags 0xF8.
    EXPECT_EQ(x.rotation, 90);
    EXPECT_EQ(x.usedAttributes, 0xF8);
    // BIFF8 groups the four styles as left, right, top, bottom, four bits each, followed by the
    // left and right colours. The bottom style therefore comes from the other source word.
    EXPECT_EQ(x.border1, 1u | (3u << 4) | (2u << 8) | (1u << 12) | (14u << 16) | (15u << 23));
    // Top and bottom colours, then the fill pattern moved from bit 16 to bit 26.
    EXPECT_EQ(x.border2, 13u | (12u << 7) | (1u << 26));
    EXPECT_EQ(x.fillColors, 10 | (11 << 7));
}

TEST(ReaderSheets, KindsVisibilityEmbeddedChartsAndWindowState)
{
    Biff b;
    b.bof(0x0005);
    b.rec(0x003D, Out().u16(0).u16(0).u16(100).u16(100).u16(0x38).u16(2).u16(0).u16(1).u16(600).b); // tab 2 active
    const size_t s1 = b.boundSheet("Data");
    // The extra arguments are type and visibility: 2 is a chart and 1 hidden. For "Secret", 0 is a
    // worksheet and 2 very hidden.
    const size_t s2 = b.boundSheet("Chart1", 2, 1);
    const size_t s3 = b.boundSheet("Secret", 0, 2);
    b.eof();
    b.patch32(s1, static_cast<uint32_t>(b.offset()));
    b.bof(0x0010);
    b.number(0, 0, 1);
    b.bof(0x0020); // a chart embedded in the sheet: its records are not cells of the sheet
    // Row 50 would raise the used range of "Data" to 51 if the chart's records leaked into it.
    b.number(50, 0, 99);
    b.eof();
    // Comes after the chart's EOF, which must close only the chart. The expected two rows depend
    // on this cell.
    b.number(1, 0, 2);
    // WINDOW2 options: bit 0x0200 marks the tab as selected. It is set in 0x06B6 and clear in the
    // 0x00B6 used for "Secret".
    b.rec(0x023E, Out().u16(0x06B6).u16(0).u16(0).b);
    b.rec(0x0012, Out().u16(1).b);
    b.eof();
    b.patch32(s2, static_cast<uint32_t>(b.offset()));
    b.bof(0x0020);
    b.number(0, 0, 5);
    b.eof();
    b.patch32(s3, static_cast<uint32_t>(b.offset()));
    b.bof(0x0010);
    b.label(3, 2, "x");
    b.rec(0x023E, Out().u16(0x00B6).b);
    b.eof();

    const Workbook wb = read(b.s.b);
    ASSERT_EQ(wb.sheets.size(), 3u);
    const auto& data = wb.sheets[0];
    EXPECT_EQ(data.usedRowCount(), 2u);
    EXPECT_TRUE(data.selected);
    EXPECT_TRUE(data.isProtected);
    EXPECT_EQ(wb.sheets[1].kind, xls::SheetKind::Chart);
    EXPECT_EQ(wb.sheets[1].visibility, xls::Visibility::Hidden);
    EXPECT_EQ(wb.sheets[1].usedRowCount(), 0u);
    EXPECT_EQ(wb.sheets[2].visibility, xls::Visibility::VeryHidden);
    EXPECT_EQ(wb.sheets[2].usedRowCount(), 4u);
    EXPECT_EQ(wb.sheets[2].rows.size(), 4u);
    EXPECT_FALSE(wb.sheets[2].selected);
    // The active tab comes from WINDOW1 and selection from each sheet's WINDOW2, so tab 2 can be
    // active while only "Data" is marked as selected.
    EXPECT_EQ(wb.activeSheet, 2);
}

TEST(ReaderSheets, WrongBoundSheetOffsetFallsBackToStreamOrder)
{
    Biff b;
    b.bof(0x0005);
    const size_t a = b.boundSheet("A");
    const size_t c = b.boundSheet("B");
    b.eof();
    b.patch32(a, 3); // inside the globals
    b.bof(0x0010);
    b.number(0, 0, 1);
    b.eof();
    b.patch32(c, 0x7FFFFFFF); // past the end
    b.bof(0x0010);
    b.number(0, 0, 2);
    b.number(1, 0, 2);
    b.eof();
    const Workbook wb = read(b.s.b);
    // One row for A and two for B show that the substreams were handed out in stream order.
    EXPECT_EQ(wb.sheets[0].usedRowCount(), 1u);
    EXPECT_EQ(wb.sheets[1].usedRowCount(), 2u);

    // With no substream to fall back on, it is an error.
    Biff only;
    only.bof(0x0005);
    // There is only a globals substream here, and 9999 lies past the end of the stream.
    only.patch32(only.boundSheet("Lost"), 9999);
    only.eof();
    const auto e = readError(inCompoundFile(only.s.b));
    EXPECT_EQ(e.kind(), Error::Kind::Corrupt);
    EXPECT_NE(std::string(e.what()).find("«Lost»"), std::string::npos) << e.what();
}

// One unreadable input and the error it must give. The name also becomes the GoogleTest case name,
// so it must be unique and made of letters, digits and underscores. The bytes are built by a
// function that runs only inside the test.
struct BadFile {
    const char* name;
    std::function<Bytes()> make;
    Error::Kind kind;
    const char* messagePart;
};

class ReaderBadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReaderBadFiles, GiveOneLineNamingTheFile)
{
    const Error e = readError(GetParam().make());
    const std::string message = e.what();
    EXPECT_EQ(e.kind(), GetParam().kind) << message;
    EXPECT_NE(message.find("«test.xls»"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
    // The message has to stay on one line.
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderBadFiles,
    ::testing::Values(
        BadFile{"Empty", [] { return Bytes(); }, Error::Kind::NotCompoundFile, "пуст"},
        BadFile{"Text", [] { return Out().bytes("Artist;Album\nKino;Gruppa krovi\n").b; },
                Error::Kind::NotCompoundFile, "не является книгой"},
        BadFile{"Html", [] { return Out().bytes("\xEF\xBB\xBF <html><table>").b; }, Error::Kind::NotCompoundFile,
                "HTML"},
        BadFile{"Xlsx", [] { return Out().bytes("PK\x03\x04").bytes(Bytes(100, 0)).b; }, Error::Kind::Ooxml,
                ".xlsx"},
        BadFile{"EncryptedXlsx",
                [] {
                    CfbBuilder b;
                    // An encrypted .xlsx is itself a compound file with these two streams, so the
                    // kind is Ooxml and not Encrypted, though the message speaks of a password.
                    b.add(u"EncryptionInfo", pattern(200, 1)).add(u"EncryptedPackage", pattern(5000, 2));
                    return b.build();
                },
                Error::Kind::Ooxml, "паролем"},
        BadFile{"NoWorkbookStream",
                [] {
                    CfbBuilder b;
                    b.add(u"WordDocument", pattern(5000, 1));
                    return b.build();
                },
                Error::Kind::NoWorkbookStream, "Workbook"},
        BadFile{"Biff4",
                [] { return inCompoundFile(Out().u16(0x0409).u16(6).u16(0).u16(0x10).u16(0).b, u"Book"); },
                Error::Kind::Unsupported, "Excel 2.x–4.0"},
        BadFile{"Biff2Bare", [] { return Out().u16(0x0009).u16(4).u16(2).u16(0x10).bytes(Bytes(20, 0)).b; },
                Error::Kind::Unsupported, "Excel 2.x–4.0"},
        BadFile{"Encrypted",
                [] {
                    Biff b;
                    b.bof(0x0005);
                    b.rec(0x002F, Out().u16(1).u16(1).u16(1).bytes(Bytes(48, 0x11)).b);
                    // The reader must stop at FILEPASS. Read as a record, AB AB AB AB would claim
                    // 43947 bytes where 300 exist, and the error would be Truncated instead.
                    b.s.bytes(Bytes(300, 0xAB)); // encrypted records follow
                    return inCompoundFile(b.s.b);
                },
                Error::Kind::Encrypted, "защищена паролем"},
        BadFile{"GlobalsWithoutEof",
                [] {
                    Biff b;
                    b.bof(0x0005);
                    b.rec(0x0042, Out().u16(1200).b);
                    return inCompoundFile(b.s.b);
                },
                Error::Kind::Truncated, "EOF"},
        BadFile{"SheetWithoutEof",
                [] {
                    Bytes s = oneSheet([](Biff& b) { b.number(0, 0, 1); });
                    // The final EOF is a bare four-byte header, so this removes exactly that
                    // record and leaves the NUMBER whole.
                    s.resize(s.size() - 4);
                    return inCompoundFile(s);
                },
                Error::Kind::Truncated, "«Sheet1»"},
        BadFile{"RecordPastStreamEnd",
                [] {
                    Bytes s = oneSheet([](Biff& b) { b.number(0, 0, 1); });
                    // Four bytes are the EOF and five come off the 14-byte NUMBER body, so its
                    // header promises 14 bytes where 9 remain.
                    s.resize(s.size() - 9); // inside the NUMBER record
                    return inCompoundFile(s);
                },
                Error::Kind::Truncated, "за конец потока"},
        BadFile{"ShortCellRecord",
                [] { return inCompoundFile(oneSheet([](Biff& b) { b.rec(0x0203, Bytes(8, 0)); })); },
                Error::Kind::Corrupt, "0x0203"},
        BadFile{"NotStartingWithBof", [] { return inCompoundFile(Out().u16(0x0042).u16(2).u16(1200).b); },
                Error::Kind::Corrupt, "BOF"},
        BadFile{"SheetsSharingOneSubstream",
                [] {
                    Biff b;
                    b.bof(0x0005);
                    const size_t x = b.boundSheet("X"), y = b.boundSheet("Y");
                    b.eof();
                    b.patch32(x, static_cast<uint32_t>(b.offset()));
                    // Both entries point at the same BOF. X is entitled to it, so the error must
                    // name Y.
                    b.patch32(y, static_cast<uint32_t>(b.offset()));
                    b.bof(0x0010).eof();
                    return inCompoundFile(b.s.b);
                },
                Error::Kind::Corrupt, "«Y»"},
        BadFile{"DeepNesting",
                [] {
                    // Twenty nested BOFs and a single EOF. The depth has to be refused before the
                    // missing EOFs are noticed, or the kind would be Truncated.
                    return inCompoundFile(oneSheet([](Biff& b) {
                        for (int i = 0; i < 20; ++i)
                            b.bof(0x0020);
                    }));
                },
                Error::Kind::Corrupt, "вложенность"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReaderGlobals, FontsFormatsStylesPaletteAndDateMode)
{
    Biff b;
    b.bof(0x0005);
    b.rec(0x0022, Out().u16(1).b);
    Out font;
    // Height 240 in twentieths of a point (12 pt), weight 700 and charset 204. The name's length
    // is a single byte here, followed by the flag for UTF-16.
    font.u16(240).u16(0x0002).u16(0x7FFF).u16(700).u16(0).u8(1).u8(2).u8(204).u8(0).u8(5).u8(1).utf16(u"Arial");
    b.rec(0x0031, font.b);
    Out fmt;
    fmt.u16(164).u16(10).u8(0).bytes("dd.mm.yyyy");
    b.rec(0x041E, fmt.b);
    // Bit 0x8000 marks a built-in style, which is stored by number and has no name; the user style
    // below carries its name as text.
    b.rec(0x0293, Out().u16(0x8000).u8(0).u8(0xFF).b);
    Out userStyle;
    userStyle.u16(0x0010).u16(4).u8(0).bytes("Mine");
    b.rec(0x0293, userStyle.b);
    Out pal;
    // Gives two colours only. The palette starts at colour index 8, so these are 8 and 9, and
    // entry 2 is colour 10.
    pal.u16(2).u32(0x00332211).u32(0x00665544);
    b.rec(0x0092, pal.b);
    b.eof();
    const Workbook wb = read(b.s.b);
    EXPECT_TRUE(wb.date1904);
    ASSERT_EQ(wb.fonts.size(), 1u);
    EXPECT_EQ(wb.fonts[0].name, "Arial");
    EXPECT_EQ(wb.fonts[0].height, 240);
    EXPECT_EQ(wb.fonts[0].weight, 700);
    EXPECT_EQ(wb.fonts[0].charset, 204);
    ASSERT_EQ(wb.formats.size(), 1u);
    EXPECT_EQ(wb.formats[0].id, 164);
    EXPECT_EQ(wb.formats[0].code, "dd.mm.yyyy");
    ASSERT_EQ(wb.styles.size(), 2u);
    EXPECT_TRUE(wb.styles[0].builtIn);
    EXPECT_FALSE(wb.styles[1].builtIn);
    EXPECT_EQ(wb.styles[1].xf, 0x10);
    EXPECT_EQ(wb.styles[1].name, "Mine");
    ASSERT_TRUE(wb.palette);
    EXPECT_EQ((*wb.palette)[0], 0x00332211u);
    EXPECT_EQ((*wb.palette)[1], 0x00665544u);
    EXPECT_EQ((*wb.palette)[2], 0x000000FFu); // the rest keep the defaults: colour 10 is red
}

TEST(ReaderCells, LongLabelAcrossContinueAndRowsSizedToLastRow)
{
    // A LABEL longer than one record, continued with a switch to UTF-16; ROW records beyond the cells.
    const Workbook wb = read(oneSheet([](Biff& b) {
        Out label;
        // Promises 5000 characters and holds 4000 of them in 8-bit form; the CONTINUE supplies the
        // other 1000 in UTF-16.
        label.u16(9).u16(0).u16(15).u16(5000).u8(0).bytes(std::string(4000, 'a'));
        b.rec(0x0204, label.b);
        Out rest;
        rest.u8(1).utf16(std::u16string(1000, u'я'));
        b.rec(0x003C, rest.b);
        // ROW for row 20, which has no cells: height 500 with the top bit set as a flag, then the
        // options in the low half of the last field and XF 17 above them.
        b.rec(0x0208, Out().u16(20).u16(0).u16(0).u16(0x8000 | 500).u16(0).u16(0).u32(0x0100 | 0x40 | 0x20 | (17u << 16)).b);
    }));
    const auto& s = wb.sheets[0];
    const std::string t = text(wb, 9, 0);
    // The expected text is UTF-8, where "я" takes two bytes, so it is appended as a string and the
    // whole comes to 6000 bytes.
    EXPECT_EQ(t, std::string(4000, 'a') + [] {
        std::string r;
        for (int i = 0; i < 1000; ++i)
            r += "я";
        return r;
    }());
    // The ROW record extends the rows vector to 21 entries, but the used range still ends at the
    // label in row 9.
    EXPECT_EQ(s.usedRowCount(), 10u);
    ASSERT_EQ(s.rows.size(), 21u);
    EXPECT_TRUE(s.rows[20].hasRecord);
    EXPECT_EQ(s.rows[20].height, 500);
    // 0x0100, 0x40 and 0x20 together; the XF from the upper half must not show up here.
    EXPECT_EQ(s.rows[20].options, 0x0160);
    EXPECT_EQ(s.rows[20].xf, 17);
}

TEST(Reader, BareBiffStreamIsRead)
{
    // The stream goes in without a container, so its first bytes are those of the BOF.
    const Workbook wb =
        xls::readWorkbookFromMemory(oneSheet([](Biff& b) { b.number(2, 1, 7); }), "test.xls");
    EXPECT_EQ(wb.sheets[0].cell(2, 1)->number, 7.0);
}

TEST(Reader, PrefersTheStreamThatStartsWithBof)
{
    CfbBuilder b;
    // The Workbook stream is all zeros and does not begin with a BOF. The reader has to look
    // inside it, not just at its name, to choose Book.
    b.add(u"Workbook", Bytes(5000, 0)).add(u"Book", oneSheet([](Biff& x) { x.number(0, 0, 3); }, {}, false));
    const Workbook wb = xls::readWorkbookFromMemory(b.build(), "test.xls");
    EXPECT_EQ(wb.biff, xls::Biff::Biff5);
    EXPECT_EQ(wb.sheets[0].cell(0, 0)->number, 3.0);
}

TEST(Reader, FileReadReleasingParsedPagesMatchesReadFromMemory)
{
    // Two sheets of several megabytes each, stored in the opposite order of the tabs: reading the first tab
    // must not give back the pages of the second, which come earlier in the stream.
    Biff b;
    b.bof(0x0005);
    const size_t first = b.boundSheet("First");
    const size_t second = b.boundSheet("Second");
    b.eof();
    // Fills 60000 rows by 3 columns with base + row * 3 + column, so a value shows which cell and
    // sheet it belongs to. At 18 bytes a record that is 3.24 million bytes per sheet.
    auto sheet = [&](double base) {
        b.bof(0x0010);
        for (uint16_t r = 0; r < 60000; ++r)
            for (uint16_t c = 0; c < 3; ++c)
                b.number(r, c, base + r * 3 + c);
        b.eof();
    };
    // Second is written first and so has the lower offset. Swapping the two blocks would remove
    // the case being tested.
    b.patch32(second, static_cast<uint32_t>(b.offset()));
    sheet(1e6);
    b.patch32(first, static_cast<uint32_t>(b.offset()));
    sheet(0);
    const Bytes image = inCompoundFile(b.s.b);

    const std::string path = ::testing::TempDir() + "/murrelix-release-test.xls";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
        std::fclose(f);
    }
    const Workbook fromFile = xls::readWorkbook(path);
    // Removed before the checks, as a failed ASSERT returns at once and would leave the file
    // behind.
    std::remove(path.c_str());
    const Workbook fromMemory = xls::readWorkbookFromMemory(image, "test.xls");
    ASSERT_EQ(fromFile.sheets.size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
        ASSERT_EQ(fromFile.sheets[s].rows.size(), 60000u);
        // Every 997th row is a sample of 61 rows per sheet, which keeps the number of checks
        // small; the last row of the first tab is checked separately below.
        for (uint32_t r = 0; r < 60000; r += 997)
            for (uint16_t c = 0; c < 3; ++c)
                EXPECT_EQ(fromFile.sheets[s].cell(r, c)->number, fromMemory.sheets[s].cell(r, c)->number);
    }
    EXPECT_EQ(fromFile.sheets[0].cell(59999, 2)->number, 59999 * 3 + 2);
    // Together with the line above, this shows that each tab got its own substream and not the one
    // at its place in the stream.
    EXPECT_EQ(fromFile.sheets[1].cell(0, 0)->number, 1e6);
}
