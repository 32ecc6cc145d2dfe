#pragma once
// The in-memory workbook that the reader fills, the host edits and the writer saves.
// Fields keep BIFF8's own encodings (twips, raw XF words, format ids) so that a workbook read from a file
// and written back keeps its look without translation tables in between.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

inline constexpr uint32_t kMaxRows = 65536;
inline constexpr uint16_t kMaxColumns = 256;

// All cell strings of a workbook in one buffer: a catalog holds hundreds of thousands of short titles, and a
// std::string each would cost more memory than the file itself. Strings are UTF-8 and never removed.
class StringPool {
public:
    uint32_t add(std::string_view utf8);
    std::string_view get(uint32_t id) const
    {
        return std::string_view(m_data).substr(m_offsets[id], m_offsets[id + 1] - m_offsets[id]);
    }
    uint32_t size() const { return static_cast<uint32_t>(m_offsets.size() - 1); }
    size_t bytes() const { return m_data.size(); }
    void reserve(size_t strings, size_t bytes);
    void clear();

private:
    std::string m_data;
    std::vector<uint32_t> m_offsets{0};
};

enum class CellType : uint8_t { Blank, Number, String, Boolean, Error };

// 16 bytes: the value shares storage with the string id / boolean / error code.
struct Cell {
    union {
        double number;  // CellType::Number
        uint32_t value; // String: StringPool id; Boolean: 0 or 1; Error: BIFF error code (0x07 = #DIV/0! ...)
    };
    uint16_t col = 0;
    uint16_t xf = 15;           // index into Workbook::xfs
    CellType type = CellType::Blank;
    bool formula = false;       // the value is the cached result of a formula (never evaluated)

    Cell() : number(0.0) {}
    static Cell makeBlank(uint16_t col, uint16_t xf) { Cell c; c.col = col; c.xf = xf; return c; }
    static Cell makeNumber(uint16_t col, uint16_t xf, double v) { Cell c = makeBlank(col, xf); c.type = CellType::Number; c.number = v; return c; }
    static Cell makeString(uint16_t col, uint16_t xf, uint32_t id) { Cell c = makeBlank(col, xf); c.type = CellType::String; c.value = id; return c; }
    static Cell makeBoolean(uint16_t col, uint16_t xf, bool b) { Cell c = makeBlank(col, xf); c.type = CellType::Boolean; c.value = b ? 1u : 0u; return c; }
    static Cell makeError(uint16_t col, uint16_t xf, uint8_t code) { Cell c = makeBlank(col, xf); c.type = CellType::Error; c.value = code; return c; }
};
static_assert(sizeof(Cell) == 16);

struct Row {
    std::vector<Cell> cells; // sorted by col, one cell per col
    // From the ROW record, when there was one (hasRecord). height: bits 0-14 twips; options: BIFF8 grbit
    // (0x20 hidden, 0x40 custom height, 0x80 has xf); xf: the row's default XF when options & 0x80.
    bool hasRecord = false;
    uint16_t height = 255;
    uint16_t options = 0x0100;
    uint16_t xf = 15;
};

// COLINFO: columns first..last (0-based, inclusive), width in 1/256 of the width of "0" in font 0.
struct ColumnInfo {
    uint16_t first = 0;
    uint16_t last = 0;
    uint16_t width = 2340;
    uint16_t xf = 15;
    uint16_t options = 0; // bit 0 hidden, bits 8-10 outline level, bit 12 collapsed
};

enum class SheetKind : uint8_t { Worksheet = 0x00, Macro = 0x01, Chart = 0x02, VisualBasic = 0x06 };
enum class Visibility : uint8_t { Visible = 0, Hidden = 1, VeryHidden = 2 };

struct Sheet {
    std::string name; // UTF-8
    SheetKind kind = SheetKind::Worksheet;
    Visibility visibility = Visibility::Visible;
    std::vector<Row> rows; // indexed by 0-based row number; may be shorter than the last used row + 1
    std::vector<ColumnInfo> columns;
    uint16_t defaultColumnWidth = 8;  // DEFCOLWIDTH, in characters
    uint16_t defaultRowHeight = 255;  // DEFAULTROWHEIGHT, twips
    bool isProtected = false;         // PROTECT in the sheet substream
    bool selected = false;            // WINDOW2 selected tab

    // Used-range rows, counted from row 1 to the last row that holds any cell (a value or a formatted blank);
    // 0 for an empty sheet.
    uint32_t usedRowCount() const;
    // nullptr when the cell has no record. row and col are 0-based.
    const Cell* cell(uint32_t row, uint16_t col) const;
};

// FONT, in BIFF8 terms. height in twips; options bit 1 italic, bit 3 strikeout; weight 400 normal, 700 bold.
struct Font {
    uint16_t height = 200;
    uint16_t options = 0;
    uint16_t color = 0x7FFF;
    uint16_t weight = 400;
    uint16_t escapement = 0;
    uint8_t underline = 0;
    uint8_t family = 0;
    uint8_t charset = 0;
    std::string name = "Arial";

    bool operator==(const Font&) const = default;
};

// A FORMAT record: ids below 164 override built-ins, custom ones are 164 and above.
struct Format {
    uint16_t id = 0;
    std::string code; // UTF-8
};

// XF in the BIFF8 layout (a BIFF5 XF is converted on reading).
struct XF {
    uint16_t font = 0;           // font index as stored (index 4 does not exist; see Workbook::font)
    uint16_t format = 0;         // format id
    uint16_t protection = 0x0001; // bit 0 locked, bit 1 hidden, bit 2 style XF, bits 4-15 parent XF (0xFFF for styles)
    uint8_t alignment = 0x20;    // bits 0-2 horizontal, bit 3 wrap, bits 4-6 vertical
    uint8_t rotation = 0;
    uint8_t indent = 0;          // bits 0-3 indent, bit 4 shrink, bits 6-7 reading order
    uint8_t usedAttributes = 0;  // byte 9 as stored: bits 2-7 flag the attributes this XF sets itself
    uint32_t border1 = 0;        // line styles, left/right colours, diagonal flags
    uint32_t border2 = 0;        // top/bottom/diagonal colours, diagonal style, fill pattern
    uint16_t fillColors = 0x20C0; // bits 0-6 pattern colour, bits 7-13 background colour

    bool operator==(const XF&) const = default;
};

struct Style {
    uint16_t xf = 0;          // bits 0-11 of the STYLE record's XF word
    bool builtIn = true;
    uint8_t builtInId = 0;    // 0 Normal, 3 Comma, 4 Currency, 5 Percent ...
    uint8_t level = 0xFF;
    std::string name;         // user-defined styles only
};

enum class Biff : uint8_t { Biff5, Biff8 };

struct Workbook {
    Biff biff = Biff::Biff8;
    bool date1904 = false;
    uint16_t codepage = 1200;
    std::vector<Font> fonts;   // as stored: fonts[i] is font index i for i < 4 and font index i + 1 after
    std::vector<Format> formats;
    std::vector<XF> xfs;
    std::vector<Style> styles;
    std::optional<std::array<uint32_t, 56>> palette; // 0x00BBGGRR for colour indices 8..63
    std::vector<Sheet> sheets;
    uint16_t activeSheet = 0;  // index into sheets (WINDOW1 itabCur)
    StringPool strings;

    // The font behind an XF's font index, minding that index 4 was never used; nullptr when out of range.
    const Font* font(uint16_t index) const;
    // The format code of an id: the file's FORMAT record when there is one, else the built-in code, else
    // nullopt (unknown id: render as General).
    std::optional<std::string_view> formatCode(uint16_t id) const;

    // A new workbook as a spreadsheet program creates it: one empty worksheet named sheetName, the default
    // fonts (Arial 10), the 15 style XFs and the default cell XF 15, the Normal style.
    static Workbook makeDefault(std::string_view sheetName = "Sheet1");
};

// The built-in number format code for ids 0-49 (Excel's en-US codes); nullopt for ids without one.
std::optional<std::string_view> builtInFormatCode(uint16_t id);

} // namespace xls
