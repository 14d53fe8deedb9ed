// Files that are gone when their process dies before they are put in place.
// A copy of this program holds such a file until the test kills it.
#include "store/VanishingFile.h"
#include "util/TestWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const QString HoldFlag = QStringLiteral("--hold-file");
const QByteArray Secret("第三层楼板浇筑，钢筋班八人。");

using Naming = VanishingFile::Naming;

// Everything in a folder, hidden files included.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The child: makes a file in folder, writes the secret into it, says so and
// waits for its end.
int holdFile(const QString& folder, Naming naming) {
    VanishingFile file(folder, naming);
    if (!file.create() || file.write(Secret) != Secret.size() || !file.flush())
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    std::getchar();
    return 0;
}

// A copy of this program that holds a file in folder until it is killed.
class Holder {
public:
    Holder(const QString& folder, Naming naming) {
        m_process.start(
            QCoreApplication::applicationFilePath(),
            {HoldFlag, folder, naming == Naming::Named ? QStringLiteral("named") : QStringLiteral("unnamed")});
    }
    ~Holder() { kill(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool waitUntilHeld() {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(-1))
                return false;
        return m_process.readLine() == "ready\n";
    }
    void kill() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(-1);
    }

private:
    QProcess m_process;
};

} // namespace

class TestVanishingFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placedFileIsTheWholeTarget_data();
    void placedFileIsTheWholeTarget();
    void keepsAnExistingTargetWhenAskedTo_data();
    void keepsAnExistingTargetWhenAskedTo();
    void unplacedFileGoesWithItsObject_data();
    void unplacedFileGoesWithItsObject();
    void killedProcessLeavesNothing();
    void leftFileOfAKilledProcessIsSwept();
    void sweepLeavesLiveAndForeignFiles();
};

void TestVanishingFile::placedFileIsTheWholeTarget_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("earlier");
    QTest::newRow("without a name, new target") << false << false;
    QTest::newRow("without a name, replacing") << false << true;
    QTest::newRow("named, new target") << true << false;
    QTest::newRow("named, replacing") << true << true;
}

// The target is the new file, readable and whole; nothing else is left.
void TestVanishingFile::placedFileIsTheWholeTarget() {
    QFETCH(bool, named);
    QFETCH(bool, earlier);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("日记册.pdf"));
    if (earlier)
        QVERIFY(TestWorld::writeBytes(target, "an earlier volume"));
    {
        VanishingFile file(dir.path(), named ? Naming::Named : Naming::Unnamed);
        QVERIFY2(file.create(), qPrintable(file.errorString()));
        QCOMPARE(file.hasName(), named);
        QCOMPARE(file.write(Secret), Secret.size());
        QVERIFY(file.flush());
        // Other code reads the file through its path while it is being made.
        QCOMPARE(TestWorld::readBytes(file.path()), Secret);
        QVERIFY2(file.placeAt(target, true), qPrintable(file.errorString()));
    }
    QCOMPARE(TestWorld::readBytes(target), Secret);
    QCOMPARE(entries(dir.path()), QStringList(QStringLiteral("日记册.pdf")));
}

void TestVanishingFile::keepsAnExistingTargetWhenAskedTo_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("without a name") << false;
    QTest::newRow("named") << true;
}

void TestVanishingFile::keepsAnExistingTargetWhenAskedTo() {
    QFETCH(bool, named);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("12345678.mdb"));
    QVERIFY(TestWorld::writeBytes(target, "somebody's diary"));
    {
        VanishingFile file(dir.path(), named ? Naming::Named : Naming::Unnamed);
        QVERIFY(file.create());
        QCOMPARE(file.write(Secret), Secret.size());
        QVERIFY(!file.placeAt(target, false));
        QCOMPARE(file.errorString(), QStringLiteral("同名的文件已经存在。"));
    }
    QCOMPARE(TestWorld::readBytes(target), QByteArray("somebody's diary"));
    QCOMPARE(entries(dir.path()), QStringList(QStringLiteral("12345678.mdb")));

    // A free name is taken without replacing anything.
    VanishingFile file(dir.path(), named ? Naming::Named : Naming::Unnamed);
    QVERIFY(file.create());
    QCOMPARE(file.write(Secret), Secret.size());
    QVERIFY2(file.placeAt(dir.filePath(QStringLiteral("87654321.mdb")), false), qPrintable(file.errorString()));
    QCOMPARE(TestWorld::readBytes(dir.filePath(QStringLiteral("87654321.mdb"))), Secret);
}

void TestVanishingFile::unplacedFileGoesWithItsObject_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("without a name") << false;
    QTest::newRow("named") << true;
}

void TestVanishingFile::unplacedFileGoesWithItsObject() {
    QFETCH(bool, named);
    QTemporaryDir dir;
    {
        VanishingFile file(dir.path(), named ? Naming::Named : Naming::Unnamed);
        QVERIFY(file.create());
        QCOMPARE(file.write(Secret), Secret.size());
        QVERIFY(file.flush());
        QCOMPARE(entries(dir.path()).size(), named ? 1 : 0);
    }
    QCOMPARE(entries(dir.path()), QStringList());
}

// The file holds the diary's text as it is written: a process killed then
// leaves nothing in the folder.
void TestVanishingFile::killedProcessLeavesNothing() {
    QTemporaryDir dir;
    Holder holder(dir.path(), Naming::Unnamed);
    QVERIFY(holder.waitUntilHeld());
    holder.kill();
    QCOMPARE(entries(dir.path()), QStringList());
}

// A named file is left by a killed process; the next file made in its
// folder removes it.
void TestVanishingFile::leftFileOfAKilledProcessIsSwept() {
    QTemporaryDir dir;
    {
        Holder holder(dir.path(), Naming::Named);
        QVERIFY(holder.waitUntilHeld());
    }
    const QStringList left = entries(dir.path());
    QCOMPARE(left.size(), 1);
    // The database engine's journal of it, left when it was writing.
    QVERIFY(TestWorld::writeBytes(dir.filePath(left.constFirst() + QStringLiteral("-journal")), "journal"));
    VanishingFile file(dir.path());
    QVERIFY(file.create());
    QCOMPARE(entries(dir.path()), QStringList());
}

// A sweep removes neither the file of a live process (nor its journal) nor
// files that only look like ours.
void TestVanishingFile::sweepLeavesLiveAndForeignFiles() {
    QTemporaryDir dir;
    Holder holder(dir.path(), Naming::Named);
    QVERIFY(holder.waitUntilHeld());
    const QStringList live = entries(dir.path());
    QCOMPARE(live.size(), 1);
    QTemporaryDir elsewhere;
    const QString linked = elsewhere.filePath(QStringLiteral("target"));
    QVERIFY(TestWorld::writeBytes(linked, "not ours"));
    QVERIFY(QFile::link(linked, dir.filePath(QStringLiteral(".quillon-0123abcd.part"))));
    QStringList foreign{live.constFirst() + QStringLiteral("-journal"), QStringLiteral(".quillon-stats-0123abcd.part"),
                        QStringLiteral(".quillon-0123abcd.part.bak"),   QStringLiteral(".quillon-0123ABCD.part"),
                        QStringLiteral("quillon-0123abcd.part"),        QStringLiteral(".quillon-0123abc.part")};
    for (const QString& name : std::as_const(foreign))
        QVERIFY(TestWorld::writeBytes(dir.filePath(name), "keep me"));
    const QStringList before = entries(dir.path());

    VanishingFile::sweepFolder(dir.path());
    QCOMPARE(entries(dir.path()), before);
    QCOMPARE(TestWorld::readBytes(linked), QByteArray("not ours"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments.at(1) == HoldFlag)
        return holdFile(arguments.at(2), arguments.at(3) == u"named" ? Naming::Named : Naming::Unnamed);
    TestVanishingFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vanishingfile.moc"
