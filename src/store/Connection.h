#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// One row of a result, one value per column: null, qint64, double, QDateTime for
// date columns, and QByteArray (UTF-8) for text.
using SqlRow = std::vector<QVariant>;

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
// (QString, QByteArray as UTF-8 text, integers, doubles, QDate and QDateTime).
// Every failure is raised as DataError.
class Connection {
public:
    virtual ~Connection();

    virtual QueryResult select(const QString& sql, const QVariantList& params = {}) = 0;
    virtual ExecResult execute(const QString& sql, const QVariantList& params = {}) = 0;
    // Runs several statements without parameters, as one script.
    virtual void executeScript(const QString& sql) = 0;
    virtual bool hasTable(const QString& table) = 0;
    virtual QString path() const = 0;
};
