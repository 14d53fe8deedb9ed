/*
 * Checks what protectProcess leaves behind in the test process: new folders and files, including
 * ones written through QSaveFile, come out owner-only even under a 022 umask, and core dumps are
 * off. initTestCase must run first, since every later check reads the state it sets.
 */
#include "core/ProcessSecurity.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Returns the permission bits with setuid, setgid and sticky kept, so a folder open to its owner
// alone reads 0700; a path stat cannot reach gives -1, which no comparison here accepts.
int mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

} // namespace

class TestProcessSecurity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void newFilesAndFoldersAreOwnerOnly();
    void noCoreDumps();
};

void TestProcessSecurity::initTestCase() {
    ::umask(022);
    protectProcess();
}

void TestProcessSecurity::newFilesAndFoldersAreOwnerOnly() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("made"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(mode(folder), 0700);

    QFile plain(folder + QStringLiteral("/plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QCOMPARE(mode(plain.fileName()), 0600);

    // Files written whole under a temporary name, as the keyword history is.
    QSaveFile saved(folder + QStringLiteral("/history.kwd"));
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.write("钢筋\r\n");
    QVERIFY(saved.commit());
    QCOMPARE(mode(saved.fileName()), 0600);
}

void TestProcessSecurity::noCoreDumps() {
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
    QCOMPARE(limit.rlim_cur, rlim_t(0));
    // A hard limit of 0 as well keeps the process from raising the soft limit again.
    QCOMPARE(limit.rlim_max, rlim_t(0));
    QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

QTEST_GUILESS_MAIN(TestProcessSecurity)
#include "tst_processsecurity.moc"
