#pragma once
#include <QString>

#include <optional>

namespace platform {

// What a file dialog is asked for. The filter is given the way the program writes it, "Label|*.ext", with
// several pairs joined by '|' ("Файл Excel|*.xls|Все файлы|*.*").
struct FileDialogSpec {
    QString filter;
    QString fileName;      // initial file name (may carry a folder)
    QString defaultSuffix; // without the dot, e.g. "xls"; appended when the user types none
    bool overwritePrompt = false;
    QString title; // empty: the toolkit's default caption
};

enum class Answer { Ok, Yes, Cancel };

// Every modal box and file dialog of the program goes through this interface, so that headless tests can
// answer them. Warning boxes carry the caption "Warning" and the button labels "OK", "&Yes" and "Cancel".
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Warning box with one button, OK.
    virtual void warning(const QString& text) = 0;
    // Warning box with Yes and Cancel; closing it counts as Cancel.
    virtual Answer warningYesCancel(const QString& text) = 0;
    // Plain box: caption the application title, no icon, OK.
    virtual void message(const QString& text) = 0;
    // The default report of an unhandled error: caption the application title, error icon, OK.
    virtual void error(const QString& text) = 0;
    // The chosen file's path, or nullopt when the user cancels.
    virtual std::optional<QString> openFile(const FileDialogSpec& spec) = 0;
    virtual std::optional<QString> saveFile(const FileDialogSpec& spec) = 0;
};

// The dialogs in use: the Qt ones unless a test has swapped them.
Dialogs& dialogs();
// Swaps the dialogs in use (not owned); nullptr restores the Qt ones.
void setDialogs(Dialogs* dialogs);

// "Файл Excel|*.xls|Все файлы|*.*" -> "Файл Excel (*.xls);;Все файлы (*.*)". Several masks of one label may
// be separated by ';' ("*.xls;*.xlt"). A trailing label without a mask is dropped.
QString toQtFilter(const QString& filter);

// The caption of plain and error boxes: the application's display name, else its name.
QString applicationTitle();

// Caption and button labels of warning boxes, as the toolkit writes them.
inline constexpr const char* kWarningCaption = "Warning";
inline constexpr const char* kOkLabel = "OK";
inline constexpr const char* kYesLabel = "&Yes";
inline constexpr const char* kCancelLabel = "Cancel";

} // namespace platform
