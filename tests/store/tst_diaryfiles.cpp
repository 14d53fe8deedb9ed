#include "store/DataError.h"
#include "store/DiaryFiles.h"
#include "util/TestWorld.h"

#include <QDir>
#include <QTest>

class TestDiaryFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesWhole();
    void refusesAndLeavesNothing_data();
    void refusesAndLeavesNothing();
};

void TestDiaryFiles::copiesWhole() {
    TestWorld world;
    const QString target = world.path(QStringLiteral("UsersData/copy.mdb"));
    DiaryFiles::CopyNew(world.templatePath(), target);
    QCOMPARE(TestWorld::readBytes(target), TestWorld::readBytes(world.templatePath()));
    QCOMPARE(QDir(world.path(QStringLiteral("UsersData"))).entryList(QDir::Files),
             QStringList{QStringLiteral("copy.mdb")});
}

void TestDiaryFiles::refusesAndLeavesNothing_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("target exists") << QStringLiteral("CommData/JrnlComm.mdb") << QStringLiteral("UsersData/old.mdb")
                                   << QStringList{QStringLiteral("old.mdb")};
    QTest::newRow("source missing") << QStringLiteral("CommData/none.mdb") << QStringLiteral("UsersData/new.mdb")
                                    << QStringList{QStringLiteral("old.mdb")};
    QTest::newRow("source is a folder") << QStringLiteral("CommData") << QStringLiteral("UsersData/new.mdb")
                                        << QStringList{QStringLiteral("old.mdb")};
    QTest::newRow("target folder missing")
        << QStringLiteral("CommData/JrnlComm.mdb") << QStringLiteral("UsersData/none/new.mdb")
        << QStringList{QStringLiteral("old.mdb")};
}

void TestDiaryFiles::refusesAndLeavesNothing() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QStringList, left);
    TestWorld world;
    const QString old = world.path(QStringLiteral("UsersData/old.mdb"));
    QVERIFY(TestWorld::writeBytes(old, "old diary"));
    QVERIFY_THROWS_EXCEPTION(DataError, DiaryFiles::CopyNew(world.path(source), world.path(target)));
    QCOMPARE(QDir(world.path(QStringLiteral("UsersData"))).entryList(QDir::Files), left);
    QCOMPARE(TestWorld::readBytes(old), QByteArray("old diary"));
}

QTEST_GUILESS_MAIN(TestDiaryFiles)
#include "tst_diaryfiles.moc"
