/*
 * Wraps the spreadsheet host in free functions that share one pointer, ExcelApp. Creating or
 * opening a workbook starts a visible host when none is held, while the other workbook routines do
 * nothing or return 0 or false without one. Workbooks are looked up again on each call by walking
 * the host's collection, so no index is kept between calls. CloseWorkbook acts on the active
 * workbook, which makes ActivateWorkbook the step that comes before it.
 */
#include "app/MSExcel.h"

#include "app/Guarded.h"
#include "app/Paths.h"
#include "host/Host.h"
#include "platform/Dialogs.h"
#include "platform/ProgramRegistry.h"

#include <utility>

namespace app::MSExcel {

std::shared_ptr<host::Application> ExcelApp;

namespace {

void startExcel()
{
    ExcelApp = platform::ProgramRegistry::instance().create(kProgId);
}

// Only a host started here is made visible; one already held keeps the visibility it has.
void startVisibleIfEmpty()
{
    if (!ExcelApp) {
        startExcel();
        ExcelApp->Visible(true);
    }
}

} // namespace

void RunExcel(bool visible)
{
    if (ExcelApp)
        return;
    startExcel();
    if (visible)
        ExcelApp->Visible(true);
}

void StopExcel()
{
    if (!ExcelApp)
        return;
    // Let go of the host even when Quit fails: a host that refuses to quit must not stay linked to a program
    // that is ending.
    const std::shared_ptr<host::Application> application = std::exchange(ExcelApp, nullptr);
    application->Quit();
}

void CreateWorkbook(const QString& fileName)
{
    // Asked before anything else, so a refusal, which leaves by exception, neither starts the host
    // nor touches a file.
    CheckWorkbookExtension(fileName);
    startVisibleIfEmpty();
    if (WorkbookIndexByFullName(fileName) != 0) {
        platform::dialogs().warning(QStringLiteral("Книга с таким именем уже существует."));
        return;
    }
    const std::string name = toHost(fileName);
    host::Workbooks workbooks = ExcelApp->Workbooks();
    workbooks.Add();
    // SaveCopyAs writes the file but leaves the added workbook unnamed. That one is therefore
    // closed and the file opened in its place, so the open workbook bears the requested name.
    ExcelApp->ActiveWorkbook().SaveCopyAs(name);
    ExcelApp->ActiveWorkbook().Close();
    workbooks.Open(name);
}

void OpenWorkbook(const QString& fileName)
{
    CheckWorkbookExtension(fileName);
    startVisibleIfEmpty();
    if (WorkbookIndexByFullName(fileName) == 0)
        ExcelApp->Workbooks().Open(toHost(fileName));
    else
        platform::dialogs().warning(QStringLiteral("Книга с таким именем уже открыта."));
}

void CloseWorkbook(const QString& fullName)
{
    if (!ExcelApp || WorkbookIndexByFullName(fullName) == 0)
        return;
    // The active workbook, not the one found: the caller has just activated the one it means.
    ExcelApp->ActiveWorkbook().Close(toHost(fullName));
}

void ActivateWorkbook(const QString& fullName)
{
    if (!ExcelApp)
        return;
    const int index = WorkbookIndexByFullName(fullName);
    if (index == 0)
        return;
    ExcelApp->Workbooks().Item(index).Activate();
}

void CheckWorkbookExtension(const QString& fileName)
{
    QString extension;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // The dot is kept, and only the last one counts: "a.b.XLS" gives ".XLS". For
        // "C:\My.Files\book" this yields ".Files\book", which the loop clears, so the question is
        // asked as for a name with no dot.
        extension = fileName.mid(dot);
        // A dot in a folder name is no extension. '/' is this system's separator besides the two of paths
        // written the Windows way.
        for (const QChar c : extension) {
            if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('/')) {
                extension.clear();
                break;
            }
        }
    }
    // Only A-Z: a lower-casing that knows other scripts could turn some other letter into one of "xls".
    for (QChar& c : extension) {
        // 'X' is 88 and becomes 88 + 32 = 120, which is 'x'.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    if (extension == QLatin1String(".xls"))
        return;
    const platform::Answer answer = platform::dialogs().warningYesCancel(
        QStringLiteral("Вы задали имя книги с нестандартным расширением. Продолжить?"));
    if (answer != platform::Answer::Yes)
        throw SilentAbort();
}

int WorkbookIndexByFullName(const QString& fullName)
{
    if (!ExcelApp)
        return 0;
    const host::Workbooks workbooks = ExcelApp->Workbooks();
    const int count = workbooks.Count();
    // The host numbers its workbooks from 1, which leaves 0 free to mean "not found".
    for (int i = 1; i <= count; ++i) {
        if (fromHost(workbooks.Item(i).FullName()) == fullName)
            return i;
    }
    return 0;
}

// The height of the used range on whichever sheet is active at that moment, so the caller
// activates the wanted sheet first.
int ActiveSheetRowCount()
{
    if (!ExcelApp)
        return 0;
    return ExcelApp->ActiveWorkbook().ActiveSheet().UsedRange().Rows().Count();
}

// 0 means either that no host is held or that the workbook is not open.
int WorkbookSheetCount(const QString& fullName)
{
    if (!ExcelApp)
        return 0;
    const int index = WorkbookIndexByFullName(fullName);
    if (index == 0)
        return 0;
    return ExcelApp->Workbooks().Item(index).Sheets().Count();
}

// The folder plays no part: an open "D:\a\Temp.xls" answers to "Temp.xls".
bool IsWorkbookOpen(const QString& name)
{
    if (!ExcelApp)
        return false;
    const host::Workbooks workbooks = ExcelApp->Workbooks();
    const int count = workbooks.Count();
    for (int i = 1; i <= count; ++i) {
        if (fromHost(workbooks.Item(i).Name()) == name)
            return true;
    }
    return false;
}

bool IsProgIdRegistered(const QString& progId)
{
    return platform::ProgramRegistry::instance().isRegistered(progId);
}

// Callers look the host's window up by this text, so it has to match the real caption, separator
// included.
QString hostWindowCaption(const QString& workbookName)
{
    return QString::fromUtf8(host::kHostTitle.data(), static_cast<qsizetype>(host::kHostTitle.size())) +
           QStringLiteral(" - ") + workbookName;
}

} // namespace app::MSExcel
