/*
 * Tests UserRegistry on a fresh TestWorld data folder in each test. The tests cover sign-up,
 * login, renaming and password changes, name checks, the signing keys kept per user, and a
 * registry that cannot be used. Many keep the registry file's bytes before a call and compare them
 * after, to show that refusals, lookups and failed updates write nothing, and several also check
 * that no -journal file remains. Nearly every test checks that users()->isActive() is false
 * afterwards. Rows are read back through a separate SqlCipherConnection, so what is on disk is
 * checked. init and cleanup reset the Clock, which fileNamesNeverClash fixes.
 */
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/DataError.h"
#include "core/FileStamp.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "users/PasswordHash.h"
#include "users/SigningKey.h"
#include "users/UserRegistry.h"
#include "util/DataErrorText.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <functional>

namespace {

QString text(const QVariant& value) {
    // Text columns are read back as bytes and decoded as UTF-8.
    return QString::fromUtf8(value.toByteArray());
}

// The registry's rows as they are in the file, read through a connection of our own.
QList<QVariantMap> registryRows(const TestWorld& world) {
    auto connection = SqlCipherConnection::open(world.registryPath(), world.password());
    // Ordered by file name, so two reads of an unchanged file compare equal, and in
    // fileNamesNeverClash the earlier stamp comes first.
    const QueryResult result = connection->select(QStringLiteral("SELECT * FROM JrnlUsers ORDER BY hd_filename"));
    QList<QVariantMap> rows;
    for (const SqlRow& row : result.rows) {
        QVariantMap map;
        for (int c = 0; c < result.columns.size(); ++c)
            map.insert(result.columns.at(c), row.at(static_cast<size_t>(c)));
        rows << map;
    }
    return rows;
}

// The registry's table of signing keys as it is in the file.
std::vector<SqlRow> keyRows(const TestWorld& world) {
    auto connection = SqlCipherConnection::open(world.registryPath(), world.password());
    // Ordered by file name like registryRows, so two reads of an unchanged table compare equal.
    return connection->select(QStringLiteral("SELECT * FROM JrnlUserKeys ORDER BY hd_filename")).rows;
}

// Whether password opens the signing key sealed as sealedKey; the opened key
// must be the one of publicKey.
bool opens(const SigningKey::KeyPair& keys, const QString& password) {
    // dataErrorOf runs the lambda and gives the DataError message, or an empty string when nothing
    // was thrown. The throw below makes a password that opens some other key count as not opening
    // this one.
    return dataErrorOf([&] {
               if (SigningKey::OpenedKey(keys.sealedKey, password).publicKey() != keys.publicKey)
                   throw DataError(QStringLiteral("another key"));
           })
        .isEmpty();
}

QString stampName(qlonglong stamp) {
    // Keeps the stamp's last eight digits, padded with zeros: a stamp of 1234567890 gives
    // 34567890.mdb, and 123 gives 00000123.mdb.
    return QStringLiteral("%1.mdb").arg(stamp % 100000000, 8, 10, QLatin1Char('0'));
}

enum class BrokenRegistry { Missing, Folder, TextFile, EmptyFile, OtherPassword };

void breakRegistry(const TestWorld& world, BrokenRegistry kind) {
    const QString path = world.registryPath();
    if (kind == BrokenRegistry::OtherPassword) {
        // Only the stored password setting changes, so the registry file stays as it was but is
        // opened with another key.
        world.setSetting(QStringLiteral("Database/Password"), QStringLiteral("not-839"));
        return;
    }
    // Every other kind starts by removing the file, and Missing leaves it that way.
    QFile::remove(path);
    switch (kind) {
    case BrokenRegistry::Folder:
        // Puts a folder where the registry file was.
        QDir().mkpath(path);
        break;
    case BrokenRegistry::TextFile:
        TestWorld::writeBytes(path, QByteArrayLiteral("用户名单\r\nAlice\r\nBob\r\n"));
        break;
    case BrokenRegistry::EmptyFile:
        TestWorld::writeBytes(path, QByteArray());
        break;
    default:
        break;
    }
}

} // namespace

// Lets addColumn and QFETCH carry BrokenRegistry values.
Q_DECLARE_METATYPE(BrokenRegistry)

class TestUserRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyRegistry();
    void addUserStoresRowAndSignsIn();
    void addUserRefusesTakenName_data();
    void addUserRefusesTakenName();
    void fileNamesNeverClash_data();
    void fileNamesNeverClash();

    void checkLogin_data();
    void checkLogin();
    void signInInSteps();
    void unusualCharacters_data();
    void unusualCharacters();
    void nameLength_data();
    void nameLength();
    void notes_data();
    void notes();

    void updateUser();
    void newUserGetsASigningKey();
    void olderRegistryGainsSigningKeys();
    void passwordChangeResealsTheKey();
    void passwordChangeWithWrongPasswordStoresNothing();
    void updateUnknownUserWritesNothing();
    void updateFailureWritesNothing_data();
    void updateFailureWritesNothing();
    void nameTakenByOther_data();
    void nameTakenByOther();

    void onlyOpenUserListLeavesSetOpen();
    void unusableRegistry_data();
    void unusableRegistry();
};

void TestUserRegistry::init() {
    // A test that fixes the clock must not leave it fixed for the next one, so the clock is reset
    // before and after each test.
    Clock::resetNow();
}

void TestUserRegistry::cleanup() {
    Clock::resetNow();
}

void TestUserRegistry::emptyRegistry() {
    // A new registry has no users. Counting, a lookup and a failed login read it without changing
    // a byte and leave the user table closed.
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    QCOMPARE(users.registryPath(), world.registryPath());
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    QCOMPARE(users.userCount(), 0);
    QVERIFY(!users.userExists(QStringLiteral("Alice")));
    QVERIFY(!users.checkLogin(QStringLiteral("Alice"), QStringLiteral("secret")));
    QVERIFY(!users.users()->isActive());
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
}

void TestUserRegistry::addUserStoresRowAndSignsIn() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const QString pass = QStringLiteral("Zq7-unique-pass");
    const QStringList notes{QStringLiteral("第一行"), QStringLiteral("second line")};
    const std::optional<UserProfile> alice =
        signUp(users, QStringLiteral("Alice"), pass, QStringLiteral("监理工程师"), QStringLiteral("一号楼主体"), notes);

    QVERIFY(alice);
    // A diary file name is eight digits followed by .mdb.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{8}\\.mdb$")).match(alice->fileName).hasMatch(),
             qPrintable(alice->fileName));
    QCOMPARE(alice->name, QStringLiteral("Alice"));
    QCOMPARE(alice->position, QStringLiteral("监理工程师"));
    QCOMPARE(alice->project, QStringLiteral("一号楼主体"));
    QCOMPARE(alice->notes, notes);
    QVERIFY(!users.users()->isActive());
    QCOMPARE(users.userCount(), 1);

    const QList<QVariantMap> rows = registryRows(world);
    QCOMPARE(rows.size(), 1);
    const QVariantMap& row = rows.front();
    QCOMPARE(text(row.value(QStringLiteral("hd_filename"))), alice->fileName);
    QCOMPARE(text(row.value(QStringLiteral("hd_name"))), QStringLiteral("Alice"));
    QCOMPARE(text(row.value(QStringLiteral("hd_position"))), QStringLiteral("监理工程师"));
    QCOMPARE(text(row.value(QStringLiteral("hd_project"))), QStringLiteral("一号楼主体"));
    const QString stored = text(row.value(QStringLiteral("hd_pass")));
    // The stored hash is in argon2id form, holds no trace of the password and still verifies
    // against it.
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
    QVERIFY(!stored.contains(pass));
    QVERIFY(PasswordHash::verify(stored, pass));

    const QByteArray raw = TestWorld::readBytes(world.registryPath());
    // The registry file is encrypted: neither the password nor the user name appears in its raw
    // bytes.
    QVERIFY(!raw.isEmpty());
    QVERIFY(!raw.contains(pass.toUtf8()));
    QVERIFY(!raw.contains(QByteArrayLiteral("Alice")));
}

void TestUserRegistry::addUserRefusesTakenName_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    // Names are compared without regard to letter case, so Bob, BOB and bob are one name.
    QTest::newRow("same name") << QStringLiteral("Bob") << QStringLiteral("Bob");
    QTest::newRow("upper case") << QStringLiteral("Bob") << QStringLiteral("BOB");
    QTest::newRow("lower case") << QStringLiteral("Bob") << QStringLiteral("bob");
    QTest::newRow("chinese") << QStringLiteral("张工") << QStringLiteral("张工");
}

void TestUserRegistry::addUserRefusesTakenName() {
    QFETCH(QString, first);
    QFETCH(QString, second);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const std::optional<UserProfile> firstUser = signUp(users, first, QStringLiteral("first-pass"));
    QVERIFY(firstUser);
    const QString firstFile = firstUser->fileName;
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    UserProfile user = sentinelUser();
    // Only the name differs from the sentinel profile. A taken name is reported by addUser
    // returning no profile, not by an exception.
    user.name = second;
    QVERIFY(!users.addUser(user, QStringLiteral("second-pass")));
    QVERIFY(!users.users()->isActive());
    // The refusal comes before anything is written, so the file keeps its bytes, and the first
    // user's row and file name are unchanged.
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
    const QList<QVariantMap> rows = registryRows(world);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(text(rows.front().value(QStringLiteral("hd_name"))), first);
    QCOMPARE(text(rows.front().value(QStringLiteral("hd_filename"))), firstFile);
}

void TestUserRegistry::fileNamesNeverClash_data() {
    // fileAtStamp puts a foreign file where the first diary would go. The two offsets say how far
    // past the stamp each user's diary lands.
    QTest::addColumn<bool>("fileAtStamp");
    QTest::addColumn<int>("firstOffset");
    QTest::addColumn<int>("secondOffset");

    // With the clock fixed, both sign-ups see the same stamp, so the second diary moves one past
    // it.
    QTest::newRow("two sign-ups in the same moment") << false << 0 << 1;
    // With a file already at the stamp, the first diary moves to stamp + 1 and the second to stamp
    // + 2.
    QTest::newRow("diary file already in UsersData") << true << 1 << 2;
}

void TestUserRegistry::fileNamesNeverClash() {
    QFETCH(bool, fileAtStamp);
    QFETCH(int, firstOffset);
    QFETCH(int, secondOffset);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    Clock::setFixedNow(QDateTime(QDate(2024, 5, 17), QTime(10, 30, 15, 250)));
    // makeFileStamp reads the fixed clock, so this is the stamp the registry tries first.
    const qlonglong stamp = makeFileStamp().toLongLong();
    const QString occupied = world.path(QStringLiteral("UsersData/")) + stampName(stamp);
    const QByteArray occupiedBytes = QByteArrayLiteral("a diary that no registry row names");
    if (fileAtStamp)
        TestWorld::writeBytes(occupied, occupiedBytes);

    const std::optional<UserProfile> alice = signUp(users, QStringLiteral("Alice"), QStringLiteral("a"));
    QVERIFY(alice);
    QCOMPARE(alice->fileName, stampName(stamp + firstOffset));
    const std::optional<UserProfile> bob = signUp(users, QStringLiteral("Bob"), QStringLiteral("b"));
    QVERIFY(bob);
    QCOMPARE(bob->fileName, stampName(stamp + secondOffset));

    const QList<QVariantMap> rows = registryRows(world);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(text(rows.at(0).value(QStringLiteral("hd_filename"))), stampName(stamp + firstOffset));
    QCOMPARE(text(rows.at(1).value(QStringLiteral("hd_filename"))), stampName(stamp + secondOffset));
    if (fileAtStamp)
        QCOMPARE(TestWorld::readBytes(occupied), occupiedBytes);
}

void TestUserRegistry::checkLogin_data() {
    // Names match in any letter case but are not trimmed, and passwords must match exactly. Quotes
    // and comment marks in a name must match no user.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("right name and password") << QStringLiteral("Alice") << QStringLiteral("Pa55word") << true;
    QTest::newRow("name in upper case") << QStringLiteral("ALICE") << QStringLiteral("Pa55word") << true;
    QTest::newRow("name in lower case") << QStringLiteral("alice") << QStringLiteral("Pa55word") << true;
    QTest::newRow("wrong password") << QStringLiteral("Alice") << QStringLiteral("Pa55wore") << false;
    QTest::newRow("password in other case") << QStringLiteral("Alice") << QStringLiteral("PA55WORD") << false;
    QTest::newRow("empty password") << QStringLiteral("Alice") << QString() << false;
    QTest::newRow("password of another user") << QStringLiteral("Alice") << QStringLiteral("Bob-pass") << false;
    QTest::newRow("unknown name") << QStringLiteral("Carol") << QStringLiteral("Pa55word") << false;
    QTest::newRow("name with a trailing blank") << QStringLiteral("Alice ") << QStringLiteral("Pa55word") << false;
    QTest::newRow("empty name") << QString() << QString() << false;
    QTest::newRow("double-quoted injection")
        << QStringLiteral("x\" OR \"1\"=\"1") << QStringLiteral("Pa55word") << false;
    QTest::newRow("single-quoted injection")
        << QStringLiteral("Alice' OR '1'='1") << QStringLiteral("Pa55word") << false;
    QTest::newRow("comment injection") << QStringLiteral("Alice' --") << QStringLiteral("x") << false;
}

void TestUserRegistry::checkLogin() {
    QFETCH(QString, name);
    QFETCH(QString, pass);
    QFETCH(bool, accepted);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const QStringList notes{QStringLiteral("施工单位：某建设公司"), QStringLiteral("line two")};
    const QString aliceFile = signUp(users, QStringLiteral("Alice"), QStringLiteral("Pa55word"),
                                     QStringLiteral("施工员"), QStringLiteral("二号楼"), notes)
                                  ->fileName;
    QVERIFY(signUp(users, QStringLiteral("Bob"), QStringLiteral("Bob-pass"), QStringLiteral("监理"),
                   QStringLiteral("三号楼")));
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    const std::optional<UserProfile> user = users.checkLogin(name, pass);
    QCOMPARE(user.has_value(), accepted);
    if (accepted) {
        // The profile carries the name as typed, such as ALICE in the upper-case row. Position,
        // project, file name and notes are the stored ones.
        QCOMPARE(user->name, name);
        QCOMPARE(user->position, QStringLiteral("施工员"));
        QCOMPARE(user->project, QStringLiteral("二号楼"));
        QCOMPARE(user->fileName, aliceFile);
        QCOMPARE(user->notes, notes);
    }
    QVERIFY(!users.users()->isActive());
    // A login, right or wrong, writes nothing to the registry.
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
}

// The window checks the password on another thread between looking up the
// stored hash and signing in; a hash changed meanwhile voids the check.
void TestUserRegistry::signInInSteps() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const std::optional<UserProfile> alice =
        signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"), QStringLiteral("施工员"));
    QVERIFY(alice);

    // Looking up a stored hash ignores letter case, and an unknown name gives an empty string.
    const QString stored = users.storedPasswordHash(QStringLiteral("alice"));
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("pw")));
    QVERIFY(users.storedPasswordHash(QStringLiteral("Nobody")).isEmpty());
    QVERIFY(!users.users()->isActive());

    // Changing the password makes the hash looked up above stale.
    users.updateUser(QStringLiteral("Alice"), *alice, QStringLiteral("pw"), QStringLiteral("changed"));
    // completeLogin refuses a stale hash, an empty hash and a hash given with an unknown name.
    // Only the hash stored now signs in.
    QVERIFY(!users.completeLogin(QStringLiteral("Alice"), stored));
    QVERIFY(!users.completeLogin(QStringLiteral("Alice"), QString()));
    QVERIFY(!users.completeLogin(QStringLiteral("Nobody"), stored));

    const std::optional<UserProfile> signedIn =
        users.completeLogin(QStringLiteral("Alice"), users.storedPasswordHash(QStringLiteral("Alice")));
    QVERIFY(signedIn);
    QCOMPARE(signedIn->name, QStringLiteral("Alice"));
    QCOMPARE(signedIn->position, QStringLiteral("施工员"));
    QCOMPARE(signedIn->fileName, alice->fileName);
    QVERIFY(!users.users()->isActive());
}

void TestUserRegistry::unusualCharacters_data() {
    // Quotes, semicolons and comment marks in names, passwords, positions and projects must be
    // stored and matched as plain text.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass");

    QTest::newRow("quotes") << QStringLiteral("O'Brien \"OB\"") << QStringLiteral("pa'ss\"word");
    QTest::newRow("semicolon and comment") << QStringLiteral("a;b--c") << QStringLiteral(";--");
    QTest::newRow("statement in the password")
        << QStringLiteral("dropper") << QStringLiteral("'; DROP TABLE JrnlUsers; --");
    QTest::newRow("injection as a name") << QStringLiteral("x\" OR \"1\"=\"1") << QStringLiteral("pw");
    QTest::newRow("chinese") << QStringLiteral("张工“总”；--") << QStringLiteral("密码'--；");
}

void TestUserRegistry::unusualCharacters() {
    QFETCH(QString, name);
    QFETCH(QString, pass);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    // The first user shows that the second row, whatever it holds, leaves other rows alone.
    QVERIFY(signUp(users, QStringLiteral("Alice"), QStringLiteral("Pa55word")));
    const std::optional<UserProfile> registered =
        signUp(users, name, pass, QStringLiteral("职位;'\""), QStringLiteral("项目--"));
    QVERIFY(registered);
    const QString fileName = registered->fileName;

    const QList<QVariantMap> rows = registryRows(world);
    QCOMPARE(rows.size(), 2);
    QStringList names;
    for (const QVariantMap& row : rows)
        names << text(row.value(QStringLiteral("hd_name")));
    QVERIFY2(names.contains(name), qPrintable(names.join(QLatin1Char('|'))));

    QVERIFY(users.userExists(name));
    const std::optional<UserProfile> user = users.checkLogin(name, pass);
    QVERIFY(user);
    QCOMPARE(user->fileName, fileName);
    QCOMPARE(user->position, QStringLiteral("职位;'\""));
    QCOMPARE(user->project, QStringLiteral("项目--"));

    // One extra character makes the password wrong, so passwords are not matched by prefix.
    QVERIFY(!users.checkLogin(name, pass + QLatin1Char('x')));
    // Alice is untouched by whatever the other row holds.
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("Pa55word")));
    QCOMPARE(users.userCount(), 2);
}

void TestUserRegistry::nameLength_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");

    QTest::newRow("12 letters") << QStringLiteral("abcdefghijkl") << true;
    // The limit is twelve characters, not bytes: twelve Chinese characters, 36 bytes in UTF-8,
    // still fit.
    QTest::newRow("12 chinese characters") << QStringLiteral("一二三四五六七八九十百千") << true;
    QTest::newRow("13 letters") << QStringLiteral("abcdefghijklm") << false;
    QTest::newRow("13 chinese characters") << QStringLiteral("一二三四五六七八九十百千万") << false;
}

void TestUserRegistry::nameLength() {
    QFETCH(QString, name);
    QFETCH(bool, fits);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const QByteArray before = TestWorld::readBytes(world.registryPath());
    UserProfile user = sentinelUser();
    user.name = name;
    const QString pass = QStringLiteral("before-pass");

    if (fits) {
        QVERIFY(users.addUser(user, pass));
        const QList<QVariantMap> rows = registryRows(world);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(text(rows.front().value(QStringLiteral("hd_name"))), name);
        QVERIFY(users.checkLogin(name, pass));
    } else {
        // A name that is too long throws DataError, unlike a taken name. It leaves the file's
        // bytes unchanged, no -journal file behind and no user counted.
        QVERIFY_THROWS_EXCEPTION(DataError, static_cast<void>(users.addUser(user, pass)));
        QVERIFY(!users.users()->isActive());
        QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
        QVERIFY(!QFileInfo::exists(world.registryPath() + QStringLiteral("-journal")));
        QCOMPARE(users.userCount(), 0);
    }
    QVERIFY(!users.users()->isActive());
}

void TestUserRegistry::notes_data() {
    QTest::addColumn<QStringList>("notes");

    QTest::newRow("no notes") << QStringList();
    QTest::newRow("one line") << QStringList{QStringLiteral("only line")};
    // Blank lines and leading blanks must come back as they were.
    QTest::newRow("several lines") << QStringList{QStringLiteral("今天浇筑二层楼板"), QString(),
                                                  QStringLiteral("third line 第三行"), QStringLiteral("  indented")};
    // A blank last line must be kept, so that text followed by an empty line does not come back as
    // text alone.
    QTest::newRow("blank last line") << QStringList{QStringLiteral("text"), QString()};
}

void TestUserRegistry::notes() {
    QFETCH(QStringList, notes);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    QVERIFY(signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"), {}, {}, notes));

    if (notes.isEmpty()) {
        // Checked straight in the file, in the hd_note column of the only row.
        const QVariant stored = registryRows(world).front().value(QStringLiteral("hd_note"));
        QCOMPARE(stored.metaType().id(), QMetaType::QByteArray); // a text, not NULL
        QCOMPARE(stored.toByteArray(), QByteArray());
    }

    const std::optional<UserProfile> user = users.checkLogin(QStringLiteral("Alice"), QStringLiteral("pw"));
    QVERIFY(user);
    QCOMPARE(user->notes, notes);
}

void TestUserRegistry::updateUser() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const QString fileName = signUp(users, QStringLiteral("Alice"), QStringLiteral("old-pass"),
                                    QStringLiteral("施工员"), QStringLiteral("一号楼"), {QStringLiteral("old note")})
                                 ->fileName;
    const QString bobFile = signUp(users, QStringLiteral("Bob"), QStringLiteral("bob-pass"))->fileName;

    UserProfile updated;
    updated.name = QStringLiteral("Alicia");
    updated.position = QStringLiteral("项目经理");
    updated.project = QStringLiteral("二号楼");
    updated.notes = QStringList{QStringLiteral("新的第一行"), QStringLiteral("new second")};
    // One call renames the user, replaces position, project and notes, and changes the password
    // from old-pass to new-pass.
    users.updateUser(QStringLiteral("Alice"), updated, QStringLiteral("old-pass"), QStringLiteral("new-pass"));
    QVERIFY(!users.users()->isActive());

    // No mix of old and new name and password signs in; only the new name with the new password
    // does.
    QVERIFY(!users.checkLogin(QStringLiteral("Alice"), QStringLiteral("old-pass")));
    QVERIFY(!users.checkLogin(QStringLiteral("Alice"), QStringLiteral("new-pass")));
    QVERIFY(!users.checkLogin(QStringLiteral("Alicia"), QStringLiteral("old-pass")));
    const std::optional<UserProfile> alicia = users.checkLogin(QStringLiteral("Alicia"), QStringLiteral("new-pass"));
    QVERIFY(alicia);
    // The diary file name stays with the user through the rename.
    QCOMPARE(alicia->fileName, fileName);
    QCOMPARE(alicia->position, updated.position);
    QCOMPARE(alicia->project, updated.project);
    QCOMPARE(alicia->notes, updated.notes);
    QCOMPARE(users.userCount(), 2);

    for (const QVariantMap& row : registryRows(world)) {
        const QString stored = text(row.value(QStringLiteral("hd_pass")));
        QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
        // No row, the renamed one included, holds the new password as plain text.
        QVERIFY(!stored.contains(QStringLiteral("new-pass")));
    }
    const std::optional<UserProfile> bob = users.checkLogin(QStringLiteral("Bob"), QStringLiteral("bob-pass"));
    QVERIFY(bob);
    // The other user's row is untouched.
    QCOMPARE(bob->fileName, bobFile);
}

void TestUserRegistry::newUserGetsASigningKey() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    // Every sign-up makes a key pair of its own, kept under the user's diary file name and sealed
    // with that user's password.
    const QString alice = signUp(users, QStringLiteral("Alice"), QStringLiteral("alice-pass"))->fileName;
    const QString bob = signUp(users, QStringLiteral("Bob"), QStringLiteral("bob-pass"))->fileName;
    const std::optional<SigningKey::KeyPair> aliceKeys = users.signingKey(alice);
    const std::optional<SigningKey::KeyPair> bobKeys = users.signingKey(bob);
    QVERIFY(aliceKeys && bobKeys);
    QCOMPARE(aliceKeys->publicKey.size(), SigningKey::PublicKeyBytes);
    QVERIFY(aliceKeys->publicKey != bobKeys->publicKey);
    QVERIFY(opens(*aliceKeys, QStringLiteral("alice-pass")));
    QVERIFY(!opens(*aliceKeys, QStringLiteral("bob-pass")));
    // A password one character short gives the wrong-password message.
    QCOMPARE(dataErrorOf([&] { SigningKey::OpenedKey(aliceKeys->sealedKey, QStringLiteral("alice-pas")); }),
             QStringLiteral("密码错误，无法签认。"));
    // publicKeys lists the public key of every stored key pair.
    QCOMPARE(users.publicKeys(), (QSet<QByteArray>{aliceKeys->publicKey, bobKeys->publicKey}));
    QVERIFY(users.keepsSigningKeys());
    // The private key is stored sealed, never as it is.
    const std::vector<SqlRow> stored = keyRows(world);
    // Two key rows, one per user.
    QCOMPARE(stored.size(), size_t(2));
    for (const SqlRow& row : stored)
        for (const QVariant& value : row)
            QVERIFY(!text(value).contains(QStringLiteral("alice-pass")));
    // Signing in leaves the key as it is.
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("alice-pass")));
    // Logging in leaves the sealed key byte for byte as it was.
    QCOMPARE(users.signingKey(alice)->sealedKey, aliceKeys->sealedKey);
}

// A registry made before there were signing keys gains their table when it is
// opened; each user gets his key when he next signs in with his password.
void TestUserRegistry::olderRegistryGainsSigningKeys() {
    TestWorld world;
    QString fileName;
    {
        // This first registry goes out of scope at the end of its block, before the key table is
        // dropped.
        UserRegistry users{world.dataFolder()};
        fileName = signUp(users, QStringLiteral("Alice"), QStringLiteral("alice-pass"))->fileName;
    }
    {
        auto connection = SqlCipherConnection::open(world.registryPath(), world.password());
        // Dropping the key table leaves a registry with users but no signing keys.
        connection->executeScript(QStringLiteral("DROP TABLE JrnlUserKeys"));
        QVERIFY(!connection->hasTable(QStringLiteral("JrnlUserKeys")));
    }
    UserRegistry users{world.dataFolder()};
    QCOMPARE(users.userCount(), 1);
    // By the time users are counted, the key table exists again, still empty.
    QVERIFY(
        SqlCipherConnection::open(world.registryPath(), world.password())->hasTable(QStringLiteral("JrnlUserKeys")));
    QVERIFY(users.keepsSigningKeys());
    QVERIFY(!users.signingKey(fileName));
    // A wrong password creates no key.
    QVERIFY(!users.checkLogin(QStringLiteral("Alice"), QStringLiteral("wrong-pass")));
    QVERIFY(!users.signingKey(fileName));
    QVERIFY(keyRows(world).empty());

    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("alice-pass")));
    const std::optional<SigningKey::KeyPair> keys = users.signingKey(fileName);
    QVERIFY(keys);
    QVERIFY(opens(*keys, QStringLiteral("alice-pass")));
    QCOMPARE(users.publicKeys(), QSet<QByteArray>{keys->publicKey});
    // The next sign-in keeps it.
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("alice-pass")));
    QCOMPARE(users.signingKey(fileName)->publicKey, keys->publicKey);
    // The second login added no second key row.
    QCOMPARE(keyRows(world).size(), size_t(1));
}

// A change of password, as the user's window makes it: the same key, sealed
// with the new password only.
void TestUserRegistry::passwordChangeResealsTheKey() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const UserProfile alice = *signUp(users, QStringLiteral("Alice"), QStringLiteral("old-pass"));
    const QString bob = signUp(users, QStringLiteral("Bob"), QStringLiteral("bob-pass"))->fileName;
    const SigningKey::KeyPair before = *users.signingKey(alice.fileName);
    const SigningKey::KeyPair bobBefore = *users.signingKey(bob);

    // changedCredentials takes the current key pair, the old and new passwords and a cost.
    // updateHashedUser stores the resulting hash and resealed key for the user.
    users.updateHashedUser(alice.name, alice,
                           UserRegistry::changedCredentials(before, QStringLiteral("old-pass"),
                                                            QStringLiteral("new-pass"), PasswordHash::Cost{1, 8192}));
    const SigningKey::KeyPair after = *users.signingKey(alice.fileName);
    QCOMPARE(after.publicKey, before.publicKey);
    // The same key is sealed afresh: the public key stays, and the sealed bytes differ.
    QVERIFY(after.sealedKey != before.sealedKey);
    QVERIFY(opens(after, QStringLiteral("new-pass")));
    QVERIFY(!opens(after, QStringLiteral("old-pass")));
    QVERIFY(users.checkLogin(alice.name, QStringLiteral("new-pass")));
    QCOMPARE(users.signingKey(alice.fileName)->sealedKey, after.sealedKey);
    // The other user's key is not touched.
    QCOMPARE(users.signingKey(bob)->sealedKey, bobBefore.sealedKey);
}

void TestUserRegistry::passwordChangeWithWrongPasswordStoresNothing() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const UserProfile alice = *signUp(users, QStringLiteral("Alice"), QStringLiteral("old-pass"));
    const QList<QVariantMap> rows = registryRows(world);
    const std::vector<SqlRow> keys = keyRows(world);
    QCOMPARE(dataErrorOf([&] {
                 // changedCredentials is an argument, so it throws on the wrong old password
                 // before updateHashedUser is called at all.
                 users.updateHashedUser(
                     alice.name, alice,
                     UserRegistry::changedCredentials(users.signingKey(alice.fileName), QStringLiteral("not-old-pass"),
                                                      QStringLiteral("new-pass"), PasswordHash::Cost{1, 8192}));
             }),
             QStringLiteral("密码错误，无法签认。"));
    // Rows and key rows equal their earlier reads, and the old password still signs in.
    QCOMPARE(registryRows(world), rows);
    QVERIFY(keyRows(world) == keys);
    QVERIFY(users.checkLogin(alice.name, QStringLiteral("old-pass")));
}

void TestUserRegistry::updateUnknownUserWritesNothing() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    QVERIFY(signUp(users, QStringLiteral("Alice"), QStringLiteral("pw")));
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    UserProfile zed;
    zed.name = QStringLiteral("Zed");
    // An unknown user is passed over without an exception, even with an empty old password.
    users.updateUser(QStringLiteral("Nobody"), zed, QString(), QStringLiteral("zed-pass"));

    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
    QVERIFY(!users.users()->isActive());
    QVERIFY(!users.checkLogin(QStringLiteral("Zed"), QStringLiteral("zed-pass")));
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("pw")));
}

void TestUserRegistry::updateFailureWritesNothing_data() {
    QTest::addColumn<QString>("newName");

    // Both a 13-character name and another user's name in other letter case make updateUser throw.
    QTest::newRow("13-character name") << QStringLiteral("abcdefghijklm");
    QTest::newRow("name of another user") << QStringLiteral("BOB");
}

void TestUserRegistry::updateFailureWritesNothing() {
    QFETCH(QString, newName);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    signUp(users, QStringLiteral("Alice"), QStringLiteral("alice-pass"));
    signUp(users, QStringLiteral("Bob"), QStringLiteral("bob-pass"));
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    UserProfile renamed;
    renamed.name = newName;
    QVERIFY_THROWS_EXCEPTION(DataError, users.updateUser(QStringLiteral("Alice"), renamed, QStringLiteral("alice-pass"),
                                                         QStringLiteral("changed")));
    QVERIFY(!users.users()->isActive());
    // The failure leaves the file as it was, with no -journal file, and both users still log in
    // with their old passwords.
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
    QVERIFY(!QFileInfo::exists(world.registryPath() + QStringLiteral("-journal")));

    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("alice-pass")));
    QVERIFY(users.checkLogin(QStringLiteral("Bob"), QStringLiteral("bob-pass")));
}

void TestUserRegistry::nameTakenByOther_data() {
    // nameTakenByOther(name, ownName) is true when name is another user's name in any letter case.
    // The user's own name in any case is free. A trailing blank makes it a different name. An
    // ownName that is no user makes every existing name taken.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<bool>("taken");

    QTest::newRow("another user's name") << QStringLiteral("Bob") << QStringLiteral("Alice") << true;
    QTest::newRow("in other letter case") << QStringLiteral("bOB") << QStringLiteral("Alice") << true;
    QTest::newRow("chinese name") << QStringLiteral("张工") << QStringLiteral("Alice") << true;
    QTest::newRow("own name") << QStringLiteral("Alice") << QStringLiteral("Alice") << false;
    QTest::newRow("own name in capitals") << QStringLiteral("ALICE") << QStringLiteral("Alice") << false;
    // ownName is matched in any letter case too.
    QTest::newRow("own name as once typed") << QStringLiteral("Alice") << QStringLiteral("alice") << false;
    QTest::newRow("free name") << QStringLiteral("Carol") << QStringLiteral("Alice") << false;
    QTest::newRow("name with a blank") << QStringLiteral("Bob ") << QStringLiteral("Alice") << false;
    QTest::newRow("unknown own name") << QStringLiteral("Alice") << QStringLiteral("Nobody") << true;
}

void TestUserRegistry::nameTakenByOther() {
    QFETCH(QString, name);
    QFETCH(QString, ownName);
    QFETCH(bool, taken);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    for (const QString& user : {QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("张工")})
        signUp(users, user, QStringLiteral("pw"));
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    QCOMPARE(users.nameTakenByOther(name, ownName), taken);
    QVERIFY(!users.users()->isActive());
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
}

void TestUserRegistry::onlyOpenUserListLeavesSetOpen() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    signUp(users, QStringLiteral("Alice"), QStringLiteral("alice-pass"));

    // Each operation must close the user table, even when openUserList left it open just before.
    const QList<std::pair<const char*, std::function<void()>>> operations{
        {"userCount", [&] { users.userCount(); }},
        {"userExists", [&] { users.userExists(QStringLiteral("Alice")); }},
        {"checkLogin, right", [&] { users.checkLogin(QStringLiteral("Alice"), QStringLiteral("alice-pass")); }},
        {"checkLogin, wrong", [&] { users.checkLogin(QStringLiteral("Alice"), QStringLiteral("nope")); }},
        {"addUser", [&] { signUp(users, QStringLiteral("Bob"), QStringLiteral("bob-pass")); }},
        {"addUser, taken name", [&] { signUp(users, QStringLiteral("alice"), QStringLiteral("x")); }},
        {"updateUser",
         [&] {
             UserProfile robert;
             robert.name = QStringLiteral("Robert");
             users.updateUser(QStringLiteral("Bob"), robert, QStringLiteral("bob-pass"), QStringLiteral("robert-pass"));
         }},
        {"updateUser, unknown",
         [&] { users.updateUser(QStringLiteral("Nobody"), UserProfile{}, QString(), QString()); }},
        {"nameTakenByOther", [&] { users.nameTakenByOther(QStringLiteral("Alice"), QStringLiteral("Robert")); }},
        {"closeUsers", [&] { users.closeUsers(); }},
    };
    for (const auto& [name, operation] : operations) {
        // The table is opened before each operation, so that the check after it shows the
        // operation closed it.
        users.openUserList();
        QVERIFY2(users.users()->isActive(), name);
        operation();
        QVERIFY2(!users.users()->isActive(), name);
    }

    users.openUserList();
    QVERIFY(users.users()->isActive());
    // After the operations the table holds two users: Bob renamed Robert, with the taken-name
    // sign-up refused.
    QCOMPARE(users.users()->recordCount(), 2);
    const Field* nameField = users.users()->fieldByName(QStringLiteral("hd_name"));
    QSet<QString> names;
    // Reads the hd_name field row by row from the open table.
    for (int row = 0; row < users.users()->recordCount(); ++row)
        names.insert(users.users()->valueAt(row, nameField).toString());
    QCOMPARE(names, (QSet<QString>{QStringLiteral("Alice"), QStringLiteral("Robert")}));
    users.closeUsers();
    QVERIFY(!users.users()->isActive());
}

void TestUserRegistry::unusableRegistry_data() {
    QTest::addColumn<BrokenRegistry>("kind");

    QTest::newRow("missing file") << BrokenRegistry::Missing;
    QTest::newRow("folder in its place") << BrokenRegistry::Folder;
    QTest::newRow("text file") << BrokenRegistry::TextFile;
    QTest::newRow("empty file") << BrokenRegistry::EmptyFile;
    QTest::newRow("keyed with another password") << BrokenRegistry::OtherPassword;
}

void TestUserRegistry::unusableRegistry() {
    QFETCH(BrokenRegistry, kind);

    TestWorld world;
    // The registry is made first and then broken, so each operation meets the broken file.
    UserRegistry users{world.dataFolder()};
    breakRegistry(world, kind);
    const QString path = world.registryPath();
    const bool existed = QFileInfo::exists(path);
    const bool wasFolder = QFileInfo(path).isDir();
    // The state after breaking is recorded, to show that no operation repairs, replaces or writes
    // the path.
    const QByteArray before = TestWorld::readBytes(path);
    UserProfile alice;
    alice.name = QStringLiteral("Alice");

    const QList<std::pair<const char*, std::function<void()>>> operations{
        {"userCount", [&] { users.userCount(); }},
        {"userExists", [&] { users.userExists(alice.name); }},
        {"addUser", [&] { QVERIFY(!users.addUser(alice, QStringLiteral("pw"))); }},
        {"checkLogin", [&] { users.checkLogin(alice.name, QStringLiteral("pw")); }},
        {"updateUser", [&] { users.updateUser(alice.name, alice, QStringLiteral("pw"), QStringLiteral("pw")); }},
        {"openUserList", [&] { users.openUserList(); }},
        {"nameTakenByOther", [&] { users.nameTakenByOther(alice.name, QStringLiteral("Bob")); }},
    };
    for (const auto& [name, operation] : operations) {
        bool raised = false;
        try {
            operation();
        } catch (const DataError& e) {
            raised = true;
            QVERIFY2(!e.message().isEmpty(), name);
        }
        // Every operation must throw a DataError with a message and leave the table closed.
        QVERIFY2(raised, name);
        QVERIFY2(!users.users()->isActive(), name);
    }
    QCOMPARE(QFileInfo::exists(path), existed);
    QCOMPARE(QFileInfo(path).isDir(), wasFolder);
    QCOMPARE(TestWorld::readBytes(path), before);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    // The users data folder stays empty: no failed sign-up left a diary behind.
    QVERIFY(QDir(world.path(Schema::UsersDataFolder())).isEmpty());
}

QTEST_GUILESS_MAIN(TestUserRegistry)
#include "tst_userregistry.moc"
