#pragma once
#include "platform/Dialogs.h"

namespace platform {

// The real boxes and file dialogs: the only place in the program that calls QMessageBox and QFileDialog.
class QtDialogs : public Dialogs {
public:
    void warning(const QString& text) override;
    Answer warningYesCancel(const QString& text) override;
    void message(const QString& text) override;
    void error(const QString& text) override;
    std::optional<QString> openFile(const FileDialogSpec& spec) override;
    std::optional<QString> saveFile(const FileDialogSpec& spec) override;
};

} // namespace platform
