/*
 * Ties one control to a field: resets, cursor moves, state changes and changes to the current row
 * call refresh, which enables the control while the set is active and runs the show callback.
 * write and edit raise m_writing so the signals their own changes fire do not show the field back
 * mid-write.
 */
#include "gui/widgets/FieldLink.h"

#include "gui/widgets/ErrorBox.h"
#include "store/DataSet.h"
#include "store/Field.h"

#include <QWidget>

FieldLink::FieldLink(DataSet* dataSet, const QString& fieldName, QWidget* control, std::function<void()> show)
    : QObject(control), m_dataSet(dataSet), m_fieldName(fieldName), m_control(control), m_show(std::move(show)) {
    connect(dataSet, &DataSet::reset, this, &FieldLink::refresh);
    connect(dataSet, &DataSet::currentChanged, this, &FieldLink::refresh);
    connect(dataSet, &DataSet::stateChanged, this, &FieldLink::refresh);
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        if (row == m_dataSet->recNo())
            refresh();
    });
}

Field* FieldLink::field() const {
    return m_dataSet->findField(m_fieldName);
}

bool FieldLink::hasRow() const {
    return m_dataSet->isActive() && !m_dataSet->isEmpty();
}

void FieldLink::write(const QVariant& value) {
    if (!m_dataSet->isActive())
        return;
    m_writing = true;
    const bool written = guarded([&] {
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        m_dataSet->fieldByName(m_fieldName)->setValue(value);
    });
    m_writing = false;
    // After a refused value, which guarded has reported, refresh puts the stored value back in the
    // control.
    if (!written)
        refresh();
}

void FieldLink::edit() {
    if (!m_dataSet->isActive() || m_dataSet->isEditing())
        return;
    m_writing = true;
    guarded([this] { m_dataSet->edit(); });
    m_writing = false;
}

void FieldLink::refresh() {
    if (m_writing || m_dataSet->controlsDisabled())
        return;
    m_control->setEnabled(m_dataSet->isActive());
    m_show();
}
