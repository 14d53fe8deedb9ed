#pragma once

#include "gui/widgets/FieldLink.h"

#include <QComboBox>

// Editable drop-down bound to a text field.
class FieldComboBox : public QComboBox {
    Q_OBJECT
public:
    FieldComboBox(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);

private:
    FieldLink m_link;
    bool m_showing = false;
};
