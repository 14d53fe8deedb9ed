#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class DataSet;
class Field;
class QWidget;

// Keeps a control in step with one field of a data set's current row and writes
// what the user changes back into the row, the way data-aware controls do: a
// change puts the row into edit state (an empty set gets a new row), and the
// row is stored when the cursor moves or the diary is saved.
class FieldLink : public QObject {
    Q_OBJECT
public:
    FieldLink(DataSet* dataSet, const QString& fieldName, QWidget* control, std::function<void()> show);

    DataSet* dataSet() const { return m_dataSet; }
    Field* field() const;
    // Whether the control has a row to show.
    bool hasRow() const;
    // Called by the control when the user changed its value. A refused value
    // (too long, say) is reported and the control shows the field again.
    void write(const QVariant& value);
    // Puts the row into edit state for a change the control holds and has not
    // written yet.
    void edit();
    // Shows the field again, unless the control is writing it just now.
    void refresh();

private:
    DataSet* m_dataSet;
    QString m_fieldName;
    QWidget* m_control;
    std::function<void()> m_show;
    bool m_writing = false;
};
