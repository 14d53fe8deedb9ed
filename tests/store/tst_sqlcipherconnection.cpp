#include "core/AppSettings.h"
#include "core/DataError.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "util/TestWorld.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <stdexcept>

namespace {

// Kinds of input that open() must refuse; each value selects one branch of makeBadFile and one row
// of openRejectsBadFile_data.
enum class BadFile {
    Missing,
    Folder,
    MissingFolder,
    Empty,
    Text,
    Plain,
    OtherKey,
    Truncated,
    OtherPasswordSetting,
    EmptyPasswordSetting
};

// Opens an existing file with the password AppSettings gives by default; the caller owns the
// connection through the returned unique_ptr.
std::unique_ptr<SqlCipherConnection> openDb(const QString& path) {
    return SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
}

QStringList columnNames(Connection& connection, const QString& table) {
    QStringList names;
    for (const SqlRow& row : connection.select(QStringLiteral("PRAGMA table_info(%1)").arg(table)).rows)
        names << QString::fromUtf8(row.at(1).toByteArray());
    return names;
}

// Expected column order for a TableDef: every plain column first, then every blob column.
// Comparing this with columnNames requires created tables to put their blobs last.
QStringList schemaNames(const TableDef& table) {
    QStringList names;
    for (const ColumnDef& column : table.columns)
        names << column.name;
    for (const BlobDef& blob : table.blobs)
        names << blob.name;
    return names;
}

// Returns the single cell of a one-row, one-column result. Any other shape yields a marker string
// instead, so a QCOMPARE against the expected value fails and prints that marker rather than
// indexing past the rows. Example: SELECT count(*) on an empty table gives one row holding
// QVariant(0LL).
QVariant scalar(Connection& connection, const QString& sql, const QVariantList& params = {}) {
    const QueryResult result = connection.select(sql, params);
    if (result.rows.size() != 1 || result.rows.front().size() != 1)
        return QStringLiteral("<not one value>");
    return result.rows.front().front();
}

// The literal holds 16 bytes, the text plus its closing zero byte, which is how an unencrypted
// SQLite file begins; the tests take a match to mean the file was written without a key.
bool isPlainSqlite(const QByteArray& bytes) {
    return bytes.startsWith(QByteArrayLiteral("SQLite format 3\0"));
}

// Leaves at the returned path something that is not a database of ours.
QString makeBadFile(const TestWorld& world, BadFile kind) {
    // The kinds that write something all use this one path; the kinds that return early hand back
    // a different path instead.
    const QString path = world.path(QStringLiteral("UsersData/bad.mdb"));
    switch (kind) {
    // Nothing is written, so the path names no file.
    case BadFile::Missing:
        break;
    // A directory takes the file's name, so open() finds a folder where it expects a file.
    case BadFile::Folder:
        QDir().mkpath(path);
        break;
    // The gone folder is never created, and the early return skips the final return of path.
    case BadFile::MissingFolder:
        return world.path(QStringLiteral("UsersData/gone/bad.mdb"));
    case BadFile::Empty:
        // A file of zero bytes.
        TestWorld::writeBytes(path, QByteArray());
        break;
    case BadFile::Text:
        // A UTF-8 text file with CRLF line ends and no database header.
        TestWorld::writeBytes(path, QByteArrayLiteral("2024-05-17 晴\r\n今天浇筑二层楼板。\r\n"));
        break;
    case BadFile::Plain: {
        // Straight through the engine: a connection of ours always sets a key.
        sqlite3* db = nullptr;
        // Return codes are not checked here; openRejectsBadFile checks the header afterwards, so a
        // failed write shows up there.
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Only the JrnlClassDocs table is created, enough to give the file a real schema page.
        sqlite3_exec(db, Schema::createTableSql(Schema::JrnlClassDocs()).toUtf8().constData(), nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
        break;
    }
    case BadFile::OtherKey: {
        // A full diary made through create() with a different password and one row: a valid
        // encrypted database that open() with the world's password must refuse. The connection
        // ends with this block, before the test opens the file.
        auto connection = SqlCipherConnection::create(path, QStringLiteral("not-our-key"));
        Schema::createDiary(*connection);
        connection->execute(QStringLiteral("INSERT INTO JrnlClassDocs (hd_name) VALUES (?1)"),
                            {QStringLiteral("钢筋班")});
        break;
    }
    case BadFile::Truncated: {
        // Keeps the first half of the template's bytes; a 40960-byte template, for example,
        // becomes a 20480-byte file.
        const QByteArray bytes = TestWorld::readBytes(world.templatePath());
        TestWorld::writeBytes(path, bytes.left(bytes.size() / 2));
        break;
    }
    case BadFile::OtherPasswordSetting:
        // Only the setting changes; the template keeps its bytes, and the test then calls open()
        // with world.password().
        world.setSetting(QStringLiteral("Database/Password"), QStringLiteral("840"));
        return world.templatePath();
    case BadFile::EmptyPasswordSetting:
        // The setting is stored as an empty string.
        world.setSetting(QStringLiteral("Database/Password"), QString());
        return world.templatePath();
    }
    // Reached by the kinds that left something, or nothing, at the shared path.
    return path;
}

} // namespace

// Lets BadFile values travel through QVariant in QTest data columns.
Q_DECLARE_METATYPE(BadFile)

class TestSqlCipherConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each private slot as a test function; a slot named X_data fills the table of rows
    // that X is then run once for.
    void templatesHoldEmptySchemaTables_data();
    void templatesHoldEmptySchemaTables();
    void createdFileIsEncrypted();
    void createRefusesExistingFile();

    void openRejectsBadFile_data();
    void openRejectsBadFile();

    void missingTableRaises();
    void parametersArePlainValues_data();
    void parametersArePlainValues();
    void autoIncrementNeverReusesKeys();
    void emptyDateReadsAsNoDate();
    void journalAndSynchronousModes_data();
    void journalAndSynchronousModes();
    void lockedFileRaisesAfterTimeout();
    void datesOutsideTheTextFormAreNeverBound_data();
    void datesOutsideTheTextFormAreNeverBound();
    void failedStatementKeepsItsTextOutOfTheMessage_data();
    void failedStatementKeepsItsTextOutOfTheMessage();
    void exportBlockedByALockSaysTheFileIsInUse();
    void exportKeepsTheVersionNumber();
    void blobsAreStoredAsTheyAre_data();
    void blobsAreStoredAsTheyAre();
    void transactionKeepsAllOrNothing_data();
    void transactionKeepsAllOrNothing();
};

// Each row names a template file under CommDataFolder and the tables it alone should hold: the
// registry only the users table, the diary template the four diary tables.
void TestSqlCipherConnection::templatesHoldEmptySchemaTables_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");

    QTest::newRow("registry") << Schema::RegistryFile() << QStringList{Schema::JrnlUsers().name};
    QTest::newRow("diary") << Schema::DiaryTemplateFile()
                           << QStringList{Schema::JrnlDocs().name, Schema::JrnlClassStatus().name,
                                          Schema::JrnlClassDocs().name, Schema::JrnlPhotos().name};
}

// Opens a shipped template with the fixed password and checks, for all five known tables, that
// hasTable agrees with the row's list and that each present table has the schema's columns in
// order and no rows.
void TestSqlCipherConnection::templatesHoldEmptySchemaTables() {
    QFETCH(QString, file);
    QFETCH(QStringList, tables);

    TestWorld world;
    // The fixture's password is checked first, so a changed TestWorld default fails here rather
    // than as an open error below.
    QCOMPARE(world.password(), QStringLiteral("839"));
    const QString path = world.path(Schema::CommDataFolder() + file);
    // The template must be encrypted on disk before anything opens it.
    QVERIFY(!isPlainSqlite(TestWorld::readBytes(path)));

    auto connection = SqlCipherConnection::open(path, QStringLiteral("839"));
    QCOMPARE(connection->path(), path);
    const TableDef* all[] = {&Schema::JrnlUsers(), &Schema::JrnlDocs(), &Schema::JrnlClassStatus(),
                             &Schema::JrnlClassDocs(), &Schema::JrnlPhotos()};
    for (const TableDef* table : all) {
        QCOMPARE(connection->hasTable(table->name), tables.contains(table->name));
        // Tables that should be absent skip the column and row checks.
        if (!tables.contains(table->name))
            continue;
        QCOMPARE(columnNames(*connection, table->name), schemaNames(*table));
        // An empty table counts as the integer QVariant(0LL).
        QCOMPARE(scalar(*connection, QStringLiteral("SELECT count(*) FROM %1").arg(table->name)), QVariant(0LL));
    }
}

// Writes a known marker through a new connection, then inspects the raw bytes: they must not begin
// with the plain header nor contain the marker's UTF-8, yet reopening with the same password reads
// the marker back.
void TestSqlCipherConnection::createdFileIsEncrypted() {
    TestWorld world;
    const QString path = world.path(QStringLiteral("UsersData/new.mdb"));
    const QString marker = QStringLiteral("plain-marker-4711");
    {
        // This connection lives only in the enclosing block, so it is gone before the file's bytes
        // are read below.
        auto connection = SqlCipherConnection::create(path, AppSettings::defaultDatabasePassword());
        Schema::createDiary(*connection);
        connection->execute(QStringLiteral("INSERT INTO JrnlClassDocs (hd_name) VALUES (?1)"), {marker});
    }
    const QByteArray bytes = TestWorld::readBytes(path);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!isPlainSqlite(bytes));
    QVERIFY(!bytes.contains(marker.toUtf8()));

    auto connection = openDb(path);
    // Text comes back as UTF-8 bytes in a QByteArray, not as a QString, hence toUtf8 on the
    // expected side.
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT hd_name FROM JrnlClassDocs")), QVariant(marker.toUtf8()));
}

// create() on a path that already holds a file must throw a DataError naming the path and leave
// the file byte for byte as it was.
void TestSqlCipherConnection::createRefusesExistingFile() {
    TestWorld world;
    const QByteArray before = TestWorld::readBytes(world.templatePath());
    try {
        SqlCipherConnection::create(world.templatePath(), AppSettings::defaultDatabasePassword());
        QFAIL("create() accepted a file that exists");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(world.templatePath()), qPrintable(e.message()));
    }
    QCOMPARE(TestWorld::readBytes(world.templatePath()), before);
}

// One row per BadFile value, named for what sits at the path.
void TestSqlCipherConnection::openRejectsBadFile_data() {
    QTest::addColumn<BadFile>("kind");

    QTest::newRow("missing file") << BadFile::Missing;
    QTest::newRow("folder in place of the file") << BadFile::Folder;
    QTest::newRow("missing folder") << BadFile::MissingFolder;
    QTest::newRow("empty file") << BadFile::Empty;
    QTest::newRow("text file") << BadFile::Text;
    QTest::newRow("plain sqlite file") << BadFile::Plain;
    QTest::newRow("keyed with another password") << BadFile::OtherKey;
    QTest::newRow("truncated to half") << BadFile::Truncated;
    QTest::newRow("password setting changed") << BadFile::OtherPasswordSetting;
    QTest::newRow("password setting empty") << BadFile::EmptyPasswordSetting;
}

// For each bad kind, open() must throw a DataError whose message names the path and whose what()
// carries the same text, and must leave the path as it found it: same existence, same folder or
// file, same bytes, and no -journal or -wal file beside it.
void TestSqlCipherConnection::openRejectsBadFile() {
    QFETCH(BadFile, kind);

    TestWorld world;
    const QString path = makeBadFile(world, kind);
    // Guards the fixture: unless the unkeyed write produced a plain SQLite header, this row would
    // not test what its name says.
    if (kind == BadFile::Plain)
        QVERIFY2(isPlainSqlite(TestWorld::readBytes(path)), "fixture: a file without a key is plain SQLite");
    // Snapshots taken before open() so the checks below show it created, removed or changed
    // nothing at the path.
    const bool existed = QFileInfo::exists(path);
    const bool wasFolder = QFileInfo(path).isDir();
    const QByteArray before = TestWorld::readBytes(path);

    bool raised = false;
    try {
        SqlCipherConnection::open(path, world.password());
    } catch (const DataError& e) {
        raised = true;
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        // Code that reads what() must see the same text the user is shown.
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
    }
    QVERIFY2(raised, "open() accepted a file that is not a database of ours");

    QCOMPARE(QFileInfo::exists(path), existed);
    QCOMPARE(QFileInfo(path).isDir(), wasFolder);
    QCOMPARE(TestWorld::readBytes(path), before);
    // A refused open may leave neither the rollback journal nor the write-ahead log beside the
    // path.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
}

// Both select and execute on a missing table must raise DataError, and the execute error must name
// the connection's file.
void TestSqlCipherConnection::missingTableRaises() {
    TestWorld world;
    auto connection = openDb(world.makeDiary(QStringLiteral("diary.mdb")));
    // This macro checks only the exception type, not the message.
    QVERIFY_THROWS_EXCEPTION(DataError, connection->select(QStringLiteral("SELECT * FROM NoSuchTable")));
    try {
        connection->execute(QStringLiteral("INSERT INTO NoSuchTable (x) VALUES (?1)"), {1});
        QFAIL("insert into a missing table succeeded");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(connection->path()), qPrintable(e.message()));
    }
    // The connection stays usable after a failed statement.
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT count(*) FROM JrnlDocs")), QVariant(0LL));
}

// Names and charges full of quotes, semicolons, comment marks and a whole statement; bound as
// parameters they must be stored as literal text and never run.
void TestSqlCipherConnection::parametersArePlainValues_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("charge");

    QTest::newRow("double quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"");
    QTest::newRow("single quote") << QStringLiteral("O'Brien") << QStringLiteral("'");
    QTest::newRow("semicolon and comment") << QStringLiteral("a; b -- c") << QStringLiteral(";--");
    QTest::newRow("statement in a value")
        << QStringLiteral("x'); DROP TABLE JrnlDocs; --") << QStringLiteral("\" OR \"1\"=\"1");
    QTest::newRow("chinese") << QStringLiteral("木工班“张”；--") << QStringLiteral("王工'");
}

// Inserts name as a QString and charge as UTF-8 bytes, then searches with the two types swapped;
// one row must match, so both kinds bind as the same text.
void TestSqlCipherConnection::parametersArePlainValues() {
    QFETCH(QString, name);
    QFETCH(QString, charge);

    TestWorld world;
    auto connection = openDb(world.makeDiary(QStringLiteral("diary.mdb")));
    connection->execute(QStringLiteral("INSERT INTO JrnlClassDocs (hd_name, hd_charge) VALUES (?1, ?2)"),
                        {name, charge.toUtf8()});

    const QueryResult found = connection->select(
        QStringLiteral("SELECT hd_name, hd_charge FROM JrnlClassDocs WHERE hd_name=?1 AND hd_charge=?2"),
        {name.toUtf8(), charge});
    QCOMPARE(found.rows.size(), size_t(1));
    QCOMPARE(found.rows.front().at(0), QVariant(name.toUtf8()));
    QCOMPARE(found.rows.front().at(1), QVariant(charge.toUtf8()));
    // Exactly one row, so no value split the insert into extra statements.
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT count(*) FROM JrnlClassDocs")), QVariant(1LL));
    // JrnlDocs still exists after storing a value that contains DROP TABLE JrnlDocs.
    QVERIFY(connection->hasTable(QStringLiteral("JrnlDocs")));
}

// Inserts days 1 to 3 and gets keys 1, 2 and 3, deletes key 3, then inserts again in a fresh
// connection: the new key must be 4, and the kept keys read 1, 2, 4. Plain rowid numbering takes
// one more than the largest key left and would hand out 3 again here.
void TestSqlCipherConnection::autoIncrementNeverReusesKeys() {
    TestWorld world;
    const QString path = world.makeDiary(QStringLiteral("diary.mdb"));
    const QString insert = QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES (?1, ?2)");
    {
        auto connection = openDb(path);
        for (int day = 1; day <= 3; ++day) {
            // Each insert binds a QDate and changes one row; its key equals the day number because
            // the diary starts empty.
            const ExecResult r = connection->execute(insert, {QDate(2024, 5, day), QStringLiteral("第%1天").arg(day)});
            QCOMPARE(r.changes, qint64(1));
            QCOMPARE(r.lastInsertId, qint64(day));
        }
        QCOMPARE(connection->execute(QStringLiteral("DELETE FROM JrnlDocs WHERE hd_did=?1"), {3}).changes, qint64(1));
    }
    // A new connection, so the key cannot come from anything held in memory.
    auto connection = openDb(path);
    const ExecResult r = connection->execute(insert, {QDate(2024, 5, 4), QStringLiteral("第4天")});
    QCOMPARE(r.lastInsertId, qint64(4));
    const QueryResult keys = connection->select(QStringLiteral("SELECT hd_did FROM JrnlDocs ORDER BY hd_did"));
    QCOMPARE(keys.rows.size(), size_t(3));
    QCOMPARE(keys.rows.at(0).at(0), QVariant(1LL));
    QCOMPARE(keys.rows.at(1).at(0), QVariant(2LL));
    QCOMPARE(keys.rows.at(2).at(0), QVariant(4LL));
}

// Writes the date column as raw text through a script rather than binding: an empty text must read
// back as a null QVariant, and a 'YYYY-MM-DD hh:mm:ss' text as a QDateTime in UTC.
void TestSqlCipherConnection::emptyDateReadsAsNoDate() {
    TestWorld world;
    auto connection = openDb(world.makeDiary(QStringLiteral("diary.mdb")));
    connection->executeScript(QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES (''); "
                                             "INSERT INTO JrnlDocs (hd_date) VALUES ('2026-12-01 08:30:00')"));
    const QueryResult dates = connection->select(QStringLiteral("SELECT hd_date FROM JrnlDocs ORDER BY hd_did"));
    QVERIFY(dates.rows.at(0).at(0).isNull());
    QCOMPARE(dates.rows.at(1).at(0), QVariant(QDateTime(QDate(2026, 12, 1), QTime(8, 30), Qt::UTC)));
}

// Runs the check for a newly created file and for an opened one.
void TestSqlCipherConnection::journalAndSynchronousModes_data() {
    QTest::addColumn<bool>("created");

    QTest::newRow("opened") << false;
    QTest::newRow("created") << true;
}

// Both kinds of connection must run in rollback-journal delete mode with synchronous at 2, which
// the engine calls FULL; in delete mode a commit removes the journal file, which later tests look
// for.
void TestSqlCipherConnection::journalAndSynchronousModes() {
    QFETCH(bool, created);

    TestWorld world;
    auto connection = created ? SqlCipherConnection::create(world.path(QStringLiteral("UsersData/new.mdb")),
                                                            AppSettings::defaultDatabasePassword())
                              : openDb(world.makeDiary(QStringLiteral("diary.mdb")));
    QCOMPARE(scalar(*connection, QStringLiteral("PRAGMA journal_mode")), QVariant(QByteArrayLiteral("delete")));
    QCOMPARE(scalar(*connection, QStringLiteral("PRAGMA synchronous")), QVariant(2LL));
}

// Two connections on one file: holder takes an exclusive lock and writes, so other's insert must
// give up and raise a DataError naming the path. After holder commits, other sees only holder's
// row and can write again.
void TestSqlCipherConnection::lockedFileRaisesAfterTimeout() {
    TestWorld world;
    const QString path = world.makeDiary(QStringLiteral("diary.mdb"));
    const QString insert = QStringLiteral("INSERT INTO JrnlClassDocs (hd_name) VALUES (?1)");
    auto holder = openDb(path);
    auto other = openDb(path);

    // The exclusive lock is held from here until the COMMIT below.
    holder->executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
    holder->execute(insert, {QStringLiteral("held")});
    try {
        other->execute(insert, {QStringLiteral("blocked")});
        QFAIL("a write went through an exclusive lock");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    holder->executeScript(QStringLiteral("COMMIT"));

    const QueryResult rows = other->select(QStringLiteral("SELECT hd_name FROM JrnlClassDocs"));
    QCOMPARE(rows.rows.size(), size_t(1));
    QCOMPARE(rows.rows.front().front(), QVariant(QByteArrayLiteral("held")));
    // The commit in delete mode removed the journal, so none is left.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    // Once the lock is gone the same connection writes again.
    QCOMPARE(other->execute(insert, {QStringLiteral("after")}).changes, qint64(1));
}

// Years the four-digit text form cannot hold, with and without a time, and a null QDate, which
// must be refused in the same way.
void TestSqlCipherConnection::datesOutsideTheTextFormAreNeverBound_data() {
    QTest::addColumn<QVariant>("date");

    QTest::newRow("year 10000") << QVariant(QDate(10000, 1, 1));
    QTest::newRow("year -1") << QVariant(QDate(-1, 12, 31));
    QTest::newRow("year 10000 with a time") << QVariant(QDateTime(QDate(10000, 6, 1), QTime(8, 30), Qt::UTC));
    QTest::newRow("no date") << QVariant(QDate());
}

// The text form has four-digit years: a date it cannot hold is refused rather
// than stored as an empty text.
void TestSqlCipherConnection::datesOutsideTheTextFormAreNeverBound() {
    QFETCH(QVariant, date);

    TestWorld world;
    const QString path = world.makeDiary(QStringLiteral("diary.mdb"));
    auto connection = openDb(path);
    try {
        connection->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES (?1, ?2)"),
                            {date, QStringLiteral("远方的一天")});
        QFAIL("a date outside years 1 to 9999 was bound");
    } catch (const DataError& e) {
        // The message must name the file and mention 9999, the largest year allowed.
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("9999")), qPrintable(e.message()));
    }
    // The refused insert left no row.
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT count(*) FROM JrnlDocs")), QVariant(0LL));
    // The edges themselves are kept.
    connection->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES (?1), (?2)"),
                        {QDate(1, 1, 1), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)});
    // Shows the stored text forms: a QDate as 0001-01-01, a QDateTime with milliseconds as
    // 9999-12-31 23:59:59.000, the two values joined by a bar.
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT group_concat(hd_date, '|') FROM JrnlDocs")),
             QVariant(QByteArrayLiteral("0001-01-01|9999-12-31 23:59:59.000")));
}

// Each row is a statement that fails for a different reason, its parameters, and the word the
// engine's report quotes from it; the duplicate-key row reuses key 1, taken by the row the test
// inserts first.
void TestSqlCipherConnection::failedStatementKeepsItsTextOutOfTheMessage_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("quoted"); // what the engine's report quotes of the statement

    QTest::newRow("syntax error") << QStringLiteral("INSERT INTO JrnlClassDocs (hd_name) VALUES (?1) WHERE hd_sid=1")
                                  << QVariantList{QStringLiteral("钢筋班")} << QStringLiteral("WHERE");
    QTest::newRow("missing table") << QStringLiteral("SELECT hd_name FROM NoSuchTable WHERE hd_sid=?1")
                                   << QVariantList{1} << QStringLiteral("NoSuchTable");
    QTest::newRow("duplicate key") << QStringLiteral("INSERT INTO JrnlClassDocs (hd_sid, hd_name) VALUES (?1, ?2)")
                                   << QVariantList{1, QStringLiteral("木工班")} << QStringLiteral("VALUES");
}

// The user reads what went wrong with which file; the statement, and the
// engine's report where it quotes the statement, stay in the details.
void TestSqlCipherConnection::failedStatementKeepsItsTextOutOfTheMessage() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QString, quoted);

    TestWorld world;
    const QString path = world.makeDiary(QStringLiteral("diary.mdb"));
    auto connection = openDb(path);
    // The table starts empty, so this row gets key 1 and the duplicate-key row collides with it.
    connection->execute(QStringLiteral("INSERT INTO JrnlClassDocs (hd_name) VALUES (?1)"), {QStringLiteral("钢筋班")});
    try {
        connection->execute(sql, params);
        QFAIL("the statement succeeded");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        // Neither the SQL keywords, the fixed word in this list, nor the quoted fragment may reach
        // the message.
        for (const QString& word : {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("语句"), quoted})
            QVERIFY2(!e.message().contains(word), qPrintable(e.message()));
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
        // The details keep the full statement text and the engine's quoted fragment.
        QVERIFY2(e.details().contains(sql), qPrintable(e.details()));
        QVERIFY2(e.details().contains(quoted), qPrintable(e.details()));
    }
    // The failed statement changed nothing: the single row from before remains.
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT count(*) FROM JrnlClassDocs")), QVariant(1LL));
}

// sqlcipher_export reports a lock it meets only as the engine's text under a
// generic code; the user still reads that the file is in use.
void TestSqlCipherConnection::exportBlockedByALockSaysTheFileIsInUse() {
    TestWorld world;
    const QString path = world.makeDiary(QStringLiteral("diary.mdb"));
    const QString insert = QStringLiteral("INSERT INTO JrnlClassDocs (hd_name) VALUES (?1)");
    // exportTo writes into empty files that are there.
    const QString first = world.path(QStringLiteral("first.mdb"));
    const QString copy = world.path(QStringLiteral("second.mdb"));
    // Both target files exist and are empty before any export.
    QVERIFY(TestWorld::writeBytes(first, QByteArray()));
    QVERIFY(TestWorld::writeBytes(copy, QByteArray()));
    auto exporter = openDb(path);
    auto holder = openDb(path);
    // Holder's exclusive lock and pending write block the exporter from reading the file.
    holder->executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
    holder->execute(insert, {QStringLiteral("held")});
    try {
        exporter->exportTo(first, AppSettings::defaultDatabasePassword());
        QFAIL("the export read through an exclusive lock");
    } catch (const DataError& e) {
        // The user message is the fixed in-use text with the source path in it.
        QCOMPARE(e.message(), QStringLiteral("数据库文件“%1”正被其他程序使用，请稍后再试。").arg(path));
        // The details name the export step that met the lock.
        QVERIFY2(e.details().contains(QStringLiteral("sqlcipher_export")), qPrintable(e.details()));
    }
    holder->executeScript(QStringLiteral("COMMIT"));

    // The failed export left nothing open: the same connection exports again.
    exporter->exportTo(copy, AppSettings::defaultDatabasePassword());
    // The copy opens with the default password and holds only holder's committed row.
    QCOMPARE(scalar(*openDb(copy), QStringLiteral("SELECT group_concat(hd_name) FROM JrnlClassDocs")),
             QVariant(QByteArrayLiteral("held")));
}

// A copy made while the diary is in use is of the diary's layout version.
void TestSqlCipherConnection::exportKeepsTheVersionNumber() {
    TestWorld world;
    auto connection = openDb(world.makeDiary(QStringLiteral("diary.mdb")));
    // Sets a version number on the source that the copy must carry.
    connection->executeScript(QStringLiteral("PRAGMA user_version = 7"));
    const QString copy = world.path(QStringLiteral("copy.mdb"));
    QVERIFY(TestWorld::writeBytes(copy, QByteArray()));
    connection->exportTo(copy, AppSettings::defaultDatabasePassword());
    QCOMPARE(scalar(*openDb(copy), QStringLiteral("PRAGMA user_version")), QVariant(7LL));
}

// Bytes that text handling could alter: none at all, embedded zero bytes, invalid UTF-8, and 3 <<
// 20 = 3145728 bytes.
void TestSqlCipherConnection::blobsAreStoredAsTheyAre_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("zero bytes inside") << QByteArray("\xFF\xD8\x00\x00\xFF\xD9", 6);
    QTest::newRow("no UTF-8") << QByteArray("\xC3\x28\xFE\xFF\x80", 5);
    QByteArray large(3 << 20, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7919 % 251);
    QTest::newRow("three megabytes") << large;
}

// Bytes bound as a BLOB come back byte for byte, held by the engine as a BLOB
// and never as text; a QByteArray on its own still binds as text.
void TestSqlCipherConnection::blobsAreStoredAsTheyAre() {
    QFETCH(QByteArray, bytes);
    TestWorld world;
    auto connection = openDb(world.makeDiary(QStringLiteral("diary.mdb")));
    // A scratch table with a BLOB column, so the test controls both the column and the rows.
    connection->executeScript(QStringLiteral("CREATE TABLE Bytes (k INTEGER, b BLOB)"));
    // Row 1 binds the bytes wrapped by sqlBlob, row 2 the bare QByteArray, to show that the two
    // bind differently.
    connection->execute(QStringLiteral("INSERT INTO Bytes VALUES (1, ?1), (2, ?2)"), {sqlBlob(bytes), bytes});
    const QueryResult rows = connection->select(QStringLiteral("SELECT typeof(b), length(b), b FROM Bytes ORDER BY k"));
    QCOMPARE(rows.rows.at(0).at(0), QVariant(QByteArrayLiteral("blob")));
    // The stored length matches, including 0 for the empty row.
    QCOMPARE(rows.rows.at(0).at(1), QVariant(qint64(bytes.size())));
    QCOMPARE(rows.rows.at(0).at(2).toByteArray(), bytes);
    // The bare QByteArray row is held as text.
    QCOMPARE(rows.rows.at(1).at(0), QVariant(QByteArrayLiteral("text")));
    // Found again by the same bytes, bound as a BLOB.
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT k FROM Bytes WHERE b = ?1"), {sqlBlob(bytes)}), QVariant(1LL));
}

// Each row says how the work inside the transaction ends and which names must survive: only a
// normal return keeps both rows; raising either exception, a failing statement or a nested
// transaction keeps none.
void TestSqlCipherConnection::transactionKeepsAllOrNothing_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("returns") << QStringLiteral("return") << QStringList{QStringLiteral("一"), QStringLiteral("二")};
    QTest::newRow("raises DataError") << QStringLiteral("data error") << QStringList();
    QTest::newRow("raises something else") << QStringLiteral("other") << QStringList();
    QTest::newRow("a statement fails") << QStringLiteral("statement") << QStringList();
    QTest::newRow("starts a second one") << QStringLiteral("nested") << QStringList();
}

// What the work wrote is kept when it returns, none of it when it raises; the
// exception goes on, and the connection writes on afterwards.
void TestSqlCipherConnection::transactionKeepsAllOrNothing() {
    QFETCH(QString, ending);
    QFETCH(QStringList, kept);
    TestWorld world;
    const QString path = world.makeDiary(QStringLiteral("diary.mdb"));
    auto connection = openDb(path);
    const QString insert = QStringLiteral("INSERT INTO JrnlClassDocs (hd_name) VALUES (?1)");
    bool raised = false;
    try {
        // The work inserts two rows, then ends the way the row says.
        connection->transaction([&] {
            connection->execute(insert, {QStringLiteral("一")});
            connection->execute(insert, {QStringLiteral("二")});
            if (ending == QLatin1String("data error"))
                throw DataError(QStringLiteral("停"));
            if (ending == QLatin1String("other"))
                throw std::runtime_error("stop");
            if (ending == QLatin1String("statement"))
                connection->execute(QStringLiteral("INSERT INTO JrnlClassDocs (hd_sid) VALUES (1)"));
            if (ending == QLatin1String("nested"))
                connection->transaction([] {});
        });
    } catch (const DataError&) {
        raised = true;
    } catch (const std::runtime_error&) {
        raised = true;
    }
    // Rows that keep nothing must have raised; the row that keeps both must not have.
    QCOMPARE(raised, kept.isEmpty());
    QStringList names;
    // A fresh connection reads the file, so only committed rows are seen.
    for (const SqlRow& row : openDb(path)->select(QStringLiteral("SELECT hd_name FROM JrnlClassDocs")).rows)
        names << QString::fromUtf8(row.at(0).toByteArray());
    QCOMPARE(names, kept);
    // Commit and rollback alike leave no journal beside the file.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    // The same connection opens a new transaction afterwards; the count is then kept plus one, for
    // example 3 after a return and 1 after a raise.
    connection->transaction([&] { connection->execute(insert, {QStringLiteral("三")}); });
    QCOMPARE(scalar(*openDb(path), QStringLiteral("SELECT count(*) FROM JrnlClassDocs")),
             QVariant(qint64(kept.size() + 1)));
}

// Builds main with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestSqlCipherConnection)
#include "tst_sqlcipherconnection.moc"
