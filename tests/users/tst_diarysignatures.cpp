// Signing, amending and checking the days of a real diary file, and what the
// check finds after the file was changed with statements of its own.
#include "store/DayContent.h"
#include "store/SqlCipherConnection.h"
#include "users/DiarySignatures.h"
#include "users/SigningKey.h"
#include "util/DataErrorText.h"
#include "util/TestWorld.h"

#include <QTest>
#include <memory>

namespace {

// The same low cost, used to generate and open the signing key quickly.
const PasswordHash::Cost Cheap{1, 8192};
const QString Signer = QStringLiteral("张工");

using Kind = SignatureChain::Finding::Kind;

// A diary of three days, all of them kept in full on the first: 2026-03-01
// with its weather, temperatures, a text, a crew row and a photo; 2026-03-02
// and 2026-03-05 with a text each. Signed when asked, by one key.
struct SignedDiary {
    // Declared first because members are initialised in declaration order: path needs world, db
    // needs path, and signatures is built on *db.
    TestWorld world;
    QString path = world.makeDiary(QStringLiteral("12345678.mdb"));
    std::unique_ptr<SqlCipherConnection> db = SqlCipherConnection::open(path, world.password());
    DiarySignatures signatures{*db};
    // One key pair sealed under pw, opened at once so each test can sign with key directly.
    SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("pw"), Cheap);
    SigningKey::OpenedKey key{pair.sealedKey, QStringLiteral("pw")};
    // Keys of the three days in the order they were added; the expected strings in the tests rely
    // on these being 1, 2 and 3.
    QList<qint64> days;

    SignedDiary() {
        // A roster crew that the day-1 crew row refers to by id; its name counts as part of the
        // signed day, and its total does not.
        const qint64 crew =
            db->execute(QStringLiteral("INSERT INTO JrnlClassDocs (hd_name, hd_total) VALUES ('钢筋班', 10)"))
                .lastInsertId;
        days << addDay(QDate(2026, 3, 1), QStringLiteral("浇筑二层楼板。"));
        // Weather and temperatures are set only on day 1, bound by its key.
        db->execute(QStringLiteral("UPDATE JrnlDocs SET hd_amw = '晴', hd_pmw = '阴', hd_ltemp = 8, hd_htemp = 14 "
                                   "WHERE hd_did = ?1"),
                    {days.first()});
        db->execute(QStringLiteral("INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_part, hd_problem, hd_actual, "
                                   "hd_item, hd_total) VALUES (?1, ?2, '二层', '无', 8, '绑扎', 10)"),
                    {days.first(), crew});
        // Both images are stored as blobs; the picture counts as day content, while the thumbnail
        // does not.
        db->execute(QStringLiteral("INSERT INTO JrnlPhotos (hd_did, hd_order, hd_caption, hd_image, hd_thumb) "
                                   "VALUES (?1, 1, '楼板浇筑', ?2, ?3)"),
                    {days.first(), sqlBlob("picture bytes"), sqlBlob("thumbnail bytes")});
        days << addDay(QDate(2026, 3, 2), QStringLiteral("养护。"));
        days << addDay(QDate(2026, 3, 5), QStringLiteral("拆模。"));
    }

    // Stores the date as midnight UTC of that day and returns the new row's key.
    qint64 addDay(const QDate& date, const QString& text) {
        return db
            ->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES (?1, ?2)"),
                      {date.startOfDay(Qt::UTC), text})
            .lastInsertId;
    }

    // Returns the count signDays reports, 3 on a fresh diary.
    int signAll() { return signatures.signDays(days, key, Signer); }

    // The table name is pasted into the statement, so callers pass plain names only.
    qlonglong count(const QString& table) const {
        return db->select(QStringLiteral("SELECT count(*) FROM ") + table).rows.at(0).at(0).toLongLong();
    }

    // Everything of the signatures and the days, as stored.
    QList<SqlRow> stored() const {
        // Rows of five tables in a fixed order, each sorted by its key, so two snapshots compare
        // equal only if nothing was written between them.
        QList<SqlRow> rows;
        for (const QString& table :
             {QStringLiteral("JrnlSignatures ORDER BY hd_gid"), QStringLiteral("JrnlSignKeys ORDER BY hd_kid"),
              QStringLiteral("JrnlDocs ORDER BY hd_did"), QStringLiteral("JrnlClassStatus ORDER BY hd_cid"),
              QStringLiteral("JrnlPhotos ORDER BY hd_pid")})
            for (const SqlRow& row : db->select(QStringLiteral("SELECT * FROM ") + table).rows)
                rows.append(row);
        return rows;
    }

    // The findings, each as its kind and the day's place among days (1 to 3).
    QString describe(const QList<SignatureChain::Finding>& findings) const {
        // A kind's integer value picks its name, so this list follows the order of the Kind
        // values.
        static const char* const names[] = {"altered",      "missing", "bad signature",
                                            "broken chain", "foreign", "unknown key"};
        QStringList parts;
        for (const SignatureChain::Finding& f : findings)
            parts << QStringLiteral("%1 %2").arg(QLatin1String(names[int(f.kind)])).arg(days.indexOf(f.dayKey) + 1);
        return parts.join(QStringLiteral(", "));
    }
};

} // namespace

class TestDiarySignatures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signedDiaryIsIntact();
    void changeBehindTheProgram_data();
    void changeBehindTheProgram();
    void amendRoundTrip();
    void amendRefusals_data();
    void amendRefusals();
    void forgedRecords_data();
    void forgedRecords();
    void signDaysSkipsWhatItCannotSign();
    void stoppedSigningStoresNothing();
    void unsignedDaysInDateOrder();
};

void TestDiarySignatures::signedDiaryIsIntact() {
    SignedDiary diary;
    QCOMPARE(diary.signatures.unsignedDayCount(), 3);
    QCOMPARE(diary.signAll(), 3);
    QCOMPARE(diary.signatures.unsignedDayCount(), 0);
    // The full (true) check, the quick (false) check and a check against a registry that holds the
    // signing key all find nothing.
    QCOMPARE(diary.describe(diary.signatures.verify(true)), QString());
    QCOMPARE(diary.describe(diary.signatures.verify(false)), QString());
    const QSet<QByteArray> registered{diary.pair.publicKey};
    QCOMPARE(diary.describe(diary.signatures.verify(true, &registered)), QString());
    const QHash<qint64, SignatureRecord::Kind> states = diary.signatures.dayStates();
    QCOMPARE(states.size(), 3);
    // Amended is the default, so a day absent from dayStates fails the comparison.
    for (const qint64 day : std::as_const(diary.days))
        QCOMPARE(states.value(day, SignatureRecord::Kind::Amended), SignatureRecord::Kind::Signed);
    // Each record keeps the day as it was signed.
    const QList<SignatureRecord> records = diary.signatures.records(true);
    QCOMPARE(records.size(), 3);
    for (const SignatureRecord& record : records) {
        // Nothing changed since signing, so the kept form equals what DayContent::read gives now.
        QCOMPARE(record.dayForm, DayContent::read(*diary.db, record.dayKey));
        QCOMPARE(record.signer, Signer);
    }
    QCOMPARE(diary.signatures.publicKeys().values(), QList<QByteArray>{diary.pair.publicKey});
}

void TestDiarySignatures::changeBehindTheProgram_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a section's text") << QStringLiteral(
                                             "UPDATE JrnlDocs SET hd_fair = '浇筑三层楼板。' WHERE hd_did = 1")
                                      << QStringLiteral("altered 1");
    QTest::newRow("an empty section filled")
        << QStringLiteral("UPDATE JrnlDocs SET hd_equipment = '塔吊一台' WHERE hd_did = 2")
        << QStringLiteral("altered 2");
    QTest::newRow("a temperature") << QStringLiteral("UPDATE JrnlDocs SET hd_ltemp = 9 WHERE hd_did = 1")
                                   << QStringLiteral("altered 1");
    QTest::newRow("a weather") << QStringLiteral("UPDATE JrnlDocs SET hd_pmw = '雨' WHERE hd_did = 1")
                               << QStringLiteral("altered 1");
    // Moving day 2 to a date no other day has still counts as a change to that day.
    QTest::newRow("the date") << QStringLiteral("UPDATE JrnlDocs SET hd_date = '2026-03-03' WHERE hd_did = 2")
                              << QStringLiteral("altered 2");
    QTest::newRow("a crew row's attendance")
        << QStringLiteral("UPDATE JrnlClassStatus SET hd_actual = 9") << QStringLiteral("altered 1");
    QTest::newRow("a crew row's part") << QStringLiteral("UPDATE JrnlClassStatus SET hd_part = '三层'")
                                       << QStringLiteral("altered 1");
    // Day 3 had no crew row; the added row refers to roster crew 1.
    QTest::newRow("a crew row added") << QStringLiteral(
                                             "INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_actual) VALUES (3, 1, 4)")
                                      << QStringLiteral("altered 3");
    // Day 1 holds the only crew row, so deleting every row alters only day 1.
    QTest::newRow("a crew row removed") << QStringLiteral("DELETE FROM JrnlClassStatus") << QStringLiteral("altered 1");
    // Day 1's own rows stay as they were, yet it is altered, because the crew name is read through
    // the roster.
    QTest::newRow("the crew renamed on the roster")
        << QStringLiteral("UPDATE JrnlClassDocs SET hd_name = '木工班'") << QStringLiteral("altered 1");
    QTest::newRow("a photo's picture") << QStringLiteral("UPDATE JrnlPhotos SET hd_image = X'00ff00'")
                                       << QStringLiteral("altered 1");
    QTest::newRow("a photo's caption") << QStringLiteral("UPDATE JrnlPhotos SET hd_caption = '钢筋绑扎'")
                                       << QStringLiteral("altered 1");
    // Both the day that loses the photo and the day that gains it are found.
    QTest::newRow("a photo moved to another day")
        << QStringLiteral("UPDATE JrnlPhotos SET hd_did = 2") << QStringLiteral("altered 1, altered 2");
    // A deleted signed day is reported as missing, not altered.
    QTest::newRow("a signed day deleted")
        << QStringLiteral("DELETE FROM JrnlDocs WHERE hd_did = 2") << QStringLiteral("missing 2");
    QTest::newRow("two days changed") << QStringLiteral("UPDATE JrnlDocs SET hd_amw = '雪' WHERE hd_did IN (1, 3)")
                                      << QStringLiteral("altered 1, altered 3");
    // Neither is part of a day's content: the thumbnail is made from the picture.
    QTest::newRow("a photo's thumbnail") << QStringLiteral("UPDATE JrnlPhotos SET hd_thumb = X'00'") << QString();
    QTest::newRow("the crew's total on the roster")
        << QStringLiteral("UPDATE JrnlClassDocs SET hd_total = 12") << QString();
}

// Whoever has the file and its key can change it with a statement; each kind
// of change of a signed day is found, and only on that day.
void TestDiarySignatures::changeBehindTheProgram() {
    QFETCH(QString, statement);
    QFETCH(QString, expected);

    SignedDiary diary;
    // The expected strings name days by these keys.
    QCOMPARE(diary.days, (QList<qint64>{1, 2, 3}));
    QCOMPARE(diary.signAll(), 3);
    diary.db->execute(statement);
    const QList<SignatureChain::Finding> findings = diary.signatures.verify(true);
    QCOMPARE(diary.describe(findings), expected);
    // The quick check finds the same content changes as the full one.
    QCOMPARE(diary.describe(diary.signatures.verify(false)), expected);
    // Named by the date it was signed with.
    const QList<QDate> dates{QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 3, 5)};
    // The date comes from the signature, so in the date row day 2 is reported as 2026-03-02, not
    // the new 2026-03-03.
    for (const SignatureChain::Finding& finding : findings)
        QCOMPARE(finding.date, dates.at(diary.days.indexOf(finding.dayKey)));
}

void TestDiarySignatures::amendRoundTrip() {
    SignedDiary diary;
    QCOMPARE(diary.signAll(), 3);
    // Three changes on day 1, to its text, its crew row and its photo, which amendDay must record
    // together.
    diary.db->execute(QStringLiteral("UPDATE JrnlDocs SET hd_fair = '浇筑二层楼板及梁。' WHERE hd_did = 1"));
    diary.db->execute(QStringLiteral("UPDATE JrnlClassStatus SET hd_item = '支模'"));
    diary.db->execute(QStringLiteral("UPDATE JrnlPhotos SET hd_caption = '二层楼板'"));
    QCOMPARE(diary.describe(diary.signatures.verify(true)), QStringLiteral("altered 1"));

    // Another signer may amend; the record carries that signer, the reason and day 1's date.
    const SignatureRecord amended =
        diary.signatures.amendDay(1, QStringLiteral("笔误：漏写了梁"), diary.key, QStringLiteral("李工"));
    QCOMPARE(amended.kind, SignatureRecord::Kind::Amended);
    QCOMPARE(amended.reason, QStringLiteral("笔误：漏写了梁"));
    QCOMPARE(amended.signer, QStringLiteral("李工"));
    QCOMPARE(amended.date, QDate(2026, 3, 1));
    // Amending adds a fourth record and keeps the three signatures.
    QCOMPARE(diary.count(QStringLiteral("JrnlSignatures")), 4);
    // Day 1's current content now matches the amended form, so both checks are clean.
    QCOMPARE(diary.describe(diary.signatures.verify(true)), QString());
    const QSet<QByteArray> registered{diary.pair.publicKey};
    QCOMPARE(diary.describe(diary.signatures.verify(true, &registered)), QString());
    QCOMPARE(diary.signatures.dayStates().value(1), SignatureRecord::Kind::Amended);
    QCOMPARE(diary.signatures.dayStates().value(2), SignatureRecord::Kind::Signed);

    const QList<SignatureRecord> records = diary.signatures.recordsOfDay(1);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.last().recordHash(), amended.recordHash());
    // The amendment chains onto the newest record of the whole diary, the third, not onto day 1's
    // own first record.
    QCOMPARE(records.last().previousHash, diary.signatures.records().at(2).recordHash());
    // Lists each item that differs between the form first signed and the amended form, with its
    // value before and after.
    const QList<DayChange> changes = DiarySignatures::changes(records.first().dayForm, records.last().dayForm);
    QStringList listed;
    for (const DayChange& change : changes)
        listed << QStringLiteral("%1: %2 -> %3").arg(change.item, change.before, change.after);
    QCOMPARE(listed, (QStringList{QStringLiteral("section-1: 浇筑二层楼板。 -> 浇筑二层楼板及梁。"),
                                  QStringLiteral("crew-item 1: 绑扎 -> 支模"),
                                  QStringLiteral("photo-caption 1: 楼板浇筑 -> 二层楼板")}));
    // Equal forms give no change.
    QCOMPARE(DiarySignatures::changes(records.first().dayForm, records.first().dayForm).size(), 0);

    // A change after the amendment is found against the amended day.
    diary.db->execute(QStringLiteral("UPDATE JrnlDocs SET hd_fair = '浇筑二层楼板。' WHERE hd_did = 1"));
    // Putting back the old text makes the day differ from the amended form, so it counts as
    // altered again.
    QCOMPARE(diary.describe(diary.signatures.verify(true)), QStringLiteral("altered 1"));
}

void TestDiarySignatures::amendRefusals_data() {
    QTest::addColumn<qint64>("day");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("error");

    // In each row the other conditions hold, so only the named one can cause the refusal: an
    // unchanged day with a reason, a changed day without a reason, and an unsigned day 4 that was
    // changed and given a reason.
    QTest::newRow("unchanged day") << qint64(1) << false << QStringLiteral("笔误")
                                   << QStringLiteral("这一天的内容没有改变，不需要更正。");
    QTest::newRow("empty reason") << qint64(1) << true << QString() << QStringLiteral("请填写更正原因。");
    QTest::newRow("blank reason") << qint64(1) << true << QStringLiteral(" \t\n") << QStringLiteral("请填写更正原因。");
    QTest::newRow("unsigned day") << qint64(4) << true << QStringLiteral("笔误")
                                  << QStringLiteral("这一天还没有签认，不需要更正。");
}

void TestDiarySignatures::amendRefusals() {
    QFETCH(qint64, day);
    QFETCH(bool, changed);
    QFETCH(QString, reason);
    QFETCH(QString, error);

    SignedDiary diary;
    QCOMPARE(diary.signAll(), 3);
    // Day 4 is added after signing and stays unsigned.
    QCOMPARE(diary.addDay(QDate(2026, 3, 6), QStringLiteral("未签认。")), 4);
    // Only the named day's weather changes, so it differs from what was signed.
    if (changed)
        diary.db->execute(QStringLiteral("UPDATE JrnlDocs SET hd_amw = '雨' WHERE hd_did = ?1"), {day});
    const QList<SqlRow> before = diary.stored();
    QCOMPARE(dataErrorOf([&] { diary.signatures.amendDay(day, reason, diary.key, Signer); }), error);
    // A refused amendment writes nothing to any of the five tables.
    QVERIFY(diary.stored() == before);
}

void TestDiarySignatures::forgedRecords_data() {
    QTest::addColumn<int>("forgery");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("expected");

    // What the record after a forged one names no longer matches it.
    QTest::newRow("signature rewritten") << 1 << true << QStringLiteral("bad signature 2, broken chain 3");
    QTest::newRow("content hash rewritten to the day as changed")
        << 2 << true << QStringLiteral("bad signature 2, broken chain 3");
    QTest::newRow("content hash rewritten, quick check")
        << 2 << false << QStringLiteral("bad signature 2, broken chain 3");
    // The records stay intact, so no chain breaks; only the key they are checked against differs.
    QTest::newRow("public key swapped") << 3 << true
                                        << QStringLiteral("bad signature 1, bad signature 2, bad signature 3");
    // No record names day 2 any more, so day 2 is simply unsigned; only the record after the gap
    // names a hash that is no longer before it.
    QTest::newRow("record taken out of the middle") << 4 << true << QStringLiteral("broken chain 3");
    // Raising day 1's hd_gid to 100 moves its record after day 3's: day 2's record now opens the
    // chain while naming day 1's, and day 1's record follows day 3's. Findings come in chain
    // order.
    QTest::newRow("first record moved to the end") << 5 << true << QStringLiteral("broken chain 2, broken chain 1");
    QTest::newRow("record of another diary pasted in") << 6 << true << QStringLiteral("foreign 1");
    // No record's key is in the registry, so every day is reported as unknown key.
    QTest::newRow("key not registered") << 7 << true << QStringLiteral("unknown key 1, unknown key 2, unknown key 3");
    // A registry with extra keys passes as long as it holds the signing key.
    QTest::newRow("key registered") << 8 << true << QString();
    // The days as signed are read only by the full check.
    QTest::newRow("day as signed rewritten") << 9 << true << QStringLiteral("bad signature 2");
    QTest::newRow("day as signed rewritten, quick check") << 9 << false << QString();
    // The signer is covered by the signature and by the hash the next record names.
    QTest::newRow("signer renamed") << 10 << true << QStringLiteral("bad signature 1, broken chain 2");
}

// Records forged in the file are found and named; the check itself changes nothing.
void TestDiarySignatures::forgedRecords() {
    QFETCH(int, forgery);
    QFETCH(bool, full);
    QFETCH(QString, expected);

    SignedDiary diary;
    QCOMPARE(diary.signAll(), 3);
    // A second public key that signed nothing here, used for the swap and for the registries.
    const QByteArray otherKey = SigningKey::generate(QStringLiteral("pw"), Cheap).publicKey;
    QSet<QByteArray> registered;
    switch (forgery) {
    case 1:
        diary.db->execute(QStringLiteral("UPDATE JrnlSignatures SET hd_signature = (SELECT hd_signature FROM "
                                         "JrnlSignatures WHERE hd_did = 3) WHERE hd_did = 2"));
        break;
    case 2:
        diary.db->execute(QStringLiteral("UPDATE JrnlDocs SET hd_fair = '没有养护。' WHERE hd_did = 2"));
        // Day 2's content and its stored content hash are changed to match each other, so only the
        // signature can tell.
        diary.db->execute(QStringLiteral("UPDATE JrnlSignatures SET hd_content = ?1 WHERE hd_did = 2"),
                          {QString::fromLatin1(DayContent::hash(DayContent::read(*diary.db, 2)).toHex())});
        break;
    case 3:
        diary.db->execute(QStringLiteral("UPDATE JrnlSignKeys SET hd_key = ?1"),
                          {QString::fromLatin1(otherKey.toHex())});
        break;
    case 4:
        diary.db->execute(QStringLiteral("DELETE FROM JrnlSignatures WHERE hd_did = 2"));
        break;
    case 5:
        diary.db->execute(QStringLiteral("UPDATE JrnlSignatures SET hd_gid = 100 WHERE hd_did = 1"));
        break;
    case 6: {
        // The same key signs the first day of another diary; that record is
        // put, as it is, at the end of this diary's chain.
        SignedDiary other;
        // The other diary's day 1 is signed with this diary's opened key.
        QCOMPARE(other.signatures.signDays({1}, diary.key, Signer), 1);
        const QString columns = QStringLiteral("hd_kind, hd_diary, hd_did, hd_day, hd_content, hd_signer, hd_moment, "
                                               "hd_previous, hd_reason, hd_signature, hd_dayform");
        const SqlRow row = other.db->select(QStringLiteral("SELECT %1 FROM JrnlSignatures").arg(columns)).rows.front();
        // hd_kid is set to 1 for ?1; the eleven copied columns then fill ?2 to ?12 in the order of
        // columns.
        QVariantList values{1};
        for (const QVariant& value : row)
            values.append(value);
        diary.db->execute(
            QStringLiteral("INSERT INTO JrnlSignatures (hd_kid, %1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                           "?10, ?11, ?12)")
                .arg(columns),
            values);
        // Signed as it is: only the diary it names is not this one.
        const SignatureRecord pasted = diary.signatures.records(true).constLast();
        QCOMPARE(pasted.recordHash(), other.signatures.records().constFirst().recordHash());
        QVERIFY(pasted.diary != diary.signatures.records().constFirst().diary);
        break;
    }
    case 7:
        registered = {otherKey};
        break;
    case 8:
        registered = {otherKey, diary.pair.publicKey};
        break;
    case 9:
        // Day 2's kept form is replaced by day 3's form; the full check fails day 2's signature,
        // the chain after it still holds, and the quick check does not read this column.
        diary.db->execute(QStringLiteral("UPDATE JrnlSignatures SET hd_dayform = ?1 WHERE hd_did = 2"),
                          {sqlBlob(DayContent::read(*diary.db, 3))});
        break;
    case 10:
        diary.db->execute(QStringLiteral("UPDATE JrnlSignatures SET hd_signer = '李工' WHERE hd_did = 1"));
        break;
    default:
        QFAIL("no such forgery");
    }
    const QList<SqlRow> before = diary.stored();
    // Cases without a registry pass null, and those find no unknown key.
    QCOMPARE(diary.describe(diary.signatures.verify(full, registered.isEmpty() ? nullptr : &registered)), expected);
    QVERIFY(diary.stored() == before);
}

void TestDiarySignatures::signDaysSkipsWhatItCannotSign() {
    SignedDiary diary;
    // Day 2 is signed beforehand so that the next call meets an already signed day.
    QCOMPARE(diary.signatures.signDays({2}, diary.key, Signer), 1);
    QList<std::pair<int, int>> told;
    // Of 3, 2, 99, 1, 3, only 3 and 1 are signed: 2 is already signed, 99 does not exist, and the
    // repeated 3 is skipped. The callback sees done 1 and then 2; its total is ignored.
    const int signedCount = diary.signatures.signDays({3, 2, 99, 1, 3}, diary.key, Signer, [&told](int done, int) {
        told.append({done, 0});
        return true;
    });
    QCOMPARE(signedCount, 2);
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.first().first, 1);
    QCOMPARE(told.last().first, 2);
    QList<qint64> order;
    for (const SignatureRecord& record : diary.signatures.records())
        order << record.dayKey;
    // Records follow the order of signing, not the order of dates, and the chain still verifies.
    QCOMPARE(order, (QList<qint64>{2, 3, 1}));
    QCOMPARE(diary.describe(diary.signatures.verify(true)), QString());
    // Nothing left to sign.
    QCOMPARE(diary.signatures.signDays({1, 2, 3}, diary.key, Signer), 0);
    QCOMPARE(diary.count(QStringLiteral("JrnlSignatures")), 3);
    // One key row, however often it signed.
    QCOMPARE(diary.count(QStringLiteral("JrnlSignKeys")), 1);
}

void TestDiarySignatures::stoppedSigningStoresNothing() {
    SignedDiary diary;
    int asked = 0;
    const QString error = dataErrorOf([&] {
        diary.signatures.signDays(diary.days, diary.key, Signer, [&asked](int done, int total) {
            ++asked;
            // Called with (1, 3) it returns true and with (2, 3) false, which stops signing after
            // two calls.
            return done < 2 && total == 3;
        });
    });
    QCOMPARE(error, QStringLiteral("签认已取消，没有签认任何一天。"));
    QCOMPARE(asked, 2);
    // After the stop nothing is stored, neither a signature nor a key row, and all three days stay
    // unsigned.
    QCOMPARE(diary.count(QStringLiteral("JrnlSignatures")), 0);
    QCOMPARE(diary.count(QStringLiteral("JrnlSignKeys")), 0);
    QCOMPARE(diary.signatures.unsignedDayCount(), 3);
}

void TestDiarySignatures::unsignedDaysInDateOrder() {
    SignedDiary diary;
    // Keys 4 to 6, dated before and between the others; one with a time of day.
    const qint64 late = diary.addDay(QDate(2026, 3, 4), QStringLiteral("晚到的一天。"));
    const qint64 early = diary.addDay(QDate(2026, 2, 27), QStringLiteral("最早的一天。"));
    const qint64 evening = diary.db
                               ->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES (?1)"),
                                         {QDateTime(QDate(2026, 3, 2), QTime(18, 30), Qt::UTC)})
                               .lastInsertId;
    // Up to 2026-03-02 includes the 18:30 day, placed after day 2's midnight; late and day 3 have
    // later dates.
    QCOMPARE(diary.signatures.unsignedDays(QDate(2026, 3, 2)), (QList<qint64>{early, 1, 2, evening}));
    QCOMPARE(diary.signatures.unsignedDays(QDate(2026, 3, 1)), (QList<qint64>{early, 1}));
    // A date before the earliest day gives an empty list.
    QCOMPARE(diary.signatures.unsignedDays(QDate(2026, 2, 26)), QList<qint64>());
    QCOMPARE(diary.signatures.signDays(diary.signatures.unsignedDays(QDate(2026, 3, 1)), diary.key, Signer), 2);
    // With early and day 1 signed, the rest come in date order whatever their keys: 2 and evening
    // on 03-02, late on 03-04, day 3 on 03-05.
    QCOMPARE(diary.signatures.unsignedDays(QDate(2026, 12, 31)), (QList<qint64>{2, evening, late, 3}));
    QCOMPARE(diary.signatures.unsignedDayCount(), 4);
}

QTEST_GUILESS_MAIN(TestDiarySignatures)
#include "tst_diarysignatures.moc"
