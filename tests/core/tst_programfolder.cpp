/*
 * Tests the folder helpers and the event-processing wait. programFolder ends in a slash and is the
 * executable's folder unless setProgramFolder has given another, which an empty string undoes.
 * delayProcessingEvents runs queued calls and due timers while it waits, waits strictly longer
 * than asked, and sleeps rather than polls. tempFolder follows TMPDIR with exactly one trailing
 * slash. cleanup clears the override after every function and row, so the default checks do not
 * depend on the order tests run in.
 */
#include "core/Clock.h"
#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

class TestProgramFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void programFolderDefaultsToExecutableFolder();
    void programFolderOverride_data();
    void programFolderOverride();
    void programFolderEmptyOverrideRestoresExecutableFolder();

    void delayWaitsLongerThanAsked_data();
    void delayWaitsLongerThanAsked();
    void delayProcessesWaitingEvents();
    void delayRunsTimersThatFallDue();
    void delayWaitsWithoutSpinning();

    void tempFolder_data();
    void tempFolder();
};

// Runs after each test function and each data row, so an override set by one row never reaches the
// next.
void TestProgramFolder::cleanup() {
    ::setProgramFolder(QString());
}

void TestProgramFolder::programFolderDefaultsToExecutableFolder() {
    const QString folder = ::programFolder();
    QVERIFY(folder.endsWith(QLatin1Char('/')));
    // The test program itself lies in that folder.
    QVERIFY(QFile::exists(folder + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    // Canonical paths are compared so that a symbolic link or a differently written path on either
    // side does not fail an otherwise equal folder.
    QCOMPARE(QDir(folder).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

void TestProgramFolder::programFolderOverride_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("appendSlash");

    QTest::newRow("without trailing slash") << QStringLiteral("world") << false;
    QTest::newRow("with trailing slash") << QStringLiteral("world") << true;
    QTest::newRow("nested Chinese name") << QStringLiteral("工地/日记") << false;
}

void TestProgramFolder::programFolderOverride() {
    QFETCH(QString, relative);
    QFETCH(bool, appendSlash);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(relative));
    const QString folder = dir.filePath(relative);

    ::setProgramFolder(appendSlash ? folder + QLatin1Char('/') : folder);
    // Both "world" rows end as folder + "/": a trailing slash on input is not doubled, so
    // ".../world/" stays ".../world/".
    QCOMPARE(::programFolder(), folder + QLatin1Char('/'));
}

void TestProgramFolder::programFolderEmptyOverrideRestoresExecutableFolder() {
    const QString executableFolder = ::programFolder();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    ::setProgramFolder(dir.path());
    QVERIFY(::programFolder() != executableFolder);
    ::setProgramFolder(QString());
    QCOMPARE(::programFolder(), executableFolder);
}

void TestProgramFolder::delayWaitsLongerThanAsked_data() {
    QTest::addColumn<quint32>("milliseconds");

    QTest::newRow("zero") << quint32(0);
    QTest::newRow("one") << quint32(1);
    QTest::newRow("short") << quint32(30);
    QTest::newRow("longer") << quint32(120);
}

void TestProgramFolder::delayWaitsLongerThanAsked() {
    QFETCH(quint32, milliseconds);

    const quint32 before = Clock::tickCount();
    ::delayProcessingEvents(milliseconds);
    // Unsigned subtraction stays right even if the tick count wraps between the two readings.
    const quint32 waited = Clock::tickCount() - before;
    // Strictly longer: even ::delayProcessingEvents(0) waits for the tick count to move on.
    QVERIFY2(waited > milliseconds, qPrintable(QStringLiteral("waited %1 ms").arg(waited)));
}

void TestProgramFolder::delayProcessesWaitingEvents() {
    int calls = 0;
    QMetaObject::invokeMethod(
        this, [&calls] { ++calls; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [&calls] { ++calls; }, Qt::QueuedConnection);
    // Queued calls run only when events are processed, so none has run yet.
    QCOMPARE(calls, 0);

    ::delayProcessingEvents(0);
    QCOMPARE(calls, 2);
}

void TestProgramFolder::delayRunsTimersThatFallDue() {
    bool fired = false;
    QTimer::singleShot(10, this, [&fired] { fired = true; });

    ::delayProcessingEvents(200);
    QVERIFY(fired);
}

// Processor time of this thread, in milliseconds.
static double threadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // User and system time together, each turned from seconds and microseconds into milliseconds.
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0 +
           usage.ru_stime.tv_usec / 1000.0;
}

void TestProgramFolder::delayWaitsWithoutSpinning() {
    // A wait that keeps looking at the clock burns the processor the whole
    // time; one that sleeps on the event queue uses next to nothing of it.
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuMs();
    ::delayProcessingEvents(300);
    const double cpu = threadCpuMs() - cpuBefore;
    const qint64 waited = wall.elapsed();
    // Processor time must stay under a quarter of the wall time: for a 300 ms wait, less than 75
    // ms.
    QVERIFY2(cpu < waited / 4.0, qPrintable(QStringLiteral("%1 ms of processor time in %2 ms").arg(cpu).arg(waited)));
}

void TestProgramFolder::tempFolder_data() {
    QTest::addColumn<bool>("trailingSlashInEnvironment");

    QTest::newRow("TMPDIR without slash") << false;
    QTest::newRow("TMPDIR with slash") << true;
}

void TestProgramFolder::tempFolder() {
    QFETCH(bool, trailingSlashInEnvironment);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QDir(dir.path()).canonicalPath();

    const QByteArray saved = qgetenv("TMPDIR");
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
    // set is read separately in order to restore it exactly.
    const bool hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", (trailingSlashInEnvironment ? folder + QLatin1Char('/') : folder).toLocal8Bit());
    const QString result = ::tempFolder();
    // The variable is put back before QCOMPARE, which returns from the function on failure and
    // would otherwise leave the changed TMPDIR for later tests.
    if (hadTmpDir)
        qputenv("TMPDIR", saved);
    else
        qunsetenv("TMPDIR");

    QCOMPARE(result, folder + QLatin1Char('/'));
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
