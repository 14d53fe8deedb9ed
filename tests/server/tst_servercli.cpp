// quillon-cli server init as an administrator runs it, against the private
// cluster of the test run: exit codes, what it prints, refusals in one line.
#include "store/DataError.h"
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
const QByteArray Created = QStringLiteral("已建立服务器数据库结构（版本 1）。\n").toUtf8();
const QByteArray UpToDate = QStringLiteral("服务器数据库结构已是最新（版本 1）。\n").toUtf8();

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
    void refusals_data();
    void refusals();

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
    PgTestServer::freshRole(AppRole);
    m_admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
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
    QCOMPARE(ServerSchema::recordedVersion(*m_admin), 1);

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
    QCOMPARE(ServerSchema::recordedVersion(*asApp), 1);
    ServerSchema::createDiarySchema(*asApp, QStringLiteral("12345678.mdb"));
}

void TestServerCli::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString unreachable = QStringLiteral("host=/nonexistent-quillon dbname=x user=y password=hunter2");
    QTest::newRow("no server anywhere") << (words("server init")) << 1 << "Database/Server";
    QTest::newRow("unreachable server") << (words("server init --server") << unreachable) << 1
                                        << "无法连接数据库服务器";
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

QTEST_GUILESS_MAIN(TestServerCli)
#include "tst_servercli.moc"
