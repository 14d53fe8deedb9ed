/*
 * Adds, changes and deletes rows of one table by its key, with every value bound as a numbered
 * parameter. When versioned() holds, each write runs inside versionedTransaction. Its WHERE clause
 * from versionIs requires that the row's version still be one the caller's RowVersion holds.
 * RETURNING hands back the version the write left, which is noted in VersionNotes and promoted or
 * kept as unconfirmed once the transaction's outcome is known. A versioned write that matches no
 * row goes to raiseConflict, which probes the key to tell a change from a deletion. Without
 * versions, statements go straight to the connection.
 */
#include "store/RowWriter.h"

#include "core/DataError.h"

#include <QStringList>

RowWriter::RowWriter(Connection& connection, const TableDef& table, const QString& conflictNoun)
    : m_connection(connection), m_table(table), m_conflictNoun(conflictNoun) {}

// Double quotes make the name an identifier, so hd_did becomes "hd_did" even where it would clash
// with a keyword.
QString RowWriter::quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Both must hold: an empty noun turns checking off for this writer, and an empty rowVersion()
// leaves no version column to compare.
bool RowWriter::versioned() const {
    return !m_conflictNoun.isEmpty() && !m_connection.rowVersion().isEmpty();
}

// Reads the row by key alone, with no version condition, so it answers whether the row exists at
// all.
bool RowWriter::rowStored(const QVariant& key) const {
    return !m_connection
                .select(
                    QStringLiteral("SELECT 1 FROM %1 WHERE %2=?1").arg(quoted(m_table.name), quoted(m_table.keyField)),
                    {key})
                .rows.empty();
}

// Called after a versioned write matched no row. If the key still has a row, its version moved
// (Changed); if not, it was deleted (Deleted). Both messages end with the same offer to read the
// row again, dropping unsaved edits.
void RowWriter::raiseConflict(const QVariant& key) const {
    const bool gone = !rowStored(key);
    const QString retry = QStringLiteral("是否重新读入？（重新读入将放弃这里未保存的修改）");
    if (gone)
        throw ConflictError(ConflictError::Deleted, m_conflictNoun + QStringLiteral("已在另一台电脑上删除。") + retry);
    throw ConflictError(ConflictError::Changed, m_conflictNoun + QStringLiteral("已在另一台电脑上修改。") + retry);
}

// The condition that the row's stored version is the one it was read in, or
// one that a write of it got in a transaction whose end was lost with the
// connection: a save retried after a COMMIT whose answer was lost finds its
// own earlier commit there, not a change from elsewhere. params gets the
// versions.
QString RowWriter::versionIs(const RowVersion& version, QVariantList& params) const {
    // Each placeholder is numbered after the parameters already in params, so the clause can
    // follow earlier ?n in the same WHERE. Example: params holding only the key, and a version
    // with known K and one unconfirmed U, give "<version column> IN (?2,?3)" with params now key,
    // K, U.
    QStringList marks;
    for (const QByteArray& v : QList<QByteArray>{version.known} + version.unconfirmed) {
        params << v;
        marks << QStringLiteral("?%1").arg(params.size());
    }
    return QStringLiteral("%1 IN (%2)").arg(m_connection.rowVersion(), marks.join(QLatin1Char(',')));
}

// Versions reach a RowVersion only through notes, and only after connection.transaction returns
// normally, because before that the commit may not have happened.
void RowWriter::versionedTransaction(Connection& connection, const std::function<void(VersionNotes&)>& work) {
    VersionNotes notes;
    try {
        connection.transaction([&] { work(notes); });
    } catch (...) {
        // On any failure, even one where the COMMIT may have gone through, each noted version
        // becomes acceptable to the next try's versionIs; the exception is then rethrown
        // unchanged.
        for (const auto& [version, got] : notes)
            version->unconfirmed << got;
        throw;
    }
    // Committed: the noted version is now the row's own, and the earlier unconfirmed ones can no
    // longer turn up, so they are dropped.
    for (const auto& [version, got] : notes) {
        version->known = got;
        version->unconfirmed.clear();
    }
}

// Sets the key column to itself, a write that changes no value, only where the version is still
// one held. RETURNING yields the version the row has after this write. The result takes effect
// only through notes, so this belongs inside the work of versionedTransaction.
void RowWriter::renewVersion(const QVariant& key, RowVersion& version, VersionNotes& notes) {
    QVariantList params{key};
    const QString sameVersion = versionIs(version, params);
    const QueryResult renewed = m_connection.select(
        QStringLiteral("UPDATE %1 SET %2=%2 WHERE %2=?1 AND %3 RETURNING %4")
            .arg(quoted(m_table.name), quoted(m_table.keyField), sameVersion, m_connection.rowVersion()),
        params);
    // No row matched: the key is gone, or its version is none of those held.
    if (renewed.rows.empty())
        raiseConflict(key);
    // The single returned row's first column is the new version.
    notes.push_back({&version, renewed.rows.front().front().toByteArray()});
}

RowWriter::Inserted RowWriter::insert(const std::vector<Column>& columns, const std::vector<QVariant>& values,
                                      const QVariant& key, bool autoKey, RowVersion& version,
                                      const AfterInsert& afterInsert) {
    QStringList names;
    QStringList marks;
    QVariantList params;
    // Placeholders follow the order of columns; values is indexed by each Column's index, so
    // columns may pick any subset of values in any order.
    for (const Column& column : columns) {
        names << quoted(column.name);
        params << values[column.index];
        marks << QStringLiteral("?%1").arg(params.size());
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quoted(m_table.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    // stored starts with the caller's key; with autoKey it is replaced by the one the database
    // gives.
    Inserted stored{key};
    if (versioned()) {
        versionedTransaction(m_connection, [&](VersionNotes& notes) {
            // The row an earlier try stored, when its COMMIT went through
            // unanswered, takes the values now pending instead of a second
            // row; one changed elsewhere since refuses them.
            if (!version.unconfirmedKey.isNull()) {
                QStringList sets;
                QVariantList updateParams = params;
                // Reuses the insert's parameters: column i is already bound as ?i+1, so SET needs
                // no new values, and the old key and the version list follow. Example: two columns
                // give "a"=?1,"b"=?2, the key ?3, versions from ?4.
                for (qsizetype i = 0; i < names.size(); ++i)
                    sets << QStringLiteral("%1=?%2").arg(names.at(i)).arg(i + 1);
                updateParams << version.unconfirmedKey;
                QString where = QStringLiteral("%1=?%2 AND ").arg(quoted(m_table.keyField)).arg(updateParams.size());
                where += versionIs(version, updateParams);
                const QueryResult updated = m_connection.select(
                    QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                        .arg(quoted(m_table.name), sets.join(QLatin1Char(',')), where, m_connection.rowVersion()),
                    updateParams);
                // The earlier row matched and took the values, so no insert follows and the new
                // version is noted for it.
                if (!updated.rows.empty()) {
                    stored.storedBefore = true;
                    stored.key = version.unconfirmedKey;
                    notes.push_back({&version, updated.rows.front().front().toByteArray()});
                } else if (rowStored(version.unconfirmedKey)) {
                    raiseConflict(version.unconfirmedKey);
                }
            }
            if (!stored.storedBefore) {
                // RETURNING gives key and version in one statement.
                const QueryResult added = m_connection.select(
                    insert +
                        QStringLiteral(" RETURNING %1, %2").arg(quoted(m_table.keyField), m_connection.rowVersion()),
                    params);
                if (autoKey)
                    stored.key = added.rows.front().at(0);
                // Recorded before the commit, so a retry after a lost COMMIT answer looks for this
                // row instead of inserting another.
                version.unconfirmedKey = stored.key;
                notes.push_back({&version, added.rows.front().at(1).toByteArray()});
            }
            // Runs inside the same transaction; added is false when the earlier row was reused, so
            // the callback can skip work that row already has.
            if (afterInsert)
                afterInsert(notes, stored.key, !stored.storedBefore);
        });
    } else if (!afterInsert) {
        // A single statement needs no transaction; lastInsertId supplies the counted key.
        const ExecResult result = m_connection.execute(insert, params);
        if (autoKey)
            stored.key = result.lastInsertId;
    } else {
        // The row and what afterInsert writes go together or not at all.
        m_connection.transaction([&] {
            const ExecResult result = m_connection.execute(insert, params);
            if (autoKey)
                stored.key = result.lastInsertId;
            VersionNotes unversioned;
            afterInsert(unversioned, stored.key, true);
        });
    }
    return stored;
}

void RowWriter::update(const std::vector<Column>& columns, const std::vector<QVariant>& stored,
                       const std::vector<QVariant>& values, const QVariant& key, RowVersion& version,
                       const Alongside& alongside) {
    QStringList sets;
    QVariantList params;
    // Columns whose value equals the stored one are left out of SET, so an unchanged row sends no
    // statement and its version does not move.
    for (const Column& column : columns) {
        if (values[column.index] == stored[column.index])
            continue;
        params << values[column.index];
        sets << QStringLiteral("%1=?%2").arg(quoted(column.name)).arg(params.size());
    }
    if (sets.isEmpty())
        return;
    // The key is bound last, after the changed values.
    params << key;
    if (versioned()) {
        // The key's placeholder number is the size of params so far, and versionIs then appends
        // the versions after it.
        QString where = QStringLiteral("%1=?%2 AND ").arg(quoted(m_table.keyField)).arg(params.size());
        where += versionIs(version, params);
        versionedTransaction(m_connection, [&](VersionNotes& notes) {
            const QueryResult updated = m_connection.select(
                QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                    .arg(quoted(m_table.name), sets.join(QLatin1Char(',')), where, m_connection.rowVersion()),
                params);
            // No match means a conflict; raiseConflict throws, so the note below is reached only
            // when a row was written.
            if (updated.rows.empty())
                raiseConflict(key);
            notes.push_back({&version, updated.rows.front().front().toByteArray()});
            if (alongside)
                alongside(notes);
        });
        return;
    }
    // Without versions the row is found by key alone, so a change made elsewhere is overwritten.
    const ExecResult result =
        m_connection.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3=?%4")
                                 .arg(quoted(m_table.name), sets.join(QLatin1Char(',')), quoted(m_table.keyField))
                                 .arg(params.size()),
                             params);
    // Zero changes means the key matched no row; the DataError names the database file.
    if (result.changes == 0)
        throw DataError(QStringLiteral("要保存的记录已经不在数据库“%1”中了。").arg(m_connection.path()));
}

void RowWriter::remove(const QVariant& key, RowVersion& version, const Alongside& alongside) {
    // Unversioned delete: a key with no row deletes nothing and raises nothing.
    if (!versioned()) {
        m_connection.execute(
            QStringLiteral("DELETE FROM %1 WHERE %2=?1").arg(quoted(m_table.name), quoted(m_table.keyField)), {key});
        return;
    }
    versionedTransaction(m_connection, [&](VersionNotes& notes) {
        QVariantList params{key};
        const ExecResult deleted =
            m_connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2=?1 AND %3")
                                     .arg(quoted(m_table.name), quoted(m_table.keyField), versionIs(version, params)),
                                 params);
        // A row that an earlier try deleted, when its COMMIT went through
        // unanswered, is gone as asked.
        if (deleted.changes == 0 && (!version.deleteUnconfirmed || rowStored(key)))
            raiseConflict(key);
        // Set inside the transaction: if the commit's answer is lost, the retry that finds no row
        // takes the absence as its own deletion rather than a conflict.
        version.deleteUnconfirmed = true;
        if (alongside)
            alongside(notes);
    });
}
