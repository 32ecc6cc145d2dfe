// The catalog panels of the main window: opening a Master or Slave workbook, choosing its sheet, the watchdog
// that resets a panel whose workbook has gone, and the buttons that start the column picker.
#include "app/MainForm.h"

#include "app/FormNumber.h"
#include "app/Guarded.h"
#include "app/MSExcel.h"
#include "app/Paths.h"
#include "app/SheetList.h"
#include "host/Host.h"
#include "platform/Dialogs.h"
#include "platform/Window.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>
#include <optional>

namespace app {

namespace {

using MSExcel::ExcelApp;

const QString kRowCountPrefix = QStringLiteral("Позиций в листе - ");
const QString kSameFiles = QStringLiteral("Вы пытаетесь сравнить два одинаковых файла!");
const QString kOpenWorkbookFirst = QStringLiteral("Необходимо сначала открыть рабочую книгу!.");

// Set while a watchdog tick runs, its error box included. The box is modal and the timer goes on ticking
// under it, so a fault that lasts would otherwise stack one more box on every tick.
bool watchdogBusy = false;

// The host's window comes up maximised showing the side's workbook; nothing happens when no window has that
// caption (the workbook is not the active one, or the host has no window).
void showHostWindow(const QString& storedPath)
{
    platform::showMaximized(platform::findWindow(MSExcel::hostWindowCaption(fileNameOf(storedPath))));
}

// Protection without a password, formatting of cells not allowed; nothing in the program lifts it again.
void protectActiveSheet()
{
    ExcelApp->ActiveSheet().Protect(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
}

void takeRowCount(std::int32_t& rowCount, QLabel* label)
{
    rowCount = MSExcel::ActiveSheetRowCount();
    label->setText(kRowCountPrefix + QString::number(rowCount));
}

// "Exists" as a file, not a folder: a folder typed into a path field is no catalog.
bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The program's own changes of a list's shown text run the side's sheet-choice step right here, inside the
// command that made them, rather than through the list's signal (whose handler is guarded on its own): an
// error in that step then ends the whole command, as it would end it had the command done the step itself.
template <typename Change>
void changeList(SheetList* list, Change&& change, const std::function<void()>& runSheetChoice)
{
    const QString before = list->shownText();
    {
        const QSignalBlocker blocker(list);
        change();
    }
    if (list->shownText() != before)
        runSheetChoice();
}

// The steps both open commands share once the file is chosen: the stored path, the workbook opened and
// shown, its active sheet protected, the path field and the sheet list filled, entry 0 chosen, the row count.
void openCatalog(const QString& chosen, QString& storedPath, QLineEdit* pathField, SheetList* list,
                 std::int32_t& rowCount, QLabel* label, const std::function<void()>& runSheetChoice)
{
    storedPath = chosen;
    list->clearEntries();
    MSExcel::OpenWorkbook(storedPath);
    // A workbook that was open already is not activated by the open; without this the list would get the
    // names of whichever workbook is active and the next step would protect one of its sheets ("Out" of the
    // result workbook, say, which would then refuse every result).
    MSExcel::ActivateWorkbook(storedPath);
    ExcelApp->Visible(true);
    showHostWindow(storedPath);
    protectActiveSheet();
    pathField->setText(storedPath);

    const int sheetCount = MSExcel::WorkbookSheetCount(storedPath);
    const host::Sheets sheets = ExcelApp->ActiveWorkbook().Sheets();
    for (int i = 1; i <= sheetCount; ++i)
        list->addEntry(QString::fromStdString(sheets.Item(i).Name()));
    changeList(
        list, [list] { list->setItemIndex(0); }, runSheetChoice);

    takeRowCount(rowCount, label);
}

// The sheet-choice step of either side: the sheet at the list's entry activated in the workbook the path
// field names, its row count taken, the sheet protected and the host window shown. False when it ends early.
bool chooseSheet(const QString& storedPath, const QLineEdit* pathField, const SheetList* list,
                 std::int32_t& rowCount, QLabel* label)
{
    if (!ExcelApp || !MSExcel::IsWorkbookOpen(fileNameOf(storedPath)))
        return false;
    // Only a reset changes the shown text of a list without entries; there is no sheet to choose then, and
    // asking the host for sheet 0 would put an error box up from the watchdog.
    if (list->itemIndex() < 0)
        return false;
    MSExcel::ActivateWorkbook(pathField->text());
    ExcelApp->ActiveWorkbook().Sheets().Item(list->itemIndex() + 1).Activate();
    takeRowCount(rowCount, label);
    protectActiveSheet();
    showHostWindow(storedPath);
    return true;
}

} // namespace

// --- Opening a catalog workbook ----------------------------------------------------------------------------

void TMainForm::btOpenMyCatClick()
{
    if (!ExcelApp)
        return;
    const std::optional<QString> chosen = platform::dialogs().openFile(SelFile);
    if (!chosen)
        return;
    SelFile.fileName = *chosen;

    const QString previousName = fileNameOf(MasterPath);
    if (MSExcel::IsWorkbookOpen(previousName)) {
        ExcelApp->Workbooks().Item(previousName.toStdString()).Activate();
        MSExcel::CloseWorkbook(MasterPath);
    }

    openCatalog(*chosen, MasterPath, edMyCatPath, cbMyCatLists, MasterRowCount, Label9,
                [this] { cbMyCatListsChange(); });
    placeTopmostCentered(this);
}

void TMainForm::btOpenOtherCatClick()
{
    if (!ExcelApp)
        return;
    const std::optional<QString> chosen = platform::dialogs().openFile(SelFile);
    if (!chosen)
        return;
    SelFile.fileName = *chosen;

    // Any open workbook of that name: the host cannot hold two workbooks of one name, and comparing a catalog
    // with itself (or with the result workbook) makes no sense.
    if (MSExcel::IsWorkbookOpen(fileNameOf(*chosen))) {
        platform::dialogs().warning(kSameFiles);
        return;
    }

    openCatalog(*chosen, SlavePath, edOtherCatPath, cbOtherCatLists, SlaveRowCount, Label10,
                [this] { cbOtherCatListsChange(); });
    placeTopmostCentered(this);
}

// --- Choosing a sheet --------------------------------------------------------------------------------------

void TMainForm::cbMyCatListsChange()
{
    if (chooseSheet(MasterPath, edMyCatPath, cbMyCatLists, MasterRowCount, Label9))
        placeTopmostCentered(this);
}

void TMainForm::cbOtherCatListsChange()
{
    if (chooseSheet(SlavePath, edOtherCatPath, cbOtherCatLists, SlaveRowCount, Label10))
        placeTopmostCentered(this);
}

// --- Resetting a panel and the watchdog --------------------------------------------------------------------

// The stored path, the row count and its label stay as they were until the next open or sheet choice.
void TMainForm::ResetMasterPanel()
{
    edMyCatPath->setText(QString());
    cbMyCatLists->clearEntries();
    changeList(
        cbMyCatLists, [this] { cbMyCatLists->setShownText(QString()); }, [this] { cbMyCatListsChange(); });
    edMyArtCol->setText(QStringLiteral("1"));
    edMyAlbCol->setText(QStringLiteral("2"));
}

void TMainForm::ResetSlavePanel()
{
    edOtherCatPath->setText(QString());
    cbOtherCatLists->clearEntries();
    changeList(
        cbOtherCatLists, [this] { cbOtherCatLists->setShownText(QString()); }, [this] { cbOtherCatListsChange(); });
    edOtherArtCol->setText(QStringLiteral("1"));
    edOtherAlbCol->setText(QStringLiteral("2"));
}

// Watches the path fields (not the stored paths), and only while both are filled; resets at most one panel
// per tick, the Master's first.
void TMainForm::Timer1Timer()
{
    if (watchdogBusy)
        return;
    const QScopedValueRollback<bool> busy(watchdogBusy, true);
    guarded([this] {
        const QString masterPath = edMyCatPath->text();
        const QString slavePath = edOtherCatPath->text();
        if (masterPath.isEmpty() || slavePath.isEmpty())
            return;
        if (!fileExists(masterPath)) {
            ResetMasterPanel();
            return;
        }
        if (!fileExists(slavePath)) {
            ResetSlavePanel();
            return;
        }
        if (!ExcelApp)
            return;
        if (!MSExcel::IsWorkbookOpen(fileNameOf(masterPath))) {
            ResetMasterPanel();
            return;
        }
        if (!MSExcel::IsWorkbookOpen(fileNameOf(slavePath)))
            ResetSlavePanel();
    });
}

// --- Starting the column picker ----------------------------------------------------------------------------

namespace {

void startPick(TMainForm* form, const QLineEdit* pathField, const QString& code)
{
    if (!ExcelApp)
        return;
    if (!MSExcel::IsWorkbookOpen(fileNameOf(pathField->text()))) {
        platform::dialogs().warning(kOpenWorkbookFirst);
        return;
    }
    MSExcel::ActivateWorkbook(pathField->text());
    PickTarget = code;
    if (FormNumber)
        FormNumber->Timer1->start();
    form->hide();
    if (FormNumber)
        FormNumber->show();
}

} // namespace

void TMainForm::btViewMyArtColClick()
{
    startPick(this, edMyCatPath, QStringLiteral("MyArt"));
}

void TMainForm::btViewMyAlbColClick()
{
    startPick(this, edMyCatPath, QStringLiteral("MyAlb"));
}

void TMainForm::btViewOtherArtColClick()
{
    startPick(this, edOtherCatPath, QStringLiteral("OtherArt"));
}

void TMainForm::btViewOtherAlbColClick()
{
    startPick(this, edOtherCatPath, QStringLiteral("OtherAlb"));
}

} // namespace app
