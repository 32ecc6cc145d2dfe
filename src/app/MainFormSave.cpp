#include "app/AboutForm.h"
#include "app/Guarded.h"
#include "app/MSExcel.h"
#include "app/MainForm.h"
#include "host/Host.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace app {

namespace {

const QString kResultWorkbook = QStringLiteral("Temp.xls");

} // namespace

QString proposedReportName(const QDateTime& now, const QString& dateFormat, const QString& timeFormat,
                           const QLocale& locale)
{
    // Formatted as a date-time, not as a bare time, so that a zone in the long time format ("t") is known.
    QString stamp = locale.toString(now, dateFormat);
    const QTime time = now.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        stamp += QLatin1Char(' ') + locale.toString(now, timeFormat);
    QString name = QStringLiteral("Report_(") + stamp + QStringLiteral(").xls");
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

void TMainForm::btSaveClick()
{
    if (!MSExcel::ExcelApp)
        return;
    // After a save the result workbook carries the report's name, so a second click ends here.
    if (!MSExcel::IsWorkbookOpen(kResultWorkbook))
        return;
    if (FoundCount <= 0)
        return;

    const QLocale locale = QLocale::system();
    SaveDialog.fileName = proposedReportName(reportClock(), locale.dateFormat(QLocale::ShortFormat),
                                             locale.timeFormat(QLocale::LongFormat), locale);
    // A report may land on a file the user keeps: ask before replacing it.
    SaveDialog.overwritePrompt = true;
    const std::optional<QString> chosen = platform::dialogs().saveFile(SaveDialog);
    if (!chosen)
        return;
    SaveDialog.fileName = *chosen;

    // The whole path is searched, so a folder named like "old.xls" keeps the name as it is.
    QString fileName = *chosen;
    if (!locale.toUpper(fileName).contains(QLatin1String(".XLS")))
        fileName += QStringLiteral(".xls");
    if (fileName != *chosen) {
        // The dialog asked about the name it returned, not about this one.
        const QDir hostFolder(QString::fromStdString(MSExcel::ExcelApp->currentFolder()));
        const QFileInfo target(hostFolder, fileName);
        if (target.exists() &&
            platform::dialogs().warningYesCancel(QStringLiteral("Файл «%1» уже существует. Заменить его?")
                                                     .arg(QDir::toNativeSeparators(target.absoluteFilePath()))) !=
                platform::Answer::Yes)
            return;
    }

    // The host writes atomically and refuses before renaming anything, so a failed save leaves both the old
    // file and the result workbook as they were; the user is told why, and may try another place.
    try {
        MSExcel::ExcelApp->Workbooks().Item(kResultWorkbook.toStdString()).SaveAs(fileName.toStdString());
    } catch (const std::exception& error) {
        platform::dialogs().warning(errorText(error));
    }
}

void TMainForm::btInfoClick()
{
    if (!AboutForm)
        return;
    // Over a topmost main window the About window has to be topmost as well, or it would open hidden
    // underneath; flags are changed while it is hidden.
    AboutForm->setWindowFlag(Qt::WindowStaysOnTopHint, windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Centred client area on client area: before its first showing the About window's frame is not known,
    // and both windows carry the same kind of frame, so this is also frame on frame.
    const QRect owner = geometry();
    const QSize size = AboutForm->size();
    AboutForm->setGeometry(
        QRect(QPoint(owner.x() + (owner.width() - size.width()) / 2, owner.y() + (owner.height() - size.height()) / 2),
              size));
    AboutForm->exec();
}

} // namespace app
