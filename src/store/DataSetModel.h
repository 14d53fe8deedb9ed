#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>
#include <optional>
#include <vector>

class DataSet;
class Field;

// A table model over the rows a data set shows, one column per chosen field.
// Edits go through the data set: the row becomes current and is edited there,
// as a data-aware grid does. A lookup column is edited through its key: its edit
// value is the key, and setting it stores the key of the row chosen.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
    };

    DataSetModel(DataSet* dataSet, const QList<Column>& columns, QObject* parent = nullptr);

    DataSet* dataSet() const { return m_dataSet; }
    Field* fieldAt(int column) const;
    // Writes a value into a column of the data set's current row, starting an
    // edit of the row when none is pending. Raises DataError.
    void writeValue(int column, const QVariant& value);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // A value the user gave was written into the column of the current row.
    void valueWritten(int column);
    // A value the user gave was refused, for the reason given.
    void editRefused(const QString& reason);

private:
    // The field an edit of the column writes: the key field for a lookup column.
    Field* editedField(int column) const;
    void rowChanged(int row);
    void freeze();

    DataSet* m_dataSet;
    QList<Column> m_columns;
    bool m_resetting = false;
    // While the data set's controls are disabled (a report or a volume walks
    // its rows), the rows as they were shown, so that views stay painted.
    std::optional<std::vector<std::vector<QVariant>>> m_frozen;
};
