/*
 * Tests PasswordHash: hash turns a password into an argon2id text whose cost comes from the data
 * folder's settings, and verify checks an attempt against such a text. Each test builds a
 * TestWorld for its settings. verify takes only the stored text and the attempt, so the stored
 * text must carry its own parameters. The tests cover salting, cost and refusals of wrong,
 * malformed and tampered input.
 */
#include "users/PasswordHash.h"
#include "util/TestWorld.h"

#include <QTest>

namespace {

const QString Password = QStringLiteral("Pa55-word");

// The stored text with one character of the hash itself changed.
QString tampered(const QString& stored) {
    QString text = stored;
    // Ten characters past the last '$' falls inside the final field, the hash itself, and swapping
    // A with B changes that character whatever it held.
    const qsizetype at = stored.lastIndexOf(QLatin1Char('$')) + 10;
    text[at] = text.at(at) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    return text;
}

} // namespace

class TestPasswordHash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hashIsSaltedArgon2id();
    void costComesFromSettings();
    void verify_data();
    void verify();
    void tamperedHashIsRefused();
};

void TestPasswordHash::hashIsSaltedArgon2id() {
    TestWorld world;
    const QString first = PasswordHash::hash(Password, world.dataFolder().settings());
    const QString second = PasswordHash::hash(Password, world.dataFolder().settings());
    QVERIFY2(first.startsWith(QStringLiteral("$argon2id$")), qPrintable(first));
    QVERIFY2(second.startsWith(QStringLiteral("$argon2id$")), qPrintable(second));
    // The two texts differ because each hash draws a new salt.
    QVERIFY(first != second);
    QVERIFY(!first.contains(Password));
    QVERIFY(PasswordHash::verify(first, Password));
    QVERIFY(PasswordHash::verify(second, Password));
}

void TestPasswordHash::costComesFromSettings() {
    TestWorld world;
    // TestWorld asks for one pass over 8 KiB.
    const QString cheap = PasswordHash::hash(Password, world.dataFolder().settings());
    QVERIFY2(cheap.startsWith(QStringLiteral("$argon2id$v=19$m=8,t=1,")), qPrintable(cheap));

    world.setSetting(QStringLiteral("Security/PasswordOpsLimit"), QStringLiteral("2"));
    // A memory limit of 16384 bytes shows as m=16, in KiB, just as TestWorld's 8 KiB shows as m=8.
    world.setSetting(QStringLiteral("Security/PasswordMemLimit"), QStringLiteral("16384"));
    const QString dearer = PasswordHash::hash(Password, world.dataFolder().settings());
    QVERIFY2(dearer.startsWith(QStringLiteral("$argon2id$v=19$m=16,t=2,")), qPrintable(dearer));
    // A stored text carries its own cost, so older hashes still verify.
    QVERIFY(PasswordHash::verify(cheap, Password));
    QVERIFY(!PasswordHash::verify(cheap, Password + QLatin1Char('x')));
}

void TestPasswordHash::verify_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stored"); // null: the hash of password
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<bool>("accepted");

    // A null QString marks the rows whose stored text is the fresh hash of password. The
    // empty-stored row uses an empty but non-null literal, so that row passes it to verify as it
    // is.
    const QString hashed;
    QTest::newRow("right password") << Password << hashed << Password << true;
    QTest::newRow("wrong password") << Password << hashed << QStringLiteral("Pa55-wore") << false;
    QTest::newRow("other letter case") << Password << hashed << QStringLiteral("pa55-WORD") << false;
    QTest::newRow("prefix of the password") << Password << hashed << QStringLiteral("Pa55") << false;
    QTest::newRow("empty attempt") << Password << hashed << QString() << false;
    // An empty password is still hashed, and it verifies against an empty attempt.
    QTest::newRow("empty password") << QString() << hashed << QString() << true;
    QTest::newRow("chinese password") << QStringLiteral("施工日记；'--") << hashed << QStringLiteral("施工日记；'--")
                                      << true;
    QTest::newRow("chinese, one character off")
        << QStringLiteral("施工日记；'--") << hashed << QStringLiteral("施工日志；'--") << false;
    QTest::newRow("empty stored text") << Password << QStringLiteral("") << Password << false;
    QTest::newRow("garbage") << Password << QStringLiteral("not a hash at all") << Password << false;
    QTest::newRow("password kept in the clear") << Password << Password << Password << false;
    // Three hundred '$' and nothing else: a text made only of separators.
    QTest::newRow("overlong garbage") << Password << QString(300, QLatin1Char('$')) << Password << false;
}

void TestPasswordHash::verify() {
    QFETCH(QString, password);
    QFETCH(QString, stored);
    QFETCH(QString, attempt);
    QFETCH(bool, accepted);

    TestWorld world;
    const QString text = stored.isNull() ? PasswordHash::hash(password, world.dataFolder().settings()) : stored;
    // Rows that supply a stored text skip hashing and go straight to verify.
    QCOMPARE(PasswordHash::verify(text, attempt), accepted);
}

void TestPasswordHash::tamperedHashIsRefused() {
    TestWorld world;
    const QString stored = PasswordHash::hash(Password, world.dataFolder().settings());
    QVERIFY(PasswordHash::verify(stored, Password));
    QVERIFY(!PasswordHash::verify(tampered(stored), Password));
}

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_passwordhash.moc"
