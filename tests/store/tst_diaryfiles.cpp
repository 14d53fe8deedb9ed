#include "shell/AppSettings.h"
#include "store/DataError.h"
#include "store/DiaryFiles.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "util/DiaryFixture.h"
#include "util/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

enum class Source { Missing, Empty, Text, Registry, OtherKey, Truncated, Damaged, MissingColumn };

QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A diary of many pages, so that cutting or spoiling a stretch of it hits data.
void fillDiary(DiaryFixture& f, int days) {
    for (int d = 1; d <= days; ++d)
        f.addDay(day(2026, 11, d), {{"hd_fair", QStringLiteral("晴%1").arg(d)}, {"hd_meeting", QString(600, u'会')}});
}

// Leaves at path a file that must not be taken for a diary.
void makeSource(Source kind, const QString& path, const QString& goodDiary, const TestWorld& world) {
    switch (kind) {
    case Source::Missing:
        break;
    case Source::Empty:
        TestWorld::writeBytes(path, QByteArray());
        break;
    case Source::Text:
        TestWorld::writeBytes(path, QByteArrayLiteral("2026-11-01 晴\r\n浇筑二层楼板。\r\n"));
        break;
    case Source::Registry:
        QFile::copy(world.registryPath(), path);
        break;
    case Source::OtherKey:
        Schema::createDiary(*SqlCipherConnection::create(path, QStringLiteral("another password")));
        break;
    case Source::Truncated: {
        const QByteArray whole = TestWorld::readBytes(goodDiary);
        TestWorld::writeBytes(path, whole.left(whole.size() / 2));
        break;
    }
    case Source::Damaged: {
        QByteArray bytes = TestWorld::readBytes(goodDiary);
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = static_cast<char>(~bytes[i]);
        TestWorld::writeBytes(path, bytes);
        break;
    }
    case Source::MissingColumn: {
        TableDef docs = Schema::JrnlDocs();
        docs.columns.removeLast();
        const auto db = SqlCipherConnection::create(path, AppSettings::defaultDatabasePassword());
        db->executeScript(Schema::createTableSql(docs) + QLatin1Char(';') +
                          Schema::createTableSql(Schema::JrnlClassStatus()) + QLatin1Char(';') +
                          Schema::createTableSql(Schema::JrnlClassDocs()));
        break;
    }
    }
}

} // namespace

Q_DECLARE_METATYPE(Source)

class TestDiaryFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesWhole();
    void refusesAndLeavesNothing_data();
    void refusesAndLeavesNothing();
    void exportThenImport();
    void exportWritesOneFileOnly();
    void exportFailureLeavesTarget_data();
    void exportFailureLeavesTarget();
    void exportIntoReadOnlyFolder();
    void twoUsersExportIntoOneFolder();
    void importRefused_data();
    void importRefused();
    void importFailureKeepsOldDiary();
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

// The copy holds what was stored when it was made; importing it brings exactly
// that back and keeps the diary it replaced beside it.
void TestDiaryFiles::exportThenImport() {
    DiaryFixture f;
    f.module.OpenDiary();
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("晴")}});
    f.addCrew(QStringLiteral("钢筋班"), 12);
    QTemporaryDir out;
    const QString copy = out.filePath(DiaryFile);
    QVERIFY(TestWorld::writeBytes(copy, "earlier copy"));

    DiaryFiles::ExportDiary(f.path, copy, AppSettings::defaultDatabasePassword());
    QCOMPARE(files(out.path()), QStringList{DiaryFile});
    DiaryFiles::CheckDiaryFile(copy, AppSettings::defaultDatabasePassword());
    QCOMPARE(storedFairs(copy), QStringList{QStringLiteral("晴")});

    f.addDay(day(2026, 12, 2), {{"hd_fair", QStringLiteral("雨")}});
    f.module.CloseDiary();
    const QByteArray before = TestWorld::readBytes(f.path);
    DiaryFiles::ImportDiary(copy, f.path, AppSettings::defaultDatabasePassword());

    QCOMPARE(TestWorld::readBytes(DiaryFiles::BackupPath(f.path)), before);
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), (QStringList{DiaryFile, DiaryFile + QStringLiteral(".bak")}));
    f.module.OpenDiary();
    QCOMPARE(f.shownDates(), QList<QDate>{QDate(2026, 12, 1)});
    QCOMPARE(f.module.adodsClassDocs->recordCount(), 1);
    QCOMPARE(f.module.adodsClassDocs->fieldByName(QStringLiteral("hd_name"))->value().toString(),
             QStringLiteral("钢筋班"));

    // A second import replaces the one backup.
    f.module.CloseDiary();
    const QByteArray imported = TestWorld::readBytes(f.path);
    DiaryFiles::ImportDiary(copy, f.path, AppSettings::defaultDatabasePassword());
    QCOMPARE(TestWorld::readBytes(DiaryFiles::BackupPath(f.path)), imported);
    QCOMPARE(files(QFileInfo(f.path).absolutePath()).size(), 2);
}

// While the diary is open, the copy holds every stored day and no temporary
// file stays behind, in the target folder or beside the diary.
void TestDiaryFiles::exportWritesOneFileOnly() {
    DiaryFixture f;
    f.module.OpenDiary();
    fillDiary(f, 12);
    QTemporaryDir out;
    DiaryFiles::ExportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());
    QCOMPARE(storedFairs(out.filePath(DiaryFile)), storedFairs(f.path));
    QCOMPARE(storedFairs(out.filePath(DiaryFile)).size(), 12);
    QCOMPARE(files(out.path()), QStringList{DiaryFile});
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), QStringList{DiaryFile});
}

void TestDiaryFiles::exportFailureLeavesTarget_data() {
    QTest::addColumn<bool>("ontoDiary");
    QTest::newRow("target is a folder") << false;
    QTest::newRow("target is the open diary") << true;
}

void TestDiaryFiles::exportFailureLeavesTarget() {
    QFETCH(bool, ontoDiary);
    DiaryFixture f;
    f.module.OpenDiary();
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("晴")}});
    QTemporaryDir out;
    const QString target = ontoDiary ? f.path : out.filePath(DiaryFile);
    if (!ontoDiary)
        QVERIFY(QDir().mkdir(target));
    const QStringList before = files(QFileInfo(target).absolutePath());
    const QByteArray diary = TestWorld::readBytes(f.path);

    QVERIFY_THROWS_EXCEPTION(DataError,
                             DiaryFiles::ExportDiary(f.path, target, AppSettings::defaultDatabasePassword()));
    QCOMPARE(files(QFileInfo(target).absolutePath()), before);
    QCOMPARE(TestWorld::readBytes(f.path), diary);
    QVERIFY(QFileInfo(target).isDir() != ontoDiary);
    QCOMPARE(f.module.CountDocs(), 1);
}

void TestDiaryFiles::exportIntoReadOnlyFolder() {
    if (geteuid() == 0)
        QSKIP("file permissions do not bind the superuser");
    DiaryFixture f;
    f.module.OpenDiary();
    QTemporaryDir out;
    QVERIFY(QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner));
    try {
        DiaryFiles::ExportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());
        QFAIL("the export went through");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(out.filePath(DiaryFile))), qPrintable(e.message()));
    }
    QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(files(out.path()), QStringList());
}

// Copies are named after their diaries, so two users' copies live side by side
// and a new copy of one leaves the other alone.
void TestDiaryFiles::twoUsersExportIntoOneFolder() {
    DiaryFixture f;
    f.module.OpenDiary();
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("甲的日记")}});
    const QString other = f.world.makeDiary(QStringLiteral("87654321.mdb"));
    SqlCipherConnection::open(other, AppSettings::defaultDatabasePassword())
        ->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('2026-12-02', '乙的日记')"));
    QTemporaryDir out;

    DiaryFiles::ExportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());
    DiaryFiles::ExportDiary(other, out.filePath(QStringLiteral("87654321.mdb")),
                            AppSettings::defaultDatabasePassword());
    QCOMPARE(files(out.path()), (QStringList{DiaryFile, QStringLiteral("87654321.mdb")}));
    const QByteArray otherCopy = TestWorld::readBytes(out.filePath(QStringLiteral("87654321.mdb")));
    f.addDay(day(2026, 12, 3), {{"hd_fair", QStringLiteral("甲的第二天")}});
    DiaryFiles::ExportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());

    QCOMPARE(storedFairs(out.filePath(DiaryFile)),
             (QStringList{QStringLiteral("甲的日记"), QStringLiteral("甲的第二天")}));
    QCOMPARE(storedFairs(out.filePath(QStringLiteral("87654321.mdb"))), QStringList{QStringLiteral("乙的日记")});
    QCOMPARE(TestWorld::readBytes(out.filePath(QStringLiteral("87654321.mdb"))), otherCopy);
}

void TestDiaryFiles::importRefused_data() {
    QTest::addColumn<Source>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << Source::Missing << QStringLiteral("找不到");
    QTest::newRow("empty") << Source::Empty << QStringLiteral("空的");
    QTest::newRow("text") << Source::Text << QStringLiteral("密码不对");
    QTest::newRow("registry") << Source::Registry << QStringLiteral("缺少数据表 JrnlDocs");
    QTest::newRow("other password") << Source::OtherKey << QStringLiteral("密码不对");
    QTest::newRow("truncated") << Source::Truncated << QStringLiteral("损坏");
    QTest::newRow("damaged") << Source::Damaged << QStringLiteral("损坏");
    QTest::newRow("missing column") << Source::MissingColumn << QStringLiteral("缺少字段 hd_equipment");
}

// Nothing changes for a file that is no diary of ours: the diary keeps its
// bytes and no backup or temporary file appears.
void TestDiaryFiles::importRefused() {
    QFETCH(Source, kind);
    QFETCH(QString, reason);
    DiaryFixture f;
    f.module.OpenDiary();
    fillDiary(f, 12);
    f.module.CloseDiary();
    QTemporaryDir out;
    const QString source = out.filePath(DiaryFile);
    makeSource(kind, source, f.path, f.world);
    const QByteArray diary = TestWorld::readBytes(f.path);
    const QStringList before = files(QFileInfo(f.path).absolutePath());

    try {
        DiaryFiles::CheckDiaryFile(source, AppSettings::defaultDatabasePassword());
        QFAIL("the file passed the check");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(source)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(DataError,
                             DiaryFiles::ImportDiary(source, f.path, AppSettings::defaultDatabasePassword()));
    QCOMPARE(TestWorld::readBytes(f.path), diary);
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), before);
}

// A step that fails after the checks (here the backup cannot be written) leaves
// the old diary in place and no temporary file behind.
void TestDiaryFiles::importFailureKeepsOldDiary() {
    DiaryFixture f;
    f.module.OpenDiary();
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("晴")}});
    QTemporaryDir out;
    DiaryFiles::ExportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());
    f.addDay(day(2026, 12, 2), {{"hd_fair", QStringLiteral("雨")}});
    f.module.CloseDiary();
    QVERIFY(QDir().mkdir(DiaryFiles::BackupPath(f.path)));
    const QByteArray diary = TestWorld::readBytes(f.path);
    const QStringList before = files(QFileInfo(f.path).absolutePath());

    QVERIFY_THROWS_EXCEPTION(
        DataError, DiaryFiles::ImportDiary(out.filePath(DiaryFile), f.path, AppSettings::defaultDatabasePassword()));
    QCOMPARE(TestWorld::readBytes(f.path), diary);
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), before);
    QCOMPARE(storedFairs(f.path), (QStringList{QStringLiteral("晴"), QStringLiteral("雨")}));
}

QTEST_GUILESS_MAIN(TestDiaryFiles)
#include "tst_diaryfiles.moc"
