// The connection to a PostgreSQL server, against the private cluster of the
// test run: values, placeholders, keys of new rows, transactions, failures.
#include "core/DataError.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "util/PgTestServer.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The database this test gets afresh. It is also named in the path checks and in ALTER DATABASE in
// lostConnection.
const QString Database = QStringLiteral("tst_pgconnection");
// The diary schema the tests use after createDiarySchema is run for the file 12345678.mdb; m_db
// opens with it.
const QString Diary = QStringLiteral("diary_12345678");
// The start of the message for a write that a lost connection cut off.
const QString Lost = QStringLiteral("与数据库服务器的连接已断开，未能保存。");

// Gives a marker text when the result is not exactly one row of one value, so a QCOMPARE fails
// with a readable value instead of indexing an empty result.
QVariant scalar(Connection& connection, const QString& sql, const QVariantList& params = {}) {
    const QueryResult result = connection.select(sql, params);
    if (result.rows.size() != 1 || result.rows.front().size() != 1)
        return QStringLiteral("<not one value>");
    return result.rows.front().front();
}

// Crew names in key order, read through whatever connection is given. Text comes back as UTF-8
// bytes, as the text rows of roundTrip expect.
QStringList crewNames(Connection& connection) {
    QStringList names;
    for (const SqlRow& row :
         connection.select(QStringLiteral("SELECT hd_name FROM diary_12345678.\"JrnlClassDocs\" ORDER BY hd_sid")).rows)
        names << QString::fromUtf8(row.at(0).toByteArray());
    return names;
}

// Type names are compared first, so a failure shows e.g. int against qlonglong even when the
// values look equal.
QByteArray typeName(const QVariant& value) {
    return QByteArray(value.typeName());
}

// How the work inside transaction() ends: it returns, it throws, a statement fails, or it catches
// its own failed statement.
enum class Ending { Returns, Throws, StatementFails, FailureSwallowed };

} // namespace

// Lets QFETCH and addColumn carry Ending values.
Q_DECLARE_METATYPE(Ending)

class TestPgConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void roundTrip_data();
    void roundTrip();
    void placeholders_data();
    void placeholders();
    void lastInsertId_data();
    void lastInsertId();
    void transaction_data();
    void transaction();
    void transactionsDoNotNest();
    void savepoints();
    void hasTable_data();
    void hasTable();
    void failedStatements_data();
    void failedStatements();
    void connectFailures_data();
    void connectFailures();
    void pathNamesServerWithoutPassword();
    void passwords_data();
    void passwords();
    void lostConnection_data();
    void lostConnection();

private:
    // The connection string of the fresh database; connectFailures and passwords append to it.
    QString m_conninfo;
    // m_admin works in public and is used to read back independently; m_db opens with the diary
    // schema, so unqualified table names resolve there.
    std::unique_ptr<PgConnection> m_admin;
    std::unique_ptr<PgConnection> m_db;
};

void TestPgConnection::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    m_conninfo = PgTestServer::freshDatabase(Database);
    m_admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
    // initServer must report Created, which holds only because freshDatabase gives an empty
    // database every run.
    QCOMPARE(ServerSchema::initServer(*m_admin), ServerSchema::InitResult::Created);
    ServerSchema::createDiarySchema(*m_admin, QStringLiteral("12345678.mdb"));
    // A table with one column of each type roundTrip covers.
    m_admin->executeScript(
        QStringLiteral("CREATE TABLE %1.\"Values\" (i bigint, s integer, f double precision, t text, "
                       "ts timestamp without time zone, b bytea)")
            .arg(Diary));
    m_db = PgConnection::open(m_conninfo, Diary);
    // A role that must give its password, made afresh after an earlier run's
    // database, which held its rights, was dropped.
    PgTestServer::freshRole(QStringLiteral("pw_role"));
    // Roles outlive databases, so the DO block ignores duplicate_object when the group role
    // already exists. pw_role gets that group, the password the passwords rows type, and usage on
    // both schemas.
    m_admin->executeScript(QStringLiteral(
        "DO 'BEGIN CREATE ROLE quillon_password_required NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END'; "
        "GRANT quillon_password_required TO pw_role; ALTER ROLE pw_role PASSWORD 'Right-Pass 1'; "
        "GRANT USAGE ON SCHEMA diary_12345678, quillon TO pw_role"));
}

// Two crews, keys 1 and 2; no days, values or users.
void TestPgConnection::init() {
    // RESTART IDENTITY makes the two crews get keys 1 and 2 before every test, which the
    // duplicate-key statements and the kept lists rely on.
    m_admin->executeScript(QStringLiteral("TRUNCATE %1.\"Values\", %1.\"JrnlClassDocs\", %1.\"JrnlDocs\", "
                                          "quillon.\"JrnlUsers\" RESTART IDENTITY CASCADE; "
                                          "INSERT INTO %1.\"JrnlClassDocs\" (hd_name) VALUES ('木工班'), ('瓦工班')")
                               .arg(Diary));
}

void TestPgConnection::roundTrip_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    // The length is given as 6, so the bytes after the first zero are kept too.
    QByteArray zeros("\0\x01\x7f\x80\xff\0", 6);
    QByteArray large(1 << 20, '\0');
    // A megabyte of varied bytes: each byte is i * 31 truncated to char.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31);
    const QString chinese = QStringLiteral("今天浇筑二层楼板，天气晴 ☀");

    // The value is one past 2^53 in size, so it would not come back unchanged if it passed through
    // a double.
    QTest::newRow("bigint") << "i" << QVariant(qint64(-9007199254740993)) << QVariant(qint64(-9007199254740993));
    // Integers, a bool and a number written as text all come back from a bigint or integer column
    // as qint64: true gives 1 and "12" gives 12.
    QTest::newRow("int") << "i" << QVariant(42) << QVariant(qint64(42));
    QTest::newRow("bool") << "i" << QVariant(true) << QVariant(qint64(1));
    QTest::newRow("number as text") << "i" << QVariant(QStringLiteral("12")) << QVariant(qint64(12));
    QTest::newRow("integer column") << "s" << QVariant(-15) << QVariant(qint64(-15));
    QTest::newRow("double") << "f" << QVariant(0.1) << QVariant(0.1);
    // Doubles come back bit for bit, up to the largest one.
    QTest::newRow("largest double") << "f" << QVariant(1.7976931348623157e308) << QVariant(1.7976931348623157e308);
    // Text comes back as UTF-8 bytes, not as a QString. Quote characters and text that looks like
    // placeholders, inside a bound value, stay as they are.
    QTest::newRow("Chinese text") << "t" << QVariant(chinese) << QVariant(chinese.toUtf8());
    QTest::newRow("UTF-8 bytes") << "t" << QVariant(QByteArray("钢筋班 'a' \"b\" ?1 $1"))
                                 << QVariant(QByteArray("钢筋班 'a' \"b\" ?1 $1"));
    // A null QString is stored as empty text, not as NULL.
    QTest::newRow("empty text") << "t" << QVariant(QString()) << QVariant(QByteArray(""));
    // sqlBlob marks the bytes for the bytea column; zero bytes and the empty blob survive.
    QTest::newRow("blob with zero bytes") << "b" << sqlBlob(zeros) << QVariant(zeros);
    QTest::newRow("empty blob") << "b" << sqlBlob(QByteArray()) << QVariant(QByteArray());
    QTest::newRow("blob of a megabyte") << "b" << sqlBlob(large) << QVariant(large);
    // Timestamps keep milliseconds and come back in UTC.
    const QDateTime withTime(QDate(2024, 5, 17), QTime(14, 30, 15, 250), Qt::UTC);
    QTest::newRow("timestamp") << "ts" << QVariant(withTime) << QVariant(withTime);
    const QDateTime seconds(QDate(2024, 5, 17), QTime(7, 5, 9), Qt::UTC);
    QTest::newRow("timestamp to the second") << "ts" << QVariant(seconds) << QVariant(seconds);
    // A QDate goes into a timestamp as midnight UTC.
    QTest::newRow("date") << "ts" << QVariant(QDate(2024, 2, 29))
                          << QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
    // The first and last moments the tests expect a timestamp to store.
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("first storable day") << "ts" << QVariant(first) << QVariant(first);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    QTest::newRow("last storable moment") << "ts" << QVariant(last) << QVariant(last);
    // NULL in every column comes back as an invalid QVariant.
    for (const char* column : {"i", "s", "f", "t", "ts", "b"})
        QTest::addRow("NULL in %s", column) << column << QVariant() << QVariant();
}

void TestPgConnection::roundTrip() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    // init has emptied Values, so the one inserted row is the only row the select can return.
    m_db->execute(QStringLiteral("INSERT INTO \"Values\" (%1) VALUES (?1)").arg(column), {value});
    const QVariant actual = scalar(*m_db, QStringLiteral("SELECT %1 FROM \"Values\"").arg(column));
    QCOMPARE(typeName(actual), typeName(expected));
    QCOMPARE(actual, expected);
    // Equal datetimes could still differ in time spec, so UTC is checked on its own.
    if (expected.typeId() == QMetaType::QDateTime)
        QCOMPARE(actual.toDateTime().timeSpec(), Qt::UTC);
}

void TestPgConnection::placeholders_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("column");

    // ?1 can be used twice: 4 * 10 + 4 gives 44. Bare ? marks take the parameters in order: 10 - 3
    // gives 7.
    QTest::newRow("numbered, used twice") << "SELECT ?1 * 10 + ?1" << QVariantList{4} << QVariant(qint64(44)) << "";
    QTest::newRow("bare, in order") << "SELECT ? - ?" << QVariantList{10, 3} << QVariant(qint64(7)) << "";
    // A bare ? after ?2 takes the third parameter: 10 - 3 gives 7, and 100 is never used.
    QTest::newRow("bare after numbered") << "SELECT ?2 - ?" << QVariantList{100, 10, 3} << QVariant(qint64(7)) << "";
    // A ? inside a string literal, even one with a doubled quote, is not a placeholder.
    QTest::newRow("in a string literal") << "SELECT 'a?b' || ?" << QVariantList{QStringLiteral("c")}
                                         << QVariant(QByteArray("a?bc")) << "";
    QTest::newRow("in a literal with a doubled quote")
        << "SELECT 'it''s ?' || ?" << QVariantList{QStringLiteral("x")} << QVariant(QByteArray("it's ?x")) << "";
    // Nor is one inside a quoted identifier; the column keeps the name n?, and 43 - 1 gives 42.
    QTest::newRow("in a quoted identifier")
        << "SELECT ? - 1 AS \"n?\"" << QVariantList{43} << QVariant(qint64(42)) << "n?";
    // Nor is one in a line comment, or in block comments nested inside one another.
    QTest::newRow("in a line comment") << "SELECT ? -- a ? here\n - ?" << QVariantList{10, 3} << QVariant(qint64(7))
                                       << "";
    QTest::newRow("in nested block comments")
        << "SELECT /* ? /* ? */ ? */ ? - ?" << QVariantList{10, 3} << QVariant(qint64(7)) << "";
}

void TestPgConnection::placeholders() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QVariant, expected);
    QFETCH(QString, column);
    const QueryResult result = m_db->select(sql, params);
    // Exactly one row; the column name is checked only when a row gives one.
    QCOMPARE(result.rows.size(), size_t(1));
    QCOMPARE(result.rows.front().front(), expected);
    if (!column.isEmpty())
        QCOMPARE(result.columns, QStringList{column});
}

void TestPgConnection::lastInsertId_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<qint64>("changes");
    // The newest key of the table, which lastInsertId must be; empty when it must be 0.
    QTest::addColumn<QString>("newestKey");

    // The newest crew key, read after the insert.
    const QString crewKey = QStringLiteral("SELECT max(hd_sid) FROM \"JrnlClassDocs\"");
    // Inserts spelt in several ways must all report the new key: with a schema, several rows, a
    // trailing semicolon, a closing comment, or lower-case words.
    QTest::newRow("quoted table") << "INSERT INTO \"JrnlClassDocs\" (hd_name, hd_total) VALUES (?1, ?2)"
                                  << QVariantList{QStringLiteral("钢筋班"), 12} << qint64(1) << crewKey;
    QTest::newRow("schema and table") << "INSERT INTO \"diary_12345678\".\"JrnlClassDocs\" (hd_name) VALUES (?)"
                                      << QVariantList{QStringLiteral("钢筋班")} << qint64(1) << crewKey;
    // Three rows count as three changes, and the reported key is the newest of them.
    QTest::newRow("several rows") << "INSERT INTO \"JrnlClassDocs\" (hd_name) VALUES (?1), (?2), (?3)"
                                  << QVariantList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}
                                  << qint64(3) << crewKey;
    QTest::newRow("trailing semicolon") << "INSERT INTO \"JrnlClassDocs\" (hd_name) VALUES (?1); \n"
                                        << QVariantList{QStringLiteral("甲")} << qint64(1) << crewKey;
    QTest::newRow("comment at the end") << "INSERT INTO \"JrnlClassDocs\" (hd_name) VALUES (?1) -- a new crew"
                                        << QVariantList{QStringLiteral("甲")} << qint64(1) << crewKey;
    QTest::newRow("lower-case words") << "insert into \"JrnlDocs\"(hd_date) values (?1)"
                                      << QVariantList{QDate(2024, 5, 17)} << qint64(1)
                                      << "SELECT max(hd_did) FROM \"JrnlDocs\"";
    // Found through the search path, after the diary's schema.
    QTest::newRow("registry, keyed by file name")
        << "INSERT INTO \"JrnlUsers\" (hd_filename, hd_name) VALUES (?1, ?2)"
        << QVariantList{QStringLiteral("12345678.mdb"), QStringLiteral("张三")} << qint64(1) << "";
    // The update changes both crews init made; neither the update nor the delete reports a key.
    QTest::newRow("update") << "UPDATE \"JrnlClassDocs\" SET hd_total = ?1" << QVariantList{5} << qint64(2) << "";
    QTest::newRow("delete") << "DELETE FROM \"JrnlClassDocs\" WHERE hd_name = ?1"
                            << QVariantList{QStringLiteral("木工班")} << qint64(1) << "";
}

void TestPgConnection::lastInsertId() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(qint64, changes);
    QFETCH(QString, newestKey);
    const ExecResult result = m_db->execute(sql, params);
    QCOMPARE(result.changes, changes);
    if (newestKey.isEmpty()) {
        QCOMPARE(result.lastInsertId, qint64(0));
    } else {
        QCOMPARE(result.lastInsertId, scalar(*m_db, newestKey).toLongLong());
        // The key must be a real one as well as equal to the newest.
        QVERIFY(result.lastInsertId > 0);
    }
}

void TestPgConnection::transaction_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("dataError");
    QTest::addColumn<bool>("otherError");

    const QStringList before{QStringLiteral("木工班"), QStringLiteral("瓦工班")};
    // Only a returning work keeps 甲 and 乙; every other ending leaves just init's two crews.
    QTest::newRow("work returns") << Ending::Returns << before + QStringList{QStringLiteral("甲"), QStringLiteral("乙")}
                                  << false << false;
    // An exception from the work comes out as itself, not as a DataError.
    QTest::newRow("work throws") << Ending::Throws << before << false << true;
    QTest::newRow("statement fails") << Ending::StatementFails << before << true << false;
    // The server rolls back a transaction in which a statement failed; the
    // commit must not pass that off as saved.
    QTest::newRow("failure swallowed") << Ending::FailureSwallowed << before << true << false;
}

void TestPgConnection::transaction() {
    QFETCH(Ending, ending);
    QFETCH(QStringList, kept);
    QFETCH(bool, dataError);
    QFETCH(bool, otherError);
    const auto insert = [this](const QString& name) {
        m_db->execute(QStringLiteral("INSERT INTO \"JrnlClassDocs\" (hd_name) VALUES (?1)"), {name});
    };
    // Key 1 always belongs to 木工班 after init, so this insert always breaks the key.
    const auto duplicate = [this] {
        m_db->execute(QStringLiteral("INSERT INTO \"JrnlClassDocs\" (hd_sid, hd_name) VALUES (1, 'x')"));
    };
    bool raisedDataError = false;
    bool raisedOther = false;
    try {
        m_db->transaction([&] {
            insert(QStringLiteral("甲"));
            switch (ending) {
            case Ending::Returns:
                insert(QStringLiteral("乙"));
                break;
            case Ending::Throws:
                throw std::runtime_error("stopped");
            case Ending::StatementFails:
                duplicate();
                break;
            case Ending::FailureSwallowed:
                try {
                    duplicate();
                } catch (const DataError&) {
                }
                break;
            }
        });
    } catch (const DataError&) {
        raisedDataError = true;
    } catch (const std::runtime_error&) {
        raisedOther = true;
    }
    QCOMPARE(raisedDataError, dataError);
    QCOMPARE(raisedOther, otherError);
    // No ending leaves a transaction open on the connection.
    QVERIFY(!m_db->inTransaction());
    // The names are read through m_admin, a separate session, so only committed rows show.
    QCOMPARE(crewNames(*m_admin), kept);
}

void TestPgConnection::transactionsDoNotNest() {
    bool refused = false;
    m_db->transaction([&] {
        m_db->execute(QStringLiteral("INSERT INTO \"JrnlClassDocs\" (hd_name) VALUES ('甲')"));
        try {
            // A transaction opened inside another is refused with a DataError. Once that is
            // caught, the outer one still commits 甲.
            m_db->transaction([] {});
        } catch (const DataError&) {
            refused = true;
        }
    });
    QVERIFY(refused);
    QCOMPARE(crewNames(*m_admin).last(), QStringLiteral("甲"));
}

// As the data sets use them: a failed statement under a savepoint is rolled
// back to it, and the transaction goes on.
void TestPgConnection::savepoints() {
    m_db->transaction([this] {
        const QString insert = QStringLiteral("INSERT INTO \"JrnlClassDocs\" (hd_name) VALUES (?1)");
        m_db->execute(insert, {QStringLiteral("甲")});
        m_db->execute(QStringLiteral("SAVEPOINT datasetinsert"));
        m_db->execute(insert, {QStringLiteral("乙")});
        // Rolling back to the savepoint undoes 乙 only; 甲 stays.
        m_db->execute(QStringLiteral("ROLLBACK TO datasetinsert"));
        m_db->execute(QStringLiteral("RELEASE datasetinsert"));
        m_db->execute(QStringLiteral("SAVEPOINT datasetinsert"));
        try {
            m_db->execute(QStringLiteral("INSERT INTO \"JrnlClassDocs\" (hd_sid, hd_name) VALUES (1, 'x')"));
            QFAIL("a duplicate key was stored");
        } catch (const DataError&) {
            // After the duplicate key fails, rolling back to the savepoint lets the transaction go
            // on, so 丙 commits with 甲.
            m_db->execute(QStringLiteral("ROLLBACK TO datasetinsert"));
            m_db->execute(QStringLiteral("RELEASE datasetinsert"));
        }
        m_db->execute(insert, {QStringLiteral("丙")});
    });
    QCOMPARE(crewNames(*m_admin), (QStringList{QStringLiteral("木工班"), QStringLiteral("瓦工班"), QStringLiteral("甲"),
                                               QStringLiteral("丙")}));
}

void TestPgConnection::hasTable_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("expected");
    QTest::newRow("diary table") << "JrnlDocs" << true;
    QTest::newRow("photos") << "JrnlPhotos" << true;
    // Names match with their exact letter case, and only tables in the connection's own schema
    // count: the registry and pg_class do not.
    QTest::newRow("other letter case") << "jrnldocs" << false;
    QTest::newRow("registry, in another schema") << "JrnlUsers" << false;
    QTest::newRow("system table") << "pg_class" << false;
    QTest::newRow("empty") << "" << false;
    // A name carrying a quote and a statement is just a name that does not exist.
    QTest::newRow("quote and statement") << "JrnlDocs\"; DROP TABLE \"JrnlDocs" << false;
}

void TestPgConnection::hasTable() {
    QFETCH(QString, table);
    QFETCH(bool, expected);
    QCOMPARE(m_db->hasTable(table), expected);
    // JrnlDocs must still exist after every row, including the one with a DROP in the name.
    QVERIFY(m_db->hasTable(QStringLiteral("JrnlDocs")));
}

void TestPgConnection::failedStatements_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("message");
    // A word of the statement that must not be in the message.
    QTest::addColumn<QString>("statementWord");
    // byServer is true when the server refused the statement; then details must name the statement
    // word that the message must not.
    QTest::addColumn<bool>("byServer");

    const QString insertCrew = QStringLiteral("INSERT INTO \"JrnlClassDocs\" (hd_sid, hd_name) VALUES (?1, ?2)");
    QTest::newRow("duplicate key") << insertCrew << QVariantList{1, QStringLiteral("x")} << "已经有相同的记录"
                                   << "INSERT" << true;
    QTest::newRow("syntax error") << "SELEKT hd_name FROM \"JrnlClassDocs\"" << QVariantList{} << "出错，操作没有完成"
                                  << "SELEKT" << true;
    QTest::newRow("unknown table") << "SELECT * FROM \"NoSuchTable\"" << QVariantList{} << "出错，操作没有完成"
                                   << "NoSuchTable" << true;
    QTest::newRow("unknown column") << "SELECT hd_nothing FROM \"JrnlClassDocs\"" << QVariantList{}
                                    << "出错，操作没有完成"
                                    << "hd_nothing" << true;
    // Two statements in one call are refused, and the DELETE must not run.
    QTest::newRow("two statements") << "SELECT 1; DELETE FROM \"JrnlClassDocs\"" << QVariantList{}
                                    << "出错，操作没有完成"
                                    << "DELETE" << true;
    QTest::newRow("text for a number") << "INSERT INTO \"JrnlClassDocs\" (hd_total) VALUES (?1)"
                                       << QVariantList{QStringLiteral("十二")} << "无法保存这个值"
                                       << "INSERT" << true;
    // A year past 9999 and a zero byte in text are refused before they reach the server, so their
    // details are not checked.
    QTest::newRow("year 10000") << "INSERT INTO \"JrnlDocs\" (hd_date) VALUES (?1)" << QVariantList{QDate(10000, 1, 1)}
                                << "1年到9999年"
                                << "INSERT" << false;
    QTest::newRow("zero byte in text") << insertCrew << QVariantList{3, QByteArray("a\0b", 3)} << "空字符"
                                       << "INSERT" << false;
}

void TestPgConnection::failedStatements() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QString, message);
    QFETCH(QString, statementWord);
    QFETCH(bool, byServer);
    try {
        m_db->execute(sql, params);
        QFAIL("the statement did not fail");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(statementWord), qPrintable(e.message()));
        if (byServer)
            QVERIFY2(e.details().contains(statementWord), qPrintable(e.details()));
    }
    // Every failure leaves both crews, and the connection still answers.
    QCOMPARE(crewNames(*m_admin).size(), 2);
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT 1")), QVariant(qint64(1)));
}

void TestPgConnection::connectFailures_data() {
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("message");

    const QString admin = PgTestServer::adminConnection();
    // Each string carries password texts that no message or details may repeat.
    QTest::newRow("no server at the socket")
        << "host=/nonexistent-quillon dbname=x user=y password=hunter2" << Diary << "无法连接数据库服务器：";
    QTest::newRow("malformed string") << "host=/nonexistent-quillon password=hunter2 hunter3" << Diary
                                      << "连接字符串的写法不对";
    QTest::newRow("unknown database") << admin + QStringLiteral(" dbname=no_such_db password=hunter2") << Diary
                                      << "无法连接数据库服务器：";
    QTest::newRow("unknown role") << admin + QStringLiteral(" user=no_such_role password=hunter2") << Diary
                                  << "无法连接数据库服务器：";
    // A schema name with a quote and a statement is refused, and so is one in capitals.
    QTest::newRow("schema with a statement") << m_conninfo << "diary\"; DROP SCHEMA quillon; --"
                                             << "不能用作数据库服务器上的模式名";
    QTest::newRow("schema in capitals") << m_conninfo << "Diary_12345678"
                                        << "不能用作数据库服务器上的模式名";
}

void TestPgConnection::connectFailures() {
    QFETCH(QString, conninfo);
    QFETCH(QString, schema);
    QFETCH(QString, message);
    try {
        PgConnection::open(conninfo, schema);
        QFAIL("the connection was made");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // The message is one line.
        QVERIFY2(!e.message().contains(u'\n'), qPrintable(e.message()));
        for (const QString& secret : {QStringLiteral("hunter2"), QStringLiteral("hunter3")}) {
            QVERIFY2(!e.message().contains(secret), qPrintable(e.message()));
            QVERIFY2(!e.details().contains(secret), qPrintable(e.details()));
        }
    }
    // The quillon schema still exists, so the DROP in the refused schema name never ran.
    QCOMPARE(scalar(*m_admin, QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'quillon'")),
             QVariant(qint64(1)));
}

void TestPgConnection::pathNamesServerWithoutPassword() {
    // The trusting test server takes the password without asking for it.
    const auto connection = PgConnection::open(m_conninfo + QStringLiteral(" password=hunter2"), Diary);
    // The path reads 服务器, then the database before an @, and ends with /schema. The password in
    // the string does not appear in it.
    QVERIFY2(connection->path().startsWith(QStringLiteral("服务器 ")), qPrintable(connection->path()));
    QVERIFY2(connection->path().contains(Database + u'@'), qPrintable(connection->path()));
    QVERIFY2(connection->path().endsWith(u'/' + Diary), qPrintable(connection->path()));
    QVERIFY(!connection->path().contains(QStringLiteral("hunter2")));
}

void TestPgConnection::passwords_data() {
    QTest::addColumn<QString>("inString");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    // inString goes into the connection string, and typed is passed to open. An empty refusal
    // means the connection must succeed; otherwise the text is part of the message expected.
    QTest::newRow("none") << ""
                          << ""
                          << "服务器要求密码";
    QTest::newRow("typed, wrong") << ""
                                  << "hunter2"
                                  << "数据库服务器没有接受这个密码";
    QTest::newRow("typed, right") << ""
                                  << "Right-Pass 1"
                                  << "";
    QTest::newRow("in the string") << "Right-Pass 1"
                                   << ""
                                   << "";
    QTest::newRow("typed over a wrong one in the string") << "hunter2"
                                                          << "Right-Pass 1"
                                                          << "";
    QTest::newRow("wrong in the string") << "hunter2"
                                         << ""
                                         << "无法连接数据库服务器：";
}

// A role that signs in with a password: none found, or a wrong one, is a
// ServerPasswordError that repeats no password; a typed one goes over the
// string's, and serves again when the session is made anew.
void TestPgConnection::passwords() {
    QFETCH(QString, inString);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    const QString role = QStringLiteral("pw_role");
    // passfile points nowhere, so the only passwords are the ones each row supplies.
    QString conninfo = m_conninfo + QStringLiteral(" user=pw_role passfile=/nonexistent-quillon");
    if (!inString.isEmpty())
        conninfo += QStringLiteral(" password='%1'").arg(inString);
    std::unique_ptr<PgConnection> connection;
    try {
        // A typed password is passed as open's third argument.
        connection = PgConnection::open(conninfo, Diary, typed);
        QVERIFY2(refusal.isEmpty(), "the server took no password or a wrong one");
    } catch (const ServerPasswordError& e) {
        QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        for (const QString& secret : {QStringLiteral("hunter2"), QStringLiteral("Right-Pass")}) {
            QVERIFY2(!e.message().contains(secret), qPrintable(e.message()));
            QVERIFY2(!e.details().contains(secret), qPrintable(e.details()));
        }
        return;
    } catch (const DataError& e) {
        // A wrong password from libpq's own means is the server's refusal, not ours to ask again.
        QVERIFY2(inString == QStringLiteral("hunter2") && typed.isEmpty() && e.message().contains(refusal),
                 qPrintable(e.message()));
        QVERIFY(!e.message().contains(QStringLiteral("hunter2")));
        return;
    }
    // Ends this session from outside. Its next statement must open a new session as pw_role, which
    // needs the typed password again.
    const qint64 pid = scalar(*connection, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    QCOMPARE(scalar(*m_admin, QStringLiteral("SELECT pg_terminate_backend(?1::integer, 10000)"), {pid}),
             QVariant(qint64(1)));
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT current_user")).toByteArray(), role.toUtf8());
    QVERIFY(scalar(*connection, QStringLiteral("SELECT pg_backend_pid()")).toLongLong() != pid);
}

void TestPgConnection::lostConnection_data() {
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<bool>("serverRefuses");
    QTest::newRow("idle") << false << false;
    QTest::newRow("idle, the server refusing new sessions") << false << true;
    QTest::newRow("in a transaction") << true << false;
    QTest::newRow("in a transaction, the server refusing new sessions") << true << true;
}

// The server ends the session, as when it is restarted or the network fails.
// A statement it cut off says so, and what its transaction wrote is gone. The
// connection is made again for the next statement, with the diary's schema
// first again; while the server takes no one, that statement says the
// connection is lost.
void TestPgConnection::lostConnection() {
    QFETCH(bool, inTransaction);
    QFETCH(bool, serverRefuses);
    // A separate connection to cut off, so m_admin keeps working throughout.
    const auto victim = PgConnection::open(m_conninfo, Diary);
    const auto pidOf = [](Connection& c) { return scalar(c, QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); };
    const qint64 pid = pidOf(*victim);
    // A database cannot close itself to new sessions; the cluster's own database can.
    const auto cluster = PgConnection::open(PgTestServer::adminConnection(), QStringLiteral("public"));
    const auto allowConnections = [&cluster](bool allow) {
        cluster->executeScript(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS %2")
                                   .arg(Database, allow ? QStringLiteral("true") : QStringLiteral("false")));
    };
    // Connections are allowed again when the test leaves by any path; otherwise later tests could
    // not connect to the database.
    const auto allowAgain = qScopeGuard([&] { allowConnections(true); });
    // New sessions are refused first when the row asks for it, so that the reconnect that follows
    // meets the refusal.
    const auto cutOff = [&] {
        if (serverRefuses)
            allowConnections(false);
        // Waits until the server process has gone.
        return scalar(*m_admin, QStringLiteral("SELECT pg_terminate_backend(?1::integer, 10000)"), {pid});
    };
    const QString insert = QStringLiteral("INSERT INTO \"JrnlClassDocs\" (hd_name) VALUES (?1)");
    // The statement must fail with a message starting with Lost that does not repeat the SQL.
    const auto expectLost = [&](const std::function<void()>& statement) {
        try {
            statement();
            QFAIL("a statement went through on a lost connection");
        } catch (const DataError& e) {
            QVERIFY2(e.message().startsWith(Lost), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QStringLiteral("INSERT")), qPrintable(e.message()));
        }
    };
    QVariant cut;
    // 甲 is written, the session is cut, and 乙 fails. The transaction is gone, so 甲 must be gone
    // too.
    if (inTransaction) {
        expectLost([&] {
            victim->transaction([&] {
                victim->execute(insert, {QStringLiteral("甲")});
                cut = cutOff();
                victim->execute(insert, {QStringLiteral("乙")});
            });
        });
        // A QFAIL inside the lambda only leaves the lambda, so the test returns here itself.
        if (QTest::currentTestFailed())
            return;
    } else {
        cut = cutOff();
    }
    // pg_terminate_backend returns 1 once the session has ended.
    QCOMPARE(cut, QVariant(qint64(1)));
    QCOMPARE(crewNames(*m_admin).size(), 2);
    if (serverRefuses) {
        // While new sessions are refused, a write reports Lost and nothing is stored.
        expectLost([&] { victim->execute(insert, {QStringLiteral("丙")}); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(crewNames(*m_admin).size(), 2);
        // A statement that only reads lost nothing, and says so.
        try {
            // A read gets its own message, which says nothing of failing to save.
            victim->select(QStringLiteral("SELECT hd_name FROM \"JrnlClassDocs\""));
            QFAIL("a read went through on a lost connection");
        } catch (const DataError& e) {
            QCOMPARE(e.message(), QStringLiteral("与数据库服务器的连接已断开。请检查网络和数据库服务器，然后再试。"));
        }
        allowConnections(true);
    }
    // A new session, in the diary's schema.
    victim->execute(insert, {QStringLiteral("丁")});
    QVERIFY(pidOf(*victim) != pid);
    QCOMPARE(crewNames(*m_admin),
             (QStringList{QStringLiteral("木工班"), QStringLiteral("瓦工班"), QStringLiteral("丁")}));
    // Transactions work on the new session as well.
    victim->transaction([&] { victim->execute(insert, {QStringLiteral("戊")}); });
    QCOMPARE(crewNames(*m_admin).size(), 4);
}

QTEST_GUILESS_MAIN(TestPgConnection)
#include "tst_pgconnection.moc"
