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
    DayContent::appendItem(out, "day", QByteArray::number(dayKey));
    DayContent::appendItem(out, "date", date.toString(Qt::ISODate).toUtf8());
    DayContent::appendItem(out, "content", contentHash.toHex());
    DayContent::appendItem(out, "signer", signer.toUtf8());
    DayContent::appendItem(out, "moment", moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toUtf8());
    DayContent::appendItem(out, "previous", previousHash.toHex());
    DayContent::appendItem(out, "reason", reason.toUtf8());
    return out;
}

namespace {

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

QList<Finding> verify(const QList<SignatureRecord>& records, const QByteArray& publicKey,
                      const std::function<std::optional<QByteArray>(qint64 dayKey)>& currentHash) {
    QList<Finding> findings;
    QSet<qint64> reported;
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
        if (!SigningKey::verify(publicKey, bytes, record.signature))
            report(Finding::Kind::BadSignature, record);
        else if (record.previousHash != previous)
            report(Finding::Kind::BrokenChain, record);
        previous = hashOf(bytes, record.signature);
        last.insert(record.dayKey, i);
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SignatureRecord& record = records.at(i);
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
