/*
 * Tests the diary key: a random database key sealed under a password or a recovery key and opened
 * again from the sealed bytes. Each test makes a fresh key with a default-built OpenedKey and
 * seals it with seal(secret, cost). It rebuilds the key with the two-argument constructor, which
 * throws DataError when it refuses. messageOf turns that throw into text that can be compared. The
 * last test keys a real SQLCipher file with databaseKey() to show that this key unlocks it and the
 * shared default password does not.
 */
#include "core/AppSettings.h"
#include "core/DataError.h"
#include "store/SqlCipherConnection.h"
#include "users/DiaryKey.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A low hashing cost, so each seal and open in these tests stays quick.
const PasswordHash::Cost Cheap{1, 8192};

// Returns the DataError's message, or a fixed marker if work returns normally, so a missing
// refusal fails the comparison with readable output; other exception types are not caught here.
QString messageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const DataError& e) {
        return e.message();
    }
    return QStringLiteral("(nothing raised)");
}

} // namespace

class TestDiaryKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sealedKeyOpensWithItsSecret_data();
    void sealedKeyOpensWithItsSecret();
    void keysAreRandom();
    void damagedSealedKeyRefused_data();
    void damagedSealedKeyRefused();
    void recoveryKeyForm();
    void diaryOpensWithItsKeyOnly();
};

void TestDiaryKey::sealedKeyOpensWithItsSecret_data() {
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<int>("typed"); // 0 as made, 1 lower case, 2 without dashes and with spaces
    QTest::addColumn<bool>("opens");
    QTest::newRow("password") << false << 0 << true;
    QTest::newRow("password in other case") << false << 1 << false;
    QTest::newRow("recovery key") << true << 0 << true;
    QTest::newRow("recovery key in lower case") << true << 1 << true;
    QTest::newRow("recovery key spaced") << true << 2 << true;
}

// A password is taken to the letter; a recovery key as it may be typed again.
void TestDiaryKey::sealedKeyOpensWithItsSecret() {
    QFETCH(bool, recovery);
    QFETCH(int, typed);
    QFETCH(bool, opens);
    // The password row uses a fixed mixed-case text, so lowering it really changes it; only the
    // recovery rows call newRecoveryKey.
    const QString secret = recovery ? DiaryKey::newRecoveryKey() : QStringLiteral("Pw.1234");
    const DiaryKey::OpenedKey key;
    const QByteArray sealed = key.seal(secret, Cheap);
    QString entered = secret;
    if (typed == 1)
        entered = secret.toLower();
    if (typed == 2)
        entered = QString(secret).replace(u'-', QString()).replace(8, 0, QStringLiteral("  "));
    if (opens) {
        QCOMPARE(DiaryKey::OpenedKey(sealed, entered).databaseKey(), key.databaseKey());
    } else {
        QCOMPARE(messageOf([&] { DiaryKey::OpenedKey(sealed, entered); }),
                 QStringLiteral("密码或恢复密钥错误，无法打开日记。"));
    }
    // Every row also checks that an unrelated secret gets the same wrong-secret message.
    QCOMPARE(messageOf([&] { DiaryKey::OpenedKey(sealed, QStringLiteral("other")); }),
             QStringLiteral("密码或恢复密钥错误，无法打开日记。"));
}

void TestDiaryKey::keysAreRandom() {
    const DiaryKey::OpenedKey a;
    const DiaryKey::OpenedKey b;
    QVERIFY(a.databaseKey() != b.databaseKey());
    // databaseKey() must be 64 lowercase hex digits, that is 32 bytes, wrapped in x'...'.
    QVERIFY(QRegularExpression(QStringLiteral("^x'[0-9a-f]{64}'$")).match(a.databaseKey()).hasMatch());
    // Sealed twice, the same key gives other bytes (salt and nonce are new).
    QVERIFY(a.seal(QStringLiteral("pw"), Cheap) != a.seal(QStringLiteral("pw"), Cheap));
    QVERIFY(DiaryKey::newRecoveryKey() != DiaryKey::newRecoveryKey());
}

void TestDiaryKey::damagedSealedKeyRefused_data() {
    QTest::addColumn<int>("damage");
    QTest::newRow("cut short") << 0;
    QTest::newRow("another magic") << 1;
    QTest::newRow("a signing key's magic") << 2;
    QTest::newRow("a terabyte of memory") << 3;
    QTest::newRow("a sealed byte changed") << 4;
    QTest::newRow("empty") << 5;
}

// Damage is told apart from a wrong password only where the form shows it;
// a changed sealed byte fails its tag like a wrong password would.
void TestDiaryKey::damagedSealedKeyRefused() {
    QFETCH(int, damage);
    const DiaryKey::OpenedKey key;
    QByteArray sealed = key.seal(QStringLiteral("pw"), Cheap);
    switch (damage) {
    case 0:
        sealed.chop(1);
        break;
    case 1:
        sealed[0] = 'X';
        break;
    case 2:
        // Puts in four leading bytes that belong to a different sealed form, not random ones.
        sealed.replace(0, 4, "QSK1");
        break;
    case 3:
        // Writes 2^40, which the row name calls a terabyte of memory, as eight little-endian bytes
        // at offset 12; it must be refused as damage, not attempted.
        qToLittleEndian<quint64>(quint64(1) << 40, sealed.data() + 12);
        break;
    case 4:
        // Flips the lowest bit of the last byte, which leaves the layout valid, so only the tag
        // check can notice.
        sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 1);
        break;
    case 5:
        sealed.clear();
        break;
    }
    const QString expected = damage == 4 ? QStringLiteral("密码或恢复密钥错误，无法打开日记。")
                                         : QStringLiteral("日记的密钥已损坏，无法打开日记。");
    QCOMPARE(messageOf([&] { DiaryKey::OpenedKey(sealed, QStringLiteral("pw")); }), expected);
}

void TestDiaryKey::recoveryKeyForm() {
    const QString recovery = DiaryKey::newRecoveryKey();
    // Thirteen groups of four joined by dashes, from a set of letters that leaves out I, L, O and
    // U; the key is printed if the match fails.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){12}$"))
                 .match(recovery)
                 .hasMatch(),
             qPrintable(recovery));
}

// A diary keyed with its own key does not open with the shared password.
void TestDiaryKey::diaryOpensWithItsKeyOnly() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12345678.mdb"));
    const DiaryKey::OpenedKey key;
    SqlCipherConnection::create(path, key.databaseKey())->executeScript(QStringLiteral("CREATE TABLE t (x TEXT)"));
    QVERIFY(SqlCipherConnection::open(path, key.databaseKey())->hasTable(QStringLiteral("t")));
    // The same file opened with the application's default password must throw DataError.
    QVERIFY_THROWS_EXCEPTION(DataError, SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword()));
    const QByteArray sealed = key.seal(QStringLiteral("pw"), Cheap);
    // The key opened again from its sealed bytes also opens the file, so sealing keeps
    // databaseKey() exactly.
    QVERIFY(SqlCipherConnection::open(path, DiaryKey::OpenedKey(sealed, QStringLiteral("pw")).databaseKey())
                ->hasTable(QStringLiteral("t")));
}

QTEST_GUILESS_MAIN(TestDiaryKey)
#include "tst_diarykey.moc"
