/*
 * Test helpers for a diary module opened on its own copy of the template. The fixture points
 * TMPDIR at its temporary folder while it lives, then restores TMPDIR and resets the clock. Rows
 * go in through the module with appendRecord, field values and saveRecords. They are read back
 * either from the module's day list or, through a second SqlCipher connection, from the file
 * itself. The free functions open files with the default database password.
 */
#include "util/DiaryFixture.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Session.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"

#include <QFile>

QDateTime day(int y, int m, int d, int hour) {
    return QDateTime(QDate(y, m, d), QTime(hour, 0), Qt::UTC);
}

DiaryFixture::DiaryFixture() {
    // oldTmp was captured by its member initialiser before this body runs, so the destructor can
    // put the earlier value back.
    qputenv("TMPDIR", temp.path().toUtf8());
}

DiaryFixture::~DiaryFixture() {
    qputenv("TMPDIR", oldTmp);
    // Undoes any fixed time a test set through Clock, so it cannot leak into the next test.
    Clock::resetNow();
}

// Looks the field up by a Latin-1 name in the module's day set; crew() does the same in the
// crew-row set.
Field* DiaryFixture::docs(const char* name) const {
    return module.days()->fieldByName(QString::fromLatin1(name));
}

Field* DiaryFixture::crew(const char* name) const {
    return module.crewRows()->fieldByName(QString::fromLatin1(name));
}

// Sets hd_date first, then each section's field, and saves once at the end, so an empty sections
// list still stores a dated day.
void DiaryFixture::addDay(const QDateTime& date, const QList<QPair<const char*, QString>>& sections) {
    module.appendRecord(Diary::Day);
    docs("hd_date")->setValue(date);
    for (const auto& [field, text] : sections)
        docs(field)->setValue(text);
    module.saveRecords();
}

// The row is appended to the crew roster and ended with post(); unlike addDay, no saveRecords call
// follows.
void DiaryFixture::addCrew(const QString& name, const QVariant& total, const QString& charge) {
    DataSet* roster = module.crewRoster();
    roster->append();
    roster->fieldByName(QStringLiteral("hd_name"))->setValue(name);
    roster->fieldByName(QStringLiteral("hd_total"))->setValue(total);
    roster->fieldByName(QStringLiteral("hd_charge"))->setValue(charge);
    roster->post();
}

// Reads each row by index and keeps only the date part, so a day stored at 14:00 lists as its date
// alone.
QList<QDate> DiaryFixture::shownDates() const {
    QList<QDate> dates;
    for (int row = 0; row < module.days()->recordCount(); ++row)
        dates << module.days()->valueAt(row, docs("hd_date")).toDateTime().date();
    return dates;
}

// A second connection with the world's password counts what actually reached the file, not what
// the module holds in memory.
qlonglong DiaryFixture::storedCount(const QString& table) const {
    auto other = SqlCipherConnection::open(path, world.password());
    return other->select(QStringLiteral("SELECT count(*) FROM ") + table).rows.at(0).at(0).toLongLong();
}

// hd_fair is read as bytes and decoded as UTF-8, in key order.
QStringList storedFairs(const QString& path) {
    QStringList texts;
    const auto db = SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
    for (const SqlRow& row : db->select(QStringLiteral("SELECT hd_fair FROM JrnlDocs ORDER BY hd_did")).rows)
        texts << QString::fromUtf8(row.at(0).toByteArray());
    return texts;
}

// Any existing file is removed first so create starts from nothing.
void makeFirstVersionDiary(const QString& path) {
    QFile::remove(path);
    const auto db = SqlCipherConnection::create(path, AppSettings::defaultDatabasePassword());
    // The three tables and the index on hd_did are made in one transaction.
    db->executeScript(QStringLiteral("BEGIN; %1; %2; %3; CREATE INDEX JrnlClassStatusDay ON "
                                     "JrnlClassStatus(hd_did); COMMIT;")
                          .arg(Schema::createTableSql(Schema::JrnlDocs()),
                               Schema::createTableSql(Schema::JrnlClassStatus()),
                               Schema::createTableSql(Schema::JrnlClassDocs())));
    // The crew-row insert refers to key 1 in both hd_did and hd_sid, which are the keys the two
    // inserts before it receive.
    db->executeScript(
        QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('2026-11-02', '旧日记'); "
                       "INSERT INTO JrnlClassDocs (hd_name, hd_total) VALUES ('钢筋班', 8); "
                       "INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_part, hd_actual) VALUES (1, 1, '一层', 8)"));
}
