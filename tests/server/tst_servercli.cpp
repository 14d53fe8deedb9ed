// quillon-cli server init as an administrator runs it, against the private
// cluster of the test run: exit codes, what it prints, refusals in one line;
// and what quillon-cli takes from and prints of a server.
#include "core/DataError.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "util/PgTestServer.h"
#include "util/ProgramRun.h"
#include "util/TestWorld.h"

#include <QFile>
#include <QTest>
#include <memory>

namespace {

const QString Database = QStringLiteral("tst_servercli");
const QString AppRole = QStringLiteral("tst_servercli_app");
// A database owned by a role without superuser rights, as on a real server.
const QString OwnedDatabase = QStringLiteral("tst_servercli_owned");
const QString Owner = QStringLiteral("tst_servercli_owner");
const QByteArray Created = QStringLiteral("已建立服务器数据库结构（版本 2）。\n").toUtf8();
const QByteArray UpToDate = QStringLiteral("服务器数据库结构已是最新（版本 2）。\n").toUtf8();

// The words of a command line, split at spaces.
QStringList words(const char* text) {
    return QString::fromUtf8(text).split(u' ');
}

ProgramRun runCli(const QStringList& args) {
    return runProgram(QStringLiteral(QUILLON_CLI), args, QProcessEnvironment::systemEnvironment());
}

} // namespace

class TestServerCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void initTwice();
    void connectionFromSettings();
    void appRoleGranted();
    void appRoleGrantedAgainAfterRegistration();
    void refusals_data();
    void refusals();
    void passwordInSettingsRefused_data();
    void passwordInSettingsRefused();
    void usersShowsControlCharactersEscaped();

private:
    bool hasLayout() const;

    QString m_conninfo;
    std::unique_ptr<PgConnection> m_admin;
    TestWorld m_world;
};

void TestServerCli::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    m_conninfo = PgTestServer::freshDatabase(Database);
    const QString owned = PgTestServer::freshDatabase(OwnedDatabase);
    PgTestServer::freshRole(AppRole);
    PgTestServer::freshRole(Owner);
    m_admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
    m_admin->executeScript(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(OwnedDatabase, Owner));
}

void TestServerCli::init() {
    m_admin->executeScript(QStringLiteral("DROP SCHEMA IF EXISTS quillon CASCADE"));
}

bool TestServerCli::hasLayout() const {
    return !m_admin->select(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = 'quillon'")).rows.empty();
}

void TestServerCli::initTwice() {
    const QStringList args{QStringLiteral("server"),     QStringLiteral("init"), QStringLiteral("--server"), m_conninfo,
                           QStringLiteral("--data-dir"), m_world.folder()};
    const ProgramRun first = runCli(args);
    QVERIFY2(first.finished && first.code == 0, first.report().constData());
    QCOMPARE(first.out, Created);
    QCOMPARE(first.err, QByteArray());
    QCOMPARE(ServerSchema::recordedVersion(*m_admin), 2);

    const ProgramRun second = runCli(args);
    QVERIFY2(second.finished && second.code == 0, second.report().constData());
    QCOMPARE(second.out, UpToDate);
    QCOMPARE(second.err, QByteArray());
}

// The data folder's setting, written by hand: unquoted, its comma makes
// QSettings read a list.
void TestServerCli::connectionFromSettings() {
    TestWorld world;
    QFile settings(world.path(QStringLiteral("quillon.ini")));
    QVERIFY(settings.open(QIODevice::Append));
    settings.write("\n[Database]\nServer=" + m_conninfo.toUtf8() + " application_name=quillon,cli\n");
    settings.close();
    const ProgramRun run =
        runCli({QStringLiteral("server"), QStringLiteral("init"), QStringLiteral("--data-dir"), world.folder()});
    QVERIFY2(run.finished && run.code == 0, run.report().constData());
    QCOMPARE(run.out, Created);
    QVERIFY(hasLayout());
}

void TestServerCli::appRoleGranted() {
    const ProgramRun run =
        runCli({QStringLiteral("server"), QStringLiteral("init"), QStringLiteral("--server"), m_conninfo,
                QStringLiteral("--app-role"), AppRole, QStringLiteral("--data-dir"), m_world.folder()});
    QVERIFY2(run.finished && run.code == 0, run.report().constData());
    QCOMPARE(run.out, Created + QStringLiteral("已授予数据库角色“%1”程序所需的权限。\n").arg(AppRole).toUtf8());
    const auto asApp = PgConnection::open(m_conninfo + QStringLiteral(" user=") + AppRole, QStringLiteral("quillon"));
    QCOMPARE(ServerSchema::recordedVersion(*asApp), 2);
    ServerSchema::createDiarySchema(*asApp, QStringLiteral("12345678.mdb"));
}

// The database's owner, no superuser, grants the application's role its
// rights again after that role registered a user, whose diary schema it owns.
void TestServerCli::appRoleGrantedAgainAfterRegistration() {
    const QString asOwner = PgTestServer::connectionTo(OwnedDatabase) + QStringLiteral(" user=") + Owner;
    const QStringList args{QStringLiteral("server"),     QStringLiteral("init"),
                           QStringLiteral("--server"),   asOwner,
                           QStringLiteral("--app-role"), AppRole,
                           QStringLiteral("--data-dir"), m_world.folder()};
    const ProgramRun first = runCli(args);
    QVERIFY2(first.finished && first.code == 0, first.report().constData());
    const auto asApp = PgConnection::open(
        PgTestServer::connectionTo(OwnedDatabase) + QStringLiteral(" user=") + AppRole, QStringLiteral("quillon"));
    ServerSchema::createDiarySchema(*asApp, QStringLiteral("12345678.mdb"));

    const ProgramRun again = runCli(args);
    QVERIFY2(again.finished && again.code == 0, again.report().constData());
    QCOMPARE(again.out, UpToDate + QStringLiteral("已授予数据库角色“%1”程序所需的权限。\n").arg(AppRole).toUtf8());
    QCOMPARE(again.err, QByteArray());
    asApp->executeScript(QStringLiteral("INSERT INTO diary_12345678.\"JrnlClassDocs\" (hd_name) VALUES ('班组')"));
}

void TestServerCli::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString unreachable = QStringLiteral("host=/nonexistent-quillon dbname=x user=y");
    QTest::newRow("no server anywhere") << (words("server init")) << 1 << "Database/Server";
    QTest::newRow("unreachable server") << (words("server init --server") << unreachable) << 1
                                        << "无法连接数据库服务器";
    // Every local user sees the command line.
    QTest::newRow("password in --server")
        << (words("server init --server") << m_conninfo + QStringLiteral(" password=hunter2")) << 1
        << "--server 的连接字符串中不能有密码";
    QTest::newRow("password in a --server URI")
        << (words("server init --server") << QStringLiteral("postgresql://quillon_admin:hunter2@/postgres")) << 1
        << "--server 的连接字符串中不能有密码";
    QTest::newRow("malformed string") << (words("server init --server")
                                          << QStringLiteral("host=/x password=hunter2 hunter3"))
                                      << 1 << "连接字符串的写法不对";
    QTest::newRow("bad role name") << (words("server init --app-role App-Role --server") << m_conninfo) << 1
                                   << "角色名";
    QTest::newRow("unknown role") << (words("server init --app-role no_one --server") << m_conninfo) << 1
                                  << "没有名为“no_one”的角色";
    QTest::newRow("unknown action") << (words("server upgrade --server") << m_conninfo) << 2
                                    << "未知的服务器操作：upgrade";
    QTest::newRow("no action") << (words("server --server") << m_conninfo) << 2 << "缺少参数 ACTION";
    QTest::newRow("empty --server") << (words("server init --server") << QString()) << 2 << "--server";
}

// A refusal changes nothing; its reason is the first line on stderr, the
// only one when the usage does not follow, and never repeats a password.
void TestServerCli::refusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const ProgramRun run = runCli(args << QStringLiteral("--data-dir") << m_world.folder());
    QVERIFY2(run.finished && run.code == code, run.report().constData());
    QCOMPARE(run.out, QByteArray());
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    QVERIFY2(QString::fromUtf8(lines.first()).contains(message), run.report().constData());
    if (code == 1)
        QCOMPARE(lines.size(), 1);
    QVERIFY(!run.err.contains("hunter"));
    QVERIFY(!hasLayout());
}

void TestServerCli::passwordInSettingsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("server init") << words("server init");
    QTest::newRow("users") << words("users");
}

// quillon.ini is plain text: a password in Database/Server is refused, not
// used, though the test server would take any.
void TestServerCli::passwordInSettingsRefused() {
    QFETCH(QStringList, args);
    TestWorld world;
    QFile settings(world.path(QStringLiteral("quillon.ini")));
    QVERIFY(settings.open(QIODevice::Append));
    settings.write("\n[Database]\nServer=\"" + m_conninfo.toUtf8() + " password=hunter2\"\n");
    settings.close();
    const ProgramRun run = runCli(args << QStringLiteral("--data-dir") << world.folder());
    QVERIFY2(run.finished && run.code == 1, run.report().constData());
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(QString::fromUtf8(run.err).contains(QStringLiteral("quillon.ini 的 Database/Server 中写有密码，没有使用")),
             run.report().constData());
    QVERIFY(!run.err.contains("hunter"));
    QVERIFY(!hasLayout());
}

// A name, position or project written on another computer may hold escape
// sequences meant for this terminal: they are printed as text.
void TestServerCli::usersShowsControlCharactersEscaped() {
    TestWorld world;
    const QString conninfo = PgTestServer::serveWorld(world, QStringLiteral("tst_servercli_users"));
    const auto server = PgConnection::open(conninfo, QStringLiteral("quillon"));
    server->execute(QStringLiteral("INSERT INTO \"JrnlUsers\" (hd_filename, hd_name, hd_pass, hd_position, hd_project) "
                                   "VALUES ('12345678.mdb', ?1, 'x', ?2, ?3)"),
                    {QStringLiteral("王\x1b]0;标题\x07\x1b[2J五").toUtf8(),
                     QStringLiteral("\u009b31m监理\x7f").toUtf8(), QStringLiteral("\u202e东区\r\n二期").toUtf8()});
    const ProgramRun run = runCli({QStringLiteral("users"), QStringLiteral("--data-dir"), world.folder()});
    QVERIFY2(run.finished && run.code == 0, run.report().constData());
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("王\\x1b]0;标题\\x07\\x1b[2J五\t\\x9b31m监理\\x7f\t"
                                                        "\\u{202e}东区 二期\n"));
    QCOMPARE(run.err, QByteArray());
}

QTEST_GUILESS_MAIN(TestServerCli)
#include "tst_servercli.moc"
