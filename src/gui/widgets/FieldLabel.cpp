/*
 * Label showing a field's display text through FieldLink, empty without a row, shown once at
 * construction.
 */
#include "gui/widgets/FieldLabel.h"

#include "gui/widgets/FieldText.h"

FieldLabel::FieldLabel(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QLabel(parent), m_link(dataSet, fieldName, this,
                             [this] { setText(m_link.hasRow() ? fieldDisplayText(m_link.field()) : QString()); }) {
    m_link.refresh();
}
