#pragma once
// The data behind the host's handles. Internal to the host library.
#include "host/Host.h"

#include "xls/CellText.h"
#include "xls/Workbook.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct SheetState {
    // Selection and active cell, 1-based.
    int selRow1 = 1, selCol1 = 1, selRow2 = 1, selCol2 = 1;
    bool selRows = false;
    int activeRow = 1, activeCol = 1;
};

// The style tables of a workbook as they were when a copy was taken. A copy holds one so that it can be
// pasted after its workbook has closed; it is shared by every copy until the workbook's tables change, so
// copying row after row costs no table copies.
struct StyleSnapshot {
    uint64_t id = 0;
    uint32_t workbookId = 0;
    xls::Workbook styles; // fonts, formats, xfs and palette only
};

// How the XFs of one snapshot map into one destination workbook; built lazily, one entry per source XF.
struct XfMap {
    uint64_t snapshotId = 0;
    std::vector<int32_t> xfs;  // -1: not mapped yet
    std::vector<int8_t> dates; // the source XF shows a date or time: -1 unknown, 0 no, 1 yes
    std::array<uint8_t, 64> colours{};
    bool mapColours = false;
};

// Which destination string a source workbook's string became, so that a text pasted many times ("CD" in
// every row) is stored once. Indexed by the source's string id: no lookups by text.
struct StringMap {
    uint32_t sourceWorkbook = 0;
    uint32_t sourceGeneration = 0;
    std::vector<uint32_t> ids; // UINT32_MAX: not pasted yet
};

struct WorkbookData {
    uint32_t id = 0;
    uint32_t stringGeneration = 0; // bumped when the string pool is renumbered
    xls::Workbook model;
    std::string name;
    std::string fullName;
    std::string folder; // empty until the workbook has a file
    std::vector<SheetState> sheets;
    std::unique_ptr<xls::CellTextRenderer> renderer;
    std::shared_ptr<const StyleSnapshot> snapshot; // reset whenever the style tables change
    std::vector<XfMap> xfMaps;                     // few: one per source snapshot pasted from
    std::vector<StringMap> stringMaps;             // few: one per source workbook pasted from
};

struct Clipboard {
    struct RowInfo {
        uint32_t firstCell = 0;
        uint32_t cellCount = 0;
        bool hasRecord = false;
        uint16_t height = 255;
        uint16_t options = 0x0100;
        uint16_t xf = 15;
    };

    bool full = false;
    bool wholeRows = false;
    int rowCount = 0;
    int colCount = 0;
    std::shared_ptr<const StyleSnapshot> styles;
    std::vector<RowInfo> rows;
    std::vector<xls::Cell> cells; // col relative to the copied range; String cells index strOffsets
    std::vector<uint32_t> strOffsets;
    std::string strData;
    std::vector<uint32_t> strSourceIds; // the string's id in the source workbook
    uint32_t sourceWorkbook = 0;
    uint32_t sourceGeneration = 0;

    void clear();
    std::string_view string(uint32_t index) const
    {
        return std::string_view(strData).substr(strOffsets[index], strOffsets[index + 1] - strOffsets[index]);
    }
};

struct Application::Impl {
    Application* self = nullptr;
    std::vector<std::unique_ptr<WorkbookData>> byId; // index = workbook id; null once closed
    std::vector<uint32_t> order;                     // the Workbooks collection
    std::vector<uint32_t> recent;                    // activation order, the active workbook last
    bool visible = false;
    bool displayAlerts = true;
    bool enableEvents = true;
    std::string currentFolder;
    xls::NumberLocale locale;
    std::vector<Observer*> observers;
    int notifying = 0;
    Clipboard clipboard;
    std::vector<xls::Cell> pasteBuffer; // kept between pastes: a run pastes row after row
    uint64_t nextSnapshotId = 1;
    int nextBookNumber = 1;

    WorkbookData& book(uint32_t id);
    WorkbookData& activeBook();
    xls::Sheet& sheet(WorkbookData& wb, uint32_t index);
    const xls::CellTextRenderer& renderer(WorkbookData& wb);
    std::shared_ptr<const StyleSnapshot> snapshot(WorkbookData& wb);
    std::string resolve(std::string_view fileName) const;
    WorkbookData* findByName(std::string_view name);
    WorkbookData* findByFullName(std::string_view fullName);
    void activate(WorkbookData& wb);
    void close(uint32_t id);
    void saveTo(WorkbookData& wb, const std::string& path);
    void paste(WorkbookData& wb, uint32_t sheetIndex);
    void stylesChanged(WorkbookData& wb) { wb.snapshot.reset(); }

    template <class F> void notify(F&& f)
    {
        ++notifying;
        const size_t n = observers.size();
        for (size_t i = 0; i < n; ++i) {
            if (observers[i])
                f(*observers[i]);
        }
        if (--notifying == 0)
            std::erase(observers, nullptr);
    }

    Workbook handle(const WorkbookData& wb) { return Workbook(self, wb.id); }
    Worksheet handle(const WorkbookData& wb, uint32_t sheetIndex) { return Worksheet(self, wb.id, sheetIndex); }
    Range cell(const WorkbookData& wb, uint32_t sheetIndex, int row, int col)
    {
        return Range(self, wb.id, sheetIndex, row, col, row, col, false);
    }
};

void checkWritable(const xls::Sheet& sheet);
void compactStrings(WorkbookData& wb); // drops strings no cell uses // throws host::Error for a protected sheet

// Sheet names.
bool sameSheetName(std::string_view a, std::string_view b); // ignoring letter case
void checkSheetName(std::string_view name);                 // throws host::Error

// Style remapping (StyleRemap.cpp): the destination XF for a source XF of a snapshot, adding fonts, formats
// and XFs to the destination as needed.
XfMap& xfMapFor(Application::Impl& impl, WorkbookData& dst, const StyleSnapshot& src);
uint16_t mapXf(Application::Impl& impl, WorkbookData& dst, const StyleSnapshot& src, XfMap& map, uint16_t xf);
bool isDateXf(const StyleSnapshot& src, XfMap& map, uint16_t xf);

// Message helpers.
std::string inQuotes(std::string_view text); // «text»

} // namespace host
