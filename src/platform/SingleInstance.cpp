#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 1000;
const QByteArray kActivate = QByteArrayLiteral("activate\n");

QString userId()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    const QString name = qEnvironmentVariable("USERNAME");
    return name.isEmpty() ? QStringLiteral("user") : name;
#endif
}

// A user name may hold characters a socket name cannot; a hash of it is safe and still one per user.
QString serverNameFor(const QString& key)
{
    const QByteArray user = QCryptographicHash::hash(userId().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return key + QLatin1Char('-') + QString::fromLatin1(user);
}

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), m_serverName(serverNameFor(key))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::tryToRun()
{
    if (m_server)
        return true;
    if (listen())
        return true;
    if (notifyRunning())
        return false;
    // Nobody answers: the socket was left by a copy that crashed. Take it over.
    QLocalServer::removeServer(m_serverName);
    if (listen())
        return true;
    // Lost a race with a copy starting at the same moment; it is the one to keep.
    if (notifyRunning())
        return false;
    // The guard cannot work here (no socket can be made); running a second copy beats not running at all.
    return true;
}

bool SingleInstance::listen()
{
    auto* server = new QLocalServer(this);
    // No access options: with them Qt binds in a private folder and renames the socket over an existing one,
    // so a second copy would silently take the name instead of failing. Plain bind fails when the name is
    // taken, which is the test this guard needs; the umask keeps other users from connecting.
    if (!server->listen(m_serverName)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // The message may arrive in pieces, with the connection or just before the peer hangs up.
            auto received = std::make_shared<QByteArray>();
            auto handled = std::make_shared<bool>(false);
            auto handle = [this, socket, received, handled] {
                if (*handled)
                    return;
                received->append(socket->readAll());
                if (received->contains(kActivate)) {
                    *handled = true;
                    emit activationRequested();
                }
            };
            connect(socket, &QLocalSocket::readyRead, this, handle);
            connect(socket, &QLocalSocket::disconnected, this, handle);
            if (socket->bytesAvailable() > 0)
                handle();
        }
    });
    m_server = server;
    return true;
}

bool SingleInstance::notifyRunning()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(kWriteTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return true;
}

} // namespace platform
