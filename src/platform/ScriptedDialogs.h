#pragma once
#include "platform/Dialogs.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace platform {

// Dialogs for tests: answers are queued in advance per kind, and every box shown is recorded. A box that
// needs an answer and finds none queued does not block: it is recorded as unexpected and answers Cancel
// (or nullopt for a file dialog), so a test can assert that nothing unexpected happened.
// Installs itself as the current dialogs while it lives (and restores the previous ones afterwards).
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Warning, WarningYesCancel, Message, Error, OpenFile, SaveFile };

    struct Shown {
        Kind kind;
        QString caption;
        QString text;        // the box's text; for file dialogs, the filter as the program gave it
        QStringList buttons; // labels; empty for file dialogs
        FileDialogSpec spec; // file dialogs only
        bool unexpected = false;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void queueYesCancel(Answer answer);
    // A path to answer with, or nullopt for Cancel.
    void queueOpenFile(std::optional<QString> path);
    void queueSaveFile(std::optional<QString> path);

    const std::vector<Shown>& shown() const { return m_shown; }
    // Texts of the boxes of one kind, in order.
    QStringList texts(Kind kind) const;
    int count(Kind kind) const;
    bool hadUnexpected() const;
    // Answers queued but never asked for.
    bool allAnswersUsed() const;
    void reset();

    void warning(const QString& text) override;
    Answer warningYesCancel(const QString& text) override;
    void message(const QString& text) override;
    void error(const QString& text) override;
    std::optional<QString> openFile(const FileDialogSpec& spec) override;
    std::optional<QString> saveFile(const FileDialogSpec& spec) override;

private:
    std::optional<QString> file(Kind kind, std::deque<std::optional<QString>>& queue, const FileDialogSpec& spec);

    Dialogs* m_previous = nullptr;
    std::deque<Answer> m_yesCancel;
    std::deque<std::optional<QString>> m_openFiles;
    std::deque<std::optional<QString>> m_saveFiles;
    std::vector<Shown> m_shown;
};

} // namespace platform
