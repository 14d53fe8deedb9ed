/*
 * Pins down DayContent::read, which turns one stored day into a byte string, and DayContent::hash,
 * its SHA-256 digest. The content is a header line, then fixed records for date, two weathers, two
 * temperatures and eight sections, then six records per crew row and two per photo. Each record is
 * a name, a byte length, a colon, the value and a newline. ContentFixture opens a diary with a
 * roster and writes days, crew rows and photos straight into the tables through a second
 * connection, so any stored value can be tried. Tests compare bytes exactly and check which
 * changes alter the content and hash.
 */
#include "core/AppSettings.h"
#include "core/DataError.h"
#include "store/DayContent.h"
#include "store/PhotoStore.h"
#include "store/SqlCipherConnection.h"
#include "util/DataErrorText.h"
#include "util/DiaryFixture.h"

#include <QCryptographicHash>
#include <QHash>
#include <QTest>

namespace {

// Stands for a JPEG: the content hashes the stored bytes and never decodes them.
QByteArray picture(const QString& name) {
    // The first four bytes are the same for every picture, and the appended name makes each
    // picture's bytes, and so its digest, differ.
    return QByteArrayLiteral("\xFF\xD8\xFF\xE0") + name.toUtf8();
}

// A diary opened by the diary module, with a roster of 钢筋班 (8), 木工班 (6)
// and a crew whose name is wider than the crew grid shows, and a connection of
// its own on the diary's file. 退场班 was on the roster and left it: its key
// is still known.
struct ContentFixture : DiaryFixture {
    // A second connection on the diary's file. It writes rows directly into the tables and is the
    // one DayContent reads from.
    std::unique_ptr<SqlCipherConnection> db;
    // Crew name to hd_sid. It is filled before 退场班 is deleted, so that crew's key can still be
    // given to crew rows.
    QHash<QString, qint64> crewKeys;

    ContentFixture() {
        module.openDiary(DiaryFile);
        addCrew(QStringLiteral("钢筋班"), 8, QStringLiteral("张三"));
        addCrew(QStringLiteral("木工班"), 6);
        addCrew(QStringLiteral("一二三四五六七八九十百"), 3);
        addCrew(QStringLiteral("退场班"), 2);
        db = SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
        for (const SqlRow& row : db->select(QStringLiteral("SELECT hd_sid, hd_name FROM JrnlClassDocs")).rows)
            crewKeys.insert(QString::fromUtf8(row.at(1).toByteArray()), row.at(0).toLongLong());
        // Leaves crew rows that point to a key no roster record has. The expected content shows
        // such a row's crew name as empty.
        db->execute(QStringLiteral("DELETE FROM JrnlClassDocs WHERE hd_name = '退场班'"));
    }

    // Stores a day with the given columns of JrnlDocs; returns its key.
    qint64 storeDay(const QVariantMap& columns) {
        // names and marks stay paired by position. With keys hd_date and hd_ltemp, marks become
        // ?1,?2 and values bind in that order. QVariantMap iterates in key order, so the columns
        // are alphabetical.
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            names << it.key();
            values << it.value();
            // values.size() is taken after the append, so the marks count from 1 as SQLite's
            // numbered parameters do.
            marks << QStringLiteral("?%1").arg(values.size());
        }
        return db
            ->execute(QStringLiteral("INSERT INTO JrnlDocs (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')),
                      values)
            .lastInsertId;
    }

    // Stores a crew row of the day: the crew's name on the roster, then
    // hd_total, hd_actual, hd_item, hd_part and hd_problem.
    void storeCrewRow(qint64 dayKey, const QVariantList& row) {
        // Binds seven values: the day key, the crew's key looked up by name, then the five values
        // after the name. A name missing from crewKeys gives key 0.
        db->execute(QStringLiteral("INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_total, hd_actual, hd_item, "
                                   "hd_part, hd_problem) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                    QVariantList{dayKey, crewKeys.value(row.at(0).toString())} + row.mid(1));
    }

    // Adds a photo to the end of the day's; returns its key.
    qint64 storePhoto(qint64 dayKey, const QByteArray& jpeg, const QString& caption) {
        // Adds a single photo with an empty taken moment, passing the same bytes twice, and
        // returns the first key PhotoStore gives back.
        return PhotoStore(*db).add(dayKey, {{caption, QDateTime(), jpeg, jpeg}}).at(0);
    }

    // A day with something in every part: a section, temperatures, a crew row
    // and two photos.
    qint64 storeFullDay() {
        // hd_fair keeps a CR LF so that line-end changes can show. hd_htemp is a stored 0, not
        // NULL, so emptying it is a real change.
        const qint64 dayKey = storeDay({{QStringLiteral("hd_date"), QDate(2026, 12, 4)},
                                        {QStringLiteral("hd_fair"), QStringLiteral("浇筑\r\n二层楼板")},
                                        {QStringLiteral("hd_ltemp"), 5},
                                        {QStringLiteral("hd_htemp"), 0}});
        storeCrewRow(dayKey,
                     {QStringLiteral("钢筋班"), 8, 6, QStringLiteral("绑扎"), QStringLiteral("二层"), QVariant()});
        storePhoto(dayKey, picture(QStringLiteral("基坑")), QStringLiteral("基坑开挖"));
        storePhoto(dayKey, picture(QStringLiteral("钢筋")), QStringLiteral("钢筋绑扎"));
        return dayKey;
    }

    // Reads through the fixture's own connection.
    QByteArray read(qint64 dayKey) { return DayContent::read(*db, dayKey); }
};

} // namespace

class TestDayContent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each data-driven test pairs a _data slot that builds the table with a slot that QFETCHes one
    // row per run.
    void contentIsPinned_data();
    void contentIsPinned();
    void dayMadeInTheDiary();
    void everyChangeChangesTheContent_data();
    void everyChangeChangesTheContent();
    void photosFollowTheShownOrder();
    void sameDayReadsTheSame();
    void unknownDayRefused();
    void hashIsSha256();
};

// The content of days of every kind, byte for byte: lengths count bytes, texts
// stay as stored, NULL is empty, crew rows go by their keys and show their
// crew's name as the grid does.
void TestDayContent::contentIsPinned_data() {
    // Each row holds the JrnlDocs columns, crew rows in storeCrewRow form, photos as bytes and
    // caption, and the exact content expected.
    QTest::addColumn<QVariantMap>("day");
    QTest::addColumn<QVariantList>("crewRows");
    QTest::addColumn<QVariantList>("photos");
    QTest::addColumn<QByteArray>("expected");

    // With only a date stored, every other day record is still written, with length 0; no record
    // is left out.
    QTest::newRow("empty day") << QVariantMap{{QStringLiteral("hd_date"), QDate(2026, 12, 1)}} << QVariantList()
                               << QVariantList()
                               << QByteArray("quillon-day 1\n"
                                             "date 10:2026-12-01\n"
                                             "am-weather 0:\n"
                                             "pm-weather 0:\n"
                                             "temperature-8 0:\n"
                                             "temperature-14 0:\n"
                                             "section-1 0:\n"
                                             "section-2 0:\n"
                                             "section-3 0:\n"
                                             "section-4 0:\n"
                                             "section-5 0:\n"
                                             "section-6 0:\n"
                                             "section-7 0:\n"
                                             "section-8 0:\n");
    // A day with no hd_date still writes the date record, empty.
    QTest::newRow("no date") << QVariantMap{{QStringLiteral("hd_amw"), QStringLiteral("晴")}} << QVariantList()
                             << QVariantList()
                             << QByteArray("quillon-day 1\n"
                                           "date 0:\n"
                                           "am-weather 3:晴\n"
                                           "pm-weather 0:\n"
                                           "temperature-8 0:\n"
                                           "temperature-14 0:\n"
                                           "section-1 0:\n"
                                           "section-2 0:\n"
                                           "section-3 0:\n"
                                           "section-4 0:\n"
                                           "section-5 0:\n"
                                           "section-6 0:\n"
                                           "section-7 0:\n"
                                           "section-8 0:\n");
    // Lengths are UTF-8 bytes: 小雨 is 6, and hd_fair's 浇筑, CR LF, 二层楼板, CR LF make 6+2+12+2 = 22,
    // with the value's CR LF kept. hd_notify holds text shaped like a record, yet its 13-byte
    // length keeps it inside section-3. hd_plan as an empty string and hd_htemp as NULL both give
    // 0:.
    QTest::newRow("texts") << QVariantMap{{QStringLiteral("hd_date"), day(2026, 12, 2, 8)},
                                          {QStringLiteral("hd_amw"), QStringLiteral("小雨")},
                                          {QStringLiteral("hd_pmw"), QStringLiteral("多云")},
                                          {QStringLiteral("hd_ltemp"), -3},
                                          {QStringLiteral("hd_htemp"), QVariant()},
                                          {QStringLiteral("hd_fair"), QStringLiteral("浇筑\r\n二层楼板\r\n")},
                                          {QStringLiteral("hd_plan"), QString()},
                                          {QStringLiteral("hd_notify"), QStringLiteral("section-4 0:\n")},
                                          {QStringLiteral("hd_equipment"), QStringLiteral("塔吊 1 台")}}
                           << QVariantList() << QVariantList()
                           << QByteArray("quillon-day 1\n"
                                         "date 10:2026-12-02\n"
                                         "am-weather 6:小雨\n"
                                         "pm-weather 6:多云\n"
                                         "temperature-8 2:-3\n"
                                         "temperature-14 0:\n"
                                         "section-1 22:浇筑\r\n二层楼板\r\n\n"
                                         "section-2 0:\n"
                                         "section-3 13:section-4 0:\n\n"
                                         "section-4 0:\n"
                                         "section-5 0:\n"
                                         "section-6 0:\n"
                                         "section-7 0:\n"
                                         "section-8 12:塔吊 1 台\n");
    // A diary file can hold them; they are written as stored.
    QTest::newRow("values their columns do not expect")
        << QVariantMap{{QStringLiteral("hd_date"), QStringLiteral("2026-13-01")},
                       {QStringLiteral("hd_ltemp"), 2.5},
                       {QStringLiteral("hd_htemp"), QStringLiteral("热")}}
        << QVariantList() << QVariantList()
        << QByteArray("quillon-day 1\n"
                      "date 10:2026-13-01\n"
                      "am-weather 0:\n"
                      "pm-weather 0:\n"
                      "temperature-8 3:2.5\n"
                      "temperature-14 3:热\n"
                      "section-1 0:\n"
                      "section-2 0:\n"
                      "section-3 0:\n"
                      "section-4 0:\n"
                      "section-5 0:\n"
                      "section-6 0:\n"
                      "section-7 0:\n"
                      "section-8 0:\n");
    // Crew rows come in the order they were stored, not by name, so 木工班 comes before 钢筋班. 钢筋班's
    // NULL item, part and description give 0:, and its attending of 0 gives 1:0.
    QTest::newRow("two crew rows") << QVariantMap{{QStringLiteral("hd_date"), QDate(2026, 12, 3)},
                                                  {QStringLiteral("hd_htemp"), 12}}
                                   << QVariantList{QVariantList{QStringLiteral("木工班"), 6, 5, QStringLiteral("模板"),
                                                                QStringLiteral("二层"), QStringLiteral("缺少木方")},
                                                   QVariantList{QStringLiteral("钢筋班"), 8, 0, QVariant(), QVariant(),
                                                                QVariant()}}
                                   << QVariantList()
                                   << QByteArray("quillon-day 1\n"
                                                 "date 10:2026-12-03\n"
                                                 "am-weather 0:\n"
                                                 "pm-weather 0:\n"
                                                 "temperature-8 0:\n"
                                                 "temperature-14 2:12\n"
                                                 "section-1 0:\n"
                                                 "section-2 0:\n"
                                                 "section-3 0:\n"
                                                 "section-4 0:\n"
                                                 "section-5 0:\n"
                                                 "section-6 0:\n"
                                                 "section-7 0:\n"
                                                 "section-8 0:\n"
                                                 "crew 9:木工班\n"
                                                 "crew-total 1:6\n"
                                                 "crew-attending 1:5\n"
                                                 "crew-item 6:模板\n"
                                                 "crew-part 6:二层\n"
                                                 "crew-description 12:缺少木方\n"
                                                 "crew 9:钢筋班\n"
                                                 "crew-total 1:8\n"
                                                 "crew-attending 1:0\n"
                                                 "crew-item 0:\n"
                                                 "crew-part 0:\n"
                                                 "crew-description 0:\n");
    // The 11-character name is cut to its first 10 characters, 30 bytes, as the grid shows it. The
    // 退场班 row, whose crew left the roster, has an empty name, and its NULL total is empty too. A
    // negative attending is written as stored, 2:-1.
    QTest::newRow("crews as the grid names them")
        << QVariantMap{{QStringLiteral("hd_date"), QDate(2026, 12, 3)}}
        << QVariantList{QVariantList{QStringLiteral("一二三四五六七八九十百"), 3, -1, QVariant(), QVariant(),
                                     QVariant()},
                        QVariantList{QStringLiteral("退场班"), QVariant(), 2, QVariant(), QVariant(), QVariant()}}
        << QVariantList()
        << QByteArray("quillon-day 1\n"
                      "date 10:2026-12-03\n"
                      "am-weather 0:\n"
                      "pm-weather 0:\n"
                      "temperature-8 0:\n"
                      "temperature-14 0:\n"
                      "section-1 0:\n"
                      "section-2 0:\n"
                      "section-3 0:\n"
                      "section-4 0:\n"
                      "section-5 0:\n"
                      "section-6 0:\n"
                      "section-7 0:\n"
                      "section-8 0:\n"
                      "crew 30:一二三四五六七八九十\n"
                      "crew-total 1:3\n"
                      "crew-attending 2:-1\n"
                      "crew-item 0:\n"
                      "crew-part 0:\n"
                      "crew-description 0:\n"
                      "crew 0:\n"
                      "crew-total 0:\n"
                      "crew-attending 1:2\n"
                      "crew-item 0:\n"
                      "crew-part 0:\n"
                      "crew-description 0:\n");
    // A photo adds its digest as 64 hex characters, then its caption. 基坑开挖 is 12 bytes, the
    // newline 1 and 东侧 6, so 19 with the inner newline kept.
    QTest::newRow("photo")
        << QVariantMap{{QStringLiteral("hd_date"), QDate(2026, 12, 5)}, {QStringLiteral("hd_ltemp"), 10}}
        << QVariantList{QVariantList{QStringLiteral("钢筋班"), 8, 8, QVariant(), QVariant(), QVariant()}}
        << QVariantList{QVariantList{picture(QStringLiteral("基坑")), QStringLiteral("基坑开挖\n东侧")}}
        << QByteArray("quillon-day 1\n"
                      "date 10:2026-12-05\n"
                      "am-weather 0:\n"
                      "pm-weather 0:\n"
                      "temperature-8 2:10\n"
                      "temperature-14 0:\n"
                      "section-1 0:\n"
                      "section-2 0:\n"
                      "section-3 0:\n"
                      "section-4 0:\n"
                      "section-5 0:\n"
                      "section-6 0:\n"
                      "section-7 0:\n"
                      "section-8 0:\n"
                      "crew 9:钢筋班\n"
                      "crew-total 1:8\n"
                      "crew-attending 1:8\n"
                      "crew-item 0:\n"
                      "crew-part 0:\n"
                      "crew-description 0:\n"
                      "photo-sha256 64:96f761925ed3e8612cb9c7620365cfa419a7bcb7e6ba0767bc1e8bc024c934ad\n"
                      "photo-caption 19:基坑开挖\n东侧\n");
}

// Stores the day with its crew rows and photos in data order, then compares the read content with
// the expected bytes.
void TestDayContent::contentIsPinned() {
    QFETCH(QVariantMap, day);
    QFETCH(QVariantList, crewRows);
    QFETCH(QVariantList, photos);
    QFETCH(QByteArray, expected);
    ContentFixture f;
    // Another day around it, with a crew row and a photo of its own, which the
    // content leaves out.
    const qint64 other = f.storeFullDay();
    const qint64 dayKey = f.storeDay(day);
    for (const QVariant& row : crewRows)
        f.storeCrewRow(dayKey, row.toList());
    for (const QVariant& photo : photos)
        f.storePhoto(dayKey, photo.toList().at(0).toByteArray(), photo.toList().at(1).toString());
    // A crew row of the other day stored after the day under test. It must also stay out of the
    // content.
    f.storeCrewRow(other, {QStringLiteral("木工班"), 6, 6, QVariant(), QVariant(), QVariant()});
    QCOMPARE(f.read(dayKey), expected);
}

// A day as the diary module makes and stores it reads as it shows.
void TestDayContent::dayMadeInTheDiary() {
    ContentFixture f;
    // The diary module fills the fields this call leaves out. The expected bytes show those
    // values: 晴 in both weathers and 10 in both temperatures.
    f.addDay(day(2026, 12, 7), {{"hd_fair", QStringLiteral("开工")}, {"hd_equipment", QStringLiteral("泵车")}});
    // Takes the key the diary gave the new day from the module's day record.
    const qint64 dayKey = f.docs("hd_did")->asInteger();
    QVERIFY(dayKey > 0);
    QCOMPARE(f.read(dayKey), QByteArray("quillon-day 1\n"
                                        "date 10:2026-12-07\n"
                                        "am-weather 3:晴\n"
                                        "pm-weather 3:晴\n"
                                        "temperature-8 2:10\n"
                                        "temperature-14 2:10\n"
                                        "section-1 6:开工\n"
                                        "section-2 0:\n"
                                        "section-3 0:\n"
                                        "section-4 0:\n"
                                        "section-5 0:\n"
                                        "section-6 0:\n"
                                        "section-7 0:\n"
                                        "section-8 6:泵车\n"));
}

// Every change to what a day holds changes its content and its hash; a change
// to another day changes neither.
void TestDayContent::everyChangeChangesTheContent_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changes");

    // Adds one data row: a statement where ?1 is the day under test, and whether it must change
    // the content. changes defaults to true.
    const auto row = [](const char* name, const char* sql, bool changes = true) {
        QTest::newRow(name) << QString::fromUtf8(sql) << changes;
    };
    row("section text", "UPDATE JrnlDocs SET hd_fair = '浇筑二层楼板' WHERE hd_did = ?1");
    // Only CR characters are removed. A changed content shows that line ends are kept as stored
    // and not normalised.
    row("section line ends", "UPDATE JrnlDocs SET hd_fair = replace(hd_fair, char(13), '') WHERE hd_did = ?1");
    row("section emptied", "UPDATE JrnlDocs SET hd_fair = NULL WHERE hd_did = ?1");
    row("date", "UPDATE JrnlDocs SET hd_date = '2026-12-05' WHERE hd_did = ?1");
    row("weather", "UPDATE JrnlDocs SET hd_pmw = '雨' WHERE hd_did = ?1");
    row("temperature", "UPDATE JrnlDocs SET hd_ltemp = -5 WHERE hd_did = ?1");
    row("temperature emptied", "UPDATE JrnlDocs SET hd_htemp = NULL WHERE hd_did = ?1");
    row("crew attending", "UPDATE JrnlClassStatus SET hd_actual = 7 WHERE hd_did = ?1");
    row("crew total", "UPDATE JrnlClassStatus SET hd_total = 9 WHERE hd_did = ?1");
    row("crew description", "UPDATE JrnlClassStatus SET hd_problem = '停电' WHERE hd_did = ?1");
    // Moves the crew row to the next key, so it names a different crew, or none.
    row("other crew", "UPDATE JrnlClassStatus SET hd_sid = hd_sid + 1 WHERE hd_did = ?1");
    // Renames the crew without touching the crew row. The content must still change, because it
    // carries the crew's name, not only its key.
    row("crew renamed", "UPDATE JrnlClassDocs SET hd_name = '钢筋二班' WHERE hd_sid IN (SELECT hd_sid FROM "
                        "JrnlClassStatus WHERE hd_did = ?1)");
    row("crew row added", "INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_actual) VALUES (?1, 2, 1)");
    row("crew row removed", "DELETE FROM JrnlClassStatus WHERE hd_did = ?1");
    // Appends one byte to the second photo's image, which changes that photo's digest.
    row("photo bytes", "UPDATE JrnlPhotos SET hd_image = hd_image || x'00' WHERE hd_order = 2 AND hd_did = ?1");
    row("caption", "UPDATE JrnlPhotos SET hd_caption = '基坑' WHERE hd_order = 1 AND hd_did = ?1");
    // 3 - hd_order swaps orders 1 and 2, so the two photos trade places.
    row("photo order", "UPDATE JrnlPhotos SET hd_order = 3 - hd_order WHERE hd_did = ?1");
    row("photo removed", "DELETE FROM JrnlPhotos WHERE hd_order = 2 AND hd_did = ?1");
    // Thumbnail and taken moment are not part of the content, so these must leave it unchanged.
    row("thumbnail", "UPDATE JrnlPhotos SET hd_thumb = x'FFD8FF' WHERE hd_did = ?1", false);
    row("moment taken", "UPDATE JrnlPhotos SET hd_taken = '2026-12-04 09:00:00' WHERE hd_did = ?1", false);
    // These three touch only the other day, whose rows the read of dayKey must ignore.
    row("another day", "UPDATE JrnlDocs SET hd_fair = '另一天' WHERE hd_did <> ?1", false);
    row("another day's crew row", "UPDATE JrnlClassStatus SET hd_actual = 1 WHERE hd_did <> ?1", false);
    row("another day's photo", "UPDATE JrnlPhotos SET hd_caption = '另一天' WHERE hd_did <> ?1", false);
}

void TestDayContent::everyChangeChangesTheContent() {
    QFETCH(QString, change);
    QFETCH(bool, changes);
    ContentFixture f;
    const qint64 dayKey = f.storeFullDay();
    // Two full days, plus an extra crew row on the other one, so each statement with hd_did <> ?1
    // finds rows to change.
    const qint64 other = f.storeFullDay();
    f.storeCrewRow(other, {QStringLiteral("木工班"), 6, 6, QVariant(), QVariant(), QVariant()});
    const QByteArray before = f.read(dayKey);
    // Requires at least one changed row, so a case that expects no change can't pass just because
    // its statement did nothing.
    QVERIFY(f.db->execute(change, {dayKey}).changes > 0);
    const QByteArray after = f.read(dayKey);
    QCOMPARE(after != before, changes);
    // Equal content must give equal hashes, and each change seen in the bytes must show in the
    // hash too.
    QCOMPARE(DayContent::hash(after) != DayContent::hash(before), changes);
}

// Photos go in the order the diary shows them, whatever order they were added in.
void TestDayContent::photosFollowTheShownOrder() {
    ContentFixture f;
    const qint64 dayKey = f.storeDay({{QStringLiteral("hd_date"), QDate(2026, 12, 6)}});
    const qint64 first = f.storePhoto(dayKey, picture(QStringLiteral("基坑")), QStringLiteral("A"));
    const qint64 second = f.storePhoto(dayKey, picture(QStringLiteral("钢筋")), QStringLiteral("B"));
    // Moves the photo added second before the first, so B is shown first.
    PhotoStore(*f.db).move(second, first, PhotoStore::Place::Before);
    const QByteArray content = f.read(dayKey);
    const qsizetype a = content.indexOf("photo-caption 1:A\n");
    const qsizetype b = content.indexOf("photo-caption 1:B\n");
    // Both captions come after the header line, so each index is above 0, and B must come before
    // A.
    QVERIFY(a > 0);
    QVERIFY(b > 0);
    QVERIFY(b < a);
    // Each digest goes with its own photo, just before its caption.
    const QByteArray digest = QCryptographicHash::hash(picture(QStringLiteral("钢筋")), QCryptographicHash::Sha256);
    QVERIFY(content.contains(QByteArray("photo-sha256 64:" + digest.toHex() + "\nphoto-caption 1:B\n")));
}

// The same day reads the same, again and through another connection, and so
// does its hash.
void TestDayContent::sameDayReadsTheSame() {
    ContentFixture f;
    const qint64 dayKey = f.storeFullDay();
    const QByteArray first = f.read(dayKey);
    QCOMPARE(f.read(dayKey), first);
    // A separate connection on the same file must read identical bytes.
    const auto other = SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword());
    QCOMPARE(DayContent::read(*other, dayKey), first);
    QCOMPARE(DayContent::hash(first), DayContent::hash(f.read(dayKey)));
}

// A day that is not in the diary, or no longer, is refused with a message for
// the user.
void TestDayContent::unknownDayRefused() {
    ContentFixture f;
    const qint64 dayKey = f.storeFullDay();
    const QString gone = QStringLiteral("这一天的日记不在日记中，可能已经被删除了。");
    // dataErrorOf runs the read and returns the message of the data error it raises. A key past
    // the stored day and a day deleted afterwards must give the same message.
    QCOMPARE(dataErrorOf([&] { f.read(dayKey + 1); }), gone);
    f.db->execute(QStringLiteral("DELETE FROM JrnlDocs WHERE hd_did = ?1"), {dayKey});
    QCOMPARE(dataErrorOf([&] { f.read(dayKey); }), gone);
}

// The hash is SHA-256 of the content, as raw bytes.
void TestDayContent::hashIsSha256() {
    // The hash is checked against fixed hex digests for a bare header line and for empty input. It
    // returns raw bytes, hence toHex before comparing.
    QCOMPARE(DayContent::hash("quillon-day 1\n").toHex(),
             QByteArray("f5d2736c2f30a182868b1203bf10d1f006367c2e93c60058c0d97f85a4fa6693"));
    QCOMPARE(DayContent::hash(QByteArray()).toHex(),
             QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

// Runs the tests without a GUI application; the moc include is needed for the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestDayContent)
#include "tst_daycontent.moc"
