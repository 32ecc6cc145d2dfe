/*
 * Turns a Workbook into the bytes of an .xls file, either in memory or written straight to a path.
 * The serializer first checks the workbook and derives its own fonts, formats, sorted columns,
 * sheet extents and shared string table. It then writes the globals, followed by one substream per
 * sheet, and wraps the stream in a compound file. The record writers index by values that the
 * checks have validated, so prepare() has to come before writing. One serializer object serves one
 * save, since its tables are appended to and not reset.
 */
#include "Writer.h"

#include "AtomicFile.h"
#include "BiffWriter.h"
#include "CompoundFileWriter.h"
#include "Error.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <unordered_set>

namespace xls {

namespace {

// The values are the type words stored in the file. The enum is unscoped with a 16-bit base, so a
// name can be passed directly where a record type is expected.
enum RecordType : uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kInterfaceHdr = 0x00E1,
    kMms = 0x00C1,
    kInterfaceEnd = 0x00E2,
    kWriteAccess = 0x005C,
    kCodepage = 0x0042,
    kDsf = 0x0161,
    kTabId = 0x013D,
    kFnGroupCount = 0x009C,
    kWindowProtect = 0x0019,
    kProtect = 0x0012,
    kPassword = 0x0013,
    kBackup = 0x0040,
    kHideObj = 0x008D,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kPrecision = 0x000E,
    kBookBool = 0x00DA,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kPalette = 0x0092,
    kUseSelfs = 0x0160,
    kBoundSheet = 0x0085,
    kCountry = 0x008C,
    kCalcMode = 0x000D,
    kCalcCount = 0x000C,
    kRefMode = 0x000F,
    kIteration = 0x0011,
    kDelta = 0x0010,
    kSaveRecalc = 0x005F,
    kPrintHeaders = 0x002A,
    kPrintGridlines = 0x002B,
    kGridSet = 0x0082,
    kGuts = 0x0080,
    kDefaultRowHeight = 0x0225,
    kWsBool = 0x0081,
    kHeader = 0x0014,
    kFooter = 0x0015,
    kHCenter = 0x0083,
    kVCenter = 0x0084,
    kSetup = 0x00A1,
    kScenProtect = 0x00DD,
    kObjProtect = 0x0063,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kBlank = 0x0201,
    kMulBlank = 0x00BE,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kLabelSst = 0x00FD,
    kBoolErr = 0x0205,
    kWindow2 = 0x023E,
    kSelection = 0x001D,
};

// Marks a pool string that no cell has used so far. kNone - 1 is the interim mark for a string
// that was seen but has no table index yet, so real indexes have to stay below both.
constexpr uint32_t kNone = UINT32_MAX;
constexpr size_t kMaxSheetNameUnits = 31;
constexpr size_t kMaxFormatCodeUnits = 255;
// With 4095 formats the highest index is 4094, which leaves 0xFFF free for its role as the "no
// parent" value of style XFs.
constexpr size_t kMaxXfs = 4095;    // ROW and STYLE hold XF indexes in 12 bits
// 4112 entries of two bytes make 8224 bytes, the largest body a BIFF8 record may have.
constexpr size_t kMaxSheets = 4112; // TABID keeps one u16 per sheet in one record
constexpr uint8_t kErrorNum = 0x24; // #NUM!
constexpr uint16_t kFirstCustomFormat = 164;
constexpr size_t kMaxStreamSize = 0xF0000000u; // stream sizes and offsets are 32-bit
// A save holds this much of the stream at a time: large enough that the file gets few, large writes.
constexpr size_t kSaveBufferSize = size_t(1) << 20;

// Excel writes FORMAT records for its currency and accounting codes into every file; readers in other
// locales rely on them.
constexpr uint16_t kStandardFormats[] = {5, 6, 7, 8, 41, 42, 43, 44};

// Tests the full 32-bit value. A cell holding 0x107 is refused here, whereas writeCells() would
// cut it down to 0x07 and store a different error.
bool isErrorCode(uint32_t code)
{
    switch (code) {
    case 0x00:
    case 0x07:
    case 0x0F:
    case 0x17:
    case 0x1D:
    case 0x24:
    case 0x2A:
        return true;
    default:
        return false;
    }
}

// Gathers the bytes with OR and tests the high bits once at the end, without a branch per byte.
// For 11 bytes the first loop takes 8 as one word and the second adds the other 3 to the lowest
// byte, which the mask covers too. Empty text counts as ASCII.
bool isAscii(std::string_view s)
{
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        high |= w;
    }
    for (; i < s.size(); ++i)
        high |= static_cast<unsigned char>(s[i]);
    return (high & 0x8080808080808080ull) == 0;
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out;
    BiffWriter::appendUtf16(utf8, out);
    return out;
}

// Cuts to `limit` units without leaving half of a surrogate pair at the end.
std::u16string_view cutUnits(std::u16string_view units, size_t limit)
{
    if (units.size() <= limit)
        return units;
    size_t n = limit;
    // With a limit of 5 and a high surrogate at index 4, its partner at index 5 would be cut off,
    // so the result has 4 units.
    if (n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF)
        --n;
    return units.substr(0, n);
}

std::u16string foldCase(std::u16string_view s)
{
    // Full case folding can turn one unit into as many as three, so the buffer is sized for the
    // worst case and trimmed to the returned length afterwards.
    std::u16string out(s.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), s.data(),
                                    static_cast<int32_t>(s.size()), U_FOLD_CASE_DEFAULT, &status);
    // When folding fails the name is compared as it stands, so duplicates that differ in case are
    // then not noticed, but exact ones still are.
    if (U_FAILURE(status))
        return std::u16string(s);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The area of a sheet that holds cells, measured by collectCells(). Rows and columns are 0-based
// and inclusive, and mean something only while `empty` is false. A sheet whose rows have ROW
// records but no cells stays empty and still counts those rows in presentRows.
struct SheetExtent {
    bool empty = true;
    uint32_t firstRow = 0;
    uint32_t lastRow = 0;
    uint16_t firstCol = 0;
    uint16_t lastCol = 0;
    size_t presentRows = 0; // rows that get a ROW record
    size_t cells = 0;
};

// Keeps a reference to the workbook and tables of indexes into it. The workbook must therefore
// outlive the serializer and stay unchanged from prepare() until the last record is written.
class WorkbookSerializer {
public:
    WorkbookSerializer(const Workbook& workbook, std::string messagePrefix)
        : m_wb(workbook), m_prefix(std::move(messagePrefix))
    {
    }

    // Every check that can refuse the workbook, so that nothing is written for a workbook that is refused.
    // Only the stream's size is known later.
    void prepare()
    {
        // checkGlobals() goes first because collectCells() narrows the XF count to 16 bits, which
        // is exact only once the limit of 4095 has been enforced.
        checkGlobals();
        collectCells();
        checkColumns();
    }

    std::vector<uint8_t> run()
    {
        prepare();
        // Needs the row and cell counts and the string bytes that prepare() collects, so it cannot
        // be taken earlier.
        const size_t estimate = estimateStreamSize();
        std::vector<uint8_t> file = CompoundFileWriter::begin(estimate);
        {
            // The inner block ends the writer's lifetime before the size of `file` is read and
            // finish() works on the same vector.
            BiffWriter out(file, estimate);
            writeStream(out);
        }
        checkStreamSize(file.size() - CompoundFileWriter::kHeaderSize);
        CompoundFileWriter::finish(file);
        return file;
    }

    // The same bytes as run(), written through a bounded buffer: the stream in order, the sheet offsets
    // patched in place once known, then the padding and the FAT, DIFAT and directory sectors, and the header
    // last, once the layout is known. The FAT follows the stream, so the stream's size is never needed ahead.
    void save(const std::string& path)
    {
        prepare();
        // Opened after prepare(), so a workbook that fails the checks throws before the output
        // file is involved.
        AtomicFile file(path);
        // One block of zeros serves both as the header's placeholder and as the padding after the
        // stream, so neither may be longer than 4096 bytes.
        static constexpr uint8_t kZeros[4096] = {};
        file.write(std::span(kZeros, CompoundFileWriter::kHeaderSize)); // the header's place

        class FileSink : public BiffSink {
        public:
            explicit FileSink(AtomicFile& f) : m_file(f) {}
            void append(const uint8_t* data, size_t size) override { m_file.write(std::span(data, size)); }
            void patch32(uint64_t streamOffset, uint32_t value) override
            {
                uint8_t bytes[4];
                putLe32(bytes, value);
                // Stream offset 0 is the byte right after the file header, so a field at stream
                // offset 1000 lies at kHeaderSize + 1000 in the file.
                m_file.writeAt(CompoundFileWriter::kHeaderSize + streamOffset, bytes);
            }

        private:
            AtomicFile& m_file;
        } sink(file);

        std::vector<uint8_t> buffer;
        uint64_t streamSize = 0;
        {
            BiffWriter out(buffer, sink, kSaveBufferSize);
            writeStream(out);
            // close() comes before size(), and the padding and trailer go directly to the file
            // afterwards, so the stream has to be complete in the file by then.
            out.close();
            streamSize = out.size();
        }
        buffer = {};
        checkStreamSize(streamSize);
        const CompoundFileWriter::Layout layout = CompoundFileWriter::checkedLayout(static_cast<size_t>(streamSize));
        file.write(std::span(kZeros, layout.paddedStreamSize - static_cast<size_t>(streamSize)));
        file.write(CompoundFileWriter::trailer(layout));
        uint8_t header[CompoundFileWriter::kHeaderSize];
        CompoundFileWriter::header(layout, header);
        file.writeAt(0, header);
        // Reached when the stream, the trailer and the header are all in place. An exception from
        // an earlier step, the size check included, leaves save() without a commit.
        file.commit();
    }

private:
    // Shared by run() and save(), which is what keeps their streams alike. The globals have to
    // come first because writeGlobals() fills m_boundSheetOffsets.
    void writeStream(BiffWriter& out)
    {
        writeGlobals(out);
        for (size_t i = 0; i < m_wb.sheets.size(); ++i) {
            // Read before writeSheet() runs, while position() is still where the sheet's BOF
            // record is about to start. Taken any later, the BOUNDSHEET entry would point into the
            // middle of the sheet.
            out.patch32(m_boundSheetOffsets[i], out.position());
            writeSheet(out, i);
        }
    }

    void checkStreamSize(uint64_t size) const
    {
        if (size > kMaxStreamSize)
            invalid("книга слишком велика для формата .xls");
    }

    // The reason is a clause without a final period, because the prefix is put before it and the
    // period after it here.
    [[noreturn]] void invalid(const std::string& reason) const
    {
        throw Error(Error::Kind::Write, m_prefix + reason + ".");
    }

    // The word is in the Russian prepositional case, so a message has to put "на" in front of it.
    std::string sheetLabel(size_t index) const { return "листе «" + m_wb.sheets[index].name + "»"; }

    // --- checks: refuse what would make a spreadsheet program repair the file ---

    void checkGlobals()
    {
        const auto& sheets = m_wb.sheets;
        if (sheets.empty())
            invalid("в книге нет ни одного листа");
        if (sheets.size() > kMaxSheets)
            invalid("в книге больше " + std::to_string(kMaxSheets) + " листов");
        // Holds the folded names, so "Data" and "DATA" collide. The spelling that goes to the file
        // is kept separately in m_sheetNames.
        std::unordered_set<std::u16string> seen;
        m_sheetNames.reserve(sheets.size());
        for (size_t i = 0; i < sheets.size(); ++i) {
            std::u16string name = toUtf16(sheets[i].name);
            if (name.empty())
                invalid("у листа " + std::to_string(i + 1) + " нет имени");
            // Lengths count UTF-16 units, as the file stores them, so a character outside the
            // Basic Multilingual Plane takes two of the 31.
            if (name.size() > kMaxSheetNameUnits)
                invalid("имя листа «" + sheets[i].name + "» длиннее 31 символа");
            for (char16_t c : name) {
                // These seven characters are ASCII, so the cast to char in the message loses
                // nothing.
                if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\')
                    invalid("имя листа «" + sheets[i].name + "» содержит недопустимый символ «" +
                            std::string(1, static_cast<char>(c)) + "»");
            }
            if (!seen.insert(foldCase(name)).second)
                invalid("имя листа «" + sheets[i].name + "» повторяется (регистр букв не различается)");
            m_sheetNames.push_back(std::move(name));
        }
        if (m_wb.activeSheet >= sheets.size())
            invalid("активный лист " + std::to_string(m_wb.activeSheet + 1) + " не существует");
        // This also guarantees that at least one sheet is visible, which the search for the first
        // visible tab in writeGlobals() needs in order to stop.
        if (sheets[m_wb.activeSheet].visibility != Visibility::Visible)
            invalid("активный лист «" + sheets[m_wb.activeSheet].name + "» скрыт");

        m_fonts = m_wb.fonts;
        // Readers expect font indexes 0-3 and 5 at least; index 4 is never stored.
        const Font filler = m_fonts.empty() ? Font{} : m_fonts.front();
        // Slot 4 is font index 5, so five slots cover indexes 0-3 and 5. The filler is a copy and
        // not a reference into m_fonts, because push_back may move the elements.
        while (m_fonts.size() < 5)
            m_fonts.push_back(filler);
        for (const Font& f : m_fonts) {
            // The FONT record keeps the length of the name in a single byte.
            if (toUtf16(f.name).size() > 255)
                invalid("имя шрифта «" + f.name.substr(0, 40) + "…» длиннее 255 символов");
        }

        for (const Format& f : m_wb.formats)
            m_formats[f.id] = f.code; // the last record of an id wins, as on reading
        for (uint16_t id : kStandardFormats) {
            // emplace() leaves an existing entry alone, so a code that the workbook defines for id
            // 5 wins over the built-in one. This is why the workbook's own formats are entered
            // first.
            if (const auto code = builtInFormatCode(id))
                m_formats.emplace(id, std::string(*code));
        }
        for (const auto& [id, code] : m_formats) {
            if (toUtf16(code).size() > kMaxFormatCodeUnits)
                invalid("формат числа " + std::to_string(id) + " длиннее 255 символов");
        }

        if (m_wb.xfs.empty())
            invalid("в книге нет форматов ячеек");
        if (m_wb.xfs.size() > kMaxXfs)
            invalid("в книге больше " + std::to_string(kMaxXfs) + " форматов ячеек");
        for (size_t i = 0; i < m_wb.xfs.size(); ++i) {
            const XF& xf = m_wb.xfs[i];
            // The same mapping as Workbook::font(), but against the filled-up list: in a workbook
            // with a single font, an XF that names font 5 maps to slot 4 and passes.
            const size_t slot = xf.font < 4 ? xf.font : size_t(xf.font) - 1;
            if (xf.font == 4 || slot >= m_fonts.size())
                invalid("формат ячейки " + std::to_string(i) + " ссылается на несуществующий шрифт " +
                        std::to_string(xf.font));
            // Ids below 164 belong to the built-in range and are accepted without a FORMAT record.
            // A custom id has no meaning without one.
            if (xf.format >= kFirstCustomFormat && !m_formats.count(xf.format))
                invalid("формат ячейки " + std::to_string(i) + " ссылается на несуществующий формат числа " +
                        std::to_string(xf.format));
        }
        for (const Style& s : m_wb.styles) {
            // The range test has to stand first, since the second test reads the XF. Bit 2 of the
            // protection word marks a style XF.
            if (s.xf >= m_wb.xfs.size() || !(m_wb.xfs[s.xf].protection & 0x0004))
                invalid("стиль ссылается на формат " + std::to_string(s.xf) + ", который не является стилем");
            if (!s.builtIn && toUtf16(s.name).size() > 255)
                invalid("имя стиля длиннее 255 символов");
        }
        // With no styles, writeGlobals() adds a Normal style on XF 0, so XF 0 has to be a style XF
        // in that case.
        if (m_wb.styles.empty() && !(m_wb.xfs[0].protection & 0x0004))
            invalid("формат 0 должен быть стилем");
    }

    // One pass over every cell: checks the references and the order, notes the strings in order of first use
    // and measures each sheet. The shared string table is built from those afterwards.
    void collectCells()
    {
        const StringPool& pool = m_wb.strings;
        m_poolToSst.assign(pool.size(), kNone);
        std::vector<uint32_t> firstUse;
        m_extents.resize(m_wb.sheets.size());
        const uint16_t xfCount = static_cast<uint16_t>(m_wb.xfs.size());
        for (size_t si = 0; si < m_wb.sheets.size(); ++si) {
            const Sheet& sheet = m_wb.sheets[si];
            SheetExtent& ext = m_extents[si];
            for (size_t ri = 0; ri < sheet.rows.size(); ++ri) {
                const Row& row = sheet.rows[ri];
                // Comes before the row limit, so a rows vector longer than 65,536 is accepted as
                // long as the surplus rows hold nothing. writeRows() skips rows by the same
                // condition.
                if (row.cells.empty() && !row.hasRecord)
                    continue;
                if (ri >= kMaxRows)
                    invalid("на " + sheetLabel(si) + " больше 65 536 строк");
                // row.xf counts only when option bit 0x80 is set. Otherwise writeRows() puts 15 in
                // its place, so a stale value does no harm.
                if (row.hasRecord && (row.options & 0x80) && row.xf >= xfCount)
                    invalid("строка " + std::to_string(ri + 1) + " на " + sheetLabel(si) +
                            " ссылается на несуществующий формат " + std::to_string(row.xf));
                ++ext.presentRows;
                if (row.cells.empty())
                    continue;
                // Starting at -1 in a signed int lets column 0 pass as the first cell. A repeated
                // column is refused as well: after column 3, another 3 is not greater than
                // prevCol.
                int prevCol = -1;
                for (const Cell& c : row.cells) {
                    if (c.col >= kMaxColumns || int(c.col) <= prevCol)
                        invalid("ячейки строки " + std::to_string(ri + 1) + " на " + sheetLabel(si) +
                                " не упорядочены по столбцам или выходят за столбец 256");
                    prevCol = c.col;
                    if (c.xf >= xfCount)
                        invalid("ячейка в строке " + std::to_string(ri + 1) + " на " + sheetLabel(si) +
                                " ссылается на несуществующий формат " + std::to_string(c.xf));
                    if (c.type == CellType::Error && !isErrorCode(c.value))
                        invalid("ячейка в строке " + std::to_string(ri + 1) + " на " + sheetLabel(si) +
                                " хранит неизвестный код ошибки " + std::to_string(c.value));
                    if (c.type != CellType::String)
                        continue;
                    if (c.value >= pool.size())
                        invalid("ячейка в строке " + std::to_string(ri + 1) + " на " + sheetLabel(si) +
                                " ссылается на несуществующую строку");
                    ++m_stringCells;
                    // Puts a pool string into firstUse once, however many cells share it.
                    // buildStringTable() later replaces the interim mark with the real index for
                    // everything in that list.
                    if (m_poolToSst[c.value] == kNone) {
                        m_poolToSst[c.value] = kNone - 1; // seen; its index comes with the table
                        firstUse.push_back(c.value);
                    }
                }
                const uint32_t r = static_cast<uint32_t>(ri);
                // Rows are visited in ascending order, so firstRow is set once and lastRow is
                // simply overwritten. Columns can widen in either direction from row to row. The
                // order check above makes front() and back() the row's outermost columns.
                if (ext.empty) {
                    ext.empty = false;
                    ext.firstRow = r;
                    ext.firstCol = row.cells.front().col;
                    ext.lastCol = row.cells.back().col;
                }
                ext.lastRow = r;
                ext.firstCol = std::min(ext.firstCol, row.cells.front().col);
                ext.lastCol = std::max(ext.lastCol, row.cells.back().col);
                ext.cells += row.cells.size();
            }
        }
        buildStringTable(firstUse);
    }

    // Equal strings are stored once, whatever their pool ids. The table of a full catalog is larger than the
    // caches, so each string's slot is fetched a few strings ahead; a slot holds part of the hash as a tag, so
    // that a probe rarely has to compare text.
    void buildStringTable(const std::vector<uint32_t>& firstUse)
    {
        const StringPool& pool = m_wb.strings;
        size_t capacity = 16;
        // The capacity is a power of two, so a mask can replace the modulo, and at least twice the
        // number of strings. Nine strings need 18 slots and get 32. With half of the slots free or
        // more, every probe reaches an empty slot.
        while (capacity < 2 * firstUse.size())
            capacity *= 2;
        const size_t mask = capacity - 1;
        std::vector<uint64_t> slots(capacity, 0); // (tag << 32) | (sst index + 1); 0 is empty
        m_sstPoolIds.reserve(firstUse.size());
        const std::hash<std::string_view> hasher;
        constexpr size_t kAhead = 8;
        // A ring of hashes computed ahead, with string k in cell k % 8. The first loop fills it
        // for up to eight strings, and the main loop then stays eight strings ahead.
        std::array<size_t, kAhead> hashes{};
        const size_t n = firstUse.size();
        const auto hashAt = [&](size_t k) {
            hashes[k % kAhead] = hasher(pool.get(firstUse[k]));
            __builtin_prefetch(&slots[hashes[k % kAhead] & mask]);
        };
        for (size_t k = 0; k < std::min(kAhead, n); ++k)
            hashAt(k);
        for (size_t k = 0; k < n; ++k) {
            // Must be read before hashAt(k + kAhead), which writes to the same ring cell: strings
            // 3 and 11 both use cell 3.
            const uint64_t h = hashes[k % kAhead];
            if (k + kAhead < n)
                hashAt(k + kAhead);
            const uint32_t poolId = firstUse[k];
            const std::string_view text = pool.get(poolId);
            // Folds both halves of the hash into the upper 32 bits and leaves the lower 32 free
            // for the index. Strings that share a start slot agree in the low hash bits, so the
            // tag brings in the others.
            const uint64_t tag = ((h >> 32) ^ h) << 32;
            for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
                const uint64_t e = slots[slot];
                if (e == 0) {
                    const auto index = static_cast<uint32_t>(m_sstPoolIds.size());
                    // The index is stored plus one, so that the first string is not mistaken for
                    // an empty slot even when its tag is 0.
                    slots[slot] = tag | (uint64_t(index) + 1);
                    m_sstPoolIds.push_back(poolId);
                    // An upper estimate, because UTF-8 text has at least as many bytes as UTF-16
                    // units. "ab" adds 3 + 4 = 7: the character count and the flag byte, then two
                    // bytes for each character.
                    m_sstBytes += 3 + text.size() * 2;
                    m_poolToSst[poolId] = index;
                    break;
                }
                const auto index = static_cast<uint32_t>(e) - 1;
                // An equal tag is only a hint, and the text decides. On a match two pool ids share
                // one table index, and on a mismatch the probe moves on to the next slot.
                if ((e & ~uint64_t(0xFFFFFFFF)) == tag && pool.get(m_sstPoolIds[index]) == text) {
                    m_poolToSst[poolId] = index;
                    break;
                }
            }
        }
    }

    size_t estimateStreamSize() const
    {
        size_t n = 4096 + m_fonts.size() * 80 + m_wb.xfs.size() * 24 + m_wb.styles.size() * 40;
        for (const auto& [id, code] : m_formats)
            n += 12 + code.size() * 2;
        // The 5 bytes per full record body allow for a CONTINUE header of 4 bytes and the fresh
        // option flag after it.
        n += m_wb.sheets.size() * 80 + m_sstBytes + m_sstBytes / kMaxRecordBody * 5 + 1100;
        // A ROW record takes 4 + 16 = 20 bytes and a COLINFO 4 + 12 = 16. The 14 per cell fits a
        // LABELSST or a single RK, while a NUMBER takes 18, so the result is an estimate and not
        // an upper bound.
        for (size_t i = 0; i < m_wb.sheets.size(); ++i)
            n += 600 + m_wb.sheets[i].columns.size() * 16 + m_extents[i].presentRows * 20 + m_extents[i].cells * 14;
        return n;
    }

    // --- globals ---

    void writeGlobals(BiffWriter& out)
    {
        writeBof(out, 0x0005);
        out.u16Record(kInterfaceHdr, 1200);
        putLe16(out.fixed(kMms, 2), 0);
        out.empty(kInterfaceEnd);
        {
            // The user name of the last save, space-padded to the record's fixed size.
            uint8_t* p = out.fixed(kWriteAccess, 112);
            std::fill(p, p + 112, uint8_t(' '));
            static constexpr std::string_view kName = "Murrelix";
            putLe16(p, static_cast<uint16_t>(kName.size()));
            // Flags of 0 mean one byte per character, which suits the ASCII name that follows.
            p[2] = 0;
            std::copy(kName.begin(), kName.end(), p + 3);
        }
        // Text goes out in Unicode form, so 1200 is written whatever code page the workbook was
        // read with.
        out.u16Record(kCodepage, 1200);
        out.u16Record(kDsf, 0);
        {
            // With the sheet limit of 4112 the size is at most 8224, so the cast to 16 bits is
            // exact. Sheet ids count from 1.
            uint8_t* p = out.fixed(kTabId, static_cast<uint16_t>(2 * m_wb.sheets.size()));
            for (size_t i = 0; i < m_wb.sheets.size(); ++i)
                putLe16(p + 2 * i, static_cast<uint16_t>(i + 1));
        }
        out.u16Record(kFnGroupCount, 0x000E);
        out.u16Record(kWindowProtect, 0);
        // The workbook has no field for protection of its own, so this is written as off. Sheet
        // protection follows in writeSheet().
        out.u16Record(kProtect, 0);
        out.u16Record(kPassword, 0);
        out.u16Record(kBackup, 0);
        out.u16Record(kHideObj, 0);
        {
            uint16_t firstVisible = 0;
            // Stops at the active sheet at the latest, because checkGlobals() has made sure that
            // it is visible.
            while (m_wb.sheets[firstVisible].visibility != Visibility::Visible)
                ++firstVisible;
            uint8_t* p = out.fixed(kWindow1, 18);
            putLe16(p, 0x01E0);
            putLe16(p + 2, 0x005A);
            putLe16(p + 4, 0x3FCF);
            putLe16(p + 6, 0x2A4E);
            putLe16(p + 8, 0x0038); // horizontal and vertical scroll bars, sheet tabs
            putLe16(p + 10, m_wb.activeSheet);
            putLe16(p + 12, std::min(firstVisible, m_wb.activeSheet));
            putLe16(p + 14, 1); // one selected tab: the active one
            putLe16(p + 16, 0x0258);
        }
        out.u16Record(kDateMode, m_wb.date1904 ? 1 : 0);
        out.u16Record(kPrecision, 1);
        out.u16Record(kBookBool, 0);

        // The position of a record gives the font its index, and readers step from 3 to 5, so the
        // order of m_fonts must not change after the XFs were checked against it.
        for (const Font& f : m_fonts) {
            out.begin(kFont);
            out.u16(f.height);
            out.u16(f.options);
            out.u16(f.color);
            out.u16(f.weight);
            out.u16(f.escapement);
            out.u8(f.underline);
            out.u8(f.family);
            out.u8(f.charset);
            out.u8(0);
            out.shortUnicodeString(toUtf16(f.name));
            out.end();
        }
        // The map gives one record per id in ascending order, with the workbook's codes and the
        // standard ones already merged.
        for (const auto& [id, code] : m_formats) {
            out.begin(kFormat);
            out.u16(id);
            out.unicodeString(toUtf16(code));
            out.end();
        }
        // Cells, rows, columns and styles refer to an XF by its position, so the list is written
        // whole and in its own order, unused entries included.
        for (const XF& xf : m_wb.xfs) {
            uint8_t* p = out.fixed(kXf, 20);
            putLe16(p, xf.font);
            putLe16(p + 2, xf.format);
            putLe16(p + 4, xf.protection);
            p[6] = xf.alignment;
            p[7] = xf.rotation;
            p[8] = xf.indent;
            p[9] = xf.usedAttributes;
            putLe32(p + 10, xf.border1);
            putLe32(p + 14, xf.border2);
            putLe16(p + 18, xf.fillColors);
        }
        if (m_wb.styles.empty()) {
            uint8_t* p = out.fixed(kStyle, 4); // Normal on XF 0
            // The top bit marks a built-in style, and the other bits name XF 0.
            putLe16(p, 0x8000);
            p[2] = 0;
            p[3] = 0xFF;
        }
        for (const Style& s : m_wb.styles) {
            if (s.builtIn) {
                uint8_t* p = out.fixed(kStyle, 4);
                // A built-in style on XF 3 gives 0x8003. A user-defined style leaves the top bit
                // clear and carries its name instead of an id and a level.
                putLe16(p, static_cast<uint16_t>(0x8000 | (s.xf & 0x0FFF)));
                p[2] = s.builtInId;
                p[3] = s.level;
            } else {
                out.begin(kStyle);
                out.u16(s.xf & 0x0FFF);
                out.unicodeString(toUtf16(s.name));
                out.end();
            }
        }
        if (m_wb.palette) {
            uint8_t* p = out.fixed(kPalette, 2 + 56 * 4);
            putLe16(p, 56);
            // The mask clears the top byte of 0x00BBGGRR, so stray high bits in a colour do not
            // reach the file.
            for (size_t i = 0; i < 56; ++i)
                putLe32(p + 2 + 4 * i, (*m_wb.palette)[i] & 0x00FFFFFF);
        }
        out.u16Record(kUseSelfs, 1);
        m_boundSheetOffsets.reserve(m_wb.sheets.size());
        for (size_t i = 0; i < m_wb.sheets.size(); ++i) {
            out.begin(kBoundSheet);
            // Taken after begin() and right before the u32, so the position is that of the
            // placeholder itself and patch32() overwrites exactly those four bytes.
            m_boundSheetOffsets.push_back(out.position());
            out.u32(0); // the sheet's BOF offset, patched once the sheet is written
            out.u8(static_cast<uint8_t>(m_wb.sheets[i].visibility));
            out.u8(0); // every sheet is written as a worksheet
            out.shortUnicodeString(m_sheetNames[i]);
            out.end();
        }
        {
            uint8_t* p = out.fixed(kCountry, 4);
            putLe16(p, 1);
            putLe16(p + 2, 1);
        }
        writeSst(out);
        out.empty(kEof);
    }

    // Starts a substream: writeGlobals() passes 0x0005 and writeSheet() 0x0010. Each of them
    // closes its substream with an EOF record.
    void writeBof(BiffWriter& out, uint16_t type)
    {
        uint8_t* p = out.fixed(kBof, 16);
        putLe16(p, 0x0600);
        putLe16(p + 2, type);
        putLe16(p + 4, 0x0DBB);
        putLe16(p + 6, 0x07CC);
        putLe32(p + 8, 0);
        putLe32(p + 12, 6);
    }

    void writeSst(BiffWriter& out)
    {
        // The first count is string cells and the second distinct texts: three cells showing two
        // titles give 3 and 2. The first is capped because the field has 32 bits.
        SstWriter sst(out, static_cast<uint32_t>(std::min<size_t>(m_stringCells, UINT32_MAX)),
                      static_cast<uint32_t>(m_sstPoolIds.size()));
        std::u16string units;
        // The order of the list is the numbering that LABELSST cells use, so an entry can be
        // shortened but not skipped.
        for (uint32_t poolId : m_sstPoolIds) {
            const std::string_view text = m_wb.strings.get(poolId);
            // In ASCII text a byte is a unit, so the cut at the cell limit can be made on the
            // UTF-8 bytes without splitting a character, and no conversion is needed.
            if (isAscii(text)) {
                sst.addAscii(text.substr(0, kMaxCellTextUnits));
                continue;
            }
            // appendUtf16() adds to the buffer, so without clear() a string would begin with the
            // one before it. Using one buffer saves an allocation per string.
            units.clear();
            BiffWriter::appendUtf16(text, units);
            // Text beyond the cell limit is shortened here and does not make the save fail.
            sst.add(cutUnits(units, kMaxCellTextUnits));
        }
        sst.finish();
    }

    // --- sheets ---

    void writeSheet(BiffWriter& out, size_t index)
    {
        const Sheet& sheet = m_wb.sheets[index];
        const SheetExtent& ext = m_extents[index];
        writeBof(out, 0x0010);
        out.u16Record(kCalcMode, 1);
        out.u16Record(kCalcCount, 100);
        out.u16Record(kRefMode, 1);
        out.u16Record(kIteration, 0);
        putLeDouble(out.fixed(kDelta, 8), 0.001);
        out.u16Record(kSaveRecalc, 1);
        out.u16Record(kPrintHeaders, 0);
        out.u16Record(kPrintGridlines, 0);
        out.u16Record(kGridSet, 1);
        writeGuts(out, sheet);
        {
            uint8_t* p = out.fixed(kDefaultRowHeight, 4);
            putLe16(p, 0);
            putLe16(p + 2, sheet.defaultRowHeight);
        }
        out.u16Record(kWsBool, 0x04C1);
        // Page setup: empty header and footer, default paper; the printer settings are marked as unset.
        out.empty(kHeader);
        out.empty(kFooter);
        out.u16Record(kHCenter, 0);
        out.u16Record(kVCenter, 0);
        {
            uint8_t* p = out.fixed(kSetup, 34);
            putLe16(p, 9);       // A4
            putLe16(p + 2, 100); // scale
            putLe16(p + 4, 1);   // first page number
            putLe16(p + 6, 1);   // fit to width
            putLe16(p + 8, 1);   // fit to height
            putLe16(p + 10, 0x0006);
            putLe16(p + 12, 600);
            putLe16(p + 14, 600);
            putLeDouble(p + 16, 0.5);
            putLeDouble(p + 24, 0.5);
            putLe16(p + 32, 1);
        }
        // Protection is held as a yes/no flag and the workbook stores no password, so PASSWORD
        // carries 0. An unprotected sheet gets none of these four records.
        if (sheet.isProtected) {
            out.u16Record(kProtect, 1);
            out.u16Record(kScenProtect, 1);
            out.u16Record(kObjProtect, 1);
            out.u16Record(kPassword, 0);
        }
        out.u16Record(kDefColWidth, sheet.defaultColumnWidth);
        writeColumns(out, index);
        {
            // The end values are exclusive: cells in rows 2 to 9 and columns 0 to 4 give 2, 10, 0
            // and 5. An empty sheet leaves the body as fixed() returned it.
            uint8_t* p = out.fixed(kDimensions, 14);
            if (!ext.empty) {
                putLe32(p, ext.firstRow);
                putLe32(p + 4, ext.lastRow + 1);
                putLe16(p + 8, ext.firstCol);
                putLe16(p + 10, static_cast<uint16_t>(ext.lastCol + 1));
            }
        }
        writeRows(out, sheet);
        {
            // Sheet::selected is not consulted. Selection follows activeSheet, so that it agrees
            // with the count of one selected tab in WINDOW1.
            const bool active = index == m_wb.activeSheet;
            uint8_t* p = out.fixed(kWindow2, 18);
            // Grid, headers, zeros, automatic grid colour, outline symbols; the active sheet is the only
            // selected one and the one shown, as WINDOW1 says.
            putLe16(p, active ? 0x06B6 : 0x00B6);
            putLe16(p + 6, 0x0040);
        }
        {
            uint8_t* p = out.fixed(kSelection, 15);
            p[0] = 3; // the lower-right pane, the only one without splits
            putLe16(p + 7, 1);
        }
        out.empty(kEof);
    }

    void writeGuts(BiffWriter& out, const Sheet& sheet)
    {
        unsigned rowLevels = 0;
        unsigned colLevels = 0;
        // Rows without a record are left out because writeRows() gives them fixed options with no
        // outline level.
        for (const Row& r : sheet.rows)
            if (r.hasRecord)
                rowLevels = std::max(rowLevels, unsigned(r.options & 0x7));
        for (const ColumnInfo& c : sheet.columns)
            colLevels = std::max(colLevels, unsigned((c.options >> 8) & 0x7));
        uint8_t* p = out.fixed(kGuts, 8);
        // The gutter widths and level counts follow from the deepest outline level: two row levels
        // give a width of 12 * 2 + 17 = 41 and a count of 3. Without any outline both are 0.
        putLe16(p, static_cast<uint16_t>(rowLevels ? 12 * rowLevels + 17 : 0));
        putLe16(p + 2, static_cast<uint16_t>(colLevels ? 12 * colLevels + 17 : 0));
        putLe16(p + 4, static_cast<uint16_t>(rowLevels ? rowLevels + 1 : 0));
        putLe16(p + 6, static_cast<uint16_t>(colLevels ? colLevels + 1 : 0));
    }

    // Column descriptions in order, each checked; they are kept for writing.
    void checkColumns()
    {
        m_columns.resize(m_wb.sheets.size());
        for (size_t index = 0; index < m_wb.sheets.size(); ++index) {
            std::vector<ColumnInfo>& columns = m_columns[index];
            // A copy, since the workbook is const and its list may be in a different order.
            // writeColumns() relies on the sorted copy.
            columns = m_wb.sheets[index].columns;
            std::sort(columns.begin(), columns.end(),
                      [](const ColumnInfo& a, const ColumnInfo& b) { return a.first < b.first; });
            int prevLast = -1;
            for (const ColumnInfo& c : columns) {
                // A last column past the sheet is pulled back to 255, so 10..256 is accepted as
                // 10..255. A description that starts at 256 is refused, because its first column
                // then exceeds its last.
                const uint16_t last = std::min<uint16_t>(c.last, kMaxColumns - 1);
                // Sorted by first column, overlaps show up between neighbours: 0..3 followed by
                // 3..5 fails because 3 is not greater than prevLast.
                if (c.first > last || int(c.first) <= prevLast)
                    invalid("описания ширины столбцов на " + sheetLabel(index) + " пересекаются или пусты");
                if (c.xf >= m_wb.xfs.size())
                    invalid("столбец " + std::to_string(c.first + 1) + " на " + sheetLabel(index) +
                            " ссылается на несуществующий формат " + std::to_string(c.xf));
                prevLast = last;
            }
        }
    }

    void writeColumns(BiffWriter& out, size_t index)
    {
        for (const ColumnInfo& c : m_columns[index]) {
            uint8_t* p = out.fixed(kColInfo, 12);
            putLe16(p, c.first);
            // m_columns keeps the value as the workbook had it, so the limit applied in
            // checkColumns() has to be applied again here.
            putLe16(p + 2, std::min<uint16_t>(c.last, kMaxColumns - 1));
            putLe16(p + 4, c.width);
            putLe16(p + 6, c.xf);
            putLe16(p + 8, c.options);
        }
    }

    // Rows go in blocks of 32, ROW records first and then their cells, as Excel lays them out. INDEX and
    // DBCELL are left out: readers do without them, and wrong offsets would be worse than none.
    void writeRows(BiffWriter& out, const Sheet& sheet)
    {
        // Rows past the limit can be dropped without loss, because collectCells() has refused the
        // workbook if one of them held cells or a record.
        const size_t rowCount = std::min<size_t>(sheet.rows.size(), kMaxRows);
        for (size_t block = 0; block < rowCount; block += 32) {
            const size_t end = std::min(rowCount, block + 32);
            for (size_t r = block; r < end; ++r) {
                const Row& row = sheet.rows[r];
                if (row.cells.empty() && !row.hasRecord)
                    continue;
                uint8_t* p = out.fixed(kRow, 16);
                putLe16(p, static_cast<uint16_t>(r));
                if (!row.cells.empty()) {
                    putLe16(p + 2, row.cells.front().col);
                    // The end column is exclusive: cells in columns 0 to 4 are recorded as 0 and
                    // 5. The sort order makes front() and back() the outermost cells.
                    putLe16(p + 4, static_cast<uint16_t>(row.cells.back().col + 1));
                }
                if (row.hasRecord) {
                    putLe16(p + 6, row.height & 0x7FFF);
                    putLe16(p + 12, static_cast<uint16_t>(row.options | 0x0100));
                    // Without option bit 0x80 the row's XF was not checked against the XF list, so
                    // the default cell format 15 is written in its place.
                    putLe16(p + 14, (row.options & 0x80) ? static_cast<uint16_t>(row.xf & 0x0FFF) : 15);
                } else {
                    putLe16(p + 6, sheet.defaultRowHeight & 0x7FFF);
                    putLe16(p + 12, 0x0100);
                    putLe16(p + 14, 15);
                }
            }
            for (size_t r = block; r < end; ++r)
                writeCells(out, static_cast<uint16_t>(r), sheet.rows[r].cells);
        }
    }

    // Walks the row once, and each turn writes one record and moves `i` past the cells it covers.
    // Neighbouring blanks and neighbouring RK numbers are merged into one record. Cell::formula
    // has no influence: the cached result goes out as a plain value.
    void writeCells(BiffWriter& out, uint16_t row, const std::vector<Cell>& cells)
    {
        const size_t n = cells.size();
        size_t i = 0;
        while (i < n) {
            const Cell& c = cells[i];
            switch (c.type) {
            case CellType::Blank: {
                size_t j = i + 1;
                // A MULBLANK names its first and last column only, so the columns must follow one
                // another without a gap. Blanks in columns 2, 3, 4 and 6 give one MULBLANK for
                // 2..4 and a BLANK for 6.
                while (j < n && cells[j].type == CellType::Blank && cells[j].col == cells[j - 1].col + 1)
                    ++j;
                if (j - i == 1) {
                    cellHeader(out.fixed(kBlank, 6), row, c);
                } else {
                    // Row, first column and last column take 6 bytes, and each cell adds 2 for its
                    // XF, so three blanks need 12.
                    uint8_t* p = out.fixed(kMulBlank, static_cast<uint16_t>(6 + 2 * (j - i)));
                    putLe16(p, row);
                    putLe16(p + 2, c.col);
                    for (size_t k = i; k < j; ++k)
                        putLe16(p + 4 + 2 * (k - i), cells[k].xf);
                    putLe16(p + 4 + 2 * (j - i), cells[j - 1].col);
                }
                i = j;
                break;
            }
            case CellType::Number: {
                uint32_t rk;
                if (!std::isfinite(c.number)) {
                    // A file cannot hold NaN or infinity; Excel shows such a result as #NUM!.
                    uint8_t* p = out.fixed(kBoolErr, 8);
                    cellHeader(p, row, c);
                    p[6] = kErrorNum;
                    // Tells the reader that the byte before it is an error code and not a boolean.
                    p[7] = 1;
                    ++i;
                } else if (!BiffWriter::encodeRk(c.number, rk)) {
                    // Reached when the value has no RK form, so the full 8-byte double is stored
                    // and no neighbours are merged with it.
                    uint8_t* p = out.fixed(kNumber, 14);
                    cellHeader(p, row, c);
                    putLeDouble(p + 6, c.number);
                    ++i;
                } else {
                    // Large enough for the longest run: collectCells() has made sure that columns
                    // ascend strictly and stay below 256.
                    std::array<uint32_t, kMaxColumns> rks;
                    rks[0] = rk;
                    size_t j = i + 1;
                    // encodeRk() stands last, so it is tried only on a number that directly
                    // continues the run, and its result lands in the matching place of `rks`. The
                    // finite test is not repeated here, so ending a run at NaN or infinity rests
                    // on encodeRk() returning false for them.
                    while (j < n && cells[j].type == CellType::Number && cells[j].col == cells[j - 1].col + 1 &&
                           BiffWriter::encodeRk(cells[j].number, rks[j - i]))
                        ++j;
                    if (j - i == 1) {
                        uint8_t* p = out.fixed(kRk, 10);
                        cellHeader(p, row, c);
                        putLe32(p + 6, rk);
                    } else {
                        // Each number takes 6 bytes, 2 for the XF and 4 for the RK value. With the
                        // 6 bytes for row and columns, three numbers make 24, against three RK
                        // records of 14 bytes each with their headers.
                        uint8_t* p = out.fixed(kMulRk, static_cast<uint16_t>(6 + 6 * (j - i)));
                        putLe16(p, row);
                        putLe16(p + 2, c.col);
                        for (size_t k = i; k < j; ++k) {
                            putLe16(p + 4 + 6 * (k - i), cells[k].xf);
                            putLe32(p + 6 + 6 * (k - i), rks[k - i]);
                        }
                        putLe16(p + 4 + 6 * (j - i), cells[j - 1].col);
                    }
                    i = j;
                }
                break;
            }
            case CellType::String: {
                uint8_t* p = out.fixed(kLabelSst, 10);
                cellHeader(p, row, c);
                // Filled in for this id, because collectCells() went over the same cells. Several
                // pool ids may lead to the same table entry.
                putLe32(p + 6, m_poolToSst[c.value]);
                ++i;
                break;
            }
            case CellType::Boolean:
            case CellType::Error: {
                uint8_t* p = out.fixed(kBoolErr, 8);
                cellHeader(p, row, c);
                const bool error = c.type == CellType::Error;
                // The error code fits one byte, as isErrorCode() has accepted it. For a boolean,
                // any value other than 0 becomes 1.
                p[6] = error ? static_cast<uint8_t>(c.value) : (c.value ? 1 : 0);
                p[7] = error ? 1 : 0;
                ++i;
                break;
            }
            }
        }
    }

    // Writes the 6 bytes that single-cell records begin with, so a record's own value starts at p
    // + 6. The multi-cell records lay out their start themselves, as they hold one XF per cell.
    static void cellHeader(uint8_t* p, uint16_t row, const Cell& c)
    {
        putLe16(p, row);
        putLe16(p + 2, c.col);
        putLe16(p + 4, c.xf);
    }

    const Workbook& m_wb;
    std::string m_prefix;
    std::vector<std::u16string> m_sheetNames;
    // The workbook's fonts plus the fillers, so it can be longer than Workbook::fonts. XF font
    // indexes are checked against this list.
    std::vector<Font> m_fonts;
    std::map<uint16_t, std::string> m_formats;
    std::vector<SheetExtent> m_extents;
    std::vector<std::vector<ColumnInfo>> m_columns;
    // Goes from pool id to table index. Pool strings that no cell uses keep kNone and are not
    // written.
    std::vector<uint32_t> m_poolToSst;
    // The opposite direction: table index to the pool id that holds the text, in order of first
    // use.
    std::vector<uint32_t> m_sstPoolIds;
    size_t m_stringCells = 0;
    size_t m_sstBytes = 0;
    // Stream positions of the placeholders in the BOUNDSHEET records, one per sheet and in sheet
    // order.
    std::vector<uint32_t> m_boundSheetOffsets;
};

} // namespace

// Returns the finished file, and throws Error when the workbook is refused or its stream is too
// large.
std::vector<uint8_t> writeWorkbookToMemory(const Workbook& workbook)
{
    return WorkbookSerializer(workbook, "Не удалось записать книгу: ").run();
}

// Sends the stream to the file through a bounded buffer, so the whole file need not fit in memory.
// The message prefix is built from the path, so a refusal is reported in terms of the file being
// saved.
void saveWorkbook(const Workbook& workbook, const std::string& path)
{
    WorkbookSerializer(workbook, saveFailurePrefix(path)).save(path);
}

} // namespace xls
