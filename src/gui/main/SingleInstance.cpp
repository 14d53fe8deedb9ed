#include "gui/main/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long a second copy tries to reach the running one.
constexpr int ConnectTimeoutMs = 500;
// A caller that has not sent its request by then is dropped.
constexpr int RequestTimeoutMs = 2000;

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
#else
    // Without peer credentials the socket file's owner-only access has to do.
    Q_UNUSED(socket);
    return true;
#endif
}

void drop(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

QString SingleInstance::defaultName() {
    const QString name = QStringLiteral("Jrnl-") + QString::number(getuid());
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The base directory rules ignore a relative path.
    if (QDir::isAbsolutePath(runtimeFolder) && QFileInfo(runtimeFolder).isDir())
        return QDir(runtimeFolder).filePath(name);
    return name;
}

QByteArray SingleInstance::restoreRequest() {
    return QByteArrayLiteral("0x1400\n");
}

bool SingleInstance::sendRestoreRequest(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    // A socket file of another user is not one of ours, whoever answers on it.
    if (QFileInfo(socket.fullServerName()).ownerId() != getuid()) {
        socket.abort();
        return false;
    }
    const QByteArray request = restoreRequest();
    if (socket.write(request) != request.size()) {
        socket.abort();
        return false;
    }
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(ConnectTimeoutMs)) {
            socket.abort();
            return false;
        }
    }
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(const QString& name) {
    if (m_server->isListening())
        return false;
    // Listening replaces whatever socket file has the name, so a copy that still
    // answers keeps its socket; anything else is a crashed copy's leftover.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(ConnectTimeoutMs)) {
            probe.abort();
            return false;
        }
    }
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

bool SingleInstance::isListening() const {
    return m_server->isListening();
}

QString SingleInstance::fullServerName() const {
    return m_server->fullServerName();
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            drop(socket);
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A caller that never sends must not hold its connection for good.
        QTimer::singleShot(RequestTimeoutMs, socket, [socket] { drop(socket); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    const QByteArray request = restoreRequest();
    // The request may come in pieces: nothing is taken until all of it is there.
    const QByteArray received = socket->peek(request.size());
    if (!request.startsWith(received)) {
        drop(socket);
        return;
    }
    if (received.size() < request.size())
        return;
    // One request per connection; whatever follows it is not read.
    drop(socket);
    Q_EMIT restoreRequested();
}
