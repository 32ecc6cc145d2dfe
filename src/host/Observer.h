#pragma once
#include <cstdint>

namespace host {

class Range;
class Workbook;
class Worksheet;

// What the host's window needs to follow the host without polling. Calls arrive synchronously, on the
// caller's thread, after the change is complete; an observer may read the host from inside a call but must
// not change it. Rows are 1-based and inclusive.
class Observer {
public:
    virtual ~Observer() = default;

    virtual void workbookOpened(const Workbook& /*workbook*/) {} // Add or Open
    // The handle is already dead: compare it with == or use id(), nothing else.
    virtual void workbookClosed(const Workbook& /*workbook*/) {}
    virtual void workbookActivated(const Workbook& /*workbook*/) {}
    virtual void workbookRenamed(const Workbook& /*workbook*/) {} // SaveAs
    virtual void workbookSaved(const Workbook& /*workbook*/) {}   // Save, SaveAs (not SaveCopyAs)
    virtual void sheetActivated(const Worksheet& /*sheet*/) {}
    virtual void sheetRenamed(const Worksheet& /*sheet*/) {}
    virtual void sheetProtected(const Worksheet& /*sheet*/) {}
    virtual void cellsChanged(const Worksheet& /*sheet*/, int /*firstRow*/, int /*lastRow*/) {}
    virtual void visibilityChanged(bool /*visible*/) {}
    virtual void activeCellChanged(const Range& /*cell*/) {}
};

} // namespace host
