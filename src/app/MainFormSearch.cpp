// The search command of the main window: the checks of the two catalog panels, the result sheet made ready,
// and the three actions run through the comparison engine with the windows as its hooks.
#include "app/GuiRunHooks.h"
#include "app/MSExcel.h"
#include "app/MainForm.h"
#include "app/Paths.h"
#include "app/RadioGroup.h"
#include "app/SheetList.h"
#include "app/StatusForm.h"
#include "engine/ComparisonRun.h"
#include "engine/PercentOf.h"
#include "engine/TitleNormalization.h"
#include "host/Host.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>

#include <memory>

namespace app {

namespace {

const QString kResultWorkbook = QStringLiteral("Temp.xls");
const QString kResultSheet = QStringLiteral("Out");

const QString kBadArtistColumn = QStringLiteral("Номер колоноки \"Artist\" должен быть целым числом, большим 0!.");
const QString kBadAlbumColumn = QStringLiteral("Номер колоноки \"Album\" должен быть целым числом, большим 0!.");
const QString kSameColumns = QStringLiteral("Номера колонок Artist и Album не могут быть одинаковыми!.");
const QString kFileNotFound = QStringLiteral("Не найден файл для сравнения!");
const QString kFileNotOpen = QStringLiteral("Не указан файл для сравнения!");

// A directory is no file to compare, as the check has always meant a file.
bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

engine::CatalogInputs catalogInputs(const QLineEdit* pathField, const SheetList* sheetList, const QLineEdit* artist,
                                    const QLineEdit* album, std::int32_t rowCount, const QString& storedPath)
{
    engine::CatalogInputs side;
    side.workbookName = toHost(fileNameOf(pathField->text()));
    side.sheetName = toHost(sheetList->shownText());
    side.artistColumn = toHost(artist->text());
    side.albumColumn = toHost(album->text());
    side.rowCount = rowCount;
    side.path = toHost(storedPath);
    return side;
}

// The run reads the panels once, at its start: the main window is disabled until it ends, so the fields
// cannot change in between (the panel watchdog may reset a side whose workbook has gone, and the run then
// fails on that workbook by its name, as it would have read it from the field).
void runAction(TMainForm& form, engine::Action action)
{
    if (!MSExcel::ExcelApp)
        return;
    // Held for the run: the link may not go away under it while messages are let through.
    const std::shared_ptr<host::Application> excel = MSExcel::ExcelApp;

    engine::RunInputs inputs;
    inputs.action = action;
    inputs.master = catalogInputs(form.edMyCatPath, form.cbMyCatLists, form.edMyArtCol, form.edMyAlbCol, MasterRowCount,
                                  MasterPath);
    if (action != engine::Action::FindMasterDuplicates)
        inputs.slave = catalogInputs(form.edOtherCatPath, form.cbOtherCatLists, form.edOtherArtCol, form.edOtherAlbCol,
                                     SlaveRowCount, SlavePath);
    inputs.resultWorkbook = toHost(kResultWorkbook);
    inputs.cleanSymbols = form.chbCleanSymbols->isChecked();

    GuiRunHooks hooks(&form, StatusForm);
    engine::runComparison(*excel, inputs, hooks, FoundCount);
}

} // namespace

void TMainForm::btFindClick()
{
    if (!MSExcel::ExcelApp)
        return;
    const int action = rgDoWork->itemIndex();
    const bool withSlave = action == 0 || action == 1;

    const auto columnValid = [this](const QString& text) {
        // "0" and "00" stand for no column; a number too large for a sheet is the run's to refuse.
        return !text.isEmpty() && IsAllDigits(text) && text.count(QLatin1Char('0')) != text.size();
    };
    const auto refuseColumn = [](QLineEdit* field, const QString& message) {
        platform::dialogs().warning(message);
        field->selectAll();
    };
    const auto refusePath = [](QLineEdit* field, const QString& message) {
        platform::dialogs().warning(message);
        field->setFocus();
    };

    if (!columnValid(edMyArtCol->text()))
        return refuseColumn(edMyArtCol, kBadArtistColumn);
    if (!columnValid(edMyAlbCol->text()))
        return refuseColumn(edMyAlbCol, kBadAlbumColumn);
    if (withSlave && !columnValid(edOtherArtCol->text()))
        return refuseColumn(edOtherArtCol, kBadArtistColumn);
    if (withSlave && !columnValid(edOtherAlbCol->text()))
        return refuseColumn(edOtherAlbCol, kBadAlbumColumn);
    // The Slave pair is compared for every action, also for the one that reads no Slave panel.
    if (edMyArtCol->text() == edMyAlbCol->text() || edOtherArtCol->text() == edOtherAlbCol->text())
        return platform::dialogs().warning(kSameColumns);

    const QString masterPath = edMyCatPath->text();
    const QString slavePath = edOtherCatPath->text();
    if (!masterPath.isEmpty() && !fileExists(masterPath))
        return refusePath(edMyCatPath, kFileNotFound);
    if (withSlave && !slavePath.isEmpty() && !fileExists(slavePath))
        return refusePath(edOtherCatPath, kFileNotFound);
    if (!MSExcel::IsWorkbookOpen(fileNameOf(masterPath)))
        return refusePath(edMyCatPath, kFileNotOpen);
    if (withSlave && !MSExcel::IsWorkbookOpen(fileNameOf(slavePath)))
        return refusePath(edOtherCatPath, kFileNotOpen);

    if (MSExcel::IsWorkbookOpen(kResultWorkbook)) {
        MSExcel::ExcelApp->Workbooks()
            .Item(toHost(kResultWorkbook))
            .Sheets()
            .Item(toHost(kResultSheet))
            .Cells()
            .Clear();
    } else {
        // The user has closed the result workbook in the host: a new one, as at startup.
        MSExcel::CreateWorkbook(kResultWorkbook);
        MSExcel::ExcelApp->ActiveSheet().Name(toHost(kResultSheet));
    }

    switch (action) {
    case 0:
        MakeWishList();
        break;
    case 1:
        FindSlaveDuplicates();
        break;
    case 2:
        FindMasterDuplicates();
        break;
    default:
        break;
    }
}

void TMainForm::rgDoWorkChange()
{
    const int action = rgDoWork->itemIndex();
    if (action < 0 || action > 2)
        return;
    const bool masterOnly = action == 2;
    gbOtherCat->setEnabled(!masterOnly);
    for (QLineEdit* field : {edOtherCatPath, edOtherArtCol, edOtherAlbCol})
        field->setReadOnly(masterOnly);
    // Greyed in the menu bar's colour; otherwise back to the window colour the list has by design.
    // Nothing of the panel is cleared: its path, sheets and columns are used again for items 0 and 1.
    if (masterOnly) {
        QPalette colours = cbOtherCatLists->palette();
        const QColor menuBar = QApplication::palette("QMenuBar").color(QPalette::Window);
        colours.setColor(QPalette::Base, menuBar);
        colours.setColor(QPalette::Button, menuBar);
        cbOtherCatLists->setPalette(colours);
    } else {
        cbOtherCatLists->setPalette(QPalette());
    }
}

bool TMainForm::IsAllDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

void TMainForm::MakeWishList()
{
    runAction(*this, engine::Action::MakeWishList);
}

void TMainForm::FindSlaveDuplicates()
{
    runAction(*this, engine::Action::FindSlaveDuplicates);
}

void TMainForm::FindMasterDuplicates()
{
    runAction(*this, engine::Action::FindMasterDuplicates);
}

std::int32_t TMainForm::PercentOf(std::int32_t whole, std::int32_t part)
{
    return engine::PercentOf(whole, part);
}

void TMainForm::RequestStop()
{
    StopRequested = true;
}

QString TMainForm::StripArticle(const QString& text)
{
    return fromHost(engine::StripArticle(toHost(text)));
}

QString TMainForm::StripLeadingArticle(const QString& text)
{
    return fromHost(engine::StripLeadingArticle(toHost(text)));
}

QString TMainForm::StripInsignificantChars(const QString& text)
{
    return fromHost(engine::StripInsignificantChars(toHost(text)));
}

} // namespace app
