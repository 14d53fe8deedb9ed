#include "gui/widgets/FieldComboBox.h"

#include "gui/widgets/FieldText.h"
#include "store/Field.h"

#include <QLineEdit>

FieldComboBox::FieldComboBox(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QComboBox(parent), m_link(dataSet, fieldName, this, [this] {
          m_showing = true;
          setEditText(m_link.hasRow() ? fieldDisplayText(m_link.field()) : QString());
          m_showing = false;
      }) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    if (const Field* f = m_link.field(); f && f->isText() && f->size() > 0)
        lineEdit()->setMaxLength(f->size());
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_showing)
            m_link.write(text);
    });
    m_link.refresh();
}
