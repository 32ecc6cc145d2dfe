/*
 * Turns the bytes of an .xls file into a Workbook. readWorkbook() loads a file into a FileBuffer,
 * readWorkbookFromMemory() takes the caller's bytes, and both go through readBytes(), which
 * recognises the container, picks the workbook stream and hands it to a WorkbookParser. The parser
 * takes the globals first, because cells refer to the string table and code page found there, then
 * locates all sheets, then reads them one by one with SheetCells gathering the cells. Damage that
 * cannot be tolerated ends in a thrown Error.
 */
#include "Reader.h"

#include "Codepage.h"
#include "CompoundFile.h"
#include "LittleEndian.h"
#include "ReadError.h"
#include "RecordStream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xls {

namespace {

namespace rec {
constexpr uint16_t Bof = 0x0809;
constexpr uint16_t Eof = 0x000A;
constexpr uint16_t BoundSheet = 0x0085;
constexpr uint16_t Codepage = 0x0042;
constexpr uint16_t DateMode = 0x0022;
constexpr uint16_t FilePass = 0x002F;
constexpr uint16_t Font = 0x0031;
constexpr uint16_t Format = 0x041E;
constexpr uint16_t Xf = 0x00E0;
constexpr uint16_t Style = 0x0293;
constexpr uint16_t Palette = 0x0092;
constexpr uint16_t Sst = 0x00FC;
constexpr uint16_t Window1 = 0x003D;
constexpr uint16_t Window2 = 0x023E;
constexpr uint16_t Protect = 0x0012;
constexpr uint16_t Dimensions = 0x0200;
constexpr uint16_t Row = 0x0208;
constexpr uint16_t ColInfo = 0x007D;
constexpr uint16_t DefColWidth = 0x0055;
constexpr uint16_t DefaultRowHeight = 0x0225;
constexpr uint16_t LabelSst = 0x00FD;
constexpr uint16_t Label = 0x0204;
constexpr uint16_t RString = 0x00D6;
constexpr uint16_t Number = 0x0203;
constexpr uint16_t Rk = 0x027E;
constexpr uint16_t MulRk = 0x00BD;
constexpr uint16_t BoolErr = 0x0205;
constexpr uint16_t Blank = 0x0201;
constexpr uint16_t MulBlank = 0x00BE;
constexpr uint16_t Formula = 0x0006;
constexpr uint16_t String = 0x0207;
constexpr uint16_t ShrFmla = 0x04BC;
constexpr uint16_t Array = 0x0221;
constexpr uint16_t Table = 0x0236;
} // namespace rec

// The second word of a BOF body tells what kind of substream starts. parse() insists on the
// globals value; readSheet() uses the others to correct the kind given by BOUNDSHEET.
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofWorksheet = 0x0010;
constexpr uint16_t kBofChart = 0x0020;
constexpr uint16_t kBofMacro = 0x0040;
constexpr uint16_t kBofVisualBasic = 0x0006;
// Means "no row being gathered". Row numbers in cell records have 16 bits, so no real row can
// equal it.
constexpr uint32_t kNoRow = std::numeric_limits<uint32_t>::max();
// Worksheets embed chart substreams one level deep. A limit on nesting also keeps the work linear when
// hostile BOUNDSHEET offsets point into one another's substreams.
constexpr int kMaxNesting = 8;
// Pages are handed back about once per MiB of records, which keeps the number of system calls
// small.
constexpr size_t kReleaseStep = size_t(1) << 20;

// Colours 8..63 of a workbook without a PALETTE record, as 0xRRGGBB.
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// PALETTE records hold red in the lowest byte, so the default table is swapped to match: 0xFF9900
// becomes 0x0099FF.
uint32_t bgrFromRgb(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// 0x000001EF has both low bits set: 495 >> 2 is 123, and 123 / 100 gives 1.23. 0x3FF00000 has
// neither, and as the upper half of a double it is 1.0. The shift is done on the signed type so
// that negative integers keep their sign.
double rkValue(uint32_t rk)
{
    // Bit 1: a 30-bit signed integer; otherwise the top 30 bits of a double. Bit 0: the value was multiplied
    // by 100, and dividing (not multiplying by 0.01) gives back Excel's value.
    const double v = (rk & 0x02) ? static_cast<double>(static_cast<int32_t>(rk) >> 2)
                                 : std::bit_cast<double>(uint64_t(rk & 0xFFFFFFFCu) << 32);
    return (rk & 0x01) ? v / 100.0 : v;
}

// The offset counts from the start of the workbook stream and is only a claim of the file until
// locateSheet() has checked it.
struct SheetRef {
    uint32_t offset = 0;
};

// Cells of one sheet. The cells of a row usually arrive together, so they are gathered in a scratch vector
// and each row's vector is allocated once at its exact size when the next row starts.
class SheetCells {
public:
    explicit SheetCells(Sheet& sheet) : m_sheet(sheet) {}

    // A change of row moves the gathered cells into the sheet first. The last row has no successor
    // to trigger that, so the caller must call flush() at the end.
    void add(uint32_t row, const Cell& cell)
    {
        if (row != m_row) {
            flush();
            m_row = row;
        }
        put(m_scratch, cell);
    }

    // Looks in the scratch vector for the row being gathered and in the sheet for earlier rows.
    // Returns null when there is no such cell. The pointer holds only until the next add() or
    // flush(), which may move or clear the cells.
    Cell* find(uint32_t row, uint16_t col)
    {
        std::vector<Cell>* cells = nullptr;
        if (row == m_row)
            cells = &m_scratch;
        else if (row < m_sheet.rows.size())
            cells = &m_sheet.rows[row].cells;
        if (!cells)
            return nullptr;
        auto it = std::lower_bound(cells->begin(), cells->end(), col,
                                   [](const Cell& c, uint16_t k) { return c.col < k; });
        return it != cells->end() && it->col == col ? &*it : nullptr;
    }

    // Grows the sheet on demand, leaving default rows in any gap. The growth can move all rows, so
    // a reference from an earlier call must not be used after this one.
    Row& row(uint32_t r)
    {
        if (r >= m_sheet.rows.size())
            m_sheet.rows.resize(size_t(r) + 1);
        return m_sheet.rows[r];
    }

    // Moves the scratch cells into their row and resets to "no row". Calling it with nothing
    // gathered does nothing. clear() keeps the capacity, so the next row can reuse the scratch
    // memory.
    void flush()
    {
        if (m_row == kNoRow || m_scratch.empty())
            return;
        auto& cells = row(m_row).cells;
        // A row can come in several runs, as in rows 5, 6, 5. The second run for row 5 finds cells
        // here and is merged one by one, so order by column holds and the later record wins.
        if (cells.empty()) {
            cells.assign(m_scratch.begin(), m_scratch.end());
        } else {
            for (const Cell& c : m_scratch)
                put(cells, c);
        }
        m_scratch.clear();
        m_row = kNoRow;
    }

private:
    // Sorted by column; a second record for the same cell replaces the first, as in the spreadsheet programs.
    static void put(std::vector<Cell>& cells, const Cell& cell)
    {
        // Cells normally arrive in column order, so appending is the usual path; the search and
        // insertion below serve only cells out of order or repeated.
        if (cells.empty() || cells.back().col < cell.col) {
            cells.push_back(cell);
            return;
        }
        auto it = std::lower_bound(cells.begin(), cells.end(), cell.col,
                                   [](const Cell& c, uint16_t k) { return c.col < k; });
        if (it != cells.end() && it->col == cell.col)
            *it = cell;
        else
            cells.insert(it, cell);
    }

    Sheet& m_sheet;
    // The row that m_scratch belongs to. The two change together: find() trusts m_row to decide
    // where to look.
    uint32_t m_row = kNoRow;
    std::vector<Cell> m_scratch;
};

// Decodes one workbook stream. The stream, file name and options are held as views and a
// reference, so they must outlive the parser. An object serves for one parse() only, as that moves
// the result out and leaves the collected state behind.
class WorkbookParser {
public:
    WorkbookParser(std::span<const uint8_t> stream, std::string_view file, const ReadOptions& options)
        : m_stream(stream), m_file(file), m_options(options), m_codepage(1252)
    {
    }

    // When the stream lives in memory of our own, the parts already decoded are handed back to the system as
    // the parse goes on, so that the file and the workbook are not both held whole at the peak.
    void allowRelease(bool allow) { m_mayRelease = allow; }
    Workbook parse();

private:
    void readGlobals(RecordStream& rs);
    void enter(const RecordStream& rs, int& depth) const;
    void readFont(const RecordStream& rs);
    void readFormat(const RecordStream& rs);
    void readXf(const RecordStream& rs);
    void readStyle(const RecordStream& rs);
    void readPalette(const RecordStream& rs);
    void readBoundSheet(const RecordStream& rs);
    void readSst(const RecordStream& rs);
    void readSheet(size_t index);
    void readCells(RecordStream& rs, Sheet& sheet, bool withCells);
    size_t locateSheet(size_t index);
    uint16_t scanCodepage() const;
    uint32_t emptyString();
    void release(size_t upTo);
    // BIFF8 string with a 16-bit count, or BIFF5 byte string with a 16-bit length.
    void readCellText(RecordReader& r, std::string& out);

    std::span<const uint8_t> m_stream;
    std::string_view m_file;
    const ReadOptions& m_options;
    Workbook m_wb;
    Codepage m_codepage;
    // Runs parallel to m_wb.sheets: readBoundSheet() adds one entry to each, so a sheet's index is
    // valid in both.
    std::vector<SheetRef> m_refs;
    // Starts of the outermost substreams after the globals, in stream order. Filled on the first
    // wrong sheet offset, and used in place of such offsets.
    std::vector<size_t> m_sequentialBofs;
    std::unordered_set<size_t> m_sheetOffsets;
    bool m_scannedBofs = false;
    // Offset just after the EOF record of the globals; a sheet that claims to start before it is
    // not believed.
    size_t m_globalsEnd = 0;
    // Number of strings that came from the SST. It stays fixed while cells add more strings to the
    // pool, and LABELSST indexes are checked against it.
    uint32_t m_sstCount = 0;
    bool m_haveSst = false;
    std::optional<uint32_t> m_emptyString;
    // Scratch buffer for decoding strings, kept between records to reuse its memory; it must be
    // cleared before each use.
    std::string m_text;
    // Checked start of each sheet, by sheet index. Complete before the first sheet is read, since
    // the release limit is worked out from it.
    std::vector<size_t> m_sheetStarts;
    bool m_mayRelease = false;
    // Everything before this offset has been dealt with by release(); it only moves forward.
    size_t m_released = 0;
    size_t m_releaseLimit = 0; // nothing at or after the start of a sheet still to read is released
};

// Checks the opening BOF, settles the BIFF version and text decoding, reads the globals and then
// the sheets. This order matters: the version decides record layouts, and BIFF5 byte strings need
// the code page before the first font or sheet name.
Workbook WorkbookParser::parse()
{
    RecordStream rs(m_stream, 0, m_file);
    if (!rs.next())
        throwReadError(Error::Kind::Corrupt, m_file, "поток книги пуст");
    const uint16_t type = rs.type();
    // These ids open the streams of the older formats. They get a message of their own, since a
    // user can act on it, unlike a report of damage.
    if (type == 0x0009 || type == 0x0209 || type == 0x0409)
        throwReadError(Error::Kind::Unsupported, m_file,
                       "это файл Excel 2.x–4.0; сохраните его в формате «Книга Excel 97–2003»");
    if (type != rec::Bof || rs.body().size() < 4)
        throwReadError(Error::Kind::Corrupt, m_file, "поток книги не начинается с записи BOF");
    const uint16_t version = loadU16(rs.body().data());
    const uint16_t kind = loadU16(rs.body().data() + 2);
    // A version word of 0 is let through. Of what remains, 0x0500 means BIFF5 and everything else
    // is read as BIFF8, for example 0x0600.
    if (version < 0x0500 && version != 0)
        throwReadError(Error::Kind::Unsupported, m_file,
                       "это файл Excel 2.x–4.0; сохраните его в формате «Книга Excel 97–2003»");
    m_wb.biff = version == 0x0500 ? Biff::Biff5 : Biff::Biff8;
    if (kind != kBofGlobals)
        throwReadError(Error::Kind::Unsupported, m_file, "в файле нет раздела книги, только отдельный лист");

    if (m_wb.biff == Biff::Biff5) {
        // 0 means that no CODEPAGE record was found, and the fallback from the options then takes
        // its place.
        const uint16_t cp = scanCodepage();
        m_codepage = Codepage(cp ? cp : m_options.fallbackCodepage, m_options.fallbackCodepage);
        m_wb.codepage = m_codepage.number();
    } else {
        m_wb.codepage = 1200;
    }

    readGlobals(rs);
    // Every sheet is located before any is read: the fallback scan needs the bytes that release() frees.
    for (size_t i = 0; i < m_wb.sheets.size(); ++i)
        m_sheetStarts.push_back(locateSheet(i));
    for (size_t i = 0; i < m_wb.sheets.size(); ++i) {
        // The limit is the lowest start among the sheets still to read, because tab order need not
        // be stream order. With starts 5000, 9000 and 7000, the first two sheets may release up to
        // 7000 at most, the last one up to the end of the stream.
        m_releaseLimit = m_stream.size();
        for (size_t j = i + 1; j < m_sheetStarts.size(); ++j)
            m_releaseLimit = std::min(m_releaseLimit, m_sheetStarts[j]);
        readSheet(i);
    }
    // Checked only now because WINDOW1 can precede the BOUNDSHEET records, when the number of
    // sheets is not yet known.
    if (m_wb.activeSheet >= m_wb.sheets.size())
        m_wb.activeSheet = 0;
    // The result is a member, which a plain return would copy, so the move is written out.
    return std::move(m_wb);
}

uint16_t WorkbookParser::scanCodepage() const
{
    // Byte strings can precede the CODEPAGE record in principle, so find it before decoding any.
    RecordStream rs(m_stream, 0, m_file);
    while (rs.next()) {
        if (rs.type() == rec::Codepage && rs.body().size() >= 2)
            return loadU16(rs.body().data());
        // The search ends with the globals. It also ends at FILEPASS, since what follows is
        // encrypted; readGlobals() then meets the same record and reports it.
        if (rs.type() == rec::Eof || rs.type() == rec::FilePass)
            break;
    }
    return 0;
}

// Counts one more open BOF in the caller's counter, which the caller lowers again at the matching
// EOF. Eight nested levels pass, the ninth is reported as damage.
void WorkbookParser::enter(const RecordStream& rs, int& depth) const
{
    if (++depth > kMaxNesting)
        rs.fail(Error::Kind::Corrupt, "слишком глубокая вложенность разделов BOF");
}

// Starts with the BOF of the globals already consumed by parse(), so at depth 0 an EOF is the one
// that closes the globals. Records of nested substreams are skipped. Running out of records before
// that EOF counts as a truncated file.
void WorkbookParser::readGlobals(RecordStream& rs)
{
    int depth = 0;
    while (rs.next()) {
        const uint16_t type = rs.type();
        if (type == rec::Bof) {
            enter(rs, depth);
            continue;
        }
        if (type == rec::Eof) {
            if (depth == 0) {
                m_globalsEnd = rs.nextOffset();
                return;
            }
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        const auto body = rs.body();
        switch (type) {
        // Thrown at once, before any encrypted record is decoded as if it were plain.
        case rec::FilePass:
            throwReadError(Error::Kind::Encrypted, m_file,
                           "снимите пароль в Excel и сохраните книгу снова, затем откройте её здесь");
        case rec::Codepage:
            // In BIFF8 the number is just recorded. For BIFF5 the decoder was already chosen
            // through scanCodepage(), and m_wb.codepage must go on naming the one in use.
            if (body.size() >= 2 && m_wb.biff == Biff::Biff8)
                m_wb.codepage = loadU16(body.data());
            break;
        case rec::DateMode:
            if (body.size() >= 2)
                m_wb.date1904 = loadU16(body.data()) == 1;
            break;
        case rec::Font:
            readFont(rs);
            break;
        case rec::Format:
            readFormat(rs);
            break;
        case rec::Xf:
            readXf(rs);
            break;
        case rec::Style:
            readStyle(rs);
            break;
        case rec::Palette:
            readPalette(rs);
            break;
        case rec::BoundSheet:
            readBoundSheet(rs);
            break;
        case rec::Sst:
            // Only the first table counts. A second one would append its strings behind the first
            // and move the bound for LABELSST indexes.
            if (!m_haveSst)
                readSst(rs);
            break;
        case rec::Window1:
            if (body.size() >= 12)
                m_wb.activeSheet = loadU16(body.data() + 10);
            break;
        default:
            break;
        }
    }
    throwReadError(Error::Kind::Truncated, m_file, "раздел книги не завершён записью EOF");
}

void WorkbookParser::readFont(const RecordStream& rs)
{
    auto r = rs.reader();
    Font f;
    f.height = r.u16();
    f.options = r.u16();
    f.color = r.u16();
    f.weight = r.u16();
    f.escapement = r.u16();
    f.underline = r.u8();
    f.family = r.u8();
    f.charset = r.u8();
    // A byte without use here, read so that the next one is the name length.
    r.u8();
    const uint8_t length = r.u8();
    f.name.clear();
    if (m_wb.biff == Biff::Biff8)
        r.unicodeString(length, f.name);
    else
        r.codepageChars(length, m_codepage, f.name);
    m_wb.fonts.push_back(std::move(f));
}

void WorkbookParser::readFormat(const RecordStream& rs)
{
    auto r = rs.reader();
    Format f;
    f.id = r.u16();
    // The versions differ in the width of the length field as well as in the text: 16 bits and
    // Unicode in BIFF8, 8 bits and code page bytes in BIFF5.
    if (m_wb.biff == Biff::Biff8) {
        const uint16_t length = r.u16();
        r.unicodeString(length, f.code);
    } else {
        const uint8_t length = r.u8();
        r.codepageChars(length, m_codepage, f.code);
    }
    m_wb.formats.push_back(std::move(f));
}

// Brings both versions into the BIFF8 layout, so that users of XF need not know which one the file
// had. Each record is stored, even if unused, because cells and styles refer to an XF by its
// position.
void WorkbookParser::readXf(const RecordStream& rs)
{
    const auto b = rs.body();
    XF xf;
    if (m_wb.biff == Biff::Biff8) {
        if (b.size() < 20)
            rs.failShort();
        const uint8_t* p = b.data();
        xf.font = loadU16(p);
        xf.format = loadU16(p + 2);
        xf.protection = loadU16(p + 4);
        xf.alignment = p[6];
        xf.rotation = p[7];
        xf.indent = p[8];
        xf.usedAttributes = p[9];
        xf.border1 = loadU32(p + 10);
        xf.border2 = loadU32(p + 14);
        xf.fillColors = loadU16(p + 18);
    } else {
        if (b.size() < 16)
            rs.failShort();
        const uint8_t* p = b.data();
        xf.font = loadU16(p);
        xf.format = loadU16(p + 2);
        xf.protection = loadU16(p + 4);
        xf.alignment = p[6];
        // BIFF5 keeps the orientation in two bits; BIFF8 has a rotation angle with 255 meaning stacked.
        static constexpr uint8_t kRotation[4] = {0, 255, 90, 180};
        // The mask keeps the index within the four entries; code 1, for example, becomes 255,
        // stacked text.
        xf.rotation = kRotation[p[7] & 0x03];
        xf.indent = 0;
        xf.usedAttributes = static_cast<uint8_t>(p[7] & 0xFC);
        const uint32_t fill = loadU32(p + 8);
        const uint32_t lines = loadU32(p + 12);
        const uint32_t top = lines & 0x07, left = (lines >> 3) & 0x07, right = (lines >> 6) & 0x07;
        const uint32_t bottom = (fill >> 22) & 0x07;
        const uint32_t leftColor = (lines >> 16) & 0x7F, rightColor = (lines >> 23) & 0x7F;
        const uint32_t topColor = (lines >> 9) & 0x7F, bottomColor = (fill >> 25) & 0x7F;
        const uint32_t pattern = (fill >> 16) & 0x3F;
        // Moves the BIFF5 bit fields to their BIFF8 places: line styles in four bits each from bit
        // 0 as left, right, top, bottom, then the colours from bit 16. Style 1 on all sides
        // arrives as lines = 0x49 and fill = 0x00400000 and leaves as border1 = 0x1111.
        xf.border1 = left | (right << 4) | (top << 8) | (bottom << 12) | (leftColor << 16) | (rightColor << 23);
        xf.border2 = topColor | (bottomColor << 7) | (pattern << 26);
        xf.fillColors = static_cast<uint16_t>(fill & 0x3FFF);
    }
    m_wb.xfs.push_back(xf);
}

void WorkbookParser::readStyle(const RecordStream& rs)
{
    auto r = rs.reader();
    Style s;
    const uint16_t word = r.u16();
    // The word packs two things: 0x8010 is a built-in style using XF 16. Built-in styles carry an
    // id and a level in place of a name.
    s.xf = word & 0x0FFF;
    s.builtIn = (word & 0x8000) != 0;
    if (s.builtIn) {
        s.builtInId = r.u8();
        s.level = r.u8();
    } else if (m_wb.biff == Biff::Biff8) {
        const uint16_t length = r.u16();
        r.unicodeString(length, s.name);
    } else {
        const uint8_t length = r.u8();
        r.codepageChars(length, m_codepage, s.name);
    }
    m_wb.styles.push_back(std::move(s));
}

// Begins with the default colours and overwrites as many as the record brings, so a short palette
// leaves the rest at their defaults. Entries past the 56th are not read. The mask drops the unused
// top byte.
void WorkbookParser::readPalette(const RecordStream& rs)
{
    auto r = rs.reader();
    std::array<uint32_t, 56> colors;
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = bgrFromRgb(kDefaultPalette[i]);
    const uint16_t count = r.u16();
    for (size_t i = 0; i < count && i < colors.size(); ++i)
        colors[i] = r.u32() & 0x00FFFFFF;
    m_wb.palette = colors;
}

// Adds the sheet with its name, visibility and claimed offset; cells come later. Of the visibility
// byte only the low two bits count, and the value 3, which has no meaning of its own, is taken as
// hidden.
void WorkbookParser::readBoundSheet(const RecordStream& rs)
{
    auto r = rs.reader();
    Sheet sheet;
    SheetRef ref;
    ref.offset = r.u32();
    const uint8_t visibility = r.u8() & 0x03;
    sheet.visibility = visibility == 0 ? Visibility::Visible
                                       : (visibility == 2 ? Visibility::VeryHidden : Visibility::Hidden);
    const uint8_t kind = r.u8();
    switch (kind) {
    case 0x01:
        sheet.kind = SheetKind::Macro;
        break;
    case 0x02:
        sheet.kind = SheetKind::Chart;
        break;
    case 0x06:
        sheet.kind = SheetKind::VisualBasic;
        break;
    default: // 0 and anything unknown: the BOF of the substream tells (readSheet)
        sheet.kind = SheetKind::Worksheet;
        break;
    }
    const uint8_t length = r.u8();
    if (m_wb.biff == Biff::Biff8)
        r.unicodeString(length, sheet.name);
    else
        r.codepageChars(length, m_codepage, sheet.name);
    m_wb.sheets.push_back(std::move(sheet));
    m_refs.push_back(ref);
}

// Adds the strings in table order, because a LABELSST cell refers to one by position. It has to
// run before any cell adds a string, which holds since the globals are read before the sheets.
void WorkbookParser::readSst(const RecordStream& rs)
{
    m_haveSst = true;
    auto r = rs.reader();
    r.u32(); // total references: not needed
    const uint32_t unique = r.u32();
    // Each string takes at least three bytes, so the record itself bounds what "unique" may claim.
    const size_t plausible = std::min<size_t>(unique, r.remaining() / 3);
    m_wb.strings.reserve(m_wb.strings.size() + plausible, m_wb.strings.bytes() + r.remaining());
    for (uint32_t i = 0; i < unique; ++i) {
        // Writers that count more strings than they store exist; take what is there.
        if (r.remaining() == 0)
            break;
        const uint16_t count = r.u16();
        m_text.clear();
        r.unicodeString(count, m_text);
        m_wb.strings.add(m_text);
    }
    // Taken from the pool and not from the record's count, so an inflated count cannot let a cell
    // refer to a string that was never stored.
    m_sstCount = m_wb.strings.size();
}

// Gives the pages before upTo back to the system. In private anonymous memory they read as zeros
// afterwards, so no byte before upTo may be needed again. Does nothing for memory of the caller or
// for a range already handled.
void WorkbookParser::release(size_t upTo)
{
    if (!m_mayRelease || upTo <= m_released)
        return;
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<uintptr_t>(m_stream.data());
    // Rounded inwards to whole pages, so neither memory in front of the stream nor unread bytes
    // after upTo are lost. With an aligned base, 4096-byte pages and upTo = 10000, the first call
    // frees 0 to 8191.
    const uintptr_t from = (base + m_released + page - 1) / page * page;
    const uintptr_t to = (base + upTo) / page * page;
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    m_released = upTo;
}

// Adds the empty string on first use and hands out the same index from then on, so many formulas
// with empty results share one entry.
uint32_t WorkbookParser::emptyString()
{
    if (!m_emptyString)
        m_emptyString = m_wb.strings.add({});
    return *m_emptyString;
}

void WorkbookParser::readCellText(RecordReader& r, std::string& out)
{
    const uint16_t length = r.u16();
    if (m_wb.biff == Biff::Biff8)
        r.unicodeString(length, out);
    else
        r.codepageChars(length, m_codepage, out);
}

// Returns the offset of the sheet's BOF. The offset from BOUNDSHEET is used if it lies behind the
// globals and points at a BOF. Otherwise the sheet with index 2 gets the third outermost
// substream, and the call throws if there are not that many.
size_t WorkbookParser::locateSheet(size_t index)
{
    const size_t offset = m_refs[index].offset;
    // Eight bytes are a record header and the two words of a BOF body. The first comparison also
    // keeps the subtraction from wrapping around.
    const auto isBof = [&](size_t at) {
        return at < m_stream.size() && m_stream.size() - at >= 8 && loadU16(m_stream.data() + at) == rec::Bof;
    };
    if (offset >= m_globalsEnd && isBof(offset))
        return offset;
    // A wrong BOUNDSHEET offset: the substreams still follow the globals in tab order.
    if (!m_scannedBofs) {
        // Set before the scan, so that a scan that fails halfway is not repeated for every further
        // sheet.
        m_scannedBofs = true;
        try {
            RecordStream rs(m_stream, m_globalsEnd, m_file);
            int depth = 0;
            while (rs.next()) {
                if (rs.type() == rec::Bof) {
                    // Only outermost substreams are sheets; a chart embedded in one would shift
                    // the numbering of all that follow.
                    if (depth == 0)
                        m_sequentialBofs.push_back(rs.offset());
                    ++depth;
                } else if (rs.type() == rec::Eof && depth > 0) {
                    --depth;
                }
            }
        } catch (const Error&) {
            // Use the substreams found before the damage.
        }
    }
    if (index < m_sequentialBofs.size())
        return m_sequentialBofs[index];
    throwReadError(Error::Kind::Corrupt, m_file,
                   "лист «" + m_wb.sheets[index].name + "»: смещение " + std::to_string(offset) +
                       " не указывает на начало листа");
}

// Reads one sheet from its checked start, so m_sheetStarts must be complete. Sheets that are not
// worksheets are walked too, for their selection and protection, but get no cells.
void WorkbookParser::readSheet(size_t index)
{
    Sheet& sheet = m_wb.sheets[index];
    const size_t offset = m_sheetStarts[index];
    // Each start is accepted once. Without this, many BOUNDSHEET records naming one substream
    // would multiply work and memory far beyond the size of the file.
    if (!m_sheetOffsets.insert(offset).second)
        throwReadError(Error::Kind::Corrupt, m_file,
                       "лист «" + sheet.name + "» указывает на данные другого листа");
    RecordStream rs(m_stream, offset, m_file);
    if (!rs.next())
        throwReadError(Error::Kind::Truncated, m_file, "лист «" + sheet.name + "» за концом потока");
    const auto bof = rs.body();
    // A BOF too short to hold a kind is taken for a worksheet. The kind found here overrides
    // BOUNDSHEET only where that said worksheet or something unknown.
    const uint16_t type = bof.size() >= 4 ? loadU16(bof.data() + 2) : kBofWorksheet;
    if (sheet.kind == SheetKind::Worksheet) {
        if (type == kBofChart)
            sheet.kind = SheetKind::Chart;
        else if (type == kBofMacro)
            sheet.kind = SheetKind::Macro;
        else if (type == kBofVisualBasic)
            sheet.kind = SheetKind::VisualBasic;
    }
    readCells(rs, sheet, sheet.kind == SheetKind::Worksheet);
}

// Walks the records up to the EOF that closes the sheet, with the BOF already consumed. Cell
// records feed SheetCells, the others set sheet properties. A substream without that EOF is
// reported as truncated and nothing of the workbook is returned.
void WorkbookParser::readCells(RecordStream& rs, Sheet& sheet, bool withCells)
{
    SheetCells cells(sheet);
    int depth = 0;
    bool pending = false; // a FORMULA whose string result follows in a STRING record
    uint32_t pendingRow = 0;
    uint16_t pendingCol = 0;

    size_t releaseAt = rs.offset() + kReleaseStep;
    while (rs.next()) {
        const uint16_t type = rs.type();
        if (rs.offset() >= releaseAt) {
            // Up to the start of the current record everything is decoded, while its own body is
            // still to be read below. The limit protects sheets that lie earlier in the stream but
            // come later in tab order.
            release(std::min(rs.offset(), m_releaseLimit));
            releaseAt = rs.offset() + kReleaseStep;
        }
        if (type == rec::Bof) { // an embedded chart
            enter(rs, depth);
            continue;
        }
        if (type == rec::Eof) {
            // An EOF inside an embedded substream only closes that one; at depth 0 it ends the
            // sheet.
            if (depth-- > 0)
                continue;
            // The last row is still in the scratch vector and would otherwise be missing from the
            // sheet.
            cells.flush();
            return;
        }
        if (depth > 0)
            continue;
        const auto body = rs.body();
        const uint8_t* p = body.data();
        const size_t size = body.size();

        switch (type) {
        case rec::Window2:
            if (size >= 2)
                sheet.selected = (loadU16(p) & 0x0200) != 0;
            continue;
        case rec::Protect:
            if (size >= 2)
                sheet.isProtected = loadU16(p) != 0;
            continue;
        default:
            break;
        }
        // Other kinds of sheet still run through the loop, so WINDOW2 and PROTECT are taken
        // wherever they stand.
        if (!withCells)
            continue;

        // Layout records are taken when whole and otherwise ignored; cell records must be whole.
        switch (type) {
        case rec::Dimensions: {
            // Only a hint for reserving rows; never for the used range. Bounded by what the sheet can hold in
            // the bytes that are left.
            const uint32_t last = m_wb.biff == Biff::Biff8 ? (size >= 8 ? loadU32(p + 4) : 0)
                                                           : (size >= 4 ? loadU16(p + 2) : 0);
            // The smallest cell record takes ten bytes, a header of four and a body of six. With
            // 1,000 bytes left, no more than 100 rows are reserved whatever the record claims.
            const size_t left = (m_stream.size() - rs.nextOffset()) / 10;
            sheet.rows.reserve(std::min<size_t>({last, kMaxRows, left}));
            break;
        }
        case rec::Row:
            if (size >= 16) {
                // The row may not have any cells yet or ever; row() creates it, so a height or
                // format set on an empty row is kept.
                Row& row = cells.row(loadU16(p));
                row.hasRecord = true;
                row.height = loadU16(p + 6) & 0x7FFF;
                row.options = loadU16(p + 12);
                row.xf = loadU16(p + 14) & 0x0FFF;
            }
            break;
        case rec::ColInfo:
            if (size >= 10) {
                ColumnInfo c;
                c.first = loadU16(p);
                // A range that reaches past the last column is cut there. One that starts past it
                // ends up with first above last and is dropped.
                c.last = std::min<uint16_t>(loadU16(p + 2), kMaxColumns - 1);
                c.width = loadU16(p + 4);
                c.xf = loadU16(p + 6);
                c.options = loadU16(p + 8);
                if (c.first <= c.last)
                    sheet.columns.push_back(c);
            }
            break;
        case rec::DefColWidth:
            if (size >= 2)
                sheet.defaultColumnWidth = loadU16(p);
            break;
        case rec::DefaultRowHeight:
            if (size >= 4)
                sheet.defaultRowHeight = loadU16(p + 2);
            break;
        case rec::Number:
        case rec::Rk:
        case rec::BoolErr:
        case rec::Blank:
        case rec::LabelSst:
        case rec::Label:
        case rec::RString:
        case rec::Formula: {
            // Any new cell ends the wait for a STRING record, so a stray one later cannot
            // overwrite the result of an older formula.
            pending = false;
            if (size < 6)
                rs.failShort();
            // Row, column and XF open the body of all these records, which is why six bytes are
            // checked before the type is looked at.
            const uint32_t row = loadU16(p);
            const uint16_t col = loadU16(p + 2);
            const uint16_t xf = loadU16(p + 4);
            if (col >= kMaxColumns) // beyond what a sheet holds: the spreadsheet programs drop it too
                break;
            // Already the full result for BLANK; the other types replace it.
            Cell cell = Cell::makeBlank(col, xf);
            switch (type) {
            case rec::Number:
                if (size < 14)
                    rs.failShort();
                cell = Cell::makeNumber(col, xf, loadF64(p + 6));
                break;
            case rec::Rk:
                if (size < 10)
                    rs.failShort();
                cell = Cell::makeNumber(col, xf, rkValue(loadU32(p + 6)));
                break;
            case rec::BoolErr:
                if (size < 8)
                    rs.failShort();
                // Byte 7 tells how to read byte 6: as an error code when it is set, as true or
                // false when it is zero.
                cell = p[7] ? Cell::makeError(col, xf, p[6]) : Cell::makeBoolean(col, xf, p[6] != 0);
                break;
            case rec::LabelSst: {
                if (size < 10)
                    rs.failShort();
                const uint32_t index = loadU32(p + 6);
                // The count is 0 without an SST, so any reference then fails here too.
                if (index >= m_sstCount)
                    rs.fail(Error::Kind::Corrupt, "ссылка на строку " + std::to_string(index) +
                                                      " за пределами таблицы строк (" + std::to_string(m_sstCount) +
                                                      ")");
                cell = Cell::makeString(col, xf, index);
                break;
            }
            case rec::Label:
            case rec::RString: {
                auto r = rs.reader();
                // The reader starts at the beginning of the body, so the row, column and XF read
                // above are passed over. Formatting runs that follow the text of an RSTRING are
                // left unread.
                r.skip(6);
                m_text.clear();
                readCellText(r, m_text);
                cell = Cell::makeString(col, xf, m_wb.strings.add(m_text));
                break;
            }
            case rec::Formula:
                if (size < 20)
                    rs.failShort();
                // Result bytes 6-7 of FFFF mark a non-number; byte 0 then says which kind.
                if (loadU16(p + 12) == 0xFFFF) {
                    // The top 16 bits of a double being FFFF would make it a NaN, so no ordinary
                    // number is mistaken for this marker. For kinds 1 and 2 the value itself is in
                    // byte 2 of the result, p[8].
                    switch (p[6]) {
                    case 0:
                        // The cell starts out with the empty string, so it is complete even if no
                        // STRING record follows.
                        cell = Cell::makeString(col, xf, emptyString());
                        pending = true;
                        pendingRow = row;
                        pendingCol = col;
                        break;
                    case 1:
                        cell = Cell::makeBoolean(col, xf, p[8] != 0);
                        break;
                    case 2:
                        cell = Cell::makeError(col, xf, p[8]);
                        break;
                    default: // 3: an empty string
                        cell = Cell::makeString(col, xf, emptyString());
                        break;
                    }
                } else {
                    cell = Cell::makeNumber(col, xf, loadF64(p + 6));
                }
                // Set last, because each make call above builds a new cell and would lose the
                // flag.
                cell.formula = true;
                break;
            default:
                break;
            }
            cells.add(row, cell);
            break;
        }
        case rec::MulRk:
        case rec::MulBlank: {
            pending = false;
            // Bytes per cell: XF and RK value, or XF alone. Around the cells stand six more bytes:
            // row and first column before them, last column after them.
            const size_t unit = type == rec::MulRk ? 6 : 2;
            if (size < 6 || (size - 6) % unit != 0)
                rs.fail(Error::Kind::Corrupt, "неверная длина записи");
            const uint32_t row = loadU16(p);
            const uint16_t first = loadU16(p + 2);
            const uint16_t last = loadU16(p + size - 2);
            const size_t n = (size - 6) / unit;
            // A MULRK body of 24 bytes holds (24 - 6) / 6 = 3 cells, so first = 2 needs last = 4.
            // A record with no cells fails as well, since any valid range has at least one column.
            if (last < first || size_t(last - first) + 1 != n)
                rs.fail(Error::Kind::Corrupt, "число ячеек не совпадает с диапазоном столбцов");
            for (size_t i = 0; i < n; ++i) {
                // Computed in size_t so that a large first column cannot wrap past 16 bits and
                // come back as a low column. Cells past the last column are dropped, the ones
                // before it kept.
                const size_t col = first + i;
                if (col >= kMaxColumns)
                    break;
                const uint8_t* q = p + 4 + unit * i;
                const uint16_t xf = loadU16(q);
                const auto c = static_cast<uint16_t>(col);
                cells.add(row, unit == 6 ? Cell::makeNumber(c, xf, rkValue(loadU32(q + 2))) : Cell::makeBlank(c, xf));
            }
            break;
        }
        case rec::String: {
            // A STRING record has no cell address; it belongs to the last formula that announced
            // one.
            if (!pending)
                break;
            pending = false;
            auto r = rs.reader();
            m_text.clear();
            readCellText(r, m_text);
            // Looked up by position and not kept as a pointer, as cells can move in memory. The
            // type check makes sure that only a formula with a string result is changed.
            if (Cell* c = cells.find(pendingRow, pendingCol); c && c->formula && c->type == CellType::String)
                c->value = m_wb.strings.add(m_text);
            break;
        }
        case rec::ShrFmla:
        case rec::Array:
        case rec::Table:
            break; // may stand between a FORMULA and its STRING
        default:
            break;
        }
    }
    throwReadError(Error::Kind::Truncated, m_file, "лист «" + sheet.name + "» не завершён записью EOF");
}

bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The older BOF ids are accepted as well, so that parse() can name the old format in its message.
// The narrow range of lengths keeps other files that happen to start with these two bytes from
// passing.
bool looksLikeRawBiff(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 8)
        return false;
    const uint16_t type = loadU16(bytes.data());
    const uint16_t length = loadU16(bytes.data() + 2);
    return (type == 0x0009 || type == 0x0209 || type == 0x0409 || type == rec::Bof) && length >= 4 && length <= 20;
}

// Skips a UTF-8 byte order mark and white space and looks for "<". It only decides the wording of
// the error, never whether a file is read.
bool looksLikeMarkup(std::span<const uint8_t> bytes)
{
    size_t i = startsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

// Closes the descriptor on every way out, including a throw. It may hold a negative value from a
// failed open. Copying is forbidden because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Takes the error number as an argument, so errno is read at the call, before building strings
// could change it. Callers may also pass a code of their own, as for a directory.
[[noreturn]] void throwIo(const std::string& path, int error)
{
    std::string reason;
    switch (error) {
    case ENOENT:
        reason = "файл не найден";
        break;
    case EACCES:
    case EPERM:
        reason = "нет доступа";
        break;
    case EISDIR:
        reason = "это папка, а не файл";
        break;
    case ENOTDIR:
        reason = "неверный путь";
        break;
    case ENAMETOOLONG:
        reason = "слишком длинное имя";
        break;
    case EIO:
        reason = "ошибка ввода-вывода";
        break;
    default:
        reason = "ошибка " + std::to_string(error);
        break;
    }
    throwReadError(Error::Kind::Io, path, reason);
}

} // namespace

namespace {

// Memory the reader owns: pages of it may be handed back to the system while parsing.
class FileBuffer {
public:
    explicit FileBuffer(size_t size) : m_size(size)
    {
        // mmap refuses a length of 0. The buffer then stays without memory, bytes() is empty, and
        // readBytes() reports an empty file.
        if (size == 0)
            return;
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<uint8_t*>(p);
    }
    ~FileBuffer()
    {
        if (m_data)
            ::munmap(m_data, m_size);
    }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    // Records how much of the buffer holds data; the mapping keeps its size. Until this is called,
    // bytes() is empty.
    void shrink(size_t size) { m_used = size; }
    std::span<const uint8_t> bytes() const { return {m_data, m_used}; }
    // The mapping stays valid, but its contents read as zeros from here on, so no view of the old
    // data may be used after it.
    void releaseAll() const
    {
        if (m_data)
            ::madvise(m_data, m_size, MADV_DONTNEED);
    }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
};

// own is the buffer behind bytes, or null when the memory belongs to the caller. Only with a
// buffer of our own may pages be dropped, as dropping them destroys their contents.
Workbook readBytes(std::span<const uint8_t> bytes, const std::string& displayName, const ReadOptions& options,
                   const FileBuffer* own)
{
    if (bytes.empty())
        throwReadError(Error::Kind::NotCompoundFile, displayName, "файл пуст");
    // Both are ZIP signatures; the second opens an archive without entries.
    if (startsWith(bytes, "PK\x03\x04") || startsWith(bytes, "PK\x05\x06"))
        throwReadError(Error::Kind::Ooxml, displayName, "откройте её в Excel и сохраните как «Книга Excel 97–2003»");
    if (!CompoundFile::hasSignature(bytes)) {
        // A bare BIFF stream without the compound file around it: older programs wrote those.
        if (looksLikeRawBiff(bytes)) {
            WorkbookParser parser(bytes, displayName, options);
            parser.allowRelease(own != nullptr);
            return parser.parse();
        }
        if (looksLikeMarkup(bytes))
            throwReadError(Error::Kind::NotCompoundFile, displayName, "это текстовый файл HTML или XML");
        throwReadError(Error::Kind::NotCompoundFile, displayName);
    }

    const CompoundFile cf(bytes, displayName);
    // An encrypted newer workbook is itself wrapped in a compound file, so the ZIP test above does
    // not see it. These streams must be looked for before the missing workbook stream is reported.
    if (cf.findRootStream("EncryptedPackage") || cf.findRootStream("EncryptionInfo"))
        throwReadError(Error::Kind::Ooxml, displayName, "к тому же она зашифрована паролем");
    const auto workbook = cf.findRootStream("Workbook");
    const auto book = cf.findRootStream("Book");
    if (!workbook && !book)
        throwReadError(Error::Kind::NoWorkbookStream, displayName);

    // The parser only views these bytes, so the object has to live until parse() returns. The
    // newer "Workbook" stream is preferred over "Book".
    StreamBytes stream = cf.readStream(workbook ? *workbook : *book);
    // Some files hold both streams with the data in only one; the BOF tells which.
    if (workbook && book) {
        const auto s = stream.bytes();
        if (s.size() < 4 || loadU16(s.data()) != rec::Bof)
            stream = cf.readStream(*book);
    }
    // A gathered copy is all that is needed from here on: the file itself can go.
    if (own && stream.isCopy())
        own->releaseAll();
    // If the stream was gathered into a copy, releasing goes on in that copy. Otherwise it lies in
    // the file buffer, whose pages are then released bit by bit.
    WorkbookParser parser(stream.bytes(), displayName, options);
    parser.allowRelease(own != nullptr);
    return parser.parse();
}

} // namespace

// The bytes are only read and stay the caller's; the name serves for messages alone.
Workbook readWorkbookFromMemory(std::span<const uint8_t> bytes, const std::string& displayName,
                                const ReadOptions& options)
{
    return readBytes(bytes, displayName, options, nullptr);
}

Workbook readWorkbook(const std::string& path, const ReadOptions& options)
{
    // One read into memory of our own rather than a mapping of the file: a file cut short while we read it
    // must give an error, not SIGBUS, and our own pages can be released as the parse goes.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwIo(path, errno);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0)
        throwIo(path, errno);
    if (S_ISDIR(st.st_mode))
        throwIo(path, EISDIR);
    // A pipe or device has no size that the buffer below could be made to fit.
    if (!S_ISREG(st.st_mode))
        throwReadError(Error::Kind::Io, path, "это не обычный файл");
    // The size is an upper bound: if the file grows meanwhile, the surplus is not read.
    FileBuffer buffer(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < buffer.size()) {
        // read() may deliver less than asked for, so it is repeated at the point reached. An
        // interruption by a signal is no error and just tries again.
        const ssize_t n = ::read(fd.get(), buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwIo(path, errno);
        }
        // The file has become shorter than fstat() said; what was read goes on to the parser.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    // Must come before bytes(), and leaves out the part of the buffer that was never filled.
    buffer.shrink(done);
    return readBytes(buffer.bytes(), path, options, &buffer);
}

} // namespace xls
