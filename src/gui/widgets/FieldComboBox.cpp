/*
 * Editable combo box bound to a field through FieldLink. The link's show callback sets the edit
 * text with m_showing raised, so the editTextChanged it causes is not written back; only the
 * user's edits reach the field. Read-only mode blocks the popup, the wheel and item-changing keys.
 */
#include "gui/widgets/FieldComboBox.h"

#include "gui/widgets/FieldText.h"
#include "store/Field.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

FieldComboBox::FieldComboBox(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QComboBox(parent), m_link(dataSet, fieldName, this, [this] {
          m_showing = true;
          setEditText(m_link.hasRow() ? fieldDisplayText(m_link.field()) : QString());
          m_showing = false;
      }) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Typing is limited to the field's size, only for text fields with a positive size.
    if (const Field* f = m_link.field(); f && f->isText() && f->size() > 0)
        lineEdit()->setMaxLength(f->size());
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_showing)
            m_link.write(text);
    });
    m_link.refresh();
}

void FieldComboBox::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    lineEdit()->setReadOnly(readOnly);
}

void FieldComboBox::showPopup() {
    if (!m_readOnly)
        QComboBox::showPopup();
}

// Up, Down, Page Up and the like would choose another item.
void FieldComboBox::keyPressEvent(QKeyEvent* event) {
    if (m_readOnly) {
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            QComboBox::keyPressEvent(event);
            break;
        default:
            // Other keys go straight to the read-only line edit, bypassing the combo box's item
            // selection.
            lineEdit()->event(event);
            break;
        }
        return;
    }
    QComboBox::keyPressEvent(event);
}

void FieldComboBox::wheelEvent(QWheelEvent* event) {
    // Ignored, the wheel event goes on to the parent instead of changing the item.
    if (m_readOnly)
        event->ignore();
    else
        QComboBox::wheelEvent(event);
}
