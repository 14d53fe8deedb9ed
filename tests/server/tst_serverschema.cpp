// The layout of the server database on the private cluster of the test run:
// init, the diaries' schemas, the names made from stamps, the rights of the
// application's role.
#include "core/DataError.h"
#include "store/PgConnection.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"
#include "util/DataErrorText.h"
#include "util/PgTestServer.h"
#include "util/ServerLayoutOne.h"

#include <QMap>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Made afresh in initTestCase; init revokes the test roles' rights on it before every test.
const QString Database = QStringLiteral("tst_serverschema");
// A plain role that tests grant the application's rights to and then sign in as by appending a
// user keyword.
const QString AppRole = QStringLiteral("tst_serverschema_app");
// A role without superuser rights that runs init, as a database's owner would.
const QString Owner = QStringLiteral("tst_serverschema_owner");

// Returns a marker string instead of failing when the result is not exactly one row of one column,
// so QCOMPARE shows the mismatch.
QVariant scalar(Connection& connection, const QString& sql, const QVariantList& params = {}) {
    const QueryResult result = connection.select(sql, params);
    if (result.rows.size() != 1 || result.rows.front().size() != 1)
        return QStringLiteral("<not one value>");
    return result.rows.front().front();
}

// Every relation of a schema with its identity and row version: any change
// to the schema's tables, indexes or sequences changes it.
QStringList catalog(Connection& connection, const QString& schema) {
    QStringList lines;
    // Rows are sorted by oid so two snapshots line up; a relation that is dropped and made again
    // gets a new oid, and one that is altered gets a new xmin, so equal lists mean nothing was
    // touched.
    for (const SqlRow& row :
         connection
             .select(QStringLiteral("SELECT c.oid::bigint, c.relname, c.relkind, c.xmin::text FROM pg_class c "
                                    "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ?1 ORDER BY 1"),
                     {schema})
             .rows)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(row.at(0).toLongLong())
                     .arg(QString::fromUtf8(row.at(1).toByteArray()), QString::fromUtf8(row.at(2).toByteArray()),
                          QString::fromUtf8(row.at(3).toByteArray()));
    return lines;
}

// name type, for every column of a table as the server has it.
QStringList serverColumns(Connection& connection, const QString& schema, const QString& table) {
    QStringList columns;
    for (const SqlRow& row : connection
                                 .select(QStringLiteral("SELECT column_name, data_type, is_identity "
                                                        "FROM information_schema.columns WHERE table_schema = ?1 "
                                                        "AND table_name = ?2 ORDER BY ordinal_position"),
                                         {schema, table})
                                 .rows)
        columns << QString::fromUtf8(row.at(0).toByteArray() + ' ' + row.at(1).toByteArray() +
                                     (row.at(2).toByteArray() == "YES" ? " identity" : ""));
    return columns;
}

// Names the columns of the table's primary key index; the query has no ORDER BY, so with more than
// one key column the order is not fixed, and the tests only compare one-column keys.
QStringList primaryKey(Connection& connection, const QString& schema, const QString& table) {
    QStringList key;
    for (const SqlRow& row :
         connection
             .select(QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
                                    "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                    "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (i.indkey) "
                                    "WHERE i.indisprimary AND n.nspname = ?1 AND c.relname = ?2"),
                     {schema, table})
             .rows)
        key << QString::fromUtf8(row.at(0).toByteArray());
    return key;
}

// Gives the type as information_schema reports it: SmallInt is expected as integer, not smallint,
// and Text, Memo and any value not listed come out as text.
QString expectedType(FieldType type) {
    switch (type) {
    case FieldType::AutoInc:
        return QStringLiteral("bigint identity");
    case FieldType::Integer:
        return QStringLiteral("bigint");
    case FieldType::SmallInt:
        return QStringLiteral("integer");
    case FieldType::DateTime:
        return QStringLiteral("timestamp without time zone");
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    return QStringLiteral("text");
}

QStringList expectedColumns(const TableDef& table) {
    QStringList columns;
    // Ordinary columns first and blobs after them as bytea, so the server's ordinal order must put
    // every blob column after the others.
    for (const ColumnDef& c : table.columns)
        columns << c.name + u' ' + expectedType(c.type);
    for (const BlobDef& b : table.blobs)
        columns << b.name + QStringLiteral(" bytea");
    return columns;
}

// The tables of a schema with their columns and primary keys, and its
// indexes: what a diary's layout is, whichever schema holds it.
QStringList layoutOf(Connection& connection, const QString& schema) {
    QStringList lines;
    for (const SqlRow& row : connection
                                 .select(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = ?1 "
                                                        "ORDER BY 1"),
                                         {schema})
                                 .rows) {
        const QString table = QString::fromUtf8(row.at(0).toByteArray());
        // One line per table, e.g. "T: a bigint, b text; key a", in table name order.
        lines << table + QStringLiteral(": ") + serverColumns(connection, schema, table).join(QStringLiteral(", ")) +
                     QStringLiteral("; key ") + primaryKey(connection, schema, table).join(QStringLiteral(", "));
    }
    for (const SqlRow& row : connection
                                 .select(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = ?1 "
                                                        "ORDER BY indexname"),
                                         {schema})
                                 .rows)
        lines << QString::fromUtf8(row.at(0).toByteArray()).replace(schema, QStringLiteral("<schema>"));
    return lines;
}

// Each table of a schema whose owner is not the schema's.
QStringList foreignOwned(Connection& connection, const QString& schema) {
    QStringList tables;
    for (const SqlRow& row :
         connection
             .select(QStringLiteral("SELECT t.tablename || ' ' || t.tableowner FROM pg_tables t JOIN pg_namespace n "
                                    "ON n.nspname = t.schemaname WHERE t.schemaname = ?1 "
                                    "AND t.tableowner <> pg_get_userbyid(n.nspowner) ORDER BY 1"),
                     {schema})
             .rows)
        tables << QString::fromUtf8(row.at(0).toByteArray());
    return tables;
}

} // namespace

class TestServerSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void initCreatesLayout();
    void initAgainChangesNothing();
    void unknownVersionsRefused_data();
    void unknownVersionsRefused();
    void userNamesUniqueWhateverTheirCase();
    void diarySchemaName_data();
    void diarySchemaName();
    void diarySchemaHoldsTheFileTables_data();
    void diarySchemaHoldsTheFileTables();
    void diarySchemaAgainChangesNothing();
    void diarySchemaRefusals();
    void deletedDayTakesItsPhotos();
    void simultaneousInits();
    void applicationRoleRights();
    void badRolesRefused_data();
    void badRolesRefused();
    void layoutOneUpgraded();
    void upgradeActsAsEachOwner();

private:
    // Each call opens a new connection; the default is the registry's schema.
    std::unique_ptr<PgConnection> open(const QString& schema = ServerSchema::registrySchema()) const {
        return PgConnection::open(m_conninfo, schema);
    }

    QString m_conninfo;
    // Opened once on the public schema and shared by every test; it does the setup, the checks of
    // the catalog, and init where a test does not need another role.
    std::unique_ptr<PgConnection> m_admin;
};

void TestServerSchema::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    m_conninfo = PgTestServer::freshDatabase(Database);
    PgTestServer::freshRole(AppRole);
    // Upgrades are tested as this role, which gets CREATE on the database and membership of
    // AppRole only inside upgradeActsAsEachOwner.
    PgTestServer::freshRole(Owner);
    m_admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
}

// Every test starts from a database without the program's layout.
void TestServerSchema::init() {
    QStringList drops;
    // The LIKE escapes the underscore, so only schemas whose names start with diary_ literally are
    // dropped, together with quillon.
    for (const SqlRow& row : m_admin
                                 ->select(QStringLiteral("SELECT nspname FROM pg_namespace "
                                                         "WHERE nspname = 'quillon' OR nspname LIKE 'diary\\_%'"))
                                 .rows)
        drops << QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(QString::fromUtf8(row.at(0).toByteArray()));
    // Takes back what upgradeActsAsEachOwner and the init runs granted, so no test inherits rights
    // on the database.
    drops << QStringLiteral("REVOKE ALL ON DATABASE \"%1\" FROM \"%2\", \"%3\"").arg(Database, AppRole, Owner);
    // Undoes the membership that lets Owner act for AppRole.
    drops << QStringLiteral("REVOKE \"%1\" FROM \"%2\"").arg(AppRole, Owner);
    // All drops and revokes go in one script.
    m_admin->executeScript(drops.join(QStringLiteral("; ")));
}

void TestServerSchema::initCreatesLayout() {
    const auto connection = open();
    // A database without the layout records version 0.
    QCOMPARE(ServerSchema::recordedVersion(*connection), 0);
    QCOMPARE(ServerSchema::initServer(*connection), ServerSchema::InitResult::Created);
    QCOMPARE(ServerSchema::recordedVersion(*connection), ServerSchema::Version);
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT version FROM quillon.schema_version")),
             QVariant(qint64(ServerSchema::Version)));
    QCOMPARE(serverColumns(*connection, QStringLiteral("quillon"), QStringLiteral("JrnlUsers")),
             expectedColumns(Schema::JrnlUsers()));
    QCOMPARE(primaryKey(*connection, QStringLiteral("quillon"), QStringLiteral("JrnlUsers")),
             QStringList{QStringLiteral("hd_filename")});
    QCOMPARE(serverColumns(*connection, QStringLiteral("quillon"), QStringLiteral("JrnlUserKeys")),
             expectedColumns(Schema::JrnlUserKeys()));
    QCOMPARE(primaryKey(*connection, QStringLiteral("quillon"), QStringLiteral("JrnlUserKeys")),
             QStringList{QStringLiteral("hd_filename")});
    // A second version row has no place.
    QVERIFY_THROWS_EXCEPTION(DataError,
                             connection->execute(QStringLiteral("INSERT INTO quillon.schema_version VALUES (1)")));
}

void TestServerSchema::initAgainChangesNothing() {
    const auto connection = open();
    ServerSchema::initServer(*connection);
    // The table is named without a schema, so it is found in the registry's schema this connection
    // opened on.
    connection->execute(QStringLiteral("INSERT INTO \"JrnlUsers\" (hd_filename, hd_name) VALUES (?1, ?2)"),
                        {QStringLiteral("12345678.mdb"), QStringLiteral("张三")});
    const QStringList before = catalog(*connection, QStringLiteral("quillon"));
    // The xmin of the version row shows whether the second init rewrote that row, even to the same
    // value.
    const QVariant versionRow = scalar(*connection, QStringLiteral("SELECT xmin::text FROM quillon.schema_version"));

    // A second, separate connection runs init, as a later run of the program would.
    QCOMPARE(ServerSchema::initServer(*open()), ServerSchema::InitResult::UpToDate);
    QCOMPARE(catalog(*connection, QStringLiteral("quillon")), before);
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT xmin::text FROM quillon.schema_version")), versionRow);
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT hd_name FROM \"JrnlUsers\"")),
             QVariant(QStringLiteral("张三").toUtf8()));
}

void TestServerSchema::unknownVersionsRefused_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    // Version 3 is above ServerSchema::Version and gets the upgrade message; 0 and a missing row
    // both get the message that the layout is not this program's.
    QTest::newRow("newer") << "UPDATE quillon.schema_version SET version = 3"
                           << "（版本 3）比本程序新，请升级程序";
    QTest::newRow("zero") << "UPDATE quillon.schema_version SET version = 0"
                          << "不是本程序的数据库结构";
    QTest::newRow("no row") << "DELETE FROM quillon.schema_version"
                            << "不是本程序的数据库结构";
}

void TestServerSchema::unknownVersionsRefused() {
    QFETCH(QString, change);
    QFETCH(QString, message);
    // Init as the administrator first, so the change below has a version row to alter or delete.
    ServerSchema::initServer(*m_admin);
    m_admin->executeScript(change);
    const QStringList before = catalog(*m_admin, QStringLiteral("quillon"));

    const auto connection = open();
    const QString refusal = dataErrorOf([&] { ServerSchema::initServer(*connection); });
    QVERIFY2(refusal.contains(message), qPrintable(refusal));
    // Making a diary is refused with the same message as init.
    QVERIFY(dataErrorOf([&] {
                ServerSchema::createDiarySchema(*connection, QStringLiteral("12345678.mdb"));
            }).contains(message));
    // The refused init left the registry's relations as they were, and no diary schema was made.
    QCOMPARE(catalog(*m_admin, QStringLiteral("quillon")), before);
    QCOMPARE(scalar(*m_admin, QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'diary%'")),
             QVariant(qint64(0)));
}

// As in the registry file: 张三 and ZHANG are one name however they are typed.
void TestServerSchema::userNamesUniqueWhateverTheirCase() {
    const auto connection = open();
    ServerSchema::initServer(*connection);
    const QString insert = QStringLiteral("INSERT INTO \"JrnlUsers\" (hd_filename, hd_name) VALUES (?1, ?2)");
    // The second insert differs from this one only in case and the third reuses its file name;
    // both are refused as duplicates and the count stays 1.
    connection->execute(insert, {QStringLiteral("11111111.mdb"), QStringLiteral("Zhang")});
    QVERIFY(dataErrorOf([&] {
                connection->execute(insert, {QStringLiteral("22222222.mdb"), QStringLiteral("zHANG")});
            }).contains(QStringLiteral("已经有相同的记录")));
    QVERIFY(dataErrorOf([&] {
                connection->execute(insert, {QStringLiteral("11111111.mdb"), QStringLiteral("Li")});
            }).contains(QStringLiteral("已经有相同的记录")));
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT count(*) FROM \"JrnlUsers\"")), QVariant(qint64(1)));
}

void TestServerSchema::diarySchemaName_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected"); // empty: refused

    // Only exactly eight ASCII digits followed by lowercase .mdb are accepted; every row with an
    // empty expected value must be refused.
    QTest::newRow("stamp") << "12345678.mdb"
                           << "diary_12345678";
    QTest::newRow("zeros") << "00000000.mdb"
                           << "diary_00000000";
    QTest::newRow("seven digits") << "1234567.mdb"
                                  << "";
    QTest::newRow("nine digits") << "123456789.mdb"
                                 << "";
    QTest::newRow("statement after") << "12345678.mdb; DROP SCHEMA quillon CASCADE"
                                     << "";
    QTest::newRow("quote") << "12345678.mdb\""
                           << "";
    QTest::newRow("folder before") << "../12345678.mdb"
                                   << "";
    QTest::newRow("full-width digits") << "１２３４５６７８.mdb"
                                       << "";
    QTest::newRow("Arabic-Indic digits") << "١٢٣٤٥٦٧٨.mdb"
                                         << "";
    QTest::newRow("line break after") << "12345678.mdb\n"
                                      << "";
    QTest::newRow("space before") << " 12345678.mdb"
                                  << "";
    QTest::newRow("capital extension") << "12345678.MDB"
                                       << "";
    QTest::newRow("no extension") << "12345678"
                                  << "";
    QTest::newRow("schema name") << "diary_12345678"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestServerSchema::diarySchemaName() {
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    if (!expected.isEmpty()) {
        QCOMPARE(ServerSchema::diarySchemaName(fileName), expected);
        return;
    }
    // A refused name throws before any server is involved.
    QVERIFY_THROWS_EXCEPTION(DataError, ServerSchema::diarySchemaName(fileName));
    // Nothing reaches the server either.
    ServerSchema::initServer(*m_admin);
    const QVariant schemas = scalar(*m_admin, QStringLiteral("SELECT count(*) FROM pg_namespace"));
    QVERIFY_THROWS_EXCEPTION(DataError, ServerSchema::createDiarySchema(*m_admin, fileName));
    // No schema was added, and the quillon check below shows the statement row ran nothing either.
    QCOMPARE(scalar(*m_admin, QStringLiteral("SELECT count(*) FROM pg_namespace")), schemas);
    QCOMPARE(scalar(*m_admin, QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'quillon'")),
             QVariant(qint64(1)));
}

void TestServerSchema::diarySchemaHoldsTheFileTables_data() {
    QTest::addColumn<QString>("table");
    for (const TableDef* table : {&Schema::JrnlDocs(), &Schema::JrnlClassStatus(), &Schema::JrnlClassDocs(),
                                  &Schema::JrnlPhotos(), &Schema::JrnlSignKeys(), &Schema::JrnlSignatures()})
        QTest::newRow(qPrintable(table->name)) << table->name;
}

void TestServerSchema::diarySchemaHoldsTheFileTables() {
    QFETCH(QString, table);
    const TableDef* def = nullptr;
    // The table has to be one of those diaryTables lists, or def stays null and the test fails.
    for (const TableDef* t : ServerSchema::diaryTables())
        if (t->name == table)
            def = t;
    QVERIFY(def);
    ServerSchema::initServer(*m_admin);
    ServerSchema::createDiarySchema(*m_admin, QStringLiteral("12345678.mdb"));
    const QString schema = QStringLiteral("diary_12345678");
    QCOMPARE(serverColumns(*m_admin, schema, table), expectedColumns(*def));
    // Each diary table has the single key column its definition names.
    QCOMPARE(primaryKey(*m_admin, schema, table), QStringList{def->keyField});
    QVERIFY(open(schema)->hasTable(table));
    // The days' signatures are found by their day, as in the file.
    QVERIFY(layoutOf(*m_admin, schema)
                .contains(QStringLiteral("CREATE INDEX \"JrnlSignaturesDay\" ON <schema>.\"JrnlSignatures\" "
                                         "USING btree (hd_did)")));
}

void TestServerSchema::diarySchemaAgainChangesNothing() {
    ServerSchema::initServer(*m_admin);
    // This connection opens on the diary's schema before that schema exists, and createDiarySchema
    // is then run through it.
    const auto diary = open(QStringLiteral("diary_12345678"));
    ServerSchema::createDiarySchema(*diary, QStringLiteral("12345678.mdb"));
    diary->execute(QStringLiteral("INSERT INTO \"JrnlDocs\" (hd_date, hd_plan) VALUES (?1, ?2)"),
                   {QDate(2024, 5, 17), QStringLiteral("浇筑二层楼板")});
    const QStringList before = catalog(*m_admin, QStringLiteral("diary_12345678"));
    // A lower bound that keeps an empty snapshot from passing the equality check below.
    QVERIFY(before.size() >= 8);

    // Made again through another connection on the registry's schema: no relation is altered or
    // replaced and the inserted day stays.
    ServerSchema::createDiarySchema(*open(), QStringLiteral("12345678.mdb"));
    QCOMPARE(catalog(*m_admin, QStringLiteral("diary_12345678")), before);
    QCOMPARE(scalar(*diary, QStringLiteral("SELECT hd_plan FROM \"JrnlDocs\"")),
             QVariant(QStringLiteral("浇筑二层楼板").toUtf8()));
    // Inside the caller's transaction, and gone with it.
    diary->transaction([&] { ServerSchema::createDiarySchema(*diary, QStringLiteral("87654321.mdb")); });
    QVERIFY(open(QStringLiteral("diary_87654321"))->hasTable(QStringLiteral("JrnlPhotos")));
    try {
        // The throw rolls the transaction back, the schema made inside it included; the catch only
        // swallows the test's own error.
        diary->transaction([&] {
            ServerSchema::createDiarySchema(*diary, QStringLiteral("11223344.mdb"));
            throw DataError(QStringLiteral("stopped"));
        });
    } catch (const DataError&) {
    }
    QVERIFY(!open(QStringLiteral("diary_11223344"))->hasTable(QStringLiteral("JrnlDocs")));
}

void TestServerSchema::diarySchemaRefusals() {
    const auto connection = open();
    // Without init the diary is refused with the message that names the init command.
    QVERIFY2(dataErrorOf([&] {
                 ServerSchema::createDiarySchema(*connection, QStringLiteral("12345678.mdb"));
             }).contains(QStringLiteral("请先运行 quillon-cli server init")),
             "a diary was made on a server without the layout");
    QCOMPARE(scalar(*m_admin, QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'diary%'")),
             QVariant(qint64(0)));
}

void TestServerSchema::deletedDayTakesItsPhotos() {
    ServerSchema::initServer(*m_admin);
    ServerSchema::createDiarySchema(*m_admin, QStringLiteral("12345678.mdb"));
    const auto diary = open(QStringLiteral("diary_12345678"));
    const QString day = QStringLiteral("INSERT INTO \"JrnlDocs\" (hd_date) VALUES (?1)");
    // lastInsertId gives the identity key of each new day, used as hd_did for its photos.
    const qint64 first = diary->execute(day, {QDate(2024, 5, 17)}).lastInsertId;
    const qint64 second = diary->execute(day, {QDate(2024, 5, 18)}).lastInsertId;
    const QString photo = QStringLiteral("INSERT INTO \"JrnlPhotos\" (hd_did, hd_order, hd_image) VALUES (?1, ?2, ?3)");
    // Two photos for the first day and one for the second, so the delete below shows it takes only
    // the deleted day's photos.
    for (const qint64 key : {first, first, second})
        diary->execute(photo, {key, 1, sqlBlob(QByteArray("\xff\xd8\xff", 3))});
    // No photo without its day.
    QVERIFY_THROWS_EXCEPTION(DataError, diary->execute(photo, {second + 100, 1, sqlBlob(QByteArray("x"))}));

    // Deleting the first day removes its two photos and leaves the second day's one.
    diary->execute(QStringLiteral("DELETE FROM \"JrnlDocs\" WHERE hd_did = ?1"), {first});
    QCOMPARE(scalar(*diary, QStringLiteral("SELECT count(*) FROM \"JrnlPhotos\" WHERE hd_did = ?1"), {first}),
             QVariant(qint64(0)));
    QCOMPARE(scalar(*diary, QStringLiteral("SELECT count(*) FROM \"JrnlPhotos\" WHERE hd_did = ?1"), {second}),
             QVariant(qint64(1)));
}

// Two administrators run init at the same moment, and two computers make
// the same diary: neither pair collides.
void TestServerSchema::simultaneousInits() {
    QList<int> results;
    QStringList failures;
    std::mutex lock;
    // Each thread opens its own connection; a DataError is noted under the mutex so the check
    // below sees it, and any other exception is not caught here.
    const auto run = [&](const std::function<void(PgConnection&)>& work) {
        try {
            const auto connection = open();
            work(*connection);
        } catch (const DataError& e) {
            const std::lock_guard<std::mutex> guard(lock);
            failures << e.message() + u' ' + e.details();
        }
    };
    const auto init = [&](PgConnection& connection) {
        const ServerSchema::InitResult result = ServerSchema::initServer(connection);
        const std::lock_guard<std::mutex> guard(lock);
        results << static_cast<int>(result);
    };
    const auto diary = [](PgConnection& connection) {
        ServerSchema::createDiarySchema(connection, QStringLiteral("12345678.mdb"));
    };
    {
        // Both threads run init at once; the pair below only starts after both have finished,
        // since making a diary needs the layout.
        std::thread a(run, init);
        std::thread b(run, init);
        a.join();
        b.join();
    }
    {
        std::thread a(run, diary);
        std::thread b(run, diary);
        a.join();
        b.join();
    }
    QCOMPARE(failures, QStringList());
    // Sorted because which thread creates the layout and which finds it done is not fixed.
    std::sort(results.begin(), results.end());
    QCOMPARE(results, (QList<int>{static_cast<int>(ServerSchema::InitResult::Created),
                                  static_cast<int>(ServerSchema::InitResult::UpToDate)}));
    QVERIFY(open(QStringLiteral("diary_12345678"))->hasTable(QStringLiteral("JrnlDocs")));
}

// The application's role, no superuser, can do what the program does once
// init has granted it its rights, and no more.
void TestServerSchema::applicationRoleRights() {
    // Appended to the connection string so the same database is reached signed in as AppRole.
    const QString asApp = QStringLiteral(" user=") + AppRole;
    ServerSchema::initServer(*m_admin);
    ServerSchema::createDiarySchema(*m_admin, QStringLiteral("11111111.mdb"));
    // Before the grant, AppRole cannot even read the recorded version; the error carries the
    // permission message.
    QVERIFY(dataErrorOf([&] {
                ServerSchema::recordedVersion(*PgConnection::open(m_conninfo + asApp, QStringLiteral("quillon")));
            }).contains(QStringLiteral("权限")));

    ServerSchema::grantApplicationRole(*m_admin, AppRole);
    const auto registry = PgConnection::open(m_conninfo + asApp, QStringLiteral("quillon"));
    // Checks that the rights below come from the grant, not from superuser power.
    QCOMPARE(scalar(*registry, QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")),
             QVariant(qint64(0)));
    QCOMPARE(ServerSchema::recordedVersion(*registry), ServerSchema::Version);
    // Registering: the user's row and the diary's schema, in one transaction.
    registry->transaction([&] {
        registry->execute(
            QStringLiteral("INSERT INTO \"JrnlUsers\" (hd_filename, hd_name, hd_pass) VALUES (?1, ?2, ?3)"),
            {QStringLiteral("22222222.mdb"), QStringLiteral("李四"), QStringLiteral("$argon2id$...")});
        ServerSchema::createDiarySchema(*registry, QStringLiteral("22222222.mdb"));
        registry->execute(
            QStringLiteral("INSERT INTO \"JrnlUserKeys\" (hd_filename, hd_signkey, hd_sealkey) VALUES (?1, ?2, ?3)"),
            {QStringLiteral("22222222.mdb"), QStringLiteral("ab01"), QStringLiteral("c2VhbGVk")});
    });
    registry->execute(QStringLiteral("UPDATE \"JrnlUsers\" SET hd_note = ?1"), {QStringLiteral("备注")});
    registry->execute(QStringLiteral("UPDATE \"JrnlUserKeys\" SET hd_signkey = ?1"), {QStringLiteral("cd02")});
    QCOMPARE(scalar(*registry, QStringLiteral("SELECT hd_signkey FROM \"JrnlUserKeys\"")),
             QVariant(QByteArray("cd02")));
    // One diary the administrator made before the grant and one AppRole made itself: both must be
    // fully usable by AppRole.
    for (const QString& schema : {QStringLiteral("diary_22222222"), QStringLiteral("diary_11111111")}) {
        const auto diary = PgConnection::open(m_conninfo + asApp, schema);
        const qint64 day =
            diary->execute(QStringLiteral("INSERT INTO \"JrnlDocs\" (hd_date) VALUES (?1)"), {QDate(2024, 5, 17)})
                .lastInsertId;
        QVERIFY(day > 0);
        diary->execute(QStringLiteral("INSERT INTO \"JrnlPhotos\" (hd_did, hd_order, hd_image) VALUES (?1, 1, ?2)"),
                       {day, sqlBlob(QByteArray("\xff\xd8", 2))});
        diary->execute(QStringLiteral("UPDATE \"JrnlDocs\" SET hd_plan = ?1"), {QStringLiteral("计划")});
        const qint64 key =
            diary->execute(QStringLiteral("INSERT INTO \"JrnlSignKeys\" (hd_name, hd_key) VALUES ('李四', 'ab01')"))
                .lastInsertId;
        QVERIFY(key > 0);
        diary->execute(
            QStringLiteral("INSERT INTO \"JrnlSignatures\" (hd_kid, hd_did, hd_dayform) VALUES (?1, ?2, ?3)"),
            {key, day, sqlBlob(QByteArray("date\0x", 7))});
        // Deleting the day is allowed; its signature stays, with its blob and the zero byte inside
        // it intact.
        QCOMPARE(diary->execute(QStringLiteral("DELETE FROM \"JrnlDocs\"")).changes, qint64(1));
        QCOMPARE(scalar(*diary, QStringLiteral("SELECT hd_dayform FROM \"JrnlSignatures\"")),
                 QVariant(QByteArray("date\0x", 7)));
    }
    // The registry's layout is the administrator's.
    for (const QString& statement : {QStringLiteral("DROP TABLE quillon.\"JrnlUsers\""),
                                     QStringLiteral("ALTER TABLE quillon.\"JrnlUsers\" "
                                                    "ADD COLUMN x text"),
                                     QStringLiteral("UPDATE quillon.schema_version SET version = 2"),
                                     QStringLiteral("CREATE TABLE quillon.x (y text)")})
        QVERIFY2(dataErrorOf([&] { registry->executeScript(statement); }).contains(QStringLiteral("权限")),
                 qPrintable(statement));
    // The refused UPDATE left the version as init recorded it.
    QCOMPARE(ServerSchema::recordedVersion(*m_admin), ServerSchema::Version);
}

void TestServerSchema::badRolesRefused_data() {
    QTest::addColumn<QString>("role");
    // Names with capitals, a hyphen, quotes and a statement, an empty name and a role that does
    // not exist are all refused.
    QTest::newRow("capitals") << "Quillon";
    QTest::newRow("hyphen") << "app-role";
    QTest::newRow("statement") << "x\"; DROP ROLE quillon_admin; --";
    QTest::newRow("empty") << "";
    QTest::newRow("no such role") << "no_such_role";
}

void TestServerSchema::badRolesRefused() {
    QFETCH(QString, role);
    ServerSchema::initServer(*m_admin);
    QVERIFY_THROWS_EXCEPTION(DataError, ServerSchema::grantApplicationRole(*m_admin, role));
    // The role the statement row tries to drop is still there.
    QCOMPARE(scalar(*m_admin, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'quillon_admin'")),
             QVariant(qint64(1)));
}

// A database of layout 1, with a diary the administrator made and granted to
// the application's role, one the application's role registered, and a
// backup of that one, comes out of init as a database of layout 2 made anew
// would be, its rows and its rights kept.
void TestServerSchema::layoutOneUpgraded() {
    const QString asApp = QStringLiteral(" user=") + AppRole;
    // ServerLayoutOne builds the registry and diaries as layout 1 had them, to upgrade from.
    ServerLayoutOne::makeRegistry(*m_admin);
    ServerLayoutOne::grantApplicationRole(*m_admin, Database, AppRole);
    ServerLayoutOne::makeDiary(*m_admin, QStringLiteral("diary_11111111"));
    // The diary the administrator made needs explicit rights for AppRole; the ones AppRole makes
    // below are its own.
    m_admin->executeScript(QStringLiteral("GRANT USAGE ON SCHEMA diary_11111111 TO %1; GRANT SELECT, INSERT, UPDATE, "
                                          "DELETE ON ALL TABLES IN SCHEMA diary_11111111 TO %1")
                               .arg(AppRole));
    const auto app = PgConnection::open(m_conninfo + asApp, QStringLiteral("quillon"));
    const QStringList diaries{QStringLiteral("diary_11111111"), QStringLiteral("diary_22222222"),
                              QStringLiteral("diary_22222222_20240101_080000")};
    // AppRole makes the second diary and its backup, whose name has the stamp followed by a date
    // and time, so both schemas belong to AppRole.
    for (const QString& schema : diaries.mid(1))
        ServerLayoutOne::makeDiary(*app, schema);
    app->execute(QStringLiteral("INSERT INTO \"JrnlUsers\" (hd_filename, hd_name) VALUES ('22222222.mdb', '李四')"));
    // Each diary gets one day whose plan is the schema's own name, checked after the upgrade.
    for (const QString& schema : diaries)
        app->execute(QStringLiteral("INSERT INTO \"%1\".\"JrnlDocs\" (hd_date, hd_plan) VALUES (?1, ?2)").arg(schema),
                     {QDate(2024, 5, 17), schema});
    QMap<QString, QStringList> before;
    for (const QString& schema : diaries + QStringList{QStringLiteral("quillon")})
        before.insert(schema, catalog(*m_admin, schema));

    // The program refuses it until init has run.
    QCOMPARE(ServerSchema::recordedVersion(*app), 1);
    // Both checking the layout and making a diary are refused, with the message that the layout is
    // from an earlier version and names init.
    for (const QString& refusal : {dataErrorOf([&] { ServerSchema::requireCurrent(*app); }), dataErrorOf([&] {
                                       ServerSchema::createDiarySchema(*app, QStringLiteral("33333333.mdb"));
                                   })})
        QVERIFY2(
            refusal.contains(QStringLiteral("（版本 1）是本程序以前的版本建立的，请先运行 quillon-cli server init")),
            qPrintable(refusal));

    // The administrator runs init on a fresh connection and gets Upgraded, not UpToDate.
    QCOMPARE(ServerSchema::initServer(*open()), ServerSchema::InitResult::Upgraded);
    QCOMPARE(ServerSchema::recordedVersion(*app), ServerSchema::Version);
    QCOMPARE(serverColumns(*m_admin, QStringLiteral("quillon"), QStringLiteral("JrnlUserKeys")),
             expectedColumns(Schema::JrnlUserKeys()));
    QCOMPARE(primaryKey(*m_admin, QStringLiteral("quillon"), QStringLiteral("JrnlUserKeys")),
             QStringList{QStringLiteral("hd_filename")});
    // A diary made after the upgrade is the reference layout every upgraded diary must match.
    ServerSchema::createDiarySchema(*app, QStringLiteral("33333333.mdb"));
    const QStringList fresh = layoutOf(*m_admin, QStringLiteral("diary_33333333"));
    for (const QString& schema : diaries) {
        QCOMPARE(layoutOf(*m_admin, schema), fresh);
        // Every table added during the upgrade belongs to the schema's owner, so AppRole owns the
        // new tables in its own diaries.
        QCOMPARE(foreignOwned(*m_admin, schema), QStringList());
        // What was there stays as it was.
        const QStringList after = catalog(*m_admin, schema);
        // Each relation from before is still there with the same oid and xmin; new relations may
        // be added.
        for (const QString& line : before.value(schema))
            QVERIFY2(after.contains(line), qPrintable(schema + u' ' + line));
        QCOMPARE(scalar(*app, QStringLiteral("SELECT hd_plan FROM \"%1\".\"JrnlDocs\"").arg(schema)),
                 QVariant(schema.toUtf8()));
        // The application's role works with the new tables as with the old.
        const qint64 key =
            app->execute(QStringLiteral("INSERT INTO \"%1\".\"JrnlSignKeys\" (hd_name, hd_key) VALUES ('李四', 'ab')")
                             .arg(schema))
                .lastInsertId;
        app->execute(
            QStringLiteral("INSERT INTO \"%1\".\"JrnlSignatures\" (hd_kid, hd_dayform) VALUES (?1, ?2)").arg(schema),
            {key, sqlBlob(QByteArray("\x00\xff", 2))});
        QCOMPARE(app->execute(QStringLiteral("DELETE FROM \"%1\".\"JrnlSignatures\"").arg(schema)).changes, qint64(1));
    }
    for (const QString& line : before.value(QStringLiteral("quillon")))
        QVERIFY2(catalog(*m_admin, QStringLiteral("quillon")).contains(line), qPrintable(line));
    // AppRole can insert and update keys in the registry after the upgrade.
    app->execute(
        QStringLiteral("INSERT INTO \"JrnlUserKeys\" (hd_filename, hd_signkey) VALUES ('22222222.mdb', 'ab')"));
    QCOMPARE(app->execute(QStringLiteral("UPDATE \"JrnlUserKeys\" SET hd_sealkey = 'x'")).changes, qint64(1));
    QCOMPARE(scalar(*app, QStringLiteral("SELECT hd_name FROM \"JrnlUsers\"")),
             QVariant(QStringLiteral("李四").toUtf8()));

    // Once is enough.
    QMap<QString, QStringList> upgraded;
    for (const QString& schema : diaries + QStringList{QStringLiteral("quillon")})
        upgraded.insert(schema, catalog(*m_admin, schema));
    // A second init reports UpToDate and leaves every catalog as the upgrade left it.
    QCOMPARE(ServerSchema::initServer(*open()), ServerSchema::InitResult::UpToDate);
    for (const QString& schema : diaries + QStringList{QStringLiteral("quillon")})
        QCOMPARE(catalog(*m_admin, schema), upgraded.value(schema));
}

// The database's owner, no superuser, upgrades: the diaries of the
// application's role get their tables from that role once the owner may act
// for it; until then init changes nothing, and says whose diary stopped it.
void TestServerSchema::upgradeActsAsEachOwner() {
    // CREATE on the database lets Owner make the registry's schema and a diary without superuser
    // rights.
    m_admin->executeScript(QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2").arg(Database, Owner));
    const auto owner = PgConnection::open(m_conninfo + QStringLiteral(" user=") + Owner, QStringLiteral("quillon"));
    ServerLayoutOne::makeRegistry(*owner);
    ServerLayoutOne::grantApplicationRole(*m_admin, Database, AppRole);
    ServerLayoutOne::makeDiary(*owner, QStringLiteral("diary_11111111"));
    const auto app = PgConnection::open(m_conninfo + QStringLiteral(" user=") + AppRole, QStringLiteral("quillon"));
    ServerLayoutOne::makeDiary(*app, QStringLiteral("diary_22222222"));
    const QStringList schemas{QStringLiteral("quillon"), QStringLiteral("diary_11111111"),
                              QStringLiteral("diary_22222222")};
    QStringList before;
    for (const QString& schema : schemas)
        before << catalog(*m_admin, schema);

    // Init run by Owner is refused and names the diary and the role that owns it.
    const QString refusal = dataErrorOf([&] { ServerSchema::initServer(*owner); });
    QVERIFY2(refusal.contains(QStringLiteral("模式 diary_22222222 属于数据库角色“%1”").arg(AppRole)),
             qPrintable(refusal));
    QStringList after;
    for (const QString& schema : schemas)
        after << catalog(*m_admin, schema);
    // The refusal left every schema as it was, the registry's included, and the version stays 1.
    QCOMPARE(after, before);
    QCOMPARE(ServerSchema::recordedVersion(*owner), 1);

    // Membership of AppRole lets Owner act as that role for its diaries.
    m_admin->executeScript(QStringLiteral("GRANT %1 TO %2").arg(AppRole, Owner));
    // Owner is still not a superuser, so the upgrade below works with these grants alone.
    QCOMPARE(scalar(*owner, QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")),
             QVariant(qint64(0)));
    QCOMPARE(ServerSchema::initServer(*owner), ServerSchema::InitResult::Upgraded);
    QCOMPARE(ServerSchema::recordedVersion(*app), ServerSchema::Version);
    // No table added in any schema belongs to anyone but that schema's owner.
    for (const QString& schema : schemas)
        QCOMPARE(foreignOwned(*m_admin, schema), QStringList());
    QVERIFY(open(QStringLiteral("diary_22222222"))->hasTable(QStringLiteral("JrnlSignatures")));
    QVERIFY(open(QStringLiteral("diary_11111111"))->hasTable(QStringLiteral("JrnlSignKeys")));
    // Its diary is the application's role's own, to replace as before.
    app->executeScript(QStringLiteral("DROP SCHEMA diary_22222222 CASCADE"));
}

// The schema tests run without a GUI application.
QTEST_GUILESS_MAIN(TestServerSchema)
#include "tst_serverschema.moc"
