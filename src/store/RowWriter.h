#pragma once

#include "store/Connection.h"
#include "store/Schema.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

// What is known of the version of one stored row, on a connection that keeps
// row versions.
struct RowVersion {
    QByteArray known; // as read, or as the last committed write left it
    // Left by writes of the row whose transaction failed, perhaps only its
    // COMMIT's answer: the versions they got, the key an insert got, and
    // whether a delete ran.
    QList<QByteArray> unconfirmed;
    QVariant unconfirmedKey;
    bool deleteUnconfirmed = false;
};

// The rows a transaction wrote and the versions they got there.
using VersionNotes = std::vector<std::pair<RowVersion*, QByteArray>>;

// Writes rows of one table through a connection: adds a row, changes the
// columns of a stored row that differ and deletes a row, each found by the
// table's key, with every value a bound parameter. With row versions checked
// (a noun for the rows given, on a connection that keeps versions) every write
// is a transaction of its own that stores and deletes a row only as the
// version it was read in; a row changed or deleted elsewhere since raises
// ConflictError, whose message names the row as the noun says.
class RowWriter {
public:
    // A column written from a row's values, and where its value is there.
    struct Column {
        QString name;
        size_t index;
    };
    // Runs in the transaction that adds a row, once the row is written, with
    // the row's key and whether the row is a new one rather than the one an
    // earlier try stored.
    using AfterInsert = std::function<void(VersionNotes& notes, const QVariant& key, bool added)>;
    // Runs in the transaction of a versioned change or delete, once the row is written.
    using Alongside = std::function<void(VersionNotes& notes)>;

    struct Inserted {
        QVariant key;
        // The row an earlier try stored, whose COMMIT went through unanswered,
        // took the values instead of a second row being added.
        bool storedBefore = false;
    };

    RowWriter(Connection& connection, const TableDef& table, const QString& conflictNoun);

    // Whether rows are written only as the version they were read in.
    bool versioned() const;

    // Adds a row with the columns' values from values. key is the row's key,
    // unless the database counts it (autoKey). Without versions checked, an
    // empty afterInsert leaves the row without a transaction of its own.
    Inserted insert(const std::vector<Column>& columns, const std::vector<QVariant>& values, const QVariant& key,
                    bool autoKey, RowVersion& version, const AfterInsert& afterInsert);
    // Writes the columns whose value in values differs from the one in stored
    // to the row with that key; nothing when none differs. Without versions
    // checked, a row no longer there raises DataError.
    void update(const std::vector<Column>& columns, const std::vector<QVariant>& stored,
                const std::vector<QVariant>& values, const QVariant& key, RowVersion& version,
                const Alongside& alongside);
    // Deletes the row with that key.
    void remove(const QVariant& key, RowVersion& version, const Alongside& alongside);

    // Runs work as one transaction; the versions it notes become the rows'
    // own once it is committed, and are kept as unconfirmed when it fails.
    static void versionedTransaction(Connection& connection, const std::function<void(VersionNotes&)>& work);
    // Renews the version of the stored row with that key, checking it.
    void renewVersion(const QVariant& key, RowVersion& version, VersionNotes& notes);
    // Raises ConflictError for the row with that key, telling whether it was
    // changed or deleted elsewhere.
    [[noreturn]] void raiseConflict(const QVariant& key) const;

private:
    bool rowStored(const QVariant& key) const;
    QString versionIs(const RowVersion& version, QVariantList& params) const;
    static QString quoted(const QString& name);

    Connection& m_connection;
    const TableDef& m_table;
    QString m_conflictNoun;
};
