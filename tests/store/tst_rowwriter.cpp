/*
 * Checks that RowWriter::update writes only the columns whose values changed, and how it uses row
 * versions. RecordingConnection stands in for the database: it records each statement and its
 * parameters, and it answers any statement with RETURNING with one row holding "v9". Each data row
 * gives the stored and new values, says whether the connection keeps versions, and gives the
 * statement expected (or none), its parameters and the known version afterwards. The test also
 * counts how often update calls its VersionNotes callback.
 */
#include "store/RowWriter.h"
#include "store/Schema.h"

#include <QTest>

namespace {

// Notes every statement it is given; an UPDATE with RETURNING answers one row
// with the version "v9", as a row that was found.
class RecordingConnection : public Connection {
public:
    // keepsVersions decides whether rowVersion names a column ("ver") or is empty; the test
    // expects writer.versioned() to follow it.
    explicit RecordingConnection(bool keepsVersions) : m_keepsVersions(keepsVersions) {}

    QueryResult select(const QString& sql, const QVariantList& params) override {
        statements << sql;
        parameters << QVariantList(params);
        QueryResult result;
        // The single "v9" row is what lets an update with a version check count as having found
        // its row.
        if (sql.contains(QLatin1String(" RETURNING ")))
            result.rows.push_back({QByteArray("v9")});
        return result;
    }
    ExecResult execute(const QString& sql, const QVariantList& params) override {
        statements << sql;
        parameters << QVariantList(params);
        return {1, 0};
    }
    void executeScript(const QString& sql) override { statements << sql; }
    // Runs the work with no rollback, since only the statements matter here.
    void transaction(const std::function<void()>& work) override { work(); }
    bool hasTable(const QString&) override { return true; }
    QString path() const override { return QStringLiteral("recording"); }
    QString rowVersion() const override { return m_keepsVersions ? QStringLiteral("ver") : QString(); }

    QStringList statements;
    QList<QVariantList> parameters;

private:
    bool m_keepsVersions;
};

const TableDef& table() {
    static const TableDef t{QStringLiteral("t"),
                            QStringLiteral("id"),
                            {{QStringLiteral("id"), FieldType::AutoInc},
                             {QStringLiteral("a"), FieldType::Text, 10},
                             {QStringLiteral("b"), FieldType::Integer},
                             {QStringLiteral("c"), FieldType::Text, 10}}};
    return t;
}

// The written columns a, b and c sit at indices 1..3 of each row, and index 0 holds the key.
const std::vector<RowWriter::Column> writtenColumns{
    {QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}};

std::vector<QVariant> row(const QVariantList& values) {
    return {values.begin(), values.end()};
}

} // namespace

class TestRowWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void updateWritesOnlyTheChangedColumns_data();
    void updateWritesOnlyTheChangedColumns();
};

void TestRowWriter::updateWritesOnlyTheChangedColumns_data() {
    QTest::addColumn<QVariantList>("stored");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("versioned");
    QTest::addColumn<QString>("statement"); // empty: none
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QByteArray>("version"); // known afterwards

    const QVariant key = qint64(7);
    const QVariantList stored{key, QByteArray("x"), qint64(1), QByteArray("y")};
    // With no change, nothing is written and the version stays v1 with v2 still unconfirmed,
    // whether or not versions are kept.
    QTest::newRow("nothing changed") << stored << stored << false << QString() << QVariantList() << QByteArray("v1");
    QTest::newRow("nothing changed, versions")
        << stored << stored << true << QString() << QVariantList() << QByteArray("v1");
    QTest::newRow("one column") << stored << QVariantList{key, QByteArray("x"), qint64(2), QByteArray("y")} << false
                                << QStringLiteral("UPDATE \"t\" SET \"b\"=?1 WHERE \"id\"=?2")
                                << QVariantList{qint64(2), key} << QByteArray("v1");
    // a goes from x to z and c goes from y to null, while b stays 1. So SET names a and c as ?1
    // and ?2, with the key as ?3 and the null bound as a parameter.
    QTest::newRow("two of three, one to null")
        << stored << QVariantList{key, QByteArray("z"), qint64(1), QVariant()} << false
        << QStringLiteral("UPDATE \"t\" SET \"a\"=?1,\"c\"=?2 WHERE \"id\"=?3")
        << QVariantList{QByteArray("z"), QVariant(), key} << QByteArray("v1");
    // A null that becomes a value counts as a change.
    QTest::newRow("from null") << QVariantList{key, QVariant(), qint64(1), QByteArray("y")} << stored << false
                               << QStringLiteral("UPDATE \"t\" SET \"a\"=?1 WHERE \"id\"=?2")
                               << QVariantList{QByteArray("x"), key} << QByteArray("v1");
    // The versions follow the key: the one read, then the one an unanswered
    // earlier try got.
    QTest::newRow("one column, versions")
        << stored << QVariantList{key, QByteArray("x"), qint64(1), QByteArray("w")} << true
        << QStringLiteral("UPDATE \"t\" SET \"c\"=?1 WHERE \"id\"=?2 AND ver IN (?3,?4) RETURNING ver")
        << QVariantList{QByteArray("w"), key, QByteArray("v1"), QByteArray("v2")} << QByteArray("v9");
}

void TestRowWriter::updateWritesOnlyTheChangedColumns() {
    QFETCH(QVariantList, stored);
    QFETCH(QVariantList, values);
    QFETCH(bool, versioned);
    QFETCH(QString, statement);
    QFETCH(QVariantList, params);
    QFETCH(QByteArray, version);

    RecordingConnection connection(versioned);
    RowWriter writer(connection, table(), QStringLiteral("这一行"));
    QCOMPARE(writer.versioned(), versioned);
    // v2 stands for a version from an earlier write whose answer never came.
    RowVersion rowVersion;
    rowVersion.known = "v1";
    rowVersion.unconfirmed = {"v2"};
    int alongside = 0;
    writer.update(writtenColumns, row(stored), row(values), stored.at(0), rowVersion,
                  [&](VersionNotes&) { ++alongside; });

    QCOMPARE(connection.statements, statement.isEmpty() ? QStringList() : QStringList{statement});
    if (!statement.isEmpty())
        QCOMPARE(connection.parameters.front(), params);
    QCOMPARE(rowVersion.known, version);
    // v2 is dropped only when the write returned a new version. When nothing was written, or when
    // versions are not kept, both v1 and v2 stay.
    QCOMPARE(rowVersion.unconfirmed.isEmpty(), version != "v1");
    // The callback runs once, and only for a versioned write that produced a statement.
    QCOMPARE(alongside, versioned && !statement.isEmpty() ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestRowWriter)
#include "tst_rowwriter.moc"
