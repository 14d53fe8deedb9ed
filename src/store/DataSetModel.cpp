/*
 * Turns a data set's row signals into Qt model notifications and sends edits back into the data
 * set. The data set's reset signals open and close a model reset. If the data set's controls are
 * disabled, a reset instead freezes the display values then shown, and rowCount() and data()
 * answer from that snapshot until the next reset. An edit makes its row current and writes the
 * field that editedField() picks. A DataError from the edit becomes editRefused.
 */
#include "store/DataSetModel.h"

#include "core/DataError.h"
#include "store/DataSet.h"

DataSetModel::DataSetModel(DataSet* dataSet, const QList<Column>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_columns(columns) {
    // m_resetting pairs one beginResetModel() with one endResetModel(), even if aboutToReset
    // arrives twice. During a walk with disabled controls, the model freezes instead, so views
    // keep painting the old rows.
    connect(dataSet, &DataSet::aboutToReset, this, [this] {
        if (m_dataSet->controlsDisabled()) {
            freeze();
            return;
        }
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    });
    connect(dataSet, &DataSet::reset, this, [this] {
        // The live rows may differ from the snapshot in number and content, so dropping the
        // snapshot is wrapped in a full model reset.
        if (m_frozen) {
            beginResetModel();
            m_frozen.reset();
            endResetModel();
            return;
        }
        if (m_resetting) {
            m_resetting = false;
            endResetModel();
        }
    });
    connect(dataSet, &DataSet::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataSet, &DataSet::rowInserted, this, [this] { endInsertRows(); });
    connect(dataSet, &DataSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataSet, &DataSet::rowRemoved, this, [this] { endRemoveRows(); });
    connect(dataSet, &DataSet::rowChanged, this, &DataSetModel::rowChanged);
}

Field* DataSetModel::fieldAt(int column) const {
    if (column < 0 || column >= m_columns.size())
        return nullptr;
    return m_dataSet->findField(m_columns.at(column).field);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    // Between beginResetModel() and endResetModel() the model reports no rows, so a view never
    // reads the data set while it rebuilds.
    if (parent.isValid() || m_resetting)
        return 0;
    if (m_frozen)
        return int(m_frozen->size());
    return m_dataSet->recordCount();
}

void DataSetModel::freeze() {
    // rowCount() and data() run before m_frozen is assigned. If a snapshot already exists they
    // answer from it, so a second freeze copies the old snapshot rather than the changed rows.
    std::vector<std::vector<QVariant>> rows(static_cast<size_t>(rowCount()));
    for (size_t row = 0; row < rows.size(); ++row) {
        rows[row].reserve(size_t(m_columns.size()));
        for (int column = 0; column < m_columns.size(); ++column)
            rows[row].push_back(data(index(int(row), column), Qt::DisplayRole));
    }
    m_frozen = std::move(rows);
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (m_frozen)
        return (*m_frozen)[size_t(index.row())][size_t(index.column())];
    const Field* field = fieldAt(index.column());
    if (!field)
        return {};
    // A lookup column is edited by choosing the key it looks up.
    if (role == Qt::EditRole && field->kind() == FieldKind::Lookup)
        field = m_dataSet->findField(field->lookupKeyField());
    if (!field)
        return {};
    QVariant value = m_dataSet->valueAt(index.row(), field);
    // Only the display role cuts a date-time to its date; the edit role keeps the full value.
    if (role == Qt::DisplayRole && field->type() == FieldType::DateTime && !value.isNull())
        return value.toDateTime().date();
    return value;
}

void DataSetModel::writeValue(int column, const QVariant& value) {
    Field* field = editedField(column);
    if (!field)
        return;
    // edit() comes first, so the row is in edit state before the field is written. A DataError
    // from either step reaches the caller, and valueWritten is not emitted.
    m_dataSet->edit();
    field->setValue(value);
    Q_EMIT valueWritten(column);
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) || !editedField(index.column()))
        return false;
    try {
        // Moving, even onto the same row, would drop a new row that holds no
        // value yet: the one being typed into.
        if (index.row() != m_dataSet->recNo())
            m_dataSet->setRecNo(index.row());
        writeValue(index.column(), value);
    } catch (const DataError& e) {
        Q_EMIT editRefused(e.message());
        return false;
    }
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && editedField(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

Field* DataSetModel::editedField(int column) const {
    // A lookup column that has a lookup data set writes its key field. A missing or read-only
    // field gives nullptr, which also keeps flags() from marking the column editable.
    Field* field = fieldAt(column);
    if (field && field->kind() == FieldKind::Lookup && field->lookupDataSet())
        field = m_dataSet->findField(field->lookupKeyField());
    return field && !field->isReadOnly() ? field : nullptr;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void DataSetModel::rowChanged(int row) {
    // Rows outside the model, such as a negative one, and any change during a reset are ignored.
    if (m_resetting || row < 0 || row >= rowCount())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}
