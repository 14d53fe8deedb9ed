#pragma once

#include "gui/widgets/FieldLink.h"
#include "store/DataSet.h"

#include <QPointer>
#include <QSpinBox>

// Number edit with up-down buttons bound to an integer field; an empty field
// shows no number. A stored number is shown as it is, also outside the range
// allowed; what the user types is written when the control is left, Enter is
// pressed or the row is stored, and a number outside that range is refused.
class FieldSpinBox : public QSpinBox, private PendingValueHolder {
    Q_OBJECT
public:
    FieldSpinBox(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);
    ~FieldSpinBox() override;

    // The numbers the user may enter, and the message that refuses any other.
    void setAllowedRange(int low, int high, const QString& refusal);
    int allowedMinimum() const { return m_low; }
    int allowedMaximum() const { return m_high; }

protected:
    StepEnabled stepEnabled() const override;
    void stepBy(int steps) override;

private:
    void showField();
    // Writes a number the user entered, or refuses it and shows the field again.
    void writeNumber(int number);
    bool holdsPendingValue() const override { return m_typed; }
    void writePendingValue() override;

    FieldLink m_link;
    QPointer<DataSet> m_dataSet;
    int m_low = -99999;
    int m_high = 99999;
    QString m_refusal;
    bool m_showing = false;
    bool m_typed = false;
};
