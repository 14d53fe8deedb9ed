/*
 * Keeps a hash-linked chain of signed records of diary days in JrnlSignatures, with the signers'
 * public keys in JrnlSignKeys. signDays and amendDay build each record with newRecord, then append
 * links it to the newest stored record by copying that record's diary id and hash, signs it and
 * inserts it, all inside one transaction. Reading goes the other way: recordFrom parses the stored
 * columns back into records, and verify hands the records, the keys and the day forms as they are
 * now to SignatureChain::verify. changes, changeText and itemCaption split two day forms with
 * itemsOf and show the items that differ in words.
 */
#include "users/DiarySignatures.h"

#include "core/Clock.h"
#include "core/DataError.h"
#include "core/Sections.h"
#include "store/Connection.h"
#include "store/DayContent.h"
#include "users/SigningKey.h"

#include <QRandomGenerator>

namespace {

// Moments are written in exactly this form. recordFrom also formats each moment it reads this way
// and compares the result with the stored text.
const QString MomentFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

QString text(const QVariant& value) {
    // A column can come back as bytes or as text, and both are taken as UTF-8 text.
    return value.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
}

// The day form is column 12, selected only on request; recordFrom reads it only when the row is
// that long.
QString recordSelect(bool withDayForms) {
    return QStringLiteral("SELECT hd_gid, hd_kid, hd_kind, hd_diary, hd_did, hd_day, hd_content, hd_signer, "
                          "hd_moment, hd_previous, hd_reason, hd_signature%1 FROM \"JrnlSignatures\"")
        .arg(withDayForms ? QStringLiteral(", hd_dayform") : QString());
}

// A stored record as read; what does not parse reads as empty, which no
// signature covers.
SignatureRecord recordFrom(const SqlRow& row) {
    SignatureRecord record;
    record.keyId = row.at(1).toLongLong();
    // Any kind other than 1 reads as Signed.
    record.kind = row.at(2).toLongLong() == 1 ? SignatureRecord::Kind::Amended : SignatureRecord::Kind::Signed;
    record.diary = QByteArray::fromHex(text(row.at(3)).toLatin1());
    record.dayKey = row.at(4).toLongLong();
    record.date = QDate::fromString(text(row.at(5)), Qt::ISODate);
    record.contentHash = QByteArray::fromHex(text(row.at(6)).toLatin1());
    record.signer = text(row.at(7));
    // Read as UTC straight away: as local time, a moment in a gap of daylight saving would not parse.
    const QString moment = text(row.at(8));
    // The date is taken from the first ten characters, and the time from the twelve characters
    // after the separator at index 10.
    record.moment = QDateTime(QDate::fromString(moment.left(10), Qt::ISODate),
                              QTime::fromString(moment.mid(11, 12), QStringLiteral("HH:mm:ss.zzz")), Qt::UTC);
    record.previousHash = QByteArray::fromHex(text(row.at(9)).toLatin1());
    record.reason = text(row.at(10));
    record.signature = QByteArray::fromHex(text(row.at(11)).toLatin1());
    if (row.size() > 12)
        record.dayForm = row.at(12).toByteArray();
    // A moment written otherwise than the program writes it is not what was signed.
    if (record.moment.toString(MomentFormat) != moment)
        record.moment = {};
    return record;
}

QList<SignatureRecord> recordsFrom(const QueryResult& result) {
    QList<SignatureRecord> records;
    records.reserve(qsizetype(result.rows.size()));
    for (const SqlRow& row : result.rows)
        records.append(recordFrom(row));
    return records;
}

// The day's form split into its items, repeated names numbered in order.
QList<std::pair<QString, QByteArray>> itemsOf(const QByteArray& form) {
    QList<std::pair<QString, QByteArray>> items;
    QHash<QByteArray, int> seen;
    // Parsing starts after the first line. When the form has no newline, indexOf gives -1, so at
    // becomes 0 and the loop does not run.
    qsizetype at = form.indexOf('\n') + 1;
    while (at > 0 && at < form.size()) {
        const qsizetype space = form.indexOf(' ', at);
        const qsizetype colon = form.indexOf(':', space);
        if (space < 0 || colon < 0)
            break;
        const QByteArray name = form.mid(at, space - at);
        bool ok = false;
        const qsizetype length = form.mid(space + 1, colon - space - 1).toLongLong(&ok);
        // Each item is written as "name length:value" followed by one separator byte. A malformed
        // item ends the parse, so it and every item after it are left out.
        if (!ok || length < 0 || colon + 1 + length > form.size())
            break;
        const QByteArray value = form.mid(colon + 1, length);
        // The extra 1 skips the separator byte that follows the value.
        at = colon + 1 + length + 1;
        const bool repeats = name.startsWith("crew") || name.startsWith("photo");
        QString label = QString::fromUtf8(name);
        if (repeats) {
            // A crew row's or photo's items are numbered by the row's first item.
            const QByteArray first = name.startsWith("crew") ? QByteArrayLiteral("crew") : "photo-sha256";
            // The counter moves only on a row's first item, so each item of the row shares its
            // number. crew, crew-total, crew, crew-total read as "crew 1", "crew-total 1", "crew
            // 2", "crew-total 2"; an item seen before any first item gets 0.
            if (name == first)
                ++seen[first];
            label += QStringLiteral(" %1").arg(seen.value(first));
        }
        items.append({label, value});
    }
    return items;
}

} // namespace

QList<SignatureRecord> DiarySignatures::records(bool withDayForms) const {
    // hd_gid order is the order in which the chain was appended.
    return recordsFrom(m_connection->select(recordSelect(withDayForms) + QStringLiteral(" ORDER BY hd_gid")));
}

QList<SignatureRecord> DiarySignatures::recordsOfDay(qint64 dayKey) const {
    return recordsFrom(
        m_connection->select(recordSelect(true) + QStringLiteral(" WHERE hd_did = ?1 ORDER BY hd_gid"), {dayKey}));
}

QHash<qint64, QByteArray> DiarySignatures::publicKeys() const {
    QHash<qint64, QByteArray> keys;
    for (const SqlRow& row : m_connection->select(QStringLiteral("SELECT hd_kid, hd_key FROM \"JrnlSignKeys\"")).rows)
        keys.insert(row.at(0).toLongLong(), QByteArray::fromHex(text(row.at(1)).toLatin1()));
    return keys;
}

// max(hd_kind) makes a day with any amendment read as Amended, and a day with only signatures read
// as Signed.
QHash<qint64, SignatureRecord::Kind> DiarySignatures::dayStates() const {
    QHash<qint64, SignatureRecord::Kind> states;
    for (const SqlRow& row :
         m_connection->select(QStringLiteral("SELECT hd_did, max(hd_kind) FROM \"JrnlSignatures\" GROUP BY hd_did"))
             .rows)
        states.insert(row.at(0).toLongLong(),
                      row.at(1).toLongLong() == 1 ? SignatureRecord::Kind::Amended : SignatureRecord::Kind::Signed);
    return states;
}

// The bound is midnight starting the day after through, so documents at any time on through itself
// are included.
QList<qint64> DiarySignatures::unsignedDays(const QDate& through) const {
    QList<qint64> days;
    for (const SqlRow& row : m_connection
                                 ->select(QStringLiteral("SELECT hd_did FROM \"JrnlDocs\" d WHERE hd_date < ?1 AND "
                                                         "NOT EXISTS (SELECT 1 FROM \"JrnlSignatures\" s WHERE "
                                                         "s.hd_did = d.hd_did) ORDER BY hd_date, hd_did"),
                                          {QDateTime(through.addDays(1), QTime(0, 0))})
                                 .rows)
        days.append(row.at(0).toLongLong());
    return days;
}

int DiarySignatures::unsignedDayCount() const {
    return int(m_connection
                   ->select(QStringLiteral("SELECT count(*) FROM \"JrnlDocs\" d WHERE NOT EXISTS (SELECT 1 FROM "
                                           "\"JrnlSignatures\" s WHERE s.hd_did = d.hd_did)"))
                   .rows.at(0)
                   .at(0)
                   .toLongLong());
}

// The diary's row for key, added the first time the key signs in it.
qint64 DiarySignatures::keyIdFor(const SigningKey::OpenedKey& key, const QString& signer) {
    // Keys are matched by their hex public key; when several rows match, the lowest hd_kid is
    // used. signer is stored only when the row is first added.
    const QString hex = QString::fromLatin1(key.publicKey().toHex());
    const QueryResult found = m_connection->select(
        QStringLiteral("SELECT hd_kid FROM \"JrnlSignKeys\" WHERE hd_key = ?1 ORDER BY hd_kid"), {hex});
    if (!found.rows.empty())
        return found.rows.front().at(0).toLongLong();
    return m_connection
        ->execute(QStringLiteral("INSERT INTO \"JrnlSignKeys\" (hd_name, hd_key) VALUES (?1, ?2)"), {signer, hex})
        .lastInsertId;
}

// Links record to the last one stored, signs it and stores it.
void DiarySignatures::append(SignatureRecord& record, const SigningKey::OpenedKey& key) {
    // The newest record, found by hd_gid, is the link target; its day form is not needed here.
    const QueryResult last =
        m_connection->select(recordSelect(false) + QStringLiteral(" ORDER BY hd_gid DESC LIMIT 1"));
    // An empty table starts a new chain: 16 random bytes name the diary, and there is no previous
    // hash.
    if (last.rows.empty()) {
        record.diary.resize(16);
        QRandomGenerator::system()->generate(record.diary.begin(), record.diary.end());
        record.previousHash.clear();
    } else {
        const SignatureRecord previous = recordFrom(last.rows.front());
        record.diary = previous.diary;
        record.previousHash = previous.recordHash();
    }
    // Signing comes after diary and previousHash are set, so the signature is made over the linked
    // record.
    record.signature = key.sign(record.signedBytes());
    m_connection->execute(
        QStringLiteral("INSERT INTO \"JrnlSignatures\" (hd_kid, hd_kind, hd_diary, hd_did, hd_day, hd_content, "
                       "hd_signer, hd_moment, hd_previous, hd_reason, hd_signature, hd_dayform) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"),
        {record.keyId, record.kind == SignatureRecord::Kind::Amended ? 1 : 0, QString::fromLatin1(record.diary.toHex()),
         record.dayKey, record.date.toString(Qt::ISODate), QString::fromLatin1(record.contentHash.toHex()),
         record.signer, record.moment.toString(MomentFormat), QString::fromLatin1(record.previousHash.toHex()),
         record.reason, QString::fromLatin1(record.signature.toHex()), sqlBlob(record.dayForm)});
}

namespace {

QDate dateOfForm(const QByteArray& form) {
    for (const auto& [item, value] : itemsOf(form))
        if (item == QLatin1String("date"))
            return QDate::fromString(QString::fromUtf8(value), Qt::ISODate);
    return {};
}

SignatureRecord newRecord(SignatureRecord::Kind kind, qint64 dayKey, const QByteArray& form, const QString& signer,
                          qint64 keyId) {
    SignatureRecord record;
    record.kind = kind;
    record.keyId = keyId;
    record.dayKey = dayKey;
    record.dayForm = form;
    record.date = dateOfForm(form);
    record.contentHash = DayContent::hash(form);
    record.signer = signer;
    // The moment is kept in UTC so that MomentFormat's trailing Z holds true.
    record.moment = Clock::now().toUTC();
    return record;
}

} // namespace

int DiarySignatures::signDays(const QList<qint64>& dayKeys, const SigningKey::OpenedKey& key, const QString& signer,
                              const std::function<bool(int done, int total)>& progress) {
    int signedCount = 0;
    m_connection->transaction([&] {
        // The count is reset at the start of the transaction body, so it counts only what that run
        // of the body appended.
        signedCount = 0;
        QSet<qint64> already;
        for (const SqlRow& row :
             m_connection->select(QStringLiteral("SELECT DISTINCT hd_did FROM \"JrnlSignatures\"")).rows)
            already.insert(row.at(0).toLongLong());
        QList<qint64> toSign;
        QSet<qint64> chosen;
        // Days already signed and repeated keys are dropped, and the order of dayKeys is kept.
        for (qint64 day : dayKeys)
            if (!already.contains(day) && !chosen.contains(day)) {
                chosen.insert(day);
                toSign.append(day);
            }
        const QHash<qint64, QByteArray> forms = DayContent::readDays(*m_connection, chosen);
        const qint64 keyId = keyIdFor(key, signer);
        const int total = int(toSign.size());
        for (qint64 day : toSign) {
            const auto form = forms.constFind(day);
            // A day with no stored form is skipped and not counted, although total includes it.
            if (form == forms.constEnd())
                continue;
            SignatureRecord record = newRecord(SignatureRecord::Kind::Signed, day, *form, signer, keyId);
            append(record, key);
            ++signedCount;
            // A false from progress throws, which ends the transaction with an error; the message
            // tells the user that no day was signed.
            if (progress && !progress(signedCount, total))
                throw DataError(QStringLiteral("签认已取消，没有签认任何一天。"));
        }
    });
    return signedCount;
}

SignatureRecord DiarySignatures::amendDay(qint64 dayKey, const QString& reason, const SigningKey::OpenedKey& key,
                                          const QString& signer) {
    // The reason is checked before any transaction starts; a blank or whitespace-only reason is
    // refused.
    if (reason.trimmed().isEmpty())
        throw DataError(QStringLiteral("请填写更正原因。"));
    SignatureRecord record;
    m_connection->transaction([&] {
        const QList<SignatureRecord> earlier = recordsOfDay(dayKey);
        if (earlier.isEmpty())
            throw DataError(QStringLiteral("这一天还没有签认，不需要更正。"));
        const QByteArray form = DayContent::read(*m_connection, dayKey);
        // An amendment is stored only when the content differs from the hash in the day's latest
        // record.
        if (DayContent::hash(form) == earlier.last().contentHash)
            throw DataError(QStringLiteral("这一天的内容没有改变，不需要更正。"));
        record = newRecord(SignatureRecord::Kind::Amended, dayKey, form, signer, keyIdFor(key, signer));
        record.reason = reason;
        append(record, key);
    });
    return record;
}

QList<SignatureChain::Finding> DiarySignatures::verify(bool full, const QSet<QByteArray>* registeredKeys) const {
    // Read without a transaction, which a diary on a read-only medium could
    // not take: the records first, so that a day signed meanwhile is not
    // read as missing.
    const QList<SignatureRecord> records = this->records(full);
    const QHash<qint64, QByteArray> keys = publicKeys();
    QSet<qint64> days;
    for (const SignatureRecord& record : records)
        days.insert(record.dayKey);
    // Only the forms of days that have records are read, since only those are checked.
    const QHash<qint64, QByteArray> forms = DayContent::readDays(*m_connection, days);
    return SignatureChain::verify(
        records, keys,
        [&forms](qint64 day) -> std::optional<QByteArray> {
            const auto form = forms.constFind(day);
            if (form == forms.constEnd())
                return std::nullopt;
            return DayContent::hash(*form);
        },
        registeredKeys);
}

QList<DayChange> DiarySignatures::changes(const QByteArray& before, const QByteArray& after) {
    const QList<std::pair<QString, QByteArray>> old = itemsOf(before);
    const QList<std::pair<QString, QByteArray>> now = itemsOf(after);
    QHash<QString, QByteArray> oldValues;
    for (const auto& [item, value] : old)
        oldValues.insert(item, value);
    QHash<QString, QByteArray> newValues;
    for (const auto& [item, value] : now)
        newValues.insert(item, value);
    // Added or changed items come first, in after's order, followed by removed items. An added
    // item has an empty before and a removed item an empty after; numbered labels let repeated
    // crew and photo items line up between the two forms.
    QList<DayChange> changes;
    for (const auto& [item, value] : now)
        if (!oldValues.contains(item) || oldValues.value(item) != value)
            changes.append({item, QString::fromUtf8(oldValues.value(item)), QString::fromUtf8(value)});
    for (const auto& [item, value] : old)
        if (!newValues.contains(item))
            changes.append({item, QString::fromUtf8(value), QString()});
    return changes;
}

QString DiarySignatures::changeText(const DayChange& change) {
    // An empty value is shown as a placeholder so the arrow never points at nothing.
    const auto value = [](const QString& text) { return text.isEmpty() ? QStringLiteral("（空）") : text; };
    return QStringLiteral("%1：%2 → %3").arg(itemCaption(change.item), value(change.before), value(change.after));
}

bool DiarySignatures::readsAsSigned(qint64 dayKey) const {
    const QList<SignatureRecord> records = recordsOfDay(dayKey);
    // A day reads as signed only while its latest record's content hash matches the content stored
    // now.
    return !records.isEmpty() &&
           records.last().contentHash == DayContent::hash(DayContent::read(*m_connection, dayKey));
}

QString DiarySignatures::fingerprint(const SignatureRecord& record) {
    // The first 16 hex digits (8 bytes) of the record hash, in capitals and in groups of four, for
    // example "ABCD-EF01-2345-6789".
    const QString hex = QString::fromLatin1(record.recordHash().toHex().left(16)).toUpper();
    return QStringLiteral("%1-%2-%3-%4").arg(hex.mid(0, 4), hex.mid(4, 4), hex.mid(8, 4), hex.mid(12, 4));
}

QString DiarySignatures::itemCaption(const QString& item) {
    static const QHash<QString, QString> days{
        {QStringLiteral("date"), QStringLiteral("日期")},
        {QStringLiteral("am-weather"), QStringLiteral("上午天气")},
        {QStringLiteral("pm-weather"), QStringLiteral("下午天气")},
        {QStringLiteral("temperature-8"), QStringLiteral("8时温度")},
        {QStringLiteral("temperature-14"), QStringLiteral("14时温度")},
    };
    // A crew row's items by the columns of the day's crew grid.
    static const QHash<QString, QString> crews{
        {QStringLiteral("crew"), QStringLiteral("施工班组名称")},
        {QStringLiteral("crew-total"), QStringLiteral("总共人数")},
        {QStringLiteral("crew-attending"), QStringLiteral("出勤人数")},
        {QStringLiteral("crew-item"), QStringLiteral("施工项目")},
        {QStringLiteral("crew-part"), QStringLiteral("施工部位")},
        {QStringLiteral("crew-description"), QStringLiteral("施工情况")},
    };
    // Lookup goes in this order: fixed day items, then sections, then numbered repeated items, and
    // otherwise the raw name.
    if (const auto day = days.constFind(item); day != days.constEnd())
        return *day;
    const QString sectionPrefix = QStringLiteral("section-");
    if (item.startsWith(sectionPrefix)) {
        // "section-3" asks sectionCaption for section 3; an unknown section keeps the raw item
        // name.
        const QString caption = sectionCaption(item.mid(sectionPrefix.size()).toInt());
        return caption.isEmpty() ? item : caption;
    }
    // Repeated items are numbered from 1: "crew-item 2", "photo-caption 1".
    const qsizetype space = item.indexOf(u' ');
    bool numbered = false;
    // For "crew-item 2", space is at index 9 and number is 2, giving the second crew's work item.
    // A name without a number, or with a number below 1, is returned unchanged.
    const int number = space < 0 ? 0 : item.mid(space + 1).toInt(&numbered);
    if (!numbered || number < 1)
        return item;
    const QString name = item.left(space);
    if (const auto column = crews.constFind(name); column != crews.constEnd())
        return QStringLiteral("第%1个班组的%2").arg(number).arg(*column);
    if (name == u"photo-caption")
        return QStringLiteral("第%1张照片的说明").arg(number);
    if (name == u"photo-sha256")
        return QStringLiteral("第%1张照片").arg(number);
    return item;
}
