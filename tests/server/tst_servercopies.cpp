// Export, import and restore of a diary kept on the server, against the
// private cluster of the test run: the copies the window makes (DiaryCopies),
// the backups kept on the server, and failures that leave the server as it was.
#include "core/Clock.h"
#include "core/DataError.h"
#include "core/FileStamp.h"
#include "core/Session.h"
#include "store/DiaryCopies.h"
#include "store/DiaryFiles.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "store/ServerTransfer.h"
#include "store/SqlCipherConnection.h"
#include "users/UserRegistry.h"
#include "util/DataErrorText.h"
#include "util/PgTestServer.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>

namespace {

const QString Database = QStringLiteral("tst_servercopies");
const QString AppRole = QStringLiteral("tst_servercopies_app");
const QString Name = QStringLiteral("张三");
const QString Pass = QStringLiteral("zs-secret");
const QString ImportFailed = QStringLiteral("导入日记数据失败，原来的日记没有改变。");
const QString RestoreFailed = QStringLiteral("恢复以前的日记失败，原来的日记没有改变。");

// The server diary before a copy: two days with a gap in their keys, a crew
// row each, photos (one large enough to be kept out of line).
const char* const ServerRows =
    "INSERT INTO \"JrnlClassDocs\" (hd_sid, hd_name, hd_total, hd_charge) VALUES (1, '木工班', 12, '李四');"
    "INSERT INTO \"JrnlDocs\" (hd_did, hd_date, hd_plan, hd_fair) VALUES "
    "(1, '2026-03-01', '浇筑三层楼板', '晴'), (3, '2026-03-03 07:45:30.25', '', '雨');"
    "INSERT INTO \"JrnlClassStatus\" (hd_cid, hd_did, hd_sid, hd_part, hd_actual) VALUES "
    "(1, 1, 1, '三层', 10), (2, 3, 1, '四层', 8);"
    "INSERT INTO \"JrnlPhotos\" (hd_pid, hd_did, hd_order, hd_caption, hd_image, hd_thumb) VALUES "
    "(1, 1, 1, '楼板', '\\xffd8ffc0000b080010001001011100ffd9'::bytea, "
    "'\\xffd8ffc0000b080008000801011100ffd9'::bytea), "
    "(2, 3, 1, NULL, '\\xffd8ffc0000b080010001001011100'::bytea || decode(repeat('ab', 70000), 'hex'), "
    "'\\xffd8ffc0000b080008000801011100ffd9'::bytea);";

// A diary file of other rows, with keys above the server's.
const char* const FileRows = "INSERT INTO JrnlClassDocs (hd_sid, hd_name) VALUES (5, '钢筋班');"
                             "INSERT INTO JrnlDocs (hd_did, hd_date, hd_plan, hd_fair) VALUES "
                             "(7, '2026-04-01', '导入的计划', '阴');"
                             "INSERT INTO JrnlClassStatus (hd_cid, hd_did, hd_sid, hd_part) VALUES (9, 7, 5, '五层');"
                             "INSERT INTO JrnlPhotos (hd_pid, hd_did, hd_order, hd_image, hd_thumb) VALUES "
                             "(4, 7, 1, CAST(X'FFD8FFC0000B080010001001011100' || randomblob(5000) AS BLOB), "
                             "X'FFD8FFC0000B080008000801011100FFD9');";

QDateTime at(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}

QString text(const QVariant& value) {
    return QString::fromUtf8(value.toByteArray());
}

QString schemaOf(const QString& fileName) {
    return ServerSchema::diarySchemaName(fileName);
}

// Registers name in the world, whose registry is on the server; returns his
// diary file name. Nobody is signed in afterwards.
QString registerOnServer(const TestWorld& world, const QString& name) {
    UserRegistry users(world.dataFolder());
    const std::optional<UserProfile> user = signUp(users, name, Pass);
    return user ? user->fileName : QString();
}

} // namespace

class TestServerCopies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportWritesTheServerDiary_data();
    void exportWritesTheServerDiary();
    void exportFailureLeavesTheTarget();
    void importReplacesAndKeepsABackup();
    void importRefusesForeignFiles_data();
    void importRefusesForeignFiles();
    void importCutShortLeavesTheServer_data();
    void importCutShortLeavesTheServer();
    void oldBackupsAreDropped_data();
    void oldBackupsAreDropped();
    void restorePutsABackupBack();
    void badBackupNamesRefused_data();
    void badBackupNamesRefused();
    void backupsKeepTheirStampTaken();
    void pushReplaceDropsTheBackups();
    void applicationRoleNeedsNoMoreRights();

private:
    // Registers Name on the server with ServerRows in his diary, whose file
    // name goes to m_fileName.
    void makeUser();
    // A diary file at path, keyed with the world's password, holding rows.
    QString makeFile(const QString& path, const char* rows = FileRows) const;
    DiaryCopies copies() const { return DiaryCopies(m_world->dataFolder(), m_fileName); }
    // Every diary and backup schema of the server with its rows, and the
    // registry: what a failure must leave as it was.
    QStringList serverState();
    QString tableDigest(const QString& schema, const QString& table, const QString& row);
    QStringList backupNames();
    ServerTransfer::DiaryCounts compareWithFile(const QString& schema, const QString& path);

    QString m_conninfo;
    std::unique_ptr<PgConnection> m_admin;
    std::unique_ptr<TestWorld> m_world;
    QString m_fileName;
};

void TestServerCopies::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    PgTestServer::freshDatabase(Database);
    PgTestServer::freshRole(AppRole);
}

void TestServerCopies::init() {
    m_world = std::make_unique<TestWorld>();
    m_conninfo = PgTestServer::serveWorld(*m_world, Database);
    m_admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
    Clock::setFixedNow(at(1, 8, 0));
}

void TestServerCopies::cleanup() {
    Clock::resetNow();
    m_admin.reset();
    m_world.reset();
}

void TestServerCopies::makeUser() {
    m_fileName = registerOnServer(*m_world, Name);
    QVERIFY(!m_fileName.isEmpty());
    PgConnection::open(m_conninfo, schemaOf(m_fileName))->executeScript(QString::fromUtf8(ServerRows));
}

QString TestServerCopies::makeFile(const QString& path, const char* rows) const {
    DiaryFiles::copyTemplate(m_world->templatePath(), path, m_world->password());
    SqlCipherConnection::open(path, m_world->password())->executeScript(QString::fromUtf8(rows));
    return path;
}

QString TestServerCopies::tableDigest(const QString& schema, const QString& table, const QString& row) {
    return text(m_admin
                    ->select(QStringLiteral("SELECT coalesce(string_agg(%1, ';' ORDER BY 1), '') FROM \"%2\".\"%3\"")
                                 .arg(row, schema, table))
                    .rows.at(0)
                    .at(0));
}

QStringList TestServerCopies::serverState() {
    QStringList state;
    for (const SqlRow& row :
         m_admin->select(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname LIKE 'diary%' ORDER BY 1"))
             .rows) {
        const QString schema = text(row.at(0));
        state << schema
              << tableDigest(schema, QStringLiteral("JrnlDocs"),
                             QStringLiteral("hd_did || '|' || hd_date || '|' || coalesce(hd_plan, '-') || '|' || "
                                            "coalesce(hd_fair, '-')"))
              << tableDigest(schema, QStringLiteral("JrnlClassStatus"),
                             QStringLiteral("hd_cid || '|' || hd_did || '|' || coalesce(hd_part, '-')"))
              << tableDigest(schema, QStringLiteral("JrnlClassDocs"), QStringLiteral("hd_sid || '|' || hd_name"))
              << tableDigest(schema, QStringLiteral("JrnlPhotos"),
                             QStringLiteral("hd_pid || '|' || hd_did || '|' || md5(hd_image)"));
    }
    state << text(m_admin
                      ->select(QStringLiteral("SELECT string_agg(hd_filename || '|' || hd_name, ';') "
                                              "FROM quillon.\"JrnlUsers\""))
                      .rows.at(0)
                      .at(0));
    return state;
}

QStringList TestServerCopies::backupNames() {
    return ServerSchema::backupSchemas(*m_admin, m_fileName);
}

ServerTransfer::DiaryCounts TestServerCopies::compareWithFile(const QString& schema, const QString& path) {
    const auto file = SqlCipherConnection::openReadOnly(path, m_world->password());
    return ServerTransfer::compareDiaries({*m_admin, schema}, {*file, QString()});
}

void TestServerCopies::exportWritesTheServerDiary_data() {
    QTest::addColumn<bool>("earlierCopy");
    QTest::newRow("into an empty folder") << false;
    QTest::newRow("over an earlier copy") << true;
}

// The exported file is a diary that import takes, equal to the server's
// diary row by row; nothing else is left in the folder.
void TestServerCopies::exportWritesTheServerDiary() {
    QFETCH(bool, earlierCopy);
    makeUser();
    QTemporaryDir out;
    const QString target = out.filePath(m_fileName);
    if (earlierCopy)
        makeFile(target);
    copies().exportTo(target);

    DiaryFiles::checkDiaryFile(target, m_world->password());
    const ServerTransfer::DiaryCounts counts = compareWithFile(schemaOf(m_fileName), target);
    QCOMPARE(counts.days, qint64(2));
    QCOMPARE(counts.crewRows, qint64(2));
    QCOMPARE(counts.crews, qint64(1));
    QCOMPARE(counts.photos, qint64(2));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{m_fileName});
    // A local diary of that file reads as the server's did.
    QCOMPARE(SqlCipherConnection::openReadOnly(target, m_world->password())
                 ->select(QStringLiteral("SELECT hd_plan FROM JrnlDocs WHERE hd_did = 1"))
                 .rows.at(0)
                 .at(0),
             QVariant(QStringLiteral("浇筑三层楼板").toUtf8()));
}

// A server diary whose copy the file check refuses (a picture of no bytes)
// leaves the copy that was there and no part of the new one.
void TestServerCopies::exportFailureLeavesTheTarget() {
    makeUser();
    m_admin->executeScript(QStringLiteral("UPDATE \"%1\".\"JrnlPhotos\" SET hd_image = ''::bytea WHERE hd_pid = 1")
                               .arg(schemaOf(m_fileName)));
    QTemporaryDir out;
    const QString target = makeFile(out.filePath(m_fileName));
    const QByteArray before = TestWorld::readBytes(target);
    const QString message = dataErrorOf([&] { copies().exportTo(target); });
    QVERIFY2(message.startsWith(QStringLiteral("无法把日记数据导出到")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("hd_image")), qPrintable(message));
    QCOMPARE(TestWorld::readBytes(target), before);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{m_fileName});
}

// The diary becomes a backup named after the moment, holding the old rows;
// the new diary equals the file, and new rows take keys after its keys.
void TestServerCopies::importReplacesAndKeepsABackup() {
    makeUser();
    const QStringList before = serverState();
    QTemporaryDir in;
    const QString source = makeFile(in.filePath(m_fileName));
    Clock::setFixedNow(at(2, 14, 5, 9));
    copies().checkImport(source);
    copies().importFrom(source);

    const QString backup = schemaOf(m_fileName) + QStringLiteral("_20261202_140509");
    QCOMPARE(backupNames(), QStringList{backup});
    // The backup is the old diary, renamed: its rows and the registry are as they were.
    QStringList kept = before.mid(0, 5);
    kept[0] = backup;
    const QStringList after = serverState();
    QCOMPARE(after.mid(5, 5), kept);
    QCOMPARE(after.last(), before.last());
    const ServerTransfer::DiaryCounts counts = compareWithFile(schemaOf(m_fileName), source);
    QCOMPARE(counts.days, qint64(1));
    QCOMPARE(counts.photos, qint64(1));
    const auto diary = PgConnection::open(m_conninfo, schemaOf(m_fileName));
    QCOMPARE(diary->execute(QStringLiteral("INSERT INTO \"JrnlDocs\" (hd_date) VALUES (?1)"), {QDate(2026, 4, 2)})
                 .lastInsertId,
             qint64(8));
    QCOMPARE(diary->execute(QStringLiteral("INSERT INTO \"JrnlClassDocs\" (hd_name) VALUES ('瓦工班')")).lastInsertId,
             qint64(6));

    const QList<DiaryFiles::Backup> listed = copies().backups();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0).path, backup);
    QCOMPARE(listed.at(0).made, at(2, 14, 5, 9));
    QCOMPARE(listed.at(0).days, qint64(2));
    // The large picture alone takes 70,000 bytes.
    QVERIFY2(listed.at(0).size > 70000, qPrintable(QString::number(listed.at(0).size)));
}

void TestServerCopies::importRefusesForeignFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a trigger of its own") << "trigger"
                                          << "Sneaky";
    QTest::newRow("a text too long for its field") << "value"
                                                   << "hd_name";
    QTest::newRow("keyed with another password") << "password"
                                                 << "不是本程序可以使用的日记数据";
    QTest::newRow("no database at all") << "text"
                                        << "不是本程序可以使用的日记数据";
}

// A file the program could not have written is refused by the check and by
// the import itself, and the server keeps what it had.
void TestServerCopies::importRefusesForeignFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    makeUser();
    QTemporaryDir in;
    const QString source = in.filePath(m_fileName);
    if (kind == u"text") {
        QVERIFY(TestWorld::writeBytes(source, QByteArrayLiteral("2026-12-01 晴\r\n")));
    } else if (kind == u"password") {
        DiaryFiles::copyTemplate(m_world->templatePath(), source, QStringLiteral("another password"));
    } else {
        makeFile(source);
        const auto file = SqlCipherConnection::open(source, m_world->password());
        if (kind == u"trigger")
            file->executeScript(
                QStringLiteral("CREATE TRIGGER Sneaky AFTER INSERT ON JrnlDocs BEGIN DELETE FROM JrnlPhotos; END"));
        else
            file->execute(QStringLiteral("UPDATE JrnlClassDocs SET hd_name = ?1"), {QString(400, u'班')});
    }
    const QStringList before = serverState();

    const QString checked = dataErrorOf([&] { copies().checkImport(source); });
    QVERIFY2(checked.contains(reason), qPrintable(checked));
    const QString imported = dataErrorOf([&] { copies().importFrom(source); });
    QVERIFY2(imported.startsWith(ImportFailed), qPrintable(imported));
    QVERIFY2(imported.contains(reason), qPrintable(imported));
    QCOMPARE(serverState(), before);
}

void TestServerCopies::importCutShortLeavesTheServer_data() {
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("reason");
    QTest::newRow("connection cut") << "pg_terminate_backend"
                                    << "连接已断开";
    QTest::newRow("statement cancelled") << "pg_cancel_backend"
                                         << "出错";
}

// The import is stopped after it has renamed the diary, made the new one and
// copied the file, while it waits to drop an old backup that another
// connection is reading: the server keeps the diary and backups it had.
void TestServerCopies::importCutShortLeavesTheServer() {
    QFETCH(QString, stop);
    QFETCH(QString, reason);
    makeUser();
    m_world->setSetting(QStringLiteral("Backup/Keep"), QStringLiteral("1"));
    QTemporaryDir in;
    const QString source = makeFile(in.filePath(m_fileName));
    copies().importFrom(source);
    QCOMPARE(backupNames().size(), 1);
    const QStringList before = serverState();

    const auto reader = PgConnection::open(m_conninfo, QStringLiteral("public"));
    reader->executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM \"%1\".\"JrnlDocs\"").arg(backupNames().at(0)));
    Clock::setFixedNow(at(1, 9, 0));
    const DiaryCopies diary = copies();
    QString message;
    std::thread import([&] { message = dataErrorOf([&] { diary.importFrom(source); }); });

    const QString waiting = QStringLiteral("SELECT pid, query FROM pg_stat_activity WHERE datname = current_database() "
                                           "AND wait_event_type = 'Lock' AND pid <> pg_backend_pid()");
    QueryResult found;
    for (int i = 0; i < 600 && found.rows.empty(); ++i) {
        found = m_admin->select(waiting);
        if (found.rows.empty())
            QTest::qWait(50);
    }
    const bool dropping = !found.rows.empty() && text(found.rows.at(0).at(1)).startsWith(u"DROP SCHEMA");
    if (!found.rows.empty())
        m_admin->select(QStringLiteral("SELECT %1(?1::integer)").arg(stop), {found.rows.at(0).at(0)});
    else
        reader->executeScript(QStringLiteral("ROLLBACK"));
    import.join();
    QVERIFY2(dropping, "the import never waited to drop the old backup");
    reader->executeScript(QStringLiteral("ROLLBACK"));

    QVERIFY2(message.startsWith(ImportFailed), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(serverState(), before);
}

void TestServerCopies::oldBackupsAreDropped_data() {
    QTest::addColumn<int>("keep");
    QTest::newRow("keep 1") << 1;
    QTest::newRow("keep 2") << 2;
    QTest::newRow("keep 3") << 3;
}

// Four imports, two of them in the same second: the newest keep backups
// stay, the second of a second numbered after the first.
void TestServerCopies::oldBackupsAreDropped() {
    QFETCH(int, keep);
    makeUser();
    m_world->setSetting(QStringLiteral("Backup/Keep"), QString::number(keep));
    QTemporaryDir in;
    const QString source = makeFile(in.filePath(m_fileName));
    const QString schema = schemaOf(m_fileName);
    const QStringList made{schema + QStringLiteral("_20261203_101010_2"), schema + QStringLiteral("_20261203_101010"),
                           schema + QStringLiteral("_20261202_080000"), schema + QStringLiteral("_20261201_080000")};
    for (const QDateTime& moment : {at(1, 8, 0), at(2, 8, 0), at(3, 10, 10, 10), at(3, 10, 10, 10)}) {
        Clock::setFixedNow(moment);
        copies().importFrom(source);
    }
    QCOMPARE(backupNames(), made.mid(0, keep));
    QCOMPARE(copies().backups().size(), keep);
    QCOMPARE(copies().backups().at(0).path, made.at(0));
    QCOMPARE(copies().backups().at(0).made, at(3, 10, 10, 10));
}

// Putting back the backup of the first diary: the diary replaced becomes a
// backup in turn, and the backup put back stays.
void TestServerCopies::restorePutsABackupBack() {
    makeUser();
    const QStringList original = serverState();
    QTemporaryDir in;
    const QString source = makeFile(in.filePath(m_fileName));
    copies().importFrom(source);
    const QString first = backupNames().at(0);

    Clock::setFixedNow(at(4, 17, 30));
    copies().checkBackup(first);
    copies().restore(first);
    const QString second = schemaOf(m_fileName) + QStringLiteral("_20261204_173000");
    QCOMPARE(backupNames(), (QStringList{second, first}));
    QCOMPARE(copies().backups().at(0).days, qint64(1));
    QCOMPARE(copies().backups().at(1).days, qint64(2));
    // The diary holds the first diary's rows again, and the backup them too.
    QStringList kept = original.mid(0, 5);
    kept[0] = first;
    const QStringList after = serverState();
    QCOMPARE(after.mid(0, 5), original.mid(0, 5));
    QCOMPARE(after.mid(5, 5), kept);
    const auto diary = PgConnection::open(m_conninfo, schemaOf(m_fileName));
    QCOMPARE(diary->execute(QStringLiteral("INSERT INTO \"JrnlDocs\" (hd_date) VALUES (?1)"), {QDate(2026, 3, 4)})
                 .lastInsertId,
             qint64(4));
    // The diary replaced is the imported file's.
    QCOMPARE(compareWithFile(second, source).days, qint64(1));
}

void TestServerCopies::badBackupNamesRefused_data() {
    QTest::addColumn<QString>("name"); // %1 stands for the diary's schema
    QTest::addColumn<QString>("reason");
    const QString notOne = QStringLiteral("不是日记");
    QTest::newRow("the diary itself") << "%1" << notOne;
    QTest::newRow("another diary's backup") << "diary_87654321_20261201_080000" << notOne;
    QTest::newRow("a statement after") << "%1_20261201_080000\"; DROP SCHEMA quillon CASCADE; --" << notOne;
    QTest::newRow("no such month") << "%1_20261301_080000" << notOne;
    QTest::newRow("number one") << "%1_20261201_080000_1" << notOne;
    QTest::newRow("number with a zero") << "%1_20261201_080000_02" << notOne;
    QTest::newRow("capitals") << "DIARY_%2_20261201_080000" << notOne;
    QTest::newRow("the registry") << "quillon" << notOne;
    QTest::newRow("empty") << "" << notOne;
    QTest::newRow("well formed, not there") << "%1_20261130_080000"
                                            << "没有这份备份";
}

// A name that is not one of the diary's backups never reaches a statement,
// and one that is not there is refused; the server keeps what it had.
void TestServerCopies::badBackupNamesRefused() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    makeUser();
    QTemporaryDir in;
    copies().importFrom(makeFile(in.filePath(m_fileName)));
    const QString schema = schemaOf(m_fileName);
    const QString backup = name.contains(u"%2") ? name.arg(m_fileName.left(8)) : name.arg(schema);
    const QStringList before = serverState();
    if (reason == u"不是日记")
        QVERIFY2(dataErrorOf([&] { copies().checkBackup(backup); }).contains(reason), qPrintable(backup));
    const QString message = dataErrorOf([&] { copies().restore(backup); });
    QVERIFY2(message.startsWith(RestoreFailed), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(serverState(), before);
}

// A stamp whose diary is gone but whose backups are there is not handed to
// a new user, who would find them to restore.
void TestServerCopies::backupsKeepTheirStampTaken() {
    const QString stamp = makeFileStamp();
    m_admin->executeScript(QStringLiteral("CREATE SCHEMA \"diary_%1_20261130_080000\"").arg(stamp));
    const QString fileName = registerOnServer(*m_world, Name);
    QCOMPARE(fileName, QStringLiteral("%1.mdb").arg(stamp.toLongLong() + 1, 8, 10, QLatin1Char('0')));
}

// Pushing a user over his diary on the server takes his backups with it; a
// server that holds only his backups counts as holding his diary.
void TestServerCopies::pushReplaceDropsTheBackups() {
    TestWorld local;
    {
        UserRegistry users(local.dataFolder());
        m_fileName = registerWithDiary(local, users, Name, Pass);
    }
    const ServerTransfer::RegistryEntry user = *ServerTransfer::findLocalUser(local.dataFolder(), Name);
    const auto server = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    ServerTransfer::push(local.dataFolder(), user, *server, false);
    QTemporaryDir in;
    ServerTransfer::importDiary(*server, m_fileName, makeFile(in.filePath(m_fileName)), m_world->password(), 10);
    QCOMPARE(backupNames().size(), 1);
    m_admin->executeScript(
        QStringLiteral("DROP SCHEMA \"%1\" CASCADE; DELETE FROM quillon.\"JrnlUsers\"").arg(schemaOf(m_fileName)));
    const QStringList before = serverState();

    const QString refused = dataErrorOf([&] { ServerTransfer::push(local.dataFolder(), user, *server, false); });
    QVERIFY2(refused.contains(QStringLiteral("--replace")), qPrintable(refused));
    QCOMPARE(serverState(), before);

    ServerTransfer::push(local.dataFolder(), user, *server, true);
    QCOMPARE(backupNames(), QStringList());
    QCOMPARE(serverState().at(0), schemaOf(m_fileName));
}

// The application's role, granted what init grants, exports, imports and
// restores the diaries it made; a diary of another role it can read and
// write, and its backups too, but not replace.
void TestServerCopies::applicationRoleNeedsNoMoreRights() {
    ServerSchema::grantApplicationRole(*m_admin, AppRole);
    m_world->setSetting(QStringLiteral("Database/Server"), m_conninfo + QStringLiteral(" user=") + AppRole);
    makeUser();
    QCOMPARE(text(m_admin
                      ->select(QStringLiteral("SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = ?1"),
                               {schemaOf(m_fileName)})
                      .rows.at(0)
                      .at(0)),
             AppRole);
    QTemporaryDir dir;
    const QString source = makeFile(dir.filePath(QStringLiteral("in.mdb")));
    copies().importFrom(source);
    Clock::setFixedNow(at(1, 9, 0));
    copies().restore(backupNames().at(0));
    copies().exportTo(dir.filePath(m_fileName));
    QCOMPARE(compareWithFile(schemaOf(m_fileName), dir.filePath(m_fileName)).days, qint64(2));
    QCOMPARE(backupNames().size(), 2);

    const QString theirs = QStringLiteral("11111111.mdb");
    m_admin->transaction([&] {
        ServerSchema::createDiarySchema(*m_admin, theirs);
        ServerSchema::keepAsBackup(*m_admin, theirs, at(1, 7, 0));
        ServerSchema::createDiarySchema(*m_admin, theirs);
    });
    ServerSchema::grantApplicationRole(*m_admin, AppRole);
    const DiaryCopies other(m_world->dataFolder(), theirs);
    QCOMPARE(other.backups().size(), 1);
    QCOMPARE(other.backups().at(0).days, qint64(0));
    const QStringList before = serverState();
    const QString message = dataErrorOf([&] { other.importFrom(source); });
    QVERIFY2(message.startsWith(ImportFailed), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("权限")), qPrintable(message));
    QCOMPARE(serverState(), before);
}

QTEST_GUILESS_MAIN(TestServerCopies)
#include "tst_servercopies.moc"
