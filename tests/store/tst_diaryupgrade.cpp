/*
 * Tests opening diary files written under older or unsupported schema versions. A first-version
 * diary or a photo-version diary is upgraded in place when the module opens it, until its
 * user_version and every sqlite_master object match a freshly made template. A step that fails
 * leaves the file byte for byte as it was, and versions above the program's or below zero are
 * refused with a message naming the file. Each test builds its file through DiaryFixture or
 * TestWorld, drives opening through the fixture's module, and then inspects the file through the
 * helpers below.
 */
#include "core/AppSettings.h"
#include "core/DataError.h"
#include "store/DiaryFiles.h"
#include "store/PhotoStore.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "util/DiaryFixture.h"
#include "util/TestWorld.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Each call opens a new connection with the default password, and the returned pointer lives only
// for the caller's expression, so each helper call reads the file as it stands at that moment.
std::unique_ptr<SqlCipherConnection> openDb(const QString& path) {
    return SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
}

// A file whose user_version was never set reads 0, which is how the tests recognise a
// first-version diary.
qint64 userVersion(const QString& path) {
    return openDb(path)->select(QStringLiteral("PRAGMA user_version")).rows.at(0).at(0).toLongLong();
}

// Every object of the file: type, name, table and statement, one a line.
QStringList objects(const QString& path) {
    // Ordering by name makes two lists comparable with QCOMPARE whatever order the objects were
    // created in; joining gives strings such as "index|JrnlPhotosDay|JrnlPhotos|CREATE INDEX ...".
    QStringList found;
    for (const SqlRow& row :
         openDb(path)->select(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name")).rows)
        found << QStringList{QString::fromUtf8(row.at(0).toByteArray()), QString::fromUtf8(row.at(1).toByteArray()),
                             QString::fromUtf8(row.at(2).toByteArray()), QString::fromUtf8(row.at(3).toByteArray())}
                     .join(QLatin1Char('|'));
    return found;
}

// The image and thumbnail are short literal byte strings, and the taken time is a null QDateTime.
NewPhoto somePhoto() {
    return {QStringLiteral("基坑"), QDateTime(), QByteArrayLiteral("\xFF\xD8\xFF\xE0 image"),
            QByteArrayLiteral("\xFF\xD8\xFF\xE0 thumb")};
}

} // namespace

// The slots run as QtTest cases; each _data slot fills rows, and its namesake runs once for each
// row.
class TestDiaryUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newDiaryIsOfTheCurrentVersion();
    void oldDiaryIsUpgradedWhenOpened();
    void photoDiaryIsUpgradedWhenOpened();
    void failedUpgradeLeavesTheFileAsItWas_data();
    void failedUpgradeLeavesTheFileAsItWas();
    void newerOrUnknownVersionRefused_data();
    void newerOrUnknownVersionRefused();
};

// The template the build ships, and any diary made afresh, is of this
// program's version, with the photo table, its index and the trigger.
void TestDiaryUpgrade::newDiaryIsOfTheCurrentVersion() {
    TestWorld world;
    QCOMPARE(userVersion(world.templatePath()), qint64(Schema::DiaryVersion));
    const QStringList made = objects(world.templatePath());
    // The filter matches any field, so a count of three also shows that no object other than the
    // table, the index and the trigger names the photo table.
    QCOMPARE(made.filter(QStringLiteral("JrnlPhotos")).size(), 3);
    // The statements are compared as SQLite stores their text, so any change to the schema SQL,
    // even in spacing, has to be made here too.
    QVERIFY(made.contains(QStringLiteral("index|JrnlPhotosDay|JrnlPhotos|CREATE INDEX JrnlPhotosDay ON "
                                         "JrnlPhotos(hd_did, hd_order)")));
    QVERIFY(
        made.contains(QStringLiteral("trigger|JrnlPhotosOfDeletedDay|JrnlDocs|CREATE TRIGGER JrnlPhotosOfDeletedDay "
                                     "AFTER DELETE ON JrnlDocs BEGIN DELETE FROM JrnlPhotos WHERE hd_did = "
                                     "old.hd_did; END")));
    QVERIFY(made.contains(QStringLiteral(
        "table|JrnlPhotos|JrnlPhotos|CREATE TABLE JrnlPhotos (hd_pid INTEGER PRIMARY KEY AUTOINCREMENT, "
        "hd_did INTEGER, hd_order INTEGER, hd_caption TEXT, hd_taken DATETIME, hd_image BLOB, hd_thumb BLOB)")));
}

// A diary of the first version opens with its days and crews, comes out of
// it with the photo table and version 1, and takes photos; it passes the
// import check before and after. Opening it again writes nothing.
void TestDiaryUpgrade::oldDiaryIsUpgradedWhenOpened() {
    DiaryFixture f;
    makeFirstVersionDiary(f.path);
    QCOMPARE(userVersion(f.path), qint64(0));
    QVERIFY(!openDb(f.path)->hasTable(Schema::JrnlPhotos().name));
    // The import check has to accept the old file as it is, before any upgrade.
    DiaryFiles::checkDiaryFile(f.path, AppSettings::defaultDatabasePassword());

    // Opening through the module performs the upgrade; the reads that follow show the old rows
    // survived, and only then is the version checked.
    f.module.openDiary(DiaryFile);
    QCOMPARE(f.shownDates(), QList<QDate>{QDate(2026, 11, 2)});
    QCOMPARE(f.docs("hd_fair")->asString(), QStringLiteral("旧日记"));
    QCOMPARE(f.crew("hd_part")->asString(), QStringLiteral("一层"));
    QCOMPARE(f.crew("hd_cname")->asString(), QStringLiteral("钢筋班"));
    QCOMPARE(userVersion(f.path), qint64(Schema::DiaryVersion));

    TestWorld fresh;
    // Comparing every object with a fresh template shows the upgrade writes the same statements,
    // not just tables with the same names.
    QCOMPARE(objects(f.path), objects(fresh.templatePath()));
    DiaryFiles::checkDiaryFile(f.path, AppSettings::defaultDatabasePassword());
    const auto db = openDb(f.path);
    // Adding and reading back a photo shows the upgraded table takes writes.
    PhotoStore(*db).add(1, {somePhoto()});
    QCOMPARE(PhotoStore(*db).photos(1).size(), 1);

    // The second opening starts from the file as the module left it, and equal bytes show that
    // opening an up-to-date diary writes nothing.
    f.module.closeDiary();
    const QByteArray upgraded = TestWorld::readBytes(f.path);
    f.module.openDiary(DiaryFile);
    QCOMPARE(TestWorld::readBytes(f.path), upgraded);
}

// A diary of the photo version keeps its days and photos, gains the tables of
// signatures, and passes the import check before and after.
void TestDiaryUpgrade::photoDiaryIsUpgradedWhenOpened() {
    DiaryFixture f;
    // The fixture's file is removed so that create starts from an empty path.
    QFile::remove(f.path);
    {
        const auto db = SqlCipherConnection::create(f.path, AppSettings::defaultDatabasePassword());
        // Version 1 is the photo version, with no signature tables; the block ends the connection
        // before the module opens the file.
        Schema::createDiary(*db, 1);
        db->executeScript(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('2026-11-02', '有照片')"));
        PhotoStore(*db).add(1, {somePhoto()});
    }
    QCOMPARE(userVersion(f.path), qint64(1));
    QVERIFY(!openDb(f.path)->hasTable(Schema::JrnlSignatures().name));

    f.module.openDiary(DiaryFile);
    QCOMPARE(f.docs("hd_fair")->asString(), QStringLiteral("有照片"));
    QCOMPARE(userVersion(f.path), qint64(Schema::DiaryVersion));
    TestWorld fresh;
    QCOMPARE(objects(f.path), objects(fresh.templatePath()));
    const auto db = openDb(f.path);
    QCOMPARE(PhotoStore(*db).photos(1).size(), 1);
    // The signatures table is created empty by the upgrade.
    QCOMPARE(db->select(QStringLiteral("SELECT count(*) FROM JrnlSignatures")).rows.at(0).at(0).toLongLong(), 0);
}

void TestDiaryUpgrade::failedUpgradeLeavesTheFileAsItWas_data() {
    QTest::addColumn<QString>("obstacle");
    // Each stops the upgrade at another of its statements.
    QTest::newRow("a table where the photo table goes") << QStringLiteral("CREATE TABLE JrnlPhotos (hd_x TEXT)");
    QTest::newRow("a table of the index's name") << QStringLiteral("CREATE TABLE JrnlPhotosDay (hd_x TEXT)");
    QTest::newRow("a trigger of the same name")
        << QStringLiteral("CREATE TRIGGER JrnlPhotosOfDeletedDay AFTER INSERT ON JrnlDocs BEGIN SELECT 1; END");
    // The last step, after the photo table was made in the same transaction.
    QTest::newRow("a table where the signatures go") << QStringLiteral("CREATE TABLE JrnlSignatures (hd_x TEXT)");
}

// A failure halfway leaves no part of the upgrade behind: the file keeps its
// bytes, its version and its objects, and the diary stays closed.
void TestDiaryUpgrade::failedUpgradeLeavesTheFileAsItWas() {
    QFETCH(QString, obstacle);
    DiaryFixture f;
    makeFirstVersionDiary(f.path);
    // The obstacle is added before the snapshot, so the expected bytes and objects already include
    // it.
    openDb(f.path)->executeScript(obstacle);
    const QByteArray before = TestWorld::readBytes(f.path);
    const QStringList objectsBefore = objects(f.path);

    try {
        f.module.openDiary(DiaryFile);
        // QFAIL ends the test, so it is reached only if openDiary did not throw.
        QFAIL("the diary opened");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(f.path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("文件没有改变")), qPrintable(e.message()));
        // The message must name the file and say it is unchanged, without echoing the failing SQL
        // statement.
        QVERIFY2(!e.message().contains(QStringLiteral("CREATE")), qPrintable(e.message()));
    }
    // The days model staying inactive shows that the failed opening left no diary open.
    QVERIFY(!f.module.days()->isActive());
    QCOMPARE(TestWorld::readBytes(f.path), before);
    QCOMPARE(userVersion(f.path), qint64(0));
    QCOMPARE(objects(f.path), objectsBefore);
    // No rollback journal may be left beside the diary.
    QVERIFY(!QFileInfo::exists(f.path + QStringLiteral("-journal")));
}

void TestDiaryUpgrade::newerOrUnknownVersionRefused_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("reason");
    // The reason quotes the number as read; numbers above the program's version and negative
    // numbers get different wording.
    QTest::newRow("next version") << 3 << QStringLiteral("版本（3）比本程序新，请升级程序");
    QTest::newRow("far newer") << 1000 << QStringLiteral("版本（1000）比本程序新，请升级程序");
    QTest::newRow("negative") << -1 << QStringLiteral("版本（-1）不是本程序的版本");
}

void TestDiaryUpgrade::newerOrUnknownVersionRefused() {
    QFETCH(int, version);
    QFETCH(QString, reason);
    DiaryFixture f;
    // Only the user_version of the fixture's file is changed, so the refusal depends on that
    // number alone.
    openDb(f.path)->executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
    const QByteArray before = TestWorld::readBytes(f.path);
    try {
        f.module.openDiary(DiaryFile);
        QFAIL("the diary opened");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(f.path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    QVERIFY(!f.module.days()->isActive());
    // A refused file must not be touched, not even by an upgrade attempt.
    QCOMPARE(TestWorld::readBytes(f.path), before);
}

// Runs the slots without a GUI application; the moc include supplies meta-object code for the
// Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestDiaryUpgrade)
#include "tst_diaryupgrade.moc"
