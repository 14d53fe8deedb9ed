/*
 * Checks how a signature record is turned into signed bytes and how SignatureChain::verify reports
 * tampered, missing or misplaced records. Chain builds one intact three-record history signed with
 * a single fresh key. It also holds a map from day key to the hash of that day's current content.
 * Its verify passes both to SignatureChain::verify, with the public key under key id 1. Each
 * findings row applies one change to the records, the map, the key or the registered keys.
 * describe then turns the findings into a "kind day" list that must equal the row's text.
 */
#include "store/DayContent.h"
#include "users/SignatureChain.h"
#include "users/SigningKey.h"

#include <QHash>
#include <QTest>

namespace {

// A cheap password-hashing cost, so that generating and opening signing keys keeps the tests
// quick.
const PasswordHash::Cost Cheap{1, 8192};

QByteArray hashOf(const char* text) {
    // Pads the text with dots to 32 bytes, the size of a record hash. For example, "day two"
    // becomes its 7 bytes followed by 25 dots. Longer text is not cut.
    return QByteArray(text).leftJustified(32, '.');
}

// Day 1 signed, day 2 signed, day 1 amended: a diary's chain as signing makes it.
struct Chain {
    SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("pw"), Cheap);
    QList<SignatureRecord> records;
    // Day 1 holds the amended text, so it agrees with the chain's latest record for day 1; day 2
    // holds the text first signed.
    QHash<qint64, QByteArray> days{{1, hashOf("day one amended")}, {2, hashOf("day two")}};

    Chain() {
        const SigningKey::OpenedKey key(pair.sealedKey, QStringLiteral("pw"));
        // The order matters: each record names the hash of the one before it, and the last one
        // amends day 1.
        add(key, SignatureRecord::Kind::Signed, 1, hashOf("day one"), {});
        add(key, SignatureRecord::Kind::Signed, 2, hashOf("day two"), {});
        add(key, SignatureRecord::Kind::Amended, 1, hashOf("day one amended"), QStringLiteral("笔误"));
    }
    void add(const SigningKey::OpenedKey& key, SignatureRecord::Kind kind, qint64 day, const QByteArray& content,
             const QString& reason) {
        SignatureRecord record;
        record.kind = kind;
        record.diary = QByteArray(16, 'd');
        // Key id 1 is the id under which verify hands the public key to SignatureChain::verify.
        record.keyId = 1;
        record.dayKey = day;
        record.date = QDate(2026, 12, int(day));
        record.contentHash = content;
        record.signer = QStringLiteral("张工");
        // Each record is one minute later than the one before, counted by how many records already
        // exist.
        record.moment = QDateTime(QDate(2026, 12, 10), QTime(9, 0), Qt::UTC).addSecs(60 * records.size());
        // The first record names no predecessor. Each later one names the previous record's hash,
        // signature included.
        record.previousHash = records.isEmpty() ? QByteArray() : records.last().recordHash();
        record.reason = reason;
        // Signed last, after every field is set, so changing any signed field afterwards breaks
        // the signature.
        record.signature = key.sign(record.signedBytes());
        records.append(record);
    }
    QList<SignatureChain::Finding> verify(const QByteArray& publicKey, const QSet<QByteArray>* registered) const {
        // A day absent from days yields nullopt, which the rows report as missing. A null
        // registered skips the check against registered keys.
        return SignatureChain::verify(
            records, {{1, publicKey}},
            [this](qint64 day) -> std::optional<QByteArray> {
                if (!days.contains(day))
                    return std::nullopt;
                return days.value(day);
            },
            registered);
    }
};

using Kind = SignatureChain::Finding::Kind;

QString describe(const QList<SignatureChain::Finding>& findings) {
    QStringList parts;
    for (const SignatureChain::Finding& f : findings) {
        // Indexed by the finding kind's integer value, so these names must follow the order of
        // Finding::Kind.
        static const char* const names[] = {"altered",      "missing", "bad signature",
                                            "broken chain", "foreign", "unknown key"};
        parts << QStringLiteral("%1 %2").arg(QString::fromLatin1(names[int(f.kind)])).arg(f.dayKey);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

class TestSignatureChain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signedBytesArePinned();
    void findings_data();
    void findings();
};

void TestSignatureChain::signedBytesArePinned() {
    // Each signed line is a label, a space, the value's length in bytes, a colon and the value.
    // The diary bytes 01 02, written as four hex digits, give "diary 4:0102". keyId, dayForm and
    // signature appear nowhere in the signed bytes. The reason keeps its CR LF as it stands,
    // counted in its length.
    SignatureRecord record;
    record.kind = SignatureRecord::Kind::Amended;
    record.diary = QByteArray::fromHex("0102");
    record.keyId = 5;
    record.dayForm = "not signed itself";
    record.dayKey = 17;
    record.date = QDate(2026, 3, 5);
    record.contentHash = QByteArray::fromHex("00ff10");
    record.signer = QStringLiteral("张工");
    // The moment keeps its milliseconds and a Z suffix, 24 characters in all.
    record.moment = QDateTime(QDate(2026, 3, 6), QTime(8, 15, 30, 250), Qt::UTC);
    record.previousHash = QByteArray::fromHex("abcd");
    record.reason = QStringLiteral("笔误\r\n更正");
    QCOMPARE(record.signedBytes(), QByteArray("quillon-signature 1\n"
                                              "kind 7:amended\n"
                                              "diary 4:0102\n"
                                              "day 2:17\n"
                                              "date 10:2026-03-05\n"
                                              "content 6:00ff10\n"
                                              "signer 6:\xe5\xbc\xa0\xe5\xb7\xa5\n"
                                              "moment 24:2026-03-06T08:15:30.250Z\n"
                                              "previous 4:abcd\n"
                                              "reason 14:\xe7\xac\x94\xe8\xaf\xaf\r\n\xe6\x9b\xb4\xe6\xad\xa3\n"));
    // The signature is part of what the next record names.
    const QByteArray unsigned_ = record.recordHash();
    record.signature = QByteArray(64, 'x');
    QVERIFY(record.recordHash() != unsigned_);
    // The record hash is 32 bytes long.
    QCOMPARE(record.recordHash().size(), 32);
}

void TestSignatureChain::findings_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("intact") << 0 << QString();
    // Day 1 now holds the text first signed, but the chain's latest record for day 1 is the
    // amendment, so day 1 counts as altered.
    QTest::newRow("amended day read as first signed") << 1 << QStringLiteral("altered 1");
    QTest::newRow("other day's content changed") << 2 << QStringLiteral("altered 2");
    QTest::newRow("signed day deleted") << 3 << QStringLiteral("missing 2");
    // A forged record no longer matches the hash its successor names.
    QTest::newRow("record's content hash forged") << 4 << QStringLiteral("bad signature 2, broken chain 1");
    // With the day 2 record gone, the amendment of day 1 names a hash that no earlier record has,
    // so only day 1's link breaks.
    QTest::newRow("middle record taken out") << 5 << QStringLiteral("broken chain 1");
    QTest::newRow("records swapped") << 6 << QStringLiteral("broken chain 2, broken chain 1");
    QTest::newRow("key of another user") << 7 << QStringLiteral("bad signature 1, bad signature 2");
    // Renaming the signer breaks the first record's signature and changes its hash, so the day 2
    // record after it no longer links.
    QTest::newRow("signer renamed") << 8 << QStringLiteral("bad signature 1, broken chain 2");
    // The reason is signed, so rewriting it breaks the amendment's signature. No record follows
    // it, so no link breaks.
    QTest::newRow("reason rewritten") << 9 << QStringLiteral("bad signature 1");
    QTest::newRow("no records") << 10 << QString();
    // Only the diary differs here: the record is signed again, and its successor is relinked and
    // signed again.
    QTest::newRow("record of another diary") << 11 << QStringLiteral("foreign 2");
    // The registered set holds only some other key, so the records of every day carry an unknown
    // key.
    QTest::newRow("key not registered") << 12 << QStringLiteral("unknown key 1, unknown key 2");
    QTest::newRow("key registered") << 13 << QString();
    // A stored day form that does not hash to the signed content hash counts as a bad signature
    // for that day.
    QTest::newRow("day as signed rewritten") << 14 << QStringLiteral("bad signature 2");
    QTest::newRow("day as signed intact") << 15 << QString();
    // Key id 9 is absent from the key map that verify passes, so day 1's first record counts as a
    // bad signature.
    QTest::newRow("key of the record missing") << 16 << QStringLiteral("bad signature 1");
}

void TestSignatureChain::findings() {
    QFETCH(int, change);
    QFETCH(QString, expected);
    Chain chain;
    QByteArray publicKey = chain.pair.publicKey;
    switch (change) {
    case 1:
        chain.days[1] = hashOf("day one");
        break;
    case 2:
        chain.days[2] = hashOf("day two, changed");
        break;
    case 3:
        chain.days.remove(2);
        break;
    case 4:
        // days[2] is changed too, so the diary agrees with the forged hash; only the signature and
        // the link from the next record show the forgery.
        chain.records[1].contentHash = hashOf("day two, changed");
        chain.days[2] = hashOf("day two, changed");
        break;
    case 5:
        chain.records.removeAt(1);
        break;
    case 6:
        chain.records.swapItemsAt(0, 1);
        break;
    case 7:
        publicKey = SigningKey::generate(QStringLiteral("pw"), Cheap).publicKey;
        break;
    case 8:
        chain.records[0].signer = QStringLiteral("李工");
        break;
    case 9:
        chain.records[2].reason = QStringLiteral("另一个原因");
        break;
    case 10:
        chain.records.clear();
        break;
    case 11: {
        // Another diary's record, signed by the same key, put in its place.
        const SigningKey::OpenedKey key(chain.pair.sealedKey, QStringLiteral("pw"));
        SignatureRecord& record = chain.records[1];
        record.diary = QByteArray(16, 'e');
        record.signature = key.sign(record.signedBytes());
        // Changing the diary changed the record's hash, so the next record is given the new hash
        // and signed again; otherwise the chain would break as well.
        chain.records[2].previousHash = record.recordHash();
        chain.records[2].signature = key.sign(chain.records[2].signedBytes());
        break;
    }
    case 14:
        chain.records[1].dayForm = "quillon-day 1\nrewritten";
        break;
    case 15: {
        // A record whose stored form hashes to what was signed.
        const SigningKey::OpenedKey key(chain.pair.sealedKey, QStringLiteral("pw"));
        chain.records.clear();
        const QByteArray form = "quillon-day 1\nas signed";
        chain.days[1] = DayContent::hash(form);
        chain.days.remove(2);
        chain.add(key, SignatureRecord::Kind::Signed, 1, DayContent::hash(form), {});
        // dayForm is set after signing, which leaves the signature valid because dayForm is not
        // part of the signed bytes.
        chain.records[0].dayForm = form;
        break;
    }
    case 16:
        chain.records[0].keyId = 9;
        break;
    default:
        break;
    }
    QSet<QByteArray> registered;
    // A registered set is passed only in rows 12 and 13; every other row passes nullptr.
    if (change == 12)
        registered.insert(SigningKey::generate(QStringLiteral("pw"), Cheap).publicKey);
    if (change == 13)
        registered = {SigningKey::generate(QStringLiteral("pw"), Cheap).publicKey, chain.pair.publicKey};
    QCOMPARE(describe(chain.verify(publicKey, change == 12 || change == 13 ? &registered : nullptr)), expected);
}

QTEST_GUILESS_MAIN(TestSignatureChain)
#include "tst_signaturechain.moc"
