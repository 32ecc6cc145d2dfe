#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

namespace platform {

// One running copy per user. The first copy listens on a local socket named after the user; a later copy
// connects, asks the first to come to the front and reports that it must end. A copy that crashed leaves a
// stale socket nobody answers on: it is removed and taken over, so a crash never blocks the next start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // key: the program's id; the user's id is added to it. Tests pass their own key.
    explicit SingleInstance(const QString& key = QStringLiteral("Murrelix"), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy is the only one and now owns the guard; false when another copy runs (it has been
    // told to come to the front) — the caller then ends.
    bool tryToRun();
    bool isPrimary() const { return m_server != nullptr; }
    QString serverName() const { return m_serverName; }

signals:
    // Another copy was started: the program brings its main window to the front.
    void activationRequested();

private:
    bool listen();
    bool notifyRunning();

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

} // namespace platform
