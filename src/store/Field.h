#pragma once

#include "store/Schema.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>

class DataSet;

enum class FieldKind { Data, Calculated, Lookup };

// One field of a data set. It reads and writes the data set's active record:
// the current row, the pending row while editing, or the row being computed or
// filtered. Text is held as UTF-8.
class Field {
public:
    Field(DataSet* dataSet, int index, QString name, FieldType type, int size, FieldKind kind);

    const QString& name() const { return m_name; }
    // What messages call the field: the caption a window shows it under, once
    // one has given it; else the field's name.
    void setLabel(const QString& label) { m_label = label; }
    QString quotedLabel() const;
    FieldType type() const { return m_type; }
    // Characters for stored text; for calculated and lookup text, the width
    // counted as the system's double-byte code page did: two for a character
    // outside ASCII.
    int size() const { return m_size; }
    FieldKind kind() const { return m_kind; }
    int index() const { return m_index; }
    bool isText() const { return m_type == FieldType::Text || m_type == FieldType::Memo; }
    bool isReadOnly() const { return m_kind != FieldKind::Data || m_type == FieldType::AutoInc; }

    // QString for text, qlonglong for numbers, QDateTime for dates, or null.
    QVariant value() const;
    void setValue(const QVariant& value);
    bool isNull() const;
    void clear() { setValue(QVariant()); }

    QString asString() const;
    void setAsString(const QString& text) { setValue(text); }
    qint64 asInteger() const;
    void setAsInteger(qint64 number) { setValue(number); }
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime& moment) { setValue(moment); }
    // The stored UTF-8 text of a data field, without copying; valid until the
    // record changes.
    QByteArrayView asUtf8() const;

    // Lookup fields: the value of resultField in the row of lookupDataSet whose
    // lookupKey equals this data set's keyField.
    void setLookup(const QString& keyField, DataSet* lookupDataSet, const QString& lookupKey,
                   const QString& resultField);
    const QString& lookupKeyField() const { return m_keyField; }
    DataSet* lookupDataSet() const { return m_lookupDataSet; }
    const QString& lookupKey() const { return m_lookupKey; }

    // Converts a value given by a caller to the form kept in a record; raises
    // DataError when it does not fit the field.
    QVariant toStored(const QVariant& value) const;

private:
    friend class DataSet;
    QVariant fromStored(const QVariant& stored) const;
    QVariant lookupValue() const;

    DataSet* m_dataSet;
    int m_index;
    QString m_name;
    QString m_label;
    FieldType m_type;
    int m_size;
    FieldKind m_kind;

    QString m_keyField;
    DataSet* m_lookupDataSet = nullptr;
    QString m_lookupKey;
    QString m_resultField;
};

// Cuts text to a width counted two for every character outside ASCII, never
// inside a character.
QString cutToWidth(const QString& text, int width);
