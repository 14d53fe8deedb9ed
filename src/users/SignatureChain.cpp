/*
 * Turns a signature record into the exact bytes that are signed, hashes records to link them into
 * a chain, and checks a whole chain. verify walks the records twice. The first pass checks each
 * record's signature, diary, link and key in order. The second compares each day's last record
 * with the day's current content hash. Only one finding is kept per day.
 */
#include "users/SignatureChain.h"

#include "store/DayContent.h"
#include "users/SigningKey.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

QByteArray SignatureRecord::signedBytes() const {
    QByteArray out = QByteArrayLiteral("quillon-signature 1\n");
    DayContent::appendItem(out, "kind",
                           kind == Kind::Signed ? QByteArrayLiteral("signed") : QByteArrayLiteral("amended"));
    DayContent::appendItem(out, "diary", diary.toHex());
    DayContent::appendItem(out, "day", QByteArray::number(dayKey));
    DayContent::appendItem(out, "date", date.toString(Qt::ISODate).toUtf8());
    DayContent::appendItem(out, "content", contentHash.toHex());
    DayContent::appendItem(out, "signer", signer.toUtf8());
    // Converted to UTC with milliseconds and a Z suffix, so the same instant gives the same bytes
    // whatever the local time zone.
    DayContent::appendItem(out, "moment", moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toUtf8());
    DayContent::appendItem(out, "previous", previousHash.toHex());
    DayContent::appendItem(out, "reason", reason.toUtf8());
    return out;
}

namespace {

// SHA-256 over the signed bytes followed by the signature; the next record's previousHash must
// equal this.
QByteArray hashOf(const QByteArray& signedBytes, const QByteArray& signature) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(signedBytes);
    hash.addData(signature);
    return hash.result();
}

} // namespace

QByteArray SignatureRecord::recordHash() const {
    return hashOf(signedBytes(), signature);
}

namespace SignatureChain {

QString describe(Finding::Kind kind) {
    switch (kind) {
    case Finding::Kind::Altered:
        return QStringLiteral("内容与签认时不符");
    case Finding::Kind::Missing:
        return QStringLiteral("签认后被删除");
    case Finding::Kind::BadSignature:
        return QStringLiteral("签认记录的签名无效");
    case Finding::Kind::BrokenChain:
        return QStringLiteral("签认记录的前后顺序被打断");
    case Finding::Kind::Foreign:
        return QStringLiteral("签认记录来自另一本日记");
    case Finding::Kind::UnknownKey:
        return QStringLiteral("签认所用的密钥不属于登记的用户");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QList<Finding> verify(const QList<SignatureRecord>& records, const QHash<qint64, QByteArray>& publicKeys,
                      const std::function<std::optional<QByteArray>(qint64 dayKey)>& currentHash,
                      const QSet<QByteArray>* registeredKeys) {
    QList<Finding> findings;
    QSet<qint64> reported;
    // Keeps the first finding for a day; later problems with the same day, in either pass, are
    // dropped.
    const auto report = [&](Finding::Kind kind, const SignatureRecord& record) {
        if (!reported.contains(record.dayKey)) {
            reported.insert(record.dayKey);
            findings.append({kind, record.dayKey, record.date});
        }
    };
    // The last record of each day holds what the day must read now.
    QHash<qint64, qsizetype> last;
    QByteArray previous;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SignatureRecord& record = records.at(i);
        // Each record is written out once, for its signature and for the next record's link.
        const QByteArray bytes = record.signedBytes();
        // A keyId with no key gives an empty array, which SigningKey::verify rejects, so such a
        // record is reported as BadSignature.
        const QByteArray publicKey = publicKeys.value(record.keyId);
        if (!SigningKey::verify(publicKey, bytes, record.signature) ||
            (!record.dayForm.isEmpty() && DayContent::hash(record.dayForm) != record.contentHash))
            report(Finding::Kind::BadSignature, record);
        else if (record.diary != records.first().diary)
            report(Finding::Kind::Foreign, record);
        else if (record.previousHash != previous)
            report(Finding::Kind::BrokenChain, record);
        else if (registeredKeys && !registeredKeys->contains(publicKey))
            report(Finding::Kind::UnknownKey, record);
        // The link advances from every record, even one just reported, so a single damaged record
        // does not make every later record a BrokenChain. Because previous starts empty, the first
        // record must carry an empty previousHash.
        previous = hashOf(bytes, record.signature);
        last.insert(record.dayKey, i);
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SignatureRecord& record = records.at(i);
        // Only a day's last record is compared with the day now. For example, day 7 signed at
        // index 0 and amended at index 3 gives last[7] = 3, so index 0 is skipped. Days already
        // reported are skipped too.
        if (last.value(record.dayKey) != i || reported.contains(record.dayKey))
            continue;
        const std::optional<QByteArray> now = currentHash(record.dayKey);
        if (!now)
            report(Finding::Kind::Missing, record);
        else if (*now != record.contentHash)
            report(Finding::Kind::Altered, record);
    }
    return findings;
}

} // namespace SignatureChain
