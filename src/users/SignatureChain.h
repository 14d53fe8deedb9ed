#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// One record of a diary's chain of signatures: a day signed by its recorder,
// or a signed day amended. Each record names the record before it by its hash,
// so that a record taken out of the middle, or put in, breaks the chain.
struct SignatureRecord {
    enum class Kind { Signed, Amended };

    Kind kind = Kind::Signed;
    QByteArray diary; // the diary's identity, the same in every record of its chain
    qint64 dayKey = 0;
    QDate date;
    QByteArray contentHash; // DayContent::hash of the day as signed
    QString signer;
    QDateTime moment;        // UTC, to the millisecond
    QByteArray previousHash; // recordHash() of the record before; empty for the first
    QString reason;          // why a day was amended; empty for a signing
    QByteArray signature;    // the signer's Ed25519 signature of signedBytes()

    // Kept with the record, not signed themselves:
    qint64 keyId = 0;   // which of the diary's keys signed
    QByteArray dayForm; // the day as signed (DayContent), whose hash contentHash is; empty when not read

    // What is signed, in a form that never changes without its version:
    //     quillon-signature 1
    // then, as DayContent's items (<name> <length>:<value>\n): kind ("signed"
    // or "amended"), diary (hex), day (the key), date (yyyy-MM-dd), content
    // (hex), signer, moment (yyyy-MM-ddTHH:mm:ss.zzzZ), previous (hex), reason.
    QByteArray signedBytes() const;
    // SHA-256 of signedBytes() and the signature: how the next record names this one.
    QByteArray recordHash() const;
};

namespace SignatureChain {

// What is wrong with a signed day.
struct Finding {
    enum class Kind {
        Altered,      // its content differs from what was signed last
        Missing,      // a signed day that is no longer in the diary
        BadSignature, // a record whose signature does not hold, or whose day as signed was changed
        BrokenChain,  // a record that does not name the one before it
        Foreign,      // a record of another diary's chain
        UnknownKey,   // signed with a key that no registered user holds
    };
    Kind kind;
    qint64 dayKey;
    QDate date;
};

// What a finding says of its day, for a list of findings.
QString describe(Finding::Kind kind);

// Checks records, in the order they were made, against the diary's public
// keys (by keyId) and the days' content now: currentHash gives the
// DayContent::hash of a day by its key, nothing when the day is gone. A
// record's dayForm, when read, must be what its signature covers. With
// registeredKeys, every key that signed must be one of them. Each day is
// reported once, by the first thing found wrong with it; an intact chain gives
// nothing.
QList<Finding> verify(const QList<SignatureRecord>& records, const QHash<qint64, QByteArray>& publicKeys,
                      const std::function<std::optional<QByteArray>(qint64 dayKey)>& currentHash,
                      const QSet<QByteArray>* registeredKeys = nullptr);

} // namespace SignatureChain
