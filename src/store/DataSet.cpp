/*
 * Keeps the rows of one query in memory, lets the user browse, sort, filter and edit them, and
 * writes each change back through RowWriter. open() runs the query, and recordsFrom() turns each
 * result row into a Record that owns its values vector, indexed by field index. m_view points into
 * m_records (plus any pending insert) and holds the rows shown after the master key, the filter
 * and the sort; m_current indexes m_view. Edits go into m_buffer and post() writes them before
 * they replace the record's values. activeValues() picks which vector field reads see, and
 * ScopedAssign redirects it for calculations and evaluations.
 */
#include "store/DataSet.h"

#include "core/DataError.h"
#include "store/Connection.h"

#include <algorithm>

namespace {

// Restores a pointer when the scope is left, also by an exception.
template <typename T> class ScopedAssign {
public:
    // Saves the target's current value before assigning the new one, and the destructor puts the
    // saved value back, so nested uses unwind in reverse order. Copying is deleted so the restore
    // happens only once.
    ScopedAssign(T& target, T value) : m_target(target), m_old(target) { m_target = value; }
    ~ScopedAssign() { m_target = m_old; }
    ScopedAssign(const ScopedAssign&) = delete;
    ScopedAssign& operator=(const ScopedAssign&) = delete;

private:
    T& m_target;
    T m_old;
};

// Orders stored values of one field; nulls come first.
bool lessThan(const QVariant& a, const QVariant& b) {
    // When exactly one side is null, the null one is less; when both are null, neither is less, so
    // they count as equal.
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    // Any result other than Less counts as not less, including Unordered for values of types that
    // cannot be compared.
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}

// The name under which selectRows() reads a row's version.
const QString RowVersionColumn = QStringLiteral("quillon_row_version");

} // namespace

DataSet::DataSet(const QString& name, QObject* parent) : QObject(parent), m_name(name) {
    setObjectName(name);
}

DataSet::~DataSet() = default;

// Only the text and parameters are stored; the new query runs at the next open(). Closing an
// active set first discards its pending edit without writing it.
void DataSet::setCommandText(const QString& sql, const QVariantList& params) {
    if (isActive())
        close();
    m_commandText = sql;
    m_params = params;
}

// Only a pointer is kept, so the TableDef must outlive the set. Without it, post(), deleteRecord()
// and reloadRows() raise the read-only error.
void DataSet::setUpdateTable(const TableDef& table) {
    m_table = &table;
}

// Adds one Data field per column, in column order, with indices continuing after the fields
// already present.
void DataSet::addDataFields(const TableDef& table) {
    for (const ColumnDef& column : table.columns)
        addField(column.name, column.type, column.size, FieldKind::Data);
}

// The field's index is its position in m_fields, and it is also the slot that holds its value in
// every record's values vector and in m_buffer.
Field* DataSet::addField(const QString& name, FieldType type, int size, FieldKind kind) {
    const int index = fieldCount();
    m_fields.push_back(std::make_unique<Field>(this, index, name, type, size, kind));
    return m_fields.back().get();
}

// The search is linear and ignores case; if two fields share a name, the first one added wins.
Field* DataSet::findField(const QString& name) const {
    for (const auto& f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field* DataSet::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f)
        throw DataError(QStringLiteral("数据集“%1”中没有字段“%2”。").arg(m_name, name));
    return f;
}

QString DataSet::quoted(const QString& name) const {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// When the connection gives a row-version expression, it is selected under RowVersionColumn so
// recordsFrom() can keep it with each record. The condition is appended as it is. Example: for
// table Diary with key Id, no version and the condition Day=?1, the result is SELECT * FROM
// "Diary" WHERE Day=?1 ORDER BY "Id".
QString DataSet::selectRows(const Connection& connection, const TableDef& table, const QString& condition) {
    const QString version = connection.rowVersion();
    QString sql = version.isEmpty()
                      ? QStringLiteral("SELECT * FROM \"%1\"").arg(table.name)
                      : QStringLiteral("SELECT *, %1 AS %2 FROM \"%3\"").arg(version, RowVersionColumn, table.name);
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    // A file gives its rows in the order of their keys; a server gives them in
    // whatever order its pages hold them, which every UPDATE may change.
    return sql + QStringLiteral(" ORDER BY \"%1\"").arg(table.keyField);
}

// Versions are used only when a conflict noun is set, a connection is present and that connection
// supplies a row-version expression; all three are needed.
bool DataSet::versioned() const {
    return !m_conflictNoun.isEmpty() && m_connection && !m_connection->rowVersion().isEmpty();
}

// The master's version is renewed only when this set is flagged for it, has a master, is versioned
// itself and shows a non-null master key.
bool DataSet::renewsMaster() const {
    return m_masterVersioned && m_master && versioned() && !m_syncedKey.isNull();
}

// Dereferences m_connection and m_table, so callers must have both set.
RowWriter DataSet::writer() const {
    return RowWriter(*m_connection, *m_table, m_conflictNoun);
}

// Calculated and other non-Data fields, and AutoInc fields, are left out. Each column carries the
// index of its value in the values vector.
std::vector<RowWriter::Column> DataSet::writtenColumns() const {
    std::vector<RowWriter::Column> columns;
    for (const auto& f : m_fields)
        if (f->kind() == FieldKind::Data && f->type() != FieldType::AutoInc)
            columns.push_back({f->name(), static_cast<size_t>(f->index())});
    return columns;
}

// Searches m_records, not just the rows shown, so a row hidden by the filter can still be found. A
// key not loaded at all is reported through raiseConflict.
void DataSet::renewVersion(const QVariant& key, VersionNotes& notes) {
    const Field* keyField = fieldByName(m_table->keyField);
    const auto keyIndex = static_cast<size_t>(keyField->index());
    const auto found = std::find_if(m_records.begin(), m_records.end(),
                                    [&](const std::unique_ptr<Record>& r) { return r->values[keyIndex] == key; });
    RowWriter rows = writer();
    if (found == m_records.end())
        rows.raiseConflict(key);
    rows.renewVersion(key, (*found)->version, notes);
}

void DataSet::renewMasterVersion(VersionNotes& notes) {
    if (renewsMaster())
        m_master->renewVersion(m_syncedKey, notes);
}

// Without versions, rowKey() is still evaluated, inside a plain transaction. With versions, the
// row's version is renewed inside the same transaction as the work, before the work runs.
void DataSet::changeWithRow(const std::function<QVariant()>& rowKey, const std::function<void()>& work) {
    requireActive();
    if (!versioned()) {
        m_connection->transaction([&] {
            rowKey();
            work();
        });
        return;
    }
    RowWriter::versionedTransaction(*m_connection, [&](VersionNotes& notes) {
        renewVersion(rowKey(), notes);
        work();
    });
}

// Discards any pending edit, fetches the rows whose field equals value, and merges them. Example:
// reloading Day=5 updates the loaded Day-5 rows the query still returns in place, removes those it
// no longer returns, and appends the newly returned ones at the end.
void DataSet::reloadRows(const QString& fieldName, const QVariant& value) {
    requireActive();
    cancel();
    if (!m_table)
        throw DataError(QStringLiteral("数据集“%1”是只读的。").arg(m_name));
    const Bookmark keep = bookmark();
    const Field* field = fieldByName(fieldName);
    const Field* key = fieldByName(m_table->keyField);
    const auto fieldIndex = static_cast<size_t>(field->index());
    const auto keyIndex = static_cast<size_t>(key->index());
    QueryResult result =
        m_connection->select(selectRows(*m_connection, *m_table, QStringLiteral("%1=?1").arg(quoted(field->name()))),
                             {field->toStored(value)});
    std::vector<std::unique_ptr<Record>> fresh = recordsFrom(result);
    const QVariant stored = field->toStored(value);
    if (notifying())
        Q_EMIT aboutToReset();
    // The view is emptied before any record is erased, so it never points at a destroyed record;
    // rebuildView() refills it.
    m_view.clear();
    // Rows still there take their new values in place, keeping their position.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if ((*it)->values[fieldIndex] != stored) {
            ++it;
            continue;
        }
        const auto same = std::find_if(fresh.begin(), fresh.end(), [&](const std::unique_ptr<Record>& r) {
            return r->values[keyIndex] == (*it)->values[keyIndex];
        });
        if (same == fresh.end()) {
            it = m_records.erase(it);
            continue;
        }
        (*it)->values = std::move((*same)->values);
        (*it)->version.known = std::move((*same)->version.known);
        fresh.erase(same);
        ++it;
    }
    for (auto& record : fresh)
        m_records.push_back(std::move(record));
    // If the current row was removed, rebuildView() falls back to the first row shown.
    rebuildView(keep);
    if (notifying()) {
        Q_EMIT reset();
        Q_EMIT currentChanged(m_current);
    }
}

// ---- opening and closing ----

void DataSet::open() {
    if (isActive())
        return;
    if (!m_connection)
        throw DataError(QStringLiteral("数据集“%1”没有连接到数据库。").arg(m_name));
    // The query runs before the other overload takes over, so a failing select leaves the set
    // closed.
    open(m_connection->select(m_commandText, m_params));
}

void DataSet::open(QueryResult result) {
    if (isActive())
        return;
    if (!m_connection)
        throw DataError(QStringLiteral("数据集“%1”没有连接到数据库。").arg(m_name));
    // Records are built before any signal or state change, so a type or column error leaves the
    // set exactly as it was.
    std::vector<std::unique_ptr<Record>> records = recordsFrom(result);

    if (notifying())
        Q_EMIT aboutToReset();
    m_records = std::move(records);
    m_state = State::Browse;
    m_modified = false;
    // The master's current key is taken here, so the first view already shows only that master
    // row's details; rebuildView(0) makes the first row current.
    m_syncedKey = masterKey();
    rebuildView(0);
    if (notifying()) {
        Q_EMIT reset();
        Q_EMIT stateChanged();
        Q_EMIT currentChanged(m_current);
    }
}

std::vector<std::unique_ptr<DataSet::Record>> DataSet::recordsFrom(QueryResult& result) {
    // Every data field must come from a column of the result.
    std::vector<int> source(m_fields.size(), -1);
    for (const auto& f : m_fields) {
        if (f->kind() != FieldKind::Data)
            continue;
        for (int c = 0; c < result.columns.size(); ++c)
            if (result.columns.at(c).compare(f->name(), Qt::CaseInsensitive) == 0)
                source[static_cast<size_t>(f->index())] = c;
        if (source[static_cast<size_t>(f->index())] < 0)
            throw DataError(QStringLiteral("数据库“%1”中缺少字段“%2”，无法打开数据集“%3”。")
                                .arg(m_connection->path(), f->name(), m_name));
    }

    // The index is -1 when the query did not select a row version.
    const int version = static_cast<int>(result.columns.indexOf(RowVersionColumn));
    std::vector<std::unique_ptr<Record>> records;
    records.reserve(result.rows.size());
    for (SqlRow& row : result.rows) {
        auto record = std::make_unique<Record>();
        // Ids keep rising across loads and appends; they serve as bookmarks and as the tie order
        // in sortView().
        record->id = m_nextId++;
        record->values.resize(m_fields.size());
        for (const auto& f : m_fields) {
            const int c = source[static_cast<size_t>(f->index())];
            if (c < 0)
                continue;
            // Taken by reference and moved out, so the result's row is consumed.
            QVariant& v = row[static_cast<size_t>(c)];
            // A date column holding something that is no date (an empty text,
            // say) shows an empty date rather than keeping the whole set shut;
            // the stored value is only replaced when a date is set.
            if (f->type() == FieldType::DateTime && v.metaType().id() != QMetaType::QDateTime)
                v = QVariant();
            // Accepted types: null for any field, QByteArray for text, QDateTime for dates,
            // LongLong for every other field. Example: a number field holding a double raises the
            // type error.
            const bool fits =
                v.isNull() || (f->isText() && v.metaType().id() == QMetaType::QByteArray) ||
                (f->type() == FieldType::DateTime && v.metaType().id() == QMetaType::QDateTime) ||
                (!f->isText() && f->type() != FieldType::DateTime && v.metaType().id() == QMetaType::LongLong);
            if (!fits)
                throw DataError(QStringLiteral("数据库“%1”中字段“%2”的类型不对，无法打开数据集“%3”。")
                                    .arg(m_connection->path(), f->name(), m_name));
            record->values[static_cast<size_t>(f->index())] = std::move(v);
        }
        if (version >= 0)
            record->version.known = row[static_cast<size_t>(version)].toByteArray();
        records.push_back(std::move(record));
    }
    // Calculated fields are filled only after every record is built, so one onCalcFields failure
    // rejects the whole load.
    for (auto& record : records)
        calculate(record->values);
    return records;
}

// A pending insert and the edit buffer are discarded without being written.
void DataSet::close() {
    if (!isActive())
        return;
    if (notifying())
        Q_EMIT aboutToReset();
    m_view.clear();
    m_records.clear();
    m_inserted.reset();
    m_buffer.clear();
    m_state = State::Inactive;
    m_modified = false;
    m_current = -1;
    m_bof = m_eof = true;
    if (notifying()) {
        Q_EMIT reset();
        Q_EMIT stateChanged();
        Q_EMIT currentChanged(m_current);
    }
}

// Any edit is first posted or cancelled. The query runs before close(), so a failing select keeps
// the current rows. The current row's key is then looked up again; if it has gone, the first row
// stays current.
void DataSet::refresh() {
    requireActive();
    checkBrowseMode();
    QueryResult rows = m_connection->select(m_commandText, m_params);
    const Field* key = m_table ? findField(m_table->keyField) : nullptr;
    const QVariant current = key && m_current >= 0 ? valueAt(m_current, key) : QVariant();
    close();
    open(std::move(rows));
    if (current.isNull())
        return;
    for (int row = 0; row < recordCount(); ++row)
        if (valueAt(row, key) == current) {
            moveTo(row);
            return;
        }
}

// Also true while editing when any registered holder, such as an open editor, holds a value not
// yet written to the buffer.
bool DataSet::isModified() const {
    return m_modified ||
           (isEditing() && std::any_of(m_holders.begin(), m_holders.end(),
                                       [](const PendingValueHolder* h) { return h->holdsPendingValue(); }));
}

// Holders are neither owned nor checked; each must be removed before it is destroyed.
void DataSet::addPendingValueHolder(PendingValueHolder* holder) {
    m_holders.push_back(holder);
}

void DataSet::removePendingValueHolder(PendingValueHolder* holder) {
    m_holders.erase(std::remove(m_holders.begin(), m_holders.end(), holder), m_holders.end());
}

void DataSet::updateRecord() {
    if (!isEditing())
        return;
    // A holder may go away while another writes (a grid closing its editors).
    const std::vector<PendingValueHolder*> holders = m_holders;
    for (PendingValueHolder* holder : holders) {
        if (std::find(m_holders.begin(), m_holders.end(), holder) != m_holders.end() && holder->holdsPendingValue())
            holder->writePendingValue();
    }
}

void DataSet::requireActive() const {
    if (!isActive())
        throw DataError(QStringLiteral("数据集“%1”没有打开。").arg(m_name));
}

// ---- records ----

const std::vector<QVariant>* DataSet::activeValues() const {
    // The order matters: a calculation target wins over an evaluated row, which wins over the edit
    // buffer, which wins over the current row. The result is null when there is no current row.
    if (m_calcValues)
        return m_calcValues;
    if (m_evalValues)
        return m_evalValues;
    if (isEditing())
        return &m_buffer;
    if (m_current >= 0)
        return &m_view[static_cast<size_t>(m_current)]->values;
    return nullptr;
}

// Writes are refused while a row is only being evaluated through withRecord() or
// forEachStoredRow(), unless a calculation is running.
std::vector<QVariant>* DataSet::writableValues() {
    if (m_calcValues)
        return m_calcValues;
    if (isEditing() && !m_evalValues)
        return &m_buffer;
    return nullptr;
}

void DataSet::calculate(std::vector<QVariant>& values) {
    if (!onCalcFields)
        return;
    // The guard restores the previous target even when onCalcFields throws.
    ScopedAssign<std::vector<QVariant>*> target(m_calcValues, &values);
    onCalcFields(*this);
}

void DataSet::fieldChanged(const Field* field) {
    // A change to a non-Data field neither marks the row modified nor recalculates, so calculated
    // values set by onCalcFields do not feed back into calculate().
    if (field->kind() != FieldKind::Data)
        return;
    m_modified = true;
    calculate(m_buffer);
    if (notifying())
        Q_EMIT rowChanged(m_current);
}

QVariant DataSet::valueAt(int row, const Field* field) const {
    QVariant result;
    // A row out of range leaves result null.
    withRecord(row, [&] { result = field->value(); });
    return result;
}

void DataSet::withRecord(int row, const std::function<void()>& fn) const {
    if (row < 0 || row >= recordCount())
        return;
    // The const_cast is needed only to point m_evalValues at the row for the duration of fn. The
    // row being edited is read from the buffer, so unposted values show.
    auto* self = const_cast<DataSet*>(this);
    const std::vector<QVariant>* values =
        (row == m_current && isEditing()) ? &m_buffer : &m_view[static_cast<size_t>(row)]->values;
    ScopedAssign<const std::vector<QVariant>*> eval(self->m_evalValues, values);
    fn();
}

void DataSet::forEachStoredRow(const std::function<void()>& fn) const {
    auto* self = const_cast<DataSet*>(this);
    // Visits every loaded record, ignoring the master key, the filter and the sort. A pending
    // insert and unposted edits are not visited.
    for (const std::unique_ptr<Record>& record : m_records) {
        ScopedAssign<const std::vector<QVariant>*> eval(self->m_evalValues, &record->values);
        fn();
    }
}

QVariant DataSet::lookup(const QString& keyField, const QVariant& key, const QString& resultField) const {
    const Field* k = findField(keyField);
    const Field* r = findField(resultField);
    // A null key, or a field name that is not present, gives a null result.
    if (!k || !r || key.isNull())
        return {};
    // The key is compared in stored form and the result converted back, and the first match wins.
    const QVariant stored = k->toStored(key);
    for (const auto& record : m_records)
        if (record->values[static_cast<size_t>(k->index())] == stored)
            return r->fromStored(record->values[static_cast<size_t>(r->index())]);
    return {};
}

// ---- the rows shown ----

QVariant DataSet::masterKey() const {
    if (!m_master || !m_master->isActive() || m_master->isEmpty())
        return {};
    const Field* f = m_master->findField(m_masterField);
    if (!f)
        return {};
    // Read through the master's activeValues(), so a key being edited in the master's buffer
    // already counts. The key stays in stored form.
    const std::vector<QVariant>* values = m_master->activeValues();
    return values ? (*values)[static_cast<size_t>(f->index())] : QVariant();
}

int DataSet::rowOf(Bookmark id) const {
    for (size_t i = 0; i < m_view.size(); ++i)
        if (m_view[i]->id == id)
            return static_cast<int>(i);
    return -1;
}

void DataSet::rebuildView(Bookmark keep) {
    std::vector<Record*> view;
    // With a master but no field named m_detailField, rows are not filtered by the master key.
    const Field* detail = m_master ? findField(m_detailField) : nullptr;
    const QVariant key = m_syncedKey;
    for (const auto& record : m_records) {
        if (detail) {
            const QVariant& v = record->values[static_cast<size_t>(detail->index())];
            // A null master key shows no rows at all.
            if (key.isNull() || v != key)
                continue;
        }
        if (m_filtered && onFilterRecord) {
            // onFilterRecord reads the candidate row through m_evalValues.
            ScopedAssign<const std::vector<QVariant>*> eval(m_evalValues, &record->values);
            if (!onFilterRecord(*this))
                continue;
        }
        view.push_back(record.get());
    }
    m_view = std::move(view);
    if (!m_sortField.isEmpty())
        sortView();
    // A bookmark of 0, or one no longer shown, puts the first row in front and sets m_bof.
    const int kept = keep ? rowOf(keep) : -1;
    m_current = kept >= 0 ? kept : (m_view.empty() ? -1 : 0);
    m_bof = kept < 0;
    m_eof = m_view.empty();
}

// Orders the rows shown by the sort field; ties, and no sort field at all, keep
// the order of the database, which is the order in which rows were loaded or added.
void DataSet::sortView() {
    const Field* sortField = m_sortField.isEmpty() ? nullptr : findField(m_sortField);
    // The index is unused when there is no sort field; the comparator then orders by id alone.
    const auto index = sortField ? static_cast<size_t>(sortField->index()) : 0;
    const bool descending = m_sortDescending;
    // Ties fall to the unique ids, which keeps the ordering strict. Example: values 3, null, 5
    // sort as null, 3, 5 ascending and 5, 3, null descending.
    std::sort(m_view.begin(), m_view.end(), [sortField, index, descending](const Record* a, const Record* b) {
        if (sortField) {
            const QVariant& x = a->values[index];
            const QVariant& y = b->values[index];
            if (descending ? lessThan(y, x) : lessThan(x, y))
                return true;
            if (descending ? lessThan(x, y) : lessThan(y, x))
                return false;
        }
        return a->id < b->id;
    });
}

void DataSet::resetView(Bookmark keep) {
    if (notifying())
        Q_EMIT aboutToReset();
    rebuildView(keep);
    if (notifying()) {
        Q_EMIT reset();
        Q_EMIT currentChanged(m_current);
    }
}

void DataSet::setSort(const QString& sortText) {
    // The text is read as a field name with an optional DESC; any other second word means
    // ascending, and further words are ignored. An empty text clears the sort, and sortView() then
    // restores id order.
    const QStringList parts = sortText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString field;
    bool descending = false;
    if (!parts.isEmpty()) {
        field = parts.at(0);
        // An unknown field throws before any member changes.
        if (!findField(field))
            throw DataError(QStringLiteral("数据集“%1”中没有字段“%2”，无法排序。").arg(m_name, field));
        descending = parts.size() > 1 && parts.at(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    }
    m_sortText = sortText;
    m_sortField = field;
    m_sortDescending = descending;
    if (!isActive())
        return;
    checkBrowseMode();
    // Only the order changes: the rows shown stay as they are.
    const Bookmark keep = bookmark();
    if (notifying())
        Q_EMIT aboutToReset();
    sortView();
    // A lost bookmark gives -1 here, and m_bof and m_eof are left as they were.
    m_current = keep ? rowOf(keep) : (m_view.empty() ? -1 : 0);
    if (notifying()) {
        Q_EMIT reset();
        Q_EMIT currentChanged(m_current);
    }
}

void DataSet::setFiltered(bool filtered) {
    // An edit is posted or cancelled before the rows shown can change; the view then restarts at
    // the first row.
    if (isActive())
        checkBrowseMode();
    m_filtered = filtered;
    if (isActive())
        resetView(0);
}

void DataSet::setMaster(DataSet* master, const QString& masterField, const QString& detailField) {
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    // All three master signals lead to masterChanged(), which does nothing unless the master's key
    // actually changed.
    connect(master, &DataSet::currentChanged, this, &DataSet::masterChanged);
    connect(master, &DataSet::reset, this, &DataSet::masterChanged);
    connect(master, &DataSet::rowChanged, this, &DataSet::masterChanged);
    // The master holds its details through QPointer, so syncDetails() and post() skip any detail
    // that has been destroyed.
    master->m_details.emplace_back(this);
}

void DataSet::syncDetails() {
    for (const QPointer<DataSet>& detail : m_details)
        if (detail)
            detail->masterChanged();
}

void DataSet::masterChanged() {
    // A master move to a row with the same key keeps this set's position; a new key posts or
    // cancels any edit here and shows the first matching row.
    if (!isActive() || masterKey() == m_syncedKey)
        return;
    checkBrowseMode();
    m_syncedKey = masterKey();
    resetView(0);
}

// ---- moving ----

void DataSet::moveTo(int row) {
    requireActive();
    checkBrowseMode();
    if (m_view.empty()) {
        m_current = -1;
        m_bof = m_eof = true;
        return;
    }
    // Out-of-range rows are clamped: with 4 rows shown, -5 goes to 0 and 9 goes to 3. No signal is
    // sent when the row does not change.
    row = std::clamp(row, 0, recordCount() - 1);
    m_bof = m_eof = false;
    if (row == m_current)
        return;
    m_current = row;
    if (notifying())
        Q_EMIT currentChanged(m_current);
}

void DataSet::first() {
    moveTo(0);
    // Set after moveTo(), which clears both flags.
    m_bof = true;
    m_eof = m_view.empty();
}

void DataSet::last() {
    moveTo(recordCount() - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void DataSet::next() {
    requireActive();
    checkBrowseMode();
    if (m_current + 1 < recordCount()) {
        moveTo(m_current + 1);
    } else {
        // At the last row, eof is set without moving, which ends loops of the form while not eof,
        // next.
        m_eof = true;
    }
}

void DataSet::prior() {
    requireActive();
    checkBrowseMode();
    if (m_current > 0) {
        moveTo(m_current - 1);
    } else {
        m_bof = true;
    }
}

void DataSet::setRecNo(int row) {
    moveTo(row);
}

DataSet::Bookmark DataSet::bookmark() const {
    // 0 stands for no current row.
    return m_current >= 0 ? m_view[static_cast<size_t>(m_current)]->id : 0;
}

DataSet::Bookmark DataSet::bookmarkAt(int row) const {
    return row >= 0 && row < recordCount() ? m_view[static_cast<size_t>(row)]->id : 0;
}

bool DataSet::bookmarkValid(Bookmark bookmark) const {
    return bookmark != 0 && rowOf(bookmark) >= 0;
}

void DataSet::gotoBookmark(Bookmark bookmark) {
    requireActive();
    checkBrowseMode();
    const int row = rowOf(bookmark);
    if (row < 0)
        throw DataError(QStringLiteral("数据集“%1”中找不到要返回的记录。").arg(m_name));
    moveTo(row);
}

// ---- editing ----

void DataSet::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    if (notifying())
        Q_EMIT stateChanged();
}

void DataSet::edit() {
    requireActive();
    if (isEditing())
        return;
    // Editing an empty view starts an insert instead.
    if (m_view.empty()) {
        append();
        return;
    }
    if (onBeforeChange)
        onBeforeChange(*this, Change::Edit);
    // The buffer starts as a copy of the current row, so cancel() needs only to drop it.
    m_buffer = m_view[static_cast<size_t>(m_current)]->values;
    m_modified = false;
    setState(State::Edit);
}

void DataSet::append() {
    requireActive();
    // Any edit in progress is posted or cancelled first.
    checkBrowseMode();
    if (onBeforeChange)
        onBeforeChange(*this, Change::Append);
    auto record = std::make_unique<Record>();
    record->id = m_nextId++;
    record->values.resize(m_fields.size());
    // The new row takes the master's current key in its detail field, so it stays in this set's
    // view.
    if (m_master) {
        if (const Field* detail = findField(m_detailField))
            record->values[static_cast<size_t>(detail->index())] = m_syncedKey;
    }
    const int row = recordCount();
    if (notifying())
        Q_EMIT rowAboutToBeInserted(row);
    m_view.push_back(record.get());
    // The pending record is owned by m_inserted and shown at the end of the view; it joins
    // m_records only when post() succeeds.
    m_inserted = std::move(record);
    if (notifying())
        Q_EMIT rowInserted(row);
    m_buffer = m_inserted->values;
    m_current = row;
    m_bof = m_eof = false;
    m_modified = false;
    calculate(m_buffer);
    setState(State::Insert);
    if (notifying())
        Q_EMIT currentChanged(m_current);
    if (onAfterInsert)
        onAfterInsert(*this);
}

void DataSet::removeInserted() {
    // m_inserted must be set. If the current row was the last one, it moves to the row before; it
    // becomes -1 when no rows are left.
    const int row = rowOf(m_inserted->id);
    if (notifying())
        Q_EMIT rowAboutToBeRemoved(row);
    m_view.erase(m_view.begin() + row);
    m_inserted.reset();
    if (notifying())
        Q_EMIT rowRemoved(row);
    m_current = std::min(m_current, recordCount() - 1);
}

void DataSet::cancel() {
    if (!isEditing())
        return;
    const State was = m_state;
    m_buffer.clear();
    m_modified = false;
    // The state is switched before any signal, so listeners already see Browse. Cancelling an edit
    // emits rowChanged so views redraw the stored values.
    m_state = State::Browse;
    if (was == State::Insert) {
        removeInserted();
        if (notifying())
            Q_EMIT currentChanged(m_current);
    } else if (notifying()) {
        Q_EMIT rowChanged(m_current);
    }
    if (notifying())
        Q_EMIT stateChanged();
}

void DataSet::checkBrowseMode() {
    if (!isEditing())
        return;
    // Holder values are written first, so they count toward m_modified. A failing post() throws
    // and leaves the set editing.
    updateRecord();
    if (m_modified)
        post();
    else
        cancel();
}

void DataSet::post() {
    requireActive();
    if (!isEditing())
        return;
    updateRecord();
    // A false hook result leaves the set editing. The second check covers a hook that posted or
    // cancelled on its own.
    if (onBeforePost && !onBeforePost(*this))
        return;
    if (!isEditing())
        return;
    if (!m_table)
        throw DataError(QStringLiteral("数据集“%1”是只读的。").arg(m_name));
    const Field* key = findField(m_table->keyField);
    if (!key)
        throw DataError(QStringLiteral("数据集“%1”中没有关键字段“%2”。").arg(m_name, m_table->keyField));
    const auto keyIndex = static_cast<size_t>(key->index());
    RowWriter rows = writer();

    if (m_state == State::Insert) {
        RowWriter::AfterInsert afterInsert;
        // The after-insert callback is built only when it has work to do: renewing the master's
        // version or calling onAfterInsertStored.
        if (versioned() || onAfterInsertStored)
            afterInsert = [this](VersionNotes& notes, const QVariant& stored, bool added) {
                renewMasterVersion(notes);
                if (onAfterInsertStored && added)
                    onAfterInsertStored(*this, stored);
            };
        const RowWriter::Inserted inserted =
            rows.insert(writtenColumns(), m_buffer, m_buffer[keyIndex], key->type() == FieldType::AutoInc,
                        m_inserted->version, afterInsert);
        // What the earlier try stored with the row shows with it.
        if (inserted.storedBefore)
            for (const QPointer<DataSet>& detail : m_details)
                if (detail && detail->isActive())
                    detail->refresh();
        // The key the writer reports replaces the buffer's key, which matters for AutoInc keys
        // that the buffer cannot know.
        m_buffer[keyIndex] = inserted.key;
        m_inserted->values = std::move(m_buffer);
        calculate(m_inserted->values);
        // The row is already at the end of the view, and m_records gets it at the end too,
        // matching its new id.
        m_records.push_back(std::move(m_inserted));
    } else {
        Record* record = m_view[static_cast<size_t>(m_current)];
        // The old values go with the new ones. If the write throws, the record keeps its values
        // and the set stays editing.
        rows.update(writtenColumns(), record->values, m_buffer, record->values[keyIndex], record->version,
                    [this](VersionNotes& notes) { renewMasterVersion(notes); });
        record->values = std::move(m_buffer);
        calculate(record->values);
    }
    m_buffer.clear();
    m_modified = false;
    m_state = State::Browse;
    if (notifying()) {
        Q_EMIT rowChanged(m_current);
        Q_EMIT stateChanged();
    }
}

void DataSet::deleteRecord() {
    requireActive();
    // Deleting a pending insert only discards it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Any unposted edit is discarded, not written.
    cancel();
    if (m_view.empty())
        throw DataError(QStringLiteral("数据集“%1”中没有可以删除的记录。").arg(m_name));
    if (onBeforeChange)
        onBeforeChange(*this, Change::Delete);
    if (!m_table)
        throw DataError(QStringLiteral("数据集“%1”是只读的。").arg(m_name));
    const Field* key = fieldByName(m_table->keyField);
    Record* record = m_view[static_cast<size_t>(m_current)];
    const QVariant keyValue = record->values[static_cast<size_t>(key->index())];
    // The database row is removed before any local change, so a failure leaves the row shown.
    writer().remove(keyValue, record->version, [this](VersionNotes& notes) { renewMasterVersion(notes); });

    const int row = m_current;
    if (notifying())
        Q_EMIT rowAboutToBeRemoved(row);
    m_view.erase(m_view.begin() + row);
    const auto stored = std::find_if(m_records.begin(), m_records.end(),
                                     [record](const std::unique_ptr<Record>& r) { return r.get() == record; });
    m_records.erase(stored);
    // The same position stays current; after deleting the last row, the row before becomes
    // current.
    m_current = std::min(row, recordCount() - 1);
    m_bof = m_eof = m_view.empty();
    if (notifying()) {
        Q_EMIT rowRemoved(row);
        Q_EMIT currentChanged(m_current);
    }
}

// ---- views ----

void DataSet::disableControls() {
    // Calls nest: only the first announces a reset, and views wait until the matching
    // enableControls().
    if (m_disableCount++ == 0)
        Q_EMIT aboutToReset();
}

void DataSet::enableControls() {
    // A call with no matching disable is ignored. The last one sends reset, stateChanged and
    // currentChanged, so views reload once.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    Q_EMIT reset();
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(m_current);
}
