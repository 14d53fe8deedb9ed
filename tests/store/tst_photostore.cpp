/*
 * Exercises PhotoStore against a real diary file opened through SqlCipherConnection: adding
 * photos, reading back pictures, thumbnails and captions, moving, removing and captioning them,
 * and deleting the days that own them. PhotoFixture owns a fresh diary with three days and a
 * PhotoStore on its own connection, and its helpers turn a string of letters into photos and a
 * day's listing into "order:caption" strings. The tests compare that listing with the dense
 * numbering made by ordered() to check that orders stay 1..n within each day after every change.
 * Failures are injected with SQLite triggers that raise ABORT, to show that a change stopped
 * partway leaves no rows behind and that its message hides the SQL.
 */
#include "core/AppSettings.h"
#include "core/DataError.h"
#include "store/PhotoStore.h"
#include "store/SqlCipherConnection.h"
#include "util/DataErrorText.h"
#include "util/DiaryFixture.h"
#include "util/TestWorld.h"

#include <QTest>

namespace {

// Stands for a JPEG: the store keeps the bytes and never decodes them. The
// bytes hold a NUL and no UTF-8, to show they are kept as they are.
QByteArray picture(const QString& name) {
    // The name is appended to a fixed prefix, so every picture differs from every other and a
    // thumbnail differs from its picture; the exact comparisons in picturesComeBackAsStored depend
    // on this.
    return QByteArrayLiteral("\xFF\xD8\xFF\xE0\x00\xC3\x28") + name.toUtf8();
}

// The caption is the name itself, which is why the listings show letters. A default taken is a
// null QDateTime, and picturesComeBackAsStored expects it back as null.
NewPhoto photo(const QString& name, const QDateTime& taken = QDateTime()) {
    // The thumbnail is built from name + "-thumb", so a store that swapped picture and thumbnail
    // would fail the comparisons.
    return {name, taken, picture(name), picture(name + QStringLiteral("-thumb"))};
}

// A diary of three stored days (keys 1, 2 and 3) on a connection of its own.
struct PhotoFixture {
    TestWorld world;
    QString path = world.makeDiary(QStringLiteral("diary.mdb"));
    std::unique_ptr<SqlCipherConnection> db = SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
    // The store holds *db, so the members must stay in this order: world makes the file that path
    // names, db opens it, and the store is built last and destroyed first.
    PhotoStore store{*db};

    PhotoFixture() {
        // Keys 1, 2 and 3 hold only because the table is empty before this insert.
        db->executeScript(QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES ('2026-12-01'), ('2026-12-02'), "
                                         "('2026-12-03')"));
    }

    // The captions of the day's photos in their order, each with its order.
    QStringList listed(qint64 day) const {
        QStringList found;
        // The photos are listed in the order the store returns them, and each entry's printed
        // order lets a comparison check the sequence and the numbering together.
        for (const PhotoInfo& info : store.photos(day))
            found << QStringLiteral("%1:%2").arg(info.order).arg(info.caption);
        return found;
    }

    // Adds photos named by the letters of names to the day; returns their keys by letter.
    QHash<QChar, qint64> addNamed(qint64 day, const QString& names) {
        QList<NewPhoto> photos;
        for (const QChar c : names)
            photos << photo(QString(c));
        // Keys are matched to letters by position, which assumes add returns them in the order
        // given. A repeated letter leaves only its later key in the hash.
        const QList<qint64> keys = store.add(day, photos);
        QHash<QChar, qint64> byName;
        for (qsizetype i = 0; i < names.size(); ++i)
            byName.insert(names.at(i), keys.at(i));
        return byName;
    }

    qint64 photoRows() const {
        // Counts photos over all days, so a refused add that still wrote a row anywhere would show
        // up.
        return db->select(QStringLiteral("SELECT count(*) FROM JrnlPhotos")).rows.at(0).at(0).toLongLong();
    }
};

// ordered("ACD") gives "1:A", "2:C", "3:D", the numbering every day is expected to have after any
// change.
QStringList ordered(const QString& names) {
    QStringList list;
    for (qsizetype i = 0; i < names.size(); ++i)
        list << QStringLiteral("%1:%2").arg(i + 1).arg(names.at(i));
    return list;
}

} // namespace

class TestPhotoStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void photosAreAddedAtTheEndOfTheirDay();
    void picturesComeBackAsStored();
    void addRefusesAndStoresNothing_data();
    void addRefusesAndStoresNothing();
    void moveKeepsOrdersDense_data();
    void moveKeepsOrdersDense();
    void moveOutsideTheDayRefused();
    void removeClosesTheGap();
    void captionIsKept();
    void gapsInTheStoredOrderAreClosed();
    void failedChangeLeavesEverything_data();
    void failedChangeLeavesEverything();
    void deletedDayTakesItsPhotos();
    void failedDayDeleteKeepsDayAndPhotos();
};

// Photos join the end of their day's order, in the order given, and every day
// lists only its own.
void TestPhotoStore::photosAreAddedAtTheEndOfTheirDay() {
    PhotoFixture f;
    const QList<qint64> first = f.store.add(1, {photo(QStringLiteral("基坑")), photo(QStringLiteral("钢筋"))});
    f.store.add(2, {photo(QStringLiteral("模板"))});
    // Day 2 gets a photo between the two adds to day 1, so the later photo gets order 3 only if
    // the end is counted per day.
    const QList<qint64> later = f.store.add(1, {photo(QStringLiteral("浇筑"))});
    QCOMPARE(first.size(), 2);
    QCOMPARE(later.size(), 1);
    QCOMPARE(f.listed(1), (QStringList{QStringLiteral("1:基坑"), QStringLiteral("2:钢筋"), QStringLiteral("3:浇筑")}));
    QCOMPARE(f.listed(2), QStringList{QStringLiteral("1:模板")});
    QCOMPARE(f.listed(3), QStringList());
    // The key that add returned names the third listed photo.
    QCOMPARE(f.store.photos(1).at(2).key, later.at(0));
    // An empty list adds nothing and returns no keys.
    QCOMPARE(f.store.add(3, {}), QList<qint64>());
}

// The whole picture, the thumbnail and the moment taken come back exactly,
// the pictures held by the database as BLOBs.
void TestPhotoStore::picturesComeBackAsStored() {
    PhotoFixture f;
    // A UTC moment with seconds, so the comparison at 121 checks the full time.
    const QDateTime taken(QDate(2026, 12, 1), QTime(9, 15, 30), Qt::UTC);
    const QList<qint64> keys = f.store.add(1, {photo(QStringLiteral("基坑"), taken), photo(QStringLiteral("钢筋"))});
    f.store.add(2, {photo(QStringLiteral("模板"))});

    QCOMPARE(f.store.image(keys.at(0)), picture(QStringLiteral("基坑")));
    QCOMPARE(f.store.image(keys.at(1)), picture(QStringLiteral("钢筋")));
    const QList<PhotoThumbnail> thumbs = f.store.thumbnails(1);
    QCOMPARE(thumbs.size(), 2);
    QCOMPARE(thumbs.at(0).key, keys.at(0));
    QCOMPARE(thumbs.at(0).jpeg, picture(QStringLiteral("基坑-thumb")));
    QCOMPARE(thumbs.at(1).jpeg, picture(QStringLiteral("钢筋-thumb")));
    const QList<PhotoInfo> infos = f.store.photos(1);
    QCOMPARE(infos.at(0).taken, taken);
    QVERIFY(infos.at(1).taken.isNull());
    // typeof reports the storage class. The bytes hold a NUL and are not UTF-8, so "blob" shows
    // they were not stored as text.
    for (const SqlRow& row :
         f.db->select(QStringLiteral("SELECT typeof(hd_image), typeof(hd_thumb) FROM JrnlPhotos")).rows)
        QCOMPARE(row, (SqlRow{QByteArrayLiteral("blob"), QByteArrayLiteral("blob")}));

    // No key near 999 is made here, so image has no row to find.
    const QString gone = dataErrorOf([&] { f.store.image(999); });
    QVERIFY2(gone.contains(QStringLiteral("不在日记中")), qPrintable(gone));
}

void TestPhotoStore::addRefusesAndStoresNothing_data() {
    QTest::addColumn<qint64>("day");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // Day 99 has no JrnlDocs row and fault is empty, so the refusal can only come from the day.
    QTest::newRow("day not stored") << qint64(99) << QString() << QStringLiteral("这一天的日记还没有保存");
    QTest::newRow("picture not JPEG") << qint64(1) << QStringLiteral("png") << QStringLiteral("图片不是 JPEG");
    QTest::newRow("thumbnail empty") << qint64(1) << QStringLiteral("no thumb") << QStringLiteral("缩略图不是 JPEG");
    QTest::newRow("picture beyond its limit") << qint64(1) << QStringLiteral("huge") << QStringLiteral("最多只能保存");
}

// One photo refused among several: none of them is stored, and the day's
// photos stay as they were.
void TestPhotoStore::addRefusesAndStoresNothing() {
    QFETCH(qint64, day);
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    PhotoFixture f;
    f.addNamed(1, QStringLiteral("AB"));
    // The bad photo starts as a valid one and is broken in exactly one way per data row.
    NewPhoto bad = photo(QStringLiteral("C"));
    if (fault == QLatin1String("png"))
        bad.jpeg = QByteArrayLiteral("\x89PNG\r\n\x1A\n");
    else if (fault == QLatin1String("no thumb"))
        bad.thumb.clear();
    else if (fault == QLatin1String("huge"))
        bad.jpeg = picture(QStringLiteral("C")) + QByteArray(32 << 20, 'x');

    // The valid D comes before the bad photo, so refusing the bad one must also undo or prevent D.
    const QString message = dataErrorOf([&] { f.store.add(day, {photo(QStringLiteral("D")), bad}); });
    QVERIFY2(message.startsWith(QStringLiteral("无法添加照片：")), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(f.listed(1), ordered(QStringLiteral("AB")));
    QCOMPARE(f.photoRows(), qint64(2));
}

void TestPhotoStore::moveKeepsOrdersDense_data() {
    QTest::addColumn<QChar>("moved");
    QTest::addColumn<QChar>("target");
    QTest::addColumn<bool>("after");
    QTest::addColumn<QString>("result");
    // Trace "down by one": B placed after C in ABCD gives ACBD. "up by one" reaches the same ACBD
    // by placing C before B. "where it is" and "onto itself" must change nothing.
    QTest::newRow("last before first") << QChar(u'D') << QChar(u'A') << false << QStringLiteral("DABC");
    QTest::newRow("first after last") << QChar(u'A') << QChar(u'D') << true << QStringLiteral("BCDA");
    QTest::newRow("first before last") << QChar(u'A') << QChar(u'D') << false << QStringLiteral("BCAD");
    QTest::newRow("down by one") << QChar(u'B') << QChar(u'C') << true << QStringLiteral("ACBD");
    QTest::newRow("up by one") << QChar(u'C') << QChar(u'B') << false << QStringLiteral("ACBD");
    QTest::newRow("where it is") << QChar(u'B') << QChar(u'A') << true << QStringLiteral("ABCD");
    QTest::newRow("onto itself") << QChar(u'C') << QChar(u'C') << false << QStringLiteral("ABCD");
}

void TestPhotoStore::moveKeepsOrdersDense() {
    QFETCH(QChar, moved);
    QFETCH(QChar, target);
    QFETCH(bool, after);
    QFETCH(QString, result);
    PhotoFixture f;
    const QHash<QChar, qint64> keys = f.addNamed(1, QStringLiteral("ABCD"));
    // Day 2's photos show that a move renumbers only the moved photo's day.
    f.addNamed(2, QStringLiteral("XY"));
    f.store.move(keys.value(moved), keys.value(target), after ? PhotoStore::Place::After : PhotoStore::Place::Before);
    QCOMPARE(f.listed(1), ordered(result));
    QCOMPARE(f.listed(2), ordered(QStringLiteral("XY")));
}

void TestPhotoStore::moveOutsideTheDayRefused() {
    PhotoFixture f;
    const QHash<QChar, qint64> first = f.addNamed(1, QStringLiteral("AB"));
    const QHash<QChar, qint64> second = f.addNamed(2, QStringLiteral("X"));
    QString message =
        dataErrorOf([&] { f.store.move(first.value(u'A'), second.value(u'X'), PhotoStore::Place::After); });
    QVERIFY2(message.contains(QStringLiteral("不是同一天")), qPrintable(message));
    // The second refusal is for a target key that is not stored at all.
    message = dataErrorOf([&] { f.store.move(first.value(u'A'), 999, PhotoStore::Place::After); });
    QVERIFY2(message.contains(QStringLiteral("不在日记中")), qPrintable(message));
    QCOMPARE(f.listed(1), ordered(QStringLiteral("AB")));
    QCOMPARE(f.listed(2), ordered(QStringLiteral("X")));
}

void TestPhotoStore::removeClosesTheGap() {
    PhotoFixture f;
    const QHash<QChar, qint64> keys = f.addNamed(1, QStringLiteral("ABCD"));
    f.addNamed(2, QStringLiteral("XY"));
    // Removing B from ABCD gives ACD, renumbered 1..3. Removing the last photo, D, then leaves
    // 1:A, 2:C.
    f.store.remove(keys.value(u'B'));
    QCOMPARE(f.listed(1), ordered(QStringLiteral("ACD")));
    f.store.remove(keys.value(u'D'));
    QCOMPARE(f.listed(1), ordered(QStringLiteral("AC")));
    QCOMPARE(f.listed(2), ordered(QStringLiteral("XY")));
    // B's key is already gone, so a second remove is refused with the "no longer in the diary"
    // message.
    const QString message = dataErrorOf([&] { f.store.remove(keys.value(u'B')); });
    QVERIFY2(message.startsWith(QStringLiteral("无法删除照片：这张照片已经不在日记中了")), qPrintable(message));
    // The next photo of the day follows the last one left.
    f.addNamed(1, QStringLiteral("E"));
    // E gets order 3, one past the last photo left, not one past the highest order ever used.
    QCOMPARE(f.listed(1), ordered(QStringLiteral("ACE")));
}

void TestPhotoStore::captionIsKept() {
    PhotoFixture f;
    const QHash<QChar, qint64> keys = f.addNamed(1, QStringLiteral("AB"));
    // A newline, quotes, a semicolon and "--" must come back unchanged, showing the caption is
    // kept as plain text.
    const QString caption = QStringLiteral("三层楼板钢筋绑扎，\n东侧；'\"--");
    f.store.setCaption(keys.value(u'B'), caption);
    QCOMPARE(f.store.photos(1).at(1).caption, caption);
    QCOMPARE(f.store.photos(1).at(0).caption, QStringLiteral("A"));
    // An empty caption is stored and comes back empty.
    f.store.setCaption(keys.value(u'A'), QString());
    QCOMPARE(f.store.photos(1).at(0).caption, QString());
    const QString message = dataErrorOf([&] { f.store.setCaption(999, caption); });
    QVERIFY2(message.startsWith(QStringLiteral("无法保存照片说明：")), qPrintable(message));
}

// Orders stored with gaps or twice over (by an older copy, say) list in
// their order and come out numbered 1, 2, 3... after the next change.
void TestPhotoStore::gapsInTheStoredOrderAreClosed() {
    PhotoFixture f;
    const QHash<QChar, qint64> keys = f.addNamed(1, QStringLiteral("ABCD"));
    // A and B share order 5 and C and D sit at 9 and 12, giving both a tie and gaps.
    f.db->executeScript(QStringLiteral("UPDATE JrnlPhotos SET hd_order = 5 WHERE hd_caption IN ('A', 'B'); "
                                       "UPDATE JrnlPhotos SET hd_order = 9 WHERE hd_caption = 'C'; "
                                       "UPDATE JrnlPhotos SET hd_order = 12 WHERE hd_caption = 'D'"));
    // Listing sorts by the stored order, so C is third. The tie between A and B is not checked
    // here.
    QCOMPARE(f.store.photos(1).at(2).caption, QStringLiteral("C"));
    // A is placed after C, so B, C, A and D must come out as 1..4 with the gaps and the tie gone.
    f.store.move(keys.value(u'A'), keys.value(u'C'), PhotoStore::Place::After);
    QCOMPARE(f.listed(1), ordered(QStringLiteral("BCAD")));
}

void TestPhotoStore::failedChangeLeavesEverything_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("stop"); // a trigger's condition that stops a write halfway
    QTest::newRow("add") << QStringLiteral("add")
                         << QStringLiteral("BEFORE INSERT ON JrnlPhotos WHEN new.hd_order = 5");
    QTest::newRow("move") << QStringLiteral("move")
                          << QStringLiteral("BEFORE UPDATE OF hd_order ON JrnlPhotos WHEN new.hd_order = 3");
    QTest::newRow("remove") << QStringLiteral("remove")
                            << QStringLiteral("BEFORE UPDATE OF hd_order ON JrnlPhotos WHEN new.hd_order = 2");
}

// A change stopped after some of its rows were written keeps none of them; the
// message says what failed and never shows a statement.
void TestPhotoStore::failedChangeLeavesEverything() {
    QFETCH(QString, change);
    QFETCH(QString, stop);
    PhotoFixture f;
    const QHash<QChar, qint64> keys = f.addNamed(1, QStringLiteral("ABC"));
    // The trigger is named stop so that it can be dropped by that name at 280.
    f.db->executeScript(QStringLiteral("CREATE TRIGGER stop %1 BEGIN SELECT RAISE(ABORT, 'stopped'); END").arg(stop));

    const QString message = dataErrorOf([&] {
        if (change == QLatin1String("add"))
            f.addNamed(1, QStringLiteral("DE"));
        else if (change == QLatin1String("move"))
            f.store.move(keys.value(u'A'), keys.value(u'C'), PhotoStore::Place::After);
        else
            f.store.remove(keys.value(u'A'));
    });
    QVERIFY2(message.startsWith(QStringLiteral("无法")), qPrintable(message));
    // Neither the SQL keywords nor the table name may reach the message.
    for (const char* word : {"INSERT", "UPDATE", "DELETE", "JrnlPhotos"})
        QVERIFY2(!message.contains(QLatin1String(word)), qPrintable(message));
    // ABC keep orders 1..3 and no extra row remains, so the partial write was undone.
    QCOMPARE(f.listed(1), ordered(QStringLiteral("ABC")));
    QCOMPARE(f.photoRows(), qint64(3));
    // The connection is free for the next change.
    f.db->executeScript(QStringLiteral("DROP TRIGGER stop"));
    // Once the trigger is gone, this remove succeeds on the same connection. That shows the failed
    // change did not leave it in an unfinished transaction.
    f.store.remove(keys.value(u'A'));
    QCOMPARE(f.listed(1), ordered(QStringLiteral("BC")));
}

// Deleting a day in the diary deletes its photos with it; the other days keep theirs.
void TestPhotoStore::deletedDayTakesItsPhotos() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 1));
    const qint64 kept = f.docs("hd_did")->asInteger();
    f.addDay(day(2026, 12, 2));
    const qint64 deleted = f.docs("hd_did")->asInteger();
    {
        const auto db = SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword());
        PhotoStore(*db).add(kept, {photo(QStringLiteral("A"))});
        PhotoStore(*db).add(deleted, {photo(QStringLiteral("B")), photo(QStringLiteral("C"))});
    }
    // The last day added is the one expected to go; the later checks rely on that, since only
    // kept's photo must remain.
    f.module.deleteRecord(Diary::Day);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), 1);
    const auto db = SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword());
    // One row remains: kept's A. Both of the deleted day's photos are gone.
    QCOMPARE(f.storedCount(QStringLiteral("JrnlPhotos")), 1);
    QCOMPARE(PhotoStore(*db).photos(kept).at(0).caption, QStringLiteral("A"));
    QVERIFY(PhotoStore(*db).photos(deleted).isEmpty());
}

// A delete that fails on the photos fails on the day too: both stay, in the
// file and on screen.
void TestPhotoStore::failedDayDeleteKeepsDayAndPhotos() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 1));
    const qint64 key = f.docs("hd_did")->asInteger();
    const auto db = SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword());
    PhotoStore(*db).add(key, {photo(QStringLiteral("A")), photo(QStringLiteral("B"))});
    // Every photo delete now aborts, so a day that owns photos cannot be deleted.
    db->executeScript(
        QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON JrnlPhotos BEGIN SELECT RAISE(ABORT, 'kept'); END"));

    // The failure must come out of deleteRecord as a DataError.
    QVERIFY_THROWS_EXCEPTION(DataError, f.module.deleteRecord(Diary::Day));
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), 1);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlPhotos")), 2);
    // The module still shows the day and has it as its current record, so the screen matches the
    // file.
    QCOMPARE(f.module.days()->recordCount(), 1);
    QCOMPARE(f.docs("hd_did")->asInteger(), key);
}

// No GUI is involved, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestPhotoStore)
#include "tst_photostore.moc"
