#pragma once

#include "gui/widgets/FieldLink.h"

#include <QLabel>

// Read-only text showing a field.
class FieldLabel : public QLabel {
    Q_OBJECT
public:
    FieldLabel(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);

private:
    FieldLink m_link;
};
