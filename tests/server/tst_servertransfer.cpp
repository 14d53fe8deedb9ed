// Moving a user with his diary between a data folder and the server, against
// the private cluster of the test run: the copies, their checks, refusals,
// and failures that leave the target as it was.
#include "core/DataError.h"
#include "store/DiaryFiles.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "store/ServerTransfer.h"
#include "store/SqlCipherConnection.h"
#include "users/UserRegistry.h"
#include "util/PgTestServer.h"
#include "util/ProgramRun.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>

namespace {

const QString Database = QStringLiteral("tst_servertransfer");
const QString Name = QStringLiteral("张三");
const QString Pass = QStringLiteral("zs-secret");

// One day with everything filled, one with an empty plan, NULLs and a time of
// day; a gap in the keys where a day was deleted; a crew row whose crew is no
// longer on the roster; photos, one of them large (pictures of a JPEG frame
// header and no more: the diary check reads the headers only).
const char* const DiaryRows =
    "INSERT INTO JrnlClassDocs (hd_sid, hd_name, hd_total, hd_charge) VALUES "
    "(1, '木工班', 12, '李四'), (3, '钢筋班', NULL, NULL);"
    "INSERT INTO JrnlDocs (hd_did, hd_date, hd_plan, hd_fair, hd_amw, hd_pmw, hd_htemp, hd_ltemp, hd_meeting, "
    "hd_file, hd_notify, hd_change, hd_device, hd_equipment) VALUES "
    "(1, '2026-03-01', '浇筑三层楼板', '晴，风小。\n第二行', '晴', '多云', 18, -2, '例会', '文件', '通知', '变更', "
    "'设备', '机械'),"
    "(3, '2026-03-03 07:45:30.250', '', NULL, NULL, '雨', NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO JrnlClassStatus (hd_cid, hd_did, hd_sid, hd_part, hd_problem, hd_actual, hd_item, hd_total) VALUES "
    "(1, 1, 1, '三层', '无', 10, '模板', 12), (2, 1, 2, '已撤场的班组', NULL, 5, NULL, NULL);"
    "INSERT INTO JrnlPhotos (hd_pid, hd_did, hd_order, hd_caption, hd_taken, hd_image, hd_thumb) VALUES "
    "(1, 1, 1, '楼板', '2026-03-01 09:10:11', X'FFD8FFC0000B080010001001011100FFD9', "
    "X'FFD8FFC0000B080008000801011100FFD9'),"
    "(4, 3, 1, NULL, NULL, CAST(X'FFD8FFC0000B080010001001011100' || randomblob(70000) AS BLOB), "
    "X'FFD8FFC0000B080008000801011100FFD9');";

QString schemaOf(const QString& fileName) {
    return ServerSchema::diarySchemaName(fileName);
}

QByteArray md5(const QVariant& bytes) {
    return QCryptographicHash::hash(bytes.toByteArray(), QCryptographicHash::Md5).toHex();
}

} // namespace

// Each test slot gets a new TestWorld and a server emptied of registry rows and diary schemas in
// init(); the database itself is prepared once in initTestCase() and shared by all slots.
class TestServerTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip();
    void compareFindsDifference_data();
    void compareFindsDifference();
    void pushOntoExisting_data();
    void pushOntoExisting();
    void pullOntoExisting();
    void pushRefusesHostileDiary();
    void pullRefusedByFileCheck();
    void pushKilledMidway_data();
    void pushKilledMidway();
    void commandLine_data();
    void commandLine();

private:
    // Registers Name in the world with the rich diary; returns his file name.
    QString makeUser(const TestWorld& world, const QString& name = Name) const;
    // Looks the user up in the world's data folder and throws DataError when he is missing, so a
    // test fails with a message instead of dereferencing an empty optional.
    ServerTransfer::RegistryEntry localUser(const TestWorld& world, const QString& name = Name) const;
    // Opens its own PgConnection on every call, so the transfer runs in a session separate from
    // m_admin, which the tests use only to set up and inspect.
    void push(const TestWorld& world, bool replace = false, const QString& name = Name);
    // Reads the first cell of the first row as an integer; rows.at(0) needs a row, which a
    // count(*) query always returns.
    qint64 serverCount(const QString& sql, const QVariantList& params = {});
    // True only when exactly one pg_namespace row carries the diary's schema name.
    bool serverHasSchema(const QString& fileName);
    // Starts the command line program, feeds it input on stdin and collects its exit state and
    // both output streams.
    ProgramRun runCli(const QStringList& args, const QByteArray& input) const;

    // Set once in initTestCase(); every PgConnection::open here uses it, and the CLI receives it
    // through --server.
    QString m_conninfo;
    // Long-lived session for cleanup between slots and for the direct SQL checks after each
    // transfer.
    std::unique_ptr<PgConnection> m_admin;
    // Replaced in init() and destroyed in cleanup(), so no data folder carries over from one slot
    // to the next.
    std::unique_ptr<TestWorld> m_world;
};

void TestServerTransfer::initTestCase() {
    // Stops the whole run at once with instructions when no cluster is configured, instead of
    // failing every slot on its first connection.
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    m_conninfo = PgTestServer::freshDatabase(Database);
    m_admin = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    // Runs once for the run; init() removes only data, never what this call sets up.
    ServerSchema::initServer(*m_admin);
}

void TestServerTransfer::init() {
    m_world = std::make_unique<TestWorld>();
    // Registry rows are deleted before the diary schemas they refer to are dropped.
    m_admin->executeScript(QStringLiteral("DELETE FROM quillon.\"JrnlUsers\""));
    // In LIKE an underscore is a wildcard, so the backslash (doubled in C++) makes only names that
    // begin literally with diary_ match.
    for (const SqlRow& row :
         m_admin->select(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname LIKE 'diary\\_%'")).rows)
        m_admin->executeScript(
            QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(QString::fromUtf8(row.at(0).toByteArray())));
}

void TestServerTransfer::cleanup() {
    m_world.reset();
}

QString TestServerTransfer::makeUser(const TestWorld& world, const QString& name) const {
    // registerWithDiary creates the registry entry and an empty diary file for the user in this
    // world's data folder.
    UserRegistry users(world.dataFolder());
    const QString fileName = registerWithDiary(world, users, name, Pass, QStringLiteral("技术员"),
                                               QStringLiteral("一号楼"), {QStringLiteral("备注")});
    // Fills the new diary with DiaryRows, so every test starts from 2 days, 2 crews, 2 crew rows
    // and 2 photos.
    SqlCipherConnection::open(world.path(QStringLiteral("UsersData/")) + fileName, world.password())
        ->executeScript(QString::fromUtf8(DiaryRows));
    return fileName;
}

ServerTransfer::RegistryEntry TestServerTransfer::localUser(const TestWorld& world, const QString& name) const {
    const auto user = ServerTransfer::findLocalUser(world.dataFolder(), name);
    if (!user)
        throw DataError(QStringLiteral("no local user ") + name);
    return *user;
}

void TestServerTransfer::push(const TestWorld& world, bool replace, const QString& name) {
    const auto server = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    ServerTransfer::push(world.dataFolder(), localUser(world, name), *server, replace);
}

qint64 TestServerTransfer::serverCount(const QString& sql, const QVariantList& params) {
    return m_admin->select(sql, params).rows.at(0).at(0).toLongLong();
}

bool TestServerTransfer::serverHasSchema(const QString& fileName) {
    return serverCount(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?1"), {schemaOf(fileName)}) ==
           1;
}

ProgramRun TestServerTransfer::runCli(const QStringList& args, const QByteArray& input) const {
    QProcess process;
    // QUILLON_CLI is a macro fixed at build time that holds the path of the command line program.
    process.start(QStringLiteral(QUILLON_CLI), args);
    ProgramRun run;
    // When the program does not start, the run comes back with ProgramRun's default values.
    if (!process.waitForStarted())
        return run;
    process.write(input);
    // Closing stdin after the password lets a program that reads to end of input go on instead of
    // waiting.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    run.finished = process.exitStatus() == QProcess::NormalExit;
    // A crash gives -1, so a crashed run can never look like a real exit code of 0, 1 or 2.
    run.code = run.finished ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// What comes back equals what went, value by value, seen from outside the
// transfer's own comparison as well.
void TestServerTransfer::roundTrip() {
    const QString fileName = makeUser(*m_world);
    const auto server = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    const ServerTransfer::RegistryEntry user = localUser(*m_world);
    // Each count is traced from DiaryRows: days are keys 1 and 3, crew rows are keys 1 and 2,
    // crews are roster keys 1 and 3, and photos are keys 1 and 4.
    const ServerTransfer::DiaryCounts pushed = ServerTransfer::push(m_world->dataFolder(), user, *server, false);
    QCOMPARE(pushed.days, qint64(2));
    QCOMPARE(pushed.crewRows, qint64(2));
    QCOMPARE(pushed.crews, qint64(2));
    QCOMPARE(pushed.photos, qint64(2));

    // The schema name is quoted because it is spliced into each query as an identifier.
    const QString schema = QLatin1Char('"') + schemaOf(fileName) + QLatin1Char('"');
    const SqlRow day3 =
        m_admin
            ->select(
                QStringLiteral("SELECT hd_date, hd_plan, hd_fair FROM %1.\"JrnlDocs\" WHERE hd_did = 3").arg(schema))
            .rows.at(0);
    // Day 3's time of day, down to the 250 ms, survives the copy and reads back as UTC.
    QCOMPARE(day3.at(0).toDateTime(), QDateTime(QDate(2026, 3, 3), QTime(7, 45, 30, 250), Qt::UTC));
    // An empty plan must stay empty, and the NULL hd_fair on the next line must stay NULL; the two
    // are not folded together.
    QCOMPARE(day3.at(1).toByteArray(), QByteArray(""));
    QVERIFY(day3.at(2).isNull());
    // Multi-line text with full-width punctuation must arrive on the server byte for byte as
    // UTF-8.
    QCOMPARE(m_admin->select(QStringLiteral("SELECT hd_fair FROM %1.\"JrnlDocs\" WHERE hd_did = 1").arg(schema))
                 .rows.at(0)
                 .at(0)
                 .toByteArray(),
             QStringLiteral("晴，风小。\n第二行").toUtf8());
    const QString localPath = m_world->path(QStringLiteral("UsersData/")) + fileName;
    // The local image is read through its own read-only connection, which makes this check
    // independent of the transfer's own comparison.
    const QVariant localImage = SqlCipherConnection::openReadOnly(localPath, m_world->password())
                                    ->select(QStringLiteral("SELECT hd_image FROM JrnlPhotos WHERE hd_pid = 4"))
                                    .rows.at(0)
                                    .at(0);
    // Photo 4 carries 70000 random bytes; comparing digests keeps a failure message short.
    QCOMPARE(md5(m_admin->select(QStringLiteral("SELECT hd_image FROM %1.\"JrnlPhotos\" WHERE hd_pid = 4").arg(schema))
                     .rows.at(0)
                     .at(0)),
             md5(localImage));
    const auto onServer = ServerTransfer::findServerUser(*server, Name);
    QVERIFY(onServer);
    // The server stores the password as an argon2id hash string.
    QVERIFY(onServer->passwordHash().startsWith(QLatin1String("$argon2id$")));
    QCOMPARE(onServer->values, user.values);
    // New days on the server take keys after the copied ones.
    QCOMPARE(m_admin
                 ->select(QStringLiteral("INSERT INTO %1.\"JrnlDocs\" (hd_date) VALUES ('2026-03-04') RETURNING hd_did")
                              .arg(schema))
                 .rows.at(0)
                 .at(0)
                 .toLongLong(),
             qint64(4));
    // The insert above returned 4, not 3, because new keys continue after the highest copied key
    // (3), not after the row count (2); the row is removed again so that the pull below copies
    // only the two original days.
    m_admin->executeScript(QStringLiteral("DELETE FROM %1.\"JrnlDocs\" WHERE hd_did = 4").arg(schema));

    // A second, empty data folder, so the pull with replace false finds nothing to refuse.
    TestWorld other;
    const ServerTransfer::DiaryCounts pulled = ServerTransfer::pull(*server, *onServer, other.dataFolder(), false);
    QCOMPARE(pulled.days, qint64(2));
    QCOMPARE(pulled.photos, qint64(2));
    const QString pulledPath = other.path(QStringLiteral("UsersData/")) + fileName;
    // The pulled file goes through the same file check the program applies to diaries.
    DiaryFiles::checkDiaryFile(pulledPath, other.password());
    const auto original = SqlCipherConnection::openReadOnly(localPath, m_world->password());
    const auto copy = SqlCipherConnection::openReadOnly(pulledPath, other.password());
    // Compares the original with the pulled copy through two read-only connections; a difference
    // would throw DataError, as compareFindsDifference shows.
    const ServerTransfer::DiaryCounts same = ServerTransfer::compareDiaries({*original, {}}, {*copy, {}});
    QCOMPARE(same.crewRows, qint64(2));
    // Timestamp, empty text, NULL and UTF-8 text all come back unchanged after the trip through
    // the server.
    QCOMPARE(copy->select(QStringLiteral("SELECT hd_date, hd_plan, hd_fair, hd_pmw FROM JrnlDocs WHERE hd_did = 3"))
                 .rows.at(0),
             (SqlRow{QDateTime(QDate(2026, 3, 3), QTime(7, 45, 30, 250), Qt::UTC), QByteArray(""), QVariant(),
                     QStringLiteral("雨").toUtf8()}));
    // Crew row 2 still points at crew 2 even though the roster has only crews 1 and 3.
    QCOMPARE(copy->select(QStringLiteral("SELECT hd_sid, hd_part FROM JrnlClassStatus WHERE hd_cid = 2")).rows.at(0),
             (SqlRow{qint64(2), QStringLiteral("已撤场的班组").toUtf8()}));
    QCOMPARE(md5(copy->select(QStringLiteral("SELECT hd_image FROM JrnlPhotos WHERE hd_pid = 4")).rows.at(0).at(0)),
             md5(localImage));
    // The pulled user signs in with his password there.
    UserRegistry users(other.dataFolder());
    // The registry entry rebuilt from the server row accepts the original password.
    const std::optional<UserProfile> signedIn = users.checkLogin(Name, Pass);
    QVERIFY(signedIn);
    QCOMPARE(signedIn->fileName, fileName);
    QCOMPARE(signedIn->project, QStringLiteral("一号楼"));
}

void TestServerTransfer::compareFindsDifference_data() {
    // The SQL applied to the copy, and the text that the DataError message must contain.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("named");
    QTest::newRow("text") << "UPDATE JrnlDocs SET hd_meeting = '例会。' WHERE hd_did = 1"
                          << "hd_meeting";
    // A NULL where there was an empty string counts as a difference.
    QTest::newRow("null for empty") << "UPDATE JrnlDocs SET hd_plan = NULL WHERE hd_did = 3"
                                    << "hd_plan";
    QTest::newRow("a millisecond") << "UPDATE JrnlDocs SET hd_date = '2026-03-03 07:45:30.251' WHERE hd_did = 3"
                                   << "hd_date";
    QTest::newRow("number") << "UPDATE JrnlClassStatus SET hd_total = 13 WHERE hd_cid = 1"
                            << "hd_total";
    // Roster row 3 had a NULL charge; an empty string there must be caught.
    QTest::newRow("roster") << "UPDATE JrnlClassDocs SET hd_charge = '' WHERE hd_sid = 3"
                            << "hd_charge";
    QTest::newRow("picture byte") << "UPDATE JrnlPhotos SET hd_thumb = X'02' WHERE hd_pid = 4"
                                  << "hd_thumb";
    // The message must state both row counts: 2 in the original, 1 in the copy.
    QTest::newRow("row missing") << "DELETE FROM JrnlClassStatus WHERE hd_cid = 2"
                                 << "原有 2 行，复制后有 1 行";
    // The content is unchanged and only the key moves; the difference must still be found, and the
    // message names the table.
    QTest::newRow("photo key") << "UPDATE JrnlPhotos SET hd_pid = 5 WHERE hd_pid = 4"
                               << "JrnlPhotos";
}

void TestServerTransfer::compareFindsDifference() {
    QFETCH(QString, change);
    QFETCH(QString, named);
    const QString fileName = makeUser(*m_world);
    const QString source = m_world->path(QStringLiteral("UsersData/")) + fileName;
    const QString target = m_world->path(QStringLiteral("copy.mdb"));
    // A byte-for-byte copy of the diary file, opened writable below so the change can be applied
    // to it alone.
    QVERIFY(QFile::copy(source, target));
    const auto original = SqlCipherConnection::openReadOnly(source, m_world->password());
    const auto copy = SqlCipherConnection::open(target, m_world->password());
    // Before the change the two files compare equal with 2 days, so any later throw comes from the
    // change alone.
    QCOMPARE(ServerTransfer::compareDiaries({*original, {}}, {*copy, {}}).days, qint64(2));
    copy->executeScript(change);
    try {
        ServerTransfer::compareDiaries({*original, {}}, {*copy, {}});
        // Reached only when the comparison did not throw.
        QFAIL("the difference went unnoticed");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(named), qPrintable(e.message()));
    }
}

void TestServerTransfer::pushOntoExisting_data() {
    QTest::addColumn<QString>("whose");
    QTest::addColumn<bool>("replace");
    // An empty refusal means the push must succeed and replace the server copy.
    QTest::addColumn<QString>("refusal"); // empty: replaced

    // His own diary is already on the server and there is no replace flag: the refusal must point
    // to --replace.
    QTest::newRow("his own, kept") << "same" << false << "--replace";
    QTest::newRow("his own, replaced") << "same" << true << "";
    // The registry row is renamed below, so the schema now belongs to a user with another name,
    // and replace does not override that.
    QTest::newRow("his stamp, another user") << "stamp" << true << "属于另一位用户";
    // The registry row for his name is pointed at another file below, so his name is taken by
    // another diary.
    QTest::newRow("his name, another diary") << "name" << true << "另一位名为";
}

// What is on the server stays unless it is his and --replace is given.
void TestServerTransfer::pushOntoExisting() {
    QFETCH(QString, whose);
    QFETCH(bool, replace);
    QFETCH(QString, refusal);
    const QString fileName = makeUser(*m_world);
    push(*m_world);
    const QString schema = QLatin1Char('"') + schemaOf(fileName) + QLatin1Char('"');
    // There is no WHERE clause; after the single push above the table holds exactly one row.
    if (whose == u"stamp")
        m_admin->execute(QStringLiteral("UPDATE quillon.\"JrnlUsers\" SET hd_name = '王五'"));
    if (whose == u"name")
        m_admin->execute(QStringLiteral("UPDATE quillon.\"JrnlUsers\" SET hd_filename = '87654321.mdb'"));
    const QString localPath = m_world->path(QStringLiteral("UsersData/")) + fileName;
    // The local diary now has 1 day against the server's 2, so a replace shows on the server as 1
    // day and a refusal leaves 2.
    SqlCipherConnection::open(localPath, m_world->password())
        ->executeScript(QStringLiteral("DELETE FROM JrnlDocs WHERE hd_did = 3"));
    const QString days = QStringLiteral("SELECT count(*) FROM %1.\"JrnlDocs\"").arg(schema);
    const QString users = QStringLiteral("SELECT count(*) FROM quillon.\"JrnlUsers\"");

    if (refusal.isEmpty()) {
        push(*m_world, replace);
        QCOMPARE(serverCount(days), qint64(1));
        // The photo of day 3 is gone from the server along with its day.
        QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM %1.\"JrnlPhotos\"").arg(schema)), qint64(1));
        // Replacing does not add a second registry row.
        QCOMPARE(serverCount(users), qint64(1));
        return;
    }
    try {
        push(*m_world, replace);
        QFAIL("pushed over what was there");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        // Every refusal also states, in a fixed phrase, that the server data did not change.
        QVERIFY2(e.message().contains(QStringLiteral("服务器上的数据没有改变")), qPrintable(e.message()));
    }
    // Still 2 days and one registry row: the refused push changed nothing.
    QCOMPARE(serverCount(days), qint64(2));
    QCOMPARE(serverCount(users), qint64(1));
}

// A diary file or registry row that is there stays without --replace; with
// it, the diary replaced is kept as a backup, as an import keeps one.
void TestServerTransfer::pullOntoExisting() {
    const QString fileName = makeUser(*m_world);
    push(*m_world);
    const QString localPath = m_world->path(QStringLiteral("UsersData/")) + fileName;
    // The local diary has 1 day while the server has 2, so the two copies can be told apart after
    // the pull.
    SqlCipherConnection::open(localPath, m_world->password())
        ->executeScript(QStringLiteral("DELETE FROM JrnlDocs WHERE hd_did = 3"));
    // Snapshots of the diary file and the registry file, compared byte for byte after the refused
    // pull.
    const QByteArray before = TestWorld::readBytes(localPath);
    const QByteArray registryBefore = TestWorld::readBytes(m_world->registryPath());
    const auto server = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    const ServerTransfer::RegistryEntry user = *ServerTransfer::findServerUser(*server, Name);

    try {
        // The diary file is already there and replace is false, so the pull must be refused.
        ServerTransfer::pull(*server, user, m_world->dataFolder(), false);
        QFAIL("pulled over the diary that was there");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("--replace")), qPrintable(e.message()));
    }
    QCOMPARE(TestWorld::readBytes(localPath), before);
    QCOMPARE(TestWorld::readBytes(m_world->registryPath()), registryBefore);
    // The refused pull leaves no stray or temporary file in UsersData.
    QCOMPARE(QDir(m_world->path(QStringLiteral("UsersData"))).entryList(QDir::Files), QStringList{fileName});

    // With replace the pull goes ahead and brings the server's 2 days.
    const ServerTransfer::DiaryCounts counts = ServerTransfer::pull(*server, user, m_world->dataFolder(), true);
    QCOMPARE(counts.days, qint64(2));
    // Exactly one backup is made; its bytes are the file as it was before the pull, with 1 day.
    const QList<DiaryFiles::Backup> backups = DiaryFiles::listBackups(localPath, m_world->password());
    QCOMPARE(backups.size(), 1);
    QCOMPARE(TestWorld::readBytes(backups.first().path), before);
    QCOMPARE(backups.first().days, qint64(1));
    QCOMPARE(SqlCipherConnection::openReadOnly(localPath, m_world->password())
                 ->select(QStringLiteral("SELECT count(*) FROM JrnlDocs"))
                 .rows.at(0)
                 .at(0)
                 .toLongLong(),
             qint64(2));
    // Two files remain: the pulled diary and its backup.
    QCOMPARE(QDir(m_world->path(QStringLiteral("UsersData"))).entryList(QDir::Files).size(), qsizetype(2));
    UserRegistry users(m_world->dataFolder());
    // The user is not registered a second time.
    QCOMPARE(users.userCount(), 1);
}

// A diary file the program could not have written (here: a trigger of its
// own) never reaches the server.
void TestServerTransfer::pushRefusesHostileDiary() {
    const QString fileName = makeUser(*m_world);
    // The trigger is the only change to a diary made by the program itself.
    SqlCipherConnection::open(m_world->path(QStringLiteral("UsersData/")) + fileName, m_world->password())
        ->executeScript(
            QStringLiteral("CREATE TRIGGER Sneaky AFTER INSERT ON JrnlDocs BEGIN DELETE FROM JrnlPhotos; END"));
    try {
        push(*m_world);
        QFAIL("pushed a diary that fails the file check");
    } catch (const DataError& e) {
        // The refusal names the trigger.
        QVERIFY2(e.message().contains(QStringLiteral("Sneaky")), qPrintable(e.message()));
    }
    // Neither the diary schema nor a registry row reaches the server.
    QVERIFY(!serverHasSchema(fileName));
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM quillon.\"JrnlUsers\"")), qint64(0));
}

// A server diary whose copy the file check refuses (a picture of no bytes)
// leaves the local diary, its backups and the registry as they were.
void TestServerTransfer::pullRefusedByFileCheck() {
    const QString fileName = makeUser(*m_world);
    push(*m_world);
    // Photo 1 on the server gets an image of zero bytes.
    m_admin->executeScript(QStringLiteral("UPDATE \"%1\".\"JrnlPhotos\" SET hd_image = ''::bytea WHERE hd_pid = 1")
                               .arg(schemaOf(fileName)));
    const QString localPath = m_world->path(QStringLiteral("UsersData/")) + fileName;
    const QByteArray before = TestWorld::readBytes(localPath);
    const QByteArray registryBefore = TestWorld::readBytes(m_world->registryPath());
    const auto server = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    try {
        // Replace is true, so the refusal must come from the file check and not from the diary
        // file that is already there.
        ServerTransfer::pull(*server, *ServerTransfer::findServerUser(*server, Name), m_world->dataFolder(), true);
        QFAIL("pulled a diary that fails the file check");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("hd_image")), qPrintable(e.message()));
    }
    QCOMPARE(TestWorld::readBytes(localPath), before);
    QCOMPARE(TestWorld::readBytes(m_world->registryPath()), registryBefore);
    // The local diary, the registry and the list of files are unchanged, and no backup was left
    // behind.
    QCOMPARE(QDir(m_world->path(QStringLiteral("UsersData"))).entryList(QDir::Files), QStringList{fileName});
}

void TestServerTransfer::pushKilledMidway_data() {
    QTest::addColumn<bool>("replacing");
    QTest::newRow("new on the server") << false;
    QTest::newRow("replacing the server's") << true;
}

// The push's connection is cut after it has copied the diary, while it waits
// to write the registry row: the command says the connection is lost, and the
// server keeps what it had.
void TestServerTransfer::pushKilledMidway() {
    QFETCH(bool, replacing);
    const QString fileName = makeUser(*m_world);
    if (replacing) {
        push(*m_world);
        SqlCipherConnection::open(m_world->path(QStringLiteral("UsersData/")) + fileName, m_world->password())
            ->executeScript(QStringLiteral("DELETE FROM JrnlDocs WHERE hd_did = 3"));
    }
    // A separate session takes the registry table in EXCLUSIVE mode inside an open transaction;
    // that blocks the push's write to the registry but still lets other sessions read.
    const auto holder = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    holder->executeScript(QStringLiteral("BEGIN; LOCK TABLE quillon.\"JrnlUsers\" IN EXCLUSIVE MODE"));

    QProcess cli;
    QStringList args{QStringLiteral("server"),
                     QStringLiteral("push"),
                     QStringLiteral("--user"),
                     Name,
                     QStringLiteral("--server"),
                     m_conninfo,
                     QStringLiteral("--password-stdin"),
                     QStringLiteral("--data-dir"),
                     m_world->folder()};
    if (replacing)
        args << QStringLiteral("--replace");
    cli.start(QStringLiteral(QUILLON_CLI), args);
    QVERIFY(cli.waitForStarted());
    // One line with the password, read by the program because of --password-stdin.
    cli.write(Pass.toUtf8() + '\n');
    QVERIFY(cli.waitForBytesWritten());
    cli.closeWriteChannel();

    // Sessions of this database that wait on a lock, leaving out the session that runs this query.
    const QString waiting = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                           "AND wait_event_type = 'Lock' AND pid <> pg_backend_pid()");
    qint64 pid = 0;
    // Polls at most 600 times, 50 ms apart, which is about 30 seconds.
    for (int i = 0; i < 600 && pid == 0; ++i) {
        const QueryResult found = m_admin->select(waiting);
        if (!found.rows.empty())
            pid = found.rows.at(0).at(0).toLongLong();
        else
            QTest::qWait(50);
    }
    QVERIFY2(pid != 0, "the push never waited for the registry");
    // It has copied the diary by now, in its transaction.
    QCOMPARE(m_admin->select(QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = ?1"), {pid})
                 .rows.at(0)
                 .at(0)
                 .toByteArray()
                 .left(11),
             QByteArray("DELETE FROM"));
    // The PID is cast to integer because pg_terminate_backend takes one; ending that backend cuts
    // the push's connection.
    m_admin->select(QStringLiteral("SELECT pg_terminate_backend(?1::integer)"), {pid});
    QVERIFY(cli.waitForFinished(60000));
    // The lock is released only after the CLI has exited, so the push cannot go on before its
    // connection is cut.
    holder->executeScript(QStringLiteral("ROLLBACK"));

    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("连接已断开")), qPrintable(err));
    // The error goes only to stderr; nothing is printed on stdout.
    QCOMPARE(cli.readAllStandardOutput(), QByteArray());
    // A new user leaves no schema and no registry row; when replacing, the earlier copy stays with
    // its 2 days, not the 1 day of the interrupted push.
    QCOMPARE(serverHasSchema(fileName), replacing);
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM quillon.\"JrnlUsers\"")), qint64(replacing ? 1 : 0));
    if (replacing)
        QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM \"%1\".\"JrnlDocs\"").arg(schemaOf(fileName))),
                 qint64(2));
}

void TestServerTransfer::commandLine_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output"); // stdout when it succeeds, else the start of stderr

    // A successful run prints one summary line with the counts from DiaryRows: 2 days, 2 crew
    // rows, 2 photos and 0 of the last kind.
    QTest::newRow("push") << "push" << Name << (Pass.toUtf8() + '\n') << 0
                          << "已推送 张三：2 篇日记，2 条班组记录，2 张照片，0 条签认记录。\n";
    QTest::newRow("pull") << "pull" << Name << (Pass.toUtf8() + '\n') << 0
                          << "已拉取 张三：2 篇日记，2 条班组记录，2 张照片，0 条签认记录。\n";
    // The message for an unknown user depends on the direction: for a push the data folder is
    // searched, for a pull the server.
    QTest::newRow("push, unknown user") << "push"
                                        << "李四" << (Pass.toUtf8() + '\n') << 1 << "数据文件夹中没有登记";
    QTest::newRow("pull, unknown user") << "pull"
                                        << "李四" << (Pass.toUtf8() + '\n') << 1 << "数据库服务器上没有登记";
    QTest::newRow("push, wrong password") << "push" << Name << QByteArray("wrong\n") << 1 << "用户名或密码错误";
    QTest::newRow("pull, wrong password") << "pull" << Name << QByteArray("wrong\n") << 1 << "用户名或密码错误";
    // Without --user the program exits with code 2 and is given no password at all.
    QTest::newRow("push, no user") << "push"
                                   << "" << QByteArray() << 2 << "需要用 --user";
}

// The command line over the transfer: what it prints, and its refusals in
// one line before anything is copied. pull runs on a second data folder,
// after a push from the first.
void TestServerTransfer::commandLine() {
    QFETCH(QString, action);
    QFETCH(QString, user);
    QFETCH(QByteArray, password);
    QFETCH(int, code);
    QFETCH(QString, output);
    // The user is always created in the first world, even for a pull, which reads from the server.
    const QString fileName = makeUser(*m_world);
    TestWorld other;
    // A pull needs the diary on the server first, so it is pushed here before the CLI runs.
    if (action == u"pull")
        push(*m_world);
    // A pull writes into the second, empty data folder; a push reads from the first.
    const QString folder = action == u"pull" ? other.folder() : m_world->folder();
    QStringList args{QStringLiteral("server"),
                     action,
                     QStringLiteral("--server"),
                     m_conninfo,
                     QStringLiteral("--password-stdin"),
                     QStringLiteral("--data-dir"),
                     folder};
    // An empty user value leaves --user out entirely, as in the last data row.
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user;
    const ProgramRun run = runCli(args, password);
    QVERIFY2(run.finished && run.code == code, run.report().constData());
    if (code == 0) {
        QCOMPARE(QString::fromUtf8(run.out), output);
        QCOMPARE(run.err, QByteArray());
    } else {
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(QString::fromUtf8(run.err).startsWith(output), run.report().constData());
        // Refusals with code 1 are exactly one line long.
        if (code == 1)
            QCOMPARE(run.err.count('\n'), qsizetype(1));
    }
    // A refused push leaves the server alone; a refused pull the data folder.
    QCOMPARE(serverHasSchema(fileName), action == u"pull" || code == 0);
    // The pulled diary appears in the second data folder only when the pull succeeded.
    QCOMPARE(QFileInfo::exists(other.path(QStringLiteral("UsersData/")) + fileName), action == u"pull" && code == 0);
}

QTEST_GUILESS_MAIN(TestServerTransfer)
#include "tst_servertransfer.moc"
