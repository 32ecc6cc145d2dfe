#pragma once
#include <QString>

#include <memory>

namespace host {
class Application;
}

// The program's one link to the spreadsheet host and the workbook routines the windows call. Besides
// ExcelApp nothing is kept: the user may open, close and switch workbooks in the host's window at any moment,
// so every question is put to the host afresh. Workbooks are identified by exact, case-sensitive text.
namespace app::MSExcel {

inline const QString kProgId = QStringLiteral("Excel.Application");

// Empty until the host is started; only this unit assigns it, everyone else reads it.
extern std::shared_ptr<host::Application> ExcelApp;

// Starts the host unless it is already held (then visibility is left alone).
void RunExcel(bool visible);
// Tells the host to quit (every workbook closed unsaved) and lets go of it.
void StopExcel();

// A new empty workbook stored under fileName (a bare name lands in the host's current folder), left open
// and active. Warns and does nothing when a workbook of that full name is open.
void CreateWorkbook(const QString& fileName);
// Opens fileName and leaves it active; warns and does nothing (not even activating it) when a workbook of
// that full name is open already.
void OpenWorkbook(const QString& fileName);
// Closes the active workbook, provided a workbook of that full name is open (the caller activates it first).
void CloseWorkbook(const QString& fullName);
void ActivateWorkbook(const QString& fullName);

// Asks before going on with a name whose extension is not ".xls" (ASCII letter case ignored); Cancel throws
// SilentAbort.
void CheckWorkbookExtension(const QString& fileName);

// 1-based index of the first open workbook whose FullName is exactly fullName; 0 for none.
int WorkbookIndexByFullName(const QString& fullName);
int ActiveSheetRowCount();
int WorkbookSheetCount(const QString& fullName);
// True when an open workbook's Name (file name without folder) is exactly name.
bool IsWorkbookOpen(const QString& name);
bool IsProgIdRegistered(const QString& progId);

// The caption of the host's window while workbookName is its active workbook.
QString hostWindowCaption(const QString& workbookName);

} // namespace app::MSExcel
