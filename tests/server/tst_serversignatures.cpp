// Signed days on the PostgreSQL server, against the private cluster of the
// test run: the signing key kept at registration, days signed and checked in
// a diary on the server, the records carried byte for byte by push and pull,
// and a server of layout 1, refused by the program until server init has
// brought it up to date.
#include "core/DataError.h"
#include "store/DayContent.h"
#include "store/Diary.h"
#include "store/DiaryCopies.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "store/ServerTransfer.h"
#include "store/SqlCipherConnection.h"
#include "store/Storage.h"
#include "users/DiarySignatures.h"
#include "users/SigningKey.h"
#include "users/UserRegistry.h"
#include "util/DataErrorText.h"
#include "util/PgTestServer.h"
#include "util/ProgramRun.h"
#include "util/ServerLayoutOne.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QFile>
#include <QTest>
#include <memory>

namespace {

const QString Database = QStringLiteral("tst_serversignatures");
const QString OldDatabase = QStringLiteral("tst_serversignatures_old");
const QString Name = QStringLiteral("张三");
const QString Pass = QStringLiteral("zs-secret");

// Three days, the first with a crew row and a photo (a JPEG frame header and
// no more).
const char* const Days =
    "INSERT INTO \"JrnlClassDocs\" (hd_sid, hd_name, hd_total, hd_charge) VALUES (1, '木工班', 12, '李四');"
    "INSERT INTO \"JrnlDocs\" (hd_did, hd_date, hd_plan, hd_amw, hd_pmw, hd_htemp, hd_ltemp) VALUES "
    "(1, '2026-03-01', '浇筑三层楼板', '晴', '多云', 18, -2), (2, '2026-03-02', '绑扎钢筋', '雨', '雨', 9, 3),"
    "(3, '2026-03-03', '', NULL, NULL, NULL, NULL);"
    "INSERT INTO \"JrnlClassStatus\" (hd_cid, hd_did, hd_sid, hd_part, hd_actual) VALUES (1, 1, 1, '三层', 10);"
    "INSERT INTO \"JrnlPhotos\" (hd_pid, hd_did, hd_order, hd_caption, hd_image, hd_thumb) VALUES "
    "(1, 1, 1, '楼板', '\\xFFD8FFC0000B080010001001011100FFD9', '\\xFFD8FFC0000B080008000801011100FFD9');";

// The same rows as the diary files take them.
QString fileDays() {
    return QString::fromUtf8(Days).replace(QStringLiteral("'\\x"), QStringLiteral("X'"));
}

// Every finding as "<kind> <day key>".
QStringList findingsOf(const QList<SignatureChain::Finding>& findings) {
    QStringList texts;
    for (const SignatureChain::Finding& finding : findings)
        texts << QStringLiteral("%1 %2").arg(static_cast<int>(finding.kind)).arg(finding.dayKey);
    return texts;
}

QString finding(SignatureChain::Finding::Kind kind, qint64 dayKey) {
    return QStringLiteral("%1 %2").arg(static_cast<int>(kind)).arg(dayKey);
}

// Every row of a table in the order of the key, each field as it was read:
// its type and its bytes.
QStringList rowsOf(Connection& connection, const QString& table, const QString& key) {
    QStringList rows;
    for (const SqlRow& row : connection.select(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key)).rows) {
        QStringList fields;
        for (const QVariant& value : row)
            fields << (value.isNull() ? QStringLiteral("null")
                                      : QString::fromLatin1(value.typeName()) + u':' +
                                            QString::fromLatin1(value.toByteArray().toHex()));
        rows << fields.join(u' ');
    }
    return rows;
}

qint64 scalar(Connection& connection, const QString& sql) {
    return connection.select(sql).rows.at(0).at(0).toLongLong();
}

ProgramRun runCli(const QStringList& args) {
    return runProgram(QStringLiteral(QUILLON_CLI), args, QProcessEnvironment::systemEnvironment());
}

// Points the world's data folder at the server conninfo, as it is.
void serveWorldAsIs(const TestWorld& world, const QString& conninfo) {
    QFile settings(world.path(QStringLiteral("quillon.ini")));
    if (!settings.open(QIODevice::Append) || settings.write("\n[Database]\nServer=" + conninfo.toUtf8() + "\n") < 0)
        throw DataError(QStringLiteral("无法写入测试的设置文件。"));
    settings.close();
    world.dataFolder().prepare(world.folder());
}

} // namespace

class TestServerSignatures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void registrationKeepsSigningKey();
    void signedOnServer_data();
    void signedOnServer();
    void amendedOnServer();
    void pushAndPullKeepSignatures();
    void copiesKeepSignatures();
    void layoutOneRefusedThenUpgraded();

private:
    // Registers Name on the server with the three days in his diary, open in
    // m_diary; returns his diary's file name.
    QString signUpWithDays();

    QString m_conninfo;
    std::unique_ptr<PgConnection> m_admin;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<UserRegistry> m_users;
    std::unique_ptr<Diary> m_diary;
};

void TestServerSignatures::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
}

// Every test starts from a server of this layout without users.
void TestServerSignatures::init() {
    m_world = std::make_unique<TestWorld>();
    m_conninfo = PgTestServer::serveWorld(*m_world, Database);
    m_admin = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    m_users = std::make_unique<UserRegistry>(m_world->dataFolder());
    m_diary = std::make_unique<Diary>(m_world->dataFolder());
}

void TestServerSignatures::cleanup() {
    m_diary.reset();
    m_users.reset();
    m_admin.reset();
    m_world.reset();
}

QString TestServerSignatures::signUpWithDays() {
    const std::optional<UserProfile> user = signUp(*m_users, Name, Pass);
    if (!user)
        return {};
    m_admin->executeScript(QStringLiteral("SET search_path = %1; %2; SET search_path = quillon")
                               .arg(ServerSchema::diarySchemaName(user->fileName), QString::fromUtf8(Days)));
    m_diary->openDiary(user->fileName);
    return user->fileName;
}

void TestServerSignatures::registrationKeepsSigningKey() {
    const QString fileName = signUpWithDays();
    QVERIFY(!fileName.isEmpty());
    QVERIFY(m_users->keepsSigningKeys());
    const std::optional<SigningKey::KeyPair> keys = m_users->signingKey(fileName);
    QVERIFY(keys);
    QCOMPARE(keys->publicKey.size(), 32);
    QCOMPARE(m_admin
                 ->select(QStringLiteral("SELECT hd_signkey FROM quillon.\"JrnlUserKeys\" WHERE hd_filename = ?1"),
                          {fileName})
                 .rows.at(0)
                 .at(0),
             QVariant(keys->publicKey.toHex()));
    QCOMPARE(m_users->publicKeys(), QSet<QByteArray>{keys->publicKey});
    // Sealed with his password, and with no other.
    QCOMPARE(SigningKey::OpenedKey(keys->sealedKey, Pass).publicKey(), keys->publicKey);
    QVERIFY(dataErrorOf([&] {
                SigningKey::OpenedKey(keys->sealedKey, QStringLiteral("wrong"));
            }).contains(QStringLiteral("密码错误")));
    // Another computer signing in finds the same key.
    UserRegistry elsewhere(m_world->dataFolder());
    QVERIFY(elsewhere.checkLogin(Name, Pass));
    QCOMPARE(elsewhere.signingKey(fileName)->publicKey, keys->publicKey);
}

void TestServerSignatures::signedOnServer_data() {
    using Kind = SignatureChain::Finding::Kind;
    QTest::addColumn<QString>("change"); // plain SQL on the diary's schema after the signing
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing") << QString() << QStringList();
    QTest::newRow("plan") << "UPDATE \"JrnlDocs\" SET hd_plan = '浇筑四层楼板' WHERE hd_did = 1"
                          << QStringList{finding(Kind::Altered, 1)};
    QTest::newRow("temperature") << "UPDATE \"JrnlDocs\" SET hd_htemp = 10 WHERE hd_did = 2"
                                 << QStringList{finding(Kind::Altered, 2)};
    QTest::newRow("crew row") << "UPDATE \"JrnlClassStatus\" SET hd_actual = 11"
                              << QStringList{finding(Kind::Altered, 1)};
    QTest::newRow("photo caption") << "UPDATE \"JrnlPhotos\" SET hd_caption = '墙'"
                                   << QStringList{finding(Kind::Altered, 1)};
    QTest::newRow("photo bytes") << "UPDATE \"JrnlPhotos\" SET hd_image = hd_image || '\\x00'::bytea"
                                 << QStringList{finding(Kind::Altered, 1)};
    QTest::newRow("day deleted") << "DELETE FROM \"JrnlDocs\" WHERE hd_did = 3"
                                 << QStringList{finding(Kind::Missing, 3)};
    QTest::newRow("day as signed") << "UPDATE \"JrnlSignatures\" SET hd_dayform = hd_dayform || 'x'::bytea "
                                      "WHERE hd_did = 2"
                                   << QStringList{finding(Kind::BadSignature, 2)};
}

// Days signed through the diary's connection to the server read back as
// signed; a change made afterwards behind the program's back is found.
void TestServerSignatures::signedOnServer() {
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    const QString fileName = signUpWithDays();
    QVERIFY(!fileName.isEmpty());
    const SigningKey::OpenedKey key(m_users->signingKey(fileName)->sealedKey, Pass);
    DiarySignatures signatures(*m_diary->connection());
    QCOMPARE(signatures.unsignedDayCount(), 3);
    QCOMPARE(signatures.signDays({1, 2, 3}, key, Name), 3);
    QCOMPARE(signatures.unsignedDayCount(), 0);
    QCOMPARE(static_cast<int>(signatures.dayStates().value(2)), static_cast<int>(SignatureRecord::Kind::Signed));
    const QSet<QByteArray> registered = m_users->publicKeys();
    QCOMPARE(findingsOf(signatures.verify(true, &registered)), QStringList());

    // Each record's day as signed is the day as the server reads it now, byte for byte.
    const auto diary = PgConnection::open(m_conninfo, ServerSchema::diarySchemaName(fileName));
    const std::vector<SqlRow> stored =
        diary->select(QStringLiteral("SELECT hd_did, hd_dayform FROM \"JrnlSignatures\" ORDER BY hd_gid")).rows;
    const QList<SignatureRecord> records = signatures.records(true);
    QCOMPARE(records.size(), 3);
    QCOMPARE(stored.size(), size_t(3));
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SqlRow& row = stored.at(static_cast<size_t>(i));
        QCOMPARE(row.at(0).toLongLong(), records.at(i).dayKey);
        QCOMPARE(row.at(1), QVariant(records.at(i).dayForm));
        QCOMPARE(records.at(i).dayForm, DayContent::read(*diary, records.at(i).dayKey));
        QVERIFY(records.at(i).dayForm.contains("浇筑三层楼板") == (records.at(i).dayKey == 1));
    }

    if (!change.isEmpty())
        diary->executeScript(change);
    QCOMPARE(findingsOf(signatures.verify(true, &registered)), expected);
}

// On the server as in a file: a signed day refuses edits, an amendment dropped
// puts the day and its crew rows back as they were (keys and all), and one
// stored is signed anew.
void TestServerSignatures::amendedOnServer() {
    const QString fileName = signUpWithDays();
    QVERIFY(!fileName.isEmpty());
    const SigningKey::OpenedKey key(m_users->signingKey(fileName)->sealedKey, Pass);
    DiarySignatures signatures(*m_diary->connection());
    QCOMPARE(signatures.signDays({1, 2, 3}, key, Name), 3);
    m_diary->readSignedDays();
    m_diary->days()->first();
    QCOMPARE(m_diary->days()->fieldByName(QStringLiteral("hd_did"))->asInteger(), 1);
    QVERIFY(m_diary->currentDayLocked());
    QVERIFY_THROWS_EXCEPTION(DataError, m_diary->days()->edit());
    QVERIFY_THROWS_EXCEPTION(DataError, m_diary->crewRows()->edit());
    QVERIFY(!m_diary->days()->isEditing());
    const QByteArray before = DayContent::read(*m_diary->connection(), 1);

    m_diary->beginAmendment();
    m_diary->days()->edit();
    m_diary->days()->fieldByName(QStringLiteral("hd_plan"))->setValue(u"改过的计划"_qs);
    m_diary->crewRows()->edit();
    m_diary->crewRows()->fieldByName(QStringLiteral("hd_part"))->setValue(u"四层"_qs);
    m_diary->savePendingEdits();
    QVERIFY(DayContent::read(*m_diary->connection(), 1) != before);
    m_diary->cancelAmendment();
    QCOMPARE(DayContent::read(*m_diary->connection(), 1), before);
    QCOMPARE(m_diary->crewRows()->fieldByName(QStringLiteral("hd_cid"))->asInteger(), 1);
    QCOMPARE(m_diary->days()->fieldByName(QStringLiteral("hd_plan"))->asString(), u"浇筑三层楼板"_qs);
    QVERIFY(m_diary->currentDayLocked());
    QCOMPARE(findingsOf(signatures.verify(true)), QStringList());

    m_diary->beginAmendment();
    m_diary->days()->edit();
    m_diary->days()->fieldByName(QStringLiteral("hd_plan"))->setValue(u"改过的计划"_qs);
    m_diary->savePendingEdits();
    signatures.amendDay(1, u"笔误"_qs, key, Name);
    m_diary->endAmendment();
    QCOMPARE(m_diary->currentDayState(), Diary::DayState::Amended);
    QCOMPARE(findingsOf(signatures.verify(true)), QStringList());
}

// A diary signed and amended in its file goes to the server and comes back
// with its records byte for byte, and checks out intact on either side; the
// user's signing key goes with him.
void TestServerSignatures::pushAndPullKeepSignatures() {
    TestWorld local;
    UserRegistry localUsers(local.dataFolder());
    const QString fileName = registerWithDiary(local, localUsers, Name, Pass);
    const QString path = local.path(QStringLiteral("UsersData/")) + fileName;
    const SigningKey::KeyPair keys = *localUsers.signingKey(fileName);
    {
        const auto file = SqlCipherConnection::open(path, local.password());
        file->executeScript(fileDays());
        const SigningKey::OpenedKey key(keys.sealedKey, Pass);
        DiarySignatures signatures(*file);
        QCOMPARE(signatures.signDays({1, 2, 3}, key, Name), 3);
        file->execute(QStringLiteral("UPDATE JrnlDocs SET hd_plan = '浇筑三层楼板，改为明天' WHERE hd_did = 1"));
        signatures.amendDay(1, QStringLiteral("计划改期"), key, Name);
        QCOMPARE(findingsOf(signatures.verify(true)), QStringList());
    }
    const auto localFile = SqlCipherConnection::openReadOnly(path, local.password());
    const QStringList records = rowsOf(*localFile, QStringLiteral("JrnlSignatures"), QStringLiteral("hd_gid"));
    const QStringList keyRows = rowsOf(*localFile, QStringLiteral("JrnlSignKeys"), QStringLiteral("hd_kid"));
    QCOMPARE(records.size(), 4);

    const std::optional<ServerTransfer::RegistryEntry> user = ServerTransfer::findLocalUser(local.dataFolder(), Name);
    QVERIFY(user);
    QVERIFY(!user->signingKey.empty());
    const auto server = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    const ServerTransfer::DiaryCounts pushed = ServerTransfer::push(local.dataFolder(), *user, *server, false);
    QCOMPARE(pushed.signatures, qint64(4));
    QCOMPARE(pushed.signKeys, qint64(1));

    const auto onServer = PgConnection::open(m_conninfo, ServerSchema::diarySchemaName(fileName));
    QCOMPARE(rowsOf(*onServer, QStringLiteral("\"JrnlSignatures\""), QStringLiteral("hd_gid")), records);
    QCOMPARE(rowsOf(*onServer, QStringLiteral("\"JrnlSignKeys\""), QStringLiteral("hd_kid")), keyRows);
    QCOMPARE(m_users->signingKey(fileName)->publicKey, keys.publicKey);
    QCOMPARE(m_users->signingKey(fileName)->sealedKey, keys.sealedKey);
    const QSet<QByteArray> registered = m_users->publicKeys();
    QCOMPARE(findingsOf(DiarySignatures(*onServer).verify(true, &registered)), QStringList());
    QCOMPARE(static_cast<int>(DiarySignatures(*onServer).dayStates().value(1)),
             static_cast<int>(SignatureRecord::Kind::Amended));

    // The chain goes on on the server after the copied records.
    onServer->execute(QStringLiteral("INSERT INTO \"JrnlDocs\" (hd_date, hd_plan) VALUES (?1, '养护')"),
                      {QDate(2026, 3, 4)});
    const SigningKey::OpenedKey key(keys.sealedKey, Pass);
    QCOMPARE(DiarySignatures(*onServer).signDays({4}, key, Name), 1);
    QCOMPARE(findingsOf(DiarySignatures(*onServer).verify(true, &registered)), QStringList());
    const QStringList grown = rowsOf(*onServer, QStringLiteral("\"JrnlSignatures\""), QStringLiteral("hd_gid"));
    QCOMPARE(grown.size(), 5);
    QCOMPARE(scalar(*onServer, QStringLiteral("SELECT max(hd_gid) FROM \"JrnlSignatures\"")), qint64(5));

    // And back to a data folder of its own.
    TestWorld other;
    const std::optional<ServerTransfer::RegistryEntry> fromServer = ServerTransfer::findServerUser(*server, Name);
    QVERIFY(fromServer);
    QCOMPARE(fromServer->signingKey, user->signingKey);
    const ServerTransfer::DiaryCounts pulled = ServerTransfer::pull(*server, *fromServer, other.dataFolder(), false);
    QCOMPARE(pulled.signatures, qint64(5));
    const auto pulledFile =
        SqlCipherConnection::openReadOnly(other.path(QStringLiteral("UsersData/")) + fileName, other.password());
    QCOMPARE(rowsOf(*pulledFile, QStringLiteral("JrnlSignatures"), QStringLiteral("hd_gid")), grown);
    QCOMPARE(rowsOf(*pulledFile, QStringLiteral("JrnlSignKeys"), QStringLiteral("hd_kid")), keyRows);
    QCOMPARE(grown.mid(0, 4), records);
    UserRegistry otherUsers(other.dataFolder());
    QCOMPARE(otherUsers.signingKey(fileName)->sealedKey, keys.sealedKey);
    const QSet<QByteArray> pulledKeys = otherUsers.publicKeys();
    QCOMPARE(findingsOf(DiarySignatures(*pulledFile).verify(true, &pulledKeys)), QStringList());
}

// The window's export, import and backups of a diary on the server carry its
// signatures as they carry its days.
void TestServerSignatures::copiesKeepSignatures() {
    const QString fileName = signUpWithDays();
    QVERIFY(!fileName.isEmpty());
    const SigningKey::OpenedKey key(m_users->signingKey(fileName)->sealedKey, Pass);
    QCOMPARE(DiarySignatures(*m_diary->connection()).signDays({1, 2, 3}, key, Name), 3);
    const QString schema = ServerSchema::diarySchemaName(fileName);
    const QString signatures = QStringLiteral("\"%1\".\"JrnlSignatures\"");
    const QString signKeys = QStringLiteral("\"%1\".\"JrnlSignKeys\"");
    const QStringList records = rowsOf(*m_admin, signatures.arg(schema), QStringLiteral("hd_gid"));
    const QStringList keyRows = rowsOf(*m_admin, signKeys.arg(schema), QStringLiteral("hd_kid"));
    QCOMPARE(records.size(), 3);

    const DiaryCopies copies(m_world->dataFolder(), fileName);
    const QString exported = m_world->path(QStringLiteral("exported.mdb"));
    copies.exportTo(exported);
    {
        const auto file = SqlCipherConnection::openReadOnly(exported, m_world->password());
        QCOMPARE(rowsOf(*file, QStringLiteral("JrnlSignatures"), QStringLiteral("hd_gid")), records);
        QCOMPARE(rowsOf(*file, QStringLiteral("JrnlSignKeys"), QStringLiteral("hd_kid")), keyRows);
    }

    m_diary->closeDiary();
    copies.importFrom(exported);
    QCOMPARE(rowsOf(*m_admin, signatures.arg(schema), QStringLiteral("hd_gid")), records);
    QCOMPARE(rowsOf(*m_admin, signKeys.arg(schema), QStringLiteral("hd_kid")), keyRows);
    const QString backup = copies.backups().constFirst().path;
    QCOMPARE(rowsOf(*m_admin, signatures.arg(backup), QStringLiteral("hd_gid")), records);
    m_diary->openDiary(fileName);
    const QSet<QByteArray> registered = m_users->publicKeys();
    QCOMPARE(findingsOf(DiarySignatures(*m_diary->connection()).verify(true, &registered)), QStringList());
    // New records follow the copied ones.
    m_diary->connection()->execute(QStringLiteral("INSERT INTO \"JrnlDocs\" (hd_date) VALUES (?1)"),
                                   {QDate(2026, 3, 4)});
    QCOMPARE(DiarySignatures(*m_diary->connection()).unsignedDayCount(), 1);
    QCOMPARE(DiarySignatures(*m_diary->connection()).signDays({4}, key, Name), 1);
    QCOMPARE(findingsOf(DiarySignatures(*m_diary->connection()).verify(true, &registered)), QStringList());
}

// A server of layout 1 with a registered user, his diary and a backup of it:
// the program and quillon-cli refuse it and say to run server init, which
// upgrades it; then he signs in, gets his signing key, signs his days, and
// his backup is put back with the signature tables in it.
void TestServerSignatures::layoutOneRefusedThenUpgraded() {
    const QString conninfo = PgTestServer::freshDatabase(OldDatabase);
    const auto admin = PgConnection::open(conninfo, QStringLiteral("public"));
    const QString fileName = QStringLiteral("20260301.mdb");
    const QString schema = ServerSchema::diarySchemaName(fileName);
    const QString backup = schema + QStringLiteral("_20260302_080000");
    ServerLayoutOne::makeRegistry(*admin);
    ServerLayoutOne::makeDiary(*admin, schema);
    ServerLayoutOne::makeDiary(*admin, backup);
    TestWorld world;
    serveWorldAsIs(world, conninfo);
    const UserRegistry::Credentials credentials =
        UserRegistry::newCredentials(Pass, PasswordHash::costOf(world.dataFolder().settings()));
    admin->execute(
        QStringLiteral("INSERT INTO quillon.\"JrnlUsers\" (hd_filename, hd_name, hd_pass) VALUES (?1, ?2, ?3)"),
        {fileName, Name, credentials.passwordHash});
    admin->executeScript(
        QStringLiteral("SET search_path = %1; %2; SET search_path = public").arg(schema, QString::fromUtf8(Days)));

    const QString runInit = QStringLiteral("请先运行 quillon-cli server init");
    const DataFolder folder = world.dataFolder();
    Diary diary(folder);
    QVERIFY2(dataErrorOf([&] { diary.openDiary(fileName); }).contains(runInit), "the diary was opened");
    QVERIFY(dataErrorOf([&] { DiaryCopies(folder, fileName).backups(); }).contains(runInit));
    UserRegistry users(folder);
    QVERIFY(dataErrorOf([&] { (void)signUp(users, QStringLiteral("李四"), Pass); }).contains(runInit));
    // quillon-cli pushes a user of a local data folder, and pulls one into the server's.
    TestWorld local;
    UserRegistry localUsers(local.dataFolder());
    registerWithDiary(local, localUsers, Name, Pass);
    for (const TestWorld* from : {&local, &world}) {
        const QString action = from == &local ? QStringLiteral("push") : QStringLiteral("pull");
        const ProgramRun refused =
            runCli({QStringLiteral("server"), action, QStringLiteral("--user"), Name, QStringLiteral("--server"),
                    conninfo, QStringLiteral("--data-dir"), from->folder()});
        QVERIFY2(refused.finished && refused.code == 1, refused.report().constData());
        QVERIFY2(QString::fromUtf8(refused.err).contains(runInit), refused.report().constData());
    }
    QCOMPARE(ServerSchema::recordedVersion(*admin), 1);

    const QStringList init{QStringLiteral("server"), QStringLiteral("init"), QStringLiteral("--data-dir"),
                           world.folder()};
    const ProgramRun upgraded = runCli(init);
    QVERIFY2(upgraded.finished && upgraded.code == 0, upgraded.report().constData());
    QCOMPARE(
        QString::fromUtf8(upgraded.out),
        QStringLiteral("已把服务器数据库结构升级到版本 2：登记表和每本日记（连同它的备份）都添加了签认用的数据表。\n"));
    QCOMPARE(upgraded.err, QByteArray());
    QCOMPARE(ServerSchema::recordedVersion(*admin), 2);

    // Signing in gives him the key he never had.
    QVERIFY(users.keepsSigningKeys());
    QVERIFY(!users.signingKey(fileName));
    QVERIFY(users.checkLogin(Name, Pass));
    const std::optional<SigningKey::KeyPair> keys = users.signingKey(fileName);
    QVERIFY(keys);
    diary.openDiary(fileName);
    const SigningKey::OpenedKey key(keys->sealedKey, Pass);
    QCOMPARE(DiarySignatures(*diary.connection()).signDays({1, 2, 3}, key, Name), 3);
    const QSet<QByteArray> registered = users.publicKeys();
    QCOMPARE(findingsOf(DiarySignatures(*diary.connection()).verify(true, &registered)), QStringList());

    // The backup made at layout 1 is put back as a diary of layout 2; the
    // signed diary becomes a backup, its records with it.
    const DiaryCopies copies(folder, fileName);
    QCOMPARE(copies.backups().size(), 1);
    diary.closeDiary();
    copies.restore(backup);
    diary.openDiary(fileName);
    QCOMPARE(DiarySignatures(*diary.connection()).records().size(), 0);
    QCOMPARE(DiarySignatures(*diary.connection()).unsignedDayCount(), 0);
    const QString signedBackup = copies.backups().constFirst().path;
    QCOMPARE(scalar(*admin, QStringLiteral("SELECT count(*) FROM \"%1\".\"JrnlSignatures\"").arg(signedBackup)),
             qint64(3));

    const ProgramRun again = runCli(init);
    QVERIFY2(again.finished && again.code == 0, again.report().constData());
    QCOMPARE(QString::fromUtf8(again.out), QStringLiteral("服务器数据库结构已是最新（版本 2）。\n"));
}

QTEST_GUILESS_MAIN(TestServerSignatures)
#include "tst_serversignatures.moc"
