/*
 * Tests three shell helpers: the program folder, the Delay wait, and the temp folder.
 * ProgramFolder() defaults to the executable's folder with a trailing slash; SetProgramFolder()
 * overrides it, and an empty string restores the default. Delay() must wait longer than asked,
 * handle queued events and timers while it waits, and sleep instead of spinning, which is measured
 * in processor time through getrusage. GetTempFolder() follows TMPDIR and ends in exactly one
 * slash.
 */
#include "shell/Clock.h"
#include "shell/UnitGlobal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

class TestUnitGlobal : public QObject {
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

void TestUnitGlobal::cleanup() {
    // Restores the executable folder after every slot so that an override never leaks into the
    // next test.
    SetProgramFolder(QString());
}

void TestUnitGlobal::programFolderDefaultsToExecutableFolder() {
    const QString folder = ProgramFolder();
    QVERIFY(folder.endsWith(QLatin1Char('/')));
    // The test program itself lies in that folder.
    QVERIFY(QFile::exists(folder + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    // Both sides are canonicalised so that a symlinked path still counts as the same folder.
    QCOMPARE(QDir(folder).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

void TestUnitGlobal::programFolderOverride_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("appendSlash");

    QTest::newRow("without trailing slash") << QStringLiteral("world") << false;
    QTest::newRow("with trailing slash") << QStringLiteral("world") << true;
    QTest::newRow("nested Chinese name") << QStringLiteral("工地/日记") << false;
}

void TestUnitGlobal::programFolderOverride() {
    QFETCH(QString, relative);
    QFETCH(bool, appendSlash);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(relative));
    const QString folder = dir.filePath(relative);

    SetProgramFolder(appendSlash ? folder + QLatin1Char('/') : folder);
    // With or without a trailing slash on input, the result ends in exactly one slash.
    QCOMPARE(ProgramFolder(), folder + QLatin1Char('/'));
}

void TestUnitGlobal::programFolderEmptyOverrideRestoresExecutableFolder() {
    const QString executableFolder = ProgramFolder();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    SetProgramFolder(dir.path());
    QVERIFY(ProgramFolder() != executableFolder);
    SetProgramFolder(QString());
    // The empty override gives back exactly the string returned before the override, slash
    // included.
    QCOMPARE(ProgramFolder(), executableFolder);
}

void TestUnitGlobal::delayWaitsLongerThanAsked_data() {
    QTest::addColumn<quint32>("milliseconds");

    QTest::newRow("zero") << quint32(0);
    QTest::newRow("one") << quint32(1);
    QTest::newRow("short") << quint32(30);
    QTest::newRow("longer") << quint32(120);
}

void TestUnitGlobal::delayWaitsLongerThanAsked() {
    QFETCH(quint32, milliseconds);

    const quint32 before = Clock::tickCount();
    Delay(milliseconds);
    // Unsigned subtraction still gives the right difference when the tick count wraps around
    // between the two reads.
    const quint32 waited = Clock::tickCount() - before;
    // Strictly longer: even Delay(0) waits for the tick count to move on.
    QVERIFY2(waited > milliseconds, qPrintable(QStringLiteral("waited %1 ms").arg(waited)));
}

void TestUnitGlobal::delayProcessesWaitingEvents() {
    int calls = 0;
    QMetaObject::invokeMethod(
        this, [&calls] { ++calls; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [&calls] { ++calls; }, Qt::QueuedConnection);
    QCOMPARE(calls, 0);

    // Even a zero wait runs both queued calls, so calls moves from 0 to 2.
    Delay(0);
    QCOMPARE(calls, 2);
}

void TestUnitGlobal::delayRunsTimersThatFallDue() {
    bool fired = false;
    QTimer::singleShot(10, this, [&fired] { fired = true; });

    // The 10 ms timer falls due well inside the 200 ms wait and must fire during it.
    Delay(200);
    QVERIFY(fired);
}

// Processor time of this thread, in milliseconds.
static double threadCpuMs() {
    rusage usage{};
    // RUSAGE_THREAD counts only this thread; user and system time are added together and converted
    // to milliseconds.
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0 +
           usage.ru_stime.tv_usec / 1000.0;
}

void TestUnitGlobal::delayWaitsWithoutSpinning() {
    // A wait that keeps looking at the clock burns the processor the whole
    // time; one that sleeps on the event queue uses next to nothing of it.
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuMs();
    Delay(300);
    const double cpu = threadCpuMs() - cpuBefore;
    const qint64 waited = wall.elapsed();
    // At most a quarter of the wall time: for a 300 ms wait, less than 75 ms of processor time.
    QVERIFY2(cpu < waited / 4.0, qPrintable(QStringLiteral("%1 ms of processor time in %2 ms").arg(cpu).arg(waited)));
}

void TestUnitGlobal::tempFolder_data() {
    QTest::addColumn<bool>("trailingSlashInEnvironment");

    QTest::newRow("TMPDIR without slash") << false;
    QTest::newRow("TMPDIR with slash") << true;
}

void TestUnitGlobal::tempFolder() {
    QFETCH(bool, trailingSlashInEnvironment);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Canonical path, so the expected value matches exactly what TMPDIR is set to.
    const QString folder = QDir(dir.path()).canonicalPath();

    const QByteArray saved = qgetenv("TMPDIR");
    // Presence is recorded apart from the value, so an unset TMPDIR is unset again instead of
    // being left set to an empty value.
    const bool hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", (trailingSlashInEnvironment ? folder + QLatin1Char('/') : folder).toLocal8Bit());
    const QString result = GetTempFolder();
    if (hadTmpDir)
        qputenv("TMPDIR", saved);
    else
        qunsetenv("TMPDIR");

    // Either form of TMPDIR yields the folder with one trailing slash.
    QCOMPARE(result, folder + QLatin1Char('/'));
}

QTEST_GUILESS_MAIN(TestUnitGlobal)
#include "tst_unitglobal.moc"
