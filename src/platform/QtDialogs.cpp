/*
 * Shows the program's modal boxes and file dialogs with Qt widgets. The box methods pick icon,
 * caption and buttons and hand over to runBox; the two file methods differ only in the accept mode
 * they give runFileDialog. Each dialog lives on the stack and blocks in exec() until it is closed,
 * so nothing is kept between calls. Being widgets, they need a QApplication and its GUI thread.
 */
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// Boxes are parented to the active window so they come up above a topmost main window instead of under it.
QWidget* boxParent()
{
    return QApplication::activeWindow();
}

// The escape argument names the button that Esc or closing the window stands for, so it has to be
// one of the requested buttons.
QMessageBox::StandardButton runBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape)
{
    // The program's texts break lines with LF then CR, which a Windows box shows as one break; Qt would show
    // two, so the pair is drawn as one.
    QString shown = text;
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    QMessageBox box(icon, caption, shown, buttons, boxParent());
    // Plain text keeps Qt from guessing at rich text, so a message or file name containing
    // something like "<b>" appears literally.
    box.setTextFormat(Qt::PlainText);
    // Labels as the toolkit writes them, whatever translation Qt has installed.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QString::fromLatin1(kOkLabel));
    // button() returns null for a button the box was not given, hence the check before each label.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(QString::fromLatin1(kYesLabel));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QString::fromLatin1(kCancelLabel));
    box.setEscapeButton(escape);
    const int result = box.exec();
    // Without a clicked button, as when the box is ended from code, exec()'s own result stands in.
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : static_cast<QMessageBox::StandardButton>(result);
}

QFileDialog::Options dialogOptions(const FileDialogSpec& spec)
{
    QFileDialog::Options options;
    // Qt asks before overwriting by default, so the flag works in reverse: false adds an option
    // and true adds none.
    if (!spec.overwritePrompt)
        options |= QFileDialog::DontConfirmOverwrite;
    return options;
}

std::optional<QString> runFileDialog(QFileDialog::AcceptMode mode, const FileDialogSpec& spec)
{
    QFileDialog dialog(boxParent(), spec.title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOptions(dialogOptions(spec));
    const QString filter = toQtFilter(spec.filter);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    if (!spec.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(spec.defaultSuffix);
    // "/data/out/book.xls" opens the dialog in /data/out with "book.xls" selected. A bare
    // "book.xls" leaves the dialog's folder alone, because absolutePath() would turn it into the
    // current directory.
    if (!spec.fileName.isEmpty()) {
        const QFileInfo info(spec.fileName);
        if (spec.fileName.contains(QLatin1Char('/')) || spec.fileName.contains(QLatin1Char('\\')))
            dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace

void QtDialogs::warning(const QString& text)
{
    runBox(QMessageBox::Warning, QString::fromLatin1(kWarningCaption), text, QMessageBox::Ok, QMessageBox::Ok);
}

Answer QtDialogs::warningYesCancel(const QString& text)
{
    const auto button = runBox(QMessageBox::Warning, QString::fromLatin1(kWarningCaption), text,
                               QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    // Whatever is not an explicit Yes counts as Cancel, so a box closed in an unusual way never
    // approves the action.
    return button == QMessageBox::Yes ? Answer::Yes : Answer::Cancel;
}

void QtDialogs::message(const QString& text)
{
    runBox(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::error(const QString& text)
{
    runBox(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<QString> QtDialogs::openFile(const FileDialogSpec& spec)
{
    return runFileDialog(QFileDialog::AcceptOpen, spec);
}

std::optional<QString> QtDialogs::saveFile(const FileDialogSpec& spec)
{
    return runFileDialog(QFileDialog::AcceptSave, spec);
}

} // namespace platform
