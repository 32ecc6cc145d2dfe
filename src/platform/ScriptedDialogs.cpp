/*
 * Plays the user in tests. The constructor puts the object in place of the current dialogs; after
 * that each call is recorded in m_shown, and one that needs a reply takes the oldest from its own
 * queue. Yes/Cancel, open and save replies are queued separately, so their order is kept within a
 * kind but not checked across kinds. Tests queue replies before running the code and read the
 * record afterwards.
 */
#include "platform/ScriptedDialogs.h"

#include <algorithm>

namespace platform {

// The previous dialogs are fetched in the initializer, before the body swaps; afterwards dialogs()
// would return this object itself. Only a pointer is kept, so the previous dialogs must outlive
// this one.
ScriptedDialogs::ScriptedDialogs() : m_previous(&dialogs())
{
    setDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Only undo our own swap: a test that installed another one after us keeps it.
    if (&dialogs() == this)
        setDialogs(m_previous);
}

void ScriptedDialogs::queueYesCancel(Answer answer)
{
    m_yesCancel.push_back(answer);
}

void ScriptedDialogs::queueOpenFile(std::optional<QString> path)
{
    m_openFiles.push_back(std::move(path));
}

void ScriptedDialogs::queueSaveFile(std::optional<QString> path)
{
    m_saveFiles.push_back(std::move(path));
}

QStringList ScriptedDialogs::texts(Kind kind) const
{
    QStringList result;
    for (const Shown& box : m_shown) {
        if (box.kind == kind)
            result << box.text;
    }
    return result;
}

int ScriptedDialogs::count(Kind kind) const
{
    return static_cast<int>(
        std::count_if(m_shown.begin(), m_shown.end(), [kind](const Shown& box) { return box.kind == kind; }));
}

bool ScriptedDialogs::hadUnexpected() const
{
    // Only calls that need a reply can set the flag; warning, message and error always record
    // false.
    return std::any_of(m_shown.begin(), m_shown.end(), [](const Shown& box) { return box.unexpected; });
}

// Counterpart of hadUnexpected: that one reveals too few queued replies, this one too many.
bool ScriptedDialogs::allAnswersUsed() const
{
    return m_yesCancel.empty() && m_openFiles.empty() && m_saveFiles.empty();
}

// Drops unused replies along with the record, but the object stays installed as the current
// dialogs.
void ScriptedDialogs::reset()
{
    m_yesCancel.clear();
    m_openFiles.clear();
    m_saveFiles.clear();
    m_shown.clear();
}

void ScriptedDialogs::warning(const QString& text)
{
    m_shown.push_back(
        {Kind::Warning, QString::fromLatin1(kWarningCaption), text, {QString::fromLatin1(kOkLabel)}, {}, false});
}

Answer ScriptedDialogs::warningYesCancel(const QString& text)
{
    const bool unexpected = m_yesCancel.empty();
    m_shown.push_back({Kind::WarningYesCancel,
                       QString::fromLatin1(kWarningCaption),
                       text,
                       {QString::fromLatin1(kYesLabel), QString::fromLatin1(kCancelLabel)},
                       {},
                       unexpected});
    // front() on an empty deque is undefined, so the call has to return before reaching it.
    if (unexpected)
        return Answer::Cancel;
    const Answer answer = m_yesCancel.front();
    m_yesCancel.pop_front();
    return answer;
}

void ScriptedDialogs::message(const QString& text)
{
    m_shown.push_back({Kind::Message, applicationTitle(), text, {QString::fromLatin1(kOkLabel)}, {}, false});
}

void ScriptedDialogs::error(const QString& text)
{
    m_shown.push_back({Kind::Error, applicationTitle(), text, {QString::fromLatin1(kOkLabel)}, {}, false});
}

std::optional<QString> ScriptedDialogs::openFile(const FileDialogSpec& spec)
{
    return file(Kind::OpenFile, m_openFiles, spec);
}

std::optional<QString> ScriptedDialogs::saveFile(const FileDialogSpec& spec)
{
    return file(Kind::SaveFile, m_saveFiles, spec);
}

// An empty queue and a queued nullopt both look like a cancel to the caller; only the recorded
// unexpected flag tells them apart.
std::optional<QString> ScriptedDialogs::file(Kind kind, std::deque<std::optional<QString>>& queue,
                                             const FileDialogSpec& spec)
{
    const bool unexpected = queue.empty();
    m_shown.push_back({kind, spec.title, spec.filter, {}, spec, unexpected});
    if (unexpected)
        return std::nullopt;
    // Built from the value rather than moved as an optional: GCC 12 at -O3 then sees no read of an
    // unset optional (a false -Wmaybe-uninitialized).
    const std::optional<QString> front = queue.front();
    queue.pop_front();
    return front ? std::optional<QString>(*front) : std::nullopt;
}

} // namespace platform
