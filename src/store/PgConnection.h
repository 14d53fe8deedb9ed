#pragma once

#include "core/DataError.h"
#include "store/Connection.h"

#include <memory>

struct pg_conn;
struct pg_result;

// The server asked for the database role's password and had none, or did not
// take the one given.
class ServerPasswordError : public DataError {
public:
    using DataError::DataError;
};

// A connection to a PostgreSQL server through libpq, working in one schema of
// the server database: a diary's, or the registry's (ServerSchema).
//
// Statements are written as for the diary files: `?` and `?N` placeholders,
// quoted identifiers, standard string literals (no E'' strings, no dollar
// quoting). Integers are bound as bigint, doubles as double precision, QDate
// and QDateTime as timestamp, SqlBlob as bytea; text goes without a type, so
// that the server reads it as what the column holds, as the files take "12"
// for a number. Values come back as the files give them: integers as qint64,
// real numbers as double, timestamps as QDateTime in UTC (never converted),
// text as UTF-8 QByteArray, bytea as its bytes, NULL as a null QVariant.
//
// Every failure is raised as DataError. A statement the lost connection cut
// off raises the lost-connection error, which says nothing was saved unless
// the statement only read; a COMMIT cut off says that it is not known whether
// the transaction was saved (the server may have committed it and lost only
// its answer). The next statement outside transaction() connects
// again first, and raises the same error while the server cannot be reached.
// Transactions are made with transaction() only.
class PgConnection final : public Connection {
public:
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects with a libpq connection string (key=value pairs or a
    // postgresql:// URI), so that libpq's own means apply: sslmode, passfile,
    // service files, PGPASSWORD and the other PG* variables. Unqualified names
    // are looked up in schema first, then in the registry's schema. schema
    // must be a lower-case SQL identifier. A password, when given, is used
    // instead of the one libpq's means would find. Raises DataError when the
    // string is malformed or the server cannot be reached or refuses the
    // connection, ServerPasswordError when the server wants a password and
    // none was found or the one given was not taken; the message never
    // repeats the string itself.
    static std::unique_ptr<PgConnection> open(const QString& conninfo, const QString& schema,
                                              const QString& password = QString());

    // Raises DataError with refusal when conninfo holds a password (or is
    // malformed, with open's message); a string that is shown or stored in
    // plain text must not carry one.
    static void refusePassword(const QString& conninfo, const QString& refusal);

    QueryResult select(const QString& sql, const QVariantList& params = {}) override;
    // lastInsertId is the key given to the last row an INSERT adds to a table
    // of Schema whose key is AutoInc, and 0 after every other statement.
    ExecResult execute(const QString& sql, const QVariantList& params = {}) override;
    void executeScript(const QString& sql) override;
    void transaction(const std::function<void()>& work) override;
    // Whether the connection's schema holds the table, by its exact name.
    bool hasTable(const QString& table) override;
    // "服务器 <database>@<host>/<schema>", for messages.
    QString path() const override { return m_path; }
    // The row's transaction stamp, xmin: every UPDATE writes a new row version.
    QString rowVersion() const override { return QStringLiteral("xmin::text"); }
    // Ties the connection to the diary its schema holds now (its schema's
    // oid, which an import, a restore or a push makes anew): from then on
    // every transaction() first checks, with the diary's days locked, that
    // the schema is still that diary, and raises ConflictError (Replaced)
    // when it is not. A diary's writes all go through transaction().
    void holdDiary();
    bool diaryReplaced() override;

    const QString& schema() const { return m_schema; }
    // Whether a transaction is open, by transaction() or by statements of the caller.
    bool inTransaction() const;

private:
    PgConnection(pg_conn* connection, QString schema);
    // Runs one statement, its placeholders written as $N, with its
    // parameters. Returns a result that holds no error.
    std::unique_ptr<pg_result, void (*)(pg_result*)> run(const QString& sql, const QVariantList& params);
    void setUpSession();
    std::unique_ptr<pg_result, void (*)(pg_result*)> script(const QString& sql);
    void beginTransaction();
    bool connectionLost(const pg_result* result) const;
    void reconnectIfDropped(const QString& sql);
    void check(const pg_result* result, const QString& sql) const;
    [[noreturn]] void fail(const pg_result* result, const QString& sql) const;

    pg_conn* m_connection;
    QString m_schema;
    QString m_path;
    bool m_working = false; // inside transaction()'s work
    qint64 m_diary = 0;     // the held diary's schema oid; 0 for none
};
