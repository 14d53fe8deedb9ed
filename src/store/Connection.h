#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

// One row of a result, one value per column: null, qint64, double, QDateTime for
// date columns, and QByteArray for text (UTF-8) and BLOBs.
using SqlRow = std::vector<QVariant>;

// A parameter bound as a BLOB, bytes as they are; a plain QByteArray is bound
// as UTF-8 text.
struct SqlBlob {
    QByteArray bytes;
};
Q_DECLARE_METATYPE(SqlBlob)

inline QVariant sqlBlob(const QByteArray& bytes) {
    return QVariant::fromValue(SqlBlob{bytes});
}

// A date parameter as every engine stores it: a QDate as its midnight (UTC),
// a QDateTime as it is. Raises DataError, naming the database, for a date
// outside the years 1 to 9999, which the stored text form cannot hold.
QDateTime storableDate(const QVariant& value, const QString& database);

struct QueryResult {
    QStringList columns;
    std::vector<SqlRow> rows;
};

struct ExecResult {
    qint64 changes = 0;
    qint64 lastInsertId = 0;
};

// The seam between the data sets and a database engine. Everything above it
// speaks in rows and values; statements take their values as bound parameters
// (QString, QByteArray as UTF-8 text, SqlBlob, integers, doubles, QDate and
// QDateTime). Every failure is raised as DataError.
class Connection {
public:
    virtual ~Connection();

    virtual QueryResult select(const QString& sql, const QVariantList& params = {}) = 0;
    virtual ExecResult execute(const QString& sql, const QVariantList& params = {}) = 0;
    // Runs several statements without parameters, as one script.
    virtual void executeScript(const QString& sql) = 0;
    // Runs work as one transaction: what it writes is kept when it returns and
    // none of it when it raises, which goes on to the caller. Transactions do
    // not nest.
    virtual void transaction(const std::function<void()>& work) = 0;
    virtual bool hasTable(const QString& table) = 0;
    virtual QString path() const = 0;
    // An expression that reads a row's version as text, which changes with
    // every write to the row, and which INSERT, UPDATE and DELETE can name in
    // a RETURNING clause; empty when the engine keeps no such version (a
    // single-writer file needs none).
    virtual QString rowVersion() const { return {}; }
    // Whether the diary this connection was opened on has been replaced since
    // by another (an import or a restore from another computer), which
    // transaction() then refuses to write to; never for a single-writer file.
    virtual bool diaryReplaced() { return false; }
};
