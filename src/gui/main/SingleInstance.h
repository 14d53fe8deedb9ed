#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Lets only one copy of the program run per user. The running copy listens on a
// local socket; a second start posts it a restore request and ends. Only copies
// of the same user reach each other: the socket is private to its owner and the
// running copy checks who is calling.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // The socket of this user's copies: "Jrnl-" and the numeric user id, in
    // $XDG_RUNTIME_DIR when that names a folder (the user's own, where nobody
    // else can take the name first), else in the temporary folder.
    static QString defaultName();
    // The bytes of one restore request.
    static QByteArray restoreRequest();

    // Posts a restore request to the running copy without waiting for an answer.
    // True when a copy of this user took it; the caller then ends.
    static bool sendRestoreRequest(const QString& name = defaultName());

    // Starts listening. A socket file left by a copy that crashed is taken over;
    // a live copy's socket is left alone. False when it cannot listen.
    bool listen(const QString& name = defaultName());
    bool isListening() const;
    // The path of the socket file while listening.
    QString fullServerName() const;

Q_SIGNALS:
    // Once for every well-formed request received.
    void restoreRequested();

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QLocalServer* m_server;
};
