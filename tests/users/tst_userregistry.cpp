#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/DataError.h"
#include "core/FileStamp.h"
#include "core/Session.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "users/PasswordHash.h"
#include "users/UserRegistry.h"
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

// Registers a user the way the sign-up dialog does: through CurUser.
QString text(const QVariant& value) {
    return QString::fromUtf8(value.toByteArray());
}

// The registry's rows as they are in the file, read through a connection of our own.
QList<QVariantMap> registryRows(const TestWorld& world) {
    auto connection = SqlCipherConnection::open(world.registryPath(), world.password());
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

QString stampName(qlonglong stamp) {
    return QStringLiteral("%1.mdb").arg(stamp % 100000000, 8, 10, QLatin1Char('0'));
}

enum class BrokenRegistry { Missing, Folder, TextFile, EmptyFile, OtherPassword };

void breakRegistry(const TestWorld& world, BrokenRegistry kind) {
    const QString path = world.registryPath();
    if (kind == BrokenRegistry::OtherPassword) {
        world.setSetting(QStringLiteral("Database/Password"), QStringLiteral("not-839"));
        return;
    }
    QFile::remove(path);
    switch (kind) {
    case BrokenRegistry::Folder:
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
    CurUser = UserProfile{};
    Clock::resetNow();
}

void TestUserRegistry::cleanup() {
    Clock::resetNow();
    CurUser = UserProfile{};
}

void TestUserRegistry::emptyRegistry() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    QCOMPARE(users.registryPath(), world.registryPath());
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    QCOMPARE(users.userCount(), 0);
    CurUser.Name = QStringLiteral("Alice");
    QVERIFY(!users.userExists());
    QVERIFY(!users.checkLogin(QStringLiteral("Alice"), QStringLiteral("secret")));
    QVERIFY(!CurUser.Logined);
    QVERIFY(!users.users()->isActive());
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
}

void TestUserRegistry::addUserStoresRowAndSignsIn() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    const QString pass = QStringLiteral("Zq7-unique-pass");
    signUp(users, QStringLiteral("Alice"), pass, QStringLiteral("监理工程师"), QStringLiteral("一号楼主体"),
           {QStringLiteral("第一行"), QStringLiteral("second line")});

    QVERIFY(CurUser.Logined);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{8}\\.mdb$")).match(CurUser.FileName).hasMatch(),
             qPrintable(CurUser.FileName));
    QVERIFY(!users.users()->isActive());
    QCOMPARE(users.userCount(), 1);

    const QList<QVariantMap> rows = registryRows(world);
    QCOMPARE(rows.size(), 1);
    const QVariantMap& row = rows.front();
    QCOMPARE(text(row.value(QStringLiteral("hd_filename"))), CurUser.FileName);
    QCOMPARE(text(row.value(QStringLiteral("hd_name"))), QStringLiteral("Alice"));
    QCOMPARE(text(row.value(QStringLiteral("hd_position"))), QStringLiteral("监理工程师"));
    QCOMPARE(text(row.value(QStringLiteral("hd_project"))), QStringLiteral("一号楼主体"));
    const QString stored = text(row.value(QStringLiteral("hd_pass")));
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
    QVERIFY(!stored.contains(pass));
    QVERIFY(PasswordHash::verify(stored, pass));

    const QByteArray raw = TestWorld::readBytes(world.registryPath());
    QVERIFY(!raw.isEmpty());
    QVERIFY(!raw.contains(pass.toUtf8()));
    QVERIFY(!raw.contains(QByteArrayLiteral("Alice")));
}

void TestUserRegistry::addUserRefusesTakenName_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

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
    signUp(users, first, QStringLiteral("first-pass"));
    QVERIFY(CurUser.Logined);
    const QString firstFile = CurUser.FileName;
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    CurUser = sentinelUser();
    CurUser.Name = second;
    UserProfile expected = CurUser;
    // A refused registration still forgets the typed password.
    expected.Pass.clear();
    QVERIFY(!users.addUser());
    QVERIFY(sameUser(CurUser, expected));
    QVERIFY(!users.users()->isActive());
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
    const QList<QVariantMap> rows = registryRows(world);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(text(rows.front().value(QStringLiteral("hd_name"))), first);
    QCOMPARE(text(rows.front().value(QStringLiteral("hd_filename"))), firstFile);
}

void TestUserRegistry::fileNamesNeverClash_data() {
    QTest::addColumn<bool>("fileAtStamp");
    QTest::addColumn<int>("firstOffset");
    QTest::addColumn<int>("secondOffset");

    QTest::newRow("two sign-ups in the same moment") << false << 0 << 1;
    QTest::newRow("diary file already in UsersData") << true << 1 << 2;
}

void TestUserRegistry::fileNamesNeverClash() {
    QFETCH(bool, fileAtStamp);
    QFETCH(int, firstOffset);
    QFETCH(int, secondOffset);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    Clock::setFixedNow(QDateTime(QDate(2024, 5, 17), QTime(10, 30, 15, 250)));
    const qlonglong stamp = makeFileStamp().toLongLong();
    const QString occupied = world.path(QStringLiteral("UsersData/")) + stampName(stamp);
    const QByteArray occupiedBytes = QByteArrayLiteral("a diary that no registry row names");
    if (fileAtStamp)
        TestWorld::writeBytes(occupied, occupiedBytes);

    signUp(users, QStringLiteral("Alice"), QStringLiteral("a"));
    QVERIFY(CurUser.Logined);
    QCOMPARE(CurUser.FileName, stampName(stamp + firstOffset));
    signUp(users, QStringLiteral("Bob"), QStringLiteral("b"));
    QVERIFY(CurUser.Logined);
    QCOMPARE(CurUser.FileName, stampName(stamp + secondOffset));

    const QList<QVariantMap> rows = registryRows(world);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(text(rows.at(0).value(QStringLiteral("hd_filename"))), stampName(stamp + firstOffset));
    QCOMPARE(text(rows.at(1).value(QStringLiteral("hd_filename"))), stampName(stamp + secondOffset));
    if (fileAtStamp)
        QCOMPARE(TestWorld::readBytes(occupied), occupiedBytes);
}

void TestUserRegistry::checkLogin_data() {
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
    signUp(users, QStringLiteral("Alice"), QStringLiteral("Pa55word"), QStringLiteral("施工员"),
           QStringLiteral("二号楼"), notes);
    const QString aliceFile = CurUser.FileName;
    signUp(users, QStringLiteral("Bob"), QStringLiteral("Bob-pass"), QStringLiteral("监理"), QStringLiteral("三号楼"));
    QVERIFY(CurUser.Logined);
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    CurUser = sentinelUser();
    const UserProfile previous = CurUser;
    QCOMPARE(users.checkLogin(name, pass), accepted);

    if (accepted) {
        QCOMPARE(CurUser.Name, name);
        // The password is checked, never kept.
        QCOMPARE(CurUser.Pass, QString());
        QCOMPARE(CurUser.Position, QStringLiteral("施工员"));
        QCOMPARE(CurUser.Project, QStringLiteral("二号楼"));
        QCOMPARE(CurUser.FileName, aliceFile);
        QCOMPARE(CurUser.UserNotes, notes);
        QVERIFY(CurUser.Logined);
    } else {
        QVERIFY(sameUser(CurUser, previous));
    }
    QVERIFY(!users.users()->isActive());
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
}

// The window checks the password on another thread between looking up the
// stored hash and signing in; a hash changed meanwhile voids the check.
void TestUserRegistry::signInInSteps() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"), QStringLiteral("施工员"));
    const QString aliceFile = CurUser.FileName;
    CurUser = sentinelUser();

    const QString stored = users.storedPasswordHash(QStringLiteral("alice"));
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("pw")));
    QVERIFY(users.storedPasswordHash(QStringLiteral("Nobody")).isEmpty());
    QVERIFY(!users.users()->isActive());
    QVERIFY(sameUser(CurUser, sentinelUser()));

    CurUser = UserProfile{};
    CurUser.Name = QStringLiteral("Alice");
    CurUser.Position = QStringLiteral("施工员");
    CurUser.Pass = QStringLiteral("changed");
    users.updateUser(QStringLiteral("Alice"));
    CurUser = sentinelUser();
    QVERIFY(!users.completeLogin(QStringLiteral("Alice"), stored));
    QVERIFY(!users.completeLogin(QStringLiteral("Alice"), QString()));
    QVERIFY(!users.completeLogin(QStringLiteral("Nobody"), stored));
    QVERIFY(sameUser(CurUser, sentinelUser()));

    QVERIFY(users.completeLogin(QStringLiteral("Alice"), users.storedPasswordHash(QStringLiteral("Alice"))));
    QVERIFY(CurUser.Logined);
    QCOMPARE(CurUser.Name, QStringLiteral("Alice"));
    QCOMPARE(CurUser.Position, QStringLiteral("施工员"));
    QCOMPARE(CurUser.FileName, aliceFile);
    QVERIFY(CurUser.Pass.isEmpty());
    QVERIFY(!users.users()->isActive());
}

void TestUserRegistry::unusualCharacters_data() {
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
    signUp(users, QStringLiteral("Alice"), QStringLiteral("Pa55word"));
    signUp(users, name, pass, QStringLiteral("职位;'\""), QStringLiteral("项目--"));
    QVERIFY(CurUser.Logined);
    const QString fileName = CurUser.FileName;

    const QList<QVariantMap> rows = registryRows(world);
    QCOMPARE(rows.size(), 2);
    QStringList names;
    for (const QVariantMap& row : rows)
        names << text(row.value(QStringLiteral("hd_name")));
    QVERIFY2(names.contains(name), qPrintable(names.join(QLatin1Char('|'))));

    CurUser = UserProfile{};
    CurUser.Name = name;
    QVERIFY(users.userExists());
    QVERIFY(users.checkLogin(name, pass));
    QCOMPARE(CurUser.FileName, fileName);
    QCOMPARE(CurUser.Position, QStringLiteral("职位;'\""));
    QCOMPARE(CurUser.Project, QStringLiteral("项目--"));

    CurUser = UserProfile{};
    QVERIFY(!users.checkLogin(name, pass + QLatin1Char('x')));
    QVERIFY(!CurUser.Logined);
    // Alice is untouched by whatever the other row holds.
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("Pa55word")));
    QCOMPARE(users.userCount(), 2);
}

void TestUserRegistry::nameLength_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");

    QTest::newRow("12 letters") << QStringLiteral("abcdefghijkl") << true;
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
    CurUser = sentinelUser();
    CurUser.Name = name;
    const UserProfile previous = CurUser;

    if (fits) {
        QVERIFY(users.addUser());
        QVERIFY(CurUser.Logined);
        const QList<QVariantMap> rows = registryRows(world);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(text(rows.front().value(QStringLiteral("hd_name"))), name);
        QVERIFY(users.checkLogin(name, previous.Pass));
    } else {
        QVERIFY_THROWS_EXCEPTION(DataError, static_cast<void>(users.addUser()));
        QVERIFY(!users.users()->isActive());
        UserProfile expected = previous;
        expected.Pass.clear();
        QVERIFY(sameUser(CurUser, expected));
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
    QTest::newRow("several lines") << QStringList{QStringLiteral("今天浇筑二层楼板"), QString(),
                                                  QStringLiteral("third line 第三行"), QStringLiteral("  indented")};
    QTest::newRow("blank last line") << QStringList{QStringLiteral("text"), QString()};
}

void TestUserRegistry::notes() {
    QFETCH(QStringList, notes);

    TestWorld world;
    UserRegistry users{world.dataFolder()};
    signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"), {}, {}, notes);
    QVERIFY(CurUser.Logined);

    if (notes.isEmpty()) {
        const QVariant stored = registryRows(world).front().value(QStringLiteral("hd_note"));
        QCOMPARE(stored.metaType().id(), QMetaType::QByteArray); // a text, not NULL
        QCOMPARE(stored.toByteArray(), QByteArray());
    }

    CurUser = sentinelUser();
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("pw")));
    QCOMPARE(CurUser.UserNotes, notes);
}

void TestUserRegistry::updateUser() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    signUp(users, QStringLiteral("Alice"), QStringLiteral("old-pass"), QStringLiteral("施工员"),
           QStringLiteral("一号楼"), {QStringLiteral("old note")});
    const QString fileName = CurUser.FileName;
    signUp(users, QStringLiteral("Bob"), QStringLiteral("bob-pass"));
    const QString bobFile = CurUser.FileName;

    CurUser = UserProfile{};
    CurUser.Name = QStringLiteral("Alicia");
    CurUser.Pass = QStringLiteral("new-pass");
    CurUser.Position = QStringLiteral("项目经理");
    CurUser.Project = QStringLiteral("二号楼");
    CurUser.UserNotes = QStringList{QStringLiteral("新的第一行"), QStringLiteral("new second")};
    const UserProfile updated = CurUser;
    users.updateUser(QStringLiteral("Alice"));
    QVERIFY(CurUser.Logined);
    QVERIFY(!users.users()->isActive());

    CurUser = UserProfile{};
    QVERIFY(!users.checkLogin(QStringLiteral("Alice"), QStringLiteral("old-pass")));
    QVERIFY(!users.checkLogin(QStringLiteral("Alice"), QStringLiteral("new-pass")));
    QVERIFY(!users.checkLogin(QStringLiteral("Alicia"), QStringLiteral("old-pass")));
    QVERIFY(users.checkLogin(QStringLiteral("Alicia"), QStringLiteral("new-pass")));
    QCOMPARE(CurUser.FileName, fileName);
    QCOMPARE(CurUser.Position, updated.Position);
    QCOMPARE(CurUser.Project, updated.Project);
    QCOMPARE(CurUser.UserNotes, updated.UserNotes);
    QCOMPARE(users.userCount(), 2);

    for (const QVariantMap& row : registryRows(world)) {
        const QString stored = text(row.value(QStringLiteral("hd_pass")));
        QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
        QVERIFY(!stored.contains(QStringLiteral("new-pass")));
    }
    QVERIFY(users.checkLogin(QStringLiteral("Bob"), QStringLiteral("bob-pass")));
    QCOMPARE(CurUser.FileName, bobFile);
}

void TestUserRegistry::updateUnknownUserWritesNothing() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"));
    const QByteArray before = TestWorld::readBytes(world.registryPath());

    CurUser = UserProfile{};
    CurUser.Name = QStringLiteral("Zed");
    CurUser.Pass = QStringLiteral("zed-pass");
    users.updateUser(QStringLiteral("Nobody"));

    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
    QVERIFY(!users.users()->isActive());
    QVERIFY(!users.checkLogin(QStringLiteral("Zed"), QStringLiteral("zed-pass")));
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("pw")));
}

void TestUserRegistry::updateFailureWritesNothing_data() {
    QTest::addColumn<QString>("newName");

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

    CurUser = UserProfile{};
    CurUser.Name = newName;
    CurUser.Pass = QStringLiteral("changed");
    QVERIFY_THROWS_EXCEPTION(DataError, users.updateUser(QStringLiteral("Alice")));
    QVERIFY(!users.users()->isActive());
    QVERIFY(!CurUser.Logined);
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
    QVERIFY(!QFileInfo::exists(world.registryPath() + QStringLiteral("-journal")));

    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("alice-pass")));
    QVERIFY(users.checkLogin(QStringLiteral("Bob"), QStringLiteral("bob-pass")));
}

void TestUserRegistry::nameTakenByOther_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<bool>("taken");

    QTest::newRow("another user's name") << QStringLiteral("Bob") << QStringLiteral("Alice") << true;
    QTest::newRow("in other letter case") << QStringLiteral("bOB") << QStringLiteral("Alice") << true;
    QTest::newRow("chinese name") << QStringLiteral("张工") << QStringLiteral("Alice") << true;
    QTest::newRow("own name") << QStringLiteral("Alice") << QStringLiteral("Alice") << false;
    QTest::newRow("own name in capitals") << QStringLiteral("ALICE") << QStringLiteral("Alice") << false;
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
    CurUser = sentinelUser();

    QCOMPARE(users.nameTakenByOther(name, ownName), taken);
    QVERIFY(!users.users()->isActive());
    QVERIFY(sameUser(CurUser, sentinelUser()));
    QCOMPARE(TestWorld::readBytes(world.registryPath()), before);
}

void TestUserRegistry::onlyOpenUserListLeavesSetOpen() {
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    signUp(users, QStringLiteral("Alice"), QStringLiteral("alice-pass"));

    const QList<std::pair<const char*, std::function<void()>>> operations{
        {"userCount", [&] { users.userCount(); }},
        {"userExists",
         [&] {
             CurUser.Name = QStringLiteral("Alice");
             users.userExists();
         }},
        {"checkLogin, right", [&] { users.checkLogin(QStringLiteral("Alice"), QStringLiteral("alice-pass")); }},
        {"checkLogin, wrong", [&] { users.checkLogin(QStringLiteral("Alice"), QStringLiteral("nope")); }},
        {"addUser", [&] { signUp(users, QStringLiteral("Bob"), QStringLiteral("bob-pass")); }},
        {"addUser, taken name", [&] { signUp(users, QStringLiteral("alice"), QStringLiteral("x")); }},
        {"updateUser",
         [&] {
             CurUser = UserProfile{};
             CurUser.Name = QStringLiteral("Robert");
             CurUser.Pass = QStringLiteral("robert-pass");
             users.updateUser(QStringLiteral("Bob"));
         }},
        {"updateUser, unknown", [&] { users.updateUser(QStringLiteral("Nobody")); }},
        {"nameTakenByOther", [&] { users.nameTakenByOther(QStringLiteral("Alice"), QStringLiteral("Robert")); }},
        {"closeUsers", [&] { users.closeUsers(); }},
    };
    for (const auto& [name, operation] : operations) {
        users.openUserList();
        QVERIFY2(users.users()->isActive(), name);
        operation();
        QVERIFY2(!users.users()->isActive(), name);
    }

    users.openUserList();
    QVERIFY(users.users()->isActive());
    QCOMPARE(users.users()->recordCount(), 2);
    const Field* nameField = users.users()->fieldByName(QStringLiteral("hd_name"));
    QSet<QString> names;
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
    UserRegistry users{world.dataFolder()};
    breakRegistry(world, kind);
    const QString path = world.registryPath();
    const bool existed = QFileInfo::exists(path);
    const bool wasFolder = QFileInfo(path).isDir();
    const QByteArray before = TestWorld::readBytes(path);

    const QList<std::pair<const char*, std::function<void()>>> operations{
        {"userCount", [&] { users.userCount(); }},
        {"userExists", [&] { users.userExists(); }},
        {"addUser", [&] { QVERIFY(!users.addUser()); }},
        {"checkLogin", [&] { users.checkLogin(CurUser.Name, CurUser.Pass); }},
        {"updateUser", [&] { users.updateUser(CurUser.Name); }},
        {"openUserList", [&] { users.openUserList(); }},
        {"nameTakenByOther", [&] { users.nameTakenByOther(CurUser.Name, QStringLiteral("Bob")); }},
    };
    for (const auto& [name, operation] : operations) {
        CurUser = UserProfile{};
        CurUser.Name = QStringLiteral("Alice");
        CurUser.Pass = QStringLiteral("pw");
        bool raised = false;
        try {
            operation();
        } catch (const DataError& e) {
            raised = true;
            QVERIFY2(!e.message().isEmpty(), name);
        }
        QVERIFY2(raised, name);
        QVERIFY2(!users.users()->isActive(), name);
        QVERIFY2(!CurUser.Logined, name);
        QVERIFY2(CurUser.FileName.isEmpty(), name);
    }
    QCOMPARE(QFileInfo::exists(path), existed);
    QCOMPARE(QFileInfo(path).isDir(), wasFolder);
    QCOMPARE(TestWorld::readBytes(path), before);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    QVERIFY(QDir(world.path(Schema::UsersDataFolder())).isEmpty());
}

QTEST_GUILESS_MAIN(TestUserRegistry)
#include "tst_userregistry.moc"
