/*
 * Tests SingleInstance, a local-socket server a running copy listens on, and its static
 * sendRestoreRequest, which a later start uses to ask that copy to restore itself. The running
 * copy reports each request by emitting restoreRequested. Cases cover where the default socket
 * name points with XDG_RUNTIME_DIR set, unset or unusable, and TMPDIR pointed into the test's
 * temporary folder. They also cover taking over a socket file left by a dead copy while leaving a
 * live one alone, the file's owner and permissions, and dropping peers that send anything but a
 * complete request. initTestCase saves both environment variables, and cleanup restores them and
 * removes the socket file after every case.
 */
#include "gui/main/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// Leaves a socket file behind the way a copy that crashed does: bound, then
// closed without being removed, so nobody answers on it.
bool makeStaleSocket(const QString& path) {
    // The path is encoded for the file system, and it is refused unless it leaves at least one
    // byte of sun_path free, which the zeroed address keeps as the ending zero.
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // Binding creates the socket file; closing without unlinking leaves the file there with
    // nothing listening, so connections to it fail.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Connects and writes raw bytes, as a foreign program on the socket would.
void connectAndWrite(QLocalSocket& socket, const QString& name, const QByteArray& bytes) {
    // QVERIFY and QCOMPARE in this helper return from the helper only, recording the failure for
    // the running case.
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(1000));
    if (!bytes.isEmpty()) {
        QCOMPARE(socket.write(bytes), bytes.size());
        // flush returns false when nothing was left to write, so an empty write buffer also counts
        // as sent.
        QVERIFY(socket.flush() || socket.bytesToWrite() == 0);
    }
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void defaultNameIsScopedToTheUser_data();
    void defaultNameIsScopedToTheUser();
    void defaultSocketTakesOverAStaleOne_data();
    void defaultSocketTakesOverAStaleOne();

    void requestsReachTheRunningCopy_data();
    void requestsReachTheRunningCopy();
    void nobodyListening_data();
    void nobodyListening();
    void staleSocketIsTakenOver();
    void liveSocketIsNotTakenOver();
    void socketIsPrivateToItsOwner();
    void foreignSocketOwnerIsNotAnswered();

    void malformedRequestsAreIgnored_data();
    void malformedRequestsAreIgnored();

private:
    // The socket lives in the case's temporary folder, so cleanup can remove it by this path.
    QString socketName() const { return m_dir.filePath(QStringLiteral("Jrnl-test")); }
    // Points XDG_RUNTIME_DIR at runtimeFolder, or unsets it, and TMPDIR, where
    // the socket goes without it, at a folder of the test.
    void useFolders(bool runtimeFolderSet, const QString& runtimeFolder = QString());

    // Holds the runtime and tmp subfolders made in initTestCase, plus the sockets the cases
    // create.
    QTemporaryDir m_dir;
    // Values of XDG_RUNTIME_DIR and TMPDIR at start; a null array means the variable was unset.
    QByteArray m_runtimeFolder;
    QByteArray m_tmpFolder;
};

void TestSingleInstance::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("runtime")));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("tmp")));
    // qgetenv gives a null array for an unset variable, which cleanup's restore turns back into
    // unsetting it.
    m_runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
    m_tmpFolder = qgetenv("TMPDIR");
}

void TestSingleInstance::cleanup() {
    // A failed case must not leave its socket file to the next one.
    QFile::remove(socketName());
    const auto restore = [](const char* name, const QByteArray& value) {
        // isNull, not isEmpty, so a variable that was set but empty is restored as set and empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_RUNTIME_DIR", m_runtimeFolder);
    restore("TMPDIR", m_tmpFolder);
}

void TestSingleInstance::useFolders(bool runtimeFolderSet, const QString& runtimeFolder) {
    if (runtimeFolderSet)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
    else
        qunsetenv("XDG_RUNTIME_DIR");
    // TMPDIR is always set, so with no usable runtime folder the socket lands in the test's tmp
    // folder and not the system one.
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))));
}

void TestSingleInstance::defaultNameIsScopedToTheUser_data() {
    QTest::addColumn<bool>("runtimeFolderSet");
    QTest::addColumn<QString>("runtimeFolder");
    QTest::addColumn<bool>("inRuntimeFolder");

    // Only an existing absolute folder is used: a trailing slash must not double the separator,
    // while unset, empty, missing or relative values all give the bare name.
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QTest::newRow("runtime folder set") << true << runtime << true;
    QTest::newRow("runtime folder with a slash") << true << runtime + QLatin1Char('/') << true;
    QTest::newRow("runtime folder unset") << false << QString() << false;
    QTest::newRow("runtime folder empty") << true << QString() << false;
    QTest::newRow("runtime folder missing") << true << m_dir.filePath(QStringLiteral("gone")) << false;
    QTest::newRow("runtime folder relative") << true << QStringLiteral("runtime") << false;
}

void TestSingleInstance::defaultNameIsScopedToTheUser() {
    QFETCH(bool, runtimeFolderSet);
    QFETCH(QString, runtimeFolder);
    QFETCH(bool, inRuntimeFolder);

    useFolders(runtimeFolderSet, runtimeFolder);
    const QString name = QStringLiteral("Jrnl-") + QString::number(getuid());
    // Expected: "Jrnl-" and the user id, placed in the runtime folder when it is usable, otherwise
    // the bare name.
    QCOMPARE(SingleInstance::defaultName(), inRuntimeFolder ? m_dir.filePath(QStringLiteral("runtime/")) + name : name);
}

void TestSingleInstance::defaultSocketTakesOverAStaleOne_data() {
    QTest::addColumn<bool>("runtimeFolderSet");

    QTest::newRow("runtime folder set") << true;
    QTest::newRow("runtime folder unset") << false;
}

// A copy that crashed left its socket file where the default name puts it; the
// next start listens there all the same, and a later start reaches it.
void TestSingleInstance::defaultSocketTakesOverAStaleOne() {
    QFETCH(bool, runtimeFolderSet);

    useFolders(runtimeFolderSet, m_dir.filePath(QStringLiteral("runtime")));
    // Where the file must be: in runtime when that folder is set, otherwise in tmp, where TMPDIR
    // points.
    const QString file = m_dir.filePath(runtimeFolderSet ? QStringLiteral("runtime") : QStringLiteral("tmp")) +
                         QStringLiteral("/Jrnl-") + QString::number(getuid());
    QVERIFY(makeStaleSocket(file));
    // Removes the stale file even when a check below returns early, since cleanup only removes
    // socketName().
    const auto removeFile = qScopeGuard([&file] { QFile::remove(file); });
    // The stale file is there but nobody answers, so the request fails.
    QVERIFY(!SingleInstance::sendRestoreRequest());

    SingleInstance running;
    QVERIFY(running.listen());
    // The new listener took over exactly the stale file's path.
    QCOMPARE(running.fullServerName(), file);
    QSignalSpy spy(&running, &SingleInstance::restoreRequested);
    QVERIFY(SingleInstance::sendRestoreRequest());
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
}

void TestSingleInstance::requestsReachTheRunningCopy_data() {
    QTest::addColumn<int>("requests");

    QTest::newRow("one start") << 1;
    QTest::newRow("three starts") << 3;
}

void TestSingleInstance::requestsReachTheRunningCopy() {
    QFETCH(int, requests);

    SingleInstance running;
    QVERIFY(running.listen(socketName()));
    QVERIFY(running.isListening());
    QSignalSpy spy(&running, &SingleInstance::restoreRequested);

    for (int i = 0; i < requests; ++i)
        QVERIFY(SingleInstance::sendRestoreRequest(socketName()));
    // Requests may arrive over several event-loop turns, so the loop waits until all of them are
    // counted.
    while (spy.count() < requests)
        QVERIFY(spy.wait());
    QCOMPARE(spy.count(), requests);
}

void TestSingleInstance::nobodyListening_data() {
    QTest::addColumn<bool>("listenedBefore");

    QTest::newRow("never started") << false;
    QTest::newRow("running copy has ended") << true;
}

void TestSingleInstance::nobodyListening() {
    QFETCH(bool, listenedBefore);

    if (listenedBefore) {
        // The copy goes out of scope at the end of the block, and its socket file must be gone
        // after that.
        SingleInstance ended;
        QVERIFY(ended.listen(socketName()));
    }
    QVERIFY(!QFileInfo::exists(socketName()));
    QVERIFY(!SingleInstance::sendRestoreRequest(socketName()));
}

void TestSingleInstance::staleSocketIsTakenOver() {
    QVERIFY(makeStaleSocket(socketName()));
    QVERIFY(QFileInfo::exists(socketName()));
    // The file exists, yet the request fails because nothing listens on it.
    QVERIFY(!SingleInstance::sendRestoreRequest(socketName()));

    SingleInstance running;
    QVERIFY(running.listen(socketName()));
    QSignalSpy spy(&running, &SingleInstance::restoreRequested);
    QVERIFY(SingleInstance::sendRestoreRequest(socketName()));
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
}

void TestSingleInstance::liveSocketIsNotTakenOver() {
    SingleInstance first;
    QVERIFY(first.listen(socketName()));
    QSignalSpy firstSpy(&first, &SingleInstance::restoreRequested);

    SingleInstance second;
    // The second copy must not take the path over while the first still answers on it.
    QVERIFY(!second.listen(socketName()));
    QVERIFY(!second.isListening());
    QSignalSpy secondSpy(&second, &SingleInstance::restoreRequested);

    // The probe of the failed listen is not a request.
    QVERIFY(SingleInstance::sendRestoreRequest(socketName()));
    // One signal on the first copy and none on the second show that only the explicit request
    // counted.
    QVERIFY(firstSpy.wait());
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 0);
}

void TestSingleInstance::socketIsPrivateToItsOwner() {
    SingleInstance running;
    QVERIFY(running.listen(socketName()));
    const QFileInfo socketFile(running.fullServerName());
    QVERIFY(socketFile.exists());
    QCOMPARE(socketFile.ownerId(), getuid());
    // All group and other bits; none may be set on the socket file.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(socketFile.permissions() & others, QFile::Permissions());
}

void TestSingleInstance::foreignSocketOwnerIsNotAnswered() {
    SingleInstance running;
    QVERIFY(running.listen(socketName()));
    // Only the superuser can hand the socket file to somebody else.
    const uid_t nobody = 65534;
    // A gid of -1 leaves the group unchanged; the uid 65534 is named nobody here.
    if (::chown(QFile::encodeName(running.fullServerName()).constData(), nobody, static_cast<gid_t>(-1)) != 0)
        QSKIP("changing the owner of the socket file needs the superuser");
    QSignalSpy spy(&running, &SingleInstance::restoreRequested);

    // With the file owned by another user, the request fails.
    QVERIFY(!SingleInstance::sendRestoreRequest(socketName()));
    // A request of the right owner afterwards shows whether the refused one got through.
    QVERIFY(::chown(QFile::encodeName(running.fullServerName()).constData(), getuid(), static_cast<gid_t>(-1)) == 0);
    QVERIFY(SingleInstance::sendRestoreRequest(socketName()));
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
}

void TestSingleInstance::malformedRequestsAreIgnored_data() {
    QTest::addColumn<QByteArray>("bytes");

    // Rows: other text, another number, binary bytes, a megabyte, a request missing its line end,
    // one cut short, and an empty connection.
    QTest::newRow("other text") << QByteArrayLiteral("hello\n");
    QTest::newRow("other message number") << QByteArrayLiteral("0x1401\n");
    QTest::newRow("binary") << QByteArray("\0\xff\x14\x00\n\r\x01", 7);
    QTest::newRow("a lot of bytes") << QByteArray(1 << 20, 'x');
    QTest::newRow("request without line end") << QByteArrayLiteral("0x1400");
    QTest::newRow("request cut short") << QByteArrayLiteral("0x14");
    QTest::newRow("nothing") << QByteArray();
}

void TestSingleInstance::malformedRequestsAreIgnored() {
    QFETCH(QByteArray, bytes);

    SingleInstance running;
    QVERIFY(running.listen(socketName()));
    QSignalSpy spy(&running, &SingleInstance::restoreRequested);

    // The peer stays connected: the running copy has to drop it, at once for
    // wrong bytes, after a while for a request that never gets complete.
    QLocalSocket peer;
    connectAndWrite(peer, socketName(), bytes);
    QSignalSpy dropped(&peer, &QLocalSocket::disconnected);
    // Ten seconds leaves room for the wait before the server drops a request that never completes.
    QVERIFY(dropped.wait(10000));
    // No dropped peer may have emitted a request.
    QCOMPARE(spy.count(), 0);

    // It still answers a proper request afterwards.
    QVERIFY(SingleInstance::sendRestoreRequest(socketName()));
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
