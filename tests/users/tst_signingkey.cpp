/*
 * Checks SigningKey. generate makes a key pair whose private half is sealed under a password.
 * OpenedKey unseals it with that password and can sign and seal it again. The static verify checks
 * a signature against a public key. A key that fails to open throws DataError, with one message
 * for a wrong password and another for a damaged sealed key, and the tests compare those messages
 * exactly.
 */
#include "core/DataError.h"
#include "users/SigningKey.h"

#include <QTest>
#include <QtEndian>

namespace {

// The cheapest argon2id cost, so that the tests run quickly.
const PasswordHash::Cost Cheap{1, 8192};

QByteArray flipped(QByteArray bytes, int at) {
    // Toggles the lowest bit of the byte at at in a copy, leaving the caller's bytes as they were;
    // at must lie inside the array.
    bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
    return bytes;
}

} // namespace

class TestSigningKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signsAndVerifies();
    void sealedKeyIsNeverTheSame();
    void wrongPasswordOpensNothing();
    void resealedKeyTakesTheNewPassword();
    void damagedSealedKeyIsRefused_data();
    void damagedSealedKeyIsRefused();
    void alteredSignatureFails_data();
    void alteredSignatureFails();
};

void TestSigningKey::signsAndVerifies() {
    const SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("密码 pw1"), Cheap);
    QCOMPARE(pair.publicKey.size(), SigningKey::PublicKeyBytes);
    const SigningKey::OpenedKey key(pair.sealedKey, QStringLiteral("密码 pw1"));
    // The opened key's public half equals the one generate returned.
    QCOMPARE(key.publicKey(), pair.publicKey);
    const QByteArray message = QByteArrayLiteral("quillon-day 1\ndate 10:2026-12-09\n");
    const QByteArray signature = key.sign(message);
    QCOMPARE(signature.size(), SigningKey::SignatureBytes);
    QVERIFY(SigningKey::verify(pair.publicKey, message, signature));
    // Ed25519 signatures are deterministic.
    QCOMPARE(key.sign(message), signature);
}

void TestSigningKey::sealedKeyIsNeverTheSame() {
    const SigningKey::KeyPair first = SigningKey::generate(QStringLiteral("pw"), Cheap);
    const SigningKey::KeyPair second = SigningKey::generate(QStringLiteral("pw"), Cheap);
    // Two generations with the same password give different keys.
    QVERIFY(first.publicKey != second.publicKey);
    QVERIFY(first.sealedKey != second.sealedKey);
    // The same key sealed twice with the same password differs by salt and nonce.
    const SigningKey::OpenedKey key(first.sealedKey, QStringLiteral("pw"));
    QVERIFY(key.seal(QStringLiteral("pw"), Cheap) != first.sealedKey);
}

void TestSigningKey::wrongPasswordOpensNothing() {
    const SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("right"), Cheap);
    // A change of letter case, a trailing blank and the empty password all give the same
    // wrong-password message.
    for (const QString& wrong : {QStringLiteral("Right"), QStringLiteral("right "), QString()}) {
        try {
            SigningKey::OpenedKey key(pair.sealedKey, wrong);
            QFAIL(qPrintable(QStringLiteral("opened with \"%1\"").arg(wrong)));
        } catch (const DataError& e) {
            QCOMPARE(e.message(), QStringLiteral("密码错误，无法签认。"));
        }
    }
}

void TestSigningKey::resealedKeyTakesTheNewPassword() {
    const SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("old"), Cheap);
    const QByteArray resealed =
        SigningKey::OpenedKey(pair.sealedKey, QStringLiteral("old")).seal(QStringLiteral("new"), Cheap);
    // After resealing, the old password no longer opens the key, while the new one opens the same
    // key.
    QVERIFY_THROWS_EXCEPTION(DataError, SigningKey::OpenedKey(resealed, QStringLiteral("old")));
    const SigningKey::OpenedKey key(resealed, QStringLiteral("new"));
    QCOMPARE(key.publicKey(), pair.publicKey);
    // What the old key signed verifies as before.
    const QByteArray message = QByteArrayLiteral("day");
    QVERIFY(SigningKey::verify(pair.publicKey, message, key.sign(message)));
}

void TestSigningKey::damagedSealedKeyIsRefused_data() {
    QTest::addColumn<QByteArray>("sealed");
    QTest::addColumn<QString>("message");
    const QByteArray good = SigningKey::generate(QStringLiteral("pw"), Cheap).sealedKey;
    const QString damaged = QStringLiteral("签认密钥已损坏，无法使用。");
    const QString wrong = QStringLiteral("密码错误，无法签认。");
    // An empty sealed key, one a byte short and one a byte long are all damaged, so the length
    // must match exactly.
    QTest::newRow("empty") << QByteArray() << damaged;
    QTest::newRow("cut short") << good.left(good.size() - 1) << damaged;
    QTest::newRow("one byte more") << good + '\0' << damaged;
    QTest::newRow("other magic") << flipped(good, 0) << damaged;
    QByteArray huge = good;
    // Writes 2 to the 40th power as eight little-endian bytes at offset 12; the next row does the
    // same at offset 4. Both must be refused as damaged.
    qToLittleEndian<quint64>(quint64(1) << 40, reinterpret_cast<uchar*>(huge.data()) + 12);
    QTest::newRow("memory cost of a terabyte") << huge << damaged;
    QByteArray endless = good;
    qToLittleEndian<quint64>(quint64(1) << 40, reinterpret_cast<uchar*>(endless.data()) + 4);
    QTest::newRow("endless time cost") << endless << damaged;
    // Unlike the header fields above, a flipped bit in the salt or in the last sealed byte is
    // reported as a wrong password.
    QTest::newRow("salt changed") << flipped(good, 20) << wrong;
    QTest::newRow("sealed key changed") << flipped(good, good.size() - 1) << wrong;
}

void TestSigningKey::damagedSealedKeyIsRefused() {
    QFETCH(QByteArray, sealed);
    QFETCH(QString, message);
    try {
        SigningKey::OpenedKey key(sealed, QStringLiteral("pw"));
        QFAIL("a damaged key opened");
    } catch (const DataError& e) {
        // Only DataError is caught here, so any other exception fails the test.
        QCOMPARE(e.message(), message);
    }
}

void TestSigningKey::alteredSignatureFails_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("message") << 0;
    QTest::newRow("signature") << 1;
    QTest::newRow("other user's key") << 2;
    QTest::newRow("signature cut short") << 3;
    QTest::newRow("key cut short") << 4;
}

void TestSigningKey::alteredSignatureFails() {
    QFETCH(int, change);
    const SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("pw"), Cheap);
    QByteArray message = QByteArrayLiteral("section-1 4:浇筑");
    QByteArray signature = SigningKey::OpenedKey(pair.sealedKey, QStringLiteral("pw")).sign(message);
    QByteArray publicKey = pair.publicKey;
    // The untouched signature verifies first, so a failure below comes from the one change alone.
    QVERIFY(SigningKey::verify(publicKey, message, signature));
    switch (change) {
    case 0:
        message = flipped(message, message.size() - 1);
        break;
    case 1:
        signature = flipped(signature, 10);
        break;
    case 2:
        publicKey = SigningKey::generate(QStringLiteral("pw"), Cheap).publicKey;
        break;
    case 3:
        signature.chop(1);
        break;
    default:
        // The default branch handles change 4, the key cut short. As with the cut-short signature,
        // verify must return false and not throw.
        publicKey.chop(1);
        break;
    }
    QVERIFY(!SigningKey::verify(publicKey, message, signature));
}

QTEST_GUILESS_MAIN(TestSigningKey)
#include "tst_signingkey.moc"
