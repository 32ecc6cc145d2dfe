#pragma once
// The embedded spreadsheet host: the object model that the program drives (application, workbooks,
// workbook, sheets, worksheet, range) over workbooks read and written by the xls library.
//
// Application owns every workbook. Workbooks, Workbook, Sheets, Worksheet and Range are cheap handles (the
// Application's address plus stable ids), resolved in O(1) on every call; a handle to a workbook that has
// been closed throws host::Error when used. Indexes are 1-based. Single-threaded: every call runs on the
// caller's thread.
//
// Behaviour the program relies on:
// - Add and Open make the new workbook the active one. A new workbook is named "Книга1", "Книга2", ...,
//   has one sheet "Лист1", an empty Path() and a FullName() equal to its Name(). A file name without a
//   folder, or a relative path, resolves against currentFolder().
// - Open of a file that is not a readable workbook (missing, damaged, encrypted, another format) throws
//   host::Error with the reader's message. Opening the file of an open workbook again activates that
//   workbook; opening another file whose Name() equals an open workbook's is refused. Opening never writes.
// - Names (workbook Name and FullName) are compared exactly, letter case included; sheet names are unique
//   in their workbook ignoring letter case, and Sheets().Item(name) ignores letter case.
// - Close never saves (its text argument is accepted and ignored). Closing the active workbook activates
//   the most recently active of the others. Quit closes every workbook without saving and empties the
//   clipboard.
// - UsedRange() spans rows 1 .. the last row holding any cell record (a value or a formatted blank), and
//   columns 1 .. the last such column, so UsedRange().Rows().Count() is the number of rows to read from
//   row 1, even when the data starts lower down. It is 0 for an empty sheet.
// - Copy puts a snapshot of the range (values, formats and, for whole rows, row heights) on the host's
//   clipboard, so it pastes correctly even after its workbook is closed. Paste writes it at the top-left
//   of the sheet's selection, replacing the destination cells, with fonts, number formats and XFs remapped
//   into the destination workbook (deduplicated), colours kept (a destination that uses no palette colour
//   takes the source's palette, else the nearest colour), and dates shifted when the two workbooks count
//   days from different years (1900 / 1904). CutCopyMode(false) empties the clipboard.
// - Protect marks a sheet protected: its cells can be read and copied, but writing into it (Value, Paste,
//   Clear) and renaming it are refused. The protection is saved with the workbook.
// - Text() is the displayed text of a cell (UTF-8), rendered in numberLocale(); formulas are never
//   evaluated (their cached results are shown).
// - Saving goes through xls::saveWorkbook (atomic: an existing file survives a failed save).
#include "host/Error.h"
#include "host/Observer.h"

#include "xls/CellText.h"
#include "xls/Workbook.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The host's own name, the first part of its window caption "<kHostTitle> - <workbook Name>".
inline constexpr std::string_view kHostTitle = "Murrelix Таблицы";

inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;

class Application;
class Workbook;
class Worksheet;

// A rectangle of cells of one sheet, or (for Rows) a run of whole rows. Item, Count and Rows follow the
// kind: a cells range counts and indexes cells row by row, a rows range counts and indexes rows.
class Range {
public:
    // The displayed text of the top-left cell; "" for a cell without a record.
    std::string Text() const;
    // Puts a text (kept as text, never parsed as a number) or a number into every cell of the range,
    // keeping each cell's format.
    void Value(std::string_view text) const;
    void Value(double number) const;
    // Empties the cells and their formats (for whole rows also the row's height and format).
    void Clear() const;
    void Copy() const;
    // Makes the range the sheet's selection and its top-left cell the active cell. The sheet must be the
    // active sheet of the active workbook.
    void Select() const;

    int Row() const { return m_row1; } // top-left, 1-based
    int Column() const { return m_col1; }
    Range Rows() const; // the same rectangle as a run of rows
    int Count() const;
    Range Item(int index) const; // 1 .. Count()
    Worksheet Parent() const;

    // Our own.
    int lastRow() const { return m_row2; }
    int lastColumn() const { return m_col2; }
    bool isRows() const { return m_rows; }
    bool wholeRows() const { return m_col1 == 1 && m_col2 == kMaxColumns; }

private:
    friend class Application;
    friend class Worksheet;
    Range(Application* app, uint32_t workbook, uint32_t sheet, int row1, int col1, int row2, int col2, bool rows)
        : m_app(app), m_workbook(workbook), m_sheet(sheet), m_row1(row1), m_col1(col1), m_row2(row2), m_col2(col2),
          m_rows(rows)
    {
    }

    Application* m_app;
    uint32_t m_workbook;
    uint32_t m_sheet;
    int m_row1, m_col1, m_row2, m_col2; // inclusive; m_row2 < m_row1 for an empty range
    bool m_rows;
};

class Worksheet {
public:
    std::string Name() const;
    // 1 to 31 characters, none of : \ / ? * [ ], not starting or ending with an apostrophe, unique in the
    // workbook ignoring letter case; else host::Error. Refused on a protected sheet.
    void Name(std::string_view newName) const;
    // Activates the sheet and its workbook.
    void Activate() const;
    // Only what the program passes is modelled: a password is refused (the host cannot keep one),
    // contents false leaves the cells writable. The other flags are accepted and ignored.
    void Protect(std::optional<std::string_view> password = {}, std::optional<bool> drawingObjects = {},
                 std::optional<bool> contents = {}, std::optional<bool> scenarios = {},
                 std::optional<bool> userInterfaceOnly = {}, std::optional<bool> allowFormattingCells = {}) const;
    bool ProtectContents() const;
    Range Cells() const;                    // every cell of the sheet
    Range Cells(int row, int column) const; // 1..65536, 1..256; else host::Error
    Range Rows() const;                     // all 65,536 rows; then .Item(row)
    Range Rows(int row) const;
    Range UsedRange() const;
    // Pastes the clipboard at the top-left of this sheet's selection; host::Error when nothing is copied.
    void Paste() const;
    int Index() const; // 1-based position in the workbook
    Workbook Parent() const;

    bool operator==(const Worksheet& other) const = default;

private:
    friend class Application;
    friend class Range;
    friend class Sheets;
    friend class Workbook;
    Worksheet(Application* app, uint32_t workbook, uint32_t sheet) : m_app(app), m_workbook(workbook), m_sheet(sheet) {}

    Application* m_app;
    uint32_t m_workbook;
    uint32_t m_sheet; // 0-based index; sheets are never removed or reordered by the host
};

class Sheets {
public:
    int Count() const;
    Worksheet Item(int index) const;             // 1-based
    Worksheet Item(std::string_view name) const; // ignoring letter case

private:
    friend class Application;
    friend class Workbook;
    Sheets(Application* app, uint32_t workbook) : m_app(app), m_workbook(workbook) {}
    Application* m_app;
    uint32_t m_workbook;
};

class Workbook {
public:
    std::string Name() const;     // file name without folder ("Книга1" before the first SaveAs)
    std::string FullName() const; // absolute path; equal to Name() for a workbook never saved
    std::string Path() const;     // the folder; empty for a workbook never saved
    host::Sheets Sheets() const;
    Worksheet ActiveSheet() const;
    void Activate() const;
    // Writes the workbook to fileName; the workbook keeps its Name and FullName.
    void SaveCopyAs(std::string_view fileName) const;
    // Writes the workbook to fileName and renames it after the file. Refused when another open workbook
    // has that Name.
    void SaveAs(std::string_view fileName) const;
    void Close() const;
    void Close(std::string_view ignored) const;

    // Our own.
    void Save() const; // to FullName(); host::Error for a workbook never saved
    bool isOpen() const;
    uint32_t id() const { return m_id; }
    // Read access to the workbook's data, for the host's window and for tests. Valid until the workbook
    // closes; must not be kept across calls that change the workbook.
    const xls::Workbook& model() const;

    bool operator==(const Workbook& other) const = default;

private:
    friend class Application;
    friend class Workbooks;
    friend class Worksheet;
    friend class Range;
    Workbook(Application* app, uint32_t id) : m_app(app), m_id(id) {}

    Application* m_app;
    uint32_t m_id;
};

class Workbooks {
public:
    int Count() const;
    Workbook Item(int index) const;             // 1-based, in the order the workbooks were opened
    Workbook Item(std::string_view name) const; // by Name, exactly
    Workbook Add() const;
    Workbook Open(std::string_view fileName) const;

private:
    friend class Application;
    explicit Workbooks(Application* app) : m_app(app) {}
    Application* m_app;
};

class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    bool Visible() const;
    void Visible(bool visible);
    bool DisplayAlerts() const;
    void DisplayAlerts(bool on); // the host never asks anything; kept for the program's calls
    bool EnableEvents() const;
    void EnableEvents(bool on);  // the host runs no macros; kept for the program's calls
    bool CutCopyMode() const;    // true while the clipboard holds a copy
    void CutCopyMode(bool mode); // false empties the clipboard; true is ignored
    host::Workbooks Workbooks();
    // These three throw host::Error when no workbook is open.
    Workbook ActiveWorkbook();
    Worksheet ActiveSheet();
    Range ActiveCell();
    Range Selection();
    void Quit();

    // Our own settings.
    const std::string& currentFolder() const;
    void setCurrentFolder(std::string folder); // made absolute; the process's current folder at start
    const xls::NumberLocale& numberLocale() const;
    void setNumberLocale(xls::NumberLocale locale);
    void addObserver(Observer* observer);
    void removeObserver(Observer* observer); // safe from inside a notification

    struct Impl; // the host library's own

private:
    friend class host::Workbooks;
    friend class host::Workbook;
    friend class host::Sheets;
    friend class host::Worksheet;
    friend class host::Range;
    std::unique_ptr<Impl> m_impl;
};

} // namespace host
