#pragma once

#include "users/SignatureChain.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class Connection;

namespace SigningKey {
class OpenedKey;
}

// One change an amendment made: an item of the day's signed form (DayContent)
// with its value before and after. Items that repeat (a crew row's, a photo's)
// are numbered from 1 in the order of the day: "crew-item 2".
struct DayChange {
    QString item;
    QString before;
    QString after;
};

// The signatures kept in a diary: its chain of signature records and the
// public keys that made them (the tables JrnlSignatures and JrnlSignKeys).
// Signs days, signs an amended day anew, and checks every signature against
// the days as they are now. Raises DataError when the diary cannot be read or
// written; the reason never shows a statement.
class DiarySignatures {
public:
    explicit DiarySignatures(Connection& connection) : m_connection(&connection) {}

    // The records in the order they were made; with their days as signed
    // (dayForm) only when asked, as those are as large as the diary's text.
    QList<SignatureRecord> records(bool withDayForms = false) const;
    // The records of one day, oldest first, with its day as signed.
    QList<SignatureRecord> recordsOfDay(qint64 dayKey) const;
    // The diary's public keys by their key.
    QHash<qint64, QByteArray> publicKeys() const;

    // How each signed day stands, by its key: Amended when it was amended
    // since it was signed, Signed otherwise. A day not named is unsigned.
    QHash<qint64, SignatureRecord::Kind> dayStates() const;
    // The keys of the days dated through `through` or earlier that are not
    // signed, in the order of their dates (and keys).
    QList<qint64> unsignedDays(const QDate& through) const;
    // How many days of the diary are not signed.
    int unsignedDayCount() const;

    // Signs, as signer with key, every day of dayKeys that the diary holds and
    // that is not signed yet, in the order given, in one transaction; progress
    // is told the days signed so far and may return false to stop (nothing is
    // then stored). Returns how many days were signed. Every day's content is
    // read in that transaction.
    int signDays(const QList<qint64>& dayKeys, const SigningKey::OpenedKey& key, const QString& signer,
                 const std::function<bool(int done, int total)>& progress = {});
    // Whether the signed day dayKey reads as it was signed last.
    bool readsAsSigned(qint64 dayKey) const;
    // Signs the signed day dayKey anew as it reads now, amended for reason,
    // and returns the record stored. Raises DataError when the day is not
    // signed or reads as it was signed last.
    SignatureRecord amendDay(qint64 dayKey, const QString& reason, const SigningKey::OpenedKey& key,
                             const QString& signer);

    // What is wrong with the signatures: each record checked against its key
    // and the chain, each signed day against its content now. With full, the
    // days as signed stored with the records are checked too. With
    // registeredKeys, every key that signed must be one of them.
    QList<SignatureChain::Finding> verify(bool full, const QSet<QByteArray>* registeredKeys = nullptr) const;

    // A change as it is shown and printed: "本日记事：old → new", an empty
    // value as （空）.
    static QString changeText(const DayChange& change);
    // What the amendment that made the day's form `after` out of `before` changed.
    static QList<DayChange> changes(const QByteArray& before, const QByteArray& after);
    // What an item of changes() is as a reader names it: 上午天气, 本日记事,
    // 第2个班组的施工项目, 第1张照片的说明; an item it does not know, as it is.
    static QString itemCaption(const QString& item);
    // A short fingerprint of a record, as printed: the first 16 hex digits of
    // its hash, in groups of four.
    static QString fingerprint(const SignatureRecord& record);

private:
    qint64 keyIdFor(const SigningKey::OpenedKey& key, const QString& signer);
    void append(SignatureRecord& record, const SigningKey::OpenedKey& key);

    Connection* m_connection;
};
